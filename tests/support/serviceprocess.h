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
    QString databasePath() const;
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
};

} // namespace testsupport
