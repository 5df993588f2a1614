// The updater's download, checks and replacement without its window, against the real service
// publishing under /down/ and a fault server for what the service never does.
#include "faultserver.h"
#include "runas.h"
#include "updatefixture.h"

#include "common/inifile.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>

#include <unistd.h>

using namespace updtest;
using tarnhold::Outcome;

// Drives the updater's core functions directly: address choice, digest parsing, the start
// refusals, and whole downloads run through UpdateJob against a Publisher serving builds through
// the real service and a FaultServer answering chosen paths with prewritten HTTP bytes. The
// download rows publish builds and register fault replies in the _data functions, so the publisher
// must already be running then; Qt Test calls initTestCase first, and it starts it. Outcome is
// declared as a metatype here so it can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(tarnhold::Outcome)

namespace {
// Runs one UpdateJob to its end in a local event loop and returns the Result carried by its
// finished signal. The spy is connected before start, so the signal is caught even if start emits
// it before returning.
tarnhold::Result runJob(const QString& appDir, const QString& address)
{
    tarnhold::UpdateJob job(appDir);
    QSignalSpy done(&job, &tarnhold::UpdateJob::finished);
    job.start(address);
    // A job that never ends becomes a NetworkFailure with this detail, so the row fails on its
    // comparison instead of hanging the run.
    if (!done.wait(30000))
        return {Outcome::NetworkFailure, QStringLiteral("no end within the time limit"), {}};
    return done.at(0).at(0).value<tarnhold::Result>();
}

// Gives an address on a port nothing listens on. The system picks a free port for the probe, and
// the probe closes when the function returns, so connecting there is refused.
QString refusedAddress()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1/down/velmora").arg(probe.serverPort());
}
} // namespace

// Qt Test runs each private slot as one test, and runs a slot that has a _data twin once per row.
class TestUpdaterCore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void addressPrecedence_data();
    void addressPrecedence();
    void digestFile_data();
    void digestFile();
    void refusesRootAndFoldersItCannotWrite();
    void downloads_data();
    void downloads();
    void folderUnderAnUpdateNameIsNamedAndALaterAttemptSucceeds_data();
    void folderUnderAnUpdateNameIsNamedAndALaterAttemptSucceeds();
    void missingOldProgramIsInstalledRunnable();
    void httpsIsCheckedAgainstTrustedCertificates();

private:
    // Shared by every test; builds published here stay published for the rest of the run.
    Publisher pub_;
    // Each path registered on it gets exactly the raw reply bytes given, headers included.
    FaultServer faults_;
};

void TestUpdaterCore::initTestCase()
{
    QVERIFY2(pub_.start(), qPrintable(pub_.service.errorText()));
}

// The rows fix the order of precedence. A durl key under [sys] in velmora.ini wins even when it is
// empty. Without one, the last non-empty argument wins. Without that, the built-in address is
// used.
void TestUpdaterCore::addressPrecedence_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("ini");  // the settings file's text; null: no file
    QTest::addColumn<QString>("expected");
    // Must match the default passed to AddressFromArguments in the test body.
    const QString builtIn = QStringLiteral("https://down.example/down/velmora");
    QTest::addRow("settings file over argument") << QStringList{"http://arg/x"} << "[sys]\ndurl=http://ini/y\n" << "http://ini/y";
    QTest::addRow("empty durl still wins") << QStringList{"http://arg/x"} << "[SYS]\nDURL=\n" << "";
    // With {"x", ""}, the trailing empty argument is skipped and x is chosen.
    QTest::addRow("last non-empty argument") << QStringList{"x", ""} << QString() << "x";
    QTest::addRow("last of several") << QStringList{"a", "b"} << QString() << "b";
    // A durl under [api] does not count; only the one under [sys] does.
    QTest::addRow("settings without durl") << QStringList{"x"} << "[sys]\nother=1\n[api]\ndurl=no\n" << "x";
    // Empty arguments count as none, so the default given to AddressFromArguments comes back.
    QTest::addRow("only empty arguments") << QStringList{"", ""} << QString() << builtIn;
    QTest::addRow("nothing given") << QStringList{} << QString() << builtIn;
}

