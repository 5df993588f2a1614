/*
 * Drives the one-document editor through template loading, document numbering, read-only rules,
 * save replies, the quick-input grid, the designer button, memo caps, the resize grip and scaled
 * layout. Each test gets a fresh data store whose API URL is a loopback port nobody listens on, so
 * every request fails quickly. Message boxes are intercepted into shown_, so tests compare the
 * exact texts a user would see. makeEditor lets the editor's first template request end and clears
 * shown_; templates and replies are then fed in directly through ApplyTemplate, DocumentSaved and
 * HeadChoicesReceived.
 */
#include "core/data.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "documents/editors/editone.h"
#include "templatefixture.h"
#include "clientrequests.h"
#include "testsupport.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestEditOne : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failedTemplateStillEndsTheWaitWithBuiltInLayout();
    void templateLaysOutFieldsAndNumbersNewDocuments();
    void storedDocumentKeepsItsNumber();
    void anotherUsersDocumentOpensReadOnly();
    void blankDateBlocksTheSave_data();
    void blankDateBlocksTheSave();
    void saveRepliesCloseOnlyAfterAddOrEdit_data();
    void saveRepliesCloseOnlyAfterAddOrEdit();
    void quickInputFillsEveryFieldOfTheCombination();
    void designerNeedsModuleAdministrator();
    void memoFieldsAreCapped();
    void gripStoresTheSizeOnceTheDragEnds();
    void bottomButtonsStayInsideTheWindowAtEveryScale_data();
    void bottomButtonsStayInsideTheWindowAtEveryScale();
    void memoCaptionsKeepTheirTextAtEveryScale_data();
    void memoCaptionsKeepTheirTextAtEveryScale();

private:
    // An editor whose first template request has ended (against a closed port).
    std::unique_ptr<Tf_editone> makeEditor(const QString& docNo = {});
    // An editor made and shown at the given scale (the scale goes back to 1.0 once it is made).
    std::unique_ptr<Tf_editone> shownEditorAt(double scale);
    // Used after construction, after clicks that send requests, and in cleanup, so no request is
    // still pending when init replaces data_.
    static void waitRequests() { testsupport::waitForRequests(); }

    // A new directory per test, so ini sizes written by one test are not seen by the next.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Tf_data> data_;
    // Texts of every intercepted message box, in order; cleared by init and by makeEditor.
    QStringList shown_;
    QString closedUrl_;
    // Declared last, so it is destroyed first.
    testsupport::ModalCloser closer_; // previews opened after a save
};

void TestEditOne::initTestCase()
{
    testsupport::pinFont();
    // Every message text is recorded and the interceptor returns true for each one.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
    // Computed once and shared by every test's data store.
    closedUrl_ = testsupport::closedLoopbackUrl();
}

void TestEditOne::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    data_ = std::make_unique<Tf_data>(dir_->path());
    data_->Sys().ApiUrl = closedUrl_;
    // "m1" is the ini section that the size tests read and write.
    data_->Sys().ModuleId = "m1";
    // The current user; documents stored by "alice" are then someone else's.
    data_->Sys().SUser = "bob";
    shown_.clear();
}

void TestEditOne::cleanup() { waitRequests(); }

std::unique_ptr<Tf_editone> TestEditOne::makeEditor(const QString& docNo)
{
    home::EditorOpening opening;
    opening.docNo = docNo;
    // Null parent, so the editor is a top-level window that tests can show.
    auto e = std::make_unique<Tf_editone>(*data_, nullptr, opening);
    // The constructor starts the template request; waiting lets it fail against the closed port
    // before the test goes on.
    waitRequests();
    // Drops the network message from that failed request, so each test only sees its own messages.
    shown_.clear();
    return e;
}

std::unique_ptr<Tf_editone> TestEditOne::shownEditorAt(double scale)
{
    // The scale counts only while the editor is built; it is reset at once so later editors start
    // at 1.0.
    data_->SetUiScale(scale);
    auto e = makeEditor();
    data_->SetUiScale(1.0);
    e->show();
    // Returns null when the window is never exposed; callers check this with QVERIFY.
    if (!QTest::qWaitForWindowExposed(e.get()))
        return nullptr;
    return e;
}

