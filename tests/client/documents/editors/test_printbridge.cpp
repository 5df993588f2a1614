/*
 * Tests the bridge between the document editors and the print library. Editors built from fixture
 * templates fill a head table and a lines table. PrintDocument reports a missing library, or opens
 * a preview through the real one and keeps the busy indicator off it. A saved template is stored
 * and its failed upload shown, and printbind::CarryRenames moves template bindings along with
 * renamed fields. initTestCase sends the text of every message box into shown_, so tests compare
 * texts instead of facing dialogs. init gives each test a fresh data folder, the loopback URL as
 * API address and the library path, and cleanup waits out the test's requests.
 */
#include "core/busypopup.h"
#include "core/data.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "documents/editors/editone.h"
#include "documents/editors/edittwo.h"
#include "documents/print/printbridge.h"
#include "documents/print/templatebindings.h"
#include "templatefixture.h"
#include "clientrequests.h"
#include "testsupport.h"

#include <QApplication>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestPrintBridge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    // Requests a test started finish here, before init replaces data_ and clears shown_ for the
    // next test.
    void cleanup() { waitRequests(); }
    void onePartFillsOnlyTheHeadTable();
    void twoPartLinesCloseUpOverBlankRows();
    void missingLibraryIsReported();
    void previewRunsThroughTheRealLibrary();
    void busyIndicatorStaysOffThePreview();
    void savedTemplateIsKeptAndAFailedUploadIsShown();
    void renamedFieldsTakeTheirBindingsAlong_data();
    void renamedFieldsTakeTheirBindingsAlong();

private:
    // Builds the editor on data_ and waits out the requests its construction starts. It clears
    // shown_ before applying the template, so only messages from applying the template and later
    // steps reach a test's comparison.
    template <typename E>
    std::unique_ptr<E> makeEditor(const Json& reply)
    {
        auto e = std::make_unique<E>(*data_);
        waitRequests();
        shown_.clear();
        e->ApplyTemplate(QString::fromStdString(fixture::envelope(reply)));
        return e;
    }
    static void waitRequests() { testsupport::waitForRequests(); }

    // Recreated for every test in init, so each test's data folder starts empty.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Tf_data> data_;
    // Texts of the message boxes shown since the last clear, in order.
    QStringList shown_;
    // Worked out once here and set as each test's ApiUrl in init; the upload in
    // savedTemplateIsKeptAndAFailedUploadIsShown is expected to fail against it.
    QString closedUrl_;
};

void TestPrintBridge::initTestCase()
{
    testsupport::pinFont();
    // Records each message box's text in shown_ and returns true for it.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
    closedUrl_ = testsupport::closedLoopbackUrl();
}

void TestPrintBridge::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    data_ = std::make_unique<Tf_data>(dir_->path());
    data_->Sys().ApiUrl = closedUrl_;
    data_->Sys().ModuleId = "m1";
    data_->Sys().SUser = "alice";
    shown_.clear();
    // Reset for every test because missingLibraryIsReported points the path elsewhere.
    SetPrintLibraryPath(testsupport::binDir() + "/libcorlith.so");
}

void TestPrintBridge::onePartFillsOnlyTheHeadTable()
{
    Json t = fixture::moduleOne();
    t["mjson"]["f2"]["caption"] = "客 户";
    t["mjson"]["f4"]["caption"] = "地\u3000址";
    auto e = makeEditor<Tf_editone>(t);
    e->Field("f2")->setText("甲公司");
    e->Field("f21")->setText("第一行\n第二行");
    StringGrid main, sub;
    sub.setColCount(3);
    e->FillPrintTables(main, sub);
    QCOMPARE(main.hint(), QStringLiteral("主单"));
    QCOMPARE(main.rowCount(), 2);
    QCOMPARE(main.colCount(), 28);
    QCOMPARE(main.cell(0, 0), QStringLiteral("日期"));
    QCOMPARE(main.cell(0, 1), QStringLiteral("客户"));
    QCOMPARE(main.cell(0, 3), QStringLiteral("地\u3000址"));
    QCOMPARE(main.cell(1, 1), QStringLiteral("甲公司"));
    QCOMPARE(main.cell(1, 20), QStringLiteral("第一行\n第二行"));
    QCOMPARE(sub.colCount(), 0);
    QCOMPARE(sub.rowCount(), 0);
}

