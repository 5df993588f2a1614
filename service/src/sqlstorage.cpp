/*
 * Implements the Storage methods shared by both SQL stores on top of sql::Tx. Each method wraps
 * its statements in run(write, body), so its reads and writes happen in one transaction. Methods
 * that add data write first and call checkRoom last, so QuotaFull is thrown from inside the same
 * body. Row readers turn column positions of the fixed SELECT lists defined at the top into
 * records, so those lists and readers must change together. Document counts are cached under a key
 * that includes the module's generation number.
 */
#include "sqlstorage.h"

#include "seed.h"

#include <ctime>

namespace svc {

using namespace sqlshape;
using sql::Params;
using sql::Rows;
using sql::Tx;

// Seconds since the epoch as an ISO-8601 UTC stamp, e.g. 0 becomes "1970-01-01T00:00:00Z";
// gmtime_r is the POSIX thread-safe form, and 32 bytes hold the 20 characters plus the terminator.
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

// Numbered placeholders in sequence, e.g. placeholders(1, 3) gives "?1, ?2, ?3".
std::string placeholders(int from, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += (i ? ", ?" : "?") + std::to_string(from + i);
    return s;
}

// The 18 user columns, ending with the account's status; readUser reads them by position, counting
// from an offset.
const std::string kUserColumns =
    "u.id, u.account_id, u.login, u.display_name, u.email, u.is_admin, u.rights, u.pwd_salt, u.pwd_hash,"
    " u.pwd_params, u.reset_salt, u.reset_hash, u.reset_params, u.reset_expires, u.reset_sent_at,"
    " u.failed_logins, u.locked_until, a.status";
const std::string kUserSelect =
    "SELECT " + kUserColumns + " FROM app_user u JOIN account a ON a.id = u.account_id WHERE ";

// `o` skips columns selected in front of the user's, as tokenOwner does with its four token
// columns.
UserRecord readUser(const Rows& r, int o = 0)
{
    UserRecord u;
    u.id = r.i64(o + 0);
    u.accountId = r.i64(o + 1);
    u.login = r.text(o + 2);
    u.displayName = r.text(o + 3);
    u.email = r.text(o + 4);
    u.isAdmin = r.i64(o + 5) != 0;
    u.rights = r.text(o + 6);
    u.password = {r.text(o + 7), r.text(o + 8), r.text(o + 9)};
    u.reset = {r.text(o + 10), r.text(o + 11), r.text(o + 12)};
    u.resetExpires = r.i64(o + 13);
    u.resetSentAt = r.i64(o + 14);
    // Column 17 is a.status; any status other than "active" marks the account inactive.
    u.accountActive = r.text(o + 17) == "active";
    return u;
}

// Reads only the first row; with the unique login or the id conditions used by callers, there is
// at most one row.
std::optional<UserRecord> oneUser(Rows& r)
{
    if (!r.next())
        return std::nullopt;
    return readUser(r);
}

// Both module SELECTs return the same 18 positions in the same order, so readModule serves either
// one.
const std::string kModuleSelect =
    "SELECT id, account_id, mjzb, mtype, mtitle, mclass, mbtn, musers, madmin, mjson, mprint, mwidth, mheight,"
    " gmheight, mselect, is_public, pub_mother, pub_url FROM module WHERE ";
// The same columns with the head's only (see Storage::ModuleParts): the texts after madmin are
// not read, nor the pages they overflow into.
const std::string kModuleHeadSelect =
    "SELECT id, account_id, mjzb, mtype, mtitle, mclass, mbtn, musers, madmin, '', '', 0, 0, 0, '', 0, '', ''"
    " FROM module WHERE ";

ModuleRecord readModule(const Rows& r)
{
    ModuleRecord m;
    m.id = r.i64(0);
    m.accountId = r.i64(1);
    m.mjzb = r.text(2);
    m.mtype = r.text(3);
    m.mtitle = r.text(4);
    m.mclass = r.text(5);
    m.mbtn = r.text(6);
    m.musers = r.text(7);
    m.madmin = r.text(8);
    m.mjson = r.text(9);
    m.mprint = r.text(10);
    m.mwidth = r.i64(11);
    m.mheight = r.i64(12);
    m.gmheight = r.i64(13);
    m.mselect = r.text(14);
    m.isPublic = r.i64(15) != 0;
    m.pubMother = r.text(16);
    m.pubUrl = r.text(17);
    return m;
}

std::vector<ModuleRecord> modules(Rows& r)
{
    std::vector<ModuleRecord> v;
    while (r.next())
        v.push_back(readModule(r));
    return v;
}

// Five fixed columns then f1..f28, 33 in all, matching readDocument's positions 0 through 32.
const std::string kDocumentColumns = "d.id, d.module_id, d.fno, d.fuser, d.fname, " + joined("d.", headColumns().data(), 28);

DocumentRecord readDocument(const Rows& r)
{
    DocumentRecord d;
    d.id = r.i64(0);
    d.moduleId = r.i64(1);
    d.fno = r.text(2);
    d.fuser = r.text(3);
    d.fname = r.text(4);
    for (int i = 0; i < 28; ++i)
        d.f[static_cast<size_t>(i)] = r.text(5 + i);
    return d;
}

// A number the account has already inserts nothing and, on either database, ends no transaction.
const std::string kInsertDocument = "INSERT INTO document(fno, account_id, module_id, fuser, fname, "
    + joined("", headColumns().data(), 28) + ", created_at, updated_at) VALUES (" + placeholders(1, 33)
    + ", ?34, ?34) ON CONFLICT (account_id, fno) DO NOTHING RETURNING id";

// The values of kInsertDocument; they view `d`, `accountId` is copied.
Params documentValues(const DocumentRecord& d, int64_t accountId, const std::string& stamp)
{
    // Ordered as kInsertDocument's placeholders: ?1 to ?5 are the fixed columns, ?6 to ?33 are
    // f1..f28, and the stamp is ?34, used for both created_at and updated_at.
    Params v{d.fno, accountId, d.moduleId, d.fuser, d.fname};
    v.insert(v.end(), d.f.begin(), d.f.end());
    v.emplace_back(stamp);
    return v;
}

// Lines are numbered from 1 in the order of the vector, which documentLines later reads back using
// ORDER BY line_no.
void insertLines(Tx& tx, int64_t documentId, const std::vector<DocumentLine>& lines)
{
    // Twenty-three placeholders: the document id, the line number, then txt1..txt21.
    static const std::string sql = "INSERT INTO doc_line(document_id, line_no, " + joined("", lineColumns().data(), 21)
        + ") VALUES (" + placeholders(1, 23) + ")";
    int64_t no = 0;
    for (const auto& line : lines) {
        Params v{documentId, ++no};
        v.insert(v.end(), line.begin(), line.end());
        tx.run(sql, v);
    }
}

// The account and module fill ?1 and ?2, and whereOf's texts follow from ?3, in the order whereOf
// numbered them.
Params whereValues(const DocumentFilter& f, const Where& w)
{
    Params v{f.accountId, f.moduleId};
    v.insert(v.end(), w.texts.begin(), w.texts.end());
    return v;
}

// Runs the statement from choicesSql and returns one string per picked name for each distinct
// combination, at most `limit` rows.
std::vector<std::vector<std::string>> choices(Tx& tx, const Dialect& dialect, const std::string& from,
                                              const std::string& prefix, const std::vector<std::string>& names,
                                              int64_t accountId, int64_t moduleId, const std::string& contains,
                                              int limit)
{
    std::vector<std::vector<std::string>> rows;
    // An empty list returns before choicesSql, whose names.front() would otherwise have no
    // element.
    if (names.empty())
        return rows;
    const std::string pattern = containsPattern(contains);
    // Parameter order must match choicesSql: account, module, pattern, then the row limit.
    auto r = tx.q(choicesSql(from, prefix, names, dialect), {accountId, moduleId, pattern, limit});
    while (r->next()) {
        std::vector<std::string> row;
        for (size_t c = 0; c < names.size(); ++c)
            row.push_back(r->text(static_cast<int>(c)));
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

// ---------------------------------------------------------------- settings and fixed lists

std::map<std::string, std::string> SqlStorage::settings()
{
    // Loads the whole setting table into a map from key to value.
    return run(false, [](Tx& tx) {
        auto r = tx.q("SELECT key, value FROM setting");
        std::map<std::string, std::string> m;
        while (r->next())
            m[r->text(0)] = r->text(1);
        return m;
    });
}

void SqlStorage::putSetting(const std::string& key, const std::string& value)
{
    run(true, [&](Tx& tx) {
        // An upsert: a new key inserts a row and an existing key overwrites its value.
        tx.run("INSERT INTO setting(key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
               {key, value});
    });
}

std::vector<std::string> SqlStorage::rightNames()
{
    return run(false, [](Tx& tx) {
        auto r = tx.q("SELECT name FROM right_name ORDER BY code");
        std::vector<std::string> v;
        while (r->next())
            v.push_back(r->text(0));
        return v;
    });
}

std::vector<WelcomeLink> SqlStorage::welcomeLinks(const std::string& channel)
{
    return run(false, [&](Tx& tx) {
        // Links with an empty channel show on every channel, and links of the given channel are
        // added to them.
        auto r = tx.q("SELECT atitle, aurl, acolor, fontjia, isbold, ishang FROM welcome_link"
                      " WHERE channel = '' OR channel = ?1 ORDER BY sort_key, id",
                      {channel});
        std::vector<WelcomeLink> v;
        while (r->next())
            v.push_back({r->text(0), r->text(1), r->text(2), r->i64(3), r->i64(4) != 0, r->i64(5) != 0});
        return v;
    });
}

// ---------------------------------------------------------------- users

std::optional<UserRecord> SqlStorage::userByLogin(const std::string& login)
{
    return run(false, [&](Tx& tx) { return oneUser(*tx.q(kUserSelect + "u.login = ?1", {login})); });
}

std::optional<UserRecord> SqlStorage::userInAccount(int64_t accountId, int64_t userId)
{
    return run(false, [&](Tx& tx) {
        return oneUser(*tx.q(kUserSelect + "u.account_id = ?1 AND u.id = ?2", {accountId, userId}));
    });
}

std::optional<UserRecord> SqlStorage::userInAccountByLogin(int64_t accountId, const std::string& login)
{
    return run(false, [&](Tx& tx) {
        return oneUser(*tx.q(kUserSelect + "u.account_id = ?1 AND u.login = ?2", {accountId, login}));
    });
}

namespace {

// The new user's id; nullopt when the login is taken.
std::optional<int64_t> insertUser(Tx& tx, int64_t accountId, const NewUser& u, bool admin, const std::string& stamp)
{
    // Logins are unique across all accounts: a login that is already taken inserts nothing,
    // returns no id and leaves the transaction usable.
    return tx.number("INSERT INTO app_user(account_id, login, display_name, email, is_admin, rights, pwd_salt,"
                     " pwd_hash, pwd_params, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)"
                     " ON CONFLICT (login) DO NOTHING RETURNING id",
                     {accountId, u.login, u.displayName, u.email, admin, u.rights, u.password.salt, u.password.hash,
                      u.password.params, stamp});
}

} // namespace

std::optional<int64_t> SqlStorage::createAccount(const NewUser& admin, int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) -> std::optional<int64_t> {
        // The account row comes first because the admin user needs its id.
        const int64_t accountId =
            *tx.number("INSERT INTO account(status, created_at, updated_at) VALUES ('active', ?1, ?1) RETURNING id",
                       {stamp});
        // When the admin's login is taken, the account row just inserted is dropped too and
        // nullopt is returned.
        if (!insertUser(tx, accountId, admin, true, stamp)) {
            tx.abandon();  // the account goes with it
            return std::nullopt;
        }
        return accountId;
    });
}

std::optional<int64_t> SqlStorage::addSubUser(int64_t accountId, const NewUser& user, int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        // A taken login returns nullopt without checking quota; checkRoom runs only after a row
        // was really added, so the count it sees already includes the new user.
        const auto id = insertUser(tx, accountId, user, false, stamp);
        if (id)
            checkRoom(tx, accountId, {.subUsers = true});
        return id;
    });
}

