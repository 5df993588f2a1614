#include "pgstorage.h"

#include "countcache.h"
#include "seed.h"
#include "sqlitestorage.h"
#include "sqlshape.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>

namespace svc {

using namespace sqlshape;

bool isPostgresTarget(const std::string& db)
{
    if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0)
        return true;
    // A key=value connection string: "host=... dbname=...". A file name holds no "dbname=".
    return db.find("dbname=") != std::string::npos || db.rfind("host=", 0) == 0 || db.rfind("service=", 0) == 0;
}

namespace {

// A failed statement. `lost`: the connection is gone (the server ended it or the network broke);
// `retryable`: the server undid the transaction because of a concurrent one (serialization
// failure, deadlock), so running it again is safe.
struct PgFailure : std::runtime_error {
    PgFailure(const std::string& what, std::string state, bool connectionLost)
        : std::runtime_error(what), sqlstate(std::move(state)), lost(connectionLost)
    {
    }
    std::string sqlstate;
    bool lost;
    bool retryable() const { return sqlstate == "40001" || sqlstate == "40P01"; }
};

struct PgConn {
    PGconn* c = nullptr;
    std::unordered_map<std::string, std::string> prepared;  // statement text -> name
    ~PgConn()
    {
        if (c)
            PQfinish(c);
    }
    bool ok() const { return c && PQstatus(c) == CONNECTION_OK; }
};

std::unique_ptr<PgConn> connect(const std::string& conninfo)
{
    auto conn = std::make_unique<PgConn>();
    conn->c = PQconnectdb(conninfo.c_str());
    if (!conn->ok())
        throw PgFailure(std::string("cannot connect to PostgreSQL: ") + (conn->c ? PQerrorMessage(conn->c) : "no memory"),
                        "08006", true);
    PQsetClientEncoding(conn->c, "UTF8");
    return conn;
}

// A statement's rows, read as text.
class Rows {
public:
    explicit Rows(PGresult* r) : r_(r) {}
    ~Rows()
    {
        if (r_)
            PQclear(r_);
    }
    Rows(Rows&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    int size() const { return PQntuples(r_); }
    bool empty() const { return size() == 0; }
    std::string text(int row, int col) const
    {
        return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    int64_t i64(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
    double real(int row, int col) const { return std::strtod(PQgetvalue(r_, row, col), nullptr); }
    // Rows the statement changed.
    int64_t changed() const { return std::strtoll(PQcmdTuples(r_), nullptr, 10); }

private:
    PGresult* r_;
};

std::string param(const std::string& v) { return v; }
// Unused today, but without it a string literal would bind to the bool overload.
[[maybe_unused]] std::string param(const char* v) { return v; }
std::string param(bool v) { return v ? "1" : "0"; }
template <class N, std::enable_if_t<std::is_integral_v<N> && !std::is_same_v<N, bool>, int> = 0>
std::string param(N v)
{
    return std::to_string(v);
}

// SQLSTATE disk_full (class 53, insufficient resources). Its siblings are not about space:
// out of memory, too many connections and a configured limit are answered busy.
constexpr std::string_view kDiskFull = "53100";

Rows check(PGconn* c, PGresult* r, const char* what)
{
    const auto status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN)
        return Rows(r);
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    // No room on the server's disk: the statement failed and its transaction is undone (the
    // caller's Tx rolls it back), which is what StorageFull promises.
    if (state && std::string_view(state) == kDiskFull) {
        PQclear(r);
        throw StorageFull();
    }
    std::string message = std::string(what) + ": " + (c ? PQerrorMessage(c) : "no connection");
    const bool lost = !c || PQstatus(c) != CONNECTION_OK;
    std::string code = state ? state : (lost ? "08006" : "");
    if (r)
        PQclear(r);
    throw PgFailure(message, code, lost);
}

// Plain text without parameters (schema steps, transaction control).
void execText(PgConn& c, const std::string& sql) { check(c.c, PQexec(c.c, sql.c_str()), "exec"); }

} // namespace

// ---------------------------------------------------------------- pool

class PgStorage::Pool {
public:
    Pool(std::string conninfo, Options options) : conninfo_(std::move(conninfo)), options_(options) {}

    std::unique_ptr<PgConn> take()
    {
        {
            std::unique_lock lock(m_);
            if (!cv_.wait_for(lock, std::chrono::milliseconds(options_.waitMs),
                              [this] { return !free_.empty() || open_ < options_.poolSize; }))
                throw std::runtime_error("no free database connection");
            if (!free_.empty()) {
                auto c = std::move(free_.back());
                free_.pop_back();
                return c;
            }
            ++open_;
        }
        try {
            return connect(conninfo_);
        } catch (...) {
            std::lock_guard lock(m_);
            --open_;
            cv_.notify_one();
            throw;
        }
    }

    void give(std::unique_ptr<PgConn> c)
    {
        std::lock_guard lock(m_);
        if (c->ok() && PQtransactionStatus(c->c) == PQTRANS_IDLE)
            free_.push_back(std::move(c));
        else
            --open_;
        cv_.notify_one();
    }

    // After a lost connection the idle ones are most likely gone too (a restarted server).
    void dropIdle()
    {
        std::lock_guard lock(m_);
        open_ -= static_cast<int>(free_.size());
        free_.clear();
        cv_.notify_all();
    }

    CountCache counts;

private:
    std::string conninfo_;
    Options options_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<PgConn>> free_;
    int open_ = 0;
};

// One call's connection and transaction. Statements are prepared once per connection.
class PgStorage::Tx {
public:
    Tx(PgConn& c, bool write) : c_(c), write_(write)
    {
        if (write_)
            execText(c_, "BEGIN");
    }
    ~Tx()
    {
        if (write_ && !done_ && c_.ok() && PQtransactionStatus(c_.c) != PQTRANS_IDLE)
            PQclear(PQexec(c_.c, "ROLLBACK"));
    }

    template <class... A>
    Rows q(const std::string& sql, const A&... a)
    {
        return qv(sql, {param(a)...});
    }

    Rows qv(const std::string& sql, const std::vector<std::string>& values)
    {
        constexpr size_t kPreparedMax = 512;
        auto it = c_.prepared.find(sql);
        if (it == c_.prepared.end()) {
            if (c_.prepared.size() >= kPreparedMax) {
                execText(c_, "DEALLOCATE ALL");
                c_.prepared.clear();
            }
            const std::string name = "q" + std::to_string(++statementNo_);
            check(c_.c, PQprepare(c_.c, name.c_str(), sql.c_str(), 0, nullptr), "prepare");
            it = c_.prepared.emplace(sql, name).first;
        }
        std::vector<const char*> p;
        p.reserve(values.size());
        for (const auto& v : values)
            p.push_back(v.c_str());
        return check(c_.c,
                     PQexecPrepared(c_.c, it->second.c_str(), static_cast<int>(p.size()), p.data(), nullptr, nullptr, 0),
                     "statement");
    }

    // The call keeps nothing it wrote (it found a reason to refuse half-way).
    void abandon() { abandoned_ = true; }

