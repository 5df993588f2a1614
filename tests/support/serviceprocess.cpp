#include "serviceprocess.h"
#include "testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimeZone>

#include <csignal>
#include <sys/prctl.h>

namespace testsupport {

ServiceProcess::~ServiceProcess() { stop(); }

QString ServiceProcess::databasePath() const { return dir_.filePath(QStringLiteral("service.db")); }

bool ServiceProcess::start(const QStringList& extraArgs)
{
    const QString bin = binDir() + QStringLiteral("/velmora-service");
    // The service's date must match this machine's, so that the sign-in date warning stays away.
    const int offsetMinutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    QStringList args{QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--db"), databasePath(),
                     QStringLiteral("--tz-offset-minutes"), QString::number(offsetMinutes),
                     QStringLiteral("--strict-names")};
    args += extraArgs;
    proc_.setProcessChannelMode(QProcess::SeparateChannels);
    // The service ends with the test, even when the test itself dies.
    proc_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    proc_.start(bin, args);
    if (!proc_.waitForStarted(10000)) {
        error_ = QStringLiteral("cannot start ") + bin + QStringLiteral(": ") + proc_.errorString();
        return false;
    }
    static const QRegularExpression re(QStringLiteral("listening on ((https?://[^/\\s]+)(/\\S*))"));
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        if (!proc_.waitForReadyRead(200) && proc_.state() != QProcess::Running)
            break;
        out += proc_.readAllStandardOutput();
        auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            apiUrl_ = m.captured(1);
            baseUrl_ = m.captured(2);
            return true;
        }
    }
    error_ = QStringLiteral("service did not report its address: ") + QString::fromUtf8(out)
        + QString::fromUtf8(proc_.readAllStandardError());
    stop();
    return false;
}

void ServiceProcess::stop()
{
    if (proc_.state() != QProcess::NotRunning) {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(2000);
        }
    }
}

} // namespace testsupport
