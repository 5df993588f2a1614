// How host rows are split into pages, label cells and table rows.
#include "scenefixture.h"

#include <QtTest>

using namespace corlith;

namespace {

// The rows of every table box of a page, as the renderer lays them out: H head, numbers for the
// host rows shown, S subtotal, T total, P padding, "." empty; label cells are separated by " | ".
QString describePage(TPrintEngine& engine, TprintScene& scene, TptGrid& grid, int page)
{
    // Runs before any plan so that the page's rows are set before the first cell's plan reads
    // grid.CurRow.
    engine.SetPageRows(scene, page);
    // Gives the last host row index. Host row 0 is never planned as data, so with 16 items this is
    // 16.
    const int lastRow = FindGrid(grid.Grid)->RowCount() - 1;
    QStringList cells;
    // Label counts of 0 count as 1, so a plain page still plans one box; 2 across and 1 down give
    // two cells.
    const int labels = std::max(1, scene.LbRowCount) * std::max(1, scene.LbColCount);
    for (int k = 0; k < labels; ++k) {
        // Builds one plan per label cell. Each cell starts where the previous one stopped, because
        // CurRowAfter is written back to grid.CurRow before the next call; without that every cell
        // would repeat the same rows.
        const GridBoxPlan plan = PlanGridBox(grid, page, engine.PageCount(), grid.CurRow, lastRow);
        grid.CurRow = plan.CurRowAfter;
        QStringList rows;
        // Each planned row becomes one letter or one host row number, in the notation the test
        // data uses.
        for (const GridBoxRow& row : plan.Rows) {
            switch (row.Kind) {
            case GridRowKind::Head: rows << QStringLiteral("H"); break;
            case GridRowKind::Data: rows << QString::number(row.HostRow); break;
            case GridRowKind::Subtotal: rows << QStringLiteral("S"); break;
            case GridRowKind::Total: rows << QStringLiteral("T"); break;
            case GridRowKind::Padding: rows << QStringLiteral("P"); break;
            case GridRowKind::Empty: rows << QStringLiteral("."); break;
            }
        }
        cells << rows.join(QLatin1Char(','));
    }
    // For example, the two cells of a label page read "H,1,2,3 | H,4,5,6".
    return cells.join(QStringLiteral(" | "));
}

} // namespace

class PagingTest : public QObject {
    Q_OBJECT

private slots:
    // GridList() keeps its tables across tests, so it is emptied before and after each one;
    // leftover tables would change the next test's rows and page count.
    void init() { GridList().Clear(); }
    void cleanup() { GridList().Clear(); }

    // rowCount is the box's row count, head, subtotal and total included. With a head and a
    // subtotal, 10 box rows leave 8 data rows, so 16 rows make exactly two full pages.
    void tablesArePagedAsTheirRowsAndFlagsSay_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<bool>("showHead");
        QTest::addColumn<bool>("showSum");
        QTest::addColumn<bool>("showTotal");
        QTest::addColumn<bool>("fullnull");
        QTest::addColumn<int>("across");
        QTest::addColumn<int>("down");
        QTest::addColumn<QStringList>("pages");