// Rows 0, 1 and 3 are typed and row 2 is left blank. The lines table has 4 rows: a title row plus
// the three typed lines, with the blank row gone. Column 0 is the serial number, so typed column 0
// lands in column 1. The line typed in row 3 becomes table row 3 with serial "3".
void TestPrintBridge::twoPartLinesCloseUpOverBlankRows()
{
    auto e = makeEditor<Tf_edittwo>(fixture::moduleTwo());
    e->CellTyped(0, 0, "甲");
    e->CellTyped(1, 0, "乙");
    e->CellTyped(3, 0, "丁");
    e->CellTyped(3, 1, " 2 ");
    StringGrid main, sub;
    e->FillPrintTables(main, sub);
    QCOMPARE(main.colCount(), 21);
    QCOMPARE(sub.hint(), QStringLiteral("子单"));
    QCOMPARE(sub.colCount(), 22);
    QCOMPARE(sub.rowCount(), 4);
    QCOMPARE(sub.cell(0, 0), QStringLiteral("序号"));
    QCOMPARE(sub.cell(0, 1), QStringLiteral("品名"));
    QCOMPARE(sub.cell(0, 4), QStringLiteral("金额"));
    QCOMPARE(sub.cell(3, 0), QStringLiteral("3"));
    QCOMPARE(sub.cell(3, 1), QStringLiteral("丁"));
    QCOMPARE(sub.cell(3, 2), QStringLiteral(" 2 ")); // untrimmed
}

// The library path names a file in the empty temporary folder, so loading fails. Rights is set
// before the editor is made and cleared afterwards. Exactly one message, the expected text, must
// be shown.
void TestPrintBridge::missingLibraryIsReported()
{
    SetPrintLibraryPath(dir_->filePath("libcorlith.so"));
    data_->Sys().Rights = {"99"};
    auto e = makeEditor<Tf_editone>(fixture::moduleOne());
    e->PrintDocument("yes");
    QCOMPARE(shown_, QStringList{"打印组件异常，请重新打开软件"});
    data_->Sys().Rights.clear();
}

// ModalCloser's count of 1 shows that one modal window, the preview, came up. The stored lines
// table has 2 rows: its title row and the one typed line.
void TestPrintBridge::previewRunsThroughTheRealLibrary()
{
    QVERIFY2(QFile::exists(PrintLibraryPath()), "the print library is built with the tests");
    auto e = makeEditor<Tf_edittwo>(fixture::moduleTwo());
    e->CellTyped(0, 0, "甲");
    testsupport::ModalCloser closer;
    e->PrintDocument("print");
    QCOMPARE(shown_, QStringList{});
    QCOMPARE(closer.closed(), 1); // the preview came up
    QCOMPARE(data_->PrintSubGrid().rowCount(), 2);
}

void TestPrintBridge::busyIndicatorStaysOffThePreview()
{
    QVERIFY2(QFile::exists(PrintLibraryPath()), "the print library is built with the tests");
    auto e = makeEditor<Tf_edittwo>(fixture::moduleTwo());
    e->CellTyped(0, 0, "甲");
    // Save and print opens the preview from the save's reply, while that request still runs.
    data_->RequestStatus("star");
    TF_pop* busy = data_->BusyIndicator();
    QVERIFY(busy && busy->isVisible());
    int seen = 0;
    bool busyOverPreview = false;
    QTimer watch;
    // Fires inside the modal loop PrintDocument runs. It closes whatever modal window is active
    // and records whether the busy indicator was visible at that moment; seen must end at exactly
    // 1.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++seen;
            busyOverPreview = busy->isVisible();
            modal->close();
        }
    });
    watch.start(50);
    e->PrintDocument("print");
    watch.stop();
    QCOMPARE(seen, 1);
    QVERIFY(!busyOverPreview);
    QVERIFY(busy->isVisible()); // back while the request still runs
    data_->RequestStatus("end");
    QVERIFY(!busy->isVisible());
}

// The template JSON is stored verbatim as PrintTemplateTwo. Its upload goes to the loopback API,
// and only after waitRequests does the network message appear in shown_.
void TestPrintBridge::savedTemplateIsKeptAndAFailedUploadIsShown()
{
    auto e = makeEditor<Tf_edittwo>(fixture::moduleTwo());
    TEditorBase::PrintTemplateSaved(e.get(), R"({"v_module":"x","v_name":"模板","kovra_scene":{}})");
    QCOMPARE(data_->PrintTemplateTwo(), QStringLiteral(R"({"v_module":"x","v_name":"模板","kovra_scene":{}})"));
    waitRequests();
    QCOMPARE(shown_, QStringList{"你的网络可能开小差了，请检查一下网络1009"});
}

