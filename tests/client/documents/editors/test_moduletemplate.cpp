/*
 * Tests the mtpl module-template code. ReadModuleTemplate reads a fixture into a TemplateSink, and
 * Recorder logs each call as one text step so the tests can compare order and stopping point. A
 * failed reading returns false and keeps the steps already applied. Further tests cover column
 * placement by gorder, column and field reading and writing, the local window size, screen
 * scaling, number clamping, member lists and the lines sent to update a module.
 */
#include "documents/template/moduletemplate.h"
#include "templatefixture.h"

#include <QtTest>

using namespace mtpl;

// Writes down every step a reading applied, in order.
class Recorder : public TemplateSink {
public:
    // Each Apply call appends one line. The tests read lines by position or take the last one to
    // see where a reading stopped.
    QStringList steps;
    // Formatted "size WxH gm", e.g. "size 900x700 0" for the fixture.
    void ApplyStoredSize(int w, int h, int gm) override { steps << QString("size %1x%2 %3").arg(w).arg(h).arg(gm); }
    void ApplyLayout(const Json&) override { steps << "layout"; }
    void ApplyPrintTemplate(const QString&) override { steps << "print"; }
    void ApplyFieldTabOrder(const QString& k, int o) override { steps << QString("%1 tab %2").arg(k).arg(o); }
    void ApplyFieldCaption(const QString& k, const QString& c) override { steps << k + " caption " + c; }
    void ApplyFieldGeometry(const QString& k, const QRect&) override { steps << k + " geometry"; }
    void ApplyFieldVisible(const QString& k, bool) override { steps << k + " visible"; }
    void ApplyFieldNumber(const QString& k) override { steps << k + " number"; }
    void ApplyExtra(const Json&) override { steps << "extra"; }
    void ApplyModuleText(const char* k, const QString& v) override { steps << QString::fromLatin1(k) + " " + v; }
};

class TestModuleTemplate : public QObject {
    Q_OBJECT
private slots:
    void wholeTemplateIsReadInOrder();
    void readingStopsAtTheFirstBadKeyKeepingWhatCameBefore_data();
    void readingStopsAtTheFirstBadKeyKeepingWhatCameBefore();
    void localWidthOfExactly1000MeansTheStoredSize_data();
    void localWidthOfExactly1000MeansTheStoredSize();
    void columnsArePlacedByGorder();
    void layoutNumbersBeyondAnyScreenAreHeld_data();
    void layoutNumbersBeyondAnyScreenAreHeld();
    void columnDefaultsAndWrongTypes();
    void formulaWithoutOperatorMultiplies_data();
    void formulaWithoutOperatorMultiplies();
    void writingBackWhatWasReadGivesTheSameLayout();
    void updateLinesSendOneLineAreaOnlyForTwoPart();
    void membersAreWholeNames_data();
    void membersAreWholeNames();
    void sizesGoBackAtTheDesignedScale_data();
    void sizesGoBackAtTheDesignedScale();
};

void TestModuleTemplate::wholeTemplateIsReadInOrder()
{
    Recorder r;
    // Expected order: stored size, then layout, then print template, then each field's tab order
    // and caption and so on. The reading ends with extra and the module texts mbtn, musers,
    // mclass, madmin and mtitle. f3 is marked as a number and f2 is not.
    QVERIFY(ReadModuleTemplate(fixture::moduleOne(), Kind::One, true, r));
    QCOMPARE(r.steps.value(0), QStringLiteral("size 900x700 0"));
    QCOMPARE(r.steps.value(1), QStringLiteral("layout"));
    QCOMPARE(r.steps.value(2), QStringLiteral("print"));
    QCOMPARE(r.steps.value(3), QStringLiteral("f1 tab 1"));
    QCOMPARE(r.steps.value(4), QStringLiteral("f1 caption 日期"));
    QVERIFY(r.steps.contains("f3 number"));
    QVERIFY(!r.steps.contains("f2 number"));
    QCOMPARE(r.steps.mid(r.steps.size() - 6), (QStringList{"extra", "mbtn 开一单", "musers alice,bob,", "mclass 销售",
                                                           "madmin alice", "mtitle 销售单"}));
}

