// The document lists' rules without windows: condition wire forms, the paging state and its
// targets, the first date of the range, the requests' lines, what replies hold and the template's
// column instructions.
#include "documents/lists/listrules.h"

#include <QtTest>

using namespace lists;

// Exercises the list rules as plain functions with no window, mostly through data rows; each row
// names the case it covers.
class TestListRules : public QObject {
    Q_OBJECT
private slots:
    void conditionsTakeTheirKindsWireForm_data();
    void conditionsTakeTheirKindsWireForm();
    void pagingButtonsStopAtTheEnds_data();
    void pagingButtonsStopAtTheEnds();
    void pageRepliesSetThePagingShown_data();
    void pageRepliesSetThePagingShown();
    void repliesGiveTheirRowsAndTheirWord();
    void selectionAfterARowGoes_data();
    void selectionAfterARowGoes();
    void requestsCarryTheirLines();
    void templateLayoutIsAnObjectOrText_data();
    void templateLayoutIsAnObjectOrText();
    void rangeStartsByTheDateSetting_data();
    void rangeStartsByTheDateSetting();
    void advancedSearchSendsNoKeyword();
    void firstLineOfATitleGivesItsKey();
    void templateEntriesMissingGiveHiddenColumnsTitledNone();
};

void TestListRules::conditionsTakeTheirKindsWireForm_data()
{
    QTest::addColumn<bool>("one");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("wire");
    // The one-part form puts "!*" on both sides of the operator ("f3!*>!*100"); the two-part form
    // only after it ("f3>!*100").
    QTest::addRow("one-part greater") << true << 2 << "f3" << ">" << "100" << "f3!*>!*100";
    QTest::addRow("two-part greater") << false << 2 << "f3" << ">" << "100" << "f3>!*100";
    QTest::addRow("one-part not equal") << true << 4 << "f5" << "<>" << "abc" << "f5!*<>!*abc";
    QTest::addRow("two-part not equal") << false << 4 << "f5" << "<>" << "abc" << "f5<>!*abc";
    // The value is sent exactly as typed, blanks included, but a value of blanks only gives an
    // empty wire, so no condition is sent.
    QTest::addRow("value kept with its blanks") << true << 1 << "f2" << "=" << " a b " << "f2!*=!* a b ";
    QTest::addRow("blank value") << true << 1 << "f2" << "=" << "  " << "";
    // Index 0 is the invitation item and gives an empty wire whatever the value; index -1, where
    // nothing is chosen, still builds a wire with an empty key.
    QTest::addRow("invitation item chosen") << true << 0 << "" << "=" << "5" << "";
    QTest::addRow("nothing chosen: empty key") << true << -1 << "" << "=" << "5" << "!*=!*5";
    QTest::addRow("nothing chosen, two-part") << false << -1 << "" << "<" << "5" << "<!*5";
    // "fname" is a key like any other field and takes the same two-part form.
    QTest::addRow("author") << false << 3 << "fname" << "=" << "张三" << "fname=!*张三";
}

void TestListRules::conditionsTakeTheirKindsWireForm()
{
    QFETCH(bool, one);
    QFETCH(int, index);
    QFETCH(QString, key);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QString, wire);
    QCOMPARE(ConditionWire(one ? ListKind::One : ListKind::Two, index, key, op, value), wire);
}

