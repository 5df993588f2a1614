// The statistics pages' rules without a window: the lists a layout offers, the definitions,
// their set and its shape, the tabs' scopes and remembered choices, the conditions on the wire,
// the requests' lines, what store replies say and the bars read from a reply.
#include "documents/statistics/statlogic.h"

#include <QtTest>

using namespace stats;

namespace {
// A layout with the given entries visible (key -> caption); every other head field and line
// column is present and hidden.
Json layoutWith(const QList<QPair<QString, QString>>& visible)
{
    Json l = Json::object();
    auto entry = [&](const QString& key) {
        // Each entry starts hidden, with a fixed prefix before its key as caption, so a hidden
        // entry's caption differs from every caption the tests list as visible.
        Json e = {{"name", key.toStdString()}, {"caption", ("备用" + key).toStdString()}, {"visible", false}};
        // A key in the visible list overrides caption and visibility; if a key is listed twice,
        // the later pair wins because the loop does not stop at a match.
        for (const auto& [k, caption] : visible)
            if (k == key) {
                e["caption"] = caption.toStdString();
                e["visible"] = true;
            }
        l[key.toStdString()] = e;
    };
    // Every head field f1 to f28 and every line column txt1 to txt21 gets an entry, so any gap a
    // test wants must be made afterwards, as the broken-layout test does by erasing f3.
    for (int i = 1; i <= 28; ++i)
        entry(QStringLiteral("f%1").arg(i));
    for (int i = 1; i <= 21; ++i)
        entry(QStringLiteral("txt%1").arg(i));
    return l;
}

// Flattens candidates to "caption=expr" so a whole list compares as one QStringList and a failure
// prints each entry.
QStringList captions(const QVector<Candidate>& list)
{
    QStringList out;
    for (const auto& c : list)
        out << c.caption + "=" + c.expr;
    return out;
}

// The three date groupings that head every group list in these tests: the day as f1 itself, then
// month and year through DATE_FORMAT. They appear even when f1 is hidden, as the broken-layout
// test shows.
const QStringList kDates{"按日分组=f1", "按月分组=DATE_FORMAT(f1,'%Y-%m')", "按年分组=DATE_FORMAT(f1,'%Y')"};
} // namespace

// Each slot ending in _data feeds rows to the slot of the same name, which reads them with QFETCH
// or compares them with QTEST.
class TestStatLogic : public QObject {
    Q_OBJECT
private slots:
    void tabsKeepTheirScopeAndChoice_data();
    void tabsKeepTheirScopeAndChoice();
    void definitionsReplyGivesSetAndLayoutByPage();
    void conditionsAreFoundByTheirWholeCaption();
    void storeRepliesSayWhatToShow_data();
    void storeRepliesSayWhatToShow();
    void definitionRequestsCarryTheirLines();
    void layoutDecidesTheOfferedColumns_data();
    void layoutDecidesTheOfferedColumns();
    void brokenLayoutEntryEndsTheListsThere();
    void definitionKeepsTickedColumnsInListOrder();
    void storedSetTakesTheModulesShape_data();
    void storedSetTakesTheModulesShape();
    void deletingTakesThePositionNotTheTitle();
    void conditionsOnTheWire_data();
    void conditionsOnTheWire();
    void requestCarriesKeywordOrConditions();
    void barsFromRows_data();
    void barsFromRows();
    void chartWindowAndFileName();
};

