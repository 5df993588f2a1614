/*
 * Downloads a new main program into the application folder, checks it and swaps it in.
 * UpdateJob::start checks the folder, the names the update uses and the folder lock, then opens a
 * fresh download file and fetches the address. The program slots stream a 200 body into that file
 * under a size cap. When the body ends, the file is synced and checked, and "<address>.sha256" is
 * fetched over the same job. InstallDownload then compares the digest, keeps a backup and renames
 * the download over the program. reply_, received_ and tooLarge_ are shared by both fetches, and
 * every path ends in finish, which releases the file and the lock.
 */
#include "updatecore.h"

#include "common/inifile.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnhold {

namespace {

QString pathIn(const QString& appDir, const char* name) { return QDir(appDir).filePath(QString::fromLatin1(name)); }

QByteArray local(const QString& path) { return QFile::encodeName(path); }

// strerror(errno) is read at the call, so this must come right after the failing system call,
// before anything else can change errno.
QString lastError(const char* what) { return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)); }

// Makes what was written to `path` (a file or a folder) reach the disk.
bool syncPath(const QString& path, bool folder)
{
    // With O_DIRECTORY, opening fails unless the path is a folder; fsync on a folder makes renames
    // inside it durable.
    const int fd = ::open(local(path).constData(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// velmora.bak := the current program. A second name for the same file where the file system
// allows it, otherwise a copy; either way the old backup is replaced in one rename.
std::optional<QString> keepBackup(const QString& appDir)
{
    const QString program = pathIn(appDir, kMainProgram);
    const QString backup = pathIn(appDir, kBackup);
    const QString staging = backup + QStringLiteral(".new");
    ::unlink(local(staging).constData());
    if (::link(local(program).constData(), local(staging).constData()) != 0) {
        if (!QFile::copy(program, staging))
            return QStringLiteral("cannot copy the program to ") + staging;
        // Only the copy needs its own fsync, since a hard link shares the program's data that is
        // already on disk.
        if (!syncPath(staging, false)) {
            ::unlink(local(staging).constData());
            return lastError("fsync backup");
        }
    }
    // The rename replaces any old backup in one step, so the backup name holds either the old
    // backup or the new one, never a partial file.
    if (::rename(local(staging).constData(), local(backup).constData()) != 0) {
        // The message is taken before the unlink so that the unlink's errno cannot replace the
        // rename's.
        const QString why = lastError("rename backup");
        ::unlink(local(staging).constData());
        return why;
    }
    return std::nullopt;
}

} // namespace

QString AddressFromArguments(const QStringList& arguments, const QString& builtIn)
{
    // The scan runs from the end, so the last non-empty argument wins; e.g. ("a", "b", "") gives
    // "b", and a list with no non-empty argument gives builtIn.
    for (auto it = arguments.crbegin(); it != arguments.crend(); ++it)
        if (!it->isEmpty())
            return *it;
    return builtIn;
}

QString AddressForDownload(const QString& appDir, const QString& downloadUrl)
{
    const IniFile ini(QFile::encodeName(pathIn(appDir, kSettings)).toStdString());
    // Only the key's presence is tested, so a "durl" key with an empty value in section "sys"
    // still replaces downloadUrl with an empty address.
    if (ini.valueExists("sys", "durl"))
        return QString::fromStdString(ini.readString("sys", "durl"));
    return downloadUrl;
}

bool FolderWritable(const QString& appDir)
{
    // AT_EACCESS tests with the effective ids. Write and search rights on the folder are what
    // creating, renaming and unlinking entries in it need.
    return ::faccessat(AT_FDCWD, local(appDir).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString NameInTheWay(const QString& appDir)
{
    // A missing name passes, as does a regular file or a symlink; the first name holding anything
    // else, such as a folder, is returned.
    for (const char* name : {kLockName, kDownload, kBackup, "velmora.bak.new", kMainProgram}) {
        const QString path = pathIn(appDir, name);
        struct stat st {};
        // A link is replaced, not followed: only what stands under the name itself counts.
        if (::lstat(local(path).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            return path;
    }
    return {};
}

std::optional<QString> StartRefusal(const QString& appDir, uid_t effectiveUser)
{
    // Root is refused before the folder is tested, so root gets this message even where the folder
    // is writable.
    if (effectiveUser == 0)
        return text::RunAsRoot();
    if (!FolderWritable(appDir))
        return text::FolderNotWritable().arg(QDir::toNativeSeparators(appDir));
    return std::nullopt;
}

QByteArray ParseDigestFile(const QByteArray& body)
{
    // simplified() collapses whitespace, so in "DIGEST  name\n" only the first word counts,
    // lower-cased; an empty body yields an empty word and is rejected.
    const QByteArray word = body.simplified().split(' ').value(0).toLower();
    // Only a SHA-256 written as 64 hex characters passes, returned in lower case.
    if (word.size() != 64)
        return {};
    for (char c : word)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
    return word;
}

std::optional<Result> CheckDownload(const QString& appDir)
{
    QFile f(pathIn(appDir, kDownload));
    if (!f.open(QIODevice::ReadOnly))
        return Result{Outcome::BadDownload, QStringLiteral("no download to check")};
    const qint64 size = f.size();
    if (size < kMinProgramBytes)
        return Result{Outcome::BadDownload, QStringLiteral("download of %1 bytes is too small").arg(size)};
    if (size > kMaxProgramBytes)
        return Result{Outcome::BadDownload, QStringLiteral("download of %1 bytes is too large").arg(size)};
    // After the size bounds, the first four bytes must be the ELF magic.
    if (f.read(4) != QByteArray("\x7f" "ELF", 4))
        return Result{Outcome::BadDownload, QStringLiteral("download is not a Linux program")};
    return std::nullopt;
}

Result InstallDownload(const QString& appDir, const QByteArray& expectedSha256)
{
    // The download is checked again here because this function can also be called on its own.
    if (auto bad = CheckDownload(appDir))
        return *bad;
    const QString download = pathIn(appDir, kDownload);
    const QString program = pathIn(appDir, kMainProgram);
    // The folder may have changed during the download.
    if (!FolderWritable(appDir))
        return {Outcome::FolderClosed, lastError("folder"), appDir};
    if (const QString taken = NameInTheWay(appDir); !taken.isEmpty())
        return {Outcome::NameTaken, taken + QStringLiteral(" is not a plain file"), taken};
    {
        QFile f(download);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
            return {Outcome::BadDownload, QStringLiteral("cannot read the download back")};
        // hash.result().toHex() is lower case, so expectedSha256 must be in the lower-case form
        // that ParseDigestFile returns.
        if (expectedSha256.size() != 64 || hash.result().toHex() != expectedSha256)
            return {Outcome::BadDownload, QStringLiteral("download does not match the published digest")};
    }
    // The new program takes the old one's mode (it must stay runnable for its owner).
    struct stat old {};
    const bool hadProgram = ::stat(local(program).constData(), &old) == 0;
    // E.g. an old mode of 0640 gives 0640 | 0400 | 0100 = 0740; with no old program the mode is
    // 0755.
    const mode_t mode = hadProgram ? ((old.st_mode & 0777) | S_IRUSR | S_IXUSR) : 0755;
    if (::chmod(local(download).constData(), mode) != 0)
        return {Outcome::ReplaceFailed, lastError("chmod download")};
    // The data is synced before the rename, so after a crash the program's name cannot point at
    // data that never reached the disk.
    if (!syncPath(download, false))
        return {Outcome::ReplaceFailed, lastError("fsync download")};
    // A backup failure stops the install before the program is touched.
    if (hadProgram)
        if (auto why = keepBackup(appDir))
            return {Outcome::ReplaceFailed, *why};
    // The rename puts the new file under the program's name in one step, so that name holds either
    // the old program or the new one.
    if (::rename(local(download).constData(), local(program).constData()) != 0)
        return {Outcome::ReplaceFailed, lastError("rename download")};
    // A failure to sync the folder is ignored, because the program has already been replaced.
    syncPath(appDir, true);
    return {Outcome::Installed, {}};
}

std::unique_ptr<QLockFile> TryLockFolder(const QString& appDir, QLockFile::LockError* error)
{
    auto lock = std::make_unique<QLockFile>(pathIn(appDir, kLockName));
    // Held for a whole download, however long: only a dead holder's lock is taken over.
    lock->setStaleLockTime(0);
    // A timeout of 0 returns at once instead of waiting for another holder.
    const bool locked = lock->tryLock(0);
    // The error is reported whether or not the lock was taken, so the caller can tell a held lock
    // from a failure to create it.
    if (error)
        *error = lock->error();
    if (!locked)
        return nullptr;
    return lock;
}

UpdateJob::UpdateJob(QString appDir, QObject* parent)
    : QObject(parent), appDir_(std::move(appDir)), net_(new QNetworkAccessManager(this))
{
    // Registration lets Result travel through queued signal connections.
    qRegisterMetaType<tarnhold::Result>();
}

UpdateJob::~UpdateJob()
{
    if (reply_) {
        // Disconnecting first stops the abort's finished signal from reaching the slots of a job
        // that is being destroyed.
        disconnect(reply_, nullptr, this, nullptr);
        reply_->abort();
    }
}

QNetworkReply* UpdateJob::get(const QString& address)
{
    QNetworkRequest req{QUrl(address)};
    // Redirects are not followed: a 3xx answer keeps its status and fails in replyFailure as "HTTP
    // status 3xx".
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kUserAgent));
    // The bytes as published: the length and the digest are about them, not a compressed form.
    req.setRawHeader("Accept-Encoding", "identity");
    req.setTransferTimeout(kTransferTimeoutMs);
    return net_->get(req);
}

void UpdateJob::start(const QString& address)
{
    // A start while a job runs is ignored and emits nothing.
    if (running_)
        return;
    running_ = true;
    received_ = 0;
    expected_ = -1;
    tooLarge_.clear();
    address_ = address;
    // The failure is emitted later from the event loop, so finished never fires inside start,
    // before the caller's code after start has run.
    auto failLater = [this](Outcome o, const QString& detail, const QString& path = {}) {
        QMetaObject::invokeMethod(this, [this, o, detail, path] { finish({o, detail, path}); }, Qt::QueuedConnection);
    };
    // What stops every attempt is named before anything is downloaded: a folder that cannot be
    // written, or a folder under a name the update writes. Only a held lock means another updater.
    if (!FolderWritable(appDir_))
        return failLater(Outcome::FolderClosed, lastError("folder"), appDir_);
    if (const QString taken = NameInTheWay(appDir_); !taken.isEmpty())
        return failLater(Outcome::NameTaken, taken + QStringLiteral(" is not a plain file"), taken);
    QLockFile::LockError lockError = QLockFile::NoError;
    lock_ = TryLockFolder(appDir_, &lockError);
    // LockFailedError means another process holds the lock; any other error means the lock file
    // could not be made.
    if (!lock_ && lockError == QLockFile::LockFailedError)
        return failLater(Outcome::Busy, QStringLiteral("the folder is locked by another updater"));
    if (!lock_)
        return failLater(Outcome::ReplaceFailed, QStringLiteral("cannot create the lock file, error %1").arg(int(lockError)));
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return failLater(Outcome::NetworkFailure, QStringLiteral("not an http(s) address: \"%1\"").arg(address));
    // A fresh file: whatever lay under that name (even a link) is not written through.
    const QString download = pathIn(appDir_, kDownload);
    QFile::remove(download);
    file_.setFileName(download);
    // With NewOnly, the open fails if anything appeared under the name after the remove.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return failLater(Outcome::ReplaceFailed, QStringLiteral("cannot create ") + download + QStringLiteral(": ") + file_.errorString());
    reply_ = get(address);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &UpdateJob::onProgramHeaders);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateJob::onProgramData);
    connect(reply_, &QNetworkReply::finished, this, &UpdateJob::onProgramDone);
}

void UpdateJob::onProgramHeaders()
{
    QNetworkReply* r = reply_;
    // A non-200 answer leaves expected_ at -1 and emits no progress.
    if (!r || r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return;
    const QVariant announced = r->header(QNetworkRequest::ContentLengthHeader);
    // An announced length above the cap aborts before any body is stored; the abort's finished
    // signal reaches onProgramDone, which reports tooLarge_.
    if (announced.isValid() && announced.toLongLong() > kMaxProgramBytes) {
        tooLarge_ = QStringLiteral("announced %1 bytes").arg(announced.toLongLong());
        r->abort();
        return;
    }
    expected_ = announced.isValid() ? announced.toLongLong() : -1;
    emit progress(0, expected_);
}

void UpdateJob::onProgramData()
{
    QNetworkReply* r = reply_;
    // After an abort for size, or after a write failure closed the file, later data is ignored.
    if (!r || !file_.isOpen() || !tooLarge_.isEmpty())
        return;
    const QByteArray chunk = r->readAll();
    // Nothing but a 200 answer reaches the file (an error page or a redirect is no program);
    // such a body is read and dropped, and the reply ends with its status.
    if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return;
    received_ += chunk.size();
    if (received_ > kMaxProgramBytes) {
        tooLarge_ = QStringLiteral("more than %1 bytes").arg(kMaxProgramBytes);
        r->abort();
        return;
    }
    // A short write closes the file; onProgramDone reports a closed file as ReplaceFailed.
    if (file_.write(chunk) != chunk.size()) {
        file_.close();
        r->abort();
        return;
    }
    emit progress(received_, expected_);
}

std::optional<QString> UpdateJob::replyFailure(QNetworkReply* reply, qint64 received) const
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Status 0 means no HTTP answer came at all, so the reply's own error is reported instead.
    if (status != 0 && status != 200)
        return QStringLiteral("HTTP status %1").arg(status);
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    if (status != 200)
        return QStringLiteral("no HTTP status");
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // E.g. 1000 bytes announced and 800 received gives "800 of 1000 bytes received".
    if (announced.isValid() && announced.toLongLong() != received)
        return QStringLiteral("%1 of %2 bytes received").arg(received).arg(announced.toLongLong());
    return std::nullopt;
}

void UpdateJob::onProgramDone()
{
    QNetworkReply* r = reply_;
    if (!r)
        return;
    // deleteLater because this runs inside the reply's own finished signal.
    r->deleteLater();
    reply_ = nullptr;
    if (!tooLarge_.isEmpty())
        return finish({Outcome::BadDownload, QStringLiteral("download too large: ") + tooLarge_});
    if (r->error() == QNetworkReply::NoError && r->bytesAvailable() > 0)
        onProgramData();  // whatever came with the end
    if (!file_.isOpen())
        return finish({Outcome::ReplaceFailed, QStringLiteral("cannot write ") + file_.fileName()});
    if (auto why = replyFailure(r, received_))
        return finish({Outcome::NetworkFailure, address_ + QStringLiteral(": ") + *why});
    // flush moves Qt's buffer into the descriptor before fsync writes it to disk.
    if (!file_.flush() || ::fsync(file_.handle()) != 0)
        return finish({Outcome::ReplaceFailed, lastError("fsync download")});
    file_.close();
    if (auto bad = CheckDownload(appDir_))
        return finish(*bad);
    // The digest published beside the program, over the same connection.
    received_ = 0;
    // received_ was reset so that the digest fetch starts from zero; e.g. ".../prog" is followed
    // by ".../prog.sha256".
    reply_ = get(address_ + QStringLiteral(".sha256"));
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        // Nothing reads the digest body until it finishes, so bytesAvailable counts all of it and
        // the cap applies to the whole body.
        if (reply_ && reply_->bytesAvailable() > kMaxDigestBytes) {
            tooLarge_ = QStringLiteral("digest file");
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, &UpdateJob::onDigestDone);
}

void UpdateJob::onDigestDone()
{
    QNetworkReply* r = reply_;
    if (!r)
        return;
    r->deleteLater();
    reply_ = nullptr;
    if (!tooLarge_.isEmpty())
        return finish({Outcome::BadDownload, QStringLiteral("the digest file is too long")});
    const QByteArray body = r->readAll();
    // The body's size is passed on, so a mismatch with an announced Content-Length is caught.
    if (auto why = replyFailure(r, body.size()))
        return finish({Outcome::NetworkFailure, address_ + QStringLiteral(".sha256: ") + *why});
    // The size is tested again because the readyRead test can miss bytes that arrive together with
    // the end.
    if (body.size() > kMaxDigestBytes)
        return finish({Outcome::BadDownload, QStringLiteral("the digest file is too long")});
    const QByteArray digest = ParseDigestFile(body);
    if (digest.isEmpty())
        return finish({Outcome::BadDownload, QStringLiteral("the digest file holds no SHA-256 digest")});
    finish(InstallDownload(appDir_, digest));
}

void UpdateJob::finish(const Result& result)
{
    // Every outcome closes the file and releases the lock before emitting, and running_ is cleared
    // first, so a slot receiving finished can call start again.
    file_.close();
    lock_.reset();
    running_ = false;
    emit finished(result);
}

} // namespace tarnhold