    // Ends a write: COMMIT, or ROLLBACK when abandoned.
    void finish()
    {
        if (!write_)
            return;
        committing_ = !abandoned_;
        execText(c_, abandoned_ ? "ROLLBACK" : "COMMIT");
        done_ = true;
    }
    bool committing() const { return committing_; }
    PgConn& conn() { return c_; }

private:
    PgConn& c_;
    bool write_;
    bool abandoned_ = false;
    bool done_ = false;
    bool committing_ = false;
    static inline std::atomic<uint64_t> statementNo_{0};
};

// Runs `body` in one transaction (a write) or on one connection (a read). A transaction the
// server undid because of a concurrent one, and a connection lost before COMMIT was sent, are
// tried again from the start: nothing of the first try stayed. A connection lost during COMMIT
// leaves it unknown whether the write was kept, so that failure goes to the caller (who answers
// busy) rather than risk writing twice.
template <class F>
auto PgStorage::run(bool write, F&& body)
{
    constexpr int kTries = 4;
    for (int attempt = 1;; ++attempt) {
        auto conn = pool_->take();
        struct Back {
            Pool& pool;
            std::unique_ptr<PgConn>& c;
            ~Back() { pool.give(std::move(c)); }
        } back{*pool_, conn};
        bool committing = false;
        try {
            Tx tx(*conn, write);
            if constexpr (std::is_void_v<decltype(body(tx))>) {
                body(tx);
                committing = true;
                tx.finish();
                return;
            } else {
                auto result = body(tx);
                committing = true;
                tx.finish();
                return result;
            }
        } catch (const PgFailure& e) {
            if (e.lost)
                pool_->dropIdle();
            const bool again = attempt < kTries && (e.retryable() || (e.lost && !(write && committing)));
            if (!again)
                throw;
        }
        static thread_local std::minstd_rand jitter{std::random_device{}()};
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt + static_cast<int>(jitter() % 20)));
    }
}

// ---------------------------------------------------------------- schema

namespace {

constexpr const char* kText = " text COLLATE \"C\" NOT NULL DEFAULT ''";

std::string textColumns(const char* prefix, int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s += std::string(",\n  ") + prefix + std::to_string(i) + kText;
    return s;
}

std::string schemaSql()
{
    const std::string T = kText;
    return R"(
CREATE TABLE setting (
  key text COLLATE "C" PRIMARY KEY,
  value)" + T + R"(
);
CREATE TABLE account (
  id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  status text NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'disabled')),
  created_at)" + T + R"(,
  updated_at)" + T + R"(
);
CREATE TABLE app_user (
  id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  account_id bigint NOT NULL REFERENCES account(id) ON DELETE CASCADE,
  login text COLLATE "C" NOT NULL UNIQUE CHECK (login ~ '^[0-9a-z]{6,20}$'),
  display_name)" + T + R"(,
  email)" + T + R"(,
  is_admin integer NOT NULL DEFAULT 0 CHECK (is_admin IN (0, 1)),
  rights text COLLATE "C" NOT NULL DEFAULT 'x',
  pwd_salt)" + T + R"(,
  pwd_hash)" + T + R"(,
  pwd_params)" + T + R"(,
  reset_salt)" + T + R"(,
  reset_hash)" + T + R"(,
  reset_params)" + T + R"(,
  reset_expires bigint NOT NULL DEFAULT 0,
  reset_sent_at bigint NOT NULL DEFAULT 0,
  failed_logins bigint NOT NULL DEFAULT 0,
  locked_until bigint NOT NULL DEFAULT 0,
  created_at)" + T + R"(,
  updated_at)" + T + R"(
);
CREATE UNIQUE INDEX app_user_one_admin ON app_user(account_id) WHERE is_admin = 1;
CREATE INDEX app_user_account ON app_user(account_id);
CREATE TABLE login_token (
  token_hash text COLLATE "C" PRIMARY KEY,
  user_id bigint NOT NULL REFERENCES app_user(id) ON DELETE CASCADE,
  created_at bigint NOT NULL,
  last_used_at bigint NOT NULL,
  expires_at bigint NOT NULL
);
CREATE INDEX login_token_user ON login_token(user_id);
CREATE TABLE right_name (
  code bigint PRIMARY KEY CHECK (code >= 0),
  name)" + T + R"(
);
CREATE TABLE module (
  id bigint GENERATED BY DEFAULT AS IDENTITY (START WITH 1001) PRIMARY KEY,
  mjzb text COLLATE "C" NOT NULL UNIQUE,
  account_id bigint NOT NULL REFERENCES account(id) ON DELETE CASCADE,
  mtype text NOT NULL CHECK (mtype IN ('one', 'two')),
  mtitle)" + T + R"(,
  mclass)" + T + R"(,
  mbtn)" + T + R"(,
  musers)" + T + R"(,
  madmin)" + T + R"(,
  mjson text COLLATE "C" NOT NULL DEFAULT '{}',
  mprint)" + T + R"(,
  mwidth bigint NOT NULL DEFAULT 0,
  mheight bigint NOT NULL DEFAULT 0,
  gmheight bigint NOT NULL DEFAULT 0,
  mselect text COLLATE "C" NOT NULL DEFAULT '[]',
  is_public integer NOT NULL DEFAULT 0 CHECK (is_public IN (0, 1)),
  pub_mother)" + T + R"(,
  pub_url)" + T + R"(,
  published_at)" + T + R"(,
  source_mjzb)" + T + R"(,
  updated_by)" + T + R"(,
  created_at)" + T + R"(,
  updated_at)" + T + R"(
);
CREATE INDEX module_account ON module(account_id);
CREATE TABLE welcome_link (
  id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  channel)" + T + R"(,
  sort_key bigint NOT NULL DEFAULT 0,
  atitle)" + T + R"(,
  aurl text COLLATE "C" NOT NULL DEFAULT '' CHECK (aurl = '' OR aurl LIKE 'http://%' OR aurl LIKE 'https://%'),
  acolor text COLLATE "C" NOT NULL DEFAULT '0' CHECK (acolor ~ '^[0-9]+$'),
  fontjia bigint NOT NULL DEFAULT 0,
  isbold integer NOT NULL DEFAULT 0 CHECK (isbold IN (0, 1)),
  ishang integer NOT NULL DEFAULT 0 CHECK (ishang IN (0, 1))
);
CREATE TABLE mail_outbox (
  id bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  to_addr)" + T + R"(,
  subject)" + T + R"(,
  body)" + T + R"(,
  created_at)" + T + R"(,
  sent_at)" + T + R"(
);
CREATE TABLE document (
  id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
  fno text COLLATE "C" NOT NULL UNIQUE,
  account_id bigint NOT NULL REFERENCES account(id) ON DELETE CASCADE,
  module_id bigint NOT NULL REFERENCES module(id) ON DELETE CASCADE,
  fuser)" + T + R"(,
  fname)" + T + textColumns("f", 1, 28) + R"(,
  created_at)" + T + R"(,
  updated_at)" + T + R"(
);
CREATE INDEX document_module_date ON document(module_id, f1, id);
CREATE INDEX document_account_module_date ON document(account_id, module_id, f1, id);
CREATE TABLE doc_line (
  document_id integer NOT NULL REFERENCES document(id) ON DELETE CASCADE,
  line_no integer NOT NULL CHECK (line_no >= 1))" + textColumns("txt", 1, 21) + R"(,
  PRIMARY KEY (document_id, line_no)
);
-- A module's documents change only together with its generation, whichever instance writes,
-- so a count made at one generation holds until the next.
CREATE TABLE module_gen (module_id bigint PRIMARY KEY, gen bigint NOT NULL);
CREATE FUNCTION document_gen_bump() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    INSERT INTO module_gen(module_id, gen) VALUES (OLD.module_id, 1)
      ON CONFLICT (module_id) DO UPDATE SET gen = module_gen.gen + 1;
  END IF;
  IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.module_id <> OLD.module_id) THEN
    INSERT INTO module_gen(module_id, gen) VALUES (NEW.module_id, 1)
      ON CONFLICT (module_id) DO UPDATE SET gen = module_gen.gen + 1;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER document_gen AFTER INSERT OR UPDATE OR DELETE ON document
  FOR EACH ROW EXECUTE FUNCTION document_gen_bump();
-- Whole-text decimal numbers count as their value, anything else (and what a double cannot
-- hold) as 0, so that "12abc" never sums as 12 the way a plain cast would.
CREATE FUNCTION num_in_range(v numeric) RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN abs(v) > 1.7976931348623157e308 OR (v <> 0 AND abs(v) < 2.2250738585072014e-308) THEN 0
              ELSE v::double precision END
