#include "core/singleinstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString SingleInstance::DefaultName()
{
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QStringLiteral("corbane-single-") + exe + QLatin1Char('-') + QString::number(::getuid());
}

SingleInstance::SingleInstance(const QString& name) : name_(name) {}

SingleInstance::~SingleInstance()
{
    // The file stays: removing it could let a copy that opened it just before lock a file that
    // is no longer the one the next copy finds.
    if (fd_ >= 0)
        ::close(fd_);
}

bool SingleInstance::Acquire()
{
    if (fd_ >= 0)
        return true;
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name_ + QStringLiteral(".lock"));
    // Never through a link; the lock is per open file, so a second copy in one process is refused too.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    int rc = 0;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}
