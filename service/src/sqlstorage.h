#pragma once
// Every operation of Storage written once, as SQL over a small statement interface that each
// database implements: a transaction (`Tx`) runs statements prepared once per connection, with
// bound values, and reads their rows. What the dialects write differently is named in
// sqlshape::Dialect; connections, pools, retries, schema steps and the mapping of errors stay with
// each store.
#include "countcache.h"
#include "sqlshape.h"
#include "storage.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace svc {

namespace sql {

// A bound value: a whole number or a text. A text is viewed, not copied: it must outlive the
// call that binds it (the stores copy it, or send it, while binding), and, being a std::string's
// or a literal's, it ends in NUL.
struct Param {
    template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
    Param(N v) : number(static_cast<int64_t>(v))
    {
    }
    Param(const std::string& v) : text(v), isText(true) {}
    Param(const char* v) : text(v), isText(true) {}
    int64_t number = 0;
    std::string_view text;
    bool isText = false;
};
using Params = std::vector<Param>;

// A statement's result, row by row. While it lives, its statement is in use: the same text is
// not run again before it goes.
class Rows {
public:
    virtual ~Rows() = default;
    // Moves to the next row (the first one on the first call); false past the last.
    virtual bool next() = 0;
    virtual int64_t i64(int col) const = 0;
    virtual double real(int col) const = 0;
    virtual std::string text(int col) const = 0;
};

// One transaction (a write) or one connection's reads. Statements are written with numbered
// placeholders "?1", "?2" ... (a bare "?" is the one after the highest so far), in the text
// both databases read.
class Tx {
public:
    virtual ~Tx() = default;
    virtual std::unique_ptr<Rows> query(const std::string& sql, const Param* params, size_t count) = 0;
    // Runs a statement that returns no rows; how many rows it changed.
    virtual int64_t exec(const std::string& sql, const Param* params, size_t count) = 0;
    // Several statements without values (schema steps).
    virtual void script(const std::string& sql) = 0;
    // The transaction keeps nothing it wrote: it is rolled back instead of committed.
    virtual void abandon() = 0;

    std::unique_ptr<Rows> q(const std::string& sql, std::initializer_list<Param> p = {})
    {
        return query(sql, p.begin(), p.size());
    }
    std::unique_ptr<Rows> q(const std::string& sql, const Params& p) { return query(sql, p.data(), p.size()); }
    int64_t run(const std::string& sql, std::initializer_list<Param> p = {}) { return exec(sql, p.begin(), p.size()); }
    int64_t run(const std::string& sql, const Params& p) { return exec(sql, p.data(), p.size()); }
    // The first column of the first row; nullopt without a row.
    std::optional<int64_t> number(const std::string& sql, std::initializer_list<Param> p = {})
    {
        auto r = q(sql, p);
        if (!r->next())
            return std::nullopt;
        return r->i64(0);
    }
};

} // namespace sql

class SqlStorage : public Storage {
public:
    explicit SqlStorage(const sqlshape::Dialect& dialect) : dialect_(dialect) {}

    std::map<std::string, std::string> settings() override;
    void putSetting(const std::string& key, const std::string& value) override;
    std::vector<std::string> rightNames() override;
    std::vector<WelcomeLink> welcomeLinks(const std::string& channel) override;

    std::optional<UserRecord> userByLogin(const std::string& login) override;
    std::optional<UserRecord> userInAccount(int64_t accountId, int64_t userId) override;
    std::optional<UserRecord> userInAccountByLogin(int64_t accountId, const std::string& login) override;
    std::optional<int64_t> createAccount(const NewUser& admin, int64_t now) override;
    std::optional<int64_t> addSubUser(int64_t accountId, const NewUser& user, int64_t now) override;
    std::vector<UserRecord> subUsers(int64_t accountId) override;
    bool updateSubUser(int64_t accountId, int64_t userId, const std::string& displayName,
                       const std::string& rights, const Verifier* password, int64_t now) override;
    bool deleteSubUser(int64_t accountId, int64_t userId) override;

    std::optional<ModuleRecord> moduleInAccount(int64_t accountId, const std::string& mjzb,
                                                ModuleParts parts = ModuleParts::All) override;
    std::vector<ModuleRecord> modulesOfAccount(int64_t accountId, ModuleParts parts = ModuleParts::All) override;
    std::vector<std::string> accountLogins(int64_t accountId) override;
    std::vector<ModuleRecord> publicModules() override;
    std::optional<ModuleRecord> publicModule(const std::string& mjzb) override;
    ModuleRecord insertModule(const ModuleRecord& m, const std::string& sourceMjzb, const std::string& by,
                              int64_t now) override;
    bool deleteModule(int64_t accountId, const std::string& mjzb) override;
    bool setModulePublic(int64_t accountId, const std::string& mjzb, bool isPublic, const std::string& mother,
                         const std::string& url, int64_t now) override;
    bool updateModuleLayout(const ModuleRecord& m, const std::string& by, int64_t now) override;
    bool updateModulePrint(int64_t accountId, const std::string& mjzb, const std::string& mprint,
                           const std::string& by, int64_t now) override;

