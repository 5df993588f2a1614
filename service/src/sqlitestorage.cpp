#include "sqlitestorage.h"

#include "countcache.h"
#include "seed.h"
#include "sqlshape.h"

#include "common/numbers.h"
#include "common/text.h"

#include <sqlite3.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace svc {

using namespace sqlshape;

std::string isoUtc(int64_t unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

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

struct Conn {
    sqlite3* db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> cache;  // keyed by the literal's address
    // Statements whose text is built per request (chosen columns, filters), keyed by that text;
    // the shapes a list or statistics page takes are few, so they are prepared once per connection.
    std::unordered_map<std::string, sqlite3_stmt*> built;

    ~Conn()
    {
        for (auto& [k, s] : cache)
            sqlite3_finalize(s);
        for (auto& [k, s] : built)
            sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }
};

// One statement borrowed from its connection's cache; reset and unbound when it goes.
class Stmt {
public:
    Stmt(Conn& c, const char* sql) : db_(c.db)
    {
        auto it = c.cache.find(sql);
        if (it == c.cache.end()) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
                fail(c.db, "prepare");
            it = c.cache.emplace(sql, s).first;
        }
        s_ = it->second;
    }
    ~Stmt()
    {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, int64_t v)
    {
        check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Stmt& bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
    Stmt& bind(int i, bool v) { return bind(i, static_cast<int64_t>(v ? 1 : 0)); }
    Stmt& bind(int i, const std::string& v)
    {
        check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bind(int i, const char* v) { return bind(i, std::string(v)); }

    template <class... A>
    Stmt& binds(const A&... a)
    {
        int i = 0;
        (bind(++i, a), ...);
        return *this;
    }

    // True while there is a row.
    bool step()
    {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(db_, "step");
    }
    // Runs to the end; false when a UNIQUE constraint refused it.
    bool runUnique()
    {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            return true;
        if (sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE)
            return false;
        fail(db_, "step");
    }
    void run() { step(); }
    int stepResult() { return sqlite3_step(s_); }

    int64_t i64(int col) const { return sqlite3_column_int64(s_, col); }
    std::string text(int col) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            fail(db_, "bind");
    }
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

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

// A transaction statement (BEGIN, COMMIT, ROLLBACK) from the connection's cache: requests run
// them every time, and a statement run through sqlite3_exec is parsed every time. Returns
// SQLite's result.
int control(Conn& c, const char* sql)
{
    Stmt s(c, sql);
    return s.stepResult();
}
void controlOrFail(Conn& c, const char* sql)
{
    if (control(c, sql) != SQLITE_DONE)
        fail(c.db, sql);
}

std::string columns(const char* prefix, int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s += std::string(",\n  ") + prefix + std::to_string(i) + " TEXT NOT NULL DEFAULT ''";
    return s;
}

// A fresh install's gallery: a template account owning one public module of each type. Its
// administrator has no password, so nobody signs in as it. Skipped when the login is taken.
void seedTemplates(sqlite3* db)
{
    struct Value {
        std::string text;
        int64_t number = 0;
        bool isText = true;
    };
    auto run = [db](const char* sql, std::initializer_list<Value> values) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            fail(db, "prepare");
        int i = 0;
        for (const auto& v : values) {
            const int rc = v.isText
                ? sqlite3_bind_text(s, ++i, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT)
                : sqlite3_bind_int64(s, ++i, v.number);
            if (rc != SQLITE_OK) {
                sqlite3_finalize(s);
                fail(db, "bind");
            }
        }
        const int rc = sqlite3_step(s);
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            fail(db, "seed");
        return sqlite3_last_insert_rowid(db);
    };
    auto num = [](int64_t n) { return Value{{}, n, false}; };
    const std::string login = seed::kAccountLogin;
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM app_user WHERE login = ?", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, login.c_str(), -1, SQLITE_TRANSIENT);
        const bool exists = sqlite3_step(s) == SQLITE_ROW && sqlite3_column_int64(s, 0) > 0;
        sqlite3_finalize(s);
        if (exists)
            return;
    }
    const std::string stamp = isoUtc(static_cast<int64_t>(std::time(nullptr)));
    const int64_t account = run("INSERT INTO account(status, created_at, updated_at) VALUES ('active', ?, ?)",
                                {{stamp}, {stamp}});
    run("INSERT INTO app_user(account_id, login, display_name, is_admin, created_at, updated_at)"
        " VALUES (?, ?, ?, 1, ?, ?)",
        {num(account), {login}, {login}, {stamp}, {stamp}});
    for (const auto& m : seed::modules()) {
        const int64_t id = run(
            // Module ids start at 1001, so that a fresh install's ids look like the ones it hands out later.
            "INSERT INTO module(id, mjzb, account_id, mtype, mtitle, mclass, mbtn, musers, madmin, mjson, mprint,"
            " mwidth, mheight, gmheight, mselect, is_public, pub_mother, published_at, created_at, updated_at)"
            " VALUES ((SELECT max(1000, coalesce(max(id), 0)) + 1 FROM module), '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
            " ?, ?, 1, ?, ?, ?, ?)",
            {num(account), {m.mtype}, {m.mtitle}, {m.mclass}, {m.mbtn}, {login + ","}, {login}, {m.mjson}, {m.mprint},
             num(m.mwidth), num(m.mheight), num(m.gmheight), {m.mtype == "two" ? R"({"farr":[],"sarr":[]})" : "[]"},
             {m.mother}, {stamp}, {stamp}, {stamp}});
        run("UPDATE module SET mjzb = 'm' || id WHERE id = ?", {num(id)});
    }
}

