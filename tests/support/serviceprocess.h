#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// The real reference web service, started on a free loopback port with a fresh database
// for one test (or one test class). Stopped when the object goes.
class ServiceProcess {
public:
    ServiceProcess() = default;
    ~ServiceProcess();

    // Starts the service; extra command-line options are appended. Returns false (with
    // errorText()) when it did not report its address within the time limit.
    bool start(const QStringList& extraArgs = {});
    void stop();
    // The environment the service starts with (before start()); the test's own by default.
    void setEnvironment(const QProcessEnvironment& env) { proc_.setProcessEnvironment(env); }

    QString apiUrl() const { return apiUrl_; }    // e.g. http://127.0.0.1:40123/api
    QString baseUrl() const { return baseUrl_; }  // e.g. http://127.0.0.1:40123
    // The database the service keeps: an SQLite file in the test's folder, or, when the test runs
    // against PostgreSQL (VELMORA_TEST_PG_DIR names a running cluster, see tools/pgcluster.sh),
    // the connection string of a fresh database made for this object and dropped with it.
    QString databasePath() const;
    // Serve the database of another instance (before start()); it stays that instance's to drop.
    void shareDatabase(const QString& database) { shared_ = database; }
    QString dataDir() const { return dir_.path(); }
    QString errorText() const { return error_; }
    qint64 processId() const { return proc_.processId(); }
    // What the service wrote to its error output since the last call.
    QString takeErrorOutput() { return QString::fromUtf8(proc_.readAllStandardError()); }

private:
    QTemporaryDir dir_;
    QProcess proc_;
    QString apiUrl_;
    QString baseUrl_;
    QString error_;
    mutable QString pgDatabase_;  // made on first use
    QString shared_;
};

// The connection string of the test cluster's maintenance database, or "" when the tests run
// against SQLite.
QString testClusterConninfo();
// A fresh, empty database of the test cluster; its connection string.
QString createTestDatabase();
void dropTestDatabase(const QString& conninfo);

} // namespace testsupport
