#pragma once
// What the updater does, without any window: where it downloads from, whether it may run at
// all, the download of the new main program with its published SHA-256 digest, and the checked
// replacement of the main program in the updater's own folder.
//
// The main program is only ever replaced by one rename in its own folder, after the download
// came whole with status 200, starts like a Linux program, is neither too small nor too large,
// and matches the digest published beside it. Whatever fails, the old program stays as it was.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <sys/types.h>

class QNetworkAccessManager;
class QNetworkReply;

namespace tarnhold {

// File names in the updater's folder (all beside one another).
inline constexpr const char* kMainProgram = "velmora";
inline constexpr const char* kDownload = "newsoft.tmy";
inline constexpr const char* kBackup = "velmora.bak";
inline constexpr const char* kSettings = "velmora.ini";
inline constexpr const char* kLockName = "tarnhold.lock";

// A download below this many bytes is no program (an error page, a cut transfer).
inline constexpr qint64 kMinProgramBytes = 60000;
// Nothing larger is taken for the main program (it is some tens of megabytes).
inline constexpr qint64 kMaxProgramBytes = 256LL * 1024 * 1024;
// The published digest is one line; anything longer is not one.
inline constexpr qint64 kMaxDigestBytes = 4096;
// A transfer that stays silent this long has failed.
inline constexpr int kTransferTimeoutMs = 30000;

inline constexpr const char* kUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

// The texts the user sees.
namespace text {
inline const QString NetworkError() { return QStringLiteral("网络异常，请稍后再试"); }
inline const QString ConnectionError() { return QStringLiteral("网络连接错误，请稍后再试"); }
inline const QString BadDownload() { return QStringLiteral("网络开小差了，数据下载异常，请重新下载升级"); }
inline const QString Success() { return QStringLiteral("升级成功"); }
inline const QString Downloading() { return QStringLiteral("正在下载升级文件..."); }
inline const QString Ready() { return QStringLiteral("就绪..."); }
// Refusals of the checked replacement.
inline const QString Busy() { return QStringLiteral("另一个升级程序正在升级，请等它结束后再试。"); }
inline const QString ReplaceFailed() { return QStringLiteral("无法替换主程序文件，原程序保持不变。请确认程序所在文件夹可以写入，然后重新下载升级。"); }
inline const QString RunAsRoot() { return QStringLiteral("升级程序不能以 root（系统管理员）身份运行，请以平时使用本软件的用户身份运行。"); }
inline const QString FolderNotWritable() { return QStringLiteral("程序所在的文件夹不能写入，无法在此升级：\n%1"); }
// Anything but a plain file or a link (a folder, a named pipe, a socket, a device) stands under a
// name the update writes.
inline const QString NameTaken() { return QStringLiteral("无法替换主程序文件，原程序保持不变：\n%1 不是普通文件，占用了升级要用的文件名。请把它改名或移走，然后重新下载升级。"); }
} // namespace text

// The address given on the command line: the last non-empty argument (the program's own
// name not included), else the built-in one.
QString AddressFromArguments(const QStringList& arguments, const QString& builtIn);

// The address a download uses: `durl` of [sys] in the settings file of `appDir` whenever the
// key is there, even empty; otherwise `downloadUrl`.
QString AddressForDownload(const QString& appDir, const QString& downloadUrl);

// Why the updater must not run here, if it must not: as root, or in a folder the user cannot
// write (a system-wide install belongs to the package manager).
std::optional<QString> StartRefusal(const QString& appDir, uid_t effectiveUser);

// The lowercase hexadecimal digest a published ".sha256" file holds: its first word, 64 hex
// digits ("sha256sum" output qualifies). Empty when it holds none.
QByteArray ParseDigestFile(const QByteArray& body);

enum class Outcome {
    Installed,      // the new program is in place, the old one kept as velmora.bak
    NetworkFailure, // no whole download with status 200 (or no digest file)
    BadDownload,    // downloaded, but too small, too large, not a program, or not the published one
    Busy,           // another updater holds the folder
    FolderClosed,   // the folder cannot be written (any more)
    NameTaken,      // something other than a plain file stands under a name the update writes
    ReplaceFailed,  // checks passed but the folder would not take the new file
};

struct Result {
    Result() = default;
    // Most outcomes name no path: it may be left out.
    Result(Outcome o, QString detail, QString path = {}) : outcome(o), detail(std::move(detail)), path(std::move(path)) {}

    Outcome outcome = Outcome::NetworkFailure;
    QString detail;  // for the log: what exactly went wrong
    QString path;    // for the user: the folder (FolderClosed) or the name in the way (NameTaken)
};

// Whether the user may create, rename and remove files in `appDir`.
bool FolderWritable(const QString& appDir);

// The first name the update writes in `appDir` (lock, download, backup, main program) under
// which something other than a plain file stands, as a full path; empty when none.
QString NameInTheWay(const QString& appDir);

// Checks the file already downloaded to `appDir`/newsoft.tmy against the size limits and the
// program header; empty when it passes.
std::optional<Result> CheckDownload(const QString& appDir);

// Checks the download once more (size, header, `expectedSha256` over its bytes on disk) and puts
// it in place of the main program: mode of the old program (or 0755), the old program kept as
// velmora.bak, then one rename in the same folder. The caller holds the folder's lock.
Result InstallDownload(const QString& appDir, const QByteArray& expectedSha256);

// The lock that keeps two updaters out of each other's way in one folder; null when it cannot
// be had, with the reason in `error` (LockFailedError: another updater holds it).
std::unique_ptr<QLockFile> TryLockFolder(const QString& appDir, QLockFile::LockError* error = nullptr);

// One update: downloads `address` into newsoft.tmy and `address`.sha256, then installs.
// Runs on the calling thread's event loop; `finished` comes exactly once per start().
class UpdateJob : public QObject {
    Q_OBJECT
public:
    explicit UpdateJob(QString appDir, QObject* parent = nullptr);
    ~UpdateJob() override;

    void start(const QString& address);
    bool running() const { return running_; }

signals:
    // From the start of the program's transfer and after every block of it; `total` is -1
    // when the size is unknown.
    void progress(qint64 received, qint64 total);
    void finished(tarnhold::Result result);

private:
    QNetworkReply* get(const QString& address);
    void onProgramHeaders();
    void onProgramData();
    void onProgramDone();
    void onDigestDone();
    // The reply's failure, if any: transport error, a status other than 200, or a body that is
    // not as long as announced.
    std::optional<QString> replyFailure(QNetworkReply* reply, qint64 received) const;
    void finish(const Result& result);

    QString appDir_;
    QNetworkAccessManager* net_;
    QPointer<QNetworkReply> reply_;
    std::unique_ptr<QLockFile> lock_;
    QFile file_;
    qint64 received_ = 0;
    qint64 expected_ = -1;  // the announced length, -1 when unknown
    QString address_;
    QString tooLarge_;
    bool running_ = false;
};

} // namespace tarnhold

Q_DECLARE_METATYPE(tarnhold::Result)
