/*
 * Tests the two-part line editor without a service. Each editor's own requests go to a closed
 * local port and fail, and templates are fed from fixtures through ApplyTemplate. The tests cover
 * row counts, column order, row formulas and totals, the first-cell check on save, and the line
 * and head choice lists. They also cover window and line area sizes when a template fails or is
 * incomplete, keyboard editing of cells, and title heights at each scale. Each test gets fresh
 * Tf_data in a new temporary folder, and cleanup waits for requests so none spills into the next
 * test.
 */
#include "core/data.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "documents/editors/edittwo.h"
#include "templatefixture.h"
#include "clientrequests.h"
#include "testsupport.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestEditTwo : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { waitRequests(); }
    void newDocumentHasFortyNineEmptyRows();
    void columnsFollowTheirPositions();
    void typingRunsTheRowFormulaAndTotals();
    void formulaNeedsTheFirstColumn();
    void storedDocumentFillsItsRowsAboveFortyNineEmptyOnes();
    void rowWithDataButNoFirstCellBlocksTheSave();
    void linePickFillsTheCurrentRow();
    void failedOrIncompleteTemplateLeavesTheBuiltInSize_data();
    void failedOrIncompleteTemplateLeavesTheBuiltInSize();
    void lineAreaOfANewDocumentKeepsAUsableHeight_data();
    void lineAreaOfANewDocumentKeepsAUsableHeight();
    void headChoicesOfALowFieldReachOverTheLineArea();
    void movingBetweenCellsOpensEachEditorOnce();
    void everyCellTakesTypingAndTheFormulaRewritesItsResult_data();
    void everyCellTakesTypingAndTheFormulaRewritesItsResult();
    void gridTitlesFitTheirTextAtEveryScale_data();
    void gridTitlesFitTheirTextAtEveryScale();

private:
    std::unique_ptr<Tf_edittwo> makeEditor(const Json& reply, const QString& docNo = {});
    static void waitRequests() { testsupport::waitForRequests(); }
    // Missing items read as empty text, so untouched cells compare equal to QString().
    static QString cell(QTableWidget* g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Tf_data> data_;
    QStringList shown_;
    // A loopback address with no listener, so every request the editor sends fails quickly.
    QString closedUrl_;
    testsupport::ModalCloser closer_; // previews opened after a save
};

void TestEditTwo::initTestCase()
{
    testsupport::pinFont();
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
    // Found once and reused; each test's data points at it.
    closedUrl_ = testsupport::closedLoopbackUrl();
}

void TestEditTwo::init()
{
    // A new folder and a new Tf_data per test keep files written by one editor away from the next.
    dir_ = std::make_unique<QTemporaryDir>();
    data_ = std::make_unique<Tf_data>(dir_->path());
    data_->Sys().ApiUrl = closedUrl_;
    data_->Sys().ModuleId = "m2";
    shown_.clear();
}

// The constructor's own template request fails against the closed port. Waiting for it and then
// clearing shown_ drops that failure's message, so tests see only messages from their own steps. A
// null reply leaves the built-in layout; any other reply is wrapped in the service's envelope and
// applied.
std::unique_ptr<Tf_edittwo> TestEditTwo::makeEditor(const Json& reply, const QString& docNo)
{
    home::EditorOpening opening;
    opening.docNo = docNo;
    auto e = std::make_unique<Tf_edittwo>(*data_, nullptr, opening);
    waitRequests();
    shown_.clear();
    if (!reply.is_null())
        e->ApplyTemplate(QString::fromStdString(fixture::envelope(reply)));
    return e;
}

