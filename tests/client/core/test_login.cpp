/*
 * Qt Test cases that drive the login dialog against a real service process started once per run.
 * They check input validation messages, the session record filled on sign-in, handling of refusals
 * and network failures, and where the remembered name and password are stored. Message boxes are
 * intercepted into shown_, so each test compares the texts the dialog would have shown. init gives
 * every test a fresh temporary folder whose settings file points at the service, a fresh Tf_data,
 * and a FakeStore keyring over keyring_; cleanup drops them again. signIn types, clicks and waits
 * for the sign-in button to be enabled again, which marks a finished attempt.
 */
#include "core/credentials.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/login.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

// A keyring that lives in memory and answers a read after `delayMs`, as a real one does once
// it has been unlocked; `answers` counts the answers given, so that a test can wait for one.
class FakeStore : public CredentialStore {
public:
    // Pointers into the test's own members, so the test can change the delay or read the count
    // after the store has been handed over.
    std::map<QString, QString>* entries;
    int* delayMs;
    int* answers;
    FakeStore(std::map<QString, QString>* e, int* delay, int* given) : entries(e), delayMs(delay), answers(given) {}
    void Save(const QString& u, const QString& p) override { (*entries)[u] = p; }
    void Load(const QString& u, QObject* context, Loaded done) override
    {
        auto it = entries->find(u);
        // The answer is looked up when Load is called; later changes to entries do not alter it.
        const std::optional<QString> found = it == entries->end() ? std::nullopt : std::optional<QString>(it->second);
        // The timer is bound to context, so if that object is destroyed before the delay ends,
        // neither done nor the count runs.
        QTimer::singleShot(*delayMs, context, [done, found, answers = answers] {
            done(found);
            // Counted after done returns, so a test waiting on answers sees the dialog's reaction
            // already applied.
            ++*answers;
        });
    }
    void Remove(const QString& u) override { entries->erase(u); }
};

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void checksStopAtFirstFailureWithItsMessage_data();
    void checksStopAtFirstFailureWithItsMessage();
    void typedCapitalsBecomeSmallLetters();
    void signInFillsTheSessionRecord();
    void nameWithBlanksIsSentAsTyped();
    void wrongPasswordShowsServiceMessageAndStaysOpen();
    void repeatedWrongPasswordsShowTheServiceWaitMessage();
    void networkFailureShowsMessageAndAllowsRetry();
    void unreadableReplyShowsSupportMessage();
    void tickedBoxRemembersNameAndKeyringKeepsPassword();
    void untickedBoxForgetsPasswordButKeepsName();
    void legacyPlainPasswordIsReadOnceAndMovedToKeyring();
    void slowKeyringFillsThePasswordUnlessTheUserTypedOne();
    void wideScreenWidensTheDialog();
    void computerClockDaysOffSignsInWithDateWarning_data();
    void computerClockDaysOffSignsInWithDateWarning();

private:
    QString ini(const QString& section, const QString& key) const
    {
        return QString::fromStdString(IniFile(QDir(dir_->path()).filePath("velmora.ini").toStdString())
                                          .readString(section.toStdString(), key.toStdString(), "<none>"));
    }
    bool signUp(const QString& user, const QString& password, const QString& apiUrl = {});
    // Types, clicks "软件登录" and waits for the dialog to settle.
    void signIn(Tf_login& dlg, const QString& user, const QString& password, bool remember = false);

    testsupport::ServiceProcess service_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Tf_data> data_;
    // Texts of every intercepted message box, in the order shown.
    QStringList shown_;
    std::map<QString, QString> keyring_;
    // Read through a pointer at each Load, so a change here affects the next keyring answer.
    int keyringDelayMs_ = 0;
    int keyringAnswers_ = 0;
};

void TestLogin::initTestCase()
{
    testsupport::pinFont();
    // Every test needs the service; if it cannot start, the run stops with its error text.
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    // Each message's text is recorded instead of a box blocking the test; the kind is ignored.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
    // The dialog's size depends on this width, so it is fixed rather than taken from the machine's
    // screen.
    Tf_login::SetScreenWidthForTesting(1920);
    // alice01 is registered once for the whole run; later tests only sign in.
    QVERIFY(signUp("alice01", "secret1"));
}

