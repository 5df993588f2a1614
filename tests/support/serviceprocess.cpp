/*
 * Starts the reference service as a child process for one test and gives it a database: a file in
 * the object's temporary folder, or, when a test cluster is configured, a fresh database on that
 * cluster which the destructor drops. runOnCluster opens a short libpq connection for each
 * statement, and createTestDatabase and dropTestDatabase both go through it against the cluster's
 * maintenance connection string. shareDatabase and setEnvironment must be called before start(),
 * which reads the service's standard output until a "listening on" line gives the two URLs.
 */
#include "serviceprocess.h"
#include "testsupport.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimeZone>

#include <QFile>
#include <QtDebug>

#include <libpq-fe.h>

#include <atomic>
#include <csignal>
#include <random>
#include <unistd.h>
#include <sys/prctl.h>

namespace testsupport {

namespace {

// Connects, runs one statement that returns no rows, and disconnects. It returns false, with a
// warning, when either the connection or the statement fails, and PQfinish still runs on a failed
// connection.
bool runOnCluster(const QString& conninfo, const QString& sql)
{
    PGconn* c = PQconnectdb(conninfo.toUtf8().constData());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(c, sql.toUtf8().constData());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok)
            qWarning() << "test cluster:" << PQerrorMessage(c);
        PQclear(r);
    } else {
        qWarning() << "test cluster:" << PQerrorMessage(c);
    }
    PQfinish(c);
    return ok;
}

// Swaps the value after dbname= for `name`: "host=h dbname=postgres" with "t7" gives "host=h
// dbname=t7". A string without dbname= comes back unchanged.
QString withDatabase(QString conninfo, const QString& name)
{
    return conninfo.replace(QRegularExpression(QStringLiteral("dbname=\\S+")), QStringLiteral("dbname=") + name);
}

} // namespace

// An unset variable means SQLite. A set variable whose folder holds no conninfo file stops the
// whole test program.
QString testClusterConninfo()
{
    const QByteArray dir = qgetenv("VELMORA_TEST_PG_DIR");
    if (dir.isEmpty())
        return {};
    QFile f(QString::fromLocal8Bit(dir) + QStringLiteral("/conninfo"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("VELMORA_TEST_PG_DIR is set but names no running test cluster");
    return QString::fromUtf8(f.readAll()).trimmed();
}

// The name joins the process id, a per-process counter and a random number, for example
// t4211_3_518204, so that parallel test programs and repeated calls in one program get distinct
// databases.
QString createTestDatabase()
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("t%1_%2_%3")
                             .arg(::getpid())
                             .arg(++counter)
                             .arg(std::random_device{}() % 1000000);
    const QString base = testClusterConninfo();
    if (!runOnCluster(base, QStringLiteral("CREATE DATABASE ") + name + QStringLiteral(" TEMPLATE template0 STRATEGY FILE_COPY")))
        qFatal("cannot make a database in the test cluster");
    return withDatabase(base, name);
}

// Nothing happens when the string has no dbname=. WITH (FORCE) ends sessions still open on the
// database, and a failed drop only warns.
void dropTestDatabase(const QString& conninfo)
{
    static const QRegularExpression re(QStringLiteral("dbname=(\\S+)"));
    const auto m = re.match(conninfo);
    if (m.hasMatch())
        runOnCluster(testClusterConninfo(), QStringLiteral("DROP DATABASE IF EXISTS ") + m.captured(1)
                                                + QStringLiteral(" WITH (FORCE)"));
}

ServiceProcess::~ServiceProcess()
{
    // The service is stopped before the drop, and a shared database is never dropped here because
    // pgDatabase_ stays empty for it.
    stop();
    if (!pgDatabase_.isEmpty())
        dropTestDatabase(pgDatabase_);
}

// Although const, the first call on the cluster path creates the database through the mutable
// field, and later calls return the same string. A shared database takes precedence over both
// other cases.
QString ServiceProcess::databasePath() const
{
    if (!shared_.isEmpty())
        return shared_;
    if (testClusterConninfo().isEmpty())
        return dir_.filePath(QStringLiteral("service.db"));
    if (pgDatabase_.isEmpty())
        pgDatabase_ = createTestDatabase();
    return pgDatabase_;
}

bool ServiceProcess::start(const QStringList& extraArgs)
{
    const QString bin = binDir() + QStringLiteral("/velmora-service");
    // The service's date must match this machine's, so that the sign-in date warning stays away.
    const int offsetMinutes = QDateTime::currentDateTime().offsetFromUtc() / 60;
    // Port 0 lets the service pick a free port, which it then reports on its output.
    QStringList args{QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--db"), databasePath(),
                     QStringLiteral("--tz-offset-minutes"), QString::number(offsetMinutes),
                     QStringLiteral("--strict-names")};
    args += extraArgs;
    // Standard error is kept apart, so the address search reads only standard output, and error
    // output is added to the failure text.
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
        // The loop gives up early only when no data came and the process has already exited;
        // otherwise it polls in 200 ms steps for up to 20 s.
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
    // SIGTERM gets 5 s to end the process before it is killed.
    if (proc_.state() != QProcess::NotRunning) {
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) {
            proc_.kill();
            proc_.waitForFinished(2000);
        }
    }
}

} // namespace testsupport