std::vector<UserRecord> SqlStorage::subUsers(int64_t accountId)
{
    return run(false, [&](Tx& tx) {
        auto r = tx.q(kUserSelect + "u.account_id = ?1 AND u.is_admin = 0 ORDER BY u.id", {accountId});
        std::vector<UserRecord> v;
        while (r->next())
            v.push_back(readUser(*r));
        return v;
    });
}

bool SqlStorage::updateSubUser(int64_t accountId, int64_t userId, const std::string& displayName,
                               const std::string& rights, const Verifier* password, int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        // Matches only a non-admin user in the given account, so an admin or another account's
        // user yields false and nothing changes.
        if (tx.run("UPDATE app_user SET display_name = ?1, rights = ?2, updated_at = ?3"
                   " WHERE account_id = ?4 AND id = ?5 AND is_admin = 0",
                   {displayName, rights, stamp, accountId, userId})
            != 1)
            return false;
        if (password) {
            // The first update has already confirmed the user belongs to the account, so this one
            // keys on the id alone; a new password also clears the failure count and the lock.
            tx.run("UPDATE app_user SET pwd_salt = ?1, pwd_hash = ?2, pwd_params = ?3, failed_logins = 0,"
                   " locked_until = 0 WHERE id = ?4",
                   {password->salt, password->hash, password->params, userId});
            // Every sign-in of the user ends once the password changes.
            tx.run("DELETE FROM login_token WHERE user_id = ?1", {userId});
        }
        return true;
    });
}

