#include "sqlitestorage.h"

#include "seed.h"

#include "common/numbers.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace svc {

using namespace sqlshape;

namespace {

// A write that found no room: the disk or the file system is full, or the file may not grow.
bool outOfSpace(sqlite3* db)
{
    // What the failed write set, before anything else can; SQLite does not always keep it.
    const int err = errno;
    if (!db)
        return false;
    const int rc = sqlite3_extended_errcode(db);
    const int sys = sqlite3_system_errno(db);
    auto noRoom = [](int e) { return e == ENOSPC || e == EFBIG || e == EDQUOT; };
    return (rc & 0xff) == SQLITE_FULL || (rc == SQLITE_IOERR_WRITE && (noRoom(sys) || noRoom(err)));
}

[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    if (outOfSpace(db))
        throw StorageFull();
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}

// Whole-text decimal numbers count as their value, anything else as 0, so that "12abc" never
// sums as 12 the way a plain cast would.
void sqlNum(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const unsigned char* t = sqlite3_value_text(argv[0]);
    const auto v = t ? num::parse(reinterpret_cast<const char*>(t)) : std::nullopt;
    sqlite3_result_double(ctx, v.value_or(0.0));
}

void exec(sqlite3* db, const std::string& sql)
{
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        if (outOfSpace(db)) {
            sqlite3_free(err);
            throw StorageFull();
        }
        std::string m = err ? err : "exec";
        sqlite3_free(err);
        throw std::runtime_error(m + " in: " + sql.substr(0, 120));
    }
}

struct Conn {
    sqlite3* db = nullptr;
    // Every statement is prepared once per connection, keyed by its text; the shapes a list or a
    // statistic takes are few, and the cache is emptied of idle ones when it grows past a bound.
    std::unordered_map<std::string, sqlite3_stmt*> cache;

    ~Conn()
    {
        for (auto& [k, s] : cache)
            sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }

    sqlite3_stmt* statement(const std::string& sql)
    {
        constexpr size_t kCachedMax = 512;
        auto it = cache.find(sql);
        if (it != cache.end())
            return it->second;
        if (cache.size() >= kCachedMax)
            std::erase_if(cache, [](const auto& kv) {
                if (sqlite3_stmt_busy(kv.second))
                    return false;
                sqlite3_finalize(kv.second);
                return true;
            });
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            fail(db, "prepare");
        return cache.emplace(sql, s).first->second;
    }

    // Transaction control through the cache: requests run it every time, and a statement run
    // through sqlite3_exec is parsed every time. Returns SQLite's result.
    int control(const char* sql)
    {
        sqlite3_stmt* s = statement(sql);
        const int rc = sqlite3_step(s);
        sqlite3_reset(s);
        return rc;
    }
    void controlOrFail(const char* sql)
    {
        if (control(sql) != SQLITE_DONE)
            fail(db, sql);
    }
};

// A statement's rows; the statement is reset and unbound when they go.
class Rows : public sql::Rows {
public:
    Rows(sqlite3* db, sqlite3_stmt* s) : db_(db), s_(s) {}
    ~Rows() override
    {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    bool next() override
    {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(db_, "step");
    }
    int64_t i64(int col) const override { return sqlite3_column_int64(s_, col); }
    double real(int col) const override { return sqlite3_column_double(s_, col); }
    std::string text(int col) const override
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }

private:
    sqlite3* db_;
    sqlite3_stmt* s_;
};