$$;
-- A total past the largest double is infinite, as the SQLite store's sum, not an error.
CREATE FUNCTION num_total(v numeric) RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN v > 1.7976931348623157e308 THEN 'Infinity'::double precision
              WHEN v < -1.7976931348623157e308 THEN '-Infinity'::double precision
              ELSE v::double precision END
$$;
CREATE FUNCTION num(t text) RETURNS double precision LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN t ~ '^[\x01-\x20]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?0*[0-9]{1,4})?[\x01-\x20]*$'
              THEN num_in_range(btrim(t, E'\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x20')::numeric)
              ELSE 0 END
$$;
INSERT INTO right_name(code, name) VALUES
  (0, '新增单据'), (1, '（保留）'), (2, '删除单据'), (3, '（保留）'), (4, 'Excel数据导入');
)";
}

std::string isoNow() { return isoUtc(static_cast<int64_t>(std::time(nullptr))); }

// A fresh install's gallery, as in the SQLite store: a template account (no password) owning
// one public module of each type.
void seedTemplates(PgStorage::Tx& tx)
{
    const std::string login = seed::kAccountLogin;
    if (!tx.q("SELECT 1 FROM app_user WHERE login = $1", login).empty())
        return;
    const std::string stamp = isoNow();
    const int64_t account =
        tx.q("INSERT INTO account(status, created_at, updated_at) VALUES ('active', $1, $1) RETURNING id", stamp).i64(0, 0);
    tx.q("INSERT INTO app_user(account_id, login, display_name, is_admin, created_at, updated_at)"
         " VALUES ($1, $2, $2, 1, $3, $3)",
         account, login, stamp);
    for (const auto& m : seed::modules())
        tx.q("WITH n AS (SELECT nextval(pg_get_serial_sequence('module', 'id')) AS id)"
             " INSERT INTO module(id, mjzb, account_id, mtype, mtitle, mclass, mbtn, musers, madmin, mjson, mprint,"
             " mwidth, mheight, gmheight, mselect, is_public, pub_mother, published_at, created_at, updated_at)"
             " VALUES ((SELECT id FROM n), 'm' || (SELECT id FROM n), $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11,"
             " $12, $13, 1, $14, $15, $15, $15)",
             account, m.mtype, m.mtitle, m.mclass, m.mbtn, login + ",", login, m.mjson, m.mprint, m.mwidth, m.mheight,
             m.gmheight, std::string(m.mtype == "two" ? R"({"farr":[],"sarr":[]})" : "[]"), m.mother, stamp);
}

// Abuse counters that every instance shares, and each account's stored bytes for its quota, kept
// by the writes themselves.
std::string limitsSql()
{
    auto bytes = [](UsageOf what, const char* row) { return usageBytes(kPostgres, what, row); };
    return R"(
CREATE TABLE failure_count (key text COLLATE "C" PRIMARY KEY, failures bigint NOT NULL, last_at bigint NOT NULL);
CREATE INDEX failure_count_last ON failure_count(last_at);
CREATE TABLE event_window (key text COLLATE "C" PRIMARY KEY, window_start bigint NOT NULL, events bigint NOT NULL);
CREATE TABLE account_usage (account_id bigint PRIMARY KEY, bytes bigint NOT NULL);
)" + usageFillSql(kPostgres) + R"(;
CREATE FUNCTION usage_add(bigint, bigint) RETURNS void LANGUAGE sql AS $$
  INSERT INTO account_usage(account_id, bytes) VALUES ($1, $2)
    ON CONFLICT (account_id) DO UPDATE SET bytes = account_usage.bytes + excluded.bytes
$$;
-- Writes count once done (an INSERT ... ON CONFLICT DO NOTHING that stored nothing counts
-- nothing). A document's lines are counted with it when it goes, before the delete while they are
-- still there; a line that goes with its document finds no document any more and counts nothing.
-- A delete takes the module's generation row first, as inserts and updates do (document_gen
-- fires before usage_document_write, by name), so that two writers never wait for each other in turn.
CREATE FUNCTION usage_document() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    PERFORM 1 FROM module_gen WHERE module_id = OLD.module_id FOR UPDATE;
    PERFORM usage_add(OLD.account_id, -)" + bytes(UsageOf::Document, "OLD") + R"(
      - coalesce((SELECT sum)" + bytes(UsageOf::Line, "l") + R"( FROM doc_line l WHERE l.document_id = OLD.id), 0));
    RETURN OLD;
  END IF;
  IF TG_OP = 'UPDATE' THEN
    PERFORM usage_add(OLD.account_id, -)" + bytes(UsageOf::Document, "OLD") + R"();
  END IF;
  PERFORM usage_add(NEW.account_id, )" + bytes(UsageOf::Document, "NEW") + R"();
  RETURN NULL;
END $$;
CREATE TRIGGER usage_document_write AFTER INSERT OR UPDATE ON document
  FOR EACH ROW EXECUTE FUNCTION usage_document();
CREATE TRIGGER usage_document_delete BEFORE DELETE ON document
  FOR EACH ROW EXECUTE FUNCTION usage_document();
CREATE FUNCTION usage_line() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  delta bigint := 0;
  doc integer;
BEGIN
  IF TG_OP <> 'INSERT' THEN
    delta := delta - )" + bytes(UsageOf::Line, "OLD") + R"(;
    doc := OLD.document_id;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    delta := delta + )" + bytes(UsageOf::Line, "NEW") + R"(;
    doc := NEW.document_id;
  END IF;
  UPDATE account_usage SET bytes = bytes + delta
    WHERE account_id = (SELECT account_id FROM document WHERE id = doc);
  RETURN NULL;
END $$;
CREATE TRIGGER usage_line AFTER INSERT OR UPDATE OR DELETE ON doc_line
  FOR EACH ROW EXECUTE FUNCTION usage_line();
CREATE FUNCTION usage_module() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP <> 'INSERT' THEN
    PERFORM usage_add(OLD.account_id, -)" + bytes(UsageOf::Module, "OLD") + R"();
  END IF;
  IF TG_OP <> 'DELETE' THEN
    PERFORM usage_add(NEW.account_id, )" + bytes(UsageOf::Module, "NEW") + R"();
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER usage_module AFTER INSERT OR UPDATE OR DELETE ON module
  FOR EACH ROW EXECUTE FUNCTION usage_module();
)";
}

using Step = std::function<void(PgStorage::Tx&)>;

// Schema steps in order; a database at version N runs the steps after N, each in its own transaction.
std::vector<Step> migrations()
{
    return {
        [](PgStorage::Tx& tx) { execText(tx.conn(), schemaSql()); },
        [](PgStorage::Tx& tx) {
            execText(tx.conn(), seed::kWelcomeLinksSql);
            execText(tx.conn(), seed::kWelcomeFirstUseSql);
        },
        [](PgStorage::Tx& tx) { seedTemplates(tx); },
        [](PgStorage::Tx& tx) { execText(tx.conn(), limitsSql()); },
    };
}

// Any number that names this service's schema lock among the database's advisory locks.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(7431250931)";
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(7431250931)";

int64_t schemaVersionOf(PgStorage::Tx& tx)
{
    return tx.q("SELECT coalesce(max(version), 0) FROM schema_version").i64(0, 0);
}

// Brings the schema up to date on `c`: the steps after the stored version, each with its version
// row in one transaction. Two instances starting at once take turns on the advisory lock, and
// the second finds the first one's steps done.
void migrate(PgConn& c)
{
    execText(c, kMigrationLock);
    try {
        execText(c, "SET client_min_messages = warning");
        execText(c, "CREATE TABLE IF NOT EXISTS schema_version (version bigint NOT NULL)");
        const auto steps = migrations();
        for (;;) {
            PgStorage::Tx tx(c, true);
            const auto version = static_cast<size_t>(schemaVersionOf(tx));
            if (version >= steps.size())
                break;
            steps[version](tx);
            tx.q("INSERT INTO schema_version(version) VALUES ($1)", static_cast<int64_t>(version + 1));
            tx.q("DELETE FROM schema_version WHERE version <= $1", static_cast<int64_t>(version));
            tx.finish();
        }
    } catch (...) {
        if (c.ok())
            PQclear(PQexec(c.c, kMigrationUnlock));
        throw;
    }
    execText(c, kMigrationUnlock);
}