bool SqlStorage::deleteSubUser(int64_t accountId, int64_t userId)
{
    return run(true, [&](Tx& tx) {
        // Tokens go with the row (ON DELETE CASCADE).
        return tx.run("DELETE FROM app_user WHERE account_id = ?1 AND id = ?2 AND is_admin = 0", {accountId, userId})
            == 1;
    });
}

// ---------------------------------------------------------------- abuse counters and quotas

bool SqlStorage::startAttempt(const std::string& key, const AttemptRule& rule, int64_t now)
{
    // Built once with the SQLite dialect; only its placeholders appear, and the header says the
    // other store rewrites those.
    static const std::string sql = startAttemptSql(kSqlite);
    // After counting, rows older than the earlier of (now - forgetAfter) and (now - one day) are
    // deleted, e.g. with forgetAfter 3600 the cutoff is one day. This never drops a count that is
    // still remembered.
    return run(true, [&](Tx& tx) {
        // One statement: attempts on several instances at once queue on the row and add up.
        const bool counted =
            tx.q(sql, {key, now, now - rule.forgetAfter, rule.freeFailures, rule.firstDelay, rule.maxDelay})->next();
        // Counts nobody has added to for a day go, so that the table does not grow without end.
        tx.run("DELETE FROM failure_count WHERE last_at < ?1", {std::min(now - rule.forgetAfter, now - 24 * 3600)});
        return counted;
    });
}

void SqlStorage::forgiveFailure(const std::string& key)
{
    run(true, [&](Tx& tx) {
        // The count never goes below 0, and a missing key changes nothing.
        tx.run("UPDATE failure_count SET failures = failures - 1 WHERE key = ?1 AND failures > 0", {key});
    });
}