void TestLogin::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QFile f(dir_->filePath("velmora.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Points the client at the service started for this run.
    f.write(("[api]\napiurl=" + service_.apiUrl() + "\n").toUtf8());
    f.close();
    data_ = std::make_unique<Tf_data>(dir_->path());
    data_->Requests().transferTimeoutMs = 3000;
    keyringAnswers_ = 0;
    // A new FakeStore per test still shares keyring_ and the counters through pointers.
    SetCredentialStore(std::make_unique<FakeStore>(&keyring_, &keyringDelayMs_, &keyringAnswers_));
    shown_.clear();
}

void TestLogin::cleanup()
{
    // Destroying data_ here means each test's Tf_data reads only its own folder.
    data_.reset();
    keyring_.clear();
    keyringDelayMs_ = 0;
}

bool TestLogin::signUp(const QString& user, const QString& password, const QString& apiUrl)
{
    bool ok = false, done = false;
    QObject ctx;
    // Registers through the wkuser.xreg call with an address derived from the name, which
    // signInFillsTheSessionRecord checks later. ok is set only from a readable reply; the failure
    // callback sets neither flag, so a failed request waits out the full 10-second deadline.
    WebRequest(apiUrl.isEmpty() ? service_.apiUrl() : apiUrl, {},
               {"s=wkuser.xreg", "u=" + user, "p=" + password, "e=" + user + "@example.com", "qd=pc",
                "t=" + ApiTimeStamp(), "token="},
               &ctx, [&](const QString& r) { ok = ReadReply(r, true).has_value(); done = true; }, [](const QString&) {});
    // Spins the event loop so the reply can arrive, for 10 seconds at most.
    QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    return ok;
}

void TestLogin::signIn(Tf_login& dlg, const QString& user, const QString& password, bool remember)
{
    auto* u = dlg.findChild<QLineEdit*>("s_user");
    auto* p = dlg.findChild<QLineEdit*>("s_pwd");
    u->setText(user);
    p->setText(password);
    dlg.findChild<QCheckBox*>("ck_ispwd")->setChecked(remember);
    auto* button = dlg.findChild<QPushButton*>("btn_save");
    QTest::mouseClick(button, Qt::LeftButton);
    QDeadlineTimer deadline(10000);
    // The button is disabled while an attempt is under way; once it is enabled again the attempt
    // has ended. If it was never disabled, the loop ends at once.
    while (!button->isEnabled() && !deadline.hasExpired())
        QTest::qWait(10);
    // A short extra wait lets events queued after the button comes back run first.
    QTest::qWait(20);
}

void TestLogin::checksStopAtFirstFailureWithItsMessage_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // Blanks count as empty. The name is checked first, so a blank name is reported although the
    // password is empty too.
    QTest::addRow("empty name") << "  " << "" << "请输入用户名！" << "s_user";
    QTest::addRow("empty password") << "abcdef" << "   " << "密码不能为空！" << "s_pwd";
    QTest::addRow("short name") << "abcde" << "x" << "用户名太短啦，至少要有6位！" << "s_user";
    // The trailing blank is not counted: "12345 " has five characters and fails.
    QTest::addRow("short password with blank") << "abcdef" << "12345 " << "密码，太短啦，至少要有6位！" << "s_pwd";
    // The two-character name passes the six-length check, so the name is counted in UTF-8 bytes (2
    // × 3 = 6); the five-character password then fails.
    QTest::addRow("two Chinese characters are six bytes") << "张三" << "12345" << "密码，太短啦，至少要有6位！" << "s_pwd";
}

void TestLogin::checksStopAtFirstFailureWithItsMessage()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    Tf_login dlg(*data_);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    signIn(dlg, user, password);
    QCOMPARE(shown_, QStringList{message});
    // Focus moves to the field the message is about.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    QVERIFY(data_->Sys().Token.isEmpty());
}