        const QString p1 = QStringLiteral("H,1,2,3,4,5,6,7,8,S");
        const QString p2 = QStringLiteral("H,9,10,11,12,13,14,15,16,S");
        QTest::addRow("16 rows") << 16 << 10 << true << true << false << false << 1 << 1 << QStringList{p1, p2};
        // With a total and two full pages, the total needs a third page. Its data rows stay empty
        // ("."), while H, S and T fill the box to 10 rows.
        QTest::addRow("16 rows with total")
            << 16 << 10 << true << true << true << false << 1 << 1
            << QStringList{p1, p2, QStringLiteral("H,.,.,.,.,.,.,.,S,T")};
        // Fullnull turns those empty rows into padding rows.
        QTest::addRow("16 rows with total, padded")
            << 16 << 10 << true << true << true << true << 1 << 1
            << QStringList{p1, p2, QStringLiteral("H,P,P,P,P,P,P,P,S,T")};
        // Without fullnull a short last page ends after its subtotal: H, 5 rows and S give 7 box
        // rows, not 10.
        QTest::addRow("13 rows: the table ends under the subtotal")
            << 13 << 10 << true << true << false << false << 1 << 1
            << QStringList{p1, QStringLiteral("H,9,10,11,12,13,S")};
        // Padding fills the gap above the subtotal: H, 5 rows, 3 P and S make 10.
        QTest::addRow("13 rows, padded")
            << 13 << 10 << true << true << false << true << 1 << 1
            << QStringList{p1, QStringLiteral("H,9,10,11,12,13,P,P,P,S")};
        // The total goes under the last data rows when there is room for it.
        QTest::addRow("13 rows with total")
            << 13 << 10 << true << true << true << false << 1 << 1
            << QStringList{p1, QStringLiteral("H,9,10,11,12,13,S,T")};
        // With the total there is one padding row less: H, 5 rows, P, P, S and T make 10.
        QTest::addRow("13 rows with total, padded")
            << 13 << 10 << true << true << true << true << 1 << 1
            << QStringList{p1, QStringLiteral("H,9,10,11,12,13,P,P,S,T")};
        QTest::addRow("3 rows with total: one page")
            << 3 << 10 << true << true << true << false << 1 << 1 << QStringList{QStringLiteral("H,1,2,3,S,T")};
        // 7 data rows leave exactly room for S and T: 1 + 7 + 1 + 1 = 10.
        QTest::addRow("7 rows with total fill the page")
            << 7 << 10 << true << true << true << false << 1 << 1
            << QStringList{QStringLiteral("H,1,2,3,4,5,6,7,S,T")};
        // 8 data rows take all 8 places, so the total moves to a page of its own.
        QTest::addRow("8 rows with total: the total needs a page")
            << 8 << 10 << true << true << true << false << 1 << 1
            << QStringList{p1, QStringLiteral("H,.,.,.,.,.,.,.,S,T")};
        // Even without rows one page is drawn: a head, 7 empty rows, the subtotal and the total.
        QTest::addRow("no rows with total")
            << 0 << 10 << true << true << true << false << 1 << 1 << QStringList{QStringLiteral("H,.,.,.,.,.,.,.,S,T")};
        // Without a total there is one more empty row, 8 in all.
        QTest::addRow("no rows") << 0 << 10 << true << true << false << false << 1 << 1
                                 << QStringList{QStringLiteral("H,.,.,.,.,.,.,.,.,S")};
        // Without a head, 5 box rows leave 4 data rows and a subtotal per page, so 9 rows need 3
        // pages and the last holds row 9 alone.
        QTest::addRow("no head, 4 rows a page")
            << 9 << 5 << false << true << false << false << 1 << 1
            << QStringList{QStringLiteral("1,2,3,4,S"), QStringLiteral("5,6,7,8,S"), QStringLiteral("9,S")};
        // Every label cell of the last page takes the rows still left: rows 9 and 10 print.
        QTest::addRow("label sheet, last page")
            << 10 << 4 << true << false << false << false << 2 << 1
            << QStringList{QStringLiteral("H,1,2,3 | H,4,5,6"), QStringLiteral("H,7,8,9 | H,10")};
        // With no subtotal, 4 box rows give 3 data rows per cell. The second cell holds rows 4 and
        // 5 and still has room for the total.
        QTest::addRow("label sheet with total")
            << 5 << 4 << true << false << true << false << 2 << 1
            << QStringList{QStringLiteral("H,1,2,3 | H,4,5,T")};
        // A cell that the data fills keeps its subtotal; the total follows in the next cell.
        QTest::addRow("label sheet with total, padded")
            << 5 << 5 << true << true << true << true << 2 << 1
            << QStringList{QStringLiteral("H,1,2,3,S | H,4,5,S,T")};
        // A label count of 0 (page setup can store it) is one label.
        QTest::addRow("label counts of 0")
            << 16 << 10 << true << true << false << false << 0 << 0 << QStringList{p1, p2};
        // No room for data rows: one page with the head only, and no division by zero.
        QTest::addRow("no room for data")
            << 5 << 2 << true << true << true << false << 1 << 1 << QStringList{QStringLiteral("H,.")};
    }
    // Pages are described in order from 1 to PageCount, and each page is planned after its own
    // SetPageRows call.
    void tablesArePagedAsTheirRowsAndFlagsSay()
    {
        QFETCH(int, rows);
        QFETCH(int, rowCount);
        QFETCH(bool, showHead);
        QFETCH(bool, showSum);
        QFETCH(bool, showTotal);
        QFETCH(bool, fullnull);
        QFETCH(int, across);
        QFETCH(int, down);
        QFETCH(QStringList, pages);

        fixture::addItems(rows);
        auto scene = fixture::newScene();
        scene->LbColCount = across;
        scene->LbRowCount = down;
        // The box row count and the head, subtotal, total and fullnull flags go to
        // fixture::addGrid in the order of the data columns.
        TptGrid* grid = fixture::addGrid(*scene, rowCount, showHead, showSum, showTotal, fullnull);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        // RefreshPaging must run before PageCount is read; the count must equal the number of
        // expected page strings.
        engine.RefreshPaging(*scene);
        QCOMPARE(engine.PageCount(), static_cast<int>(pages.size()));
        for (int p = 1; p <= engine.PageCount(); ++p)
            QCOMPARE(describePage(engine, *scene, *grid, p), pages[p - 1]);
    }

    void aTemplateWithoutHeadRowsStillSkipsTheFieldNames()
    {
        fixture::addItems(3);
        auto scene = fixture::newScene();
        TptGrid* grid = fixture::addGrid(*scene, 10, true, true, false, false);
        // Even with GridHeadRow set to 0, the first planned row below is host row 1, not row 0.
        grid->GridHeadRow = 0;
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*scene);
        QCOMPARE(engine.PageCount(), 1);
        engine.SetPageRows(*scene, 1);
        // 3 is the last host row for three items; the first row comes from grid->CurRow as
        // SetPageRows left it.
        const GridBoxPlan plan = PlanGridBox(*grid, 1, 1, grid->CurRow, 3);
        QCOMPARE(plan.Rows.front().Kind, GridRowKind::Data);
        QCOMPARE(plan.Rows.front().HostRow, 1);
    }

    // With displayMode 1 the text moves on one host row per label cell. With 0 it shows the first
    // row in every cell, so three rows on two labels print "1 1" on one page.
    void boundTextsSpreadOneRowPerLabelCell_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("across");
        QTest::addColumn<int>("down");
        QTest::addColumn<int>("displayMode");
        QTest::addColumn<QStringList>("pages");  // the text of every cell, "-" for empty
        QTest::addRow("3 rows on 2 labels") << 3 << 2 << 1 << 1 << QStringList{"1 2", "3 -"};
        QTest::addRow("4 rows on 2 labels") << 4 << 2 << 1 << 1 << QStringList{"1 2", "3 4"};
        // 3 across and 4 down make 12 cells a page, so 30 rows need 3 pages and the last 6 cells
        // stay empty.
        QTest::addRow("30 rows on 3 x 4 labels")
            << 30 << 3 << 4 << 1
            << QStringList{"1 2 3 4 5 6 7 8 9 10 11 12", "13 14 15 16 17 18 19 20 21 22 23 24",
                           "25 26 27 28 29 30 - - - - - -"};
        QTest::addRow("first row only") << 3 << 2 << 1 << 0 << QStringList{"1 1"};
        // With no rows there is still one page, and each of its cells shows empty text.
        QTest::addRow("no rows") << 0 << 2 << 1 << 1 << QStringList{"- -"};
    }
    void boundTextsSpreadOneRowPerLabelCell()
    {
        QFETCH(int, rows);
        QFETCH(int, across);
        QFETCH(int, down);
        QFETCH(int, displayMode);
        QFETCH(QStringList, pages);
        fixture::addItems(rows);
        auto scene = fixture::newScene();
        scene->LbColCount = across;
        scene->LbRowCount = down;
        TptText* text = fixture::addText(*scene, tsData, QStringLiteral("no"), displayMode);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*scene);
        QCOMPARE(engine.PageCount(), static_cast<int>(pages.size()));
        for (int p = 1; p <= engine.PageCount(); ++p) {
            engine.SetPageRows(*scene, p);
            QStringList shown;
            for (int k = 0; k < across * down; ++k) {
                ++text->CurRow;  // what drawing the text in one cell does
                // GetItemText reads the row that the text's CurRow now points at, as drawing it in
                // that cell would.
                const QString t = engine.GetItemText(*text, p);
                shown << (t.isEmpty() ? QStringLiteral("-") : t);
            }
            QCOMPARE(shown.join(QLatin1Char(' ')), pages[p - 1]);
        }
    }

    // With 20 items, a 10-row box with head, subtotal and total shows 8 rows a page, giving 3
    // pages (8, 8, then 4 with S and T). A text that steps one row per page gives 20, and the
    // larger count wins.
    void pageCountIsTheLargestOfTheBoundElements_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("withGrid");
        QTest::addColumn<int>("textSource");
        QTest::addColumn<int>("displayMode");
        QTest::addColumn<QString>("table");
        QTest::addRow("constant text only") << 1 << false << int(tsConst) << 1 << "items";
        QTest::addRow("data text, first row") << 1 << false << int(tsData) << 0 << "items";
        QTest::addRow("data text per row") << 20 << false << int(tsData) << 1 << "items";
        QTest::addRow("sum per row") << 20 << false << int(tsSum) << 1 << "items";
        QTest::addRow("condition per row") << 20 << false << int(tsCondition) << 1 << "items";
        // A text bound to a table that was never added adds no pages beyond the single one.
        QTest::addRow("missing table") << 1 << false << int(tsData) << 1 << "none";
        QTest::addRow("table and text per row") << 20 << true << int(tsData) << 1 << "items";
        // A constant text adds nothing, so the grid's 3 pages stand.
        QTest::addRow("table and constant text") << 3 << true << int(tsConst) << 0 << "items";
    }
    void pageCountIsTheLargestOfTheBoundElements()
    {
        QFETCH(int, pages);
        QFETCH(bool, withGrid);
        QFETCH(int, textSource);
        QFETCH(int, displayMode);
        QFETCH(QString, table);
        fixture::addItems(20);
        auto scene = fixture::newScene();
        if (withGrid)
            fixture::addGrid(*scene, 10, true, true, true, false);
        TptText* text = fixture::addText(*scene, static_cast<TTextSource>(textSource), QStringLiteral("No"), displayMode);
        // Grid names the host table the text reads; "none" names a table that was not added.
        text->Grid = table;
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        QCOMPARE(engine.CountPages(*scene), pages);
    }

    void totalsDoNotDependOnWhichPagesWereDrawn()
    {
        // Three amounts of 1.004 in a 3-row box with head, subtotal and total give one data row
        // per page, three pages, and a fourth page for the total.
        addTableOfThreeAmounts();
        auto scene = fixture::newScene();
        TptGrid* grid = fixture::addGrid(*scene, 3, true, true, true, false);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*scene);
        QCOMPARE(engine.PageCount(), 4);
        // Before any page is drawn, every cell already reads as the table shows it.
        for (int row = 1; row <= 3; ++row)
            QCOMPARE(FindGrid(QStringLiteral("items"))->Cell(2, row), QStringLiteral("1.00"));
        // A sum text over the amount field of "items". It adds the values as shown, 3 × 1.00, so
        // the result is 3.
        TptText sum;
        sum.SetTextSource(tsSum);
        sum.Grid = QStringLiteral("items");
        sum.Field = QStringLiteral("amount");
        QCOMPARE(engine.GetSumText(sum), QStringLiteral("3"));
        // 3 box rows minus the head and the subtotal leave one data row per page.
        QCOMPARE(grid->RowsPerPage, 1);
    }

private:
    static void addTableOfThreeAmounts()
    {
        // Field names come first, then three data rows, all with the same amount.
        fixture::addTable(QStringLiteral("items"), {"No", "Name", "Amount"},
                          {{"1", "a", "1.004"}, {"2", "b", "1.004"}, {"3", "c", "1.004"}});
    }
};

QTEST_MAIN(PagingTest)
#include "test_preview_paging.moc"