UserRecord readUser(const Rows& r, int row, int o = 0)
{
    UserRecord u;
    u.id = r.i64(row, o + 0);
    u.accountId = r.i64(row, o + 1);
    u.login = r.text(row, o + 2);
    u.displayName = r.text(row, o + 3);
    u.email = r.text(row, o + 4);
    u.isAdmin = r.i64(row, o + 5) != 0;
    u.rights = r.text(row, o + 6);
    u.password = {r.text(row, o + 7), r.text(row, o + 8), r.text(row, o + 9)};
    u.reset = {r.text(row, o + 10), r.text(row, o + 11), r.text(row, o + 12)};
    u.resetExpires = r.i64(row, o + 13);
    u.resetSentAt = r.i64(row, o + 14);
    u.accountActive = r.text(row, o + 17) == "active";
    return u;
}

#define PG_USER_SELECT                                                                                              \
    "SELECT u.id, u.account_id, u.login, u.display_name, u.email, u.is_admin, u.rights, u.pwd_salt, u.pwd_hash,"    \
    " u.pwd_params, u.reset_salt, u.reset_hash, u.reset_params, u.reset_expires, u.reset_sent_at,"                  \
    " u.failed_logins, u.locked_until, a.status FROM app_user u JOIN account a ON a.id = u.account_id "

std::optional<UserRecord> oneUser(const Rows& r)
{
    if (r.empty())
        return std::nullopt;
    return readUser(r, 0);
}

#define PG_MODULE_SELECT                                                                                            \
    "SELECT id, account_id, mjzb, mtype, mtitle, mclass, mbtn, musers, madmin, mjson, mprint, mwidth, mheight,"     \
    " gmheight, mselect, is_public, pub_mother, pub_url FROM module "

// The same columns with the head's only (see Storage::ModuleParts): the layouts are not read.
#define PG_MODULE_HEAD_SELECT                                                                                       \
    "SELECT id, account_id, mjzb, mtype, mtitle, mclass, mbtn, musers, madmin, '', '', 0, 0, 0, '', 0, '', ''"     \
    " FROM module "

ModuleRecord readModule(const Rows& r, int row)
{
    ModuleRecord m;
    m.id = r.i64(row, 0);
    m.accountId = r.i64(row, 1);
    m.mjzb = r.text(row, 2);
    m.mtype = r.text(row, 3);
    m.mtitle = r.text(row, 4);
    m.mclass = r.text(row, 5);
    m.mbtn = r.text(row, 6);
    m.musers = r.text(row, 7);
    m.madmin = r.text(row, 8);
    m.mjson = r.text(row, 9);
    m.mprint = r.text(row, 10);
    m.mwidth = r.i64(row, 11);
    m.mheight = r.i64(row, 12);
    m.gmheight = r.i64(row, 13);
    m.mselect = r.text(row, 14);
    m.isPublic = r.i64(row, 15) != 0;
    m.pubMother = r.text(row, 16);
    m.pubUrl = r.text(row, 17);
    return m;
}

std::vector<ModuleRecord> modules(const Rows& r)
{
    std::vector<ModuleRecord> v;
    for (int i = 0; i < r.size(); ++i)
        v.push_back(readModule(r, i));
    return v;
}

DocumentRecord readDocument(const Rows& r, int row)
{
    DocumentRecord d;
    d.id = r.i64(row, 0);
    d.moduleId = r.i64(row, 1);
    d.fno = r.text(row, 2);
    d.fuser = r.text(row, 3);
    d.fname = r.text(row, 4);
    for (int i = 0; i < 28; ++i)
        d.f[static_cast<size_t>(i)] = r.text(row, 5 + i);
    return d;
}

std::string dollars(int from, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += (i ? ", $" : "$") + std::to_string(from + i);
    return s;
}

const std::string& insertDocumentSql()
{
    static const std::string sql = "INSERT INTO document(fno, account_id, module_id, fuser, fname, "
        + joined("", headColumns().data(), 28) + ", created_at, updated_at) VALUES (" + dollars(1, 33)
        + ", $34, $34) ON CONFLICT (fno) DO NOTHING RETURNING id";
    return sql;
}

std::vector<std::string> documentValues(const DocumentRecord& d, int64_t accountId, const std::string& stamp)
{
    std::vector<std::string> v{d.fno, std::to_string(accountId), std::to_string(d.moduleId), d.fuser, d.fname};
    v.insert(v.end(), d.f.begin(), d.f.end());
    v.push_back(stamp);
    return v;
}

const std::string& selectDocumentSql()
{
    static const std::string sql = "SELECT id, module_id, fno, fuser, fname, " + joined("", headColumns().data(), 28)
        + " FROM document WHERE account_id = $1 AND module_id = $2 AND fno = $3";
    return sql;
}

void insertLines(PgStorage::Tx& tx, int64_t documentId, const std::vector<DocumentLine>& lines)
{
    static const std::string sql = "INSERT INTO doc_line(document_id, line_no, " + joined("", lineColumns().data(), 21)
        + ") VALUES (" + dollars(1, 23) + ")";
    int64_t no = 0;
    for (const auto& line : lines) {
        std::vector<std::string> v{std::to_string(documentId), std::to_string(++no)};
        v.insert(v.end(), line.begin(), line.end());
        tx.qv(sql, v);
    }
}

std::vector<std::string> whereValues(const DocumentFilter& f, const Where& w)
{
    std::vector<std::string> v{std::to_string(f.accountId), std::to_string(f.moduleId)};
    v.insert(v.end(), w.texts.begin(), w.texts.end());
    return v;
}