void TestEditOne::failedTemplateStillEndsTheWaitWithBuiltInLayout()
{
    // A stale template from earlier use, which the constructor must clear.
    data_->PrintTemplateOne() = "left over from another module";
    // Built directly, without makeEditor, so the pending request and its message can be observed.
    Tf_editone e(*data_);
    QVERIFY(data_->PrintTemplateOne().isEmpty());
    QVERIFY(!e.TemplateLoaded());
    // The spy still catches the signal, because the failed request is only handled once the event
    // loop runs inside wait (at most 10 seconds).
    QSignalSpy loaded(&e, &TEditorBase::templateLoaded);
    QVERIFY(loaded.wait(10000));
    QVERIFY(e.TemplateLoaded());
    QCOMPARE(shown_, QStringList{"你的网络可能开小差了，请检查一下网络1009"});
    // After the failure, all 28 built-in fields are visible and their labels end in the built-in
    // suffix.
    for (int n = 1; n <= 28; ++n) {
        FieldPanel* f = e.Field(QString("f%1").arg(n));
        QVERIFY(!f->isHidden());
        QVERIFY(f->label()->text().endsWith("自定义"));
    }
    // On a new document, f1 defaults to today's date in yyyy-MM-dd form.
    QCOMPARE(e.Field("f1")->text(), QDate::currentDate().toString("yyyy-MM-dd"));
    QVERIFY(qobject_cast<QPlainTextEdit*>(e.Field("f21")->input()));
    QVERIFY(qobject_cast<QPlainTextEdit*>(e.Field("f28")->input()));
}

void TestEditOne::templateLaysOutFieldsAndNumbersNewDocuments()
{
    auto e = makeEditor();
    e->ApplyTemplate(QString::fromStdString(fixture::envelope(fixture::moduleOne())));
    QCOMPARE(e->Field("f2")->label()->text(), QStringLiteral("客户"));
    // Position, label and window size all come from the fixture template, and the template's scene
    // JSON is kept in PrintTemplateOne.
    QCOMPARE(e->Field("f4")->geometry(), QRect(330, 60, 300, 40));
    QCOMPARE(e->size(), QSize(900, 700));
    QCOMPARE(data_->PrintTemplateOne(), QStringLiteral("{\"kovra_scene\":{}}"));
    // A new document gets a 14-digit number in f3, while f5 stays empty.
    static const QRegularExpression digits("^[0-9]{14}$");
    QVERIFY(digits.match(e->Field("f3")->text()).hasMatch());
    QVERIFY(e->Field("f5")->text().isEmpty());
    QCOMPARE(e->ModuleAdmin(), QStringLiteral("alice"));
    QVERIFY(e->TemplateLoaded());

    // A local size other than 1000 wins over the stored one.
    data_->iniWriteInteger("m1", "width", 1001);
    // Written before the second editor is made, so ApplyTemplate reads 1001 x 640 instead of the
    // template's size.
    data_->iniWriteInteger("m1", "height", 640);
    auto local = makeEditor();
    local->ApplyTemplate(QString::fromStdString(fixture::envelope(fixture::moduleOne())));
    QCOMPARE(local->size(), QSize(1001, 640));
}

void TestEditOne::storedDocumentKeepsItsNumber()
{
    // A non-empty document number marks the document as stored; its values are set before the
    // template is applied, so f3 is not given a fresh number.
    auto e = makeEditor("20261216000000123");
    e->SetStoredValues({{"f3", "260101000000"}}, "bob");
    e->ApplyTemplate(QString::fromStdString(fixture::envelope(fixture::moduleOne())));
    QCOMPARE(e->Field("f3")->text(), QStringLiteral("260101000000"));
}

void TestEditOne::anotherUsersDocumentOpensReadOnly()
{
    auto e = makeEditor("1");
    // Stored by "alice" while the user is "bob": save is disabled and the print button shows its
    // preview caption.
    e->SetStoredValues({{"f2", "甲"}}, "alice");
    QVERIFY(!e->findChild<QPushButton*>("btn_save")->isEnabled());
    QCOMPARE(e->findChild<QPushButton*>("btn_print")->text(), QStringLiteral("预览打印"));
    // With right "99", the same document can be saved.
    data_->Sys().Rights = {"99"};
    auto admin = makeEditor("1");
    admin->SetStoredValues({{"f2", "甲"}}, "alice");
    QVERIFY(admin->findChild<QPushButton*>("btn_save")->isEnabled());
    data_->Sys().Rights.clear();
}

void TestEditOne::blankDateBlocksTheSave_data()
{
    QTest::addColumn<QString>("date");
    QTest::addColumn<bool>("blocked");
    QTest::addRow("spaces") << "   " << true;
    QTest::addRow("tab and newline") << "\t" << true;
    // Only ASCII whitespace counts as blank here; U+3000 lets the save go ahead.
    QTest::addRow("full-width space counts as filled") << QString::fromUtf8("\u3000") << false;
    QTest::addRow("a date") << "2026-12-16" << false;
}

