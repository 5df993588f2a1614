// Sub-users, rights, password change and recovery through the real service, and the matrix of
// who may call what: sub-users never reach admin methods, one account never touches another's
// users, and no password is readable afterwards except the fresh recovery password in its mail.
#include "apiclient.h"
#include "dbfile.h"
#include "serviceprocess.h"

#include <QRegularExpression>
#include <QtTest>

using apitest::Json;
using apitest::Params;
using apitest::Reply;

namespace {

QString text(const Json& j) { return QString::fromStdString(j.get<std::string>()); }
QString u8(const char* s) { return QString::fromUtf8(s); }

} // namespace

class UsersTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void subUserHoldsExactlyTheGrantedRightsUntilChangedAndDeleted();
    void rightsListNamesTheCodesInOrder();
    void rightsCodesAreOnlyXOrAscendingListPositions_data();
    void rightsCodesAreOnlyXOrAscendingListPositions();
    void addRefusesBadLoginsPlaceholderAndTakenNames_data();
    void addRefusesBadLoginsPlaceholderAndTakenNames();
    void editFindsTheUserBySidOrByLoginWhenSidIsEmpty();
    void adminMethodsRefuseSubUsersAndMissingTokens_data();
    void adminMethodsRefuseSubUsersAndMissingTokens();
    void oneAccountCannotListChangeOrDeleteAnothersUsers();
    void theAdministratorCannotBeDeletedOrEditedAsASubUser();
    void passwordChangeNeedsTheOldPasswordAndTheTokensOwnName();
    void passwordChangeKeepsThisSessionAndEndsTheOthers();
    void recoveryMailsAFreshPasswordAndKeepsTheOldOneUntilItIsUsed();
    void recoveryRefusesWrongAddressesSubUsersAndRepeats();
    void databaseHoldsNoSubUserPassword();

private:
    // Appends the token as the last "token" parameter and posts the call. p is taken by value, so
    // the caller's list stays unchanged. An empty token is still sent as an empty parameter, which
    // is how the missing-token cases are exercised.
    Reply as(const std::string& token, Params p)
    {
        p.emplace_back("token", token);
        return apitest::call(svc_.apiUrl(), p);
    }
    // Every add goes through wkuser.useradd with sid "0". a is the comma-separated rights code
    // list, n the display name (empty unless given) and p the password, all passed through
    // unvalidated so the service's checks are what is tested.
    Reply addUser(const std::string& token, const std::string& u, const std::string& a, const std::string& p,
                  const std::string& n = "")
    {
        return as(token, {{"s", "wkuser.useradd"}, {"sid", "0"}, {"u", u}, {"a", a}, {"n", n}, {"p", p}});
    }
    // Returns the "items" array of the account's sub-user listing for the given token, with xtime
    // sent as 1.
    Json users(const std::string& token) { return as(token, {{"s", "wkuser.getusers"}, {"xtime", "1"}}).data()["items"]; }
    // Linear scan for an exact login match; -1 means absent, which tests use to prove a user was
    // deleted or never created. The comparison is exact, so callers pass the lowercase form the
    // listing holds (Seller01 is looked up as seller01).
    int64_t idOf(const std::string& token, const std::string& login)
    {
        for (const auto& row : users(token))
            if (row["suser"] == login)
                return row["id"].get<int64_t>();
        return -1;
    }
    // Collapses any non-200 sign-in to an empty string, so callers test empty() rather than the
    // status.
    std::string signIn(const std::string& u, const std::string& p)
    {
        const Reply r = apitest::signIn(svc_.apiUrl(), u, p);
        return r.ret() == 200 ? r.data()["token"].get<std::string>() : std::string();
    }
    // Reads queued mail bodies from the database file in insertion order, matching the recipient
    // exactly. The recovery test therefore queries the address in the casing it was signed up
    // with, not the casing used in the request.
    std::vector<std::string> outbox(const std::string& to)
    {
        return dbfile::column(svc_.databasePath(), "SELECT body FROM mail_outbox WHERE to_addr = '" + to + "' ORDER BY id");
    }

    // One service process shared by every slot. Users and mail created in one slot persist into
    // later ones, so each slot uses logins of its own.
    testsupport::ServiceProcess svc_;
    // Sessions of two separate accounts' administrators and of one sub-user in each account, set
    // up once in initTestCase.
    std::string adminA_, adminB_, clerkA_, clerkB_;
};

