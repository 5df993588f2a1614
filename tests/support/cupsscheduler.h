#pragma once
// A print system of the test's own: a CUPS scheduler started from its own folder (configuration,
// spool, cache, logs), listening on a free loopback port and a socket in that folder, with queues
// that write each job to a PDF file. The process talks only to it: CUPS_SERVER points there, HOME
// is an empty folder and PRINTER/LPDEST are unset, so no system print service or user setting
// takes part. Start it before the process's first print-system call (libcups reads CUPS_SERVER once).
#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testsupport {

// What pdfinfo reads from a PDF file.
struct PdfInfo {
    int pages = 0;
    QSizeF pointSize;  // of the first page
};
PdfInfo readPdfInfo(const QString& path);
// Renders one page (from 1) to a PNG at that resolution; returns the PNG's path or empty.
QString renderPdfPage(const QString& pdf, int page, int dpi, const QString& pngBase);

class CupsScheduler {
public:
    CupsScheduler() = default;
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    // Starts the scheduler and adds the queues (the first is the default), each on a model that
    // hands the job's PDF through and takes any paper, unless `models` gives a queue a PPD text
    // of its own (an empty text: a raw queue, with no model at all). False with errorText() when
    // this machine cannot run one (no cupsd, no lpadmin, no answer).
    bool start(const QStringList& queues, const QHash<QString, QByteArray>& models = {});
    void stop();
    QString errorText() const { return error_; }
    QString socketPath() const;
    int port() const { return port_; }

    // The file a queue writes each job to (each job replaces it).
    QString outputFile(const QString& queue) const;
    // Waits until no job is left on the scheduler; false on time-out.
    bool waitIdle(int timeoutMs = 30000) const;
    // Number of jobs completed so far on a queue.
    int completedJobs(const QString& queue) const;
    // Deletes every queue's output file.
    void clearOutput() const;

private:
    bool run(const QString& program, const QStringList& args, QString* out = nullptr) const;

    QTemporaryDir dir_{QStringLiteral("/tmp/vcups-XXXXXX")};
    QProcess cupsd_;
    int port_ = 0;
    QStringList queues_;
    QString error_;
};

} // namespace testsupport