void TestModuleTemplate::readingStopsAtTheFirstBadKeyKeepingWhatCameBefore_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::addColumn<QString>("lastStep");
    QTest::addRow("no mprint: layout kept, no field") << "mprint" << "layout";
    QTest::addRow("numeric caption: field half-applied") << "f5.caption" << "f5 tab 5";
    QTest::addRow("string left") << "f7.left" << "f7 caption 字段7";
    QTest::addRow("missing visible") << "f28.visible" << "f28 geometry";
    QTest::addRow("missing field entry") << "f10" << "f9 visible";
    QTest::addRow("madmin missing: mbtn to mclass kept") << "madmin" << "mclass 销售";
    // The last step is the size, so a non-object mjson is caught before layout is applied.
    QTest::addRow("mjson not an object") << "mjson" << "size 900x700 0";
}

void TestModuleTemplate::readingStopsAtTheFirstBadKeyKeepingWhatCameBefore()
{
    QFETCH(QString, breakage);
    QFETCH(QString, lastStep);
    Json data = fixture::moduleOne();
    // A single name starting with 'f' removes that field's entry from mjson. "mjson" replaces
    // mjson with the string "[]". Any other single name removes that top-level key. "caption"
    // becomes the number 12 and "left" becomes the string "12". Any other second part is erased
    // from the field.
    const QStringList path = breakage.split('.');
    if (path.size() == 1 && path[0].startsWith('f'))
        data["mjson"].erase(path[0].toStdString());
    else if (path.size() == 1 && path[0] == "mjson")
        data["mjson"] = "[]";
    else if (path.size() == 1)
        data.erase(path[0].toStdString());
    else if (path[1] == "caption")
        data["mjson"][path[0].toStdString()]["caption"] = 12;
    else if (path[1] == "left")
        data["mjson"][path[0].toStdString()]["left"] = "12";
    else
        data["mjson"][path[0].toStdString()].erase(path[1].toStdString());
    Recorder r;
    // The reading must fail, and its last step shows how far it got. For example, without mprint
    // the last step is "layout", because the print template comes right after it.
    QVERIFY(!ReadModuleTemplate(data, Kind::One, true, r));
    QCOMPARE(r.steps.last(), lastStep);
}

void TestModuleTemplate::localWidthOfExactly1000MeansTheStoredSize_data()
{
    QTest::addColumn<int>("localWidth");
    QTest::addColumn<bool>("fromTemplate");
    // A missing local width reads as 1000, and exactly 1000 selects the template's stored size.
    // 999 or 1001 keeps the local width with height 800.
    QTest::addRow("absent reads 1000") << 1000 << true;
    QTest::addRow("1001 is local") << 1001 << false;
    QTest::addRow("999 is local") << 999 << false;
}

void TestModuleTemplate::localWidthOfExactly1000MeansTheStoredSize()
{
    QFETCH(int, localWidth);
    QFETCH(bool, fromTemplate);
    const WindowSize s = LocalWindowSize(localWidth, 800, 300);
    QCOMPARE(s.fromTemplate, fromTemplate);
    if (!fromTemplate)
        QCOMPARE(QSize(s.width, s.height), QSize(localWidth, 800));
}

void TestModuleTemplate::columnsArePlacedByGorder()
{
    Json mjson = Json::object();
    // gorder is 0 for txt1 and 22 - n otherwise, so txt21 gets 1 and txt5 gets 17. Width is 100 +
    // n, so txt21 is 121 wide.
    for (int n = 1; n <= 21; ++n)
        mjson["txt" + std::to_string(n)] = Json{{"caption", "列" + std::to_string(n)}, {"visible", true},
                                                {"width", 100 + n}, {"gorder", (n == 1) ? 0 : 21 - n + 1}};
    // A second claim on position 3 loses to the key that comes first.
    mjson["txt5"]["gorder"] = 3;
    // txt19 already held 3 (22 - 19), so this keeps its claim while txt5 now claims 3 too.
    mjson["txt19"]["gorder"] = 3;
    const auto placed = PlaceColumns(mjson);
    QCOMPARE(placed[0].column.key, QStringLiteral("txt1"));
    QCOMPARE(placed[1].column.key, QStringLiteral("txt21"));
    QCOMPARE(placed[3].column.key, QStringLiteral("txt5"));
    QVERIFY(!placed[17].claimed); // txt5's old position 17 is now free
    QCOMPARE(placed[1].column.width, 121);
}