void SqlStorage::clearFailures(const std::string& key)
{
    run(true, [&](Tx& tx) { tx.run("DELETE FROM failure_count WHERE key = ?1", {key}); });
}

bool SqlStorage::allowEvent(const std::string& key, int limit, int64_t window, int64_t now)
{
    static const std::string sql = allowEventSql(kSqlite);
    return run(true, [&](Tx& tx) {
        // The statement returns the count after this event; with allowEventSql's cap it is at most
        // limit + 1.
        const int64_t events = tx.number(sql, {key, now, now - window, limit}).value_or(0);
        // Rows whose window started more than kEventWindowKept ago are deleted, which bounds the
        // table's size.
        tx.run("DELETE FROM event_window WHERE window_start < ?1", {now - kEventWindowKept});
        return events <= limit;
    });
}

// Callers run this after their own writes, so the usage already includes the new data, and "full"
// means above the quota. An account without a usage row is not checked. Only the kinds flagged in
// `grown` are compared, in the order documents, modules, sub-users, bytes.
void SqlStorage::checkRoom(Tx& tx, int64_t accountId, Grown grown) const
{
    auto r = tx.q("SELECT documents, modules, sub_users, bytes FROM account_usage WHERE account_id = ?1", {accountId});
    if (!r->next())
        return;
    using W = QuotaFull::What;
    if (grown.documents && r->i64(0) > quota_.documents)
        throw QuotaFull(W::Documents);
    if (grown.modules && r->i64(1) > quota_.modules)
        throw QuotaFull(W::Modules);
    if (grown.subUsers && r->i64(2) > quota_.subUsers)
        throw QuotaFull(W::SubUsers);
    if (grown.bytes && r->i64(3) > quota_.bytes)
        throw QuotaFull(W::Bytes);
}

// ---------------------------------------------------------------- sign-in bookkeeping and tokens

void SqlStorage::changePassword(int64_t userId, const Verifier& password, const std::string& email,
                                const std::string& keepTokenHash, int64_t now)
{
    const std::string stamp = isoUtc(now);
    run(true, [&](Tx& tx) {
        // Setting a new password also clears any pending recovery password, so the old recovery
        // password stops working.
        tx.run("UPDATE app_user SET pwd_salt = ?1, pwd_hash = ?2, pwd_params = ?3, email = ?4, reset_salt = '',"
               " reset_hash = '', reset_params = '', reset_expires = 0, updated_at = ?5 WHERE id = ?6",
               {password.salt, password.hash, password.params, email, stamp, userId});
        // Every other sign-in of the user ends; the token with keepTokenHash stays, letting the
        // current session go on.
        tx.run("DELETE FROM login_token WHERE user_id = ?1 AND token_hash <> ?2", {userId, keepTokenHash});
    });
}

bool SqlStorage::startRecovery(int64_t userId, const Verifier& temporary, int64_t expiresAt, int64_t notBefore,
                               const MailMessage& mail, int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        // Fails when the user is missing or when the last recovery mail was sent after notBefore;
        // this limits how often mails go out.
        if (tx.run("UPDATE app_user SET reset_salt = ?1, reset_hash = ?2, reset_params = ?3, reset_expires = ?4,"
                   " reset_sent_at = ?5 WHERE id = ?6 AND reset_sent_at <= ?7",
                   {temporary.salt, temporary.hash, temporary.params, expiresAt, now, userId, notBefore})
            != 1)
            return false;
        // The mail is queued in the same transaction, and only when the recovery password was
        // stored.
        tx.run("INSERT INTO mail_outbox(to_addr, subject, body, created_at) VALUES (?1, ?2, ?3, ?4)",
               {mail.to, mail.subject, mail.body, stamp});
        return true;
    });
}

void SqlStorage::openSession(int64_t userId, bool resetUsed, const std::string& tokenHash, int64_t now,
                             int64_t expiresAt)
{
    const std::string stamp = isoUtc(now);
    run(true, [&](Tx& tx) {
        if (resetUsed) {
            // The stored recovery password becomes the password only while one is pending
            // (reset_hash not empty), and it is then cleared so it cannot be used twice.
            tx.run("UPDATE app_user SET pwd_salt = reset_salt, pwd_hash = reset_hash, pwd_params = reset_params,"
                   " reset_salt = '', reset_hash = '', reset_params = '', reset_expires = 0, updated_at = ?1"
                   " WHERE id = ?2 AND reset_hash <> ''",
                   {stamp, userId});
            // The recovery password replaces a password someone else may have known: every earlier
            // sign-in ends with it.
            tx.run("DELETE FROM login_token WHERE user_id = ?1", {userId});
        }
        // Stale rows of this user go on the way, so the table does not grow without end.
        tx.run("DELETE FROM login_token WHERE user_id = ?1 AND expires_at <= ?2", {userId, now});
        // Token times are stored as the numbers passed in, not as ISO stamps; created_at and
        // last_used_at both start at now.
        tx.run("INSERT INTO login_token(token_hash, user_id, created_at, last_used_at, expires_at)"
               " VALUES (?1, ?2, ?3, ?3, ?4)",
               {tokenHash, userId, now, expiresAt});
    });
}