void TestStatLogic::layoutDecidesTheOfferedColumns_data()
{
    // Scope travels as an int and is cast back in the test.
    QTest::addColumn<int>("scope");
    QTest::addColumn<Json>("layout");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("sums");
    QTest::addColumn<QStringList>("conditions");
    // The visible heads are listed out of number order (f28 before f22) so the expectations show
    // that the offers follow field number, not the order given.
    const Json shop = layoutWith({{"f1", "日期"}, {"f2", "客户"}, {"f6", "金额"}, {"f28", "备注"}, {"f22", "备用"},
                                  {"txt1", "商品"}, {"txt6", "小计"}});
    // One-part offers the visible heads f2 to f28 as groups after the dates, as sums and as
    // conditions; conditions end with the author column fname. f1 is never a sum or a condition.
    QTest::addRow("one-part: f2..f28") << int(Scope::One) << shop << kDates + QStringList{"客户=f2", "金额=f6", "备用=f22", "备注=f28"}
                                       << QStringList{"客户=f2", "金额=f6", "备用=f22", "备注=f28"}
                                       << QStringList{"客户=f2", "金额=f6", "备用=f22", "备注=f28", "制单人=fname"};
    // The two-part heads stop at f21, so f22 and f28 drop out although visible.
    QTest::addRow("two-part heads: f2..f21") << int(Scope::TwoHeads) << shop << kDates + QStringList{"客户=f2", "金额=f6"}
                                             << QStringList{"客户=f2", "金额=f6"} << QStringList{"客户=f2", "金额=f6", "制单人=fname"};
    // Lines put the visible line columns first and then the heads up to f21; sums take only the
    // line columns.
    QTest::addRow("two-part lines: columns, then heads") << int(Scope::TwoLines) << shop
                                                         << kDates + QStringList{"商品=txt1", "小计=txt6", "客户=f2", "金额=f6"}
                                                         << QStringList{"商品=txt1", "小计=txt6"}
                                                         << QStringList{"商品=txt1", "小计=txt6", "客户=f2", "金额=f6", "制单人=fname"};
    const Json dateOnly = layoutWith({{"f1", "日期"}});
    // With only f1 visible, sums are empty and conditions hold just the author.
    QTest::addRow("only f1 visible") << int(Scope::One) << dateOnly << kDates << QStringList{} << QStringList{"制单人=fname"};
    QTest::addRow("only f1 visible, lines") << int(Scope::TwoLines) << dateOnly << kDates << QStringList{} << QStringList{"制单人=fname"};
}

void TestStatLogic::layoutDecidesTheOfferedColumns()
{
    QFETCH(int, scope);
    QFETCH(Json, layout);
    // QTEST compares each list against the data column of the given name.
    const Candidates c = BuildCandidates(layout, Scope(scope));
    QTEST(captions(c.groups), "groups");
    QTEST(captions(c.sums), "sums");
    QTEST(captions(c.conditions), "conditions");
}

void TestStatLogic::brokenLayoutEntryEndsTheListsThere()
{
    Json layout = layoutWith({{"f2", "客户"}, {"f4", "部门"}});
    // A text where a bool belongs: the lists end at f3, so the visible f4 after it is never
    // offered.
    layout["f3"]["visible"] = "yes";  // the wrong type
    const Candidates c = BuildCandidates(layout, Scope::One);
    QCOMPARE(captions(c.groups), kDates + QStringList{"客户=f2"});
    QCOMPARE(captions(c.sums), QStringList{"客户=f2"});
    // The author comes last, so a broken layout never gets it.
    QCOMPARE(captions(c.conditions), QStringList{"客户=f2"});
    // A missing entry ends the lists just as a mistyped one does, so f4 still does not appear.
    layout.erase("f3");
    QCOMPARE(captions(BuildCandidates(layout, Scope::One).groups), kDates + QStringList{"客户=f2"});
}

void TestStatLogic::definitionKeepsTickedColumnsInListOrder()
{
    // Groups are passed as caption/expression pairs in tick order; the title keeps its blanks, and
    // y here is a prompt text stored as it is.
    const Json d = BuildDefinition(" 月报 ", {{"按月分组", "DATE_FORMAT(f1,'%Y-%m')"}, {"客户", "f2"}}, {}, "按月分组",
                                   "请选择横轴对应值");
    // Comparing the whole dump fixes the key order title, group, sum, x, y and shows that group
    // maps expression to caption, the reverse of the pairs passed in.
    QCOMPARE(QString::fromStdString(d.dump()),
             QStringLiteral(R"j({"title":" 月报 ","group":{"DATE_FORMAT(f1,'%Y-%m')":"按月分组","f2":"客户"},"sum":{},)j"
                            R"j("x":"按月分组","y":"请选择横轴对应值"})j"));
    QCOMPARE(DefinitionTitle(d), QStringLiteral(" 月报 "));
    // A numeric title reads back as its text; a definition that is not an object gives an empty
    // text rather than failing.
    QCOMPARE(DefinitionTitle(Json{{"title", 5}}), QStringLiteral("5"));
    QCOMPARE(DefinitionText(Json::array(), "x"), QString());
}