void TestEditTwo::newDocumentHasFortyNineEmptyRows()
{
    auto e = makeEditor(Json());
    // With no template applied, the grid has the built-in 49 rows and 21 columns, and the editor
    // still counts its template as loaded.
    QCOMPARE(e->LineGrid()->rowCount(), 49);
    QCOMPARE(e->LineGrid()->columnCount(), 21);
    QVERIFY(e->TemplateLoaded());
    // The first column's title is red and carries a red "*" drawn in the cell's top-right corner,
    // not appended to the caption.
    QTableWidgetItem* title = e->LineGrid()->horizontalHeaderItem(0);
    QCOMPARE(title->foreground().color(), QColor(Qt::red));
    QVERIFY(!title->text().endsWith("*"));
    title->setText(QString()); // only the star may be red now
    QHeaderView* header = e->LineGrid()->horizontalHeader();
    // Counts clearly red pixels in the top-right strip of a section. The strip is as wide as "*"
    // plus a 2-pixel margin from the right edge, and as tall as the font plus 2.
    auto redInCorner = [&](int section) {
        const QImage shot = header->grab().toImage();
        const int right = header->sectionViewportPosition(section) + header->sectionSize(section) - 1;
        int red = 0;
        for (int y = 0; y < qMin(shot.height(), 2 + QFontMetrics(header->font()).height()); ++y)
            for (int x = qMax(0, right - 2 - QFontMetrics(header->font()).horizontalAdvance("*")); x <= right - 2; ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 100 && c.blue() < 100;
            }
        return red;
    };
    QVERIFY(redInCorner(0) > 0);
    // Column 1's title has no star, so its corner holds no red.
    QCOMPARE(redInCorner(1), 0);
}

void TestEditTwo::columnsFollowTheirPositions()
{
    Json t = fixture::moduleTwo();
    // Swap the positions of txt2 and txt3.
    t["mjson"]["txt2"]["gorder"] = 2;
    t["mjson"]["txt3"]["gorder"] = 1;
    auto e = makeEditor(t);
    QCOMPARE(e->ColumnKeyAt(1), QStringLiteral("txt3"));
    QCOMPARE(e->ColumnKeyAt(2), QStringLiteral("txt2"));
    // The 单价 title follows txt3 to column 1. The hidden column 5, the width of 120 and the line
    // area height of 300 come from the fixture.
    QCOMPARE(e->LineGrid()->horizontalHeaderItem(1)->text(), QStringLiteral("单价"));
    QVERIFY(e->LineGrid()->isColumnHidden(5));
    QVERIFY(!e->LineGrid()->isColumnHidden(3));
    QCOMPARE(e->LineGrid()->columnWidth(1), 120);
    QCOMPARE(e->LineAreaHeight(), 300);
}

void TestEditTwo::typingRunsTheRowFormulaAndTotals()
{
    auto e = makeEditor(fixture::moduleTwo());
    e->CellTyped(0, 0, "苹果");
    e->CellTyped(0, 1, "4");
    e->CellTyped(0, 2, "2.5");
    // 4 × 2.5 = 10 lands in column 3. The second row gives 3 × 0.1 = 0.3, and f5 sums the column
    // to 10.3.
    QCOMPARE(cell(e->LineGrid(), 0, 3), QStringLiteral("10"));
    e->CellTyped(1, 0, "梨");
    e->CellTyped(1, 1, "3");
    e->CellTyped(1, 2, "0.1");
    QCOMPARE(cell(e->LineGrid(), 1, 3), QStringLiteral("0.3"));
    QCOMPARE(e->Field("f5")->text(), QStringLiteral("10.3"));
    // Typing in the operand column runs no formula: only the edited column's own formula counts.
    e->CellTyped(0, 1, "5");
    // Still 10, not 5 × 2.5.
    QCOMPARE(cell(e->LineGrid(), 0, 3), QStringLiteral("10"));
}

void TestEditTwo::formulaNeedsTheFirstColumn()
{
    auto e = makeEditor(fixture::moduleTwo());
    // Without a first-column value, the row formula leaves the result cell empty.
    e->CellTyped(0, 1, "4");
    e->CellTyped(0, 2, "2");
    QCOMPARE(cell(e->LineGrid(), 0, 3), QString());
}

