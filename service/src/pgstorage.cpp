/*
 * The PostgreSQL store. A pool hands out libpq connections. Tx wraps one connection as a
 * transaction whose statements are prepared once per connection, with placeholders rewritten to
 * $N. transact retries bodies the server undid or lost before COMMIT. Construction runs migrate
 * under an advisory lock, applying numbered schema steps, each with its version row.
 * copyFromSqlite fills an empty database from an up-to-date SQLite file by COPY, in one
 * transaction, then checks row counts and resets id sequences. Internal failures travel as
 * PgFailure; callers see StorageBusy, StorageFull, or the rethrown failure.
 */
#include "pgstorage.h"

#include "seed.h"
#include "sqlitestorage.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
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
    // In PostgreSQL's SQLSTATE codes, 40001 is serialization_failure and 40P01 is
    // deadlock_detected.
    bool retryable() const { return sqlstate == "40001" || sqlstate == "40P01"; }
};

struct PgConn {
    PGconn* c = nullptr;
    // Keyed by the SQL as written, before dollars() rewrites its placeholders.
    std::unordered_map<std::string, std::string> prepared;  // statement text -> name
    ~PgConn()
    {
        if (c)
            PQfinish(c);
    }
    bool ok() const { return c && PQstatus(c) == CONNECTION_OK; }
};

// A server that takes the connection but never answers would hold the caller for good: the
// operator's connect_timeout is kept, and one of a few seconds is added when none is set.
std::unique_ptr<PgConn> connect(const std::string& conninfo)
{
    char* error = nullptr;
    // Parsing the string first lets the loop see whether the operator set connect_timeout, whether
    // it came as a URI or as key=value pairs.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        const std::string why = error ? error : "no memory";
        PQfreemem(error);
        throw std::runtime_error("bad PostgreSQL connection string: " + why);
    }
    std::vector<const char*> keys, values;
    bool timeout = false;
    for (const PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && *o->val) {
            keys.push_back(o->keyword);
            values.push_back(o->val);
            timeout = timeout || std::string_view(o->keyword) == "connect_timeout";
        }
    if (!timeout) {
        keys.push_back("connect_timeout");
        values.push_back("5");
    }
    // PQconnectdbParams reads both arrays up to the null keyword.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    auto conn = std::make_unique<PgConn>();
    // expand_dbname 0: a dbname value is not itself parsed as a connection string.
    conn->c = PQconnectdbParams(keys.data(), values.data(), 0);
    // The value pointers point into options, so options are freed only after the connect call.
    PQconninfoFree(options);
    // Reported with connection_failure's SQLSTATE and lost=true, like a connection that dies
    // later.
    if (!conn->ok())
        throw PgFailure(std::string("cannot connect to PostgreSQL: ") + (conn->c ? PQerrorMessage(conn->c) : "no memory"),
                        "08006", true);
    // Text is exchanged as UTF-8 whatever the server's client encoding default is.
    PQsetClientEncoding(conn->c, "UTF8");
    return conn;
}

// A statement's rows, read as text.
class Rows : public sql::Rows {
public:
    // Owns the result and clears it in the destructor; copying is deleted so it is cleared once.
    explicit Rows(PGresult* r) : r_(r) {}
    ~Rows() override
    {
        if (r_)
            PQclear(r_);
    }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // row_ starts at -1, so the first next() moves to row 0; a result without rows returns false
    // at once.
    bool next() override { return ++row_ < PQntuples(r_); }
    std::string text(int col) const override
    {
        // The length comes from PQgetlength, so the value is copied exactly rather than up to a
        // NUL.
        return std::string(PQgetvalue(r_, row_, col), static_cast<size_t>(PQgetlength(r_, row_, col)));
    }
    // A NULL column reads as an empty string, which strtoll turns into 0.
    int64_t i64(int col) const override { return std::strtoll(PQgetvalue(r_, row_, col), nullptr, 10); }
    double real(int col) const override { return std::strtod(PQgetvalue(r_, row_, col), nullptr); }
    // Rows the statement changed.
    int64_t changed() const { return std::strtoll(PQcmdTuples(r_), nullptr, 10); }

private:
    PGresult* r_;
    int row_ = -1;
};

// SQLSTATE disk_full (class 53, insufficient resources). Its siblings are not about space:
// out of memory, too many connections and a configured limit are answered busy.
constexpr std::string_view kDiskFull = "53100";

