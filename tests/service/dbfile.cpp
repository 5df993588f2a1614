#include "dbfile.h"

#include <QFile>
#include <QtDebug>

#include <sqlite3.h>

namespace dbfile {

namespace {
struct Db {
    sqlite3* db = nullptr;
    explicit Db(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
    }
    ~Db() { sqlite3_close_v2(db); }
};
} // namespace

bool exec(const QString& path, const std::string& sql)
{
    Db d(path);
    char* err = nullptr;
    if (sqlite3_exec(d.db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        qWarning() << "sqlite:" << (err ? err : "?") << QString::fromStdString(sql);
        sqlite3_free(err);
        return false;
    }
    return true;
}

std::vector<std::string> column(const QString& path, const std::string& sql)
{
    Db d(path);
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        qWarning() << "sqlite:" << sqlite3_errmsg(d.db);
        return out;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        out.emplace_back(t ? t : "");
    }
    sqlite3_finalize(s);
    return out;
}

QByteArray allBytes(const QString& path)
{
    QByteArray all;
    for (const QString& p : {path, path + "-wal", path + "-shm"}) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

} // namespace dbfile
