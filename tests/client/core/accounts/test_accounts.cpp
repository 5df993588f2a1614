/*
 * Tests the client's account checks and dialogs with Qt Test. Plain checks (`ContainsNonAlnum`,
 * `CheckEmail`) are table-driven, and the sign-up, recovery and password-change dialogs are driven
 * by typing into their line edits and clicking a button. Every message box text is caught by an
 * interceptor into `shown_`, so a test compares the exact messages shown. One service process is
 * started for the whole run. Each test gets a fresh `Tf_data` in a new temporary directory, aimed
 * at that service. Accounts created on the service outlive their test, so each test that signs up
 * uses its own login (shop01, shop02, shop03).
 */
#include "core/accounts/accountchecks.h"
#include "core/accounts/accountdialogs.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include "common/digest.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TestAccounts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void nonAlnumLooksAtEveryByte_data();
    void nonAlnumLooksAtEveryByte();
    void emailCheckNeedsOneAtAndADotAfterIt_data();
    void emailCheckNeedsOneAtAndADotAfterIt();
    void signUpChecksRunInOrder_data();
    void signUpChecksRunInOrder();
    void recoveryChecksRunInOrder_data();
    void recoveryChecksRunInOrder();
    void passwordChangeChecksRunInOrder_data();
    void passwordChangeChecksRunInOrder();
    void signUpThroughServiceLetsTheNewAdministratorSignIn();
    void signUpOfATakenNameShowsServiceMessageAndStaysOpen();
    void passwordChangeUpdatesThisSignInsPassword();

private:
    // Fills the named boxes of `dlg`, clicks `button` and waits for any request to end.
    void fillAndClick(QDialog& dlg, const QMap<QString, QString>& values, const QString& button);
    QString login(const QString& user, const QString& password);

    // Started once in initTestCase and shared by every test, so what one test stores on it is
    // still there for the next.
    testsupport::ServiceProcess service_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Tf_data> data_;
    // Texts of message boxes in the order shown; emptied by init and again inside a test before
    // the step whose messages it compares.
    QStringList shown_;
};

void TestAccounts::initTestCase()
{
    testsupport::pinFont();
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    // Only the text is recorded; the kind is ignored, so rows compare messages of any kind.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
}

void TestAccounts::init()
{
    // The old `Tf_data` goes before the assignment below destroys the old temporary directory it
    // was built on.
    data_.reset();
    dir_ = std::make_unique<QTemporaryDir>();
    data_ = std::make_unique<Tf_data>(dir_->path());
    // Every request the dialogs make goes to the service started in initTestCase.
    data_->Sys().ApiUrl = service_.apiUrl();
    shown_.clear();
}

void TestAccounts::fillAndClick(QDialog& dlg, const QMap<QString, QString>& values, const QString& button)
{
    for (auto it = values.begin(); it != values.end(); ++it)
        dlg.findChild<QLineEdit*>(it.key())->setText(it.value());
    dlg.show();
    QTest::mouseClick(dlg.findChild<QPushButton*>(button), Qt::LeftButton);
    // Waits up to 10 seconds for the running count of `TSearchThread` to reach 0; the extra short
    // wait keeps the event loop turning so the dialog can handle what the finished request
    // delivered before the test checks it.
    QTRY_COMPARE_WITH_TIMEOUT(TSearchThread::Running(), 0, 10000);
    QTest::qWait(30);
}

// Signs in the way the client does: the `wkuser.login` request with the MD5 hex of the password
// and a timestamp. Returns the reply's token, or an empty text when the reply is refused.
QString TestAccounts::login(const QString& user, const QString& password)
{
    QString token;
    bool done = false;
    QObject ctx;
    WebRequest(service_.apiUrl(), {},
               {"s=wkuser.login", "ver=5", "u=" + user,
                "p=" + QString::fromStdString(digest::md5Hex(password.toStdString())), "t=" + ApiTimeStamp()},
               &ctx, [&](const QString& r) {
                   if (auto d = ReadReply(r, true))
                       token = JsonText(d->at("token"));
                   // The error callback leaves `done` false, so a failed request makes the loop
                   // below run out its 10-second deadline and return an empty token.
                   done = true;
               }, [](const QString&) {});
    QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QTest::qWait(10);
    return token;
}

void TestAccounts::nonAlnumLooksAtEveryByte_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("non");
    QTest::addRow("letters and digits") << "Abc123" << false;
    // An empty text has no byte to object to, which the sign-up rows rely on.
    QTest::addRow("empty") << "" << false;
    QTest::addRow("leading blank") << " abcdef" << true;
    // Chinese characters count as non-alphanumeric.
    QTest::addRow("Chinese") << "张三abc" << true;
    QTest::addRow("underscore") << "ab_cd1" << true;
}

