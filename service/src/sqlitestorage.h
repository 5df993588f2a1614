#pragma once
// SQLite behind the Storage interface: one database file in WAL mode, a small pool of
// connections (one per concurrent request), every statement prepared once per connection
// and bound, never assembled from request text.
#include "storage.h"

#include <memory>
#include <string>

namespace svc {

class SqliteStorage : public Storage {
public:
    // Opens (creating when needed) and brings the schema up to date; throws on failure.
    explicit SqliteStorage(const std::string& path);
    ~SqliteStorage() override;

    static int schemaVersion();

    void beginRequest() override;
    void endRequest() override;
    bool readsNeverWait() const override { return true; }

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

    bool startAttempt(const std::string& key, const AttemptRule& rule, int64_t now) override;
    void forgiveFailure(const std::string& key) override;
    void clearFailures(const std::string& key) override;
    bool allowEvent(const std::string& key, int limit, int64_t window, int64_t now) override;
    AccountUsage accountUsage(int64_t accountId) override;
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

private:
    std::unique_ptr<Pool> pool_;
};

// "YYYY-MM-DDTHH:MM:SSZ" of a Unix time.
std::string isoUtc(int64_t unixSeconds);

} // namespace svc