// Runs both steps: AddressFromArguments reduces the arguments to one address or the default, then
// AddressForDownload lets the folder's velmora.ini override it.
void TestUpdaterCore::addressPrecedence()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, ini);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // A null ini leaves the folder without a settings file at all.
    if (!ini.isNull())
        QVERIFY(writeFile(dir.filePath("velmora.ini"), ini.toUtf8()));
    const QString fromArgs = tarnhold::AddressFromArguments(arguments, QStringLiteral("https://down.example/down/velmora"));
    // The folder is passed with a trailing slash.
    QCOMPARE(tarnhold::AddressForDownload(dir.path() + "/", fromArgs), expected);
}

// The rows show which bodies yield a digest. A sha256sum line, a bare upper-case digest and one
// after a blank line all yield the lower-case digest d. Too few digits, a non-hex character, a
// digest wrapped in HTML and an empty body yield an empty array.
void TestUpdaterCore::digestFile_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray d = sha256Hex("x");
    QTest::addRow("sha256sum line") << QByteArray(d + "  velmora\n") << d;
    QTest::addRow("bare digest, capitals") << d.toUpper() << d;
    QTest::addRow("leading blank line") << QByteArray("\n  " + d) << d;
    QTest::addRow("one digit short") << d.left(63) << QByteArray();
    QTest::addRow("not hex") << QByteArray(d.left(63) + "g") << QByteArray();
    QTest::addRow("html page") << QByteArray("<html>" + d + "</html>") << QByteArray();
    QTest::addRow("empty") << QByteArray() << QByteArray();
}

void TestUpdaterCore::digestFile()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    // An empty result is how ParseDigestFile reports that the body holds no usable digest.
    QCOMPARE(tarnhold::ParseDigestFile(body), expected);
}

// StartRefusal takes a folder and an effective user id and returns the text to show, or nothing
// when the updater may go on. Id 0 is refused with RunAsRoot even on a writable folder, while id
// 1000 passes on the same writable temporary folder.
void TestUpdaterCore::refusesRootAndFoldersItCannotWrite()
{
    QTemporaryDir dir;
    QCOMPARE(tarnhold::StartRefusal(dir.path(), 0).value_or(QString()), tarnhold::text::RunAsRoot());
    QCOMPARE(tarnhold::StartRefusal(dir.path(), 1000), std::nullopt);
    // Root writes everywhere: there the folder is tried as an ordinary user, as the updater runs.
    const RunAs user = RunAs::ordinaryUser();
    // As root without another user, the read-only folder would still be writable and the check
    // below would prove nothing.
    if (::geteuid() == 0 && !user.dropsRoot())
        QSKIP("running as root with no ordinary user to try the folder as");
    // Every write bit is removed; reading and entering stay allowed for all.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                  | QFile::ReadOther | QFile::ExeOther));
    const uid_t own = ::geteuid();
    // Only the effective id is switched, and it is switched back before the result is compared, so
    // a failing comparison cannot leave the process running as the other user.
    QVERIFY(::seteuid(user.uid) == 0);
    const auto why = tarnhold::StartRefusal(dir.path(), ::geteuid());
    QVERIFY(::seteuid(own) == 0);
    // Write access is given back before comparing, so QTemporaryDir can still remove the folder if
    // the comparison fails.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(why.value_or(QString()), tarnhold::text::FolderNotWritable().arg(dir.path()));
}