void TestModuleTemplate::columnDefaultsAndWrongTypes()
{
    // Wrong types fall back: numeric caption gives an empty string, string width gives the default
    // 200, and "yes" for issum gives false. heji is a string and is kept.
    const Json mjson = Json::parse(R"({"txt2":{"visible":true,"gorder":1,"caption":5,"width":"9","issum":"yes","heji":"f3"}})");
    const ColumnLayout c = ReadColumn(mjson, "txt2");
    QCOMPARE(c.caption, QString());
    QCOMPARE(c.width, 200);
    QVERIFY(!c.issum);
    QCOMPARE(c.heji, QStringLiteral("f3"));
    // An entry without visible cannot be read and throws TemplateError.
    QVERIFY_THROWS_EXCEPTION(TemplateError, ReadColumn(Json::parse(R"({"txt2":{"gorder":1}})"), "txt2"));
}

void TestModuleTemplate::formulaWithoutOperatorMultiplies_data()
{
    QTest::addColumn<QString>("sum2");
    QTest::addColumn<int>("op");
    // Empty or unrecognised operator text, such as "plus", selects Multiply.
    QTest::addRow("empty") << "" << int(Operator::Multiply);
    QTest::addRow("add") << "加" << int(Operator::Add);
    QTest::addRow("subtract") << "减" << int(Operator::Subtract);
    QTest::addRow("multiply") << "乘" << int(Operator::Multiply);
    QTest::addRow("divide") << "除" << int(Operator::Divide);
    QTest::addRow("other text") << "plus" << int(Operator::Multiply);
}

void TestModuleTemplate::formulaWithoutOperatorMultiplies()
{
    QFETCH(QString, sum2);
    QFETCH(int, op);
    QCOMPARE(int(FormulaOperator(sum2)), op);
}

void TestModuleTemplate::membersAreWholeNames_data()
{
    QTest::addColumn<QString>("madmin");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("musers");
    // Ticked users are alice and bob. A responsible user already ticked adds nothing and leaves
    // the trailing comma. "bo" is only part of "bob", so it is appended, as is carol, without a
    // trailing comma. Kind::Two sends the ticked list unchanged.
    QTest::addRow("responsible already ticked") << "bob" << int(Kind::One) << "alice,bob,";
    QTest::addRow("part of a name is not a member") << "bo" << int(Kind::One) << "alice,bob,bo";
    QTest::addRow("new responsible appended") << "carol" << int(Kind::One) << "alice,bob,carol";
    QTest::addRow("two-part sends ticked only") << "carol" << int(Kind::Two) << "alice,bob,";
}

void TestModuleTemplate::membersAreWholeNames()
{
    QFETCH(QString, madmin);
    QFETCH(int, kind);
    QFETCH(QString, musers);
    QCOMPARE(BuildMembers({"alice", "bob"}, madmin, Kind(kind)), musers);
}

void TestModuleTemplate::sizesGoBackAtTheDesignedScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("written");  // the shown value left alone, then moved by one pixel
    QTest::addColumn<int>("movedWritten");
    // At 0.75 both 301 and 302 show as 226: each keeps its own number.
    QTest::newRow("0.75 odd") << 0.75 << 301 << 226 << 301 << 303;
    QTest::newRow("0.75 even") << 0.75 << 302 << 226 << 302 << 303;
    QTest::newRow("1.0") << 1.0 << 300 << 300 << 300 << 301;
    // 1.5 × 301 = 451.5 shows as 452. 453 / 1.5 writes 302.
    QTest::newRow("1.5 half") << 1.5 << 301 << 452 << 301 << 302;
}

void TestModuleTemplate::sizesGoBackAtTheDesignedScale()
{
    QFETCH(double, scale);
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, written);
    QFETCH(int, movedWritten);
    QCOMPARE(mtpl::ToScreen(stored, scale), shown);
    // A shown value equal to the stored number's screen value gives the stored number back, so
    // rounding does not drift.
    QCOMPARE(mtpl::ToDesigned(shown, scale, stored), written);
    QCOMPARE(mtpl::ToDesigned(shown + 1, scale, stored), movedWritten);
    // Without a stored number the shown one is turned back.
    QCOMPARE(mtpl::ToDesigned(mtpl::ToScreen(400, scale), scale), 400);
}