// Returns the result when it succeeded, else frees it and throws. PQresultStatus of a null result
// is a fatal error, so a null result also throws. COPY_IN is success so that copyTable can start
// COPY FROM STDIN.
PGresult* check(PGconn* c, PGresult* r, const char* what)
{
    const auto status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN)
        return r;
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    // No room on the server's disk: the statement failed and its transaction is undone (the
    // caller's Tx rolls it back), which is what StorageFull promises.
    if (state && std::string_view(state) == kDiskFull) {
        PQclear(r);
        throw StorageFull();
    }
    std::string message = std::string(what) + ": " + (c ? PQerrorMessage(c) : "no connection");
    // The connection is counted lost when it is missing or no longer in CONNECTION_OK.
    const bool lost = !c || PQstatus(c) != CONNECTION_OK;
    // A failure without a SQLSTATE on a dead connection gets 08006, so it carries a code like the
    // others.
    std::string code = state ? state : (lost ? "08006" : "");
    if (r)
        PQclear(r);
    throw PgFailure(message, code, lost);
}

// Plain text without parameters (schema steps, transaction control).
void execText(PgConn& c, const std::string& sql) { PQclear(check(c.c, PQexec(c.c, sql.c_str()), "exec")); }

// The shared statements' placeholders in PostgreSQL's form: "?N" is "$N", a bare "?" the one
// after the highest so far; quoted text is left alone.
std::string dollars(const std::string& sql)
{
    // Examples: "SELECT ?1, ?" gives "SELECT $1, $2"; "?2, ?" gives "$2, $3". The ? inside 'a?b'
    // stays as it is.
    std::string out;
    out.reserve(sql.size());
    bool quoted = false;
    int highest = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        const char ch = sql[i];
        // A doubled quote toggles twice, so an escaped quote inside a literal leaves the state as
        // it was.
        if (ch == '\'')
            quoted = !quoted;
        if (ch != '?' || quoted) {
            out += ch;
            continue;
        }
        size_t j = i + 1;
        while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9')
            ++j;
        const int n = j > i + 1 ? std::stoi(sql.substr(i + 1, j - i - 1)) : highest + 1;
        highest = std::max(highest, n);
        out += '$' + std::to_string(n);
        // Skips the digits just consumed; the loop's ++i then moves past them.
        i = j - 1;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------- pool

class PgStorage::Pool {
public:
    Pool(std::string conninfo, Options options) : conninfo_(std::move(conninfo)), options_(options) {}

    // Waits up to waitMs for an idle connection or for room to open one; a timeout throws
    // StorageBusy. open_ counts idle and lent connections together.
    std::unique_ptr<PgConn> take()
    {
        {
            std::unique_lock lock(m_);
            if (!cv_.wait_for(lock, std::chrono::milliseconds(options_.waitMs),
                              [this] { return !free_.empty() || open_ < options_.poolSize; }))
                throw StorageBusy("no free database connection");
            if (!free_.empty()) {
                auto c = std::move(free_.back());
                free_.pop_back();
                return c;
            }
            // The slot is taken under the lock before the slow connect runs outside it, so other
            // threads cannot overshoot poolSize.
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
        // Only a healthy connection outside any transaction goes back to the idle list. Any other
        // is closed by PgConn's destructor when c goes out of scope, and its slot is freed.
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
        // Clearing free_ closes those connections. All waiters wake, since several slots opened at
        // once.
        open_ -= static_cast<int>(free_.size());
        free_.clear();
        cv_.notify_all();
    }

private:
    std::string conninfo_;
    Options options_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<PgConn>> free_;
    // Idle plus lent connections, including one still being opened.
    int open_ = 0;
};


// One call's connection and transaction. Statements are prepared once per connection.
class PgStorage::Tx : public sql::Tx {
public:
    // A read gets no BEGIN: each of its statements runs in its own implicit transaction.
    Tx(PgConn& c, bool write) : c_(c), write_(write)
    {
        if (write_)
            execText(c_, "BEGIN");
    }
    ~Tx() override
    {
        // Rolls back a write that never finished, for example when the body threw. Its result is
        // ignored, since this may run during unwinding.
        if (write_ && !done_ && c_.ok() && PQtransactionStatus(c_.c) != PQTRANS_IDLE)
            PQclear(PQexec(c_.c, "ROLLBACK"));
    }

    std::unique_ptr<sql::Rows> query(const std::string& sql, const sql::Param* p, size_t n) override
    {
        return std::make_unique<Rows>(statement(sql, p, n));
    }
    int64_t exec(const std::string& sql, const sql::Param* p, size_t n) override
    {
        return Rows(statement(sql, p, n)).changed();
    }
    void script(const std::string& sql) override { execText(c_, sql); }
    void abandon() override { abandoned_ = true; }

    // Ends a write: COMMIT, or ROLLBACK when abandoned.
    void finish()
    {
        if (!write_)
            return;
        // done_ is set only once COMMIT or ROLLBACK succeeded. If COMMIT fails, the destructor
        // still rolls back when the connection remains in a transaction.
        execText(c_, abandoned_ ? "ROLLBACK" : "COMMIT");
        done_ = true;
    }
    PgConn& conn() { return c_; }

private:
    PGresult* statement(const std::string& sql, const sql::Param* p, size_t n)
    {
        constexpr size_t kPreparedMax = 512;
        auto it = c_.prepared.find(sql);
        if (it == c_.prepared.end()) {
            // At 512 statements the connection's whole prepared set is dropped and preparation
            // starts over, which bounds what the server keeps per connection.
            if (c_.prepared.size() >= kPreparedMax) {
                execText(c_, "DEALLOCATE ALL");
                c_.prepared.clear();
            }
            // Names come from one process-wide atomic counter, so names never repeat, on any
            // connection, even after DEALLOCATE ALL.
            const std::string name = "q" + std::to_string(++statementNo_);
            PQclear(check(c_.c, PQprepare(c_.c, name.c_str(), dollars(sql).c_str(), 0, nullptr), "prepare"));
            // Recorded only once PQprepare has succeeded, since check throws first otherwise.
            it = c_.prepared.emplace(sql, name).first;
        }
        // Values go as text, each read by the server as the type its place asks for. A Param's
        // text is a std::string's or a literal's, so it ends in NUL as libpq expects.
        std::vector<std::string> numbers;
        // The reservation keeps numbers from reallocating while it grows to at most n, so the
        // c_str pointers stored in values stay valid.
        numbers.reserve(n);
        std::vector<const char*> values(n);
        for (size_t i = 0; i < n; ++i) {
            if (p[i].isText) {
                values[i] = p[i].text.data();
            } else {
                numbers.push_back(std::to_string(p[i].number));
                values[i] = numbers.back().c_str();
            }
        }
        // Null lengths and formats send every value as NUL-terminated text; the last 0 asks for
        // text results, as Rows reads them.
        return check(c_.c,
                     PQexecPrepared(c_.c, it->second.c_str(), static_cast<int>(n), values.data(), nullptr, nullptr, 0),
                     "statement");
    }

    // Borrowed: the connection belongs to whoever built the Tx and must outlive it.
    PgConn& c_;
    bool write_;
    bool abandoned_ = false;
    bool done_ = false;
    static inline std::atomic<uint64_t> statementNo_{0};
};

// Runs `body` in one transaction (a write) or on one connection (a read). A transaction the
// server undid because of a concurrent one, and a connection lost before COMMIT was sent, are
// tried again from the start: nothing of the first try stayed. A connection lost during COMMIT
// leaves it unknown whether the write was kept, so that failure goes to the caller (who answers
// busy) rather than risk writing twice.
void PgStorage::transact(bool write, const std::function<void(sql::Tx&)>& body)
{
    // At most four attempts of the whole body.
    constexpr int kTries = 4;
    for (int attempt = 1;; ++attempt) {
        auto conn = pool_->take();
        // Declared after conn, so it is destroyed first and hands conn back to the pool on every
        // exit from the iteration. The Tx inside the try is destroyed even earlier, so its
        // ROLLBACK runs before give checks that the connection is idle.
        struct Back {
            Pool& pool;
            std::unique_ptr<PgConn>& c;
            ~Back() { pool.give(std::move(c)); }
        } back{*pool_, conn};
        // Set just before finish, so a loss during COMMIT can be told from one earlier.
        bool committing = false;
        try {
            Tx tx(*conn, write);
            body(tx);
            committing = true;
            tx.finish();
            return;
        } catch (const PgFailure& e) {
            if (e.lost)
                pool_->dropIdle();
            // Example: a deadlock on attempt 2 is retried, and on attempt 4 becomes StorageBusy. A
            // lost read is retried, while a write lost during COMMIT becomes StorageBusy at once.
            // Any other failure, such as a constraint violation, is rethrown as it is.
            const bool again = attempt < kTries && (e.retryable() || (e.lost && !(write && committing)));
            if (!again && (e.lost || e.retryable()))
                throw StorageBusy(e.what());
            if (!again)
                throw;
        }
        // Backoff grows by 5 ms per attempt, plus 0..19 ms of jitter from a generator seeded once
        // per thread, so colliding writers drift apart.
        static thread_local std::minstd_rand jitter{std::random_device{}()};
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * attempt + static_cast<int>(jitter() % 20)));
    }
}

