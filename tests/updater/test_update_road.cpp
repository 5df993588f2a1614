// From the main program to the updater with the real programs: the service's sign-in reply
// offers a newer version, the user signs in and confirms the offer, the main program ends and
// the updater beside it opens.
//
// The main program's side runs in this test program, copied into a per-user installation with
// the real updater beside it (the updater refuses root and folders its user cannot write), and
// run there as an ordinary user.
#include "core/credentials.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/login.h"
#include "core/msgbox.h"
#include "core/shell/mainwindow.h"
#include "core/shell/modal.h"
#include "core/startup.h"
#include "core/webrequest.h"
#include "runas.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include "common/inifile.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {
const char* kApiVariable = "VELMORA_ROAD_API";
const QString kNotes = QStringLiteral("6.0：更快的单据列表");

// No keyring in a test.
class MemoryStore : public CredentialStore {
public:
    void Save(const QString&, const QString&) override {}
    void Load(const QString&, QObject*, Loaded) override {}
    void Remove(const QString&) override {}
};
} // namespace

class TestUpdateRoad : public QObject {
    Q_OBJECT
private slots:
    void confirmedOfferEndsTheProgramAndOpensTheUpdater();

private:
    void runInstalledCopy();
    void road(const QString& apiUrl);
};

void TestUpdateRoad::confirmedOfferEndsTheProgramAndOpensTheUpdater()
{
    if (qEnvironmentVariableIsSet(kApiVariable))
        road(qEnvironmentVariable(kApiVariable));
    else
        runInstalledCopy();
}

void TestUpdateRoad::runInstalledCopy()
{
    testsupport::ServiceProcess service;
    QVERIFY2(service.start({"--latest-ver", "6", "--ver-notes", kNotes}), qPrintable(service.errorText()));
    const updtest::RunAs user = updtest::RunAs::ordinaryUser();
    if (::geteuid() == 0 && !user.dropsRoot())
        QSKIP("running as root with no ordinary user to run the updater as");
    QTemporaryDir app, home;
    const QString self = QDir(app.path()).filePath("road");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), self));
    QVERIFY(QFile::copy(testsupport::binDir() + "/tarnhold", QDir(app.path()).filePath("tarnhold")));
    // The program's requests go through its network module, installed beside it.
    QVERIFY(QFile::copy(testsupport::binDir() + "/libvelmora_net.so", QDir(app.path()).filePath("libvelmora_net.so")));
    QVERIFY(QFile::setPermissions(app.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                  | QFile::ExeOther));
    {
        IniFile ini(QDir(app.path()).filePath("velmora.ini").toStdString());
        QVERIFY(ini.writeString("api", "apiurl", service.apiUrl().toStdString()));
    }
    QVERIFY(user.own(app.path()) && user.own(home.path()));
    QProcess p;
    user.prepare(p, home.path());
    QProcessEnvironment env = p.processEnvironment();
    env.insert(kApiVariable, service.apiUrl());
    p.setProcessEnvironment(env);
    p.start(self, {"confirmedOfferEndsTheProgramAndOpensTheUpdater"});
    const bool ended = p.waitForFinished(120000);
    const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
    QVERIFY2(ended && p.exitCode() == 0, out.constData());
}

void TestUpdateRoad::road(const QString& apiUrl)
{
    testsupport::pinFont();
    Tf_login::SetScreenWidthForTesting(1920);
    SetCredentialStore(std::make_unique<MemoryStore>());
    QStringList messages;
    msgbox::SetInterceptor([&](msgbox::Kind, const QString& t) {
        messages << t;
        return true;
    });

    // An account to sign in with.
    bool signedUp = false, answered = false;
    QObject ctx;
    WebRequest(apiUrl, {},
               {"s=wkuser.xreg", "u=roaduser", "p=secret1", "e=roaduser@example.com", "qd=pc", "t=" + ApiTimeStamp(), "token="},
               &ctx, [&](const QString& r) { signedUp = ReadReply(r, true).has_value(); answered = true; }, [](const QString&) {});
    QTRY_VERIFY_WITH_TIMEOUT(answered, 15000);
    QVERIFY(signedUp);

    // The prompt is answered as a user would: its notes read, the offer confirmed.
    QString notesShown;
    shell::SetDialogHook([&](QDialog* d) -> std::optional<int> {
        if (d->objectName() == QLatin1String("F_up")) {
            QTimer::singleShot(0, d, [&, d] {
                notesShown = d->findChild<QPlainTextEdit*>("meo_msg")->toPlainText();
                QTest::mouseClick(d->findChild<QPushButton*>("btn_save"), Qt::LeftButton);
            });
        }
        return std::nullopt;
    });
    // The updater is started as the prompt asks, and kept in view here.
    QString started;
    QStringList startedArgs;
    QProcess updater;
    shell::SetProgramStarter([&](const QString& program, const QStringList& args) {
        started = program;
        startedArgs = args;
        updater.start(program, args);
        return updater.waitForStarted();
    });

    QPointer<TF_main> window;
    StartUp s;
    s.instanceName = "velmora-road-" + QUuid::createUuid().toString(QUuid::Id128);
    s.createMainWindow = [&](Tf_data& session) { return window = new TF_main(session); };
    s.showLogin = [&](Tf_data& session, bool endRequested) {
        if (endRequested)
            return false;
        Tf_login dlg(session, nullptr);
        QTimer::singleShot(0, &dlg, [&] {
            dlg.findChild<QLineEdit*>("s_user")->setText("roaduser");
            dlg.findChild<QLineEdit*>("s_pwd")->setText("secret1");
            dlg.findChild<QCheckBox*>("ck_ispwd")->setChecked(false);
            QTest::mouseClick(dlg.findChild<QPushButton*>("btn_save"), Qt::LeftButton);
        });
        return dlg.exec() == QDialog::Accepted;
    };
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(60000);
    QCOMPARE(s.Run(), 0);  // the program's loop ended
    watchdog.stop();
    shell::SetDialogHook({});
    shell::SetProgramStarter({});
    msgbox::SetInterceptor({});

    QCOMPARE(messages, QStringList{});
    QCOMPARE(notesShown, kNotes);
    QVERIFY(!window);
    QCOMPARE(started, QCoreApplication::applicationDirPath() + "/tarnhold");
    QVERIFY(startedArgs.isEmpty());
    // The updater opens its window and waits for the user (it has not refused to run).
    QVERIFY2(!updater.waitForFinished(3000), updater.readAllStandardError().constData());
    const QByteArray said = updater.readAllStandardError();
    QVERIFY2(!said.contains("tarnhold:"), said.constData());
    updater.kill();
    updater.waitForFinished();
}

QTEST_MAIN(TestUpdateRoad)
#include "test_update_road.moc"