void TestStatLogic::storedSetTakesTheModulesShape_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("kept");
    // One-part keeps the stored value only when it is an array; anything else yields the empty set
    // passed as fallback.
    QTest::addRow("one-part array") << int(Scope::One) << R"([{"title":"a"}])" << R"([{"title":"a"}])";
    QTest::addRow("one-part, not an array") << int(Scope::One) << R"({"farr":[]})" << R"([])";
    QTest::addRow("two-part object") << int(Scope::TwoHeads) << R"({"farr":[{"title":"a"}],"sarr":[]})"
                                     << R"({"farr":[{"title":"a"}],"sarr":[]})";
    // Two-part needs an object; an array or a text is replaced wholesale by the empty two-array
    // shape.
    QTest::addRow("two-part, an array") << int(Scope::TwoHeads) << R"([{"title":"a"}])" << R"({"farr":[],"sarr":[]})";
    QTest::addRow("two-part, a text") << int(Scope::TwoHeads) << R"("x")" << R"({"farr":[],"sarr":[]})";
    QTest::addRow("two-part without sarr") << int(Scope::TwoHeads) << R"({"farr":[{"title":"a"}]})"
                                           << R"({"farr":[{"title":"a"}],"sarr":[]})";
    // A mistyped or missing farr or sarr becomes an empty array while the other is kept.
    QTest::addRow("two-part, farr mistyped") << int(Scope::TwoLines) << R"({"farr":1,"sarr":[]})" << R"({"farr":[],"sarr":[]})";
}

void TestStatLogic::storedSetTakesTheModulesShape()
{
    QFETCH(int, scope);
    QFETCH(QString, stored);
    QFETCH(QString, kept);
    const Json in = Json::parse(stored.toStdString());
    // Both two-part tabs share one stored shape, so the TwoLines row also falls back on
    // EmptySet(TwoHeads).
    const Json set = Scope(scope) == Scope::One ? OneSetFrom(in, EmptySet(Scope::One)) : TwoSetFrom(in, EmptySet(Scope::TwoHeads));
    QCOMPARE(QString::fromStdString(set.dump()), kept);
}

void TestStatLogic::deletingTakesThePositionNotTheTitle()
{
    // Two definitions share a title; removing index 1 must drop the one with x "b", which a
    // removal by title could not single out.
    Json set = Json::parse(R"({"farr":[],"sarr":[{"title":"同名","x":"a"},{"title":"同名","x":"b"},{"title":"c"}]})");
    QVERIFY(RemoveDefinitionAt(DefinitionsOf(set, Scope::TwoLines), 1));
    QCOMPARE(QString::fromStdString(set.dump()), QStringLiteral(R"({"farr":[],"sarr":[{"title":"同名","x":"a"},{"title":"c"}]})"));
    // After the removal index 2 is one past the end, farr is empty, and -1 is below range: each is
    // refused with false and leaves the set alone.
    QVERIFY(!RemoveDefinitionAt(DefinitionsOf(set, Scope::TwoLines), 2));
    QVERIFY(!RemoveDefinitionAt(DefinitionsOf(set, Scope::TwoHeads), 0));
    QVERIFY(!RemoveDefinitionAt(DefinitionsOf(set, Scope::TwoLines), -1));
}