std::optional<std::pair<TokenRecord, UserRecord>> SqlStorage::tokenOwner(const std::string& hash)
{
    // The four token columns come first, so readUser is given offset 4.
    static const std::string sql = "SELECT t.user_id, t.created_at, t.last_used_at, t.expires_at, " + kUserColumns
        + " FROM login_token t JOIN app_user u ON u.id = t.user_id JOIN account a ON a.id = u.account_id"
          " WHERE t.token_hash = ?1";
    return run(false, [&](Tx& tx) -> std::optional<std::pair<TokenRecord, UserRecord>> {
        auto r = tx.q(sql, {hash});
        if (!r->next())
            return std::nullopt;
        TokenRecord t{r->i64(0), r->i64(1), r->i64(2), r->i64(3)};
        return std::make_pair(t, readUser(*r, 4));
    });
}

void SqlStorage::touchToken(const std::string& hash, int64_t now)
{
    run(true, [&](Tx& tx) { tx.run("UPDATE login_token SET last_used_at = ?1 WHERE token_hash = ?2", {now, hash}); });
}

void SqlStorage::dropToken(const std::string& hash)
{
    run(true, [&](Tx& tx) { tx.run("DELETE FROM login_token WHERE token_hash = ?1", {hash}); });
}

// ---------------------------------------------------------------- modules

std::optional<ModuleRecord> SqlStorage::moduleInAccount(int64_t accountId, const std::string& mjzb, ModuleParts parts)
{
    static const std::string all = kModuleSelect + "account_id = ?1 AND mjzb = ?2";
    static const std::string head = kModuleHeadSelect + "account_id = ?1 AND mjzb = ?2";
    return run(false, [&](Tx& tx) -> std::optional<ModuleRecord> {
        // Head leaves the module's large texts unread; readModule then gets empty strings and
        // zeros for them.
        auto r = tx.q(parts == ModuleParts::Head ? head : all, {accountId, mjzb});
        if (!r->next())
            return std::nullopt;
        return readModule(*r);
    });
}

std::vector<ModuleRecord> SqlStorage::modulesOfAccount(int64_t accountId, ModuleParts parts)
{
    static const std::string all = kModuleSelect + "account_id = ?1 ORDER BY id";
    static const std::string head = kModuleHeadSelect + "account_id = ?1 ORDER BY id";
    return run(false, [&](Tx& tx) { return modules(*tx.q(parts == ModuleParts::Head ? head : all, {accountId})); });
}

std::vector<std::string> SqlStorage::accountLogins(int64_t accountId)
{
    return run(false, [&](Tx& tx) {
        // The admin comes first, then the sub-users in order of id.
        auto r = tx.q("SELECT login FROM app_user WHERE account_id = ?1 ORDER BY is_admin DESC, id", {accountId});
        std::vector<std::string> v;
        while (r->next())
            v.push_back(r->text(0));
        return v;
    });
}

std::vector<ModuleRecord> SqlStorage::publicModules()
{
    // Ordered by when each module was first published, with id breaking ties.
    return run(false, [](Tx& tx) { return modules(*tx.q(kModuleSelect + "is_public = 1 ORDER BY published_at, id")); });
}

std::optional<ModuleRecord> SqlStorage::publicModule(const std::string& mjzb)
{
    return run(false, [&](Tx& tx) -> std::optional<ModuleRecord> {
        auto r = tx.q(kModuleSelect + "mjzb = ?1 AND is_public = 1", {mjzb});
        if (!r->next())
            return std::nullopt;
        return readModule(*r);
    });
}

ModuleRecord SqlStorage::insertModule(const ModuleRecord& m, const std::string& sourceMjzb, const std::string& by,
                                      int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        // The id is taken first, so mjzb is written with the row and never seen empty.
        const int64_t id = *tx.number(dialect_.nextModuleId);
        // The id and its mjzb, e.g. 1001 and "m1001", are written in the same statement.
        tx.run("INSERT INTO module(id, mjzb, account_id, mtype, mtitle, mclass, mbtn, musers, madmin, mjson, mprint,"
               " mwidth, mheight, gmheight, mselect, source_mjzb, updated_by, created_at, updated_at)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?18)",
               {id, "m" + std::to_string(id), m.accountId, m.mtype, m.mtitle, m.mclass, m.mbtn, m.musers, m.madmin,
                m.mjson, m.mprint, m.mwidth, m.mheight, m.gmheight, m.mselect, sourceMjzb, by, stamp});
        // The quota check comes after the insert, so the new module and its bytes are already
        // counted.
        checkRoom(tx, m.accountId, {.modules = true, .bytes = true});
        ModuleRecord out = m;
        out.id = id;
        out.mjzb = "m" + std::to_string(id);
        // The insert does not set is_public, pub_mother or pub_url, so the returned copy drops
        // whatever m had for them instead of reporting them.
        out.isPublic = false;
        out.pubMother.clear();
        out.pubUrl.clear();
        return out;
    });
}