void TestModuleTemplate::writingBackWhatWasReadGivesTheSameLayout()
{
    const Json original = fixture::moduleOne()["mjson"];
    Json written = original;
    // Reading and rewriting all 28 fields onto a copy must dump identical text, key order
    // included.
    for (int n = 1; n <= 28; ++n)
        WriteField(written, ReadField(original, FieldKey(n)));
    QCOMPARE(QString::fromStdString(written.dump()), QString::fromStdString(original.dump()));

    // A missing entry is made; the keys the window does not own stay as they came.
    Json partial = Json::object();
    FieldLayout f = ReadField(original, "f3");
    f.geometry.moveLeft(500);
    WriteField(partial, f);
    QCOMPARE(partial["f3"]["left"].get<int>(), 500);
    // ishao is written only where the target entry already had it.
    QVERIFY(!partial["f3"].contains("ishao"));
    Json kept = original;
    WriteField(kept, f);
    QVERIFY(kept["f3"]["ishao"].get<bool>());

    const Json columns = Json::parse(R"({"txt2":{"caption":"数量","visible":true,"width":90,"gorder":1,"issum":true,"sum1":"txt3"}})");
    Json c = columns;
    // A column round trip keeps sum1 and adds name equal to the column's key.
    WriteColumn(c, ReadColumn(columns, "txt2"));
    QCOMPARE(c["txt2"]["sum1"].get<std::string>(), std::string("txt3"));
    QCOMPARE(c["txt2"]["name"].get<std::string>(), std::string("txt2"));
}

void TestModuleTemplate::updateLinesSendOneLineAreaOnlyForTwoPart()
{
    // mjzb "m1001", height 260 and width 900 feed both kinds of update lines.
    ModuleSettings m;
    m.mjzb = "m1001";
    m.gmheight = 260;
    m.mwidth = 900;
    const QStringList one = UpdateModuleParams(m, Json::object(), Kind::One);
    const QStringList two = UpdateModuleParams(m, Json::object(), Kind::Two);
    QCOMPARE(one.first(), QStringLiteral("s=Wmoban.updatemob"));
    // Kind::One sends gmheight=0 whatever the settings hold. Kind::Two sends the real height, the
    // line-area mjson and mwidth.
    QVERIFY(one.contains("gmheight=0"));
    QVERIFY(two.contains("gmheight=260"));
    QVERIFY(two.contains("mjson={}"));
    QVERIFY(two.contains("mwidth=900"));
}

void TestModuleTemplate::layoutNumbersBeyondAnyScreenAreHeld_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("value");
    // Fractions round half to even (2.5 → 2). Anything beyond the range, including floats,
    // integers above 32 bits and the largest unsigned 64-bit value, is held at ±2^24 (16777216).
    QTest::addRow("fraction rounds half to even") << R"({"w":2.5})" << 2;
    QTest::addRow("huge float") << R"({"w":1e300})" << (1 << 24);
    QTest::addRow("huge negative float") << R"({"w":-1e300})" << -(1 << 24);
    QTest::addRow("beyond 32 bits") << R"({"w":99999999999})" << (1 << 24);
    QTest::addRow("beyond 64 bits signed") << R"({"w":18446744073709551615})" << (1 << 24);
    QTest::addRow("ordinary") << R"({"w":1200})" << 1200;
}

void TestModuleTemplate::layoutNumbersBeyondAnyScreenAreHeld()
{
    QFETCH(QString, json);
    QFETCH(int, value);
    const Json obj = Json::parse(json.toStdString());
    // The optional and required readers must agree on every input.
    QCOMPARE(mtpl::OptionalNumber(obj, "w"), std::optional<int>(value));
    QCOMPARE(mtpl::RequiredNumber(obj, "w"), value);
}

QTEST_APPLESS_MAIN(TestModuleTemplate)
#include "test_moduletemplate.moc"
