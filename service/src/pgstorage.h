#pragma once
// PostgreSQL behind the Storage interface, for several service instances over one database.
// Every instance keeps a bounded pool of connections; every call is one transaction at READ
// COMMITTED, whose single statements (conditional updates, INSERT ... ON CONFLICT, unique keys)
// keep concurrent writers of any instance apart. Nothing an instance keeps in memory is trusted
// without the database: list counts are keyed by the module's generation read from it.
#include "sqlstorage.h"

#include <memory>
#include <string>

namespace svc {

// True when a --db value names a PostgreSQL database (a postgresql:// URI or a key=value
// connection string) rather than an SQLite file.
bool isPostgresTarget(const std::string& db);

class PgStorage : public SqlStorage {
public:
    struct Options {
        int poolSize = 16;      // connections at most, per instance
        int waitMs = 10000;     // for a free connection, then StorageBusy (the request is answered busy)
    };

    // Connects and brings the schema up to date (versioned steps, one transaction each, one
    // instance at a time under an advisory lock); throws on failure.
    explicit PgStorage(const std::string& conninfo);
    PgStorage(const std::string& conninfo, Options options);
    ~PgStorage() override;

    static int schemaVersion();

    // Copies an SQLite database of this service into the empty PostgreSQL database `conninfo`
    // in one transaction: every table, ids kept, counts checked. Throws, leaving the target as
    // it was, when the target holds any table or a count differs.
    struct CopyReport {
        std::vector<std::pair<std::string, int64_t>> rows;  // table, rows copied
    };
    static CopyReport copyFromSqlite(const std::string& sqlitePath, const std::string& conninfo);

    class Pool;
    class Tx;

protected:
    void transact(bool write, const std::function<void(sql::Tx&)>& body) override;

private:
    std::unique_ptr<Pool> pool_;
};

} // namespace svc