void TestListRules::pagingButtonsStopAtTheEnds_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("target");  // "-" for nothing sent
    // The buttons go in as ints because the data column is an int.
    const int first = int(PageButton::First), prev = int(PageButton::Previous), next = int(PageButton::Next),
              last = int(PageButton::Last);
    // At an end, or when there is only one page, PagingTarget gives no target, shown here as "-".
    QTest::addRow("first on page 1") << first << "1" << "3" << "-";
    QTest::addRow("previous on page 1") << prev << "1" << "3" << "-";
    QTest::addRow("next on the last page") << next << "3" << "3" << "-";
    QTest::addRow("last on the last page") << last << "3" << "3" << "-";
    QTest::addRow("one page only: next") << next << "1" << "1" << "-";
    // Within range the target is the page number as text: "first" from 2 gives 1, "next" from 1
    // gives 2, "last" from 1 gives the count 3.
    QTest::addRow("first from 2") << first << "2" << "3" << "1";
    QTest::addRow("previous from 3") << prev << "3" << "3" << "2";
    QTest::addRow("next from 1") << next << "1" << "3" << "2";
    QTest::addRow("last from 1") << last << "1" << "3" << "3";
    // Labels are compared as texts, the way the page shows them.
    QTest::addRow("empty page label: first asks page 1") << first << "" << "1" << "1";
    // A page number from the service that no list can have starts again from page 1.
    QTest::addRow("next from the largest number") << next << "2147483647" << "3" << "1";
    // 99999999999 does not fit an int, so it counts as a page no list can have, and the request
    // starts again from page 1.
    QTest::addRow("previous from a number too large") << prev << "99999999999" << "3" << "1";
    QTest::addRow("next from text") << next << "x" << "3" << "1";
    // 2147483646 plus one equals the int maximum, and that is allowed when the count is that
    // large.
    QTest::addRow("next from 2147483646") << next << "2147483646" << "2147483647" << "2147483647";
}

void TestListRules::pagingButtonsStopAtTheEnds()
{
    QFETCH(int, button);
    QFETCH(QString, now);
    QFETCH(QString, count);
    QFETCH(QString, target);
    // The optional target is compared through value_or, so "-" stands for no request.
    const auto t = PagingTarget(PageButton(button), now, count);
    QCOMPARE(t.value_or(QStringLiteral("-")), target);
}

void TestListRules::pageRepliesSetThePagingShown_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("sum");
    // Shown before each reply: page 2 of 3 with a total of 312.5.
    QTest::addRow("page 1 brings its count and total") << R"({"page":1,"xnum":4,"xsum":"412.5"})" << "1" << "4" << "412.5";
    QTest::addRow("page 1 as text") << R"({"page":"1","xnum":"1","xsum":0})" << "1" << "1" << "0";
    // A reply for a page other than 1 changes only the page shown; count 3 and total 312.5 stay
    // from before, even though the reply carries xnum and xsum.
    QTest::addRow("later pages keep count and total") << R"({"page":3,"xnum":9,"xsum":"1"})" << "3" << "3" << "312.5";
    QTest::addRow("a fractional total") << R"({"page":1,"xnum":2,"xsum":12.25})" << "1" << "2" << "12.25";
    // A page-1 reply without xnum or xsum clears both to empty text.
    QTest::addRow("page 1 without count or total") << R"({"page":1})" << "1" << "" << "";
    // A missing or null "page" empties the page label but keeps the count and the total.
    QTest::addRow("no page") << R"({"xnum":9})" << "" << "3" << "312.5";
    QTest::addRow("null page") << R"({"page":null})" << "" << "3" << "312.5";
    // A list or an object where a number belongs shows as its JSON text and ends nothing.
    QTest::addRow("page as a list") << R"({"page":[1]})" << "[1]" << "3" << "312.5";
    QTest::addRow("total as an object") << R"({"page":1,"xnum":1,"xsum":{"a":1}})" << "1" << "1" << R"({"a":1})";
}

void TestListRules::pageRepliesSetThePagingShown()
{
    QFETCH(QString, data);
    QFETCH(QString, now);
    QFETCH(QString, count);
    QFETCH(QString, sum);
    // The same state before each reply: page 2 of 3 with a total of 312.5.
    const Paging shown{"2", "3", "312.5"};
    const Paging after = PagingAfter(shown, Json::parse(data.toStdString()));
    QCOMPARE(after.now, now);
    QCOMPARE(after.count, count);
    QCOMPARE(after.sum, sum);
}