void TestEditTwo::storedDocumentFillsItsRowsAboveFortyNineEmptyOnes()
{
    Json t = fixture::moduleTwo();
    // isedit "yes" with three stored items. Their txt4 values 5 and 7 sum to f5 = 12, and 3 + 49
    // rows make 52.
    t["isedit"] = "yes";
    t["items"] = Json::array({Json{{"txt1", "甲"}, {"txt2", "1"}, {"txt4", "5"}}, Json{{"txt1", "乙"}, {"txt4", "7"}},
                              Json{{"txt1", "丙"}}});
    auto e = makeEditor(t, "20261216120000123");
    QCOMPARE(e->LineGrid()->rowCount(), 52);
    QCOMPARE(cell(e->LineGrid(), 1, 0), QStringLiteral("乙"));
    QCOMPARE(cell(e->LineGrid(), 3, 0), QString());
    QCOMPARE(e->Field("f5")->text(), QStringLiteral("12"));
}

void TestEditTwo::rowWithDataButNoFirstCellBlocksTheSave()
{
    auto e = makeEditor(fixture::moduleTwo());
    e->show();
    e->CellTyped(0, 0, "甲");
    // Row 2 has a value in column 3 but no first cell, so the save is refused with a message and
    // the cursor moves to that row's first cell. Running() at zero shows no search thread was left
    // running.
    e->CellTyped(2, 3, "9");
    e->SaveDocument("no");
    QCOMPARE(shown_, QStringList{"当本行其它单元格有数据时，此处要填写，不能空白"});
    QCOMPARE(e->LineGrid()->currentRow(), 2);
    QCOMPARE(e->LineGrid()->currentColumn(), 0);
    QCOMPARE(TSearchThread::Running(), 0);
}

void TestEditTwo::linePickFillsTheCurrentRow()
{
    auto e = makeEditor(fixture::moduleTwo());
    e->show();
    // The pick list opens with two columns before any reply arrives. The real request fails
    // against the closed port, so waitRequests and the cleared messages make way for the reply fed
    // in by hand.
    e->QueryLineChoices(0, 2);
    QTableWidget* pick = e->LineChoiceGrid();
    QVERIFY(pick->isVisible());
    QCOMPARE(pick->columnCount(), 2);
    waitRequests();
    shown_.clear();
    // The reply's xkey "txt1^txt3" names the keys of its items. Picking the row writes txt1 into
    // column 0 and txt3 into column 2 of row 2, then hides the list.
    e->LineChoicesReceived(QString::fromUtf8(
        R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","xkey":"txt1^txt3","items":[{"txt1":"苹果","txt3":"2.5"}]}})"));
    QCOMPARE(pick->rowCount(), 1);
    emit pick->cellClicked(0, 0);
    QCOMPARE(cell(e->LineGrid(), 2, 0), QStringLiteral("苹果"));
    QCOMPARE(cell(e->LineGrid(), 2, 2), QStringLiteral("2.5"));
    QVERIFY(!pick->isVisible());
    // A column without combination input offers none.
    e->QueryLineChoices(1, 0);
    QVERIFY(!pick->isVisible());
}

void TestEditTwo::failedOrIncompleteTemplateLeavesTheBuiltInSize_data()
{
    QTest::addColumn<QString>("reply");  // empty: the editor's own request, to a closed port
    QTest::addColumn<double>("scale");
    Json sizeless = fixture::moduleTwo();
    // Without mwidth the template stops short of its size, so the editor must keep its own.
    sizeless.erase("mwidth");
    QTest::addRow("network failure") << QString() << 1.0;
    QTest::addRow("network failure at 75 %%") << QString() << 0.75;
    QTest::addRow("expired sign-in")
        << QString::fromUtf8(R"({"ret":401,"msg":"登录已过期，请重新登录","data":{}})") << 1.0;
    QTest::addRow("not a member any more")
        << QString::fromUtf8(R"({"ret":200,"msg":"","data":{"code":403,"msg":"你不是该模块成员"}})") << 0.75;
    QTest::addRow("reply breaks off before its size") << QString::fromStdString(fixture::envelope(sizeless)) << 1.0;
}