void TestEditOne::blankDateBlocksTheSave()
{
    QFETCH(QString, date);
    QFETCH(bool, blocked);
    auto e = makeEditor();
    e->Field("f1")->setText(date);
    e->show();
    QTest::mouseClick(e->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    waitRequests();
    if (blocked) {
        QCOMPARE(shown_, QStringList{"这个是必填项，请不要空白"});
        // When blocked, focus moves to the date input so the user can fill it in.
        QCOMPARE(e->focusWidget(), e->Field("f1")->input());
    } else {
        // Sent: against the closed port the network message comes back.
        QCOMPARE(shown_, QStringList{"你的网络可能开小差了，请检查一下网络1009"});
        // The save button is enabled again after the failed send.
        QVERIFY(e->findChild<QPushButton*>("btn_save")->isEnabled());
    }
}

void TestEditOne::saveRepliesCloseOnlyAfterAddOrEdit_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("messages");
    // Only the msg words addok and editok close the dialog as Accepted; an unknown word stays open
    // even with isprint yes, and a non-200 ret shows the reply's own msg.
    QTest::addRow("addok") << R"({"ret":200,"msg":"","data":{"code":200,"msg":"addok","isprint":"no"}})" << true
                           << QStringList{"保存成功"};
    QTest::addRow("editok") << R"({"ret":200,"msg":"","data":{"code":200,"msg":"editok","isprint":"no"}})" << true
                            << QStringList{"保存成功"};
    QTest::addRow("unknown word stays open") << R"({"ret":200,"msg":"","data":{"code":200,"msg":"what","isprint":"yes"}})"
                                             << false << QStringList{};
    QTest::addRow("refused") << R"({"ret":403,"msg":"你没有【增加权限】","data":{"code":403,"msg":"x"}})" << false
                             << QStringList{"你没有【增加权限】"};
}

void TestEditOne::saveRepliesCloseOnlyAfterAddOrEdit()
{
    QFETCH(QString, reply);
    QFETCH(bool, closed);
    QFETCH(QStringList, messages);
    auto e = makeEditor();
    e->show();
    // The reply body goes straight to the handler, with no request sent.
    e->DocumentSaved(reply);
    QCOMPARE(shown_, messages);
    QCOMPARE(e->result() == QDialog::Accepted, closed);
    // In every row, the save button ends up enabled.
    QVERIFY(e->findChild<QPushButton*>("btn_save")->isEnabled());
}

void TestEditOne::quickInputFillsEveryFieldOfTheCombination()
{
    auto e = makeEditor();
    e->ApplyTemplate(QString::fromStdString(fixture::envelope(fixture::moduleOne())));
    e->show();
    // The grid's columns follow the layout's key combination for f2 (f2, then f4), and the grid
    // sits directly below the field.
    e->QueryHeadChoices(e->Field("f2"));
    QTableWidget* grid = e->HeadChoiceGrid();
    QVERIFY(grid->isVisible());
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("客户"));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("字段4"));
    QCOMPARE(grid->y(), e->Field("f2")->geometry().bottom() + 1);
    // The query itself fails against the closed port; its message is dropped before the reply is
    // given by hand.
    waitRequests();
    shown_.clear();
    // Of the five items only two become rows: the items with an empty or missing f2 are among
    // those dropped, and a kept item without f4 gets an empty cell.
    e->HeadChoicesReceived(QString::fromUtf8(
        R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","xkey":"f2^f4","items":[)"
        R"({"f2":"甲公司","f4":"北京"},{"f2":"","f4":"skipped"},{"f2":"乙公司"},{"f4":"no first key"},{"f2":"丙"}]}})"));
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("乙公司"));
    QCOMPARE(grid->item(1, 1)->text(), QString());
    // Clicking a row copies every key of the combination into its field and hides the grid.
    emit grid->cellClicked(0, 0);
    QCOMPARE(e->Field("f2")->text(), QStringLiteral("甲公司"));
    QCOMPARE(e->Field("f4")->text(), QStringLiteral("北京"));
    QVERIFY(!grid->isVisible());

    // A field without a layout entry offers nothing.
    auto bare = makeEditor();
    bare->QueryHeadChoices(bare->Field("f5"));
    QVERIFY(!bare->HeadChoiceGrid()->isVisible());
    // No search thread is left running when nothing is offered.
    QCOMPARE(TSearchThread::Running(), 0);
}

