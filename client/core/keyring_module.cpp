// Entry of libvelmora_keyring.so: passwords kept in the desktop keyring through qt6keychain.
#include "core/keyringmodule.h"

#include <QPointer>
#include <qt6keychain/keychain.h>

namespace {

// Service name under which every password is kept; the user name is the entry's key.
const QString kService = QStringLiteral("Corbane velmora");

// Every job runs on its own and frees itself once it has finished.
template <typename JobT>
JobT* newJob(const QString& user)
{
    auto* job = new JobT(kService);
    job->setAutoDelete(true);
    // Without the insecure fallback, a password goes only into the keyring.
    job->setInsecureFallback(false);
    job->setKey(user);
    return job;
}

class KeyringStore : public CredentialStore {
public:
    void Save(const QString& user, const QString& password) override
    {
        auto* job = newJob<QKeychain::WritePasswordJob>(user);
        job->setTextData(password);
        // A failed write is only logged; Save gives its caller no result.
        QObject::connect(job, &QKeychain::Job::finished, [](QKeychain::Job* j) {
            if (j->error() != QKeychain::NoError)
                qWarning("the keyring kept no password: %s", qPrintable(j->errorString()));
        });
        job->start();
    }
    void Load(const QString& user, QObject* context, Loaded done) override
    {
        auto* job = newJob<QKeychain::ReadPasswordJob>(user);
        // If `context` is destroyed before the keyring answers, `done` is never called.
        QPointer<QObject> alive(context);
        QObject::connect(job, &QKeychain::Job::finished, [alive, done = std::move(done)](QKeychain::Job* j) {
            if (!alive)
                return;
            auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
            // Any error, including no stored entry, reaches `done` as nullopt.
            done(read->error() == QKeychain::NoError ? std::optional<QString>(read->textData()) : std::nullopt);
        });
        job->start();
    }
    // The outcome of the delete is neither checked nor logged.
    void Remove(const QString& user) override { newJob<QKeychain::DeletePasswordJob>(user)->start(); }
};

CredentialStore* Create() { return new KeyringStore; }

} // namespace

extern "C" __attribute__((visibility("default"))) const keyring::KeyringModule* velmora_keyring()
{
    // The table is built once and carries kKeyringModuleVersion, so whoever loads the module can
    // compare versions before calling create.
    static const keyring::KeyringModule module{keyring::kKeyringModuleVersion, &Create};
    return &module;
}
