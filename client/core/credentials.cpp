#include "core/credentials.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Corbane velmora");

// Runs one keyring job and waits for it; a keyring that does not answer counts as none.
bool runJob(QKeychain::Job& job)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

class KeyringStore : public CredentialStore {
public:
    bool Save(const QString& user, const QString& password) override
    {
        QKeychain::WritePasswordJob job(kService);
        job.setInsecureFallback(false);
        job.setKey(user);
        job.setTextData(password);
        return runJob(job);
    }
    std::optional<QString> Load(const QString& user) override
    {
        QKeychain::ReadPasswordJob job(kService);
        job.setInsecureFallback(false);
        job.setKey(user);
        if (!runJob(job))
            return std::nullopt;
        return job.textData();
    }
    void Remove(const QString& user) override
    {
        QKeychain::DeletePasswordJob job(kService);
        job.setInsecureFallback(false);
        job.setKey(user);
        runJob(job);
    }
};

std::unique_ptr<CredentialStore>& store()
{
    static std::unique_ptr<CredentialStore> s;
    return s;
}

} // namespace

CredentialStore& Credentials()
{
    if (!store())
        store() = std::make_unique<KeyringStore>();
    return *store();
}

void SetCredentialStore(std::unique_ptr<CredentialStore> s) { store() = std::move(s); }
