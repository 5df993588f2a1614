// The editors against the real web service: templates taken from the gallery's seed, documents
// saved, read back and refused where the rights say so.
#include "core/accounts/subusers.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "documents/editors/editone.h"
#include "documents/editors/edittwo.h"
#include "documents/print/printbridge.h"
#include "core/home/editorregistry.h"
#include "core/home/homepage.h"
#include "core/shell/modal.h"
#include "serviceprocess.h"
#include "clientrequests.h"
#include "testsupport.h"

#include "common/digest.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QComboBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QAbstractButton>
#include <QComboBox>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Test functions run in declaration order against one service process and one database, so later
// tests depend on earlier ones. The refusal and sub-user tests look up the document that the first
// test saves and expect exactly one such row.
class TestEditorsService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void oneDocumentIsSavedAndOffersItsValuesAgain();
    void twoPartDocumentKeepsLinesAfterABlankRowAndReadsBack();
    void anotherUsersDocumentCannotBeChanged();
    void subUserEditorLeavesTheDocumentEditorsNumberAlone();
    void saveAndPrintPreviewsAndADesignedTemplateIsStored();
    void propertiesSetInTheDesignerReachTheStoredTemplateAndThePreview();
    void hiddenColumnKeepsItsValuesThroughASave();
    void editorOpensAtItsBuiltInSizeWhenTheTemplateIsRefused();

private:
    // Sends the parameters to the running service's API with the given token; an empty optional
    // means no usable reply, which callers check before reading any field.
    std::optional<Json> call(const QStringList& params, const QString& token);
    QString takeTemplate(const QString& type);
    // Reads the service's database file directly, one string per row, so queries join their
    // columns with '|' and a whole row can be compared at once.
    QStringList query(const QString& sql) const;
    // Builds an editor of type E for a new document (empty docNo) or a stored one, and returns
    // once its template reply is in or ten seconds have passed. The spy is attached before
    // TemplateLoaded is asked, so a signal sent between construction and the check is still
    // counted. A template already loaded during construction skips the wait.
    template <typename E>
    std::unique_ptr<E> openEditor(const QString& docNo = {})
    {
        home::EditorOpening opening;
        opening.docNo = docNo;
        auto e = std::make_unique<E>(*data_, nullptr, opening);
        QSignalSpy loaded(e.get(), &TEditorBase::templateLoaded);
        if (!e->TemplateLoaded())
            loaded.wait(10000);
        return e;
    }
    // Blocks until the requests in flight have finished, so replies and message texts are in
    // before the checks.
    static void waitRequests() { testsupport::waitForRequests(); }

    // The real web service, started once in initTestCase; its API address and database path feed
    // call, query and takeTemplate.
    testsupport::ServiceProcess service_;
    // Holds Tf_data's local files for the whole run.
    QTemporaryDir dir_;
    std::unique_ptr<Tf_data> data_;
    // Texts of every message box the client tried to show, in order; init clears it, and tests
    // clear it again before the step they check.
    QStringList shown_;
    // Token of the shop administrator signed up in initTestCase; init restores it before each
    // test.
    QString adminToken_;
    // Module ids of the two templates copied from the gallery, one per editor kind; an empty id
    // means the copy failed.
    QString oneModule_, twoModule_;
};

std::optional<Json> TestEditorsService::call(const QStringList& params, const QString& token)
{
    return testsupport::callService(service_.apiUrl(), params, token);
}

QStringList TestEditorsService::query(const QString& sql) const
{
    return testsupport::sqliteRows(service_.databasePath(), sql);
}

QString TestEditorsService::takeTemplate(const QString& type)
{
    // Copies the gallery template of the given kind into a new module, using the administrator's
    // token, with both signed-up accounts passed as the member list. Returns the new module id.
    return testsupport::copyGalleryTemplate(service_.apiUrl(), adminToken_, type, "shop01,clerk01,");
}