void TestLogin::typedCapitalsBecomeSmallLetters()
{
    Tf_login dlg(*data_);
    dlg.show();
    auto* u = dlg.findChild<QLineEdit*>("s_user");
    u->setFocus();
    // Capitals are lowered as they are typed; both fields take at most 20 characters.
    QTest::keyClicks(u, "AbcDEF12");
    QCOMPARE(u->text(), QStringLiteral("abcdef12"));
    QCOMPARE(u->maxLength(), 20);
    QCOMPARE(dlg.findChild<QLineEdit*>("s_pwd")->maxLength(), 20);
}

void TestLogin::signInFillsTheSessionRecord()
{
    Tf_login dlg(*data_);
    dlg.show();
    signIn(dlg, "alice01", "secret1");
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(shown_, QStringList{}); // same date: no warning
    QCOMPARE(data_->Sys().SUser, QStringLiteral("alice01"));
    QCOMPARE(data_->Sys().SName, QStringLiteral("alice01"));
    // The service's token is 64 characters long.
    QCOMPARE(data_->Sys().Token.size(), 64);
    QCOMPARE(data_->Sys().VerMsg, QStringLiteral("0"));
    QCOMPARE(data_->Sys().Email, QStringLiteral("alice01@example.com"));
    QCOMPARE(data_->Sys().Password, QStringLiteral("secret1"));
    QVERIFY(data_->Sys().HasRight("99"));
    QVERIFY(data_->Sys().HasRight("0") && data_->Sys().HasRight("2") && data_->Sys().HasRight("4"));
    // The server date equals today's local date, which is why no date warning appears.
    QCOMPARE(data_->Sys().ServerDate, QDate::currentDate().toString("yyyy-MM-dd"));
}

void TestLogin::nameWithBlanksIsSentAsTyped()
{
    Tf_login dlg(*data_);
    dlg.show();
    // The name with blanks around it still signs in, and the session record holds it without them.
    signIn(dlg, " alice01 ", "secret1");
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(data_->Sys().SUser, QStringLiteral("alice01"));
}

void TestLogin::wrongPasswordShowsServiceMessageAndStaysOpen()
{
    Tf_login dlg(*data_);
    dlg.show();
    signIn(dlg, "alice01", "wrong12");
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(dlg.isVisible());
    QCOMPARE(shown_, QStringList{"用户名或密码错误"});
    QVERIFY(dlg.findChild<QPushButton*>("btn_save")->isEnabled());
    QVERIFY(data_->Sys().Token.isEmpty());
}

// The service slows a login at one address after five failures with a 429 reply: its text is
// shown as it comes, like any other refusal.
void TestLogin::repeatedWrongPasswordsShowTheServiceWaitMessage()
{
    Tf_login dlg(*data_);
    dlg.show();
    // slowed01 is never registered, so every one of the six attempts is refused.
    for (int i = 0; i < 6; ++i)
        signIn(dlg, "slowed01", "wrong12");
    QCOMPARE(shown_, (QStringList{"用户名或密码错误", "用户名或密码错误", "用户名或密码错误", "用户名或密码错误",
                                  "用户名或密码错误", "操作太频繁，请稍后再试"}));
    QVERIFY(dlg.isVisible());
    QVERIFY(dlg.findChild<QPushButton*>("btn_save")->isEnabled());
}

void TestLogin::networkFailureShowsMessageAndAllowsRetry()
{
    // Listening on port 0 picks a free port; closing it leaves an address where nothing listens,
    // so the connection fails quickly.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    data_->Sys().ApiUrl = QStringLiteral("http://127.0.0.1:%1/api").arg(probe.serverPort());
    probe.close();
    Tf_login dlg(*data_);
    dlg.show();
    signIn(dlg, "alice01", "secret1");
    QCOMPARE(shown_, QStringList{"你的网络可能开小差了，请检查一下网络1009"});
    QVERIFY(dlg.isVisible());
    // Pointing back at the running service shows that the same dialog can retry after a failure.
    data_->Sys().ApiUrl = service_.apiUrl();
    shown_.clear();
    signIn(dlg, "alice01", "secret1");
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
}