std::vector<std::vector<std::string>> choices(PgStorage::Tx& tx, const std::string& from, const std::string& prefix,
                                              const std::vector<std::string>& names, int64_t accountId,
                                              int64_t moduleId, const std::string& contains, int limit)
{
    std::vector<std::vector<std::string>> rows;
    if (names.empty())
        return rows;
    const Rows r = tx.q(choicesSql(from, prefix, names, kPostgres), accountId, moduleId, containsPattern(contains),
                        static_cast<int64_t>(limit));
    for (int i = 0; i < r.size(); ++i) {
        std::vector<std::string> row;
        for (size_t c = 0; c < names.size(); ++c)
            row.push_back(r.text(i, static_cast<int>(c)));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

// ---------------------------------------------------------------- construction

PgStorage::PgStorage(const std::string& conninfo) : PgStorage(conninfo, Options{}) {}

PgStorage::PgStorage(const std::string& conninfo, Options options)
    : pool_(std::make_unique<Pool>(conninfo, options))
{
    auto c = pool_->take();
    try {
        migrate(*c);
    } catch (...) {
        pool_->give(std::move(c));
        throw;
    }
    pool_->give(std::move(c));
}

PgStorage::~PgStorage() = default;

int PgStorage::schemaVersion() { return static_cast<int>(migrations().size()); }

// ---------------------------------------------------------------- settings and fixed lists

std::map<std::string, std::string> PgStorage::settings()
{
    return run(false, [](Tx& tx) {
        const Rows r = tx.q("SELECT key, value FROM setting");
        std::map<std::string, std::string> m;
        for (int i = 0; i < r.size(); ++i)
            m[r.text(i, 0)] = r.text(i, 1);
        return m;
    });
}

void PgStorage::putSetting(const std::string& key, const std::string& value)
{
    run(true, [&](Tx& tx) {
        tx.q("INSERT INTO setting(key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
             key, value);
    });
}

std::vector<std::string> PgStorage::rightNames()
{
    return run(false, [](Tx& tx) {
        const Rows r = tx.q("SELECT name FROM right_name ORDER BY code");
        std::vector<std::string> v;
        for (int i = 0; i < r.size(); ++i)
            v.push_back(r.text(i, 0));
        return v;
    });
}

std::vector<WelcomeLink> PgStorage::welcomeLinks(const std::string& channel)
{
    return run(false, [&](Tx& tx) {
        const Rows r = tx.q("SELECT atitle, aurl, acolor, fontjia, isbold, ishang FROM welcome_link"
                            " WHERE channel = '' OR channel = $1 ORDER BY sort_key, id",
                            channel);
        std::vector<WelcomeLink> v;
        for (int i = 0; i < r.size(); ++i)
            v.push_back({r.text(i, 0), r.text(i, 1), r.text(i, 2), r.i64(i, 3), r.i64(i, 4) != 0, r.i64(i, 5) != 0});
        return v;
    });
}

// ---------------------------------------------------------------- users

std::optional<UserRecord> PgStorage::userByLogin(const std::string& login)
{
    return run(false, [&](Tx& tx) { return oneUser(tx.q(PG_USER_SELECT "WHERE u.login = $1", login)); });
}

std::optional<UserRecord> PgStorage::userInAccount(int64_t accountId, int64_t userId)
{
    return run(false, [&](Tx& tx) {
        return oneUser(tx.q(PG_USER_SELECT "WHERE u.account_id = $1 AND u.id = $2", accountId, userId));
    });
}

std::optional<UserRecord> PgStorage::userInAccountByLogin(int64_t accountId, const std::string& login)
{
    return run(false, [&](Tx& tx) {
        return oneUser(tx.q(PG_USER_SELECT "WHERE u.account_id = $1 AND u.login = $2", accountId, login));
    });
}

namespace {

constexpr const char* kInsertUser =
    "INSERT INTO app_user(account_id, login, display_name, email, is_admin, rights, pwd_salt, pwd_hash,"
    " pwd_params, created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $10)"
    " ON CONFLICT (login) DO NOTHING RETURNING id";

} // namespace

std::optional<int64_t> PgStorage::createAccount(const NewUser& admin, int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) -> std::optional<int64_t> {
        const int64_t accountId =
            tx.q("INSERT INTO account(status, created_at, updated_at) VALUES ('active', $1, $1) RETURNING id", stamp)
                .i64(0, 0);
        if (tx.q(kInsertUser, accountId, admin.login, admin.displayName, admin.email, true, admin.rights,
                 admin.password.salt, admin.password.hash, admin.password.params, stamp)
                .empty()) {
            tx.abandon();  // the account goes with it
            return std::nullopt;
        }
        return accountId;
    });
}

std::optional<int64_t> PgStorage::addSubUser(int64_t accountId, const NewUser& user, int64_t now)
{
    return run(true, [&](Tx& tx) -> std::optional<int64_t> {
        const Rows r = tx.q(kInsertUser, accountId, user.login, user.displayName, user.email, false, user.rights,
                            user.password.salt, user.password.hash, user.password.params, isoUtc(now));
        if (r.empty())
            return std::nullopt;
        return r.i64(0, 0);
    });
}

std::vector<UserRecord> PgStorage::subUsers(int64_t accountId)
{
    return run(false, [&](Tx& tx) {
        const Rows r = tx.q(PG_USER_SELECT "WHERE u.account_id = $1 AND u.is_admin = 0 ORDER BY u.id", accountId);
        std::vector<UserRecord> v;
        for (int i = 0; i < r.size(); ++i)
            v.push_back(readUser(r, i));
        return v;
    });
}

bool PgStorage::updateSubUser(int64_t accountId, int64_t userId, const std::string& displayName,
                              const std::string& rights, const Verifier* password, int64_t now)
{
    return run(true, [&](Tx& tx) {
        if (tx.q("UPDATE app_user SET display_name = $1, rights = $2, updated_at = $3"
                 " WHERE account_id = $4 AND id = $5 AND is_admin = 0",
                 displayName, rights, isoUtc(now), accountId, userId)
                .changed()
            != 1)
            return false;
        if (password) {
            tx.q("UPDATE app_user SET pwd_salt = $1, pwd_hash = $2, pwd_params = $3, failed_logins = 0,"
                 " locked_until = 0 WHERE id = $4",
                 password->salt, password->hash, password->params, userId);
            tx.q("DELETE FROM login_token WHERE user_id = $1", userId);
        }
        return true;
    });
}

bool PgStorage::deleteSubUser(int64_t accountId, int64_t userId)
{
    return run(true, [&](Tx& tx) {
        // Tokens go with the row (ON DELETE CASCADE).
        return tx.q("DELETE FROM app_user WHERE account_id = $1 AND id = $2 AND is_admin = 0", accountId, userId)
                   .changed()
            == 1;
    });
}

// ---------------------------------------------------------------- sign-in bookkeeping

bool PgStorage::startAttempt(const std::string& key, const AttemptRule& rule, int64_t now)
{
    static const std::string sql = startAttemptSql(kPostgres);
    return run(true, [&](Tx& tx) {
        // One statement: attempts on several instances at once queue on the row and add up.
        const bool counted = !tx.q(sql, key, now, now - rule.forgetAfter, static_cast<int64_t>(rule.freeFailures),
                                   rule.firstDelay, rule.maxDelay)
                                  .empty();
        // Counts nobody has added to for a day go, so that the table does not grow without end.
        tx.q("DELETE FROM failure_count WHERE last_at < $1", std::min(now - rule.forgetAfter, now - 24 * 3600));
        return counted;
    });
}

void PgStorage::forgiveFailure(const std::string& key)
{
    run(true, [&](Tx& tx) { tx.q("UPDATE failure_count SET failures = failures - 1 WHERE key = $1 AND failures > 0", key); });
}

void PgStorage::clearFailures(const std::string& key)
{
    run(true, [&](Tx& tx) { tx.q("DELETE FROM failure_count WHERE key = $1", key); });
}

bool PgStorage::allowEvent(const std::string& key, int limit, int64_t window, int64_t now)
{
    static const std::string sql = allowEventSql(kPostgres);
    return run(true, [&](Tx& tx) {
        const int64_t events = tx.q(sql, key, now, now - window, static_cast<int64_t>(limit)).i64(0, 0);
        tx.q("DELETE FROM event_window WHERE window_start < $1", now - kEventWindowKept);
        return events <= limit;
    });
}

AccountUsage PgStorage::accountUsage(int64_t accountId)
{
    return run(false, [&](Tx& tx) {
        const Rows r = tx.q("SELECT (SELECT count(*) FROM document WHERE account_id = $1),"
                            " (SELECT count(*) FROM module WHERE account_id = $1),"
                            " (SELECT count(*) FROM app_user WHERE account_id = $1 AND is_admin = 0),"
                            " (SELECT coalesce(max(bytes), 0) FROM account_usage WHERE account_id = $1)",
                            accountId);
        AccountUsage u;
        u.documents = r.i64(0, 0);
        u.modules = r.i64(0, 1);
        u.subUsers = r.i64(0, 2);
        u.bytes = r.i64(0, 3);
        return u;
    });
}

void PgStorage::changePassword(int64_t userId, const Verifier& password, const std::string& email,
                               const std::string& keepTokenHash, int64_t now)
{
    run(true, [&](Tx& tx) {
        tx.q("UPDATE app_user SET pwd_salt = $1, pwd_hash = $2, pwd_params = $3, email = $4, reset_salt = '',"
             " reset_hash = '', reset_params = '', reset_expires = 0, updated_at = $5 WHERE id = $6",
             password.salt, password.hash, password.params, email, isoUtc(now), userId);
        tx.q("DELETE FROM login_token WHERE user_id = $1 AND token_hash <> $2", userId, keepTokenHash);
    });
}