// Each row gives the address, whether another holder already has the folder lock, the expected
// Outcome, the new program's bytes (Installed rows only), and the size of newsoft.tmy left behind.
void TestUpdaterCore::downloads_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("lockHeld");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("installed");  // what the new program must be (Installed only)
    QTest::addColumn<qint64>("downloadKept");   // size of newsoft.tmy left behind; -1: not checked

    auto publish = [this](const QString& name, const QByteArray& bytes, const QByteArray& digest) {
        pub_.publish(name, bytes, digest);
        return pub_.url(name);
    };
    // These sizes straddle the smallest accepted download: 60000 bytes install, while 59999 bytes
    // are BadDownload and stay on disk at 59999 bytes.
    const QByteArray b60000 = elfBytes(60000, 'a');
    const QByteArray b59999 = elfBytes(59999, 'b');
    const QByteArray b70000 = elfBytes(70000, 'c');
    // Large enough and with a matching digest, so only its content can make it BadDownload.
    const QByteArray notElf(70000, 'M');
    const QByteArray page = "<html><body>" + QByteArray(70000, 'p') + "</body></html>";

    QTest::addRow("60 000 bytes with their digest") << publish("v60000", b60000, digestLine(b60000)) << false
                                                    << Outcome::Installed << b60000 << qint64(-1);
    QTest::addRow("59 999 bytes") << publish("v59999", b59999, digestLine(b59999)) << false << Outcome::BadDownload
                                  << QByteArray() << qint64(59999);
    // b70000 is served with b60000's digest. The size passes, the comparison fails, and the
    // download stays whole at 70000 bytes.
    QTest::addRow("wrong digest") << publish("vwrong", b70000, digestLine(b60000)) << false << Outcome::BadDownload
                                  << QByteArray() << qint64(70000);
    // The missing digest file is a NetworkFailure, yet all 70000 program bytes are kept, so the
    // program is fetched before its digest.
    QTest::addRow("no digest file") << publish("vnodigest", b70000, QByteArray()) << false << Outcome::NetworkFailure
                                    << QByteArray() << qint64(70000);
    QTest::addRow("digest file holds no digest") << publish("vbaddigest", b70000, "<html>oops</html>") << false
                                                 << Outcome::BadDownload << QByteArray() << qint64(70000);
    QTest::addRow("not a Linux program, 70 000 bytes") << publish("vnotelf", notElf, digestLine(notElf)) << false
                                                       << Outcome::BadDownload << QByteArray() << qint64(70000);

    // An error page must not be saved as the download: the expected kept size is 0, which a
    // missing newsoft.tmy also reads as.
    faults_.on("/404", FaultServer::http(404, QByteArray(70 * 1024, 'e'), "Content-Type: text/html\r\n"));
    QTest::addRow("404 with a 70 KB page") << faults_.url("/404") << false << Outcome::NetworkFailure << QByteArray() << qint64(0);
    // The redirect is not followed even though it leads to a valid build.
    faults_.on("/302", FaultServer::http(302, "moved", "Location: " + pub_.url("v60000").toUtf8() + "\r\n"));
    QTest::addRow("302 to a good build") << faults_.url("/302") << false << Outcome::NetworkFailure << QByteArray() << qint64(0);
    QTest::addRow("refused connection") << refusedAddress() << false << Outcome::NetworkFailure << QByteArray() << qint64(0);
    // The header announces 80000 bytes but only 70000 follow, so the transfer ends short.
    QByteArray cut = FaultServer::http(200, b70000);
    cut.replace("Content-Length: 70000", "Content-Length: 80000");
    faults_.on("/cut", cut);
    // The digest is fetched from the program's address with .sha256 appended, which is why each
    // fault path that gets this far has such a twin.
    faults_.on("/cut.sha256", FaultServer::http(200, digestLine(b70000)));
    QTest::addRow("transfer cut short") << faults_.url("/cut") << false << Outcome::NetworkFailure << QByteArray() << qint64(-1);
    faults_.on("/page", FaultServer::http(200, page, "Content-Type: text/html\r\n"));
    QTest::addRow("status 200 with a 70 KB page") << faults_.url("/page") << false << Outcome::BadDownload << QByteArray()
                                                  << qint64(page.size());
    // The false argument leaves out Content-Length; with no announced size the job still installs
    // once the digest matches.
    faults_.on("/unsized", FaultServer::http(200, b70000, {}, false));
    faults_.on("/unsized.sha256", FaultServer::http(200, digestLine(b70000)));
    QTest::addRow("size not announced") << faults_.url("/unsized") << false << Outcome::Installed << b70000 << qint64(-1);
    // Written by hand to announce 999999999 bytes. No /huge.sha256 is registered, yet the outcome
    // is BadDownload, so the size limit rejects it before any digest is asked for.
    faults_.on("/huge", "HTTP/1.1 200 OK\r\nContent-Length: 999999999\r\n\r\n" + b70000);
    QTest::addRow("announced over the size limit") << faults_.url("/huge") << false << Outcome::BadDownload << QByteArray() << qint64(-1);
    QTest::addRow("empty address") << QString() << false << Outcome::NetworkFailure << QByteArray() << qint64(-1);
    QTest::addRow("not http") << QStringLiteral("ftp://127.0.0.1/down/velmora") << false << Outcome::NetworkFailure
                              << QByteArray() << qint64(-1);
    // Only this row holds the lock beforehand; the job must report Busy and change nothing.
    QTest::addRow("second updater running") << pub_.url("v60000") << true << Outcome::Busy << QByteArray() << qint64(-1);
}