bool SqlStorage::deleteModule(int64_t accountId, const std::string& mjzb)
{
    return run(true, [&](Tx& tx) {
        // Documents and their lines go with it (ON DELETE CASCADE).
        return tx.run("DELETE FROM module WHERE account_id = ?1 AND mjzb = ?2", {accountId, mjzb}) == 1;
    });
}

bool SqlStorage::setModulePublic(int64_t accountId, const std::string& mjzb, bool isPublic, const std::string& mother,
                                 const std::string& url, int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        // Publishing again keeps the first published_at, so the module holds its place in
        // publicModules' order.
        if (isPublic)
            return tx.run("UPDATE module SET is_public = 1, pub_mother = ?1, pub_url = ?2,"
                          " published_at = CASE WHEN is_public = 1 THEN published_at ELSE ?3 END, updated_at = ?3"
                          " WHERE account_id = ?4 AND mjzb = ?5",
                          {mother, url, stamp, accountId, mjzb})
                == 1;
        // Unpublishing keeps pub_mother, pub_url and published_at in the row.
        return tx.run("UPDATE module SET is_public = 0, updated_at = ?1 WHERE account_id = ?2 AND mjzb = ?3",
                      {stamp, accountId, mjzb})
            == 1;
    });
}

bool SqlStorage::updateModuleLayout(const ModuleRecord& m, const std::string& by, int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        // Keyed by m.accountId and m.mjzb, and m.id is ignored; mprint, mselect and the publishing
        // fields stay as they were.
        if (tx.run("UPDATE module SET mtitle = ?1, mclass = ?2, mbtn = ?3, musers = ?4, madmin = ?5, mjson = ?6,"
                   " mwidth = ?7, mheight = ?8, gmheight = ?9, updated_by = ?10, updated_at = ?11"
                   " WHERE account_id = ?12 AND mjzb = ?13",
                   {m.mtitle, m.mclass, m.mbtn, m.musers, m.madmin, m.mjson, m.mwidth, m.mheight, m.gmheight, by,
                    stamp, m.accountId, m.mjzb})
            != 1)
            return false;
        checkRoom(tx, m.accountId, {.bytes = true});
        return true;
    });
}

bool SqlStorage::updateModulePrint(int64_t accountId, const std::string& mjzb, const std::string& mprint,
                                   const std::string& by, int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        if (tx.run("UPDATE module SET mprint = ?1, updated_by = ?2, updated_at = ?3 WHERE account_id = ?4 AND mjzb = ?5",
                   {mprint, by, stamp, accountId, mjzb})
            != 1)
            return false;
        checkRoom(tx, accountId, {.bytes = true});
        return true;
    });
}

bool SqlStorage::updateModuleSelect(int64_t accountId, const std::string& mjzb, const std::string& mselect,
                                    int64_t now)
{
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        if (tx.run("UPDATE module SET mselect = ?1, updated_at = ?2 WHERE account_id = ?3 AND mjzb = ?4",
                   {mselect, stamp, accountId, mjzb})
            != 1)
            return false;
        checkRoom(tx, accountId, {.bytes = true});
        return true;
    });
}

// Runs only while no user has the seed login, so calling it again adds nothing. When it runs it
// creates an account, an admin without a password, and one public module for each seed template.
void SqlStorage::seedTemplates(Tx& tx, const Dialect& dialect)
{
    const std::string login = seed::kAccountLogin;
    if (tx.number("SELECT 1 FROM app_user WHERE login = ?1", {login}))
        return;
    // The current time is read here because no caller passes one in.
    const std::string stamp = isoUtc(static_cast<int64_t>(std::time(nullptr)));
    const int64_t account =
        *tx.number("INSERT INTO account(status, created_at, updated_at) VALUES ('active', ?1, ?1) RETURNING id", {stamp});
    tx.run("INSERT INTO app_user(account_id, login, display_name, is_admin, created_at, updated_at)"
           " VALUES (?1, ?2, ?2, 1, ?3, ?3)",
           {account, login, stamp});
    for (const auto& m : seed::modules()) {
        // Module ids start at 1001, so that a fresh install's ids look like the ones it hands out later.
        const int64_t id = *tx.number(dialect.nextModuleId);
        // Modules of type "two" start with an empty object holding two arrays; all others start
        // with an empty array.
        const std::string mselect = m.mtype == "two" ? R"({"farr":[],"sarr":[]})" : "[]";
        // Each seed module lists the seed login, with a trailing comma, as its user and makes it
        // the admin, and is published at once.
        tx.run("INSERT INTO module(id, mjzb, account_id, mtype, mtitle, mclass, mbtn, musers, madmin, mjson, mprint,"
               " mwidth, mheight, gmheight, mselect, is_public, pub_mother, published_at, created_at, updated_at)"
               " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, 1, ?16, ?17, ?17, ?17)",
               {id, "m" + std::to_string(id), account, m.mtype, m.mtitle, m.mclass, m.mbtn, login + ",", login, m.mjson,
                m.mprint, m.mwidth, m.mheight, m.gmheight, mselect, m.mother, stamp});
    }
}

// ---------------------------------------------------------------- documents

