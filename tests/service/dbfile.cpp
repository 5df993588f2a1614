/*
 * Runs a test's SQL against the service's database from outside the service. The database is
 * either a SQLite file or a PostgreSQL connection string, chosen by whether the path contains
 * "dbname=". Each call opens its own connection through Db or Pg and closes it on return, so no
 * state is kept between calls. exec and column warn and return false or a short list on failure,
 * and allBytes gathers the stored data for scanning.
 */
#include "dbfile.h"

#include <QFile>
#include <QtDebug>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <regex>

namespace dbfile {

namespace {

// A PostgreSQL database is named by its connection string (see testsupport::ServiceProcess).
bool isPostgres(const QString& path) { return path.contains(QLatin1String("dbname=")); }

// Holds a SQLite connection for one call; the 10-second busy timeout lets statements wait while
// the running service holds a lock, instead of failing at once.
struct Db {
    sqlite3* db = nullptr;
    explicit Db(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10000);
    }
    ~Db() { sqlite3_close_v2(db); }
};

// Owns a connection and its latest result; run clears the previous result before executing, and
// the destructor frees both.
struct Pg {
    PGconn* c = nullptr;
    PGresult* r = nullptr;
    explicit Pg(const QString& conninfo) : c(PQconnectdb(conninfo.toUtf8().constData())) {}
    ~Pg()
    {
        PQclear(r);
        PQfinish(c);
    }
    // The tests' SQL is written for SQLite; its one function that PostgreSQL spells otherwise
    // (whole seconds, cut as SQLite cuts them: a cast would round up past the service's clock).
    bool run(const std::string& sql)
    {
        static const std::regex unixepoch("unixepoch\\(\\)");
        // Every unixepoch() is replaced textually, so the same expression, e.g. last_at =
        // unixepoch() - 7200 style arithmetic, runs unchanged on either database.
        const std::string text = std::regex_replace(sql, unixepoch, "floor(extract(epoch from now()))::bigint");
        PQclear(r);
        r = PQexec(c, text.c_str());
        const auto status = PQresultStatus(r);
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return true;
        qWarning() << "database:" << PQerrorMessage(c) << QString::fromStdString(sql);
        return false;
    }
};

} // namespace

bool exec(const QString& path, const std::string& sql)
{
    if (isPostgres(path))
        return Pg(path).run(sql);
    Db d(path);
    char* err = nullptr;
    if (sqlite3_exec(d.db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        qWarning() << "database:" << (err ? err : "?") << QString::fromStdString(sql);
        sqlite3_free(err);
        return false;
    }
    return true;
}

std::vector<std::string> column(const QString& path, const std::string& sql)
{
    std::vector<std::string> out;
    if (isPostgres(path)) {
        Pg pg(path);
        if (pg.run(sql))
            for (int i = 0; i < PQntuples(pg.r); ++i)
                out.emplace_back(PQgetvalue(pg.r, i, 0));
        return out;
    }
    Db d(path);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(d.db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        qWarning() << "database:" << sqlite3_errmsg(d.db);
        return out;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // A NULL value comes back as an empty string, so there is still one entry per row.
        out.emplace_back(t ? t : "");
    }
    sqlite3_finalize(s);
    return out;
}

QByteArray allBytes(const QString& path)
{
    QByteArray all;
    if (isPostgres(path)) {
        // Every row of every table as text: what a dump of the database would show.
        for (const auto& table : column(path, "SELECT tablename FROM pg_tables WHERE schemaname = 'public'"))
            for (const auto& row : column(path, "SELECT t::text FROM " + table + " t"))
                all += QByteArray::fromStdString(row) + '\n';
        return all;
    }
    // Committed rows may still sit only in the -wal file, so all three files are read; any file
    // that does not exist is skipped.
    for (const QString& p : {path, path + "-wal", path + "-shm"}) {
        QFile f(p);
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

} // namespace dbfile