void TestEditTwo::failedOrIncompleteTemplateLeavesTheBuiltInSize()
{
    QFETCH(QString, reply);
    QFETCH(double, scale);
    data_->SetUiScale(scale);
    // As the opener does: shrink the new editor to 1 x 1 and hide it until the template is in.
    auto e = std::make_unique<Tf_edittwo>(*data_);
    e->resize(1, 1);
    e->hide();
    waitRequests();
    // For a reply row the editor is shrunk again after its own failed request, so the size checked
    // comes from applying the reply alone.
    if (!reply.isEmpty()) {
        e->resize(1, 1);
        e->ApplyTemplate(reply);
    }
    data_->SetUiScale(1.0);
    QVERIFY(e->TemplateLoaded());
    // At 0.75, 1500 becomes 1125 and 889 becomes 666.75, rounded to 667; at 1.0 the size is 1500 ×
    // 889.
    QCOMPARE(e->size(), QSize(RoundHalfEven(1500 * scale), RoundHalfEven(889 * scale)));
    QVERIFY(e->LineAreaHeight() >= 75);
    // The editor works as usual with its built-in fields.
    QVERIFY(e->Field("f2")->isVisibleTo(e.get()));
    QVERIFY(e->Field("f2")->geometry().bottom() < e->height());
}

void TestEditTwo::lineAreaOfANewDocumentKeepsAUsableHeight_data()
{
    QTest::addColumn<int>("gmheight");
    QTest::addColumn<int>("expected");  // 0: half the window's height
    QTest::addRow("higher than the window") << 5000 << 0;
    QTest::addRow("within the window") << 300 << 300;
    QTest::addRow("lower than 75") << 10 << 150;
}

void TestEditTwo::lineAreaOfANewDocumentKeepsAUsableHeight()
{
    QFETCH(int, gmheight);
    QFETCH(int, expected);
    Json t = fixture::moduleTwo();
    // gmheight is the template's line area height, and the window is 800 high. The rows give 400
    // for 5000, 300 for 300 and 150 for 10.
    t["gmheight"] = gmheight;
    auto e = makeEditor(t);
    QVERIFY(e->DocNo().isEmpty());
    QCOMPARE(e->height(), 800);
    QCOMPARE(e->LineAreaHeight(), expected ? expected : 400);
}

void TestEditTwo::headChoicesOfALowFieldReachOverTheLineArea()
{
    auto e = makeEditor(fixture::moduleTwo());
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.get()));
    // f19 sits at the foot of the head area, just above the line items.
    FieldPanel* low = e->Field("f19");
    QWidget* lines = e->findChild<QWidget*>("pnl_grid");
    // Holds only if a list a third of the window tall, dropped from the bottom of f19, would reach
    // into the line panel, so the test really exercises the overlap.
    QVERIFY(low->mapTo(e.get(), QPoint(0, low->height())).y() + e->height() / 3 > lines->mapTo(e.get(), QPoint()).y());
    e->QueryHeadChoices(low);
    QTableWidget* grid = e->HeadChoiceGrid();
    QVERIFY(grid->isVisible());
    // The list starts right under the field, and its visible region equals its whole rect, so no
    // ancestor clips it.
    QCOMPARE(grid->mapTo(e.get(), QPoint()), low->mapTo(e.get(), QPoint(0, low->height())));
    // Nothing of the list is cut off by the head area.
    QCOMPARE(grid->visibleRegion().boundingRect(), grid->rect());
    testsupport::saveShot(e.get(), "edittwo-head-choices-low-field");
}

void TestEditTwo::movingBetweenCellsOpensEachEditorOnce()
{
    // The test fails on any Qt warning matching "editing failed".
    QTest::failOnWarning(QRegularExpression("editing failed"));
    auto e = makeEditor(fixture::moduleTwo());
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.get()));
    QTableWidget* gm = e->LineGrid();
    // Relies on setCurrentCell opening a widget for the cell; the keys go straight into that
    // widget.
    const auto typeInto = [&](int row, int col, const QString& text) {
        gm->setCurrentCell(row, col);
        QWidget* editor = gm->indexWidget(gm->model()->index(row, col));
        QVERIFY(editor);
        QTest::keyClicks(editor, text);
    };
    typeInto(0, 0, "apple");
    typeInto(0, 1, "4");
    typeInto(0, 2, "2.5");
    typeInto(1, 0, "pear");
    QCOMPARE(cell(gm, 0, 0), QStringLiteral("apple"));
    // 4 × 2.5 = 10 from typing alone.
    QCOMPARE(cell(gm, 0, 3), QStringLiteral("10"));
    QCOMPARE(cell(gm, 1, 0), QStringLiteral("pear"));
}

