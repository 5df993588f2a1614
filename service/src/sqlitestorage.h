#pragma once
// SQLite behind the Storage interface: one database file in WAL mode, a small pool of
// connections (one per concurrent request), every statement prepared once per connection
// and bound, never assembled from request text.
#include "sqlstorage.h"

#include <memory>
#include <string>

namespace svc {

class SqliteStorage : public SqlStorage {
public:
    // Opens (creating when needed) and brings the schema up to date; throws on failure.
    explicit SqliteStorage(const std::string& path);
    ~SqliteStorage() override;

    static int schemaVersion();

    void beginRequest() override;
    void endRequest() override;
    bool readsNeverWait() const override { return true; }

    class Pool;

protected:
    void transact(bool write, const std::function<void(sql::Tx&)>& body) override;

private:
    std::unique_ptr<Pool> pool_;
};

} // namespace svc