void TestUpdaterCore::downloads()
{
    QFETCH(QString, address);
    QFETCH(bool, lockHeld);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, installed);
    QFETCH(qint64, downloadKept);
    AppFolder app;
    // Stands in for a second updater holding the folder's lock.
    std::unique_ptr<QLockFile> other;
    if (lockHeld)
        QVERIFY(other = tarnhold::TryLockFolder(app.path()));
    // Everything is taken from the updater's folder, whatever the current one is.
    const QString cwd = QDir::currentPath();
    // Running from the temporary folder means any path taken from the current folder would miss
    // the app folder, and the checks below would catch it.
    QDir::setCurrent(QDir::tempPath());
    const tarnhold::Result r = runJob(app.path(), address);
    // Restored before any check, so a failing row does not leave later tests in the temporary
    // folder.
    QDir::setCurrent(cwd);
    QVERIFY2(r.outcome == outcome, qPrintable(QStringLiteral("got %1: %2").arg(int(r.outcome)).arg(r.detail)));
    // On success the new program keeps the old one's mode, the old program becomes velmora.bak,
    // and the download file is gone.
    if (outcome == Outcome::Installed) {
        QCOMPARE(app.read("velmora"), installed);
        QCOMPARE(modeOf(app.path("velmora")), AppFolder::kOldMode);
        QCOMPARE(app.read("velmora.bak"), app.oldProgram);
        QVERIFY(!app.exists("newsoft.tmy"));
    } else {
        QCOMPARE(app.read("velmora"), app.oldProgram);
        QCOMPARE(modeOf(app.path("velmora")), AppFolder::kOldMode);
        QVERIFY(!app.exists("velmora.bak"));
        // Some rows only check the outcome; -1 skips the size check.
        if (downloadKept >= 0)
            QCOMPARE(QFileInfo(app.path("newsoft.tmy")).size(), downloadKept);
    }
    // The folder's lock is given back: a next attempt may take it.
    other.reset();
    QVERIFY(tarnhold::TryLockFolder(app.path()));
}