// Schema steps in order; a database at version N runs the steps after N, each in its own transaction.
std::vector<std::function<void(sqlite3*)>> migrations()
{
    return {
        [](sqlite3* db) {
            exec(db, R"(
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
            exec(db, "CREATE TABLE document (\n  id INTEGER PRIMARY KEY CHECK (id < 2147483648),\n"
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
        [](sqlite3* db) {
            exec(db, seed::kWelcomeLinksSql);
        },
        [](sqlite3* db) { seedTemplates(db); },
        [](sqlite3* db) {
            // Lists and statistics filter by account, module and date: with the account in the
            // index, counting a module's documents reads the index alone instead of every row.
            exec(db, "CREATE INDEX document_account_module_date ON document(account_id, module_id, f1, id)");
        },
        [](sqlite3* db) {
            // A module's documents change only together with its generation (whoever writes, this
            // process or another), so a count made at one generation holds until the next.
            exec(db, R"(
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
        [](sqlite3* db) {
            // The first-use line names the screens as the program shows them (there is no
            // "模板库"); a line the operator changed stays as it is.
            exec(db, seed::kWelcomeFirstUseSql);
        },
        [](sqlite3* db) {
            // Failed sign-ins and password re-checks, counted per key in the database so that
            // every instance over it counts together.
            exec(db, "CREATE TABLE failure_count (key TEXT PRIMARY KEY, failures INTEGER NOT NULL,"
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
            exec(db, sql);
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

    CountCache counts;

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
                controlOrFail(*c_, "COMMIT");
            } else if (!write_ && sqlite3_get_autocommit(c_->db)) {
                controlOrFail(*c_, "BEGIN");
                held.reading = true;
            }
        } else {
            owned_ = pool.take();
            c_ = owned_;
        }
        if (write_)
            controlOrFail(*c_, "BEGIN IMMEDIATE");
    }
    ~Session()
    {
        if (write_ && !committed_)
            control(*c_, "ROLLBACK");
        if (owned_)
            pool_.give(owned_);
    }
    void commit()
    {
        controlOrFail(*c_, "COMMIT");
        committed_ = true;
    }
    Conn& conn() { return *c_; }
    Stmt stmt(const char* sql) { return Stmt(*c_, sql); }

private:
    SqliteStorage::Pool& pool_;
    Conn* owned_ = nullptr;
    Conn* c_ = nullptr;
    bool write_;
    bool committed_ = false;
};

UserRecord readUser(const Stmt& s, int o = 0)
{
    UserRecord u;
    u.id = s.i64(o + 0);
    u.accountId = s.i64(o + 1);
    u.login = s.text(o + 2);
    u.displayName = s.text(o + 3);
    u.email = s.text(o + 4);
    u.isAdmin = s.i64(o + 5) != 0;
    u.rights = s.text(o + 6);
    u.password = {s.text(o + 7), s.text(o + 8), s.text(o + 9)};
    u.reset = {s.text(o + 10), s.text(o + 11), s.text(o + 12)};
    u.resetExpires = s.i64(o + 13);
    u.resetSentAt = s.i64(o + 14);
    u.accountActive = s.text(o + 17) == "active";
    return u;
}

#define USER_SELECT                                                                                                 \
    "SELECT u.id, u.account_id, u.login, u.display_name, u.email, u.is_admin, u.rights, u.pwd_salt, u.pwd_hash,"    \
    " u.pwd_params, u.reset_salt, u.reset_hash, u.reset_params, u.reset_expires, u.reset_sent_at,"                  \
    " u.failed_logins, u.locked_until, a.status FROM app_user u JOIN account a ON a.id = u.account_id "

std::optional<UserRecord> oneUser(Stmt& s)
{
    if (!s.step())
        return std::nullopt;
    return readUser(s);
}

} // namespace

SqliteStorage::SqliteStorage(const std::string& path) : pool_(std::make_unique<Pool>(path))
{
    // SQLite keeps process-wide memory statistics behind one mutex that every allocation of
    // every connection takes; with a worker per connection that mutex is where they queue.
    // Only possible before SQLite is first used in the process (otherwise it stays as it is).
    static std::once_flag configured;
    std::call_once(configured, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    Conn* c = pool_->open();
    exec(c->db, "BEGIN IMMEDIATE");
    try {
        exec(c->db, "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL) STRICT");
        int64_t version = 0;
        {
            Stmt s(*c, "SELECT max(version) FROM schema_version");
            if (s.step())
                version = s.i64(0);
        }
        const auto steps = migrations();
        for (size_t i = static_cast<size_t>(version); i < steps.size(); ++i) {
            steps[i](c->db);
            Stmt s(*c, "INSERT INTO schema_version(version) VALUES (?)");
            s.binds(static_cast<int64_t>(i + 1)).run();
        }
        exec(c->db, "DELETE FROM schema_version WHERE version < (SELECT max(version) FROM schema_version)");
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
    if (held.conn && !sqlite3_get_autocommit(held.conn->db) && control(*held.conn, "COMMIT") != SQLITE_DONE)
        control(*held.conn, "ROLLBACK");
    held = HeldConnection{};
}

std::map<std::string, std::string> SqliteStorage::settings()
{
    Session db(*pool_, false);
    auto s = db.stmt("SELECT key, value FROM setting");
    std::map<std::string, std::string> m;
    while (s.step())
        m[s.text(0)] = s.text(1);
    return m;
}

void SqliteStorage::putSetting(const std::string& key, const std::string& value)
{
    Session db(*pool_, true);
    db.stmt("INSERT INTO setting(key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value")
        .binds(key, value)
        .run();
    db.commit();
}

std::vector<std::string> SqliteStorage::rightNames()
{
    Session db(*pool_, false);
    auto s = db.stmt("SELECT name FROM right_name ORDER BY code");
    std::vector<std::string> v;
    while (s.step())
        v.push_back(s.text(0));
    return v;
}

std::vector<WelcomeLink> SqliteStorage::welcomeLinks(const std::string& channel)
{
    Session db(*pool_, false);
    auto s = db.stmt("SELECT atitle, aurl, acolor, fontjia, isbold, ishang FROM welcome_link"
                     " WHERE channel = '' OR channel = ? ORDER BY sort_key, id");
    s.binds(channel);
    std::vector<WelcomeLink> v;
    while (s.step())
        v.push_back({s.text(0), s.text(1), s.text(2), s.i64(3), s.i64(4) != 0, s.i64(5) != 0});
    return v;
}

std::optional<UserRecord> SqliteStorage::userByLogin(const std::string& login)
{
    Session db(*pool_, false);
    auto s = db.stmt(USER_SELECT "WHERE u.login = ?");
    s.binds(login);
    return oneUser(s);
}

std::optional<UserRecord> SqliteStorage::userInAccount(int64_t accountId, int64_t userId)
{
    Session db(*pool_, false);
    auto s = db.stmt(USER_SELECT "WHERE u.account_id = ? AND u.id = ?");
    s.binds(accountId, userId);
    return oneUser(s);
}

std::optional<UserRecord> SqliteStorage::userInAccountByLogin(int64_t accountId, const std::string& login)
{
    Session db(*pool_, false);
    auto s = db.stmt(USER_SELECT "WHERE u.account_id = ? AND u.login = ?");
    s.binds(accountId, login);
    return oneUser(s);
}

namespace {

bool insertUser(Session& db, int64_t accountId, const NewUser& u, bool admin, const std::string& stamp)
{
    return db
        .stmt("INSERT INTO app_user(account_id, login, display_name, email, is_admin, rights, pwd_salt, pwd_hash,"
              " pwd_params, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .binds(accountId, u.login, u.displayName, u.email, admin, u.rights, u.password.salt, u.password.hash,
               u.password.params, stamp, stamp)
        .runUnique();
}

} // namespace

std::optional<int64_t> SqliteStorage::createAccount(const NewUser& admin, int64_t now)
{
    Session db(*pool_, true);
    const std::string stamp = isoUtc(now);
    db.stmt("INSERT INTO account(status, created_at, updated_at) VALUES ('active', ?, ?)").binds(stamp, stamp).run();
    const int64_t accountId = sqlite3_last_insert_rowid(db.conn().db);
    if (!insertUser(db, accountId, admin, true, stamp))
        return std::nullopt;  // rolled back with the account
    db.commit();
    return accountId;
}

std::optional<int64_t> SqliteStorage::addSubUser(int64_t accountId, const NewUser& user, int64_t now)
{
    Session db(*pool_, true);
    if (!insertUser(db, accountId, user, false, isoUtc(now)))
        return std::nullopt;
    const int64_t id = sqlite3_last_insert_rowid(db.conn().db);
    db.commit();
    return id;
}

std::vector<UserRecord> SqliteStorage::subUsers(int64_t accountId)
{
    Session db(*pool_, false);
    auto s = db.stmt(USER_SELECT "WHERE u.account_id = ? AND u.is_admin = 0 ORDER BY u.id");
    s.binds(accountId);
    std::vector<UserRecord> v;
    while (s.step())
        v.push_back(readUser(s));
    return v;
}

bool SqliteStorage::updateSubUser(int64_t accountId, int64_t userId, const std::string& displayName,
                                  const std::string& rights, const Verifier* password, int64_t now)
{
    Session db(*pool_, true);
    const std::string stamp = isoUtc(now);
    db.stmt("UPDATE app_user SET display_name = ?, rights = ?, updated_at = ?"
            " WHERE account_id = ? AND id = ? AND is_admin = 0")
        .binds(displayName, rights, stamp, accountId, userId)
        .run();
    if (sqlite3_changes(db.conn().db) != 1)
        return false;
    if (password) {
        db.stmt("UPDATE app_user SET pwd_salt = ?, pwd_hash = ?, pwd_params = ?, failed_logins = 0,"
                " locked_until = 0 WHERE id = ?")
            .binds(password->salt, password->hash, password->params, userId)
            .run();
        db.stmt("DELETE FROM login_token WHERE user_id = ?").binds(userId).run();
    }
    db.commit();
    return true;
}

bool SqliteStorage::deleteSubUser(int64_t accountId, int64_t userId)
{
    Session db(*pool_, true);
    // Tokens go with the row (ON DELETE CASCADE).
    db.stmt("DELETE FROM app_user WHERE account_id = ? AND id = ? AND is_admin = 0").binds(accountId, userId).run();
    const bool gone = sqlite3_changes(db.conn().db) == 1;
    db.commit();
    return gone;
}

bool SqliteStorage::startAttempt(const std::string& key, const AttemptRule& rule, int64_t now)
{
    Session db(*pool_, true);
    bool counted = false;
    {
        static const std::string sql = startAttemptSql(kSqlite);
        auto q = db.stmt(sql.c_str());
        q.binds(key, now, now - rule.forgetAfter, static_cast<int64_t>(rule.freeFailures), rule.firstDelay,
                rule.maxDelay);
        counted = q.step();
    }
    // Counts nobody has added to for a day go, so that the table does not grow without end.
    db.stmt("DELETE FROM failure_count WHERE last_at < ?").binds(std::min(now - rule.forgetAfter, now - 24 * 3600)).run();
    db.commit();
    return counted;
}

void SqliteStorage::forgiveFailure(const std::string& key)
{
    Session db(*pool_, true);
    db.stmt("UPDATE failure_count SET failures = failures - 1 WHERE key = ? AND failures > 0").binds(key).run();
    db.commit();
}

void SqliteStorage::clearFailures(const std::string& key)
{
    Session db(*pool_, true);
    db.stmt("DELETE FROM failure_count WHERE key = ?").binds(key).run();
    db.commit();
}

bool SqliteStorage::allowEvent(const std::string& key, int limit, int64_t window, int64_t now)
{
    Session db(*pool_, true);
    int64_t events = 0;
    {
        static const std::string sql = allowEventSql(kSqlite);
        auto q = db.stmt(sql.c_str());
        q.binds(key, now, now - window, static_cast<int64_t>(limit));
        if (q.step())
            events = q.i64(0);
    }
    db.stmt("DELETE FROM event_window WHERE window_start < ?").binds(now - sqlshape::kEventWindowKept).run();
    db.commit();
    return events <= limit;
}

AccountUsage SqliteStorage::accountUsage(int64_t accountId)
{
    Session db(*pool_, false);
    AccountUsage u;
    auto count = [&](const char* sql, int64_t& out) {
        auto q = db.stmt(sql);
        q.binds(accountId);
        if (q.step())
            out = q.i64(0);
    };
    count("SELECT count(*) FROM document WHERE account_id = ?", u.documents);
    count("SELECT count(*) FROM module WHERE account_id = ?", u.modules);
    count("SELECT count(*) FROM app_user WHERE account_id = ? AND is_admin = 0", u.subUsers);
    count("SELECT coalesce(max(bytes), 0) FROM account_usage WHERE account_id = ?", u.bytes);
    return u;
}

void SqliteStorage::changePassword(int64_t userId, const Verifier& password, const std::string& email,
                                   const std::string& keepTokenHash, int64_t now)
{
    Session db(*pool_, true);
    db.stmt("UPDATE app_user SET pwd_salt = ?, pwd_hash = ?, pwd_params = ?, email = ?, reset_salt = '',"
            " reset_hash = '', reset_params = '', reset_expires = 0, updated_at = ? WHERE id = ?")
        .binds(password.salt, password.hash, password.params, email, isoUtc(now), userId)
        .run();
    db.stmt("DELETE FROM login_token WHERE user_id = ? AND token_hash <> ?").binds(userId, keepTokenHash).run();
    db.commit();
}

bool SqliteStorage::startRecovery(int64_t userId, const Verifier& temporary, int64_t expiresAt, int64_t notBefore,
                                  const MailMessage& mail, int64_t now)
{
    Session db(*pool_, true);
    db.stmt("UPDATE app_user SET reset_salt = ?, reset_hash = ?, reset_params = ?, reset_expires = ?,"
            " reset_sent_at = ? WHERE id = ? AND reset_sent_at <= ?")
        .binds(temporary.salt, temporary.hash, temporary.params, expiresAt, now, userId, notBefore)
        .run();
    if (sqlite3_changes(db.conn().db) != 1)
        return false;
    db.stmt("INSERT INTO mail_outbox(to_addr, subject, body, created_at) VALUES (?, ?, ?, ?)")
        .binds(mail.to, mail.subject, mail.body, isoUtc(now))
        .run();
    db.commit();
    return true;
}

void SqliteStorage::openSession(int64_t userId, bool resetUsed, const std::string& tokenHash, int64_t now,
                                int64_t expiresAt)
{
    Session db(*pool_, true);
    if (resetUsed) {
        db.stmt("UPDATE app_user SET pwd_salt = reset_salt, pwd_hash = reset_hash, pwd_params = reset_params,"
                " reset_salt = '', reset_hash = '', reset_params = '', reset_expires = 0, updated_at = ?"
                " WHERE id = ? AND reset_hash <> ''")
            .binds(isoUtc(now), userId)
            .run();
        // The recovery password replaces a password someone else may have known: every earlier
        // sign-in ends with it.
        db.stmt("DELETE FROM login_token WHERE user_id = ?").binds(userId).run();
    }
    // Stale rows of this user go on the way, so the table does not grow without end.
    db.stmt("DELETE FROM login_token WHERE user_id = ? AND expires_at <= ?").binds(userId, now).run();
    db.stmt("INSERT INTO login_token(token_hash, user_id, created_at, last_used_at, expires_at) VALUES (?, ?, ?, ?, ?)")
        .binds(tokenHash, userId, now, now, expiresAt)
        .run();
    db.commit();
}

std::optional<std::pair<TokenRecord, UserRecord>> SqliteStorage::tokenOwner(const std::string& hash)
{
    Session db(*pool_, false);
    auto s = db.stmt("SELECT t.user_id, t.created_at, t.last_used_at, t.expires_at, u.id, u.account_id, u.login,"
                     " u.display_name, u.email, u.is_admin, u.rights, u.pwd_salt, u.pwd_hash, u.pwd_params,"
                     " u.reset_salt, u.reset_hash, u.reset_params, u.reset_expires, u.reset_sent_at,"
                     " u.failed_logins, u.locked_until, a.status FROM login_token t"
                     " JOIN app_user u ON u.id = t.user_id JOIN account a ON a.id = u.account_id"
                     " WHERE t.token_hash = ?");
    s.binds(hash);
    if (!s.step())
        return std::nullopt;
    TokenRecord t{s.i64(0), s.i64(1), s.i64(2), s.i64(3)};
    return std::make_pair(t, readUser(s, 4));
}

void SqliteStorage::touchToken(const std::string& hash, int64_t now)
{
    Session db(*pool_, true);
    db.stmt("UPDATE login_token SET last_used_at = ? WHERE token_hash = ?").binds(now, hash).run();
    db.commit();
}

void SqliteStorage::dropToken(const std::string& hash)
{
    Session db(*pool_, true);
    db.stmt("DELETE FROM login_token WHERE token_hash = ?").binds(hash).run();
    db.commit();
}

// ---------------------------------------------------------------- modules and documents

namespace {

#define MODULE_SELECT                                                                                               \
    "SELECT id, account_id, mjzb, mtype, mtitle, mclass, mbtn, musers, madmin, mjson, mprint, mwidth, mheight,"     \
    " gmheight, mselect, is_public, pub_mother, pub_url FROM module "

// The same columns with the head's only (see Storage::ModuleParts): the texts after madmin are
// not read, nor the pages they overflow into.
#define MODULE_HEAD_SELECT                                                                                          \
    "SELECT id, account_id, mjzb, mtype, mtitle, mclass, mbtn, musers, madmin, '', '', 0, 0, 0, '', 0, '', ''"     \
    " FROM module "

ModuleRecord readModule(const Stmt& s)
{
    ModuleRecord m;
    m.id = s.i64(0);
    m.accountId = s.i64(1);
    m.mjzb = s.text(2);
    m.mtype = s.text(3);
    m.mtitle = s.text(4);
    m.mclass = s.text(5);
    m.mbtn = s.text(6);
    m.musers = s.text(7);
    m.madmin = s.text(8);
    m.mjson = s.text(9);
    m.mprint = s.text(10);
    m.mwidth = s.i64(11);
    m.mheight = s.i64(12);
    m.gmheight = s.i64(13);
    m.mselect = s.text(14);
    m.isPublic = s.i64(15) != 0;
    m.pubMother = s.text(16);
    m.pubUrl = s.text(17);
    return m;
}

std::string placeholders(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += i ? ", ?" : "?";
    return s;
}

// Statements whose text is made here from the compiled names above. They are kept once per
// process, so that their addresses can key the connection's statement cache.
const char* insertDocumentSql()
{
    static const std::string sql = "INSERT INTO document(fno, account_id, module_id, fuser, fname, "
        + joined("", headColumns().data(), 28) + ", created_at, updated_at) VALUES (" + placeholders(35) + ")";
    return sql.c_str();
}

const char* updateDocumentSql()
{
    static const std::string sql = "UPDATE document SET " + joined("", headColumns().data(), 28, " = ?")
        + ", updated_at = ? WHERE account_id = ? AND module_id = ? AND fno = ?";
    return sql.c_str();
}

const char* selectDocumentSql()
{
    static const std::string sql = "SELECT id, module_id, fno, fuser, fname, " + joined("", headColumns().data(), 28)
        + " FROM document WHERE account_id = ? AND module_id = ? AND fno = ?";
    return sql.c_str();
}

const char* insertLineSql()
{
    static const std::string sql = "INSERT INTO doc_line(document_id, line_no, " + joined("", lineColumns().data(), 21)
        + ") VALUES (" + placeholders(23) + ")";
    return sql.c_str();
}

const char* selectLinesSql()
{
    static const std::string sql = "SELECT " + joined("", lineColumns().data(), 21)
        + " FROM doc_line WHERE document_id = ? ORDER BY line_no";
    return sql.c_str();
}

void insertLines(Session& db, int64_t documentId, const std::vector<DocumentLine>& lines)
{
    int64_t no = 0;
    for (const auto& line : lines) {
        auto s = db.stmt(insertLineSql());
        s.bind(1, documentId).bind(2, ++no);
        for (int i = 0; i < 21; ++i)
            s.bind(3 + i, line[static_cast<size_t>(i)]);
        s.run();
    }
}

// A statement of a shape that varies with the request (the chosen columns); its text still names
// only compiled columns. Kept in its connection's cache of built statements, which is emptied
// when it grows past a bound.
class OneShot {
public:
    OneShot(Conn& c, const std::string& sql) : db_(c.db)
    {
        constexpr size_t kBuiltMax = 256;
        auto it = c.built.find(sql);
        if (it == c.built.end()) {
            if (c.built.size() >= kBuiltMax) {
                for (auto& [k, st] : c.built)
                    sqlite3_finalize(st);
                c.built.clear();
            }
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v3(c.db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
                fail(c.db, "prepare");
            it = c.built.emplace(sql, st).first;
        }
        s_ = it->second;
    }
    ~OneShot()
    {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    OneShot(const OneShot&) = delete;
    OneShot& operator=(const OneShot&) = delete;

    void bind(int i, int64_t v)
    {
        if (sqlite3_bind_int64(s_, i, v) != SQLITE_OK)
            fail(db_, "bind");
    }
    void bind(int i, const std::string& v)
    {
        if (sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            fail(db_, "bind");
    }
    bool step()
    {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(db_, "step");
    }
    std::string text(int col) const
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }
    int64_t i64(int col) const { return sqlite3_column_int64(s_, col); }
    double real(int col) const { return sqlite3_column_double(s_, col); }

private:
    sqlite3* db_;
    sqlite3_stmt* s_ = nullptr;
};

std::vector<std::vector<std::string>> choices(Session& db, const std::string& from, const std::string& prefix,
                                              const std::vector<std::string>& names, int64_t accountId,
                                              int64_t moduleId, const std::string& contains, int limit)
{
    std::vector<std::vector<std::string>> rows;
    if (names.empty())
        return rows;
    OneShot s(db.conn(), sqlshape::choicesSql(from, prefix, names, sqlshape::kSqlite));
    s.bind(1, accountId);
    s.bind(2, moduleId);
    s.bind(3, containsPattern(contains));
    s.bind(4, static_cast<int64_t>(limit));
    while (s.step()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < names.size(); ++i)
            row.push_back(s.text(static_cast<int>(i)));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

std::vector<ModuleRecord> SqliteStorage::modulesOfAccount(int64_t accountId, ModuleParts parts)
{
    Session db(*pool_, false);
    auto s = db.stmt(parts == ModuleParts::Head ? MODULE_HEAD_SELECT "WHERE account_id = ? ORDER BY id"
                                                : MODULE_SELECT "WHERE account_id = ? ORDER BY id");
    s.binds(accountId);
    std::vector<ModuleRecord> v;
    while (s.step())
        v.push_back(readModule(s));
    return v;
}

std::vector<std::string> SqliteStorage::accountLogins(int64_t accountId)
{
    Session db(*pool_, false);
    auto s = db.stmt("SELECT login FROM app_user WHERE account_id = ? ORDER BY is_admin DESC, id");
    s.binds(accountId);
    std::vector<std::string> v;
    while (s.step())
        v.push_back(s.text(0));
    return v;
}

std::vector<ModuleRecord> SqliteStorage::publicModules()
{
    Session db(*pool_, false);
    auto s = db.stmt(MODULE_SELECT "WHERE is_public = 1 ORDER BY published_at, id");
    std::vector<ModuleRecord> v;
    while (s.step())
        v.push_back(readModule(s));
    return v;
}

std::optional<ModuleRecord> SqliteStorage::publicModule(const std::string& mjzb)
{
    Session db(*pool_, false);
    auto s = db.stmt(MODULE_SELECT "WHERE mjzb = ? AND is_public = 1");
    s.binds(mjzb);
    if (!s.step())
        return std::nullopt;
    return readModule(s);
}

std::optional<ModuleRecord> SqliteStorage::moduleInAccount(int64_t accountId, const std::string& mjzb,
                                                           ModuleParts parts)
{
    Session db(*pool_, false);
    auto s = db.stmt(parts == ModuleParts::Head ? MODULE_HEAD_SELECT "WHERE account_id = ? AND mjzb = ?"
                                                : MODULE_SELECT "WHERE account_id = ? AND mjzb = ?");
    s.binds(accountId, mjzb);
    if (!s.step())
        return std::nullopt;
    return readModule(s);
}

ModuleRecord SqliteStorage::insertModule(const ModuleRecord& m, const std::string& sourceMjzb, const std::string& by,
                                         int64_t now)
{
    Session db(*pool_, true);
    const std::string stamp = isoUtc(now);
    // Writers queue on the IMMEDIATE transaction, so the placeholder id is never seen by another.
    db.stmt("INSERT INTO module(mjzb, account_id, mtype, mtitle, mclass, mbtn, musers, madmin, mjson, mprint, mwidth,"
            " mheight, gmheight, mselect, source_mjzb, updated_by, created_at, updated_at)"
            " VALUES ('', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .binds(m.accountId, m.mtype, m.mtitle, m.mclass, m.mbtn, m.musers, m.madmin, m.mjson, m.mprint, m.mwidth,
               m.mheight, m.gmheight, m.mselect, sourceMjzb, by, stamp, stamp)
        .run();
    ModuleRecord out = m;
    out.id = sqlite3_last_insert_rowid(db.conn().db);
    out.mjzb = "m" + std::to_string(out.id);
    out.isPublic = false;
    out.pubMother.clear();
    out.pubUrl.clear();
    db.stmt("UPDATE module SET mjzb = ? WHERE id = ?").binds(out.mjzb, out.id).run();
    db.commit();
    return out;
}

bool SqliteStorage::deleteModule(int64_t accountId, const std::string& mjzb)
{
    Session db(*pool_, true);
    // Documents and their lines go with it (ON DELETE CASCADE).
    db.stmt("DELETE FROM module WHERE account_id = ? AND mjzb = ?").binds(accountId, mjzb).run();
    const bool gone = sqlite3_changes(db.conn().db) == 1;
    db.commit();
    return gone;
}

bool SqliteStorage::setModulePublic(int64_t accountId, const std::string& mjzb, bool isPublic,
                                    const std::string& mother, const std::string& url, int64_t now)
{
    Session db(*pool_, true);
    if (isPublic)
        db.stmt("UPDATE module SET is_public = 1, pub_mother = ?, pub_url = ?,"
                " published_at = CASE WHEN is_public = 1 THEN published_at ELSE ? END, updated_at = ?"
                " WHERE account_id = ? AND mjzb = ?")
            .binds(mother, url, isoUtc(now), isoUtc(now), accountId, mjzb)
            .run();
    else
        db.stmt("UPDATE module SET is_public = 0, updated_at = ? WHERE account_id = ? AND mjzb = ?")
            .binds(isoUtc(now), accountId, mjzb)
            .run();
    const bool found = sqlite3_changes(db.conn().db) == 1;
    db.commit();
    return found;
}

bool SqliteStorage::updateModuleLayout(const ModuleRecord& m, const std::string& by, int64_t now)
{
    Session db(*pool_, true);
    db.stmt("UPDATE module SET mtitle = ?, mclass = ?, mbtn = ?, musers = ?, madmin = ?, mjson = ?, mwidth = ?,"
            " mheight = ?, gmheight = ?, updated_by = ?, updated_at = ? WHERE account_id = ? AND mjzb = ?")
        .binds(m.mtitle, m.mclass, m.mbtn, m.musers, m.madmin, m.mjson, m.mwidth, m.mheight, m.gmheight, by,
               isoUtc(now), m.accountId, m.mjzb)
        .run();
    const bool found = sqlite3_changes(db.conn().db) == 1;
    db.commit();
    return found;
}

bool SqliteStorage::updateModulePrint(int64_t accountId, const std::string& mjzb, const std::string& mprint,
                                      const std::string& by, int64_t now)
{
    Session db(*pool_, true);
    db.stmt("UPDATE module SET mprint = ?, updated_by = ?, updated_at = ? WHERE account_id = ? AND mjzb = ?")
        .binds(mprint, by, isoUtc(now), accountId, mjzb)
        .run();
    const bool found = sqlite3_changes(db.conn().db) == 1;
    db.commit();
    return found;
}

std::optional<DocumentRecord> SqliteStorage::documentInModule(int64_t accountId, int64_t moduleId,
                                                              const std::string& fno)
{
    Session db(*pool_, false);
    auto s = db.stmt(selectDocumentSql());
    s.binds(accountId, moduleId, fno);
    if (!s.step())
        return std::nullopt;
    DocumentRecord d;
    d.id = s.i64(0);
    d.moduleId = s.i64(1);
    d.fno = s.text(2);
    d.fuser = s.text(3);
    d.fname = s.text(4);
    for (int i = 0; i < 28; ++i)
        d.f[static_cast<size_t>(i)] = s.text(5 + i);
    return d;
}

std::vector<DocumentLine> SqliteStorage::documentLines(int64_t documentId)
{
    Session db(*pool_, false);
    auto s = db.stmt(selectLinesSql());
    s.binds(documentId);
    std::vector<DocumentLine> v;
    while (s.step()) {
        DocumentLine l;
        for (int i = 0; i < 21; ++i)
            l[static_cast<size_t>(i)] = s.text(i);
        v.push_back(std::move(l));
    }
    return v;
}

std::optional<int64_t> SqliteStorage::insertDocument(int64_t accountId, const DocumentRecord& d,
                                                     const std::vector<DocumentLine>* lines, int64_t now)
{
    Session db(*pool_, true);
    const std::string stamp = isoUtc(now);
    {
        auto s = db.stmt(insertDocumentSql());
        s.bind(1, d.fno).bind(2, accountId).bind(3, d.moduleId).bind(4, d.fuser).bind(5, d.fname);
        for (int i = 0; i < 28; ++i)
            s.bind(6 + i, d.f[static_cast<size_t>(i)]);
        s.bind(34, stamp).bind(35, stamp);
        if (!s.runUnique())
            return std::nullopt;
    }
    const int64_t id = sqlite3_last_insert_rowid(db.conn().db);
    if (lines)
        insertLines(db, id, *lines);
    db.commit();
    return id;
}

bool SqliteStorage::updateDocument(int64_t accountId, int64_t moduleId, const std::string& fno,
                                   const std::array<std::string, 28>& f, const std::vector<DocumentLine>* lines,
                                   int64_t now)
{
    Session db(*pool_, true);
    {
        auto s = db.stmt(updateDocumentSql());
        for (int i = 0; i < 28; ++i)
            s.bind(1 + i, f[static_cast<size_t>(i)]);
        s.bind(29, isoUtc(now)).bind(30, accountId).bind(31, moduleId).bind(32, fno);
        s.run();
    }
    if (sqlite3_changes(db.conn().db) != 1)
        return false;
    if (lines) {
        int64_t id = 0;
        {
            auto s = db.stmt("SELECT id FROM document WHERE account_id = ? AND module_id = ? AND fno = ?");
            s.binds(accountId, moduleId, fno);
            if (!s.step())
                return false;
            id = s.i64(0);
        }
        db.stmt("DELETE FROM doc_line WHERE document_id = ?").binds(id).run();
        insertLines(db, id, *lines);
    }
    db.commit();
    return true;
}

std::vector<std::vector<std::string>> SqliteStorage::headChoices(int64_t accountId, int64_t moduleId,
                                                                 const std::vector<int>& fields,
                                                                 const std::string& contains, int limit)
{
    Session db(*pool_, false);
    return choices(db, "FROM document d", "d.", pick(headColumns(), fields), accountId, moduleId, contains, limit);
}

std::vector<std::vector<std::string>> SqliteStorage::lineChoices(int64_t accountId, int64_t moduleId,
                                                                 const std::vector<int>& columns,
                                                                 const std::string& contains, int limit)
{
    Session db(*pool_, false);
    return choices(db, "FROM doc_line l JOIN document d ON d.id = l.document_id", "l.", pick(lineColumns(), columns),
                   accountId, moduleId, contains, limit);
}

namespace {

using sqlshape::Where;

void bindWhere(OneShot& s, const DocumentFilter& f, const Where& w)
{
    s.bind(1, f.accountId);
    s.bind(2, f.moduleId);
    for (size_t i = 0; i < w.texts.size(); ++i)
        s.bind(static_cast<int>(i + 3), w.texts[i]);
}

} // namespace

std::pair<int64_t, double> SqliteStorage::countDocuments(const DocumentFilter& filter, int sumField)
{
    Session db(*pool_, false);
    const Where w = whereOf(filter, false, sqlshape::kSqlite);
    const std::string sum =
        sumField >= 0 ? numSum(sqlshape::kSqlite, "d." + headColumns().at(static_cast<size_t>(sumField))) : "0";
    const std::string sql = "SELECT count(*), " + sum + " FROM document d" + w.sql;
    // The generation and the count come from one snapshot of the file.
    // (A request's held connection is already in one.)
    struct ReadSnapshot {
        sqlite3* db;
        bool own;
        explicit ReadSnapshot(sqlite3* d) : db(d), own(sqlite3_get_autocommit(d) != 0)
        {
            if (own)
                exec(db, "BEGIN");
        }
        ~ReadSnapshot()
        {
            if (own)
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    } snapshot(db.conn().db);
    int64_t gen = 0;
    {
        auto g = db.stmt("SELECT gen FROM module_gen WHERE module_id = ?");
        g.bind(1, filter.moduleId);
        if (g.step())
            gen = g.i64(0);
    }
    std::string key = sql + '\x1f' + std::to_string(filter.accountId) + '\x1f' + std::to_string(filter.moduleId) + '\x1f'
        + std::to_string(gen);
    for (const auto& t : w.texts)
        key += '\x1f' + std::to_string(t.size()) + ':' + t;
    return pool_->counts.get(key, [&] {
        OneShot s(db.conn(), sql);
        bindWhere(s, filter, w);
        std::pair<int64_t, double> result{0, 0.0};
        if (s.step())
            result = {s.i64(0), s.real(1)};
        return result;
    });
}

std::vector<DocumentRecord> SqliteStorage::documentPage(const DocumentFilter& filter, bool ascending, int64_t offset,
                                                        int64_t limit)
{
    Session db(*pool_, false);
    const Where w = whereOf(filter, false, sqlshape::kSqlite);
    const std::string order = ascending ? " ORDER BY d.f1, d.id" : " ORDER BY d.f1 DESC, d.id DESC";
    OneShot s(db.conn(), "SELECT d.id, d.module_id, d.fno, d.fuser, d.fname, "
                                + joined("d.", headColumns().data(), 28) + " FROM document d" + w.sql + order
                                + " LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset));
    bindWhere(s, filter, w);
    std::vector<DocumentRecord> rows;
    while (s.step()) {
        DocumentRecord d;
        d.id = s.i64(0);
        d.moduleId = s.i64(1);
        d.fno = s.text(2);
        d.fuser = s.text(3);
        d.fname = s.text(4);
        for (int i = 0; i < 28; ++i)
            d.f[static_cast<size_t>(i)] = s.text(5 + i);
        rows.push_back(std::move(d));
    }
    return rows;
}

bool SqliteStorage::deleteDocument(int64_t accountId, int64_t moduleId, const std::string& fno)
{
    Session db(*pool_, true);
    // Lines go with it (ON DELETE CASCADE).
    db.stmt("DELETE FROM document WHERE account_id = ? AND module_id = ? AND fno = ?").binds(accountId, moduleId, fno).run();
    const bool gone = sqlite3_changes(db.conn().db) == 1;
    db.commit();
    return gone;
}

bool SqliteStorage::insertDocuments(int64_t accountId, std::vector<DocumentRecord>& docs,
                                    const std::function<std::string()>& newNumber, int64_t now)
{
    constexpr int kTries = 20;
    Session db(*pool_, true);
    const std::string stamp = isoUtc(now);
    for (auto& d : docs) {
        bool stored = false;
        // A refused INSERT undoes only itself, so the rows before it stay in the transaction.
        for (int attempt = 0; attempt < kTries && !stored; ++attempt) {
            d.fno = newNumber();
            auto s = db.stmt(insertDocumentSql());
            s.bind(1, d.fno).bind(2, accountId).bind(3, d.moduleId).bind(4, d.fuser).bind(5, d.fname);
            for (int i = 0; i < 28; ++i)
                s.bind(6 + i, d.f[static_cast<size_t>(i)]);
            s.bind(34, stamp).bind(35, stamp);
            stored = s.runUnique();
        }
        if (!stored)
            return false;
    }
    db.commit();
    return true;
}

bool SqliteStorage::updateModuleSelect(int64_t accountId, const std::string& mjzb, const std::string& mselect,
                                       int64_t now)
{
    Session db(*pool_, true);
    db.stmt("UPDATE module SET mselect = ?, updated_at = ? WHERE account_id = ? AND mjzb = ?")
        .binds(mselect, isoUtc(now), accountId, mjzb)
        .run();
    const bool found = sqlite3_changes(db.conn().db) == 1;
    db.commit();
    return found;
}

std::vector<StatRow> SqliteStorage::statistics(const DocumentFilter& filter, bool lines,
                                               const std::vector<StatColumn>& groups,
                                               const std::vector<StatColumn>& sums, int limit)
{
    Session db(*pool_, false);
    const Where w = whereOf(filter, lines, sqlshape::kSqlite);
    OneShot s(db.conn(), sqlshape::statisticsSql(sqlshape::kSqlite, w, lines, groups, sums, limit));
    bindWhere(s, filter, w);
    std::vector<StatRow> rows;
    while (s.step()) {
        StatRow r;
        for (size_t i = 0; i < groups.size(); ++i)
            r.groups.push_back(s.text(static_cast<int>(i)));
        for (size_t i = 0; i < sums.size(); ++i)
            r.sums.push_back(s.real(static_cast<int>(groups.size() + i)));
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace svc