void TestEditorsService::initTestCase()
{
    // The order matters. The service must run before the client data points at it, and the shop
    // must be signed up before templates are copied, since the copies use its token.
    testsupport::pinFont();
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    // Every message box is recorded instead of shown, so no modal box blocks a test and each text
    // can be compared.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
    data_ = std::make_unique<Tf_data>(dir_.path());
    data_->Sys().ApiUrl = service_.apiUrl();
    adminToken_ = testsupport::signUpShopWithClerk(service_.apiUrl());
    QVERIFY(!adminToken_.isEmpty());
    oneModule_ = takeTemplate("one");
    twoModule_ = takeTemplate("two");
    QVERIFY(!oneModule_.isEmpty() && !twoModule_.isEmpty());
}

void TestEditorsService::init()
{
    // Each test starts as the administrator with the full rights text, because
    // anotherUsersDocumentCannotBeChanged switches the session to the clerk's token and rights.
    data_->Sys().Token = adminToken_;
    data_->Sys().SUser = "shop01";
    data_->Sys().SName = "店主";
    data_->Sys().SetRightsText("99,0,1,2,3,4");
    shown_.clear();
}

void TestEditorsService::oneDocumentIsSavedAndOffersItsValuesAgain()
{
    // ModuleId selects which copied template the editor requests.
    data_->Sys().ModuleId = oneModule_;
    auto e = openEditor<Tf_editone>();
    QVERIFY(e->TemplateLoaded());
    QCOMPARE(shown_, QStringList{});
    // The caption and the 14-character pre-filled text of f3 come from the copied template; the
    // stored row checks that length again.
    QCOMPARE(e->Field("f2")->caption(), QStringLiteral("报销人"));
    QCOMPARE(e->Field("f3")->text().size(), 14);
    QVERIFY(!data_->PrintTemplateOne().isEmpty());
    e->Field("f2")->setText("张三");
    e->Field("f4")->setText("销售部");
    e->Field("f6")->setText("12.5");
    e->show();
    testsupport::saveShot(e.get(), "editone-seeded");
    // Saving through the button rather than a direct call also checks that the button runs the
    // save and that the dialog closes as accepted.
    QTest::mouseClick(e->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    waitRequests();
    QCOMPARE(shown_, QStringList{"保存成功"});
    QCOMPARE(e->result(), int(QDialog::Accepted));
    // One row is expected because the document table is empty before this first test. The owner
    // column holds the signed-in user.
    const QStringList rows = query("select f2 || '|' || f4 || '|' || f6 || '|' || fuser || '|' || length(f3) from document");
    QCOMPARE(rows, QStringList{"张三|销售部|12.5|shop01|14"});

    // The next document offers the saved values for the combination field.
    shown_.clear();
    auto next = openEditor<Tf_editone>();
    next->show();
    // A prefix of the saved f2 value, once queried, offers the stored combinations: one matching
    // row, whose click copies the other saved value into f4.
    next->Field("f2")->setText("张");
    next->QueryHeadChoices(next->Field("f2"));
    waitRequests();
    QTableWidget* grid = next->HeadChoiceGrid();
    QCOMPARE(grid->rowCount(), 1);
    emit grid->cellClicked(0, 0);
    QCOMPARE(next->Field("f4")->text(), QStringLiteral("销售部"));

    // The user moves on to another field before the first reply is in: that reply is dropped and
    // the grid shows only what was asked for the field now being filled.
    next->Field("f2")->setText("张");
    // Both queries go out before either reply is handled, and f2 is asked first, so its reply is
    // the stale one.
    next->QueryHeadChoices(next->Field("f2"));
    next->QueryHeadChoices(next->Field("f4"));
    waitRequests();
    // The grid's tooltip names the field the list belongs to. A single column and row show that
    // only the f4 reply was used.
    QCOMPARE(grid->toolTip(), QStringLiteral("f4"));
    QCOMPARE(grid->columnCount(), 1);
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("销售部"));
    emit grid->cellClicked(0, 0);
    // Picking from the f4 list fills f4 only; the prefix typed in f2 stays as it was.
    QCOMPARE(next->Field("f2")->text(), QStringLiteral("张"));
}