void TestUpdaterCore::folderUnderAnUpdateNameIsNamedAndALaterAttemptSucceeds_data()
{
    QTest::addColumn<QString>("name");
    // One row for each name the update writes; a folder is put under each in turn.
    for (const char* name : {"velmora.bak", "velmora.bak.new", "newsoft.tmy", "tarnhold.lock"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// A folder under a name the update writes stops every attempt until it is moved: the user is
// told which one, not that the folder cannot be written or that another updater runs.
void TestUpdaterCore::folderUnderAnUpdateNameIsNamedAndALaterAttemptSucceeds()
{
    QFETCH(QString, name);
    const QByteArray build = elfBytes(80000, 'z');
    pub_.publish("vbackup", build, digestLine(build));
    AppFolder app;
    // The file inside makes the folder non-empty.
    QVERIFY(QDir().mkpath(app.path(qPrintable(name)) + "/keep"));
    tarnhold::Result r = runJob(app.path(), pub_.url("vbackup"));
    QVERIFY2(r.outcome == Outcome::NameTaken, qPrintable(QStringLiteral("got %1: %2").arg(int(r.outcome)).arg(r.detail)));
    // r.path names exactly the entry that stands in the way.
    QCOMPARE(r.path, app.path(qPrintable(name)));
    QCOMPARE(app.read("velmora"), app.oldProgram);
    QCOMPARE(modeOf(app.path("velmora")), AppFolder::kOldMode);
    // Apart from when it is the blocker itself, the failed attempt leaves no velmora.bak.new
    // behind.
    if (name != "velmora.bak.new")
        QVERIFY(!app.exists("velmora.bak.new"));
    // Once the folder is removed, the same published build installs, so the refused attempt leaves
    // nothing that blocks a retry.
    QVERIFY(QDir(app.path(qPrintable(name))).removeRecursively());
    r = runJob(app.path(), pub_.url("vbackup"));
    QCOMPARE(r.outcome, Outcome::Installed);
    QCOMPARE(app.read("velmora"), build);
    QCOMPARE(app.read("velmora.bak"), app.oldProgram);
}

// Without an old program there is nothing to back up and no mode to copy: the new program gets
// 0755 and no velmora.bak appears.
void TestUpdaterCore::missingOldProgramIsInstalledRunnable()
{
    const QByteArray build = elfBytes(65000, 'r');
    pub_.publish("vrepair", build, digestLine(build));
    AppFolder app;
    QVERIFY(QFile::remove(app.path("velmora")));
    QCOMPARE(runJob(app.path(), pub_.url("vrepair")).outcome, Outcome::Installed);
    QCOMPARE(app.read("velmora"), build);
    QCOMPARE(modeOf(app.path("velmora")), 0755);
    QVERIFY(!app.exists("velmora.bak"));
}

void TestUpdaterCore::httpsIsCheckedAgainstTrustedCertificates()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS in this Qt");
    QTemporaryDir dir;
    const QString cert = dir.filePath("cert.pem"), key = dir.filePath("key.pem");
    QProcess openssl;
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        QSKIP("openssl cannot make a test certificate");
    Publisher tls;
    // The publisher started with this certificate and key serves its addresses over https.
    QVERIFY2(tls.start({"--cert", cert, "--key", key}), qPrintable(tls.service.errorText()));
    const QByteArray build = elfBytes(75000, 's');
    tls.publish("velmora", build, digestLine(build));
    QVERIFY(tls.url("velmora").startsWith("https://"));

    // A certificate that no trusted authority vouches for: nothing is downloaded.
    AppFolder app;
    tarnhold::Result r = runJob(app.path(), tls.url("velmora"));
    QCOMPARE(r.outcome, Outcome::NetworkFailure);
    QCOMPARE(app.read("velmora"), app.oldProgram);

    // Once the machine trusts it, the same address updates.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificates(cert);
    // The job's connections use Qt's default SSL configuration, so adding the certificate there
    // trusts it for this one run.
    QSslConfiguration::setDefaultConfiguration(trusting);
    r = runJob(app.path(), tls.url("velmora"));
    // Restored before the checks, so a failure cannot leave the certificate trusted.
    QSslConfiguration::setDefaultConfiguration(before);
    QVERIFY2(r.outcome == Outcome::Installed, qPrintable(r.detail));
    QCOMPARE(app.read("velmora"), build);
}

// Core application only; these tests show no window.
QTEST_GUILESS_MAIN(TestUpdaterCore)
#include "test_updater_core.moc"