void TestAccounts::nonAlnumLooksAtEveryByte()
{
    QFETCH(QString, text);
    QFETCH(bool, non);
    QCOMPARE(ContainsNonAlnum(text), non);
}

void TestAccounts::emailCheckNeedsOneAtAndADotAfterIt_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("ok");
    // Accepted: exactly one "@", neither first nor last, and a later dot that is neither right
    // after it nor last.
    QTest::addRow("plain") << "name@example.com" << true;
    QTest::addRow("shortest") << "a@b.c" << true;
    QTest::addRow("two at signs") << "a@b@c.com" << false;
    QTest::addRow("dot right after at") << "a@.com" << false;
    QTest::addRow("dot last") << "a@bcom." << false;
    QTest::addRow("at first") << "@b.com" << false;
    QTest::addRow("at last") << "abc@" << false;
    QTest::addRow("no at") << "abc.com" << false;
    QTest::addRow("no dot in domain") << "a.b@com" << false;
}

void TestAccounts::emailCheckNeedsOneAtAndADotAfterIt()
{
    QFETCH(QString, email);
    QFETCH(bool, ok);
    const EmailVerdict v = CheckEmail(email);
    QCOMPARE(v.ok, ok);
    if (!ok)
        QVERIFY(v.message.startsWith("邮箱格式不正确(例") && v.message.endsWith(")"));
}

void TestAccounts::signUpChecksRunInOrder_data()
{
    // Each row passes every earlier check, so the rows in turn show which check runs first.
    QTest::addColumn<QStringList>("input"); // user, pwd, pwd2, email
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addRow("empty name passes character test") << QStringList{"", "", "", ""} << "请输入要注册的管理员用户名！！" << "edt_user";
    QTest::addRow("leading blank") << QStringList{" abcdef", "", "", ""} << "用户名仅限英文和字母,不能用汉字和特殊符号！！" << "edt_user";
    // A password of one blank counts as empty, so the password is trimmed before this check.
    QTest::addRow("no password") << QStringList{"abcdef", " ", "", ""} << "请输入管理员密码！！" << "edt_pwd";
    QTest::addRow("mismatch") << QStringList{"abcdef", "secret1", "secret2", ""} << "两次密码输入不一致，请重新输入！" << "edt_pwd2";
    // Matching passwords reach the length checks; mismatch was reported before them.
    QTest::addRow("short name") << QStringList{"abcde", "secret1", "secret1", ""} << "用户名太短啦，至少要有6位！" << "edt_user";
    QTest::addRow("short password") << QStringList{"abcdef", "12345", "12345", ""} << "密码，太短啦，至少要有6位！" << "edt_pwd";
    QTest::addRow("short email") << QStringList{"abcdef", "secret1", "secret1", "a@b.c"}
                                 << "密保邮箱格式不正确！！\r格式参考！" + EmailExamples() << "edt_email";
}

void TestAccounts::signUpChecksRunInOrder()
{
    QFETCH(QStringList, input);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TF_sys_reg dlg(*data_);
    fillAndClick(dlg, {{"edt_user", input[0]}, {"edt_pwd", input[1]}, {"edt_pwd2", input[2]}, {"edt_email", input[3]}}, "btn_save");
    QCOMPARE(shown_, QStringList{message});
    // Each refusal also moves focus to the box at fault, which requires the dialog to be visible.
    QCOMPARE(QApplication::focusWidget()->objectName(), focus);
}

void TestAccounts::recoveryChecksRunInOrder_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QString>("message");
    // A blank name counts as empty; the e-mail is not looked at first.
    QTest::addRow("empty name") << QStringList{" ", ""} << "请填写登陆用户名";
    QTest::addRow("five characters") << QStringList{"abcde", "a@b.com"} << "用户名太短啦，至少要有6位！";
    QTest::addRow("short email") << QStringList{"abcdef", "a@b.c"} << "邮箱填写不正确，请重新输入！";
}

void TestAccounts::recoveryChecksRunInOrder()
{
    QFETCH(QStringList, input);
    QFETCH(QString, message);
    TF_sys_lost dlg(*data_);
    fillAndClick(dlg, {{"edt_user", input[0]}, {"edt_email", input[1]}}, "btn_ok1");
    QCOMPARE(shown_, QStringList{message});
}