bool PgStorage::startRecovery(int64_t userId, const Verifier& temporary, int64_t expiresAt, int64_t notBefore,
                              const MailMessage& mail, int64_t now)
{
    return run(true, [&](Tx& tx) {
        if (tx.q("UPDATE app_user SET reset_salt = $1, reset_hash = $2, reset_params = $3, reset_expires = $4,"
                 " reset_sent_at = $5 WHERE id = $6 AND reset_sent_at <= $7",
                 temporary.salt, temporary.hash, temporary.params, expiresAt, now, userId, notBefore)
                .changed()
            != 1)
            return false;
        tx.q("INSERT INTO mail_outbox(to_addr, subject, body, created_at) VALUES ($1, $2, $3, $4)", mail.to,
             mail.subject, mail.body, isoUtc(now));
        return true;
    });
}

// ---------------------------------------------------------------- tokens

void PgStorage::openSession(int64_t userId, bool resetUsed, const std::string& tokenHash, int64_t now,
                            int64_t expiresAt)
{
    run(true, [&](Tx& tx) {
        if (resetUsed) {
            tx.q("UPDATE app_user SET pwd_salt = reset_salt, pwd_hash = reset_hash, pwd_params = reset_params,"
                 " reset_salt = '', reset_hash = '', reset_params = '', reset_expires = 0, updated_at = $1"
                 " WHERE id = $2 AND reset_hash <> ''",
                 isoUtc(now), userId);
            // The recovery password replaces a password someone else may have known: every earlier
            // sign-in ends with it.
            tx.q("DELETE FROM login_token WHERE user_id = $1", userId);
        }
        // Stale rows of this user go on the way, so the table does not grow without end.
        tx.q("DELETE FROM login_token WHERE user_id = $1 AND expires_at <= $2", userId, now);
        tx.q("INSERT INTO login_token(token_hash, user_id, created_at, last_used_at, expires_at)"
             " VALUES ($1, $2, $3, $3, $4)",
             tokenHash, userId, now, expiresAt);
    });
}

std::optional<std::pair<TokenRecord, UserRecord>> PgStorage::tokenOwner(const std::string& hash)
{
    return run(false, [&](Tx& tx) -> std::optional<std::pair<TokenRecord, UserRecord>> {
        const Rows r = tx.q("SELECT t.user_id, t.created_at, t.last_used_at, t.expires_at, u.id, u.account_id, u.login,"
                            " u.display_name, u.email, u.is_admin, u.rights, u.pwd_salt, u.pwd_hash, u.pwd_params,"
                            " u.reset_salt, u.reset_hash, u.reset_params, u.reset_expires, u.reset_sent_at,"
                            " u.failed_logins, u.locked_until, a.status FROM login_token t"
                            " JOIN app_user u ON u.id = t.user_id JOIN account a ON a.id = u.account_id"
                            " WHERE t.token_hash = $1",
                            hash);
        if (r.empty())
            return std::nullopt;
        TokenRecord t{r.i64(0, 0), r.i64(0, 1), r.i64(0, 2), r.i64(0, 3)};
        return std::make_pair(t, readUser(r, 0, 4));
    });
}

void PgStorage::touchToken(const std::string& hash, int64_t now)
{
    run(true, [&](Tx& tx) { tx.q("UPDATE login_token SET last_used_at = $1 WHERE token_hash = $2", now, hash); });
}

void PgStorage::dropToken(const std::string& hash)
{
    run(true, [&](Tx& tx) { tx.q("DELETE FROM login_token WHERE token_hash = $1", hash); });
}

// ---------------------------------------------------------------- modules

std::optional<ModuleRecord> PgStorage::moduleInAccount(int64_t accountId, const std::string& mjzb, ModuleParts parts)
{
    return run(false, [&](Tx& tx) -> std::optional<ModuleRecord> {
        const Rows r = tx.q(parts == ModuleParts::Head ? PG_MODULE_HEAD_SELECT "WHERE account_id = $1 AND mjzb = $2"
                                                       : PG_MODULE_SELECT "WHERE account_id = $1 AND mjzb = $2",
                            accountId, mjzb);
        if (r.empty())
            return std::nullopt;
        return readModule(r, 0);
    });
}

std::vector<ModuleRecord> PgStorage::modulesOfAccount(int64_t accountId, ModuleParts parts)
{
    return run(false, [&](Tx& tx) {
        return modules(tx.q(parts == ModuleParts::Head ? PG_MODULE_HEAD_SELECT "WHERE account_id = $1 ORDER BY id"
                                                       : PG_MODULE_SELECT "WHERE account_id = $1 ORDER BY id",
                            accountId));
    });
}

std::vector<std::string> PgStorage::accountLogins(int64_t accountId)
{
    return run(false, [&](Tx& tx) {
        const Rows r = tx.q("SELECT login FROM app_user WHERE account_id = $1 ORDER BY is_admin DESC, id", accountId);
        std::vector<std::string> v;
        for (int i = 0; i < r.size(); ++i)
            v.push_back(r.text(i, 0));
        return v;
    });
}

std::vector<ModuleRecord> PgStorage::publicModules()
{
    return run(false, [](Tx& tx) { return modules(tx.q(PG_MODULE_SELECT "WHERE is_public = 1 ORDER BY published_at, id")); });
}

std::optional<ModuleRecord> PgStorage::publicModule(const std::string& mjzb)
{
    return run(false, [&](Tx& tx) -> std::optional<ModuleRecord> {
        const Rows r = tx.q(PG_MODULE_SELECT "WHERE mjzb = $1 AND is_public = 1", mjzb);
        if (r.empty())
            return std::nullopt;
        return readModule(r, 0);
    });
}

ModuleRecord PgStorage::insertModule(const ModuleRecord& m, const std::string& sourceMjzb, const std::string& by,
                                     int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        // The id comes from the sequence, so mjzb is written with the row and never seen empty.
        const Rows r = tx.q(
            "WITH n AS (SELECT nextval(pg_get_serial_sequence('module', 'id')) AS id)"
            " INSERT INTO module(id, mjzb, account_id, mtype, mtitle, mclass, mbtn, musers, madmin, mjson, mprint,"
            " mwidth, mheight, gmheight, mselect, source_mjzb, updated_by, created_at, updated_at)"
            " VALUES ((SELECT id FROM n), 'm' || (SELECT id FROM n), $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11,"
            " $12, $13, $14, $15, $16, $16) RETURNING id",
            m.accountId, m.mtype, m.mtitle, m.mclass, m.mbtn, m.musers, m.madmin, m.mjson, m.mprint, m.mwidth,
            m.mheight, m.gmheight, m.mselect, sourceMjzb, by, stamp);
        ModuleRecord out = m;
        out.id = r.i64(0, 0);
        out.mjzb = "m" + std::to_string(out.id);
        out.isPublic = false;
        out.pubMother.clear();
        out.pubUrl.clear();
        return out;
    });
}

bool PgStorage::deleteModule(int64_t accountId, const std::string& mjzb)
{
    return run(true, [&](Tx& tx) {
        // Documents and their lines go with it (ON DELETE CASCADE).
        return tx.q("DELETE FROM module WHERE account_id = $1 AND mjzb = $2", accountId, mjzb).changed() == 1;
    });
}

bool PgStorage::setModulePublic(int64_t accountId, const std::string& mjzb, bool isPublic,
                                const std::string& mother, const std::string& url, int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        if (isPublic)
            return tx.q("UPDATE module SET is_public = 1, pub_mother = $1, pub_url = $2,"
                        " published_at = CASE WHEN is_public = 1 THEN published_at ELSE $3 END, updated_at = $3"
                        " WHERE account_id = $4 AND mjzb = $5",
                        mother, url, stamp, accountId, mjzb)
                       .changed()
                == 1;
        return tx.q("UPDATE module SET is_public = 0, updated_at = $1 WHERE account_id = $2 AND mjzb = $3", stamp,
                    accountId, mjzb)
                   .changed()
            == 1;
    });
}

