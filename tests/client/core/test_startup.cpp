#include "core/data.h"
#include "core/singleinstance.h"
#include "core/startup.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

class TestStartUp : public QObject {
    Q_OBJECT
private slots:
    void secondCopyFindsTheFirst();
    void secondCopyEndsWithoutSignInOrMainWindow();
    void cancelledSignInEndsWithoutMainWindow();
    void mainWindowIsBuiltOnlyAfterSignIn();
    void secondProgramStartExitsSilentlyWhileFirstRuns();

private:
    static QString uniqueName() { return "velmora-test-" + QUuid::createUuid().toString(QUuid::Id128); }
};

void TestStartUp::secondCopyFindsTheFirst()
{
    const QString name = uniqueName();
    auto first = std::make_unique<SingleInstance>(name);
    QVERIFY(first->Acquire());
    SingleInstance second(name);
    QVERIFY(!second.Acquire());
    QVERIFY(first->IsFirst());
    first.reset();
    SingleInstance third(name);
    QVERIFY(third.Acquire());
}

void TestStartUp::secondCopyEndsWithoutSignInOrMainWindow()
{
    const QString name = uniqueName();
    SingleInstance running(name);
    QVERIFY(running.Acquire());
    QTemporaryDir dir;
    bool loginShown = false;
    QPointer<QWidget> window;
    StartUp s;
    s.instanceName = name;
    s.exeDir = dir.path();
    s.createMainWindow = [&](Tf_data&) { window = new QWidget; return window.data(); };
    s.showLogin = [&](Tf_data&, bool) { loginShown = true; return true; };
    QCOMPARE(s.Run(), 0);
    QVERIFY(!loginShown);
    QVERIFY(!window); // never shown, freed
    QVERIFY(running.IsFirst());
}

void TestStartUp::cancelledSignInEndsWithoutMainWindow()
{
    QTemporaryDir dir;
    bool shown = false;
    bool mainWindowBuilt = false;
    StartUp s;
    s.instanceName = uniqueName();
    s.exeDir = dir.path();
    s.createMainWindow = [&](Tf_data&) {
        mainWindowBuilt = true;
        return new QWidget;
    };
    s.showLogin = [&](Tf_data& session, bool endRequested) {
        // The session exists by now, with its settings read, and the date formats are set.
        shown = session.exeDir() == dir.path() && !endRequested;
        return false;
    };
    QCOMPARE(s.Run(), 0);
    QVERIFY(shown);
    QVERIFY(!mainWindowBuilt);
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Corbane"));
}

void TestStartUp::mainWindowIsBuiltOnlyAfterSignIn()
{
    QTemporaryDir dir;
    QStringList steps;
    StartUp s;
    s.instanceName = uniqueName();
    s.exeDir = dir.path();
    s.beforeSignIn = [&](Tf_data& session) { steps << (session.exeDir() == dir.path() ? "prepared with data module" : "prepared without data module"); };
    s.showLogin = [&](Tf_data&, bool) {
        steps << "signed in";
        return true;
    };
    s.createMainWindow = [&](Tf_data&) {
        steps << "main window";
        auto* w = new QWidget;
        // Closing the only window ends the message loop.
        QTimer::singleShot(0, w, &QWidget::close);
        return w;
    };
    QCOMPARE(s.Run(), 0);
    QCOMPARE(steps, QStringList({"prepared with data module", "signed in", "main window"}));
}

void TestStartUp::secondProgramStartExitsSilentlyWhileFirstRuns()
{
    // A copy under a name of its own: a copy of the program that the user (or another test) is
    // running holds the channel of the name "velmora" and would answer instead of ours.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("velmora-startup-%1").arg(QCoreApplication::applicationPid()));
    QVERIFY(QFile::copy(testsupport::binDir() + "/velmora", program));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The copies keep their lock file in the test's folder, which goes with the test.
    env.insert("TMPDIR", dir.path());
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    QVERIFY(first.waitForStarted());
    // The first copy sits in its sign-in dialog.
    QVERIFY(!first.waitForFinished(1500));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(second.readAllStandardOutput().isEmpty());
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

QTEST_MAIN(TestStartUp)
#include "test_startup.moc"