std::optional<DocumentRecord> SqlStorage::documentInModule(int64_t accountId, int64_t moduleId, const std::string& fno)
{
    static const std::string sql =
        "SELECT " + kDocumentColumns + " FROM document d WHERE d.account_id = ?1 AND d.module_id = ?2 AND d.fno = ?3";
    return run(false, [&](Tx& tx) -> std::optional<DocumentRecord> {
        auto r = tx.q(sql, {accountId, moduleId, fno});
        if (!r->next())
            return std::nullopt;
        return readDocument(*r);
    });
}

std::vector<DocumentLine> SqlStorage::documentLines(int64_t documentId)
{
    // Only the 21 text columns, in line order; the vector's positions are the line numbers minus
    // 1.
    static const std::string sql = "SELECT " + joined("", lineColumns().data(), 21)
        + " FROM doc_line WHERE document_id = ?1 ORDER BY line_no";
    return run(false, [&](Tx& tx) {
        auto r = tx.q(sql, {documentId});
        std::vector<DocumentLine> v;
        while (r->next()) {
            DocumentLine l;
            for (int c = 0; c < 21; ++c)
                l[static_cast<size_t>(c)] = r->text(c);
            v.push_back(std::move(l));
        }
        return v;
    });
}

std::optional<int64_t> SqlStorage::insertDocument(int64_t accountId, const DocumentRecord& d,
                                                  const std::vector<DocumentLine>* lines, int64_t now)
{
    const std::string stamp = isoUtc(now);
    // The values are built outside the transaction body, and documentValues takes the document by
    // reference.
    const Params values = documentValues(d, accountId, stamp);
    return run(true, [&](Tx& tx) -> std::optional<int64_t> {
        // No row comes back when the account already has this number, and nullopt is returned
        // without touching lines or quota.
        auto r = tx.q(kInsertDocument, values);
        if (!r->next())
            return std::nullopt;  // the number is taken
        const int64_t id = r->i64(0);
        // The insert's result is let go before the same transaction runs the line inserts.
        r.reset();
        if (lines)
            insertLines(tx, id, *lines);
        // Checked after the lines too, so their bytes count against the quota.
        checkRoom(tx, accountId, {.documents = true, .bytes = true});
        return id;
    });
}

bool SqlStorage::updateDocument(int64_t accountId, int64_t moduleId, const std::string& fno,
                                const std::array<std::string, 28>& f, const std::vector<DocumentLine>* lines,
                                int64_t now)
{
    // With SQLite, a bare "?" takes the number after the highest one so far, so the 28 columns get
    // 1 through 28, and ?29 to ?32 continue from there.
    static const std::string sql = "UPDATE document SET " + joined("", headColumns().data(), 28, " = ?")
        + ", updated_at = ?29 WHERE account_id = ?30 AND module_id = ?31 AND fno = ?32 RETURNING id";
    const std::string stamp = isoUtc(now);
    Params values(f.begin(), f.end());
    // Appended in the order ?29 to ?32: stamp, account, module, number.
    values.insert(values.end(), {stamp, accountId, moduleId, fno});
    return run(true, [&](Tx& tx) {
        // The lambda keeps the update's result inside its own scope, so it is closed before the
        // line statements run.
        const auto id = [&]() -> std::optional<int64_t> {
            auto r = tx.q(sql, values);
            if (!r->next())
                return std::nullopt;
            return r->i64(0);
        }();
        if (!id)
            return false;
        // A null `lines` leaves the stored lines as they are; otherwise all of them are deleted
        // and written again, numbered from 1.
        if (lines) {
            tx.run("DELETE FROM doc_line WHERE document_id = ?1", {*id});
            insertLines(tx, *id, *lines);
        }
        checkRoom(tx, accountId, {.bytes = true});
        return true;
    });
}

std::vector<std::vector<std::string>> SqlStorage::headChoices(int64_t accountId, int64_t moduleId,
                                                              const std::vector<int>& fields,
                                                              const std::string& contains, int limit)
{
    // A position outside 0..27 throws std::out_of_range here, before any transaction starts.
    const auto names = pick(headColumns(), fields);
    return run(false, [&](Tx& tx) {
        return choices(tx, dialect_, "FROM document d", "d.", names, accountId, moduleId, contains, limit);
    });
}

std::vector<std::vector<std::string>> SqlStorage::lineChoices(int64_t accountId, int64_t moduleId,
                                                              const std::vector<int>& columns,
                                                              const std::string& contains, int limit)
{
    const auto names = pick(lineColumns(), columns);
    return run(false, [&](Tx& tx) {
        return choices(tx, dialect_, "FROM doc_line l JOIN document d ON d.id = l.document_id", "l.", names,
                       accountId, moduleId, contains, limit);
    });
}