    std::optional<DocumentRecord> documentInModule(int64_t accountId, int64_t moduleId,
                                                   const std::string& fno) override;
    std::vector<DocumentLine> documentLines(int64_t documentId) override;
    std::optional<int64_t> insertDocument(int64_t accountId, const DocumentRecord& d,
                                          const std::vector<DocumentLine>* lines, int64_t now) override;
    bool updateDocument(int64_t accountId, int64_t moduleId, const std::string& fno,
                        const std::array<std::string, 28>& f, const std::vector<DocumentLine>* lines,
                        int64_t now) override;
    std::vector<std::vector<std::string>> headChoices(int64_t accountId, int64_t moduleId,
                                                      const std::vector<int>& fields, const std::string& contains,
                                                      int limit) override;
    std::vector<std::vector<std::string>> lineChoices(int64_t accountId, int64_t moduleId,
                                                      const std::vector<int>& columns, const std::string& contains,
                                                      int limit) override;
    std::pair<int64_t, double> countDocuments(const DocumentFilter& filter, int sumField) override;
    std::vector<DocumentRecord> documentPage(const DocumentFilter& filter, bool ascending, int64_t offset,
                                             int64_t limit) override;
    bool deleteDocument(int64_t accountId, int64_t moduleId, const std::string& fno) override;
    bool insertDocuments(int64_t accountId, std::vector<DocumentRecord>& docs,
                         const std::function<std::string(int tries)>& newNumber, int64_t now) override;
    bool updateModuleSelect(int64_t accountId, const std::string& mjzb, const std::string& mselect,
                            int64_t now) override;
    std::vector<StatRow> statistics(const DocumentFilter& filter, bool lines, const std::vector<StatColumn>& groups,
                                    const std::vector<StatColumn>& sums, int limit) override;

    bool startAttempt(const std::string& key, const AttemptRule& rule, int64_t now) override;
    void forgiveFailure(const std::string& key) override;
    void clearFailures(const std::string& key) override;
    bool allowEvent(const std::string& key, int limit, int64_t window, int64_t now) override;
    void setQuota(const AccountUsage& quota) override { quota_ = quota; }

    void changePassword(int64_t userId, const Verifier& password, const std::string& email,
                        const std::string& keepTokenHash, int64_t now) override;
    bool startRecovery(int64_t userId, const Verifier& temporary, int64_t expiresAt, int64_t notBefore,
                       const MailMessage& mail, int64_t now) override;

    void openSession(int64_t userId, bool resetUsed, const std::string& tokenHash, int64_t now,
                     int64_t expiresAt) override;
    std::optional<std::pair<TokenRecord, UserRecord>> tokenOwner(const std::string& hash) override;
    void touchToken(const std::string& hash, int64_t now) override;
    void dropToken(const std::string& hash) override;

    // A fresh install's gallery: a template account owning one public module of each type. Its
    // administrator has no password, so nobody signs in as it. Skipped when the login is taken.
    static void seedTemplates(sql::Tx& tx, const sqlshape::Dialect& dialect);

protected:
    // Runs `body` in one transaction (`write`) or on one connection's reads; a store may run it
    // again from the start after a failure that left nothing behind.
    virtual void transact(bool write, const std::function<void(sql::Tx&)>& body) = 0;

    template <class F>
    auto run(bool write, F&& body)
    {
        using R = decltype(body(std::declval<sql::Tx&>()));
        if constexpr (std::is_void_v<R>) {
            transact(write, [&](sql::Tx& tx) { body(tx); });
        } else {
            std::optional<R> result;
            transact(write, [&](sql::Tx& tx) { result.emplace(body(tx)); });
            return std::move(*result);
        }
    }

    // After a write's rows, in its transaction: QuotaFull, naming the first quota of `grown`
    // (the kinds the write adds to) that the account now passes. The write's own updates of the
    // account's usage row hold that row until the transaction ends, so writers of one account
    // take turns from there and each one sees the usage the one before it left.
    struct Grown {
        bool documents = false, modules = false, subUsers = false, bytes = false;
    };
    void checkRoom(sql::Tx& tx, int64_t accountId, Grown grown) const;

    const sqlshape::Dialect& dialect_;
    CountCache counts_;
    AccountUsage quota_{INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
};

// "YYYY-MM-DDTHH:MM:SSZ" of a Unix time.
std::string isoUtc(int64_t unixSeconds);

} // namespace svc