void TestListRules::repliesGiveTheirRowsAndTheirWord()
{
    // ReplyRows gives the "items" array; without "items" it gives an empty array, never null.
    QCOMPARE(ReplyRows(Json::parse(R"({"items":[{"f1":"a"},{"f1":"b"}]})")).size(), size_t(2));
    QVERIFY(ReplyRows(Json::parse(R"({"page":1})")).is_array());
    QVERIFY(ReplyRows(Json::parse(R"({"page":1})")).empty());
    // Only a "msg" of "delok" counts as done; a success code alone does not.
    QVERIFY(DeleteDone(Json::parse(R"({"msg":"delok"})")));
    QVERIFY(!DeleteDone(Json::parse(R"({"msg":"delfail"})")));
    QVERIFY(!DeleteDone(Json::parse(R"({"code":200})")));
    // An empty sum key is sent as "0"; any other key goes out unchanged.
    QCOMPARE(SumKey(""), QStringLiteral("0"));
    QCOMPARE(SumKey("f6"), QStringLiteral("f6"));
}

void TestListRules::selectionAfterARowGoes_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("selected");
    // A removed row above the selection moves it up one (3 becomes 2); removing the selected row
    // keeps its index unless it was the last, so with 4 rows left index 4 becomes 3; no rows left,
    // or nothing selected, gives -1.
    QTest::addRow("a row above the selection") << 3 << 1 << 4 << 2;
    QTest::addRow("the selected row") << 2 << 2 << 4 << 2;
    QTest::addRow("the selected last row") << 4 << 4 << 4 << 3;
    QTest::addRow("a row below the selection") << 1 << 3 << 4 << 1;
    QTest::addRow("the only row") << 0 << 0 << 0 << -1;
    QTest::addRow("nothing selected") << -1 << 2 << 4 << -1;
}

void TestListRules::selectionAfterARowGoes()
{
    QFETCH(int, current);
    QFETCH(int, removed);
    QFETCH(int, left);
    QFETCH(int, selected);
    QCOMPARE(CurrentAfterRemoval(current, removed, left), selected);
}

void TestListRules::requestsCarryTheirLines()
{
    // Both the lines and their order are compared, since QStringList equality is ordered.
    QCOMPARE(TemplateRequestLines("m7", "tok", "99"), (QStringList{"t=99", "mjzb=m7", "token=tok", "s=Wmoban.getmob"}));
    QCOMPARE(DeleteRequestLines(ListKind::One, "m7", "D-1", "tok", "99"),
             (QStringList{"t=99", "fjzb=m7", "id=D-1", "token=tok", "s=Wdanone.dandelete"}));
    // Between the two kinds only the service line differs.
    QCOMPARE(DeleteRequestLines(ListKind::Two, "m7", "D-1", "tok", "99").last(), QStringLiteral("s=Wdantwo.dandelete"));
    QCOMPARE(LinesRequestLines("m7", "D-1", "tok", "99"),
             (QStringList{"t=99", "fjzb=m7", "fno=D-1", "token=tok", "s=Wdantwo.getdansitem"}));
}

void TestListRules::templateLayoutIsAnObjectOrText_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("layout");
    // An "mjson" object is returned as it is and text is parsed; text that is no JSON, a list, a
    // number or a missing key each give an empty object.
    QTest::addRow("object") << R"({"mjson":{"f1":{"visible":true}}})" << R"({"f1":{"visible":true}})";
    QTest::addRow("text") << R"({"mjson":"{\"f2\":{}}"})" << R"({"f2":{}})";
    QTest::addRow("text that is no JSON") << R"({"mjson":"{f2"})" << "{}";
    QTest::addRow("text of a list") << R"({"mjson":"[1]"})" << "{}";
    QTest::addRow("a number") << R"({"mjson":5})" << "{}";
    QTest::addRow("missing") << R"({"mprint":""})" << "{}";
}

void TestListRules::templateLayoutIsAnObjectOrText()
{
    QFETCH(QString, data);
    QFETCH(QString, layout);
    const Json got = TemplateLayout(Json::parse(data.toStdString()));
    // The result is an object in every row, so callers can index it without checking.
    QVERIFY(got.is_object());
    QCOMPARE(QString::fromStdString(got.dump()), layout);
}