class Tx : public sql::Tx {
public:
    explicit Tx(Conn& c) : c_(c) {}
    std::unique_ptr<sql::Rows> query(const std::string& sql, const sql::Param* p, size_t n) override
    {
        sqlite3_stmt* s = c_.statement(sql);
        auto rows = std::make_unique<Rows>(c_.db, s);
        for (size_t i = 0; i < n; ++i) {
            const int at = static_cast<int>(i + 1);
            const int rc = p[i].isText ? sqlite3_bind_text(s, at, p[i].text.data(), static_cast<int>(p[i].text.size()),
                                                           SQLITE_TRANSIENT)
                                       : sqlite3_bind_int64(s, at, p[i].number);
            if (rc != SQLITE_OK)
                fail(c_.db, "bind");
        }
        return rows;
    }
    int64_t exec(const std::string& sql, const sql::Param* p, size_t n) override
    {
        query(sql, p, n)->next();
        return sqlite3_changes64(c_.db);
    }
    void script(const std::string& sql) override { svc::exec(c_.db, sql); }
    void abandon() override { abandoned = true; }

    bool abandoned = false;

private:
    Conn& c_;
};

std::string columns(const char* prefix, int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s += std::string(",\n  ") + prefix + std::to_string(i) + " TEXT NOT NULL DEFAULT ''";
    return s;
}

