/*
 * Builds a private CUPS print system for tests, and offers helpers that read the PDF files its
 * queues write. start() finds cupsd, lpadmin and lpstat, writes configuration into the object's
 * temporary folder and launches cupsd in the foreground. It then polls lpstat until the scheduler
 * answers, adds each queue with lpadmin, and only then points this process's CUPS_SERVER, HOME and
 * printer variables at it. Every tool call goes through run(), which gives the child CUPS_SERVER
 * itself, so tools reach this scheduler even before the process environment changes. clearOutput
 * touches only the queues recorded by a successful start(), and the destructor calls stop().
 */
#include "cupsscheduler.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

namespace testsupport {

namespace {

// A queue model that hands the job's PDF through unchanged and takes any paper size, so that the
// file shows what the program sent: page count, paper and text.
const char kPdfFilePpd[] = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "VPDFFILE.PPD"
*Manufacturer: "Velmora tests"
*Product: "(PDF file)"
*ModelName: "PDF file"
*ShortNickName: "PDF file"
*NickName: "PDF file"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*TTRasterizer: Type42
*cupsVersion: 2.4
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595.28 841.89]>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595.28 841.89]>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595.28 841.89"
*ImageableArea Letter: "0 0 612 792"
*DefaultPaperDimension: A4
*PaperDimension A4: "595.28 841.89"
*PaperDimension Letter: "612 792"
*VariablePaperSize: True
*MaxMediaWidth: "3000"
*MaxMediaHeight: "3000"
*HWMargins: 0 0 0 0
*CustomPageSize True: "pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice"
*ParamCustomPageSize Width: 1 points 36 3000
*ParamCustomPageSize Height: 2 points 36 3000
*ParamCustomPageSize WidthOffset: 3 points 0 0
*ParamCustomPageSize HeightOffset: 4 points 0 0
*ParamCustomPageSize Orientation: 5 int 0 0
*DefaultFont: Courier
)PPD";

// Looks on PATH first, then in sbin and bin folders, since cupsd and lpadmin often live in an sbin
// folder that a user's PATH leaves out. An empty result means the tool was found in neither place.
QString findTool(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                                 QStringLiteral("/usr/bin")});
}

// Truncates any existing file. Success needs both a successful open and every byte written, so a
// short write counts as failure.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Listens on port 0 so the system picks an unused loopback port, then reads that number back. The
// probe closes when it goes out of scope, which frees the port for cupsd. Returns 0 when listening
// fails.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

// Runs pdfinfo and takes the page count and page size from its text output with line-anchored
// patterns. A field whose pattern doesn't match keeps its default, so a time-out gives zero pages
// and an empty size. For example, "Page size:      595.28 x 841.89 pts (A4)" gives 595.28 by
// 841.89 points.
PdfInfo readPdfInfo(const QString& path)
{
    PdfInfo info;
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    // waitForFinished also returns false when pdfinfo never started, so a missing tool returns the
    // empty info too.
    if (!p.waitForFinished(30000))
        return info;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    const QRegularExpression size(QStringLiteral("^Page size:\\s+([0-9.]+) x ([0-9.]+) pts"),
                                  QRegularExpression::MultilineOption);
    if (const auto m = pages.match(out); m.hasMatch())
        info.pages = m.captured(1).toInt();
    if (const auto m = size.match(out); m.hasMatch())
        info.pointSize = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
    return info;
}

// Asks pdftoppm for exactly one page, with -f and -l both set to `page`. With -singlefile it
// writes to pngBase plus ".png", with no page-number suffix; e.g. pngBase "/tmp/p" with page 2
// produces "/tmp/p.png". Returns empty after a 60-second time-out, on a non-zero exit, or when the
// file is absent.
QString renderPdfPage(const QString& pdf, int page, int dpi, const QString& pngBase)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                         QString::number(page), QStringLiteral("-l"), QString::number(page),
                                         QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf, pngBase});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    const QString png = pngBase + QStringLiteral(".png");
    return QFileInfo::exists(png) ? png : QString();
}

// The members are destroyed after this body, so the temporary folder is removed only after the
// cupsd that uses it has ended.
CupsScheduler::~CupsScheduler() { stop(); }

// This one path serves both as cupsd's second Listen address and as the CUPS_SERVER value given to
// tools and to the process.
QString CupsScheduler::socketPath() const { return dir_.filePath(QStringLiteral("cups.sock")); }

QString CupsScheduler::outputFile(const QString& queue) const
{
    return dir_.filePath(QStringLiteral("out/") + queue + QStringLiteral(".pdf"));
}