// ---------------------------------------------------------------- schema

namespace {

// Text columns compare bytewise under the C collation, are never NULL, and default to ''.
constexpr const char* kText = " text COLLATE \"C\" NOT NULL DEFAULT ''";

// Example: ("f", 1, 2) yields ",\n  f1" and ",\n  f2", each followed by kText; the leading comma
// continues the previous column.
std::string textColumns(const char* prefix, int from, int to)
{
    std::string s;
    for (int i = from; i <= to; ++i)
        s += std::string(",\n  ") + prefix + std::to_string(i) + kText;
    return s;
}

std::string schemaSql()
{
    // A short name for the shared column tail, which the raw string below pastes after most text
    // columns.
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

// Abuse counters that every instance shares, and each account's stored bytes for its quota, kept
// by the writes themselves.
std::string limitsSql()
{
    // Each usage expression is built by sqlshape's usageBytes for PostgreSQL from a row alias
    // (OLD, NEW or l), so these byte counts follow its definitions.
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

// What the other quotas count, kept on the account's usage row by the writes themselves: a write
// checks that row, which it holds, instead of counting. The document's trigger comes after
// document_gen by name, so a write takes the module's generation row before the usage row, as a
// delete does.
std::string countsSql()
{
    // Adds three counters and creates a usage row for each account without one, then recounts
    // everything from the tables. One trigger function keeps all three current, choosing its
    // counter through TG_ARGV[0]. Only non-admin users count as sub_users.
    return R"(
ALTER TABLE account_usage ADD COLUMN documents bigint NOT NULL DEFAULT 0,
  ADD COLUMN modules bigint NOT NULL DEFAULT 0, ADD COLUMN sub_users bigint NOT NULL DEFAULT 0;
INSERT INTO account_usage(account_id, bytes) SELECT id, 0 FROM account WHERE true ON CONFLICT (account_id) DO NOTHING;
UPDATE account_usage SET
  documents = (SELECT count(*) FROM document d WHERE d.account_id = account_usage.account_id),
  modules = (SELECT count(*) FROM module m WHERE m.account_id = account_usage.account_id),
  sub_users = (SELECT count(*) FROM app_user u WHERE u.account_id = account_usage.account_id AND u.is_admin = 0);
CREATE FUNCTION usage_count() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  acc bigint;
  step bigint := 1;
BEGIN
  IF TG_OP = 'INSERT' THEN
    acc := NEW.account_id;
  ELSE
    acc := OLD.account_id;
    step := -1;
  END IF;
  INSERT INTO account_usage(account_id, bytes, documents, modules, sub_users)
    VALUES (acc, 0, CASE TG_ARGV[0] WHEN 'documents' THEN step ELSE 0 END,
            CASE TG_ARGV[0] WHEN 'modules' THEN step ELSE 0 END, CASE TG_ARGV[0] WHEN 'sub_users' THEN step ELSE 0 END)
    ON CONFLICT (account_id) DO UPDATE SET documents = account_usage.documents + excluded.documents,
      modules = account_usage.modules + excluded.modules, sub_users = account_usage.sub_users + excluded.sub_users;
  RETURN NULL;
END $$;
CREATE TRIGGER usage_document_count AFTER INSERT OR DELETE ON document
  FOR EACH ROW EXECUTE FUNCTION usage_count('documents');
CREATE TRIGGER usage_module_count AFTER INSERT OR DELETE ON module
  FOR EACH ROW EXECUTE FUNCTION usage_count('modules');
CREATE TRIGGER usage_user_count_insert AFTER INSERT ON app_user
  FOR EACH ROW WHEN (NEW.is_admin = 0) EXECUTE FUNCTION usage_count('sub_users');
CREATE TRIGGER usage_user_count_delete AFTER DELETE ON app_user
  FOR EACH ROW WHEN (OLD.is_admin = 0) EXECUTE FUNCTION usage_count('sub_users');
)";
}

// Schema steps in order; a database at version N runs the steps after N, each in its own transaction.
std::vector<std::function<void(sql::Tx&)>> migrations()
{
    // A step's index is the version it starts from: step i turns version i into i+1. Steps may
    // therefore only be appended; reordering or removing one would skip steps or run them again on
    // existing databases.
    return {
        [](sql::Tx& tx) { tx.script(schemaSql()); },
        [](sql::Tx& tx) {
            // Both seed scripts run in the step's one transaction, together with its version row.
            tx.script(seed::kWelcomeLinksSql);
            tx.script(seed::kWelcomeFirstUseSql);
        },
        [](sql::Tx& tx) { SqlStorage::seedTemplates(tx, kPostgres); },
        [](sql::Tx& tx) { tx.script(limitsSql()); },
        [](sql::Tx& tx) { tx.script(countsSql()); },
        // Numbers are unique per account, not across the service.
        [](sql::Tx& tx) {
            // Swaps the service-wide unique fno constraint for one per account.
            tx.script("ALTER TABLE document DROP CONSTRAINT document_fno_key,"
                      " ADD CONSTRAINT document_account_fno UNIQUE (account_id, fno)");
        },
    };
}

// Any number that names this service's schema lock among the database's advisory locks.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(7431250931)";
// The same key as the lock, so it releases what migrate took.
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(7431250931)";

// Brings the schema up to date on `c`: the steps after the stored version, each with its version
// row in one transaction. Two instances starting at once take turns on the advisory lock, and
// the second finds the first one's steps done.
void migrate(PgConn& c)
{
    // A session-level lock: it lasts across the per-step COMMITs, so it is released by hand on
    // both paths.
    execText(c, kMigrationLock);
    try {
        execText(c, "SET client_min_messages = warning");
        // Outside the step transactions, so the version table exists before the first version is
        // read.
        execText(c, "CREATE TABLE IF NOT EXISTS schema_version (version bigint NOT NULL)");
        const auto steps = migrations();
        for (;;) {
            // A step that throws rolls back together with its version row, leaving the version at
            // the last finished step for the next start.
            PgStorage::Tx tx(c, true);
            const auto version =
                static_cast<size_t>(*tx.number("SELECT coalesce(max(version), 0) FROM schema_version"));
            if (version >= steps.size())
                break;
            steps[version](tx);
            // Inserting the new row and deleting older ones keeps one row, and max() reads the
            // version either way.
            tx.run("INSERT INTO schema_version(version) VALUES (?1)", {version + 1});
            tx.run("DELETE FROM schema_version WHERE version <= ?1", {version});
            tx.finish();
        }
    } catch (...) {
        // Released only while the connection lives; a session-level lock ends with its session
        // anyway.
        if (c.ok())
            PQclear(PQexec(c.c, kMigrationUnlock));
        throw;
    }
    execText(c, kMigrationUnlock);
}

} // namespace

// ---------------------------------------------------------------- construction

PgStorage::PgStorage(const std::string& conninfo) : PgStorage(conninfo, Options{}) {}

// Migration runs while the store is constructed, so a PgStorage exists only with a current schema.
// The connection goes back to the pool whether migrate succeeds or throws.
PgStorage::PgStorage(const std::string& conninfo, Options options)
    : SqlStorage(kPostgres), pool_(std::make_unique<Pool>(conninfo, options))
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

// The schema version this build brings a database to: the number of steps.
int PgStorage::schemaVersion() { return static_cast<int>(migrations().size()); }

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
    // Opened read-only, so the copy cannot change the source file.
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
    // Names in cid order, the order of the SQLite table's columns.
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
    // COPY's text format: backslash, newline, CR and tab are escaped and other bytes pass through.
    // A stored text "\N" becomes "\\N", so it is not read as NULL.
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
    // Column names are pasted into SQL below, so only plain lower-case identifiers are allowed.
    static const std::regex plainName("[a-z][a-z0-9_]*");
    const auto columns = sqliteColumns(src, table);
    std::set<std::string> target;
    {
        auto r = tx.q("SELECT column_name FROM information_schema.columns"
                      " WHERE table_schema = current_schema() AND table_name = ?1",
                      {table});
        while (r->next())
            target.insert(r->text(0));
    }
    // Names reach the statements below only when both schemas have them, column for column.
    if (columns.empty() || std::set<std::string>(columns.begin(), columns.end()) != target)
        throw std::runtime_error("table " + table + " differs between the SQLite file and this version's schema");
    for (const auto& c : columns)
        if (!std::regex_match(c, plainName))
            throw std::runtime_error("unexpected column name in " + table);
    // The list follows SQLite's column order, so COPY's columns line up with the selected values.
    const std::string list = joined("", columns.data(), columns.size());