void TestLogin::unreadableReplyShowsSupportMessage()
{
    Tf_login dlg(*data_);
    // The reply is fed straight into the result handler, with no network. It has ret 200 but lacks
    // what a sign-in needs.
    dlg.LoginResult(R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok"}})");
    QCOMPARE(shown_.size(), 1);
    // The message starts with a fixed line, and details follow the newline.
    QVERIFY(shown_[0].startsWith("用户登陆异常，有问题请联系客服\n"));
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

void TestLogin::tickedBoxRemembersNameAndKeyringKeepsPassword()
{
    {
        Tf_login dlg(*data_);
        dlg.show();
        signIn(dlg, "alice01", "secret1", true);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    // The name is stored base64-encoded, and the password key is left empty.
    QCOMPARE(ini("login", "ispwd"), QStringLiteral("1"));
    QCOMPARE(ini("login", "u"), QString::fromLatin1(QByteArray("alice01").toBase64()));
    QCOMPARE(ini("login", "p"), QString());
    QFile f(dir_->filePath("velmora.ini"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    // Neither the plain nor the base64 form of the password may appear anywhere in the file.
    QVERIFY(!file.contains("secret1") && !file.contains(QByteArray("secret1").toBase64()));
    QCOMPARE(keyring_["alice01"], QStringLiteral("secret1"));

    Tf_login again(*data_);
    again.show();
    QCOMPARE(again.findChild<QLineEdit*>("s_user")->text(), QStringLiteral("alice01"));
    // The name is filled at once, but the password arrives from the keyring asynchronously, so the
    // comparison is retried.
    QTRY_COMPARE(again.findChild<QLineEdit*>("s_pwd")->text(), QStringLiteral("secret1"));
    QVERIFY(again.findChild<QCheckBox*>("ck_ispwd")->isChecked());
}

void TestLogin::untickedBoxForgetsPasswordButKeepsName()
{
    // The settings as an earlier remembered sign-in left them.
    data_->iniWriteString("login", "ispwd", "1");
    data_->iniWriteString("login", "u", QString::fromLatin1(QByteArray("alice01").toBase64()));
    keyring_["alice01"] = "secret1";
    Tf_login dlg(*data_);
    dlg.show();
    QVERIFY(dlg.findChild<QCheckBox*>("ck_ispwd")->isChecked());
    signIn(dlg, "alice01", "secret1", false);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(ini("login", "ispwd"), QStringLiteral("0"));
    QCOMPARE(ini("login", "p"), QString());
    QCOMPARE(ini("login", "u"), QString::fromLatin1(QByteArray("alice01").toBase64()));
    // Unticking the box also removes the password from the keyring.
    QVERIFY(keyring_.find("alice01") == keyring_.end());
}

void TestLogin::legacyPlainPasswordIsReadOnceAndMovedToKeyring()
{
    data_->iniWriteString("login", "ispwd", "1");
    data_->iniWriteString("login", "u", QString::fromLatin1(QByteArray("alice01").toBase64()));
    // The older layout kept the password base64-encoded under p.
    data_->iniWriteString("login", "p", QString::fromLatin1(QByteArray("secret1").toBase64()));
    Tf_login dlg(*data_);
    dlg.show();
    // Filled straight from the file, with no keyring wait; p is then emptied and the password
    // moved to the keyring.
    QCOMPARE(dlg.findChild<QLineEdit*>("s_pwd")->text(), QStringLiteral("secret1"));
    QCOMPARE(ini("login", "p"), QString());
    QCOMPARE(keyring_["alice01"], QStringLiteral("secret1"));
}

void TestLogin::slowKeyringFillsThePasswordUnlessTheUserTypedOne()
{
    data_->iniWriteString("login", "ispwd", "1");
    data_->iniWriteString("login", "u", QString::fromLatin1(QByteArray("alice01").toBase64()));
    keyring_["alice01"] = "secret1";
    // A keyring that first asks to be unlocked answers long after the dialog opened.
    keyringDelayMs_ = 6000;
    {
        Tf_login dlg(*data_);
        dlg.show();
        auto* pwd = dlg.findChild<QLineEdit*>("s_pwd");
        // Before the keyring answers, the field is empty and the dialog is already usable.
        QCOMPARE(pwd->text(), QString());
        QVERIFY(dlg.isVisible());
        // A 15-second limit covers the 6-second delay.
        QTRY_COMPARE_WITH_TIMEOUT(pwd->text(), QStringLiteral("secret1"), 15000);
    }
    keyringDelayMs_ = 300;
    Tf_login dlg(*data_);
    dlg.show();
    auto* pwd = dlg.findChild<QLineEdit*>("s_pwd");
    // The user types before the 300 ms answer arrives. Once the answer count rises by one the
    // keyring has replied, and the typed text must still be there.
    pwd->setText("typed");
    const int before = keyringAnswers_;
    QTRY_COMPARE_WITH_TIMEOUT(keyringAnswers_, before + 1, 15000);
    QCOMPARE(pwd->text(), QStringLiteral("typed"));
}

void TestLogin::wideScreenWidensTheDialog()
{
    Tf_login::SetScreenWidthForTesting(3840);
    Tf_login wide(*data_);
    // Both sizes keep a 16:9 shape: 1872 / 1053 and 1440 / 810 are each about 1.778.
    QCOMPARE(wide.size(), QSize(1872, 1053));
    // Only the picture for the wider screen is visible.
    QVERIFY(wide.findChild<QWidget*>("img_3840")->isVisibleTo(&wide));
    QVERIFY(!wide.findChild<QWidget*>("img_2560")->isVisibleTo(&wide));
    Tf_login::SetScreenWidthForTesting(1920);
    Tf_login normal(*data_);
    QCOMPARE(normal.size(), QSize(1440, 810));
    testsupport::saveShot(&wide, "login-3840");
    testsupport::saveShot(&normal, "login-1920");
    QVERIFY(normal.findChild<QWidget*>("img_2560")->isVisibleTo(&normal));
}

void TestLogin::computerClockDaysOffSignsInWithDateWarning_data()
{
    // The service runs on shifted time, so this computer's clock is off by the opposite amount.
    QTest::addColumn<QString>("serviceShift");
    QTest::addRow("computer two days behind") << "+2d";
    QTest::addRow("computer two days ahead") << "-2d";
}

void TestLogin::computerClockDaysOffSignsInWithDateWarning()
{
    QFETCH(QString, serviceShift);
    // Only the shifted service runs under libfaketime; this test process keeps the real clock.
    const QString faketime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1");
    QVERIFY2(QFile::exists(faketime), "libfaketime is missing (tools/setup.sh installs it)");
    testsupport::ServiceProcess shifted;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", faketime);
    env.insert("FAKETIME", serviceShift);
    // Only the wall clock is shifted, so the service's monotonic timers keep real time.
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    shifted.setEnvironment(env);
    QVERIFY2(shifted.start(), qPrintable(shifted.errorText()));
    // The account is created on the shifted service before the dialog signs in to it.
    QVERIFY(signUp("bobby02", "secret2", shifted.apiUrl()));
    data_->Sys().ApiUrl = shifted.apiUrl();

    Tf_login dlg(*data_);
    dlg.show();
    signIn(dlg, "bobby02", "secret2");
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(data_->Sys().SUser, QStringLiteral("bobby02"));
    QCOMPARE(data_->Sys().Token.size(), 64);
    // The server date reported at sign-in lies two days from today in either direction, and
    // sign-in still succeeds with only the date warning.
    const int days = QDate::currentDate().daysTo(QDate::fromString(data_->Sys().ServerDate, "yyyy-MM-dd"));
    QCOMPARE(qAbs(days), 2);
    QCOMPARE(shown_, QStringList{"您的电脑日期不准确，请尽快调整电脑日期！"});
}

// QTEST_MAIN creates the QApplication that the dialogs need, then runs the slots.
QTEST_MAIN(TestLogin)
#include "test_login.moc"
