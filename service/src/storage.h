#pragma once
// Everything the service keeps, behind one interface, so that another database can take
// SQLite's place without touching the methods. Every call is one transaction; times are Unix
// seconds; every lookup of an account's object names the account. A write that fails for lack of
// space throws StorageFull after rolling back.
#include "passwords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace svc {

struct UserRecord {
    int64_t id = 0;
    int64_t accountId = 0;
    std::string login;
    std::string displayName;
    std::string email;
    bool isAdmin = false;
    std::string rights = "x";   // a sub-user's codes text
    Verifier password;
    Verifier reset;             // pending recovery password; empty hash when none
    int64_t resetExpires = 0;
    int64_t resetSentAt = 0;
    bool accountActive = true;
};

struct NewUser {
    std::string login;          // already lower-case
    std::string displayName;
    std::string email;
    std::string rights = "x";
    Verifier password;
};

struct TokenRecord {
    int64_t userId = 0;
    int64_t createdAt = 0;
    int64_t lastUsedAt = 0;
    int64_t expiresAt = 0;
};

struct WelcomeLink {
    std::string atitle;
    std::string aurl;
    std::string acolor;
    int64_t fontjia = 0;
    bool isbold = false;
    bool ishang = false;
};

struct ModuleRecord {
    int64_t id = 0;
    int64_t accountId = 0;
    std::string mjzb;
    std::string mtype;  // "one" or "two"
    std::string mtitle;
    std::string mclass;
    std::string mbtn;
    std::string musers;  // members, each followed by ","
    std::string madmin;
    std::string mjson;
    std::string mprint;
    int64_t mwidth = 0;
    int64_t mheight = 0;
    int64_t gmheight = 0;
    std::string mselect;
    bool isPublic = false;
    std::string pubMother;
    std::string pubUrl;
};

// One document's head; a two-part module leaves f22..f28 empty.
struct DocumentRecord {
    int64_t id = 0;
    int64_t moduleId = 0;
    std::string fno;
    std::string fuser;
    std::string fname;
    std::array<std::string, 28> f;
};

// One line of a two-part document, txt1..txt21.
using DocumentLine = std::array<std::string, 21>;

// Which documents a list or a statistic covers. Every choice is a position or an enum: no
// request text reaches SQL except as a bound value.
struct DocumentFilter {
    enum class Source { Head, Line, Author };
    enum class Op { Equal, NotEqual, Greater, Less };
    struct Condition {
        Source source = Source::Head;
        int column = 0;         // position in f1..f28 or txt1..txt21
        Op op = Op::Equal;
        bool numeric = false;   // ">"/"<" with a number: compared as numbers, non-numbers 0
        std::string value;
    };
    int64_t accountId = 0;
    int64_t moduleId = 0;
    std::string from, to;       // f1 within, both ends included
    std::string contains;       // any head field or fname holds it (taken literally); "" = any
    int headFields = 28;        // the fields `contains` searches
    bool containsInLines = false;  // ... or any cell of the line (line statistics)
    std::vector<Condition> conditions;
};

// A group or sum column of a statistic: a head field (f1 whole or its first 7 or 4
// characters, month and year) or a line column.
struct StatColumn {
    DocumentFilter::Source source = DocumentFilter::Source::Head;
    int column = 0;
    int prefix = 0;             // 0: the whole value
};

struct StatRow {
    std::vector<std::string> groups;
    std::vector<double> sums;
};

struct MailMessage {
    std::string to;
    std::string subject;
    std::string body;
};

// How failures counted under one key (a login at an address, an address, a user's password
// re-checks) slow the next attempt: `freeFailures` cost nothing, then each attempt waits
// `firstDelay` seconds after the last failure, doubled with every further one up to `maxDelay`.
// A count without a failure for `forgetAfter` seconds starts again.
struct AttemptRule {
    int freeFailures;
    int64_t firstDelay;
    int64_t maxDelay;
    int64_t forgetAfter;
};

// What an account keeps, measured for its quotas; or the quotas themselves.
struct AccountUsage {
    int64_t documents = 0;
    int64_t modules = 0;
    int64_t subUsers = 0;
    int64_t bytes = 0;      // the text of its documents, their lines and its modules
};

// Thrown by a write that failed for lack of space (disk, file size limit, database quota); the
// write is rolled back whole.
class StorageFull : public std::runtime_error {
public:
    StorageFull() : std::runtime_error("storage full") {}
};

// Thrown when the database cannot take a call now: no connection came free within the wait, or
// the database cannot be reached. Nothing of the call was written; asking again later may work.
class StorageBusy : public std::runtime_error {
public:
    explicit StorageBusy(const std::string& why) : std::runtime_error(why) {}
};

