// The updater program itself, run from its own folder by an ordinary user and from another
// current folder, against the real service: a published build of the main program is put in
// place and runs; refusals leave the old program as it was.
#include "runas.h"
#include "testsupport.h"
#include "updatefixture.h"

#include <QTcpServer>

using namespace updtest;

namespace {

QString refusedAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1/down/velmora").arg(probe.serverPort());
}

// A per-user installation: the driven updater as "tarnhold" beside a real main program.
struct Installation {
    QTemporaryDir app, home;
    QByteArray oldProgram;

    QString path(const QString& name) const { return QDir(app.path()).filePath(name); }
    bool setUp(const RunAs& user, const QString& ini)
    {
        if (!QFile::copy(testsupport::binDir() + "/tarnhold_probe", path("tarnhold"))
            || !QFile::copy(testsupport::binDir() + "/velmora", path("velmora")))
            return false;
        oldProgram = readAll(path("velmora"));
        QFile::setPermissions(app.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                              | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        return ::chmod(QFile::encodeName(path("velmora")).constData(), 0750) == 0 && writeFile(path("velmora.ini"), ini.toUtf8())
            && user.own(app.path()) && user.own(home.path());
    }
};

struct Run {
    int exitCode = -1;
    QString out;
};

Run runProbe(const Installation& inst, const RunAs& user, const QStringList& args)
{
    QProcess p;
    user.prepare(p, inst.home.path());  // the current folder is not the program's
    p.start(inst.path("tarnhold"), args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.out = "did not end: " + QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

// A box the updater showed, with its one button in Chinese like the main program's.
QString message(const QString& text) { return "message: " + text + "\nbuttons: " + QStringLiteral("确定") + "\n"; }

} // namespace

class TestUpdaterProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void publishedBuildIsPutInPlaceAndRuns();
    void refusals_data();
    void refusals();
    void folderClosedAfterTheStartIsNamed();

private:
    Publisher pub_;
    RunAs user_ = RunAs::ordinaryUser();
};

void TestUpdaterProgram::initTestCase()
{
    QVERIFY2(pub_.start(), qPrintable(pub_.service.errorText()));
    QVERIFY(QFile::exists(testsupport::binDir() + "/tarnhold_probe"));
    if (::geteuid() == 0 && !user_.dropsRoot())
        QSKIP("running as root with no ordinary user to run the updater as");
}

void TestUpdaterProgram::publishedBuildIsPutInPlaceAndRuns()
{
    Installation inst;
    // The next build: the main program as built, with a different version mark at its end.
    const QByteArray build6 = readAll(testsupport::binDir() + "/velmora") + "\nvelmora build 6\n";
    pub_.publish("velmora", build6, digestLine(build6));
    QVERIFY(inst.setUp(user_, "[sys]\ndurl=" + pub_.url("velmora") + "\n"));

    // The settings file's address wins over the argument (which leads nowhere).
    Run r = runProbe(inst, user_, {refusedAddress()});
    QCOMPARE(r.out, message(tarnhold::text::Success()));
    QCOMPARE(r.exitCode, 0);
    QVERIFY(readAll(inst.path("velmora")) == build6);
    QVERIFY(readAll(inst.path("velmora.bak")) == inst.oldProgram);
    QCOMPARE(modeOf(inst.path("velmora")), 0750);
    QVERIFY(!QFile::exists(inst.path("newsoft.tmy")));

    // The new program runs: the first copy waits in its sign-in window, a second one ends at
    // once because the first is there.
    QProcess first, second;
    user_.prepare(first, inst.home.path());
    user_.prepare(second, inst.home.path());
    first.start(inst.path("velmora"), {});
    QVERIFY(first.waitForStarted());
    QVERIFY2(!first.waitForFinished(2000), first.readAllStandardError().constData());
    second.start(inst.path("velmora"), {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();

    // With no address in the settings file, the last non-empty argument is the address.
    const QByteArray build7 = build6 + "velmora build 7\n";
    pub_.publish("velmora7", build7, digestLine(build7));
    QVERIFY(writeFile(inst.path("velmora.ini"), "[sys]\n") && user_.own(inst.path("velmora.ini")));
    r = runProbe(inst, user_, {pub_.url("velmora7"), ""});
    QCOMPARE(r.out, message(tarnhold::text::Success()));
    QVERIFY(readAll(inst.path("velmora")) == build7);
    QVERIFY(readAll(inst.path("velmora.bak")) == build6);
}

void TestUpdaterProgram::refusals_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expected");
    if (::geteuid() == 0)
        QTest::addRow("run as root") << "root" << 1 << message(tarnhold::text::RunAsRoot());
    QTest::addRow("folder the user cannot write") << "closed" << 1 << QString();
    QTest::addRow("second updater running") << "locked" << 0 << message(tarnhold::text::Busy());
}

void TestUpdaterProgram::refusals()
{
    QFETCH(QString, situation);
    QFETCH(int, exitCode);
    QFETCH(QString, expected);
    const QByteArray build = elfBytes(90000, 'q');
    pub_.publish("refused", build, digestLine(build));
    Installation inst;
    QVERIFY(inst.setUp(user_, "[sys]\ndurl=" + pub_.url("refused") + "\n"));
    RunAs user = user_;
    std::unique_ptr<QLockFile> lock;
    if (situation == "root") {
        user = RunAs{};
    } else if (situation == "closed") {
        // Installed for everyone: the folder belongs to another user (or is closed to its own).
        if (::geteuid() == 0) {
            QVERIFY(::chown(QFile::encodeName(inst.app.path()).constData(), 0, 0) == 0);
        } else {
            QVERIFY(QFile::setPermissions(inst.app.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        expected = message(tarnhold::text::FolderNotWritable().arg(inst.app.path() + "/"));
    } else {
        QVERIFY(lock = tarnhold::TryLockFolder(inst.app.path()));
    }
    const Run r = runProbe(inst, user, {});
    QFile::setPermissions(inst.app.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(r.out, expected);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY(readAll(inst.path("velmora")) == inst.oldProgram);
    QCOMPARE(modeOf(inst.path("velmora")), 0750);
    QVERIFY(!QFile::exists(inst.path("velmora.bak")));
}

// The folder became read-only while the window was open: the user is told so, not that another
// updater is at work.
void TestUpdaterProgram::folderClosedAfterTheStartIsNamed()
{
    const QByteArray build = elfBytes(90000, 'c');
    pub_.publish("closedlater", build, digestLine(build));
    Installation inst;
    QVERIFY(inst.setUp(user_, "[sys]\ndurl=" + pub_.url("closedlater") + "\n"));
    QProcess p;
    user_.prepare(p, inst.home.path());
    const QString click = QDir(inst.home.path()).filePath("click");
    QProcessEnvironment env = p.processEnvironment();
    env.insert("PROBE_CLICK_WHEN", click);
    p.setProcessEnvironment(env);
    p.start(inst.path("tarnhold"), {});
    QByteArray out;
    QDeadlineTimer shown(20000);
    while (!out.contains("shown\n") && !shown.hasExpired() && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        out += p.readAllStandardOutput();
    }
    QVERIFY2(out.contains("shown\n"), (out + p.readAllStandardError()).constData());
    QVERIFY(QFile::setPermissions(inst.app.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                       | QFile::ReadOther | QFile::ExeOther));
    QVERIFY(writeFile(click, "go"));
    const bool ended = p.waitForFinished(30000);
    out += p.readAllStandardOutput();
    QFile::setPermissions(inst.app.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!ended)
        p.kill();
    QVERIFY(ended);
    QCOMPARE(QString::fromUtf8(out), "shown\n" + message(tarnhold::text::FolderNotWritable().arg(inst.app.path() + "/")));
    QVERIFY(readAll(inst.path("velmora")) == inst.oldProgram);
    QVERIFY(!QFile::exists(inst.path("velmora.bak")));
}

QTEST_GUILESS_MAIN(TestUpdaterProgram)
#include "test_updater_program.moc"