void UsersTest::initTestCase()
{
    // Nothing else can run without the service, and errorText carries the reason for a failed
    // start.
    QVERIFY2(svc_.start(), qPrintable(svc_.errorText()));
    adminA_ = apitest::signUpAndIn(svc_.apiUrl(), "bossalpha", "alpha-pass", "alpha@example.com");
    adminB_ = apitest::signUpAndIn(svc_.apiUrl(), "bossbeta", "beta-pass", "beta@example.com");
    QVERIFY(!adminA_.empty() && !adminB_.empty());
    // clerkalpha's rights "0,2" are rechecked after every refused admin call in
    // adminMethodsRefuseSubUsersAndMissingTokens.
    QCOMPARE(addUser(adminA_, "clerkalpha", "0,2", "clerk-pass").ret(), 200);
    QCOMPARE(addUser(adminB_, "clerkbeta", "0", "clerk-pass").ret(), 200);
    clerkA_ = signIn("clerkalpha", "clerk-pass");
    clerkB_ = signIn("clerkbeta", "clerk-pass");
    QVERIFY(!clerkA_.empty() && !clerkB_.empty());
}

void UsersTest::subUserHoldsExactlyTheGrantedRightsUntilChangedAndDeleted()
{
    // The login is mixed case and the name non-ASCII. The sign-in below uses lowercase, and the
    // listing is searched in lowercase, so the login is treated without regard to case.
    const Reply added = addUser(adminA_, "Seller01", "0,2", "first-pass", "王小二");
    QCOMPARE(added.ret(), 200);
    QVERIFY(added.data()["id"].is_number());

    const Reply in = apitest::signIn(svc_.apiUrl(), "seller01", "first-pass");
    QCOMPARE(in.ret(), 200);
    QCOMPARE(text(in.data()["sauth"]), QString("0,2"));
    QCOMPARE(text(in.data()["sname"]), u8("王小二"));
    // A sub-user carries no mail address, and it comes back as an empty string rather than
    // missing.
    QCOMPARE(text(in.data()["email"]), QString(""));
    const std::string firstToken = in.data()["token"].get<std::string>();

    const int64_t id = idOf(adminA_, "seller01");
    QVERIFY(id > 0);
    Json row;
    for (const auto& r : users(adminA_))
        if (r["suser"] == "seller01")
            row = r;
    QCOMPARE(text(row["sauth"]), QString("0,2"));
    // xauths renders each granted code as its bracketed entry from the rights list: codes 0 and 2
    // select the first and third names that rightsListNamesTheCodesInOrder checks.
    QCOMPARE(text(row["xauths"]), u8("[新增单据][删除单据]"));

    // The untouched placeholder keeps the password and the session.
    QCOMPARE(as(adminA_, {{"s", "wkuser.useredit"}, {"sid", std::to_string(id)}, {"u", "seller01"}, {"a", "4"},
                          {"n", u8("王小二").toStdString()}, {"p", "6.2-8.4"}})
                 .ret(),
             200);
    // 403 rather than 401: a rights-only edit leaves the session valid, and the new rights "4"
    // still grant no admin access.
    QCOMPARE(as(firstToken, {{"s", "wkuser.getusers"}}).ret(), 403);  // still signed in, still no admin
    QCOMPARE(text(apitest::signIn(svc_.apiUrl(), "seller01", "first-pass").data()["sauth"]), QString("4"));
    // The placeholder was not stored as a password; the earlier sign-in with first-pass shows the
    // old one still works.
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "seller01", "6.2-8.4").ret(), 401);

    // A new password ends the user's sessions.
    QCOMPARE(as(adminA_, {{"s", "wkuser.useredit"}, {"sid", std::to_string(id)}, {"u", "seller01"}, {"a", "x"},
                          {"n", ""}, {"p", "second-pass"}})
                 .ret(),
             200);
    // 401 now, because setting a real password ended the session that firstToken belonged to.
    QCOMPARE(as(firstToken, {{"s", "wkuser.getusers"}}).ret(), 401);
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "seller01", "first-pass").ret(), 401);
    const Reply second = apitest::signIn(svc_.apiUrl(), "seller01", "second-pass");
    QCOMPARE(text(second.data()["sauth"]), QString("x"));
    QCOMPARE(text(second.data()["sname"]), QString("seller01"));  // an empty name falls back to the login

    const std::string secondToken = second.data()["token"].get<std::string>();
    // Delete needs only the login, no sid; the reply's msg is "del".
    const Reply gone = as(adminA_, {{"s", "wkuser.userdelete"}, {"u", "seller01"}});
    QCOMPARE(gone.ret(), 200);
    QCOMPARE(text(gone.data()["msg"]), QString("del"));
    // Deleting the user also ends its open session, refuses its password and drops it from the
    // listing.
    QCOMPARE(as(secondToken, {{"s", "wkuser.getusers"}}).ret(), 401);
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "seller01", "second-pass").ret(), 401);
    QCOMPARE(idOf(adminA_, "seller01"), -1);
}