void TestStatLogic::conditionsOnTheWire_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("wire");
    // The wire form is key, operator, "!*", value, e.g. f3 > 100 gives "f3>!*100".
    QTest::addRow("greater than") << "f3" << ">" << "100" << "f3>!*100";
    QTest::addRow("blanks at the ends are sent") << "fname" << "=" << " 张三 " << "fname=!* 张三 ";
    // An empty key (the prompt chosen as field) or a value of only spaces and tabs gives an empty
    // text, so no condition is sent.
    QTest::addRow("prompt as field") << "" << "=" << "x" << "";
    QTest::addRow("blank value") << "f2" << "<>" << " \t" << "";
    // An ideographic space is not taken for blank here: it is sent as the value.
    QTest::addRow("ideographic space is a value") << "f2" << "=" << "\u3000" << "f2=!*\u3000";
}

void TestStatLogic::conditionsOnTheWire()
{
    QFETCH(QString, key);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QTEST(ConditionWire(key, op, value), "wire");
}

void TestStatLogic::requestCarriesKeywordOrConditions()
{
    ChartRequest r;
    r.scope = Scope::TwoLines;
    r.definition = Json{{"title", "t"}, {"group", {{"txt1", "商品"}}}};
    r.sdate = "2026-01-01";
    r.edate = "2026-03-31";
    r.module = "m7";
    r.keyword = "  苹果 ";
    // xkey1 is set yet left out of the first request, because advanced is false and only the
    // keyword is sent.
    r.xkey1 = "txt1=!*a";
    // The two-part lines scope asks for getchartsub; the definition goes out as its JSON dump and
    // the keyword trimmed, e.g. "  苹果 " becomes xlike=苹果.
    QCOMPARE(ChartParams(r, "tok", "42"),
             (QStringList{"s=wdantwo.getchartsub", R"(xgroup={"title":"t","group":{"txt1":"商品"}})", "sdate=2026-01-01",
                          "edate=2026-03-31", "fjzb=m7", "xlike=苹果", "token=tok", "t=42"}));
    r.advanced = true;
    r.scope = Scope::One;
    QCOMPARE(ChartParams(r, "tok", "42").mid(4, 3), (QStringList{"fjzb=m7", "xkey1=txt1=!*a", "xkey2="}));
    QCOMPARE(ChartParams(r, "tok", "42").first(), QStringLiteral("s=wdanone.getchart"));
    r.scope = Scope::TwoHeads;
    QCOMPARE(ChartParams(r, "tok", "42").first(), QStringLiteral("s=wdantwo.getchart"));
}

void TestStatLogic::barsFromRows_data()
{
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<QStringList>("bars");  // label=value
    // Repeated labels stay separate bars, and decimal and negative text amounts are read as
    // numbers.
    QTest::addRow("decimals and repeated labels")
        << R"([{"月":"2026-01","客户":"甲","金额":"12.5"},{"月":"2026-01","客户":"乙","金额":"3"},{"月":"2026-02","客户":"甲","金额":"-0.25"}])"
        << "月" << "金额" << QStringList{"2026-01=12.5", "2026-01=3", "2026-02=-0.25"};
    // Reading stops at the first bad row and keeps the bars before it; the valid row after it is
    // dropped.
    QTest::addRow("stops at a row without the label") << R"([{"月":"a","金额":"1"},{"金额":"2"},{"月":"c","金额":"3"}])" << "月"
                                                      << "金额" << QStringList{"a=1"};
    // The value must be JSON text: a JSON number 2 stops the list.
    QTest::addRow("stops at a value that is no text") << R"([{"月":"a","金额":"1"},{"月":"b","金额":2}])" << "月" << "金额"
                                                      << QStringList{"a=1"};
    // "1,5" is no number, so the very first row stops reading and no bar is made.
    QTest::addRow("stops at a value that is no number") << R"([{"月":"a","金额":"1,5"},{"月":"b","金额":"2"}])" << "月" << "金额"
                                                        << QStringList{};
    QTest::addRow("prompts as x and y") << R"([{"月":"a","金额":"1"}])" << "请选择横轴显示列" << "请选择横轴对应值" << QStringList{};
    QTest::addRow("no rows") << "[]" << "月" << "金额" << QStringList{};
    QTest::addRow("rows not an array") << "{}" << "月" << "金额" << QStringList{};
}

