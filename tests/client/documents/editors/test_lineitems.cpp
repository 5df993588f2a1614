/*
 * Checks two calc routines: RowFormula, which combines two numbers held as text under an operator
 * word and returns an optional text result, and LineItemsJson, which turns a StringGrid's rows
 * into a JSON array of objects keyed by each column's key. The first is data-driven, one row per
 * case. The second builds a six-row grid by hand.
 */
#include "documents/editors/lineitems.h"

#include <QtTest>

class TestLineItems : public QObject {
    Q_OBJECT
private slots:
    void rowFormulaFollowsItsOperator_data();
    void rowFormulaFollowsItsOperator();
    void lineArrayPassesOverBlankRowsAndKeepsLaterOnesAndHiddenColumns();
};

void TestLineItems::rowFormulaFollowsItsOperator_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("result"); // "-" = no result
    QTest::addRow("subtract X - S") << "减" << "10" << "4" << "6";
    QTest::addRow("add") << "加" << "10" << "4" << "14";
    QTest::addRow("multiply") << "乘" << "2.5" << "4" << "10";
    QTest::addRow("no operator multiplies") << "" << "3" << "4" << "12";
    // One divided by three is expected with fifteen significant digits, not the full double.
    QTest::addRow("divide") << "除" << "1" << "3" << "0.333333333333333";
    QTest::addRow("divide by zero keeps target") << "除" << "10" << "0" << "-";
    QTest::addRow("text counts 0") << "加" << "abc" << "4" << "4";
    // 0.1 + 0.2 must come out as "0.3", so the result is formatted rather than printed at full
    // precision.
    QTest::addRow("tenths") << "加" << "0.1" << "0.2" << "0.3";
    // 1e308 × 1e308 overflows to infinity, so no result is expected.
    QTest::addRow("overflow keeps target") << "乘" << "1e308" << "1e308" << "-";
}

void TestLineItems::rowFormulaFollowsItsOperator()
{
    QFETCH(QString, op);
    QFETCH(QString, x);
    QFETCH(QString, s);
    QFETCH(QString, result);
    // value_or("none") turns an unexpected missing result into a failed compare instead of an
    // exception.
    const auto r = calc::RowFormula(op, x, s);
    if (result == "-")
        QVERIFY(!r.has_value());
    else
        QCOMPARE(r.value_or("none"), result);
}

void TestLineItems::lineArrayPassesOverBlankRowsAndKeepsLaterOnesAndHiddenColumns()
{
    StringGrid g;
    g.setColCount(3);
    g.column(0).key = "txt1";
    g.column(1).key = "txt2";
    g.column(2).key = "txt9";
    g.column(2).visible = false;
    g.setRowCount(6);
    // Rows 0 and 3 stay empty and row 5 holds only spaces, so the expected array has three
    // objects: rows 1, 2 and 4. The hidden txt9 column is still written, and cells never set
    // appear as "".
    g.setCell(1, 0, "苹果");
    g.setCell(1, 1, "1");
    g.setCell(2, 0, "梨");
    g.setCell(4, 0, "桃");
    g.setCell(4, 2, "hidden");
    g.setCell(5, 0, "  ");
    QCOMPARE(QString::fromStdString(calc::LineItemsJson(g).dump()),
             QStringLiteral(R"([{"txt1":"苹果","txt2":"1","txt9":""},{"txt1":"梨","txt2":"","txt9":""},{"txt1":"桃","txt2":"","txt9":"hidden"}])"));
}

QTEST_APPLESS_MAIN(TestLineItems)
#include "test_lineitems.moc"