bool PgStorage::updateModuleLayout(const ModuleRecord& m, const std::string& by, int64_t now)
{
    return run(true, [&](Tx& tx) {
        return tx.q("UPDATE module SET mtitle = $1, mclass = $2, mbtn = $3, musers = $4, madmin = $5, mjson = $6,"
                    " mwidth = $7, mheight = $8, gmheight = $9, updated_by = $10, updated_at = $11"
                    " WHERE account_id = $12 AND mjzb = $13",
                    m.mtitle, m.mclass, m.mbtn, m.musers, m.madmin, m.mjson, m.mwidth, m.mheight, m.gmheight, by,
                    isoUtc(now), m.accountId, m.mjzb)
                   .changed()
            == 1;
    });
}

bool PgStorage::updateModulePrint(int64_t accountId, const std::string& mjzb, const std::string& mprint,
                                  const std::string& by, int64_t now)
{
    return run(true, [&](Tx& tx) {
        return tx.q("UPDATE module SET mprint = $1, updated_by = $2, updated_at = $3 WHERE account_id = $4 AND mjzb = $5",
                    mprint, by, isoUtc(now), accountId, mjzb)
                   .changed()
            == 1;
    });
}

bool PgStorage::updateModuleSelect(int64_t accountId, const std::string& mjzb, const std::string& mselect,
                                   int64_t now)
{
    return run(true, [&](Tx& tx) {
        return tx.q("UPDATE module SET mselect = $1, updated_at = $2 WHERE account_id = $3 AND mjzb = $4", mselect,
                    isoUtc(now), accountId, mjzb)
                   .changed()
            == 1;
    });
}

// ---------------------------------------------------------------- documents

std::optional<DocumentRecord> PgStorage::documentInModule(int64_t accountId, int64_t moduleId, const std::string& fno)
{
    return run(false, [&](Tx& tx) -> std::optional<DocumentRecord> {
        const Rows r = tx.q(selectDocumentSql(), accountId, moduleId, fno);
        if (r.empty())
            return std::nullopt;
        return readDocument(r, 0);
    });
}

std::vector<DocumentLine> PgStorage::documentLines(int64_t documentId)
{
    static const std::string sql = "SELECT " + joined("", lineColumns().data(), 21)
        + " FROM doc_line WHERE document_id = $1 ORDER BY line_no";
    return run(false, [&](Tx& tx) {
        const Rows r = tx.q(sql, documentId);
        std::vector<DocumentLine> v;
        for (int i = 0; i < r.size(); ++i) {
            DocumentLine l;
            for (int c = 0; c < 21; ++c)
                l[static_cast<size_t>(c)] = r.text(i, c);
            v.push_back(std::move(l));
        }
        return v;
    });
}

std::optional<int64_t> PgStorage::insertDocument(int64_t accountId, const DocumentRecord& d,
                                                 const std::vector<DocumentLine>* lines, int64_t now)
{
    const auto values = documentValues(d, accountId, isoUtc(now));
    return run(true, [&](Tx& tx) -> std::optional<int64_t> {
        const Rows r = tx.qv(insertDocumentSql(), values);
        if (r.empty())
            return std::nullopt;  // the number is taken
        const int64_t id = r.i64(0, 0);
        if (lines)
            insertLines(tx, id, *lines);
        return id;
    });
}

bool PgStorage::updateDocument(int64_t accountId, int64_t moduleId, const std::string& fno,
                               const std::array<std::string, 28>& f, const std::vector<DocumentLine>* lines,
                               int64_t now)
{
    static const std::string sql = [] {
        std::string s = "UPDATE document SET ";
        for (int i = 0; i < 28; ++i)
            s += (i ? ", " : "") + headColumns()[static_cast<size_t>(i)] + " = $" + std::to_string(i + 1);
        return s + ", updated_at = $29 WHERE account_id = $30 AND module_id = $31 AND fno = $32 RETURNING id";
    }();
    std::vector<std::string> values(f.begin(), f.end());
    values.insert(values.end(), {isoUtc(now), std::to_string(accountId), std::to_string(moduleId), fno});
    return run(true, [&](Tx& tx) {
        const Rows r = tx.qv(sql, values);
        if (r.empty())
            return false;
        if (lines) {
            const int64_t id = r.i64(0, 0);
            tx.q("DELETE FROM doc_line WHERE document_id = $1", id);
            insertLines(tx, id, *lines);
        }
        return true;
    });
}

std::vector<std::vector<std::string>> PgStorage::headChoices(int64_t accountId, int64_t moduleId,
                                                             const std::vector<int>& fields,
                                                             const std::string& contains, int limit)
{
    const auto names = pick(headColumns(), fields);
    return run(false, [&](Tx& tx) {
        return choices(tx, "FROM document d", "d.", names, accountId, moduleId, contains, limit);
    });
}

std::vector<std::vector<std::string>> PgStorage::lineChoices(int64_t accountId, int64_t moduleId,
                                                             const std::vector<int>& columns,
                                                             const std::string& contains, int limit)
{
    const auto names = pick(lineColumns(), columns);
    return run(false, [&](Tx& tx) {
        return choices(tx, "FROM doc_line l JOIN document d ON d.id = l.document_id", "l.", names, accountId,
                       moduleId, contains, limit);
    });
}

std::pair<int64_t, double> PgStorage::countDocuments(const DocumentFilter& filter, int sumField)
{
    const Where w = whereOf(filter, false, kPostgres);
    const std::string sum =
        sumField >= 0 ? numSum(sqlshape::kPostgres, "d." + headColumns().at(static_cast<size_t>(sumField))) : "0";
    const std::string sql = "SELECT count(*), " + sum + " FROM document d" + w.sql;
    const auto values = whereValues(filter, w);
    // The generation is read before the count, each statement on the latest committed data: the
    // count is never older than the generation it is kept under, and any later write raises the
    // generation, so no request finds a count older than what it could read itself.
    const int64_t gen = run(false, [&](Tx& tx) {
        const Rows r = tx.q("SELECT gen FROM module_gen WHERE module_id = $1", filter.moduleId);
        return r.empty() ? int64_t{0} : r.i64(0, 0);
    });
    std::string key = sql + '\x1f' + std::to_string(gen);
    for (const auto& t : values)
        key += '\x1f' + std::to_string(t.size()) + ':' + t;
    return pool_->counts.get(key, [&] {
        return run(false, [&](Tx& tx) {
            const Rows r = tx.qv(sql, values);
            return std::make_pair(r.i64(0, 0), r.real(0, 1));
        });
    });
}

std::vector<DocumentRecord> PgStorage::documentPage(const DocumentFilter& filter, bool ascending, int64_t offset,
                                                    int64_t limit)
{
    const Where w = whereOf(filter, false, kPostgres);
    const std::string order = ascending ? " ORDER BY d.f1, d.id" : " ORDER BY d.f1 DESC, d.id DESC";
    const std::string sql = "SELECT d.id, d.module_id, d.fno, d.fuser, d.fname, "
        + joined("d.", headColumns().data(), 28) + " FROM document d" + w.sql + order + " LIMIT "
        + std::to_string(limit) + " OFFSET " + std::to_string(offset);
    const auto values = whereValues(filter, w);
    return run(false, [&](Tx& tx) {
        const Rows r = tx.qv(sql, values);
        std::vector<DocumentRecord> rows;
        for (int i = 0; i < r.size(); ++i)
            rows.push_back(readDocument(r, i));
        return rows;
    });
}