void TestAccounts::passwordChangeChecksRunInOrder_data()
{
    QTest::addColumn<QStringList>("input"); // old, new, confirm, email
    QTest::addColumn<QString>("message");
    // This dialog checks the e-mail before anything else, even with every password box empty.
    const QString badMail = "EMail地址输入错误\r提示: 邮箱格式不正确(例" + EmailExamples() + ")";
    QTest::addRow("bad email first") << QStringList{"", "", "", "a@@b.com"} << badMail;
    QTest::addRow("short old") << QStringList{"12345", "", "", "a@b.com"} << "密码太短啦，至少要有6位！";
    QTest::addRow("empty new") << QStringList{"secret1", "  ", "", "a@b.com"} << "密码不能为空！";
    QTest::addRow("short new") << QStringList{"secret1", "12345", "", "a@b.com"} << "密码，太短啦，至少要有6位！";
    QTest::addRow("mismatch") << QStringList{"secret1", "secret2", "secret3", "a@b.com"} << "两次密码输入不一致，请重新输入！";
    // The five-character address passes the format check above but is refused once both passwords
    // are fine.
    QTest::addRow("five-character email") << QStringList{"secret1", "secret2", "secret2", "a@b.c"}
                                          << "请输入正确的密保邮箱 如" + EmailExamples() + "！";
}

void TestAccounts::passwordChangeChecksRunInOrder()
{
    QFETCH(QStringList, input);
    QFETCH(QString, message);
    TF_sys_pwd dlg(*data_);
    fillAndClick(dlg, {{"edt_sys_pwdold", input[0]}, {"edt_sys_pwd1", input[1]}, {"edt_sys_pwd2", input[2]},
                       {"edt_email", input[3]}}, "btn_ok1");
    QCOMPARE(shown_, QStringList{message});
}

void TestAccounts::signUpThroughServiceLetsTheNewAdministratorSignIn()
{
    TF_sys_reg dlg(*data_);
    // The password is sent trimmed: the blanks typed around it are not part of it.
    fillAndClick(dlg, {{"edt_user", "shop01"}, {"edt_pwd", " secret1 "}, {"edt_pwd2", " secret1 "},
                       {"edt_email", "shop01@example.com"}}, "btn_save");
    QCOMPARE(shown_, QStringList{"操作成功"});
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // A successful sign-in returns a 64-character token.
    QCOMPARE(login("shop01", "secret1").size(), 64);
}

void TestAccounts::signUpOfATakenNameShowsServiceMessageAndStaysOpen()
{
    TF_sys_reg first(*data_);
    fillAndClick(first, {{"edt_user", "shop02"}, {"edt_pwd", "secret1"}, {"edt_pwd2", "secret1"},
                         {"edt_email", "shop02@example.com"}}, "btn_save");
    // Only the second attempt's messages are compared.
    shown_.clear();
    TF_sys_reg again(*data_);
    fillAndClick(again, {{"edt_user", "shop02"}, {"edt_pwd", "secret1"}, {"edt_pwd2", "secret1"},
                         {"edt_email", "shop02@example.com"}}, "btn_save");
    QCOMPARE(shown_, QStringList{"该用户名已被使用，请换一个"});
    QVERIFY(again.isVisible());
    // The refused dialog stays open with its button enabled, so another name can be tried.
    QVERIFY(again.findChild<QPushButton*>("btn_save")->isEnabled());
}

void TestAccounts::passwordChangeUpdatesThisSignInsPassword()
{
    TF_sys_reg reg(*data_);
    fillAndClick(reg, {{"edt_user", "shop03"}, {"edt_pwd", "secret1"}, {"edt_pwd2", "secret1"},
                       {"edt_email", "shop03@example.com"}}, "btn_save");
    // The password dialog works on this signed-in session, so the session fields it reads are set
    // by hand.
    data_->Sys().Token = login("shop03", "secret1");
    data_->Sys().SUser = "shop03";
    data_->Sys().Email = "shop03@example.com";
    data_->Sys().Password = "secret1";
    shown_.clear();
    TF_sys_pwd dlg(*data_);
    // The e-mail box starts with the session's address, which is why the fill below leaves it out.
    QCOMPARE(dlg.findChild<QLineEdit*>("edt_email")->text(), QStringLiteral("shop03@example.com"));
    fillAndClick(dlg, {{"edt_sys_pwdold", "secret1"}, {"edt_sys_pwd1", "newpass1"}, {"edt_sys_pwd2", "newpass1"}}, "btn_ok1");
    QCOMPARE(shown_, QStringList{"操作成功"});
    QCOMPARE(data_->Sys().Password, QStringLiteral("newpass1"));
    // The old password no longer signs in.
    QVERIFY(login("shop03", "secret1").isEmpty());
    QCOMPARE(login("shop03", "newpass1").size(), 64);
}

QTEST_MAIN(TestAccounts)
#include "test_accounts.moc"