void TestEditTwo::everyCellTakesTypingAndTheFormulaRewritesItsResult_data()
{
    QTest::addColumn<bool>("formula"); // 单价's row formula writes 金额
    QTest::addColumn<int>("column");
    QTest::newRow("品名") << true << 0;
    QTest::newRow("数量, the operand") << true << 1;
    QTest::newRow("单价, the formula's column") << true << 2;
    QTest::newRow("金额, the result") << true << 3;
    QTest::newRow("金额 without a formula") << false << 3;
}

// The user reaches each cell with Tab from the one before it and types, as in a real row: a
// freight line without 数量 and 单价 takes its amount by hand; a later 单价 recomputes it.
void TestEditTwo::everyCellTakesTypingAndTheFormulaRewritesItsResult()
{
    QFETCH(bool, formula);
    QFETCH(int, column);
    Json t = fixture::moduleTwo();
    // issum on txt3 is the flag that the data rows turn on or off.
    t["mjson"]["txt3"]["issum"] = formula;
    auto e = makeEditor(t);
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.get()));
    QTableWidget* gm = e->LineGrid();
    e->CellTyped(0, 0, "运费");
    // Tab from the previous cell reaches the column; column 0 is set directly.
    gm->setCurrentCell(0, qMax(0, column - 1));
    if (column > 0)
        QTest::keyClick(gm->indexWidget(gm->model()->index(0, column - 1)), Qt::Key_Tab);
    QCOMPARE(gm->currentColumn(), column);
    auto* editor = qobject_cast<QLineEdit*>(gm->indexWidget(gm->model()->index(0, column)));
    QVERIFY(editor);
    QVERIFY(!editor->isReadOnly());
    // selectAll makes "35" replace any text, including the freight name in column 0.
    editor->selectAll();
    QTest::keyClicks(editor, "35");
    QCOMPARE(cell(gm, 0, column), QStringLiteral("35"));
    // Only the amount column goes on to check the totals.
    if (column != 3)
        return;
    // The typed amount is the line's and counts in the total.
    QCOMPARE(e->Field("f5")->text(), QStringLiteral("35"));
    e->CellTyped(0, 1, "4");
    e->CellTyped(0, 2, "2.5");
    // With the formula on, 4 × 2.5 = 10 overwrites the typed 35; without it, the amount typed by
    // hand stays.
    QCOMPARE(cell(gm, 0, 3), formula ? QStringLiteral("10") : QStringLiteral("35"));
}

void TestEditTwo::gridTitlesFitTheirTextAtEveryScale_data()
{
    testsupport::addScaleRows();
}

void TestEditTwo::gridTitlesFitTheirTextAtEveryScale()
{
    QFETCH(double, scale);
    data_->SetUiScale(scale);
    auto e = makeEditor(fixture::moduleTwo());
    data_->SetUiScale(1.0);
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.get()));
    // Opening the head choice list makes its title row visible for the check.
    e->QueryHeadChoices(e->Field("f19"));
    // The line grid's and the head choice list's title rows are as tall as their text, and so
    // are the line rows.
    for (QTableWidget* grid : {e->LineGrid(), e->HeadChoiceGrid()}) {
        QHeaderView* title = grid->horizontalHeader();
        QVERIFY2(title->isVisible(), qPrintable(grid->objectName()));
        QVERIFY2(title->height() >= QFontMetrics(title->font()).height(),
                 qPrintable(QStringLiteral("%1: title %2 high for a %3-pixel font")
                                .arg(grid->objectName()).arg(title->height()).arg(title->font().pixelSize())));
    }
    QTableWidget* gm = e->LineGrid();
    // The title row uses the same pixel size as the cells.
    QCOMPARE(gm->horizontalHeader()->font().pixelSize(), gm->font().pixelSize());
    QVERIFY(gm->rowHeight(0) >= QFontMetrics(gm->font()).height());
}

QTEST_MAIN(TestEditTwo)
#include "test_edittwo.moc"
