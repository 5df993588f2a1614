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