bool PgStorage::deleteDocument(int64_t accountId, int64_t moduleId, const std::string& fno)
{
    return run(true, [&](Tx& tx) {
        // Lines go with it (ON DELETE CASCADE).
        return tx.q("DELETE FROM document WHERE account_id = $1 AND module_id = $2 AND fno = $3", accountId, moduleId,
                    fno)
                   .changed()
            == 1;
    });
}

bool PgStorage::insertDocuments(int64_t accountId, std::vector<DocumentRecord>& docs,
                                const std::function<std::string()>& newNumber, int64_t now)
{
    constexpr int kTries = 20;
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        for (auto& d : docs) {
            bool stored = false;
            // A taken number inserts nothing and ends no transaction (ON CONFLICT DO NOTHING).
            for (int attempt = 0; attempt < kTries && !stored; ++attempt) {
                d.fno = newNumber();
                stored = !tx.qv(insertDocumentSql(), documentValues(d, accountId, stamp)).empty();
            }
            if (!stored) {
                tx.abandon();
                return false;
            }
        }
        return true;
    });
}

std::vector<StatRow> PgStorage::statistics(const DocumentFilter& filter, bool lines,
                                           const std::vector<StatColumn>& groups, const std::vector<StatColumn>& sums,
                                           int limit)
{
    const Where w = whereOf(filter, lines, kPostgres);
    const std::string sql = statisticsSql(sqlshape::kPostgres, w, lines, groups, sums, limit);
    const auto values = whereValues(filter, w);
    return run(false, [&](Tx& tx) {
        const Rows r = tx.qv(sql, values);
        std::vector<StatRow> rows;
        for (int i = 0; i < r.size(); ++i) {
            StatRow row;
            for (size_t g = 0; g < groups.size(); ++g)
                row.groups.push_back(r.text(i, static_cast<int>(g)));
            for (size_t s = 0; s < sums.size(); ++s)
                row.sums.push_back(r.real(i, static_cast<int>(groups.size() + s)));
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

// ---------------------------------------------------------------- copy from SQLite

namespace {

// The tables a copy carries, parents before children. module_gen is left out: the copied
// documents raise it through their trigger.
// account_usage is left out too: the copied rows fill it through theirs.
constexpr const char* kCopiedTables[] = {"setting",  "account",     "app_user",      "login_token",
                                         "right_name", "module",    "document",      "doc_line",
                                         "welcome_link", "mail_outbox", "failure_count", "event_window"};
// Tables whose id comes from a sequence, and the first id the sequence may hand out.
constexpr std::pair<const char*, int64_t> kSequences[] = {{"account", 1},  {"app_user", 1},     {"module", 1001},
                                                          {"document", 1}, {"welcome_link", 1}, {"mail_outbox", 1}};

struct SqliteFile {
    sqlite3* db = nullptr;
    explicit SqliteFile(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
    }
    ~SqliteFile() { sqlite3_close_v2(db); }
    sqlite3_stmt* prepare(const std::string& sql) const
    {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("reading the SQLite file: ") + sqlite3_errmsg(db));
        return s;
    }
};

std::vector<std::string> sqliteColumns(const SqliteFile& f, const std::string& table)
{
    std::vector<std::string> names;
    sqlite3_stmt* s = f.prepare("SELECT name FROM pragma_table_info(?) ORDER BY cid");
    sqlite3_bind_text(s, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(s) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return names;
}

// One value in COPY's text form.
void copyEscape(std::string& out, const char* p, int n)
{
    for (int i = 0; i < n; ++i) {
        switch (p[i]) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += p[i];
        }
    }
}

int64_t copyTable(PgStorage::Tx& tx, const SqliteFile& src, const std::string& table)
{
    static const std::regex plainName("[a-z][a-z0-9_]*");
    const auto columns = sqliteColumns(src, table);
    std::set<std::string> target;
    {
        const Rows r = tx.q("SELECT column_name FROM information_schema.columns"
                            " WHERE table_schema = current_schema() AND table_name = $1",
                            table);
        for (int i = 0; i < r.size(); ++i)
            target.insert(r.text(i, 0));
    }
    // Names reach the statements below only when both schemas have them, column for column.
    if (columns.empty() || std::set<std::string>(columns.begin(), columns.end()) != target)
        throw std::runtime_error("table " + table + " differs between the SQLite file and this version's schema");
    for (const auto& c : columns)
        if (!std::regex_match(c, plainName))
            throw std::runtime_error("unexpected column name in " + table);
    const std::string list = joined("", columns.data(), columns.size());

    PgConn& c = tx.conn();
    check(c.c, PQexec(c.c, ("COPY " + table + " (" + list + ") FROM STDIN").c_str()), "copy");
    sqlite3_stmt* s = src.prepare("SELECT " + list + " FROM " + table + " ORDER BY rowid");
    int64_t rows = 0;
    std::string buf;
    auto flush = [&] {
        if (!buf.empty() && PQputCopyData(c.c, buf.data(), static_cast<int>(buf.size())) != 1)
            throw std::runtime_error(std::string("copy: ") + PQerrorMessage(c.c));
        buf.clear();
    };
    int rc = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
            if (i)
                buf += '\t';
            if (sqlite3_column_type(s, i) == SQLITE_NULL)
                buf += "\\N";
            else
                copyEscape(buf, reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
        }
        buf += '\n';
        ++rows;
        if (buf.size() > (1u << 16))
            flush();
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("reading " + table + " from the SQLite file failed");
    flush();
    if (PQputCopyEnd(c.c, nullptr) != 1)
        throw std::runtime_error(std::string("copy: ") + PQerrorMessage(c.c));
    check(c.c, PQgetResult(c.c), "copy");
    while (PGresult* extra = PQgetResult(c.c))
        PQclear(extra);

    const int64_t copied = tx.q("SELECT count(*) FROM " + table).i64(0, 0);
    if (copied != rows)
        throw std::runtime_error("table " + table + ": " + std::to_string(rows) + " rows read, " + std::to_string(copied)
                                 + " in the target");
    return rows;
}

} // namespace

PgStorage::CopyReport PgStorage::copyFromSqlite(const std::string& sqlitePath, const std::string& conninfo)
{
    if (!std::filesystem::is_regular_file(sqlitePath))
        throw std::runtime_error("no database file " + sqlitePath);
    // The file first gets this version's schema, as starting the service on it would.
    { SqliteStorage upToDate(sqlitePath); }
    SqliteFile src(sqlitePath);

    auto c = connect(conninfo);
    Tx tx(*c, true);
    tx.q("SELECT pg_advisory_xact_lock(7431250931)");
    if (tx.q("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()").i64(0, 0) != 0)
        throw std::runtime_error("the target database is not empty (it holds tables); copy into a new database");
    // The schema and the data in one transaction: a failed copy leaves the target empty.
    execText(*c, "SET LOCAL client_min_messages = warning");
    execText(*c, "CREATE TABLE schema_version (version bigint NOT NULL)");
    const auto steps = migrations();
    for (const auto& step : steps)
        step(tx);
    tx.q("INSERT INTO schema_version(version) VALUES ($1)", static_cast<int64_t>(steps.size()));
    // What the steps seeded comes from the file instead.
    execText(*c, "TRUNCATE setting, account, app_user, login_token, right_name, module, document, doc_line,"
                 " welcome_link, mail_outbox, module_gen, failure_count, event_window, account_usage RESTART IDENTITY");

    CopyReport report;
    for (const char* table : kCopiedTables)
        report.rows.emplace_back(table, copyTable(tx, src, table));
    for (const auto& [table, first] : kSequences) {
        const std::string t = table;
        tx.q("SELECT setval(pg_get_serial_sequence('" + t + "', 'id'), greatest((SELECT coalesce(max(id), 0) FROM " + t
                 + ") + 1, $1), false)",
             first);
    }
    tx.finish();
    return report;
}

} // namespace svc