// Schema steps in order; a database at version N runs the steps after N, each in its own transaction.
std::vector<std::function<void(sql::Tx&)>> migrations()
{
    return {
        [](sql::Tx& tx) {
            tx.script(R"(
CREATE TABLE setting (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL DEFAULT ''
) STRICT;
CREATE TABLE account (
  id INTEGER PRIMARY KEY,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'disabled')),
  created_at TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT ''
) STRICT;
CREATE TABLE app_user (
  id INTEGER PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES account(id) ON DELETE CASCADE,
  login TEXT NOT NULL UNIQUE CHECK (length(login) BETWEEN 6 AND 20 AND login NOT GLOB '*[^0-9a-z]*'),
  display_name TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  is_admin INTEGER NOT NULL DEFAULT 0 CHECK (is_admin IN (0, 1)),
  rights TEXT NOT NULL DEFAULT 'x',
  pwd_salt TEXT NOT NULL DEFAULT '',
  pwd_hash TEXT NOT NULL DEFAULT '',
  pwd_params TEXT NOT NULL DEFAULT '',
  reset_salt TEXT NOT NULL DEFAULT '',
  reset_hash TEXT NOT NULL DEFAULT '',
  reset_params TEXT NOT NULL DEFAULT '',
  reset_expires INTEGER NOT NULL DEFAULT 0,
  reset_sent_at INTEGER NOT NULL DEFAULT 0,
  failed_logins INTEGER NOT NULL DEFAULT 0,
  locked_until INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT ''
) STRICT;
CREATE UNIQUE INDEX app_user_one_admin ON app_user(account_id) WHERE is_admin = 1;
CREATE INDEX app_user_account ON app_user(account_id);
CREATE TABLE login_token (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES app_user(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  last_used_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL
) STRICT;
CREATE INDEX login_token_user ON login_token(user_id);
CREATE TABLE right_name (
  code INTEGER PRIMARY KEY CHECK (code >= 0),
  name TEXT NOT NULL DEFAULT ''
) STRICT;
CREATE TABLE module (
  id INTEGER PRIMARY KEY,
  mjzb TEXT NOT NULL UNIQUE,
  account_id INTEGER NOT NULL REFERENCES account(id) ON DELETE CASCADE,
  mtype TEXT NOT NULL CHECK (mtype IN ('one', 'two')),
  mtitle TEXT NOT NULL DEFAULT '',
  mclass TEXT NOT NULL DEFAULT '',
  mbtn TEXT NOT NULL DEFAULT '',
  musers TEXT NOT NULL DEFAULT '',
  madmin TEXT NOT NULL DEFAULT '',
  mjson TEXT NOT NULL DEFAULT '{}',
  mprint TEXT NOT NULL DEFAULT '',
  mwidth INTEGER NOT NULL DEFAULT 0,
  mheight INTEGER NOT NULL DEFAULT 0,
  gmheight INTEGER NOT NULL DEFAULT 0,
  mselect TEXT NOT NULL DEFAULT '[]',
  is_public INTEGER NOT NULL DEFAULT 0 CHECK (is_public IN (0, 1)),
  pub_mother TEXT NOT NULL DEFAULT '',
  pub_url TEXT NOT NULL DEFAULT '',
  published_at TEXT NOT NULL DEFAULT '',
  source_mjzb TEXT NOT NULL DEFAULT '',
  updated_by TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT '',
  updated_at TEXT NOT NULL DEFAULT ''
) STRICT;
CREATE INDEX module_account ON module(account_id);
CREATE TABLE welcome_link (
  id INTEGER PRIMARY KEY,
  channel TEXT NOT NULL DEFAULT '',
  sort_key INTEGER NOT NULL DEFAULT 0,
  atitle TEXT NOT NULL DEFAULT '',
  aurl TEXT NOT NULL DEFAULT '' CHECK (aurl = '' OR aurl LIKE 'http://%' OR aurl LIKE 'https://%'),
  acolor TEXT NOT NULL DEFAULT '0' CHECK (acolor <> '' AND acolor NOT GLOB '*[^0-9]*'),
  fontjia INTEGER NOT NULL DEFAULT 0,
  isbold INTEGER NOT NULL DEFAULT 0 CHECK (isbold IN (0, 1)),
  ishang INTEGER NOT NULL DEFAULT 0 CHECK (ishang IN (0, 1))
) STRICT;
CREATE TABLE mail_outbox (
  id INTEGER PRIMARY KEY,
  to_addr TEXT NOT NULL DEFAULT '',
  subject TEXT NOT NULL DEFAULT '',
  body TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT '',
  sent_at TEXT NOT NULL DEFAULT ''
) STRICT;
INSERT INTO right_name(code, name) VALUES
  (0, '新增单据'), (1, '（保留）'), (2, '删除单据'), (3, '（保留）'), (4, 'Excel数据导入');
)");
            tx.script("CREATE TABLE document (\n  id INTEGER PRIMARY KEY CHECK (id < 2147483648),\n"
                     "  fno TEXT NOT NULL UNIQUE,\n"
                     "  account_id INTEGER NOT NULL REFERENCES account(id) ON DELETE CASCADE,\n"
                     "  module_id INTEGER NOT NULL REFERENCES module(id) ON DELETE CASCADE,\n"
                     "  fuser TEXT NOT NULL DEFAULT '',\n  fname TEXT NOT NULL DEFAULT ''"
                     + columns("f", 1, 28)
                     + ",\n  created_at TEXT NOT NULL DEFAULT '',\n  updated_at TEXT NOT NULL DEFAULT ''\n) STRICT;\n"
                       "CREATE INDEX document_module_date ON document(module_id, f1, id);\n"
                       "CREATE TABLE doc_line (\n"
                       "  document_id INTEGER NOT NULL REFERENCES document(id) ON DELETE CASCADE,\n"
                       "  line_no INTEGER NOT NULL CHECK (line_no >= 1)"
                     + columns("txt", 1, 21) + ",\n  PRIMARY KEY (document_id, line_no)\n) STRICT;");
        },
        [](sql::Tx& tx) {
            tx.script(seed::kWelcomeLinksSql);
        },
        [](sql::Tx& tx) { SqlStorage::seedTemplates(tx, kSqlite); },
        [](sql::Tx& tx) {
            // Lists and statistics filter by account, module and date: with the account in the
            // index, counting a module's documents reads the index alone instead of every row.
            tx.script("CREATE INDEX document_account_module_date ON document(account_id, module_id, f1, id)");
        },
        [](sql::Tx& tx) {
            // A module's documents change only together with its generation (whoever writes, this
            // process or another), so a count made at one generation holds until the next.
            tx.script(R"(
CREATE TABLE module_gen (module_id INTEGER PRIMARY KEY, gen INTEGER NOT NULL) STRICT;
CREATE TRIGGER document_gen_insert AFTER INSERT ON document BEGIN
  INSERT INTO module_gen(module_id, gen) VALUES (NEW.module_id, 1) ON CONFLICT(module_id) DO UPDATE SET gen = gen + 1;
END;
CREATE TRIGGER document_gen_delete AFTER DELETE ON document BEGIN
  INSERT INTO module_gen(module_id, gen) VALUES (OLD.module_id, 1) ON CONFLICT(module_id) DO UPDATE SET gen = gen + 1;
END;
CREATE TRIGGER document_gen_update AFTER UPDATE ON document BEGIN
  INSERT INTO module_gen(module_id, gen) VALUES (OLD.module_id, 1) ON CONFLICT(module_id) DO UPDATE SET gen = gen + 1;
  INSERT INTO module_gen(module_id, gen) VALUES (NEW.module_id, 1) ON CONFLICT(module_id) DO UPDATE SET gen = gen + 1;
END;
)");
        },
        [](sql::Tx& tx) {
            // The first-use line names the screens as the program shows them (there is no
            // "模板库"); a line the operator changed stays as it is.
            tx.script(seed::kWelcomeFirstUseSql);
        },
        [](sql::Tx& tx) {
            // Failed sign-ins and password re-checks, counted per key in the database so that
            // every instance over it counts together.
            tx.script("CREATE TABLE failure_count (key TEXT PRIMARY KEY, failures INTEGER NOT NULL,"
                     " last_at INTEGER NOT NULL) STRICT;"
                     "CREATE INDEX failure_count_last ON failure_count(last_at);"
                     // Sign-ups and recoveries per address, in windows of a fixed length.
                     "CREATE TABLE event_window (key TEXT PRIMARY KEY, window_start INTEGER NOT NULL,"
                     " events INTEGER NOT NULL) STRICT;");
            // The bytes each account keeps, for its quota, kept up to date by the writes themselves.
            // A document's lines are counted with it when it goes; a line that goes with its
            // document finds no document any more and counts nothing.
            auto sizeOf = [](const char* row, UsageOf what) { return usageBytes(kSqlite, what, row); };
            constexpr auto docCols = UsageOf::Document, lineCols = UsageOf::Line, moduleCols = UsageOf::Module;
            const std::string add = "INSERT INTO account_usage(account_id, bytes) VALUES (%A, %N)"
                                    " ON CONFLICT(account_id) DO UPDATE SET bytes = bytes + excluded.bytes;";
            auto fill = [](std::string t, const std::string& a, const std::string& n) {
                t.replace(t.find("%A"), 2, a);
                t.replace(t.find("%N"), 2, n);
                return t;
            };
            const std::string lineOwner = "(SELECT account_id FROM document WHERE id = %.document_id)";
            auto owner = [&](const char* row) {
                std::string o = lineOwner;
                o.replace(o.find('%'), 1, row);
                return o;
            };
            std::string sql = "CREATE TABLE account_usage (account_id INTEGER PRIMARY KEY, bytes INTEGER NOT NULL) STRICT;"
                + usageFillSql(kSqlite) + ";";
            sql += "CREATE TRIGGER usage_document_insert AFTER INSERT ON document BEGIN "
                + fill(add, "NEW.account_id", sizeOf("NEW", docCols)) + " END;";
            sql += "CREATE TRIGGER usage_document_update AFTER UPDATE ON document BEGIN "
                + fill(add, "OLD.account_id", "-" + sizeOf("OLD", docCols))
                + fill(add, "NEW.account_id", sizeOf("NEW", docCols)) + " END;";
            sql += "CREATE TRIGGER usage_document_delete BEFORE DELETE ON document BEGIN "
                + fill(add, "OLD.account_id", "-" + sizeOf("OLD", docCols) + " - coalesce((SELECT sum"
                                                  + sizeOf("l", lineCols) + " FROM doc_line l WHERE l.document_id = OLD.id), 0)")
                + " END;";
            sql += "CREATE TRIGGER usage_line_insert AFTER INSERT ON doc_line BEGIN UPDATE account_usage SET bytes = bytes + "
                + sizeOf("NEW", lineCols) + " WHERE account_id = " + owner("NEW") + "; END;";
            sql += "CREATE TRIGGER usage_line_update AFTER UPDATE ON doc_line BEGIN UPDATE account_usage SET bytes = bytes - "
                + sizeOf("OLD", lineCols) + " + " + sizeOf("NEW", lineCols) + " WHERE account_id = " + owner("NEW") + "; END;";
            sql += "CREATE TRIGGER usage_line_delete AFTER DELETE ON doc_line BEGIN UPDATE account_usage SET bytes = bytes - "
                + sizeOf("OLD", lineCols) + " WHERE account_id = " + owner("OLD") + "; END;";
            sql += "CREATE TRIGGER usage_module_insert AFTER INSERT ON module BEGIN "
                + fill(add, "NEW.account_id", sizeOf("NEW", moduleCols)) + " END;";
            sql += "CREATE TRIGGER usage_module_update AFTER UPDATE ON module BEGIN "
                + fill(add, "OLD.account_id", "-" + sizeOf("OLD", moduleCols))
                + fill(add, "NEW.account_id", sizeOf("NEW", moduleCols)) + " END;";
            sql += "CREATE TRIGGER usage_module_delete AFTER DELETE ON module BEGIN "
                + fill(add, "OLD.account_id", "-" + sizeOf("OLD", moduleCols)) + " END;";
            tx.script(sql);
        },
        [](sql::Tx& tx) {
            // What the other quotas count, kept on the account's usage row by the writes
            // themselves: a write checks that row, which it holds, instead of counting.
            auto counted = [](const char* table, const char* column, const char* when) {
                const std::string w = when;
                return "CREATE TRIGGER usage_" + std::string(table) + "_count_insert AFTER INSERT ON " + table
                    + (w.empty() ? "" : " WHEN NEW." + w) + " BEGIN INSERT INTO account_usage(account_id, bytes, "
                    + column + ") VALUES (NEW.account_id, 0, 1) ON CONFLICT(account_id) DO UPDATE SET " + column + " = "
                    + column + " + 1; END;\nCREATE TRIGGER usage_" + table + "_count_delete AFTER DELETE ON " + table
                    + (w.empty() ? "" : " WHEN OLD." + w) + " BEGIN UPDATE account_usage SET " + column + " = " + column
                    + " - 1 WHERE account_id = OLD.account_id; END;\n";
            };
            tx.script(R"(
ALTER TABLE account_usage ADD COLUMN documents INTEGER NOT NULL DEFAULT 0;
ALTER TABLE account_usage ADD COLUMN modules INTEGER NOT NULL DEFAULT 0;
ALTER TABLE account_usage ADD COLUMN sub_users INTEGER NOT NULL DEFAULT 0;
INSERT INTO account_usage(account_id, bytes) SELECT id, 0 FROM account WHERE true ON CONFLICT (account_id) DO NOTHING;
UPDATE account_usage SET
  documents = (SELECT count(*) FROM document d WHERE d.account_id = account_usage.account_id),
  modules = (SELECT count(*) FROM module m WHERE m.account_id = account_usage.account_id),
  sub_users = (SELECT count(*) FROM app_user u WHERE u.account_id = account_usage.account_id AND u.is_admin = 0);
)" + counted("document", "documents", "") + counted("module", "modules", "")
                      + counted("app_user", "sub_users", "is_admin = 0"));
        },
        [](sql::Tx& tx) {
            // Numbers are unique per account, not across the service. SQLite cannot drop a
            // column's UNIQUE, so both tables are made anew (the lines' key names the documents)
            // and their indexes and triggers made again as they were. Dropping a table runs no
            // trigger, so the usage rows stay as they are.
            std::vector<std::string> again;
            {
                auto r = tx.q("SELECT sql FROM sqlite_schema WHERE type IN ('index', 'trigger')"
                              " AND tbl_name IN ('document', 'doc_line') AND sql IS NOT NULL ORDER BY type, name");
                while (r->next())
                    again.push_back(r->text(0));
            }
            tx.script("CREATE TABLE document_next (\n  id INTEGER PRIMARY KEY CHECK (id < 2147483648),\n"
                      "  fno TEXT NOT NULL,\n"
                      "  account_id INTEGER NOT NULL REFERENCES account(id) ON DELETE CASCADE,\n"
                      "  module_id INTEGER NOT NULL REFERENCES module(id) ON DELETE CASCADE,\n"
                      "  fuser TEXT NOT NULL DEFAULT '',\n  fname TEXT NOT NULL DEFAULT ''"
                      + columns("f", 1, 28)
                      + ",\n  created_at TEXT NOT NULL DEFAULT '',\n  updated_at TEXT NOT NULL DEFAULT '',\n"
                        "  UNIQUE (account_id, fno)\n) STRICT;\n"
                        "CREATE TABLE doc_line_next (\n"
                        "  document_id INTEGER NOT NULL REFERENCES document_next(id) ON DELETE CASCADE,\n"
                        "  line_no INTEGER NOT NULL CHECK (line_no >= 1)"
                      + columns("txt", 1, 21)
                      + ",\n  PRIMARY KEY (document_id, line_no)\n) STRICT;\n"
                        "INSERT INTO document_next SELECT * FROM document;\n"
                        "INSERT INTO doc_line_next SELECT * FROM doc_line;\n"
                        "DROP TABLE doc_line;\nDROP TABLE document;\n"
                        "ALTER TABLE document_next RENAME TO document;\n"
                        "ALTER TABLE doc_line_next RENAME TO doc_line;\n");
            for (const auto& sql : again)
                tx.script(sql);
        },
    };
}

} // namespace

