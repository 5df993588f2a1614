#pragma once
// For client tests: waiting until every request of the request routine has ended, an address
// where nothing listens (a refused connection), and the few calls that tests make to the real
// service to set up accounts, templates and checks.
#include "core/helpers.h"
#include "core/webrequest.h"

#include "common/digest.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <optional>

namespace testsupport {

inline void waitForRequests(int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (TSearchThread::Running() > 0 && !deadline.hasExpired())
        QTest::qWait(10);
    QTest::qWait(20);
}

inline QString closedLoopbackUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1/api").arg(probe.serverPort());
}

// The reply text of one signed request sent through the request routine ("" when none came in
// time).
inline QString serviceReplyText(const QString& apiUrl, const QStringList& params, const QString& token = {},
                                int timeoutMs = 10000)
{
    QString reply;
    bool done = false;
    QObject ctx;
    WebRequest(apiUrl, {}, params + QStringList{"t=" + ApiTimeStamp(), "token=" + token}, &ctx, [&](const QString& r) { reply = r; done = true; }, [](const QString&) {});
    QDeadlineTimer deadline(timeoutMs);
    while (!done && !deadline.hasExpired())
        QTest::qWait(5);
    return reply;
}

// The whole reply envelope of one signed request (status and data), or nothing when no reply
// came or it was no JSON.
inline std::optional<Json> serviceEnvelope(const QString& apiUrl, const QStringList& params, const QString& token = {})
{
    try {
        return Json::parse(serviceReplyText(apiUrl, params, token).toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// That reply read as the program reads it: nothing for a refusal or when no reply came.
inline std::optional<Json> callService(const QString& apiUrl, const QStringList& params, const QString& token = {})
{
    return ReadReply(serviceReplyText(apiUrl, params, token), true);
}

// The sign-in token of a user ("" when the sign-in is refused).
inline QString signInToken(const QString& apiUrl, const QString& user, const QString& password)
{
    const auto reply = callService(
        apiUrl, {"s=wkuser.login", "ver=5", "u=" + user, "p=" + QString::fromStdString(digest::md5Hex(password.toStdString()))});
    return reply ? JsonText(reply->at("token")) : QString();
}

// Signs up the account "shop01" (password "secret1") with the sub-user "clerk01" (password
// "secret2", rights `clerkRights`); the administrator's token, or "" when a step is refused.
inline QString signUpShopWithClerk(const QString& apiUrl, const QString& clerkRights = "0")
{
    if (!callService(apiUrl, {"s=wkuser.xreg", "u=shop01", "p=secret1", "e=shop01@example.com", "qd=pc"}))
        return {};
    const QString token = signInToken(apiUrl, "shop01", "secret1");
    if (token.isEmpty()
        || !callService(apiUrl, {"s=wkuser.useradd", "sid=0", "u=clerk01", "a=" + clerkRights, "n=clerk", "p=secret2"}, token))
        return {};
    return token;
}

// Copies the gallery's first template of the given type ("one" or "two") into the signed-in
// account as a module that `users` (comma-terminated logins) may use; its id, or "" on failure.
// An empty title keeps the gallery's.
inline QString copyGalleryTemplate(const QString& apiUrl, const QString& adminToken, const QString& type,
                                   const QString& users, const QString& title = {}, const QString& group = "x",
                                   const QString& admin = "shop01")
{
    const auto gallery = callService(apiUrl, {"s=Wmoban.getmobpublic", "mselect=mtitle,mclass,mjzb,mtype,murl"}, adminToken);
    if (!gallery)
        return {};
    for (const Json& item : gallery->at("items"))
        if (JsonText(item.at("mtype")) == type) {
            const auto made = callService(apiUrl,
                                          {"s=Wmoban.insertmob", "rtitle=" + (title.isEmpty() ? JsonText(item.at("mtitle")) : title),
                                           "rclass=" + group, "radmin=" + admin, "rusers=" + users,
                                           "rold=" + JsonText(item.at("mjzb"))},
                                          adminToken);
            return made ? JsonText(made->at("item").at("xjzb")) : QString();
        }
    return {};
}

// Rows of an SQL query on the service's database file, one line each.
inline QStringList sqliteRows(const QString& databasePath, const QString& sql)
{
    QProcess p;
    p.start("sqlite3", {databasePath, sql});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace testsupport