void TestStatLogic::barsFromRows()
{
    QFETCH(QString, rows);
    QFETCH(QString, x);
    QFETCH(QString, y);
    QStringList bars;
    const auto points = ChartPointsFromRows(Json::parse(rows.toStdString()), x, y);
    for (int i = 0; i < points.size(); ++i) {
        // Each bar's x is its index, 0, 1, 2, in row order.
        QCOMPARE(points[i].x, double(i));
        bars << points[i].label + "=" + QString::number(points[i].y);
    }
    QTEST(bars, "bars");
}

void TestStatLogic::chartWindowAndFileName()
{
    // Zero and negative windows become 1; larger values pass unchanged, as 13 does.
    QCOMPARE(ClampChartWindow(0), 1);
    QCOMPARE(ClampChartWindow(-3), 1);
    QCOMPARE(ClampChartWindow(13), 13);
    // The name carries month-day, then hours, minutes and seconds, each zero-padded: 9:05:02 on 7
    // March gives 03-07-090502; the year is left out.
    QCOMPARE(ChartFileName(QDateTime(QDate(2026, 3, 7), QTime(9, 5, 2))), QStringLiteral("图表文件03-07-090502.bmp"));
}

void TestStatLogic::tabsKeepTheirScopeAndChoice_data()
{
    QTest::addColumn<bool>("two");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("definitions");
    QTest::addColumn<int>("chosen");  // -1: the box stays as it is
    // The one-part page keeps its choice under tjsel; a stored index counts when it lies from 1 to
    // the number of definitions, 3 of 3 included.
    QTest::addRow("one-part, second of three") << false << 0 << "tjsel" << 2 << 3 << 2;
    QTest::addRow("one-part, the last") << false << 0 << "tjsel" << 3 << 3 << 3;
    // The two-part tabs use ftjsel for heads (tab 0) and stjsel for lines (tab 1); 4 of 3, 0 (the
    // prompt), -1 and any index with no definitions give no choice.
    QTest::addRow("heads, one past the last") << true << 0 << "ftjsel" << 4 << 3 << -1;
    QTest::addRow("lines, the prompt") << true << 1 << "stjsel" << 0 << 3 << -1;
    QTest::addRow("lines, below the prompt") << true << 1 << "stjsel" << -1 << 3 << -1;
    QTest::addRow("heads, none saved yet") << true << 0 << "ftjsel" << 1 << 0 << -1;
}

void TestStatLogic::tabsKeepTheirScopeAndChoice()
{
    QFETCH(bool, two);
    QFETCH(int, tab);
    QFETCH(QString, key);
    QFETCH(int, stored);
    QFETCH(int, definitions);
    QFETCH(int, chosen);
    QCOMPARE(SelectionKey(ScopeOfTab(two, tab)), key);
    // value_or(-1) turns "no choice" into the -1 the data rows use.
    QCOMPARE(SavedChoice(stored, definitions).value_or(-1), chosen);
}

void TestStatLogic::definitionsReplyGivesSetAndLayoutByPage()
{
    const Json before = Json::array({{{"title", "旧"}}});
    const Json layout = Json::parse(R"({"f2":{"caption":"客户","visible":true}})");
    // The one-part page: the set when it is a list, the layout as it comes.
    QCOMPARE(SetFrom(Scope::One, Json::array(), before), Json::array());
    QCOMPARE(SetFrom(Scope::One, Json("x"), before), before);
    QCOMPARE(LayoutFrom(Scope::One, Json("text"), layout), Json("text"));
    // The two-part page: both arrays always there, the layout only as an object.
    const Json two = SetFrom(Scope::TwoHeads, Json::parse(R"({"farr":[{"title":"a"}],"sarr":5})"), EmptySet(Scope::TwoHeads));
    QCOMPARE(two["farr"].size(), size_t(1));
    QVERIFY(two["sarr"].is_array());
    // A two-part layout that is no object is replaced by the fallback; an empty object is accepted
    // as it is.
    QCOMPARE(LayoutFrom(Scope::TwoHeads, Json("text"), layout), layout);
    QCOMPARE(LayoutFrom(Scope::TwoHeads, Json::object(), layout), Json::object());
}