class SqliteStorage::Pool {
public:
    explicit Pool(std::string path) : path_(std::move(path)), id_(nextPoolId++) {}

    Conn* open()
    {
        auto c = std::make_unique<Conn>();
        if (sqlite3_open_v2(path_.c_str(), &c->db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK)
            fail(c->db, "cannot open " + path_);
        sqlite3_extended_result_codes(c->db, 1);
        sqlite3_busy_timeout(c->db, 10000);
        exec(c->db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
        sqlite3_create_function_v2(c->db, "num", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &sqlNum, nullptr,
                                   nullptr, nullptr);
        std::lock_guard lock(m_);
        all_.push_back(std::move(c));
        return all_.back().get();
    }

    // A connection for one call outside a request; back with give().
    Conn* take()
    {
        {
            std::lock_guard lock(m_);
            if (!free_.empty()) {
                Conn* c = free_.back();
                free_.pop_back();
                return c;
            }
        }
        return open();
    }
    void give(Conn* c)
    {
        std::lock_guard lock(m_);
        free_.push_back(c);
    }

    // The connection of this thread's requests: taken once and kept by the thread for as long as
    // the pool lasts, so that a request takes no lock of the pool. The threads that run requests
    // are few and live long (the server's loops and workers).
    Conn* mine()
    {
        thread_local std::vector<std::pair<uint64_t, Conn*>> kept;  // by pool id: ids are never reused
        for (const auto& [id, c] : kept)
            if (id == id_)
                return c;
        Conn* c = take();
        // A thread that has served many pools (tests) forgets the oldest; its connection stays
        // with its pool, unused, until the pool goes.
        if (kept.size() >= 8)
            kept.erase(kept.begin());
        kept.emplace_back(id_, c);
        return c;
    }

private:
    static inline std::atomic<uint64_t> nextPoolId{1};
    std::string path_;
    const uint64_t id_;
    std::mutex m_;
    std::vector<std::unique_ptr<Conn>> all_;  // every connection, open until the pool goes
    std::vector<Conn*> free_;
};

namespace {

// The connection of the request under way on this thread (beginRequest/endRequest): its reads
// run in one read transaction, so a request takes one snapshot and one read lock of the
// write-ahead log instead of one per query.
struct HeldConnection {
    SqliteStorage::Pool* pool = nullptr;
    Conn* conn = nullptr;
    bool reading = false;  // the read transaction below is open
};
thread_local HeldConnection held;

// A pooled (or the request's held) connection for one call; `write` makes the call one
// IMMEDIATE transaction, so that two writers queue on the busy time-out instead of failing
// half-way. A read on a held connection joins the request's read transaction; a write ends it
// first, so that it writes on the latest data.
class Session {
public:
    Session(SqliteStorage::Pool& pool, bool write) : pool_(pool), write_(write)
    {
        if (held.pool == &pool) {
            if (!held.conn)
                held.conn = pool.mine();
            c_ = held.conn;
            if (write_ && held.reading) {
                held.reading = false;
                c_->controlOrFail("COMMIT");
            } else if (!write_ && sqlite3_get_autocommit(c_->db)) {
                c_->controlOrFail("BEGIN");
                held.reading = true;
            }
        } else {
            owned_ = pool.take();
            c_ = owned_;
        }
        if (write_)
            c_->controlOrFail("BEGIN IMMEDIATE");
    }
    ~Session()
    {
        if (write_ && !committed_)
            c_->control("ROLLBACK");
        if (owned_)
            pool_.give(owned_);
    }
    void commit()
    {
        c_->controlOrFail("COMMIT");
        committed_ = true;
    }
    Conn& conn() { return *c_; }

private:
    SqliteStorage::Pool& pool_;
    Conn* owned_ = nullptr;
    Conn* c_ = nullptr;
    bool write_;
    bool committed_ = false;
};

} // namespace

SqliteStorage::SqliteStorage(const std::string& path) : SqlStorage(kSqlite), pool_(std::make_unique<Pool>(path))
{
    // SQLite keeps process-wide memory statistics behind one mutex that every allocation of
    // every connection takes; with a worker per connection that mutex is where they queue.
    // Only possible before SQLite is first used in the process (otherwise it stays as it is).
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    Conn* c = pool_->open();
    exec(c->db, "BEGIN IMMEDIATE");
    try {
        Tx tx(*c);
        tx.script("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL) STRICT");
        const auto version = static_cast<size_t>(tx.number("SELECT max(version) FROM schema_version").value_or(0));
        const auto steps = migrations();
        for (size_t i = version; i < steps.size(); ++i) {
            steps[i](tx);
            tx.run("INSERT INTO schema_version(version) VALUES (?1)", {i + 1});
        }
        tx.script("DELETE FROM schema_version WHERE version < (SELECT max(version) FROM schema_version)");
        exec(c->db, "COMMIT");
    } catch (...) {
        sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    pool_->give(c);
}

SqliteStorage::~SqliteStorage() = default;

int SqliteStorage::schemaVersion() { return static_cast<int>(migrations().size()); }

void SqliteStorage::beginRequest()
{
    held.pool = pool_.get();
}

void SqliteStorage::endRequest()
{
    // The connection stays with this thread for its next request.
    if (held.conn && !sqlite3_get_autocommit(held.conn->db) && held.conn->control("COMMIT") != SQLITE_DONE)
        held.conn->control("ROLLBACK");
    held = HeldConnection{};
}

void SqliteStorage::transact(bool write, const std::function<void(sql::Tx&)>& body)
{
    Session db(*pool_, write);
    Tx tx(db.conn());
    body(tx);
    if (write && !tx.abandoned)
        db.commit();
}

} // namespace svc