// Sets CUPS_SERVER only in the child's environment, so it works before start() has changed the
// process's own environment. Returns true only for a normal exit with code 0 within 30 seconds.
// `out` receives standard output whenever the tool finished, even when its exit code is non-zero.
bool CupsScheduler::run(const QString& program, const QStringList& args, QString* out) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("CUPS_SERVER"), socketPath());
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool CupsScheduler::start(const QStringList& queues, const QHash<QString, QByteArray>& models)
{
    const QString cupsd = findTool(QStringLiteral("cupsd"));
    const QString lpadmin = findTool(QStringLiteral("lpadmin"));
    const QString lpstat = findTool(QStringLiteral("lpstat"));
    // All three are required: cupsd runs the scheduler, lpadmin adds the queues and lpstat tells
    // when it answers.
    if (cupsd.isEmpty() || lpadmin.isEmpty() || lpstat.isEmpty()) {
        error_ = QStringLiteral("the print system (cupsd, lpadmin, lpstat) is not installed; run tools/setup.sh");
        return false;
    }
    // Every path below lives in this folder, so a folder that QTemporaryDir could not create ends
    // the start.
    if (!dir_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return false;
    }
    // The print filters run as an unprivileged user and must reach the spool below this folder.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // The port is chosen before any configuration is written because cupsd.conf names it.
    port_ = freePort();
    const QDir root(dir_.path());
    // Creates the folders that the configuration, the queues' device URIs, HOME and the queue
    // models refer to. cupsd gets none of them from the system.
    for (const char* sub : {"etc", "etc/ppd", "spool", "spool/tmp", "cache", "state", "log", "out", "home", "ppd"})
        root.mkpath(QLatin1String(sub));
    const QString d = dir_.path();
    // Listens on both the loopback port and the socket, and turns off browsing and the web
    // interface. The Location blocks admit everyone, admin paths included. The default policy's
    // "Order deny,allow" with no Deny line admits every operation, so lpadmin needs no
    // authentication.
    const QByteArray cupsdConf = QStringLiteral(
                                     "Listen 127.0.0.1:%1\n"
                                     "Listen %2\n"
                                     "LogLevel info\n"
                                     "Browsing No\n"
                                     "WebInterface No\n"
                                     "DefaultAuthType None\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                     "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                     "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                                     .arg(port_)
                                     .arg(socketPath())
                                     .toUtf8();
    const QByteArray filesConf = QStringLiteral(
                                     "ServerRoot %1/etc\n"
                                     "RequestRoot %1/spool\n"
                                     "TempDir %1/spool/tmp\n"
                                     "CacheDir %1/cache\n"
                                     "StateDir %1/state\n"
                                     "AccessLog %1/log/access_log\n"
                                     "ErrorLog %1/log/error_log\n"
                                     "PageLog %1/log/page_log\n"
                                     "Printcap %1/state/printcap\n"
                                     "FileDevice Yes\n")
                                     .arg(d)
                                     .toUtf8();
    // Both files are written twice: at the folder's top, where cupsd's -c and -s options name
    // them, and under etc, the configured ServerRoot.
    if (!writeFile(d + QStringLiteral("/cupsd.conf"), cupsdConf) ||
        !writeFile(d + QStringLiteral("/cups-files.conf"), filesConf) ||
        !writeFile(d + QStringLiteral("/etc/cupsd.conf"), cupsdConf) ||
        !writeFile(d + QStringLiteral("/etc/cups-files.conf"), filesConf) ||
        !writeFile(d + QStringLiteral("/ppd/pdffile.ppd"), QByteArray(kPdfFilePpd))) {
        error_ = QStringLiteral("cannot write the scheduler's configuration");
        return false;
    }

    // cupsd's merged output goes to log/cupsd.out; the failure branch below reads it back as the
    // error text.
    cupsd_.setWorkingDirectory(d);
    cupsd_.setProcessChannelMode(QProcess::MergedChannels);
    cupsd_.setStandardOutputFile(d + QStringLiteral("/log/cupsd.out"));
    // -f keeps cupsd in the foreground, so QProcess owns it and stop() can end it.
    cupsd_.start(cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), d + QStringLiteral("/cupsd.conf"),
                         QStringLiteral("-s"), d + QStringLiteral("/cups-files.conf")});
    if (!cupsd_.waitForStarted(10000)) {
        error_ = QStringLiteral("cupsd did not start: ") + cupsd_.errorString();
        return false;
    }
    // Polls lpstat -r every 100 ms for up to 15 seconds and takes "is running" in its output as
    // the scheduler answering. The loop gives up early if cupsd exits.
    QDeadlineTimer deadline(15000);
    bool running = false;
    while (!deadline.hasExpired() && cupsd_.state() == QProcess::Running) {
        QString out;
        if (run(lpstat, {QStringLiteral("-r")}, &out) && out.contains(QLatin1String("is running"))) {
            running = true;
            break;
        }
        QThread::msleep(100);
    }
    // The error carries cupsd's own output. stop() still ends a cupsd that runs but never
    // answered.
    if (!running) {
        QFile log(d + QStringLiteral("/log/cupsd.out"));
        log.open(QIODevice::ReadOnly);
        error_ = QStringLiteral("the scheduler did not answer: ") + QString::fromUtf8(log.readAll()).trimmed();
        stop();
        return false;
    }
    // The default model is the pass-through PPD. A `models` entry with empty text gives a raw
    // queue (-m raw), and a non-empty entry is written to ppd/<queue>.ppd and used instead. Any
    // failure stops cupsd, so a false return leaves nothing running.
    for (const QString& queue : queues) {
        QStringList model{QStringLiteral("-P"), d + QStringLiteral("/ppd/pdffile.ppd")};
        if (models.contains(queue) && models.value(queue).isEmpty()) {
            model = QStringList{QStringLiteral("-m"), QStringLiteral("raw")};
        } else if (models.contains(queue)) {
            model = QStringList{QStringLiteral("-P"), d + QStringLiteral("/ppd/") + queue + QStringLiteral(".ppd")};
            if (!writeFile(model.last(), models.value(queue))) {
                error_ = QStringLiteral("cannot write the model of the queue ") + queue;
                stop();
                return false;
            }
        }
        // -E enables the queue and lets it accept jobs; -v sends each job to outputFile(queue),
        // which replaces the file each time.
        if (!run(lpadmin, QStringList{QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                      QStringLiteral("file://") + outputFile(queue)} +
                              model)) {
            error_ = QStringLiteral("lpadmin could not add the queue ") + queue;
            stop();
            return false;
        }
    }
    // The first queue becomes the scheduler's default destination.
    if (!queues.isEmpty())
        run(lpadmin, {QStringLiteral("-d"), queues.first()});
    // Recorded only after every queue was added, so clearOutput never sees a queue that lpadmin
    // refused.
    queues_ = queues;

    // From here on this process sees only this scheduler and no user's printer settings.
    qputenv("CUPS_SERVER", socketPath().toLocal8Bit());
    // HOME points at an empty folder so no per-user CUPS options are read. Unsetting PRINTER and
    // LPDEST keeps them from overriding the first queue as the default destination.
    qputenv("HOME", (d + QStringLiteral("/home")).toLocal8Bit());
    qunsetenv("PRINTER");
    qunsetenv("LPDEST");
    return true;
}