void UsersTest::rightsListNamesTheCodesInOrder()
{
    // The reply's items list the rights names; a code is the position of its name in this list.
    const Reply r = as(adminA_, {{"s", "wkuser.getauths"}, {"qd", "pc"}});
    QCOMPARE(r.ret(), 200);
    QStringList names;
    for (const auto& n : r.data()["items"])
        names << text(n);
    // The reserved entries at positions 1 and 3 still count as positions, which is why "0,1,2,3,4"
    // is accepted in the rights-code table.
    QCOMPARE(names, QStringList({u8("新增单据"), u8("（保留）"), u8("删除单据"), u8("（保留）"), u8("Excel数据导入")}));
    // The list holds no administrator: the admin's own row is not among the sub-users either.
    for (const auto& row : users(adminA_))
        QVERIFY(row["suser"] != "bossalpha");
}

// Accepted strings are either the single "x" or strictly ascending comma-separated positions 0 to
// 4, written without blanks or leading zeros. 88 and 99 are refused here even though the
// administrator's own sauth begins with 99.
void UsersTest::rightsCodesAreOnlyXOrAscendingListPositions_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("none") << "x" << true;
    QTest::addRow("make out, delete, import") << "0,2,4" << true;
    QTest::addRow("every position") << "0,1,2,3,4" << true;
    QTest::addRow("descending") << "2,0" << false;
    QTest::addRow("repeated") << "0,0" << false;
    QTest::addRow("past the list") << "5" << false;
    QTest::addRow("template publishing") << "88" << false;
    QTest::addRow("administrator") << "99" << false;
    QTest::addRow("administrator after others") << "0,99" << false;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("empty item") << "0,,2" << false;
    QTest::addRow("blank") << " 0" << false;
    QTest::addRow("leading zero") << "02" << false;
    QTest::addRow("capital X") << "X" << false;
    QTest::addRow("negative") << "-1" << false;
}

void UsersTest::rightsCodesAreOnlyXOrAscendingListPositions()
{
    QFETCH(QString, codes);
    QFETCH(bool, accepted);
    // The counter gives each row a fresh login (rights1x, rights2x, ...). Users persist in the
    // shared service, so reusing a login would return 409 instead of the case under test.
    static int n = 0;
    const std::string login = "rights" + std::to_string(++n) + "x";
    const Reply r = addUser(adminA_, login, codes.toStdString(), "rights-pass");
    if (!accepted) {
        // Every refused row gets the same 400 message naming parameter a, and no user is left
        // behind.
        QCOMPARE(r.ret(), 400);
        QCOMPARE(QString::fromStdString(r.msg()), u8("参数错误：a"));
        QCOMPARE(idOf(adminA_, login), -1);
        return;
    }
    QCOMPARE(r.ret(), 200);
    // Accepted codes come back verbatim on sign-in. The user is deleted afterwards so rows don't
    // pile up in account A's listing.
    QCOMPARE(text(apitest::signIn(svc_.apiUrl(), login, "rights-pass").data()["sauth"]), codes);
    QCOMPARE(as(adminA_, {{"s", "wkuser.userdelete"}, {"u", login}}).ret(), 200);
}