// Thrown by a write that would take its account past a quota (`full` names which); the write
// is rolled back whole.
class QuotaFull : public std::runtime_error {
public:
    enum class What { Documents, Modules, SubUsers, Bytes };
    explicit QuotaFull(What w) : std::runtime_error("quota full"), full(w) {}
    What full;
};

class Storage {
public:
    virtual ~Storage() = default;

    // Between these two calls on one thread (one request), the storage may keep one connection
    // and let the request's reads share one snapshot; a write still sees the latest data.
    virtual void beginRequest() {}
    virtual void endRequest() {}
    // True when reads do not queue behind writers and wait for no server or network (a local
    // file in write-ahead-log mode), so that a short read may run on a thread that must not block.
    virtual bool readsNeverWait() const { return false; }

    // --- settings and fixed lists
    virtual std::map<std::string, std::string> settings() = 0;
    virtual void putSetting(const std::string& key, const std::string& value) = 0;
    virtual std::vector<std::string> rightNames() = 0;
    virtual std::vector<WelcomeLink> welcomeLinks(const std::string& channel) = 0;

    // --- users
    virtual std::optional<UserRecord> userByLogin(const std::string& login) = 0;
    virtual std::optional<UserRecord> userInAccount(int64_t accountId, int64_t userId) = 0;
    virtual std::optional<UserRecord> userInAccountByLogin(int64_t accountId, const std::string& login) = 0;
    // A new account with `admin` as its administrator; nullopt when the login is taken.
    virtual std::optional<int64_t> createAccount(const NewUser& admin, int64_t now) = 0;
    // nullopt when the login is taken.
    virtual std::optional<int64_t> addSubUser(int64_t accountId, const NewUser& user, int64_t now) = 0;
    // The account's users without its administrator, oldest first.
    virtual std::vector<UserRecord> subUsers(int64_t accountId) = 0;
    // A null `password` keeps the old one; a new one revokes the user's tokens.
    virtual bool updateSubUser(int64_t accountId, int64_t userId, const std::string& displayName,
                               const std::string& rights, const Verifier* password, int64_t now) = 0;
    // Never the administrator. Revokes the user's tokens with it.
    virtual bool deleteSubUser(int64_t accountId, int64_t userId) = 0;

    // --- modules
    // `Head`: only id, account, mjzb, mtype, mtitle, mclass, mbtn, musers and madmin, every other
    // field left empty or 0; what lists of modules and checks of access read, without the layouts
    // that are most of a module's bytes.
    enum class ModuleParts { All, Head };
    virtual std::optional<ModuleRecord> moduleInAccount(int64_t accountId, const std::string& mjzb,
                                                        ModuleParts parts = ModuleParts::All) = 0;
    // The account's modules, oldest first.
    virtual std::vector<ModuleRecord> modulesOfAccount(int64_t accountId, ModuleParts parts = ModuleParts::All) = 0;
    // The account's logins: the administrator first, then the sub-users oldest first.
    virtual std::vector<std::string> accountLogins(int64_t accountId) = 0;
    // Public modules of every account, in publication order.
    virtual std::vector<ModuleRecord> publicModules() = 0;
    virtual std::optional<ModuleRecord> publicModule(const std::string& mjzb) = 0;
    // Stores `m` as a new module of m.accountId; returns it with its id and mjzb.
    virtual ModuleRecord insertModule(const ModuleRecord& m, const std::string& sourceMjzb, const std::string& by,
                                      int64_t now) = 0;
    // The module with its documents and lines; false when the account has no such module.
    virtual bool deleteModule(int64_t accountId, const std::string& mjzb) = 0;
    virtual bool setModulePublic(int64_t accountId, const std::string& mjzb, bool isPublic, const std::string& mother,
                                 const std::string& url, int64_t now) = 0;
    // Title, category, button, members, administrator, sizes and layout of `m` (found by account and mjzb).
    virtual bool updateModuleLayout(const ModuleRecord& m, const std::string& by, int64_t now) = 0;
    virtual bool updateModulePrint(int64_t accountId, const std::string& mjzb, const std::string& mprint,
                                   const std::string& by, int64_t now) = 0;

