#pragma once
// Starting the updater's programs as an ordinary user. The updater refuses to run as root, so
// a test that runs as root starts them as "nobody", in folders handed over to that user.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace updtest {

struct RunAs {
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();

    static RunAs ordinaryUser()
    {
        RunAs r;
        if (::geteuid() == 0) {
            if (const passwd* pw = ::getpwnam("nobody")) {
                r.uid = pw->pw_uid;
                r.gid = pw->pw_gid;
            }
        }
        return r;
    }
    bool dropsRoot() const { return ::geteuid() == 0 && uid != 0; }

    // Makes `path` and everything under it this user's.
    bool own(const QString& path) const
    {
        if (::geteuid() != 0)
            return true;
        bool ok = ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
        QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
        return ok;
    }

    // Prepares `p` to run as this user off screen, with `home` as its home and temporary folder
    // (so that it meets no other test's single-instance channel).
    void prepare(QProcess& p, const QString& home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("TMPDIR"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home);
        if (dropsRoot()) {
            const uid_t u = uid;
            const gid_t g = gid;
            p.setChildProcessModifier([u, g] {
                if (::setgroups(0, nullptr) != 0 || ::setgid(g) != 0 || ::setuid(u) != 0)
                    ::_exit(126);
            });
        }
    }
};

} // namespace updtest
