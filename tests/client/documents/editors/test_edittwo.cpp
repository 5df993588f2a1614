#include "core/data.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "documents/editors/edittwo.h"
#include "templatefixture.h"
#include "clientrequests.h"
#include "testsupport.h"

#include <QHeaderView>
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

private:
    std::unique_ptr<Tf_edittwo> makeEditor(const Json& reply);
    static void waitRequests() { testsupport::waitForRequests(); }
    static QString cell(QTableWidget* g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Tf_data> data_;
    QStringList shown_;
    QString closedUrl_;
    testsupport::ModalCloser closer_; // previews opened after a save
};

void TestEditTwo::initTestCase()
{
    testsupport::pinFont();
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
    closedUrl_ = testsupport::closedLoopbackUrl();
}

void TestEditTwo::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    data_ = std::make_unique<Tf_data>(dir_->path());
    SysMain->ApiUrl = closedUrl_;
    SysMain->ModuleId = "m2";
    EditId.clear();
    shown_.clear();
}

std::unique_ptr<Tf_edittwo> TestEditTwo::makeEditor(const Json& reply)
{
    auto e = std::make_unique<Tf_edittwo>();
    waitRequests();
    shown_.clear();
    if (!reply.is_null())
        e->ApplyTemplate(QString::fromStdString(fixture::envelope(reply)));
    return e;
}

void TestEditTwo::newDocumentHasFortyNineEmptyRows()
{
    auto e = makeEditor(Json());
    QCOMPARE(e->LineGrid()->rowCount(), 49);
    QCOMPARE(e->LineGrid()->columnCount(), 21);
    QVERIFY(TemplateLoaded);
    QVERIFY(e->LineGrid()->horizontalHeaderItem(0)->text().endsWith("*"));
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
    QCOMPARE(cell(e->LineGrid(), 0, 3), QStringLiteral("10"));
    e->CellTyped(1, 0, "梨");
    e->CellTyped(1, 1, "3");
    e->CellTyped(1, 2, "0.1");
    QCOMPARE(cell(e->LineGrid(), 1, 3), QStringLiteral("0.3"));
    QCOMPARE(e->Field("f5")->text(), QStringLiteral("10.3"));
    // Typing in the operand column runs no formula: only the edited column's own formula counts.
    e->CellTyped(0, 1, "5");
    QCOMPARE(cell(e->LineGrid(), 0, 3), QStringLiteral("10"));
}

void TestEditTwo::formulaNeedsTheFirstColumn()
{
    auto e = makeEditor(fixture::moduleTwo());
    e->CellTyped(0, 1, "4");
    e->CellTyped(0, 2, "2");
    QCOMPARE(cell(e->LineGrid(), 0, 3), QString());
}

void TestEditTwo::storedDocumentFillsItsRowsAboveFortyNineEmptyOnes()
{
    Json t = fixture::moduleTwo();
    t["isedit"] = "yes";
    t["items"] = Json::array({Json{{"txt1", "甲"}, {"txt2", "1"}, {"txt4", "5"}}, Json{{"txt1", "乙"}, {"txt4", "7"}},
                              Json{{"txt1", "丙"}}});
    EditId = "20261216120000123";
    auto e = makeEditor(t);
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
    e->QueryLineChoices(0, 2);
    QTableWidget* pick = e->LineChoiceGrid();
    QVERIFY(pick->isVisible());
    QCOMPARE(pick->columnCount(), 2);
    waitRequests();
    shown_.clear();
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

QTEST_MAIN(TestEditTwo)
#include "test_edittwo.moc"