    // --- documents; every lookup names the account and the module
    virtual std::optional<DocumentRecord> documentInModule(int64_t accountId, int64_t moduleId,
                                                           const std::string& fno) = 0;
    virtual std::vector<DocumentLine> documentLines(int64_t documentId) = 0;
    // Head and lines in one transaction; nullopt when the account has a document d.fno already.
    virtual std::optional<int64_t> insertDocument(int64_t accountId, const DocumentRecord& d,
                                                  const std::vector<DocumentLine>* lines, int64_t now) = 0;
    // The head fields (fno and author kept) and, when `lines` is given, every line replaced, in
    // one transaction; false when the module has no such document.
    virtual bool updateDocument(int64_t accountId, int64_t moduleId, const std::string& fno,
                                const std::array<std::string, 28>& f, const std::vector<DocumentLine>* lines,
                                int64_t now) = 0;
    // Distinct value combinations for quick input, most recent first. `fields` are positions in
    // f1..f28 (0 is f1), `columns` in txt1..txt21; the first one's value is not empty and
    // contains `contains` (taken literally).
    virtual std::vector<std::vector<std::string>> headChoices(int64_t accountId, int64_t moduleId,
                                                              const std::vector<int>& fields,
                                                              const std::string& contains, int limit) = 0;
    virtual std::vector<std::vector<std::string>> lineChoices(int64_t accountId, int64_t moduleId,
                                                              const std::vector<int>& columns,
                                                              const std::string& contains, int limit) = 0;
    // How many documents match, and the total of head field `sumField` over them (-1: none).
    virtual std::pair<int64_t, double> countDocuments(const DocumentFilter& filter, int sumField) = 0;
    // One page of matches ordered by f1 then id.
    virtual std::vector<DocumentRecord> documentPage(const DocumentFilter& filter, bool ascending, int64_t offset,
                                                     int64_t limit) = 0;
    // With its lines; false when the module has no such document.
    virtual bool deleteDocument(int64_t accountId, int64_t moduleId, const std::string& fno) = 0;
    // Heads in one transaction, all or none. Each gets its fno from `newNumber`, asked again
    // with the count of tries so far while the account has that number; false (nothing stored)
    // when no free number came.
    virtual bool insertDocuments(int64_t accountId, std::vector<DocumentRecord>& docs,
                                 const std::function<std::string(int tries)>& newNumber, int64_t now) = 0;
    virtual bool updateModuleSelect(int64_t accountId, const std::string& mjzb, const std::string& mselect,
                                    int64_t now) = 0;
    // Grouped sums over heads, or (`lines`) over lines joined to their heads, ordered by the groups.
    virtual std::vector<StatRow> statistics(const DocumentFilter& filter, bool lines,
                                            const std::vector<StatColumn>& groups,
                                            const std::vector<StatColumn>& sums, int limit) = 0;

    // --- abuse counters, kept in the database so that every instance over it counts together
    // An attempt under `key` at `now`, counted as a failure before it is made, in one step with the
    // check that `rule` lets it be made now: false (nothing counted) while it must wait. Attempts
    // made at once, on any instance, are let through one by one. May drop counts nobody added to
    // for a day.
    virtual bool startAttempt(const std::string& key, const AttemptRule& rule, int64_t now) = 0;
    // Takes one counted failure back (the attempt succeeded, or was not made after all).
    virtual void forgiveFailure(const std::string& key) = 0;
    virtual void clearFailures(const std::string& key) = 0;
    // Counts one event under `key` unless `limit` of them already fell in its window, which
    // starts at the first event and lasts `window` seconds; false (nothing counted) then.
    virtual bool allowEvent(const std::string& key, int limit, int64_t window, int64_t now) = 0;

    // --- quotas
    // What every account may keep from now on. A write that adds documents, modules, sub-users
    // or bytes checks the account's usage in its own transaction, after its rows are written and
    // while it holds the account's usage row, so that writes made at once, on any instance,
    // never pass a quota together; one that would pass it throws QuotaFull.
    virtual void setQuota(const AccountUsage& quota) = 0;

    // --- sign-in bookkeeping
    // Sets password and e-mail and revokes every token of the user except `keepTokenHash`.
    virtual void changePassword(int64_t userId, const Verifier& password, const std::string& email,
                                const std::string& keepTokenHash, int64_t now) = 0;
    // Stores a pending recovery password and queues its mail, unless one was sent after
    // `notBefore`; false then.
    virtual bool startRecovery(int64_t userId, const Verifier& temporary, int64_t expiresAt, int64_t notBefore,
                               const MailMessage& mail, int64_t now) = 0;

    // --- tokens (kept only as hashes)
    // A successful sign-in, in one transaction: the pending recovery password made the password
    // when it was the one used, and the new token stored.
    virtual void openSession(int64_t userId, bool resetUsed, const std::string& tokenHash, int64_t now,
                             int64_t expiresAt) = 0;
    virtual std::optional<std::pair<TokenRecord, UserRecord>> tokenOwner(const std::string& hash) = 0;
    virtual void touchToken(const std::string& hash, int64_t now) = 0;
    virtual void dropToken(const std::string& hash) = 0;
};

} // namespace svc
