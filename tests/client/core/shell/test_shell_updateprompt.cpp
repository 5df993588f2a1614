/*
 * Checks the update prompt TF_up. It shows the notes from the session's VerMsg. Confirming hides
 * the prompt, ends the program's event loop and asks the program starter to launch the updater
 * from the program's own folder. Declining starts nothing. Each test replaces the starter through
 * shell::SetProgramStarter, so launches are recorded in starts_ instead of being run. Prompts run
 * modally inside the loop that runProgramLoop starts, with the button click queued to land once
 * the modal loop is running.
 */
#include "core/shell/mainwindow.h"
#include "core/shell/updateprompt.h"
#include "core/ui/sidebar.h"
#include "shellfixture.h"

#include <QDir>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
struct Start {
    QString program;
    QStringList args;
};

// Runs the program's event loop with `prompt` shown modally, lets `act` answer it, and
// tells whether the program's loop ended.
bool confirmEndsProgram(TF_up& prompt, const std::function<void()>& act)
{
    // The outer timer opens the prompt from inside the program's loop. The inner timer is queued
    // before exec() starts its own loop, so it fires inside that modal loop and the click reaches
    // a dialog that is showing.
    QTimer::singleShot(0, &prompt, [&] {
        QTimer::singleShot(0, &prompt, act);
        prompt.exec();
    });
    return runProgramLoop() == 0;
}
} // namespace

class TestUpdatePrompt : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so each sees only its own launches.
    void init() { starts_.clear(); }
    // Puts back an empty starter so no later test sees this test's recorder.
    void cleanup() { shell::SetProgramStarter({}); }

    void promptShowsTheUpdateNotes();
    void confirmingEndsTheProgramAndStartsTheUpdaterBesideIt();
    void aMissingUpdaterStillEndsTheProgramSilently();
    void confirmingFromTheMainWindowClosesItAndEndsTheProgram();
    void declining_data();
    void declining();

private:
    // Replaces the starter with one that records the program and arguments and returns result
    // without launching anything.
    void recordStarts(bool result)
    {
        shell::SetProgramStarter([this, result](const QString& p, const QStringList& a) {
            starts_.push_back({p, a});
            return result;
        });
    }
    std::vector<Start> starts_;
};

void TestUpdatePrompt::promptShowsTheUpdateNotes()
{
    ShellFixture f;
    f.data->Sys().VerMsg = QStringLiteral("1. 更快\n2. 更稳");
    TF_up prompt(*f.data);
    auto* memo = prompt.findChild<QPlainTextEdit*>("meo_msg");
    QCOMPARE(memo->toPlainText(), f.data->Sys().VerMsg);
    QVERIFY(memo->isReadOnly());
    QCOMPARE(prompt.windowTitle(), QStringLiteral("软件升级"));
    QCOMPARE(prompt.findChild<QPushButton*>("btn_save")->text(), QStringLiteral("马上升级新版本"));
    QCOMPARE(prompt.findChild<QPushButton*>("btn_save1")->text(), QStringLiteral("暂时不升级"));
    QCOMPARE(prompt.size(), QSize(584, 413));
}

void TestUpdatePrompt::confirmingEndsTheProgramAndStartsTheUpdaterBesideIt()
{
    ShellFixture f;
    recordStarts(true);
    TF_up prompt(*f.data);
    QVERIFY(confirmEndsProgram(prompt, [&] { QTest::mouseClick(prompt.findChild<QPushButton*>("btn_save"), Qt::LeftButton); }));
    QCOMPARE(starts_.size(), size_t(1));
    // The updater is looked for in the test binary's own folder and is given no arguments.
    QCOMPARE(starts_[0].program, QCoreApplication::applicationDirPath() + QStringLiteral("/tarnhold"));
    QVERIFY(starts_[0].args.isEmpty());
    QVERIFY(!prompt.isVisible());
    QVERIFY(f.messages.isEmpty());
}

void TestUpdatePrompt::aMissingUpdaterStillEndsTheProgramSilently()
{
    ShellFixture f;
    // The real starter, pointed at a file that is not there.
    shell::SetProgramStarter([this](const QString&, const QStringList& a) {
        starts_.push_back({QStringLiteral("missing"), a});
        return QProcess::startDetached(QDir(QDir::tempPath()).filePath(QStringLiteral("no-such-tarnhold")), a);
    });
    TF_up prompt(*f.data);
    // ForcedCaption replaces the confirm button's text.
    prompt.SetConfirmCaption(TF_up::ForcedCaption());
    QCOMPARE(prompt.findChild<QPushButton*>("btn_save")->text(), QStringLiteral("立即强制升级修复"));
    QVERIFY(confirmEndsProgram(prompt, [&] { QTest::mouseClick(prompt.findChild<QPushButton*>("btn_save"), Qt::LeftButton); }));
    QCOMPARE(starts_.size(), size_t(1));
    QVERIFY(f.messages.isEmpty());
}

void TestUpdatePrompt::confirmingFromTheMainWindowClosesItAndEndsTheProgram()
{
    ShellFixture f;
    recordStarts(true);
    f.data->Sys().VerMsg = QStringLiteral("5.1");
    // Once the main window opens the prompt, this hook queues a click on its confirm button and
    // lets the prompt run modally.
    f.onDialog = [](QDialog* d) -> std::optional<int> {
        QTimer::singleShot(0, d, [d] { QTest::mouseClick(d->findChild<QPushButton*>("btn_save"), Qt::LeftButton); });
        return std::nullopt;  // runs modally, as for the user
    };
    auto* w = new TF_main(*f.data);
    w->show();
    QCOMPARE(f.dialogsSeen, QStringList{});  // the offer waits for the program's loop
    // The update is offered only once the loop runs. Confirming then ends that loop with 0, hides
    // the window and clears the session's main-window pointer.
    QCOMPARE(runProgramLoop(), 0);
    QCOMPARE(f.dialogsSeen, QStringList{"F_up"});
    QCOMPARE(starts_.size(), size_t(1));
    QVERIFY(!w->isVisible());
    QVERIFY(!f.data->MainWindow());
    // The window was made with new and has no parent, so the test deletes it.
    delete w;
}

void TestUpdatePrompt::declining_data()
{
    QTest::addColumn<QString>("control");
    QTest::addRow("not now") << "btn_save1";
    QTest::addRow("close button") << "fclose";
}

void TestUpdatePrompt::declining()
{
    QFETCH(QString, control);
    ShellFixture f;
    recordStarts(true);
    TF_up prompt(*f.data);
    QTimer::singleShot(0, &prompt, [&] {
        // Looked up as QAbstractButton, so the close control matches whatever button class it is.
        QTest::mouseClick(prompt.findChild<QAbstractButton*>(control), Qt::LeftButton);
    });
    // Both ways out reject the dialog, and neither calls the starter.
    QCOMPARE(prompt.exec(), int(QDialog::Rejected));
    QVERIFY(starts_.empty());
}

QTEST_MAIN(TestUpdatePrompt)
#include "test_shell_updateprompt.moc"