    PgConn& c = tx.conn();
    PQclear(check(c.c, PQexec(c.c, ("COPY " + table + " (" + list + ") FROM STDIN").c_str()), "copy"));
    // Rows are read in rowid order.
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
            // A NULL value becomes COPY's \N marker, as distinct from an empty string.
            if (sqlite3_column_type(s, i) == SQLITE_NULL)
                buf += "\\N";
            else
                copyEscape(buf, reinterpret_cast<const char*>(sqlite3_column_text(s, i)), sqlite3_column_bytes(s, i));
        }
        buf += '\n';
        ++rows;
        // The buffer is sent once it passes 64 KiB, keeping memory bounded for large tables.
        if (buf.size() > (1u << 16))
            flush();
    }
    sqlite3_finalize(s);
    // Any step result other than SQLITE_DONE means the read stopped early, so the table is
    // refused.
    if (rc != SQLITE_DONE)
        throw std::runtime_error("reading " + table + " from the SQLite file failed");
    flush();
    if (PQputCopyEnd(c.c, nullptr) != 1)
        throw std::runtime_error(std::string("copy: ") + PQerrorMessage(c.c));
    // After PQputCopyEnd the first result tells whether the COPY stored its rows; further results
    // are drained so the connection is free for the next statement.
    PQclear(check(c.c, PQgetResult(c.c), "copy"));
    while (PGresult* extra = PQgetResult(c.c))
        PQclear(extra);

    // Counting afterwards compares the rows stored with the rows read, so a short load is noticed.
    const int64_t copied = *tx.number("SELECT count(*) FROM " + table);
    if (copied != rows)
        throw std::runtime_error("table " + table + ": " + std::to_string(rows) + " rows read, " + std::to_string(copied)
                                 + " in the target");
    return rows;
}

} // namespace