void UsersTest::addRefusesBadLoginsPlaceholderAndTakenNames_data()
{
    QTest::addColumn<QString>("u");
    QTest::addColumn<QString>("p");
    QTest::addColumn<QString>("n");
    QTest::addColumn<int>("ret");
    QTest::addColumn<QString>("msg");
    QTest::addRow("21-character login") << QString(21, 'c') << "some-pass" << "" << 400 << u8("参数错误：u");
    QTest::addRow("login with a blank") << "clerk 01" << "some-pass" << "" << 400 << u8("参数错误：u");
    QTest::addRow("Chinese login") << u8("职员一号abcd") << "some-pass" << "" << 400 << u8("参数错误：u");
    // On edit this placeholder means "keep the current password", so it is refused as an initial
    // password.
    QTest::addRow("the untouched placeholder as a new password") << "newclerk1" << "6.2-8.4" << "" << 400
                                                                  << u8("参数错误：p");
    QTest::addRow("5-character password") << "newclerk2" << "12345" << "" << 400 << u8("参数错误：p");
    QTest::addRow("81-character name") << "newclerk3" << "some-pass" << QString(81, QChar(0x738b)) << 400
                                       << u8("参数错误：n");
    // Logins are unique across accounts and compared without case: clerkbeta belongs to account B,
    // and BossBeta differs only in case from B's administrator; both get 409.
    QTest::addRow("login of another account's user") << "clerkbeta" << "some-pass" << "" << 409
                                                     << u8("该用户名已被使用，请换一个");
    QTest::addRow("login of an administrator, other case") << "BossBeta" << "some-pass" << "" << 409
                                                           << u8("该用户名已被使用，请换一个");
}

void UsersTest::addRefusesBadLoginsPlaceholderAndTakenNames()
{
    QFETCH(QString, u);
    QFETCH(QString, p);
    QFETCH(QString, n);
    QFETCH(int, ret);
    QFETCH(QString, msg);
    // Every row grants rights "0", so only u, p and n vary.
    const Reply r = addUser(adminA_, u.toStdString(), "0", p.toStdString(), n.toStdString());
    QCOMPARE(r.ret(), ret);
    QCOMPARE(QString::fromStdString(r.msg()), msg);
}

void UsersTest::editFindsTheUserBySidOrByLoginWhenSidIsEmpty()
{
    QCOMPARE(addUser(adminA_, "editme01", "0", "edit-pass").ret(), 200);
    // An empty sid makes the edit find the user by login, here matched despite different case. The
    // placeholder password leaves edit-pass in force, as the sign-in below confirms.
    QCOMPARE(as(adminA_, {{"s", "wkuser.useredit"}, {"sid", ""}, {"u", "EditMe01"}, {"a", "2"}, {"n", "E"},
                          {"p", "6.2-8.4"}})
                 .ret(),
             200);
    QCOMPARE(text(apitest::signIn(svc_.apiUrl(), "editme01", "edit-pass").data()["sauth"]), QString("2"));
    // Zero, non-numeric, negative and unknown sids must all fail with 410 or 400 rather than fall
    // back to the login. The rights stay "2" afterwards.
    for (const char* sid : {"0", "abc", "-1", "999999"}) {
        const Reply r = as(adminA_, {{"s", "wkuser.useredit"}, {"sid", sid}, {"u", "editme01"}, {"a", "x"},
                                     {"n", "E"}, {"p", "6.2-8.4"}});
        QVERIFY2(r.ret() == 410 || r.ret() == 400, sid);
    }
    QCOMPARE(text(apitest::signIn(svc_.apiUrl(), "editme01", "edit-pass").data()["sauth"]), QString("2"));
}

void UsersTest::adminMethodsRefuseSubUsersAndMissingTokens_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<int>("ret");
    // Six admin methods times three callers give eighteen rows; repwd is refused to sub-users like
    // the rest.
    const QStringList methods{"wkuser.getusers", "wkuser.userdelete", "wkuser.getauths", "wkuser.useradd",
                              "wkuser.useredit", "wkuser.repwd"};
    for (const QString& m : methods) {
        QTest::addRow("%s by a sub-user", qPrintable(m)) << m << "clerk" << 403;
        QTest::addRow("%s without token", qPrintable(m)) << m << "none" << 401;
        QTest::addRow("%s with an unknown token", qPrintable(m)) << m << "foreign" << 401;
    }
}

