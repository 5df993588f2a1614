#pragma once
// PostgreSQL behind the Storage interface, for several service instances over one database.
// Every instance keeps a bounded pool of connections; every call is one transaction at READ
// COMMITTED, whose single statements (conditional updates, INSERT ... ON CONFLICT, unique keys)
// keep concurrent writers of any instance apart. Nothing an instance keeps in memory is trusted
// without the database: list counts are keyed by the module's generation read from it.
#include "storage.h"

#include <memory>
#include <string>

namespace svc {

// True when a --db value names a PostgreSQL database (a postgresql:// URI or a key=value
// connection string) rather than an SQLite file.
bool isPostgresTarget(const std::string& db);

class PgStorage : public Storage {
public:
    struct Options {
        int poolSize = 16;      // connections at most, per instance
        int waitMs = 10000;     // for a free connection, then the request is answered busy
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
                         const std::function<std::string()>& newNumber, int64_t now) override;
    bool updateModuleSelect(int64_t accountId, const std::string& mjzb, const std::string& mselect,
                            int64_t now) override;
    std::vector<StatRow> statistics(const DocumentFilter& filter, bool lines, const std::vector<StatColumn>& groups,
                                    const std::vector<StatColumn>& sums, int limit) override;

    bool startAttempt(const std::string& key, const AttemptRule& rule, int64_t now) override;
    void forgiveFailure(const std::string& key) override;
    void clearFailures(const std::string& key) override;
    bool allowEvent(const std::string& key, int limit, int64_t window, int64_t now) override;
    AccountUsage accountUsage(int64_t accountId) override;
    void changePassword(int64_t userId, const Verifier& password, const std::string& email,
                        const std::string& keepTokenHash, int64_t now) override;
    bool startRecovery(int64_t userId, const Verifier& temporary, int64_t expiresAt, int64_t notBefore,
                       const MailMessage& mail, int64_t now) override;

    void openSession(int64_t userId, bool resetUsed, const std::string& tokenHash, int64_t now,
                     int64_t expiresAt) override;
    std::optional<std::pair<TokenRecord, UserRecord>> tokenOwner(const std::string& hash) override;
    void touchToken(const std::string& hash, int64_t now) override;
    void dropToken(const std::string& hash) override;

    class Pool;
    class Tx;

private:
    template <class F>
    auto run(bool write, F&& body);

    std::unique_ptr<Pool> pool_;
};

} // namespace svc