PgStorage::CopyReport PgStorage::copyFromSqlite(const std::string& sqlitePath, const std::string& conninfo)
{
    // Checked first, so a missing path is reported before anything opens it.
    if (!std::filesystem::is_regular_file(sqlitePath))
        throw std::runtime_error("no database file " + sqlitePath);
    // The file first gets this version's schema, as starting the service on it would.
    { SqliteStorage upToDate(sqlitePath); }
    SqliteFile src(sqlitePath);

    // A connection of its own, outside the pool; the whole copy runs on it as one write.
    auto c = connect(conninfo);
    Tx tx(*c, true);
    // A transaction-level lock on the same key as migrate, so a service migrating this database
    // waits for the copy, or the copy for it. It is released at commit or rollback.
    tx.q("SELECT pg_advisory_xact_lock(7431250931)");
    // Any table in the current schema stops the copy, so data is never merged into an existing
    // database.
    if (*tx.number("SELECT count(*) FROM pg_tables WHERE schemaname = current_schema()") != 0)
        throw std::runtime_error("the target database is not empty (it holds tables); copy into a new database");
    // The schema and the data in one transaction: a failed copy leaves the target empty.
    execText(*c, "SET LOCAL client_min_messages = warning");
    execText(*c, "CREATE TABLE schema_version (version bigint NOT NULL)");
    const auto steps = migrations();
    // All steps run in this one transaction, so the version recorded below is the full schema
    // version.
    for (const auto& step : steps)
        step(tx);
    // The TRUNCATE after this line then empties the seeded rows, the counters and module_gen, and
    // restarts identities, so only the file's rows remain.
    tx.run("INSERT INTO schema_version(version) VALUES (?1)", {steps.size()});
    // What the steps seeded comes from the file instead.
    execText(*c, "TRUNCATE setting, account, app_user, login_token, right_name, module, document, doc_line,"
                 " welcome_link, mail_outbox, module_gen, failure_count, event_window, account_usage RESTART IDENTITY");

    CopyReport report;
    // Tables are copied parents before children, in kCopiedTables order, and the report keeps that
    // order.
    for (const char* table : kCopiedTables)
        report.rows.emplace_back(table, copyTable(tx, src, table));
    for (const auto& [table, first] : kSequences) {
        const std::string t = table;
        // With is_called false, the next id is the given value: one past the highest copied id,
        // but never below the first. Example: modules with max id 1005 continue at 1006; an empty
        // module table starts at 1001.
        tx.q("SELECT setval(pg_get_serial_sequence('" + t + "', 'id'), greatest((SELECT coalesce(max(id), 0) FROM " + t
                 + ") + 1, ?1), false)",
             {first});
    }
    // Commits schema and data together. A throw before this leaves Tx's destructor to roll back,
    // leaving the target empty.
    tx.finish();
    return report;
}

} // namespace svc