std::pair<int64_t, double> SqlStorage::countDocuments(const DocumentFilter& filter, int sumField)
{
    const Where w = whereOf(filter, false, dialect_);
    // A negative sumField sums nothing, and the second column is just 0.
    const std::string sum =
        sumField >= 0 ? numSum(dialect_, "d." + headColumns().at(static_cast<size_t>(sumField))) : "0";
    const std::string sql = "SELECT count(*), " + sum + " FROM document d" + w.sql;
    const Params values = whereValues(filter, w);
    // The generation is read before the count (or in one snapshot with it), each on data at
    // least as new as the last: the count is never older than the generation it is kept under,
    // and any later write raises the generation, so no request finds a count older than what it
    // could read itself.
    const int64_t gen = run(false, [&](Tx& tx) {
        // A module without a module_gen row counts as generation 0.
        return tx.number("SELECT gen FROM module_gen WHERE module_id = ?1", {filter.moduleId}).value_or(0);
    });
    // The key holds the statement, account, module and generation, separated by 0x1F. Each text is
    // written as its length and a colon, so "ab","c" ("2:ab" "1:c") and "a","bc" ("1:a" "2:bc")
    // give different keys.
    std::string key = sql + '\x1f' + std::to_string(filter.accountId) + '\x1f' + std::to_string(filter.moduleId)
        + '\x1f' + std::to_string(gen);
    for (const auto& t : w.texts)
        key += '\x1f' + std::to_string(t.size()) + ':' + t;
    // The count runs in its own read transaction only when no value is kept under this key.
    return counts_.get(key, [&] {
        return run(false, [&](Tx& tx) {
            auto r = tx.q(sql, values);
            std::pair<int64_t, double> result{0, 0.0};
            // An aggregate query with no GROUP BY returns one row; the pair starts at {0, 0.0} in
            // case none comes back.
            if (r->next())
                result = {r->i64(0), r->real(1)};
            return result;
        });
    });
}

std::vector<DocumentRecord> SqlStorage::documentPage(const DocumentFilter& filter, bool ascending, int64_t offset,
                                                     int64_t limit)
{
    const Where w = whereOf(filter, false, dialect_);
    Params values = whereValues(filter, w);
    // LIMIT and OFFSET take the two numbers after the filter's placeholders, e.g. with no texts n
    // is 2, giving LIMIT ?3 OFFSET ?4. Sorting by f1 with id as a tie-break gives each page a
    // fixed order.
    const int n = static_cast<int>(values.size());
    // The page's place is bound, so that every page of one list runs one prepared statement.
    const std::string sql = "SELECT " + kDocumentColumns + " FROM document d" + w.sql
        + (ascending ? " ORDER BY d.f1, d.id" : " ORDER BY d.f1 DESC, d.id DESC") + " LIMIT ?"
        + std::to_string(n + 1) + " OFFSET ?" + std::to_string(n + 2);
    // Appended in the order of their placeholders: limit first, then offset.
    values.insert(values.end(), {limit, offset});
    return run(false, [&](Tx& tx) {
        auto r = tx.q(sql, values);
        std::vector<DocumentRecord> rows;
        while (r->next())
            rows.push_back(readDocument(*r));
        return rows;
    });
}

bool SqlStorage::deleteDocument(int64_t accountId, int64_t moduleId, const std::string& fno)
{
    return run(true, [&](Tx& tx) {
        // Lines go with it (ON DELETE CASCADE).
        return tx.run("DELETE FROM document WHERE account_id = ?1 AND module_id = ?2 AND fno = ?3",
                      {accountId, moduleId, fno})
            == 1;
    });
}

// Each document in `docs` gets its number written back into it, so the caller sees the numbers
// that were stored. One document that finds no free number abandons the whole batch.
bool SqlStorage::insertDocuments(int64_t accountId, std::vector<DocumentRecord>& docs,
                                 const std::function<std::string(int tries)>& newNumber, int64_t now)
{
    constexpr int kTries = 20;
    const std::string stamp = isoUtc(now);
    return run(true, [&](Tx& tx) {
        for (auto& d : docs) {
            bool stored = false;
            for (int attempt = 0; attempt < kTries && !stored; ++attempt) {
                // newNumber receives the try's index, 0 to 19, and a number already taken simply
                // inserts nothing and leads to the next try.
                d.fno = newNumber(attempt);
                // Documents are inserted without lines.
                stored = tx.q(kInsertDocument, documentValues(d, accountId, stamp))->next();
            }
            if (!stored) {
                tx.abandon();
                return false;
            }
        }
        // Quota is checked once, after the whole batch has been inserted.
        checkRoom(tx, accountId, {.documents = true, .bytes = true});
        return true;
    });
}

std::vector<StatRow> SqlStorage::statistics(const DocumentFilter& filter, bool lines,
                                            const std::vector<StatColumn>& groups, const std::vector<StatColumn>& sums,
                                            int limit)
{
    const Where w = whereOf(filter, lines, dialect_);
    Params values = whereValues(filter, w);
    // The limit's placeholder comes right after the filter's, e.g. ?3 when there are no texts.
    const std::string sql = statisticsSql(dialect_, w, lines, groups, sums, static_cast<int>(values.size()) + 1);
    values.emplace_back(limit);
    return run(false, [&](Tx& tx) {
        auto r = tx.q(sql, values);
        std::vector<StatRow> rows;
        while (r->next()) {
            StatRow row;
            // Columns come back as the groups, in order, followed by the sums.
            for (size_t g = 0; g < groups.size(); ++g)
                row.groups.push_back(r->text(static_cast<int>(g)));
            for (size_t s = 0; s < sums.size(); ++s)
                row.sums.push_back(r->real(static_cast<int>(groups.size() + s)));
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

} // namespace svc