void TestEditorsService::twoPartDocumentKeepsLinesAfterABlankRowAndReadsBack()
{
    data_->Sys().ModuleId = twoModule_;
    // A new document of the two-part module; no message box means the template was accepted.
    auto e = openEditor<Tf_edittwo>();
    QCOMPARE(shown_, QStringList{});
    // The first column's field name is kept in the header item's data under UserRole + 1, not in
    // its visible text.
    QCOMPARE(e->LineGrid()->horizontalHeaderItem(0)->data(Qt::UserRole + 1).toString(), QStringLiteral("商品名称"));
    const int qty = 3, price = 4, amount = 5; // grid positions of 数量, 单价, 金额
    auto line = [&](int row, const QString& name, const QString& q, const QString& p) {
        e->CellTyped(row, 0, name);
        e->CellTyped(row, qty, q);
        e->CellTyped(row, price, p);
    };
    // 2 × 3.5 = 7 and 1 × 4 = 4, so f6, the sum of the amounts, reads 11 before the third line
    // exists.
    line(0, "苹果", "2", "3.5");
    line(1, "梨", "1", "4");
    QCOMPARE(e->Field("f6")->text(), QStringLiteral("11"));
    // Row 2 stays blank, and row 3 gets 10 × 0.1 = 1 in its amount column.
    line(3, "桃", "10", "0.1");
    QCOMPARE(e->LineGrid()->item(3, amount)->text(), QStringLiteral("1"));
    e->Field("f2")->setText("乙公司");
    e->show();
    testsupport::saveShot(e.get(), "edittwo-seeded");
    QTest::mouseClick(e->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    waitRequests();
    QCOMPARE(shown_, QStringList{"保存成功"});
    // The lines are stored in order with the blank row dropped: three lines, with amounts 7, 4 and
    // 1 in txt6.
    const QStringList stored = query("select txt1 || '|' || txt6 from doc_line order by line_no");
    QCOMPARE(stored, (QStringList{"苹果|7", "梨|4", "桃|1"}));

    const QString fno = query("select fno from document where f2 = '乙公司'").value(0);
    QVERIFY(!fno.isEmpty());
    shown_.clear();
    auto reopened = openEditor<Tf_edittwo>(fno);
    QCOMPARE(shown_, QStringList{});
    // Three stored lines plus 49 empty rows for new input make 52. The total becomes 7 + 4 + 1 =
    // 12.
    QCOMPARE(reopened->LineGrid()->rowCount(), 52);
    QCOMPARE(reopened->LineGrid()->item(2, 0)->text(), QStringLiteral("桃"));
    // Read back the lines close up, so the total now covers all three.
    QCOMPARE(reopened->Field("f6")->text(), QStringLiteral("12"));
}

void TestEditorsService::anotherUsersDocumentCannotBeChanged()
{
    data_->Sys().ModuleId = oneModule_;
    // The document saved by oneDocumentIsSavedAndOffersItsValuesAgain, owned by the administrator.
    const QString fno = query("select fno from document where f2 = '张三'").value(0);
    QVERIFY(!fno.isEmpty());
    // Signs in as the clerk account that signUpShopWithClerk created. The token and rights text
    // from the reply replace the administrator's for this test only, and init restores them.
    auto clerk = call({"s=wkuser.login", "ver=5", "u=clerk01", "p=" + QString::fromStdString(digest::md5Hex("secret2"))}, "");
    QVERIFY(clerk);
    data_->Sys().Token = JsonText(clerk->at("token"));
    data_->Sys().SUser = "clerk01";
    data_->Sys().SetRightsText(JsonText(clerk->at("sauth")));
    auto e = openEditor<Tf_editone>(fno);
    // Stored values with the administrator as owner make the clerk a non-owner, which disables the
    // save button.
    e->SetStoredValues({{"f1", "2026-12-16"}, {"f2", "张三"}}, "shop01");
    QVERIFY(!e->findChild<QPushButton*>("btn_save")->isEnabled());
    // Even a forged save is refused by the service.
    shown_.clear();
    // Calling SaveDocument directly goes around the disabled button. The service's refusal message
    // and the unchanged f2 column show the rule also holds on the server.
    e->SaveDocument("no");
    waitRequests();
    QCOMPARE(shown_, QStringList{"只有管理员才能修改、删除他人记账"});
    QCOMPARE(query("select f2 from document where fno = '" + fno + "'"), QStringList{"张三"});
}

void TestEditorsService::subUserEditorLeavesTheDocumentEditorsNumberAlone()
{
    // A stored document is open for a change while the administrator opens the sub-user editor
    // to add a user ("0"): the document's save still changes that document, and adds none.
    data_->Sys().ModuleId = oneModule_;
    // The single document saved by the first test. Its number, f1 and f3 are reused, so the editor
    // holds exactly the stored values except f4.
    const QStringList stored = query("select fno || '|' || f1 || '|' || f3 from document where f2 = '张三'");
    QCOMPARE(stored.size(), 1);
    const QStringList parts = stored[0].split('|');
    // Counted before the sub-user editor runs, so a save that added a document instead of changing
    // this one would raise the count.
    const QString documents = query("select count(*) from document").value(0);
    auto e = openEditor<Tf_editone>(parts[0]);
    e->SetStoredValues({{"f1", parts[1]}, {"f2", "张三"}, {"f3", parts[2]}, {"f4", "采购部"}}, "shop01");

    bool addOpened = false;
    // The hook sees the add dialog before it runs and queues its reject, so the dialog's loop
    // starts and ends without input. addOpened proves the add path was reached.
    TF_system_son::BeforeEditorRuns = [&addOpened](TF_system_add& add) {
        addOpened = true;
        QTimer::singleShot(0, &add, &QDialog::reject);
    };
    {
        // Scoped so the sub-user editor is destroyed before the hook is reset and the document is
        // saved.
        TF_system_son users(*data_);
        users.btn_addClick();
    }
    // Reset so the static hook does not reach later tests.
    TF_system_son::BeforeEditorRuns = nullptr;
    QVERIFY(addOpened);

    shown_.clear();
    e->SaveDocument("no");
    waitRequests();
    QCOMPARE(shown_, QStringList{"保存成功"});
    // The same count and the new f4 under the same number show that the save updated the open
    // document.
    QCOMPARE(query("select count(*) from document").value(0), documents);
    QCOMPARE(query("select f4 from document where fno = '" + parts[0] + "'"), QStringList{"采购部"});
}

void TestEditorsService::saveAndPrintPreviewsAndADesignedTemplateIsStored()
{
    // The print library is loaded from the test binaries' directory; without it neither the
    // preview nor the designer can open.
    QVERIFY2(QFile::exists(testsupport::binDir() + "/libcorlith.so"), "the print library is built with the tests");
    SetPrintLibraryPath(testsupport::binDir() + "/libcorlith.so");
    data_->Sys().ModuleId = twoModule_;
    // Drives the library's windows: the preview is pictured and closed; in the designer the first
    // element is moved, the template saved twice, then the designer closed; message boxes closed.
    QStringList seen;
    QString previewPages;
    int designerStep = 0;
    int messageBoxes = 0;
    // Polls every 150 ms for the active modal window and acts on it by object name. The preview
    // and designer run their own modal loops, so the steps can only be driven from a timer.
    QTimer driver;
    connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        // A deep copy: the library's own literal text goes away when the library is unloaded.
        const QString name = QString::fromUtf8(modal->objectName().toUtf8());
        // Only the first two designer visits act. A third visit falls through, and the designer is
        // closed like any other window.
        if (name == "TFrmDesignMain" && designerStep < 2) {
            if (designerStep == 1) {
                testsupport::saveShot(modal, "designer-from-editor");
                testsupport::saveShot(modal->findChild<QWidget*>("workArea"), "designer-work-area");
            }
            if (designerStep == 0) {
                if (QWidget* tool = modal->findChild<QWidget*>("tool")) {
                    // Clicking the middle of the first element selects it. Five Ctrl+Right presses
                    // then move it, so the saved template differs from the seeded one.
                    QTest::mouseClick(tool, Qt::LeftButton, {}, QPoint(tool->width() / 2, tool->height() / 2));
                    for (int i = 0; i < 5; ++i)
                        QTest::keyClick(modal, Qt::Key_Right, Qt::ControlModifier);
                }
            }
            ++designerStep;
            // Queued: the designer's own message box must not run inside this timer's slot.
            QMetaObject::invokeMethod(modal->findChild<QAbstractButton*>("btnSave"), "click", Qt::QueuedConnection);
            return;
        }
        if (name == "FrmPreview") {
            // A three-line document of the seeded template: one page, whole at 50 % too.
            previewPages = QString::fromUtf8(modal->findChild<QLabel*>("RzStatusBarPanel0")->text().toUtf8());
            testsupport::saveShot(modal, "preview-seeded");
            auto* zoom = modal->findChild<QComboBox*>("CmbXsbl");
            // setCurrentIndex alone does not emit activated, so the signal is sent by hand for the
            // preview to apply the zoom at index 5.
            zoom->setCurrentIndex(5);
            emit zoom->activated(5);
            testsupport::saveShot(modal, "preview-seeded-50");
        }
        // Counted so the check after the designer can expect one box per template save.
        if (qobject_cast<QMessageBox*>(modal))
            ++messageBoxes;
        seen << name;
        modal->close();
    });
    // Started before the editor is opened, so the preview is handled as soon as it becomes modal.
    driver.start(150);

    // Lines in grid rows 1, 2 and 4; "保存并打印" saves, then previews what was saved.
    auto e = openEditor<Tf_edittwo>();
    e->Field("f2")->setText("丙公司");
    const QStringList names{"苹果", "梨", "", "桃"};
    // Rows 0, 1 and 3 get quantities 2, 3 and 5 at 2.5 each, giving amounts 5, 7.5 and 12.5.
    for (int row : {0, 1, 3}) {
        e->CellTyped(row, 0, names[row]);
        e->CellTyped(row, 3, QString::number(row + 2));
        e->CellTyped(row, 4, "2.5");
    }
    e->show();
    QTest::mouseClick(e->findChild<QPushButton*>("btn_print"), Qt::LeftButton);
    // The print button saves, previews and closes the editor. The wait polls because those steps
    // pass through the modal windows that the timer closes.
    QTRY_VERIFY_WITH_TIMEOUT(e->result() == QDialog::Accepted, 15000);
    QVERIFY(shown_.contains("保存成功"));
    QVERIFY(seen.contains("FrmPreview"));
    QCOMPARE(previewPages, QStringLiteral("共1页，当前第1页"));
    // Row 0 of the print grid holds field names, as the properties test reads them, and each
    // stored line adds a row: 1 + 3 = 4. Row 3 is line number 3, with amount 5 × 2.5 = 12.5.
    QCOMPARE(data_->PrintSubGrid().rowCount(), 4);
    QCOMPARE(data_->PrintSubGrid().cell(3, 0), QStringLiteral("3"));
    QCOMPARE(data_->PrintSubGrid().cell(3, 1), QStringLiteral("桃"));
    QCOMPARE(data_->PrintSubGrid().cell(3, 6), QStringLiteral("12.5"));

    // The designer from the editor: an element moved, saved twice, both uploads stored.
    const QString seeded = query("select mprint from module where mjzb = '" + twoModule_ + "'").join('\n');
    auto designing = openEditor<Tf_edittwo>();
    designing->show();
    // The click returns only after the designer is closed, so designerStep and messageBoxes are
    // final here.
    QTest::mouseClick(designing->findChild<QPushButton*>("SpeedButton2"), Qt::LeftButton);
    QCOMPARE(designerStep, 2);
    QCOMPARE(messageBoxes, 2); // "模板保存成功！" after each save
    waitRequests();
    const QString stored = query("select mprint from module where mjzb = '" + twoModule_ + "'").join('\n');
    // After the uploads, the stored template and the copy the client keeps in memory are the same
    // text.
    QCOMPARE(stored, data_->PrintTemplateTwo());
    QVERIFY(stored != seeded);

    // The next editor of the module prints with the new template.
    data_->PrintTemplateTwo().clear();
    auto next = openEditor<Tf_edittwo>();
    QCOMPARE(data_->PrintTemplateTwo(), stored);
}