void TestListRules::rangeStartsByTheDateSetting_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<QDate>("start");
    // From 5 March 2025, setting 0 goes back ten days to 23 February and setting 1 thirty days to
    // 3 February.
    const QDate today(2025, 3, 5);
    QTest::addRow("ten days") << 0 << QDate(2025, 2, 23);
    QTest::addRow("thirty days") << 1 << QDate(2025, 2, 3);
    QTest::addRow("today") << 2 << today;
    // Setting 3, and any value not otherwise handled such as 7, start on the first of the month.
    QTest::addRow("month") << 3 << QDate(2025, 3, 1);
    QTest::addRow("anything else") << 7 << QDate(2025, 3, 1);
}

void TestListRules::rangeStartsByTheDateSetting()
{
    QFETCH(int, set);
    QFETCH(QDate, start);
    QCOMPARE(StartDate(set, QDate(2025, 3, 5)), start);
}

void TestListRules::advancedSearchSendsNoKeyword()
{
    PageQuery q;
    q.kind = ListKind::Two;
    q.page = "1";
    q.perPage = "20";
    q.sdate = "2025-01-01";
    q.edate = "2025-01-31";
    q.module = "m7";
    q.xkey1 = "f3>!*100";
    q.sortOrder = 1;
    q.xsum = "f6";
    const QStringList lines = PageRequestLines(q, "tok", "99");
    // The service line comes first and the token and "t" lines last; an empty xkey2 is still sent
    // as "xkey2=", but an unset xlike sends no xlike line at all.
    QCOMPARE(lines, (QStringList{"s=Wdantwo.getDanfpage", "page=1", "perpage=20", "sdate=2025-01-01", "edate=2025-01-31",
                                 "fjzb=m7", "xkey1=f3>!*100", "xkey2=", "xsort=1", "xsum=f6", "token=tok", "t=99"}));
    // Once xlike is assigned, even a null string, an "xlike=" line appears.
    q.xlike = QString();
    QVERIFY(PageRequestLines(q, "tok", "99").contains("xlike="));
}

void TestListRules::firstLineOfATitleGivesItsKey()
{
    // "金额" appears twice, and the first entry wins, so it gives "f6" and not "f9"; a title with no
    // entry gives a null string.
    const QStringList keys{"金额=f6", "部门=f4", "金额=f9", "制单人=fname"};
    QCOMPARE(KeyOfTitle(keys, "金额"), QStringLiteral("f6"));
    QCOMPARE(KeyOfTitle(keys, "制单人"), QStringLiteral("fname"));
    QCOMPARE(KeyOfTitle(keys, "无"), QString());
}

void TestListRules::templateEntriesMissingGiveHiddenColumnsTitledNone()
{
    // f1 is a full entry, f2 has only "visible", f3 is no object and f4 is missing.
    const Json mjson = Json::parse(R"({"f1":{"caption":"日期","visible":true,"taborder":3},
                                       "f2":{"visible":true},
                                       "f3":"not an entry"})");
    // Four rules come back, one for each of f1 to f4 in order, whatever the entries hold.
    const auto rules = TemplateColumnRules(mjson, "f", 4, "taborder");
    QCOMPARE(rules.size(), 4);
    QCOMPARE(rules[0].position, 3);
    QVERIFY(rules[0].visible);
    QCOMPARE(rules[0].caption, QStringLiteral("日期"));
    // A missing "taborder" gives position 1 and a missing caption gives "无".
    QCOMPARE(rules[1].position, 1);
    QCOMPARE(rules[1].caption, QStringLiteral("无"));
    for (int i : {2, 3}) {
        // A field whose entry is no object, or is missing, is hidden, titled "无" and placed at 1.
        QVERIFY(!rules[i].visible);
        QCOMPARE(rules[i].caption, QStringLiteral("无"));
        QCOMPARE(rules[i].position, 1);
    }
}

QTEST_GUILESS_MAIN(TestListRules)
#include "test_listrules.moc"