void UsersTest::adminMethodsRefuseSubUsersAndMissingTokens()
{
    QFETCH(QString, method);
    QFETCH(QString, caller);
    QFETCH(int, ret);
    // "foreign" is 64 'f' characters, shaped like a token but never issued; "none" sends an empty
    // token.
    const std::string token = caller == "clerk" ? clerkA_ : caller == "foreign" ? std::string(64, 'f') : "";
    // Parameters that would succeed for the administrator, aimed at the caller's own account.
    const Reply r = as(token, {{"s", method.toStdString()}, {"sid", std::to_string(idOf(adminA_, "clerkalpha"))},
                               {"u", "clerkalpha"}, {"a", "0,2,4"}, {"n", "x"}, {"p", "6.2-8.4"},
                               {"suser", "clerkalpha"}, {"pwdold", "clerk-pass"}, {"pwdnew", "taken-over"},
                               {"semail", "me@example.com"}, {"qd", "pc"}, {"xtime", "1"}});
    QCOMPARE(r.ret(), ret);
    // Sub-users get the not-an-administrator message; both token failures share the
    // session-expired message.
    QCOMPARE(QString::fromStdString(r.msg()),
             ret == 403 ? u8("你不是管理员，不能操作此功能。") : u8("登录已失效，请重新打开软件登录"));
    // Nothing changed.
    const Reply in = apitest::signIn(svc_.apiUrl(), "clerkalpha", "clerk-pass");
    QCOMPARE(in.ret(), 200);
    QCOMPARE(text(in.data()["sauth"]), QString("0,2"));
}

void UsersTest::oneAccountCannotListChangeOrDeleteAnothersUsers()
{
    // A's listing never shows B's sub-user.
    for (const auto& row : users(adminA_))
        QVERIFY(row["suser"] != "clerkbeta");
    const int64_t betaId = idOf(adminB_, "clerkbeta");
    QVERIFY(betaId > 0);
    const std::string noSuchUser = u8("用户不存在").toStdString();
    // Even with B's real id, A gets 410 with the same message a nonexistent user gets.
    const Reply bySid = as(adminA_, {{"s", "wkuser.useredit"}, {"sid", std::to_string(betaId)}, {"u", "clerkbeta"},
                                     {"a", "0,2,4"}, {"n", "x"}, {"p", "stolen-pass"}});
    QCOMPARE(bySid.ret(), 410);
    QCOMPARE(bySid.msg(), noSuchUser);
    const Reply byLogin = as(adminA_, {{"s", "wkuser.useredit"}, {"sid", ""}, {"u", "clerkbeta"}, {"a", "0,2,4"},
                                       {"n", "x"}, {"p", "stolen-pass"}});
    QCOMPARE(byLogin.ret(), 410);
    const Reply del = as(adminA_, {{"s", "wkuser.userdelete"}, {"u", "clerkbeta"}});
    QCOMPARE(del.ret(), 410);
    QCOMPARE(del.msg(), noSuchUser);
    const Reply in = apitest::signIn(svc_.apiUrl(), "clerkbeta", "clerk-pass");
    QCOMPARE(in.ret(), 200);
    QCOMPARE(text(in.data()["sauth"]), QString("0"));
    // B's sub-user is also refused admin methods, independently of account A.
    QCOMPARE(as(clerkB_, {{"s", "wkuser.getauths"}}).ret(), 403);
}

void UsersTest::theAdministratorCannotBeDeletedOrEditedAsASubUser()
{
    // Deleting the administrator by login gives 400. Editing gives 410 because the administrator
    // is not among the sub-users.
    const Reply del = as(adminA_, {{"s", "wkuser.userdelete"}, {"u", "bossalpha"}});
    QCOMPARE(del.ret(), 400);
    const Reply edit = as(adminA_, {{"s", "wkuser.useredit"}, {"sid", ""}, {"u", "bossalpha"}, {"a", "x"},
                                    {"n", "x"}, {"p", "new-admin-pass"}});
    QCOMPARE(edit.ret(), 410);
    const Reply in = apitest::signIn(svc_.apiUrl(), "bossalpha", "alpha-pass");
    QCOMPARE(in.ret(), 200);
    // The administrator's sauth is 99 followed by all five list positions, unchanged by the
    // refused calls.
    QCOMPARE(text(in.data()["sauth"]), QString("99,0,1,2,3,4"));
}

