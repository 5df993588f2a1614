#pragma once
// For client tests: waiting until every request of the request routine has ended, and an
// address where nothing listens (a refused connection).
#include "core/webrequest.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QtTest>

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

} // namespace testsupport