void TestStatLogic::conditionsAreFoundByTheirWholeCaption()
{
    // Captions may contain '=' and repeat: the first whole match wins, so 金额 gives f6 rather than
    // f9, and "a" does not match "a=b".
    const QVector<Candidate> conditions{{"金额", "f6"}, {"a=b", "f4"}, {"a", "f3"}, {"金额", "f9"}, {"制单人", "fname"}};
    QCOMPARE(KeyOfCaption(conditions, "金额"), QStringLiteral("f6"));
    QCOMPARE(KeyOfCaption(conditions, "a"), QStringLiteral("f3"));
    QCOMPARE(KeyOfCaption(conditions, "a=b"), QStringLiteral("f4"));
    QCOMPARE(KeyOfCaption(conditions, "制单人"), QStringLiteral("fname"));
    // An unknown caption gives an empty key.
    QCOMPARE(KeyOfCaption(conditions, "无"), QString());
}

void TestStatLogic::storeRepliesSayWhatToShow_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");  // "-" for nothing shown
    QTest::addColumn<bool>("stored");
    // Stored only when ret and data.code are both 200, as numbers or texts, with data.msg as the
    // message.
    QTest::addRow("stored") << R"({"ret":200,"msg":"","data":{"code":200,"msg":"保存成功"}})" << "保存成功" << true;
    QTest::addRow("stored, codes as text") << R"({"ret":"200","data":{"code":"200","msg":"ok"}})" << "ok" << true;
    QTest::addRow("refused by code") << R"({"ret":200,"data":{"code":301,"msg":"没有权限"}})" << "没有权限" << false;
    // When ret refuses, the message is the top-level msg; when data.code refuses, it is data.msg.
    QTest::addRow("refused by ret") << R"({"ret":401,"msg":"请重新登录"})" << "请重新登录" << false;
    // No data, no message or no JSON at all yields no outcome, so nothing is shown.
    QTest::addRow("no data") << R"({"ret":200,"msg":""})" << "-" << false;
    QTest::addRow("no message") << R"({"ret":200,"data":{"code":200}})" << "-" << false;
    QTest::addRow("not JSON") << "<html>" << "-" << false;
}

void TestStatLogic::storeRepliesSayWhatToShow()
{
    QFETCH(QString, reply);
    QFETCH(QString, message);
    QFETCH(bool, stored);
    const auto outcome = ReadStoreReply(reply);
    // A missing outcome reads as "-" so every row compares as text.
    QCOMPARE(outcome ? outcome->message : QStringLiteral("-"), message);
    QCOMPARE(outcome && outcome->stored, stored);
}

void TestStatLogic::definitionRequestsCarryTheirLines()
{
    // Reading definitions names the module under mjzb and asks for the id, mjson and mselect
    // columns.
    QCOMPARE(DefinitionsRequestLines("m7", "tok", "99"),
             (QStringList{"s=Wmoban.getmobselect", "mselect=id,mjson,mselect", "mjzb=m7", "token=tok", "t=99"}));
    // Storing sends the whole set as the mselect dump, the message under fmsg and the module under
    // fjzb, then token and time.
    QCOMPARE(StoreRequestLines(Json::array({{{"title", "月报"}}}), "已保存", "m7", "tok", "99"),
             (QStringList{"s=Wmoban.updatemselect", R"(mselect=[{"title":"月报"}])", "fmsg=已保存", "fjzb=m7", "token=tok",
                          "t=99"}));
}

QTEST_GUILESS_MAIN(TestStatLogic)
#include "test_statlogic.moc"