void UsersTest::passwordChangeNeedsTheOldPasswordAndTheTokensOwnName()
{
    // A fresh account keeps the throttling counted below away from the shared fixtures.
    const std::string token = apitest::signUpAndIn(svc_.apiUrl(), "changer01", "old-pass", "c@example.com");
    QVERIFY(!token.empty());
    auto repwd = [&](const std::string& suser, const std::string& oldP, const std::string& newP,
                     const std::string& mail = "c2@example.com") {
        return as(token, {{"s", "wkuser.repwd"}, {"suser", suser}, {"pwdold", oldP}, {"pwdnew", newP},
                          {"semail", mail}});
    };
    // suser must be the token's own login. Naming another account gives 400 on suser, and that
    // account's password still works.
    const Reply other = repwd("bossalpha", "old-pass", "new-pass");
    QCOMPARE(other.ret(), 400);
    QCOMPARE(QString::fromStdString(other.msg()), u8("参数错误：suser"));
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "bossalpha", "alpha-pass").ret(), 200);
    // A 5-character new password is refused, as is a malformed address on the next line.
    QCOMPARE(repwd("changer01", "old-pass", "12345").ret(), 400);
    QCOMPARE(repwd("changer01", "old-pass", "new-pass", "not-an-address").ret(), 400);
    // A wrong old password gives 403, and sign-in with the real one stays possible.
    const Reply wrong = repwd("changer01", "bad-pass", "new-pass");
    QCOMPARE(wrong.ret(), 403);
    QCOMPARE(QString::fromStdString(wrong.msg()), u8("管理员密码不正确！"));
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "changer01", "old-pass").ret(), 200);
    // Wrong re-checks are slowed for this user after the fifth, and never lock sign-in.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(repwd("changer01", "bad-pass", "new-pass").ret(), 403);
    QCOMPARE(repwd("changer01", "bad-pass", "new-pass").ret(), 429);
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "changer01", "old-pass").ret(), 200);
    QCOMPARE(repwd("changer01", "old-pass", "new-pass").ret(), 429);
}

void UsersTest::passwordChangeKeepsThisSessionAndEndsTheOthers()
{
    const std::string token = apitest::signUpAndIn(svc_.apiUrl(), "changer02", "old-pass", "d@example.com");
    // A second session of the same user, expected to be ended by the change.
    const std::string other = signIn("changer02", "old-pass");
    QVERIFY(!token.empty() && !other.empty());
    const Reply r = as(token, {{"s", "wkuser.repwd"}, {"suser", "changer02"}, {"pwdold", "old-pass"},
                               {"pwdnew", "new-pass"}, {"semail", "new@example.com"}});
    QCOMPARE(r.ret(), 200);
    // The session that made the change keeps working, the other gets 401, the old password is
    // refused, and semail becomes the stored address.
    QCOMPARE(as(token, {{"s", "wkuser.getauths"}}).ret(), 200);
    QCOMPARE(as(other, {{"s", "wkuser.getauths"}}).ret(), 401);
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "changer02", "old-pass").ret(), 401);
    const Reply in = apitest::signIn(svc_.apiUrl(), "changer02", "new-pass");
    QCOMPARE(in.ret(), 200);
    QCOMPARE(text(in.data()["email"]), QString("new@example.com"));
}

void UsersTest::recoveryMailsAFreshPasswordAndKeepsTheOldOneUntilItIsUsed()
{
    QVERIFY(!apitest::signUpAndIn(svc_.apiUrl(), "forgetful1", "remembered", "Forget@Example.com").empty());
    // The request matches login and address without case and needs no token.
    const Reply r = apitest::call(svc_.apiUrl(), {{"s", "Wkuser.lost"}, {"u", "Forgetful1"},
                                                  {"e", "forget@example.com"}, {"token", ""}});
    QCOMPARE(r.ret(), 200);
    // The mail goes to the address as stored at sign-up, which is why that casing is queried.
    const auto mails = outbox("Forget@Example.com");
    QCOMPARE(mails.size(), size_t(1));
    // The temporary password is the ten alphanumerics ending a line; the mail must not contain the
    // old password.
    static const QRegularExpression re(QStringLiteral("([A-Za-z0-9]{10})\\n"));
    const auto m = re.match(QString::fromStdString(mails[0]));
    QVERIFY2(m.hasMatch(), mails[0].c_str());
    const std::string temporary = m.captured(1).toStdString();
    QVERIFY(mails[0].find("remembered") == std::string::npos);

    // A stranger asking cannot lock the owner out.
    const std::string before = signIn("forgetful1", "remembered");
    QVERIFY(!before.empty());
    QCOMPARE(as(before, {{"s", "wkuser.getauths"}}).ret(), 200);
    // The old password still signed in above, so the request alone changed nothing.
    const std::string first = signIn("forgetful1", temporary);
    QVERIFY(!first.empty());
    // Its first use ends every earlier sign-in (whoever knew the old password), but not its own.
    QCOMPARE(as(before, {{"s", "wkuser.getauths"}}).ret(), 401);
    QCOMPARE(as(first, {{"s", "wkuser.getauths"}}).ret(), 200);
    // After first use the old password is refused, and the temporary one keeps working without
    // ending its own session.
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "forgetful1", "remembered").ret(), 401);
    QCOMPARE(apitest::signIn(svc_.apiUrl(), "forgetful1", temporary).ret(), 200);
    QCOMPARE(as(first, {{"s", "wkuser.getauths"}}).ret(), 200);
    // The fresh password is readable in its mail only.
    QByteArray db = dbfile::allBytes(svc_.databasePath());
    // Every copy of the temporary password in the file is the one after the mail's label, so both
    // counts are equal; its MD5 hex appears nowhere.
    QCOMPARE(db.count(QByteArray::fromStdString(temporary)), qsizetype(db.count(QByteArray("临时密码：") + temporary.c_str())));
    QVERIFY(!db.contains(QByteArray::fromStdString(apitest::md5Hex(temporary))));
}