void TestEditOne::designerNeedsModuleAdministrator()
{
    auto e = makeEditor();
    e->ApplyTemplate(QString::fromStdString(fixture::envelope(fixture::moduleOne())));
    // The designer button exists once the template is applied; the click comes from "bob", who is
    // not the module administrator "alice" from the fixture.
    auto* designer = e->findChild<QPushButton*>("btn_mobprint");
    QVERIFY(designer);
    QCOMPARE(designer->text(), QStringLiteral("设计打印模板"));
    QTest::mouseClick(designer, Qt::LeftButton);
    QCOMPARE(shown_, QStringList{"你不是该模块管理员，不能自定义设计模块，请联系您的账本管理员分配。"});
}

void TestEditOne::memoFieldsAreCapped()
{
    auto e = makeEditor();
    // 700 characters are cut to the memo cap of 600.
    e->Field("f21")->setText(QString(700, QChar(u'字')));
    QCOMPARE(e->Field("f21")->text().size(), 600);
}

void TestEditOne::gripStoresTheSizeOnceTheDragEnds()
{
    auto e = makeEditor();
    e->show();
    QVERIFY(QTest::qWaitForWindowExposed(e.get()));
    QWidget* grip = e->findChild<QWidget*>("Image4");
    QVERIFY(grip);
    const QSize before = e->size();
    // Pressing at (5,5) and moving to (65,45) drags by (60,40), and the window grows by that much
    // while the button is held.
    QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(grip, QPoint(65, 45));
    QCOMPARE(e->size(), before + QSize(60, 40));
    // Nothing is written while the grip moves.
    QCOMPARE(data_->iniReadInteger("m1", "width", -1), -1);
    // Only the release writes width and height into the "m1" section.
    QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(65, 45));
    QCOMPARE(data_->iniReadInteger("m1", "width", -1), before.width() + 60);
    QCOMPARE(data_->iniReadInteger("m1", "height", -1), before.height() + 40);
}

void TestEditOne::bottomButtonsStayInsideTheWindowAtEveryScale_data()
{
    testsupport::addScaleRows();
}

void TestEditOne::bottomButtonsStayInsideTheWindowAtEveryScale()
{
    QFETCH(double, scale);
    auto e = shownEditorAt(scale);
    QVERIFY(e);
    // Both dimensions are scaled and rounded half to even; at 1.25 this is 1475 x 1190.
    QCOMPARE(e->size(), QSize(RoundHalfEven(1180 * scale), RoundHalfEven(952 * scale)));
    auto* bottom = e->findChild<QWidget*>("pnl_bottom");
    QRect previous;
    for (const char* name : {"btn_mobprint", "btn_save", "btn_print"}) {
        auto* b = e->findChild<QPushButton*>(name);
        QVERIFY2(b, name);
        // Each button lies inside the bottom bar, and the buttons follow one another left to right
        // without overlap.
        QVERIFY2(bottom->rect().contains(b->geometry()), name);
        // Every button of the bar has the bar's scaled height.
        QCOMPARE(b->height(), RoundHalfEven(44 * scale));
        // previous is null only for the first button.
        QVERIFY(previous.isNull() || previous.right() < b->geometry().left());
        previous = b->geometry();
    }
    // One screenshot per scale, named by percent, e.g. editone-builtin-125.
    testsupport::saveShot(e.get(), QStringLiteral("editone-builtin-%1").arg(int(scale * 100)));
}

void TestEditOne::memoCaptionsKeepTheirTextAtEveryScale_data()
{
    testsupport::addScaleRows();
}

void TestEditOne::memoCaptionsKeepTheirTextAtEveryScale()
{
    QFETCH(double, scale);
    auto e = shownEditorAt(scale);
    QVERIFY(e);
    for (const char* key : {"f21", "f28"}) {
        FieldPanel* memo = e->Field(key);
        QLabel* caption = memo->label();
        // The caption above the input, one whole text line high.
        QVERIFY2(caption->height() >= caption->fontMetrics().height(), key);
        // The input starts on the row just below the caption, and the caption spans the whole
        // panel width.
        QCOMPARE(memo->input()->geometry().top(), caption->geometry().bottom() + 1);
        QCOMPARE(caption->width(), memo->width());
    }
    // A template may give a multi-line field a panel too low for a caption above the input:
    // the caption then sits on its left like the other fields'.
    FieldPanel* low = e->Field("f21");
    // The height is one text line plus 4, too low for a caption above the input.
    low->setGeometry(low->x(), low->y(), 400, low->label()->fontMetrics().height() + 4);
    QCOMPARE(low->label()->height(), low->height());
    QVERIFY(low->label()->geometry().right() < low->input()->geometry().left());
    QCOMPARE(low->input()->height(), low->height());
}

QTEST_MAIN(TestEditOne)
#include "test_editone.moc"