// Returns at once when cupsd isn't running, so calling it again, or from the destructor after a
// failed start, is harmless. Otherwise it asks cupsd to terminate and waits 10 seconds, then kills
// it and waits up to 5 more.
void CupsScheduler::stop()
{
    if (cupsd_.state() == QProcess::NotRunning)
        return;
    cupsd_.terminate();
    if (!cupsd_.waitForFinished(10000)) {
        cupsd_.kill();
        cupsd_.waitForFinished(5000);
    }
}

// Polls lpstat -o every 100 ms; empty output means no job is pending on any queue. A failing
// lpstat counts as not idle, so such a loop runs until the deadline.
bool CupsScheduler::waitIdle(int timeoutMs) const
{
    const QString lpstat = findTool(QStringLiteral("lpstat"));
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QString out;
        if (run(lpstat, {QStringLiteral("-o")}, &out) && out.trimmed().isEmpty())
            return true;
        QThread::msleep(100);
    }
    return false;
}

// Counts one job per non-empty output line of lpstat. If lpstat does not finish, `out` stays empty
// and the result is 0.
int CupsScheduler::completedJobs(const QString& queue) const
{
    QString out;
    run(findTool(QStringLiteral("lpstat")), {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), queue},
        &out);
    return static_cast<int>(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
}

// Removing a file that doesn't exist just fails quietly, so a queue that hasn't printed yet needs
// no special case.
void CupsScheduler::clearOutput() const
{
    for (const QString& queue : queues_)
        QFile::remove(outputFile(queue));
}

} // namespace testsupport