// The renames in the test map 主单's 经手人→经办人 and swap 单号 with 编号, and map 子单's 金额→金额(元). A caption
// equal to the field follows it, a capitals caption keeps its suffix, and a barcode's "123" and a
// column's v_caption stay. The swap is not applied twice. Items of the other table and constant
// texts give no result. Of a duplicated key, the first value is read and one key is written.
void TestPrintBridge::renamedFieldsTakeTheirBindingsAlong_data()
{
    QTest::addColumn<QString>("items"); // the template's "kovra_item" list
    QTest::addColumn<QString>("carried"); // what it becomes, "" when nothing changes
    // A head text as the designer binds it; its caption is the name the designer shows.
    QTest::newRow("head text") << QString::fromUtf8(R"j([{"v_itemtype":1,"v_textDataSource":1,"v_textCaption":"经手人","v_textTable":"主单","v_textField":"经手人"}])j")
                               << QString::fromUtf8(R"j([{"v_itemtype":1,"v_textDataSource":1,"v_textCaption":"经办人","v_textTable":"主单","v_textField":"经办人"}])j");
    QTest::newRow("total in capitals keeps its kind")
        << QString::fromUtf8(R"j([{"v_itemtype":1,"v_textDataSource":2,"v_textCaption":"金额合计（货币大写）","v_textTable":"子单","v_textField":"金额"}])j")
        << QString::fromUtf8(R"j([{"v_itemtype":1,"v_textDataSource":2,"v_textCaption":"金额(元)合计（货币大写）","v_textTable":"子单","v_textField":"金额(元)"}])j");
    QTest::newRow("barcode keeps its sample value")
        << QString::fromUtf8(R"j([{"v_itemtype":4,"v_textDataSource":1,"v_textCaption":"123","v_textTable":"主单","v_textField":"单号"}])j")
        << QString::fromUtf8(R"j([{"v_itemtype":4,"v_textDataSource":1,"v_textCaption":"123","v_textTable":"主单","v_textField":"编号"}])j");
    QTest::newRow("table columns, their printed titles kept")
        << QString::fromUtf8(R"j([{"v_itemtype":2,"v_gridTable":"子单","kovra_gridcol":[{"v_field":"序号","v_caption":"序号"},{"v_field":"金额","v_caption":"金额"}]}])j")
        << QString::fromUtf8(R"j([{"v_itemtype":2,"v_gridTable":"子单","kovra_gridcol":[{"v_field":"序号","v_caption":"序号"},{"v_field":"金额(元)","v_caption":"金额"}]}])j");
    QTest::newRow("two fields trading names")
        << QString::fromUtf8(R"j([{"v_itemtype":1,"v_textTable":"主单","v_textField":"单号"},{"v_itemtype":1,"v_textTable":"主单","v_textField":"编号"}])j")
        << QString::fromUtf8(R"j([{"v_itemtype":1,"v_textTable":"主单","v_textField":"编号"},{"v_itemtype":1,"v_textTable":"主单","v_textField":"单号"}])j");
    QTest::newRow("a name of the other table stays")
        << QString::fromUtf8(R"j([{"v_itemtype":1,"v_textTable":"子单","v_textField":"经手人"}])j") << QString();
    QTest::newRow("a constant text stays") << QString::fromUtf8(R"j([{"v_itemtype":1,"v_textDataSource":0,"v_textCaption":"经手人"}])j") << QString();
    QTest::newRow("the first of two equal keys is the one read")
        << QString::fromUtf8(R"j([{"v_itemtype":1,"v_textTable":"主单","v_textField":"经手人","v_textField":"备注"}])j")
        << QString::fromUtf8(R"j([{"v_itemtype":1,"v_textTable":"主单","v_textField":"经办人"}])j");
}

// The expected string is head + carried + "}", so the rewritten template keeps the unchanged keys,
// their order and the compact form byte for byte.
void TestPrintBridge::renamedFieldsTakeTheirBindingsAlong()
{
    QFETCH(QString, items);
    QFETCH(QString, carried);
    const printbind::Renames renames{{"主单", {{"经手人", "经办人"}, {"单号", "编号"}, {"编号", "单号"}}},
                                     {"子单", {{"金额", "金额(元)"}}}};
    const QString head = R"j({"v_module":"销售单","v_name":"模板","kovra_scene":{"v_PageWidth":"210"},"kovra_item":)j";
    const auto result = printbind::CarryRenames(head + items + "}", renames);
    // No result is mapped to an empty string, matching the rows whose carried is empty.
    QCOMPARE(result.value_or(QString()), carried.isEmpty() ? QString() : head + carried + "}");
    // An empty rename map and text that is not a template both give no result.
    QVERIFY(!printbind::CarryRenames(head + items + "}", {}));
    QVERIFY(!printbind::CarryRenames("not a template", renames));
}

QTEST_MAIN(TestPrintBridge)
#include "test_printbridge.moc"