void UsersTest::recoveryRefusesWrongAddressesSubUsersAndRepeats()
{
    QVERIFY(!apitest::signUpAndIn(svc_.apiUrl(), "forgetful2", "remembered", "f2@example.com").empty());
    // The sub-user belongs to forgetful2's account, added through a session signed in on the spot.
    QCOMPARE(addUser(signIn("forgetful2", "remembered"), "forgetclerk", "0", "clerk-pass").ret(), 200);
    const QString refusal = u8("用户名或密保邮箱不正确");
    auto lost = [&](const std::string& u, const std::string& e) {
        return apitest::call(svc_.apiUrl(), {{"s", "Wkuser.lost"}, {"u", u}, {"e", e}, {"token", ""}});
    };
    // A wrong address, a sub-user, an unknown login and an empty address all get one identical
    // message, and no mail is queued.
    for (const auto& [u, e] : std::vector<std::pair<std::string, std::string>>{
             {"forgetful2", "other@example.com"}, {"forgetclerk", "f2@example.com"}, {"nobody99", "f2@example.com"},
             {"forgetful2", ""}}) {
        const Reply r = lost(u, e);
        QCOMPARE(r.ret(), 400);
        QCOMPARE(QString::fromStdString(r.msg()), refusal);
    }
    QVERIFY(outbox("f2@example.com").empty());
    // A correct request succeeds once. A repeat differing only in case gets 429, and the outbox
    // still holds a single mail.
    QCOMPARE(lost("forgetful2", "f2@example.com").ret(), 200);
    const Reply again = lost("forgetful2", "F2@example.com");
    QCOMPARE(again.ret(), 429);
    QCOMPARE(outbox("f2@example.com").size(), size_t(1));
}

void UsersTest::databaseHoldsNoSubUserPassword()
{
    const std::string token = signIn("bossalpha", "alpha-pass");
    QCOMPARE(addUser(token, "hidden01", "0", "Hidden-Pw1").ret(), 200);
    const int64_t id = idOf(token, "hidden01");
    // The password is changed so both the first and the second value are checked.
    QCOMPARE(as(token, {{"s", "wkuser.useredit"}, {"sid", std::to_string(id)}, {"u", "hidden01"}, {"a", "0"},
                        {"n", "h"}, {"p", "Hidden-Pw2"}})
                 .ret(),
             200);
    const QByteArray db = dbfile::allBytes(svc_.databasePath());
    // The login is present, showing the scan reaches user data, so the absence checks below mean
    // something.
    QVERIFY(db.contains("hidden01"));
    // Neither the plain passwords nor their MD5 hex may appear, including the fixtures'
    // clerk-pass.
    for (const std::string& secret : {std::string("Hidden-Pw1"), std::string("Hidden-Pw2"), apitest::md5Hex("Hidden-Pw1"),
                                      apitest::md5Hex("Hidden-Pw2"), std::string("clerk-pass"),
                                      apitest::md5Hex("clerk-pass")})
        QVERIFY2(!db.contains(QByteArray::fromStdString(secret)), secret.c_str());
}

// Runs the slots without a GUI application; the moc include is needed because Q_OBJECT is declared
// in this source file.
QTEST_GUILESS_MAIN(UsersTest)
#include "test_service_users.moc"
