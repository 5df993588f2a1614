#pragma once
// What the updater tests share: a folder holding an old main program, files published under
// /down/ of the real service, and programs that look like Linux programs to the updater.
#include "serviceprocess.h"
#include "updatecore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace updtest {

// `size` bytes that start like a Linux program.
inline QByteArray elfBytes(qint64 size, char fill = 'n')
{
    QByteArray b(size, fill);
    if (size >= 4)
        b.replace(0, 4, QByteArray("\x7f" "ELF", 4));
    return b;
}

inline QByteArray sha256Hex(const QByteArray& b) { return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex(); }

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline bool writeFile(const QString& path, const QByteArray& bytes, int mode = -1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return mode < 0 || ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

inline int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// The updater's folder with an old main program in it.
struct AppFolder {
    QTemporaryDir dir;
    QByteArray oldProgram = elfBytes(70000, 'o');
    static constexpr int kOldMode = 0750;

    AppFolder() { writeFile(path(tarnhold::kMainProgram), oldProgram, kOldMode); }
    QString path(const char* name = "") const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
    QByteArray read(const char* name) const { return readAll(path(name)); }
    bool exists(const char* name) const { return QFileInfo::exists(path(name)); }
};

// The real service with a static folder that tests publish into.
struct Publisher {
    testsupport::ServiceProcess service;
    QString staticDir() const { return QDir(service.dataDir()).filePath(QStringLiteral("static")); }

    bool start(const QStringList& extra = {})
    {
        QDir().mkpath(staticDir() + QStringLiteral("/down"));
        return service.start(QStringList{QStringLiteral("--static"), staticDir()} + extra);
    }
    // Publishes `bytes` as /down/<name>; `digest`: the digest file's content (null: none).
    void publish(const QString& name, const QByteArray& bytes, const QByteArray& digestFile)
    {
        const QString p = staticDir() + QStringLiteral("/down/") + name;
        QVERIFY(writeFile(p, bytes));
        QFile::remove(p + QStringLiteral(".sha256"));
        if (!digestFile.isNull())
            QVERIFY(writeFile(p + QStringLiteral(".sha256"), digestFile));
    }
    QString url(const QString& name) const { return service.baseUrl() + QStringLiteral("/down/") + name; }
};

inline QByteArray digestLine(const QByteArray& bytes, const QByteArray& name = "velmora")
{
    return sha256Hex(bytes) + "  " + name + "\n";
}

} // namespace updtest