void TestEditorsService::propertiesSetInTheDesignerReachTheStoredTemplateAndThePreview()
{
    QVERIFY2(QFile::exists(testsupport::binDir() + "/libcorlith.so"), "the print library is built with the tests");
    SetPrintLibraryPath(testsupport::binDir() + "/libcorlith.so");
    data_->Sys().ModuleId = twoModule_;
    // In the designer: a text inserted with a click is bound to the customer field of the head
    // ("主单"), and the table is given three line ("子单") columns, the amount with two decimals and
    // a subtotal; then the template is saved. The library's texts are deep-copied before use: they
    // go away when the library is unloaded.
    const auto copy = [](const QString& s) { return QString::fromUtf8(s.toUtf8()); };
    int designerStep = 0;
    QStringList properties;
    QString customerField;
    QStringList lineFields;
    int previews = 0;
    QTimer driver;
    // Each designer visit takes one step. The designer is the active modal window whenever no
    // property dialog or message box is up, so a step is taken on each tick that finds it.
    connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        const QString name = copy(modal->objectName());
        if (name == "TFrmToolProperty") {
            const QString title = copy(modal->windowTitle());
            // The timer may find the same property dialog again before its queued OK click is
            // handled. A repeated title is skipped so the settings are applied once.
            if (properties.size() && properties.last() == title)
                return;
            properties << title;
            testsupport::saveShot(modal, "property-" + QString::number(properties.size()));
            const auto combo = [&](const char* n) { return modal->findChild<QComboBox*>(n); };
            if (title == QString::fromUtf8("项目属性-[文字]")) {
                // Index 1 of the data source list and of the field list is chosen. The field's
                // text is kept for comparison with the stored binding.
                combo("CmbTextDataSource")->setCurrentIndex(1);
                combo("CmbTextTable")->setCurrentText(QStringLiteral("主单"));
                combo("CmbTextField")->setCurrentIndex(1);
                customerField = copy(combo("CmbTextField")->currentText());
            } else if (title == QString::fromUtf8("项目属性-[表格]")) {
                combo("CmbGridTable")->setCurrentText(QStringLiteral("子单"));
                modal->findChild<QSpinBox*>("SpinEdit1")->setValue(3);
                modal->findChild<QAbstractButton*>("ChkGridShowSum")->setChecked(true);
                modal->findChild<QSpinBox*>("SpinSumCol")->setValue(2);
                auto* grid = modal->findChild<QTableWidget*>("AdvGrid");
                // Row 0 of the print sub grid gives the names of the line fields in columns 1, 4
                // and 6. Each name is set into both name columns of the first three rows of the
                // property grid.
                lineFields = {data_->PrintSubGrid().cell(0, 1), data_->PrintSubGrid().cell(0, 4), data_->PrintSubGrid().cell(0, 6)};
                for (int r = 0; r < 3; ++r) {
                    grid->item(r, 1)->setText(lineFields[r]);
                    grid->item(r, 2)->setText(lineFields[r]);
                    grid->item(r, 3)->setText("30");
                }
                // The third column, the amount, gets 2 in column 6 and a check in column 7. The
                // stored template shows these as v_precision "2" and v_sum "1".
                grid->item(2, 6)->setText("2");
                grid->item(2, 7)->setCheckState(Qt::Checked);
            }
            QMetaObject::invokeMethod(modal->findChild<QAbstractButton*>("BtnOk"), "click", Qt::QueuedConnection);
            return;
        }
        if (name == "TFrmDesignMain") {
            QWidget* page = modal->findChild<QWidget*>("pagePanel");
            const int step = designerStep++;
            // The action is posted with the designer as its context, so it runs after the timer
            // slot returns and is dropped if the designer is already gone.
            QTimer::singleShot(0, modal, [=] {
                const QList<QWidget*> tools = page->findChildren<QWidget*>("tool", Qt::FindDirectChildrenOnly);
                if (step == 0) {
                    // A click on a free place of the page with the text tool armed.
                    QPoint free;
                    // Scans upward from near the bottom of the page in 20-pixel steps. It looks
                    // for a point where neither that point nor the one 130 right and 45 down hits
                    // an existing element, which leaves room for the new text.
                    for (int y = page->height() - 60; y > 0 && free.isNull(); y -= 20)
                        for (int x = 20; x < page->width() - 200 && free.isNull(); x += 20)
                            if (!page->childAt(QPoint(x, y)) && !page->childAt(QPoint(x + 130, y + 45)))
                                free = QPoint(x, y);
                    modal->findChild<QAbstractButton*>("btnInsertText")->click();
                    QTest::mouseClick(page, Qt::LeftButton, {}, free);
                } else if (step == 1) {
                    // The first direct child with toolType 2 is clicked to select it and
                    // double-clicked to open its property dialog.
                    for (QWidget* tool : tools)
                        if (tool->property("toolType").toInt() == 2) {
                            const QPoint mid(tool->width() / 2, tool->height() / 2);
                            QTest::mouseClick(tool, Qt::LeftButton, {}, mid);
                            QTest::mouseDClick(tool, Qt::LeftButton, {}, mid);
                            break;
                        }
                } else if (step == 2) {
                    testsupport::saveShot(modal, "designer-with-properties");
                    modal->findChild<QAbstractButton*>("btnSave")->click();
                } else {
                    modal->close();
                }
            });
            return;
        }
        if (name == "FrmPreview") {
            ++previews;
            testsupport::saveShot(modal, "preview-with-properties");
        }
        modal->close();
    });
    driver.start(150);

    auto designing = openEditor<Tf_edittwo>();
    designing->show();
    QTest::mouseClick(designing->findChild<QPushButton*>("SpeedButton2"), Qt::LeftButton);
    // Exactly two property dialogs were handled, the text first and then the table.
    QCOMPARE(properties, (QStringList{QString::fromUtf8("项目属性-[文字]"), QString::fromUtf8("项目属性-[表格]")}));
    QVERIFY(!customerField.isEmpty());
    waitRequests();

    // The service keeps the bindings.
    const QString stored = query("select mprint from module where mjzb = '" + twoModule_ + "'").join('\n');
    // The stored template is JSON, and kovra_item lists its elements.
    const Json items = Json::parse(stored.toStdString()).at("kovra_item");
    bool textBound = false, tableBound = false;
    for (const Json& item : items) {
        // A text element without v_textTable counts as unbound here instead of making at() throw.
        const QString table = item.contains("v_textTable") ? JsonText(item.at("v_textTable")) : QString();
        if (JsonText(item.at("v_itemtype")) == "1" && JsonText(item.at("v_textDataSource")) == "1" && table == "主单"
            && JsonText(item.at("v_textField")) == customerField)
            textBound = true;
        if (JsonText(item.at("v_itemtype")) == "2" && JsonText(item.at("v_gridTable")) == "子单") {
            const Json& cols = item.at("kovra_gridcol");
            tableBound = cols.size() == 3 && JsonText(cols[2].at("v_field")) == lineFields[2]
                         && JsonText(cols[2].at("v_precision")) == "2" && JsonText(cols[2].at("v_sum")) == "1"
                         && JsonText(item.at("v_gridShowSum")) == "1";
        }
    }
    QVERIFY(textBound);
    QVERIFY(tableBound);

    // A document printed with it: its preview shows the customer, the lines and the subtotal.
    auto e = openEditor<Tf_edittwo>();
    e->Field("f2")->setText("丙公司");
    const QStringList names{"苹果", "梨"};
    for (int row : {0, 1}) {
        e->CellTyped(row, 0, names[row]);
        e->CellTyped(row, 3, QString::number(row + 2));
        e->CellTyped(row, 4, "2.5");
    }
    e->show();
    QTest::mouseClick(e->findChild<QPushButton*>("btn_print"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(e->result() == QDialog::Accepted, 15000);
    // One preview was opened during printing and closed by the driver.
    QCOMPARE(previews, 1);
}

void TestEditorsService::hiddenColumnKeepsItsValuesThroughASave()
{
    data_->Sys().ModuleId = twoModule_;
    auto e = openEditor<Tf_edittwo>();
    const int note = 6;  // grid position of 备注 (txt7)
    QCOMPARE(e->ColumnKeyAt(note), QStringLiteral("txt7"));
    e->CellTyped(0, 0, "苹果");
    e->CellTyped(0, note, "送到后门");
    e->Field("f2")->setText("丁公司");
    // The column is hidden after the value was entered.
    e->LineGrid()->setColumnHidden(note, true);
    e->show();
    QTest::mouseClick(e->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    waitRequests();
    QCOMPARE(shown_, QStringList{"保存成功"});
    // The join picks only this test's document, since earlier tests stored other lines in the same
    // table.
    QCOMPARE(query("select l.txt1 || '|' || l.txt7 from doc_line l join document d on d.id = l.document_id "
                   "where d.f2 = '丁公司'"),
             QStringList{"苹果|送到后门"});
}

void TestEditorsService::editorOpensAtItsBuiltInSizeWhenTheTemplateIsRefused()
{
    // The home page opens the real editor of the module; the template request is refused
    // because the sign-in has expired meanwhile.
    home::RegisterEditor(home::EditorKind::Two, [](Tf_data& session, QWidget* owner, const home::EditorOpening& opening) {
        return new Tf_edittwo(session, owner, opening);
    });
    // The built-in size is scaled: 1500 × 0.75 = 1125, and 889 × 0.75 = 666.75, rounded to 667.
    data_->SetUiScale(0.75);
    QSize shownSize;
    bool shownVisible = false;
    // The hook replaces running the dialog. It records the size the editor reached and shows it to
    // check that it can be displayed, then returns Rejected so no modal loop blocks.
    shell::SetDialogHook([&](QDialog* d) -> std::optional<int> {
        shownSize = d->size();
        d->show();
        shownVisible = d->isVisible();
        testsupport::saveShot(d, "edittwo-after-refused-template");
        return QDialog::Rejected;
    });
    {
        // Scoped so the page and the editor it opened are gone before the hooks and the scale are
        // reset.
        home::Tf_index page(*data_);
        page.show();
        // The tile appears only once the page's module list has arrived from the service.
        QTRY_VERIFY_WITH_TIMEOUT(page.Tile(twoModule_) != nullptr, 10000);
        data_->Sys().Token = QString(64, QLatin1Char('0'));
        shown_.clear();
        page.MakeOutClick(twoModule_);
        waitRequests();
    }
    // Both registrations are cleared, so later code opens editors and dialogs normally.
    shell::SetDialogHook({});
    home::RegisterEditor(home::EditorKind::Two, {});
    data_->SetUiScale(1.0);
    // The refusal produced exactly one message box, and the editor kept its scaled built-in size.
    QCOMPARE(shown_.size(), 1);
    QCOMPARE(shownSize, QSize(RoundHalfEven(1500 * 0.75), RoundHalfEven(889 * 0.75)));
    QVERIFY(shownVisible);
}

QTEST_MAIN(TestEditorsService)
#include "test_editors_service.moc"
