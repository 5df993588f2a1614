#include "core/credentials.h"

#include "core/keyringmodule.h"
#include "core/moduleload.h"

#include <QTimer>

namespace {

// The keyring, loaded on the first call. Without its module the program behaves as without a
// keyring: nothing is kept, nothing is read, and only the user name is remembered.
class KeyringFront : public CredentialStore {
public:
    void Save(const QString& user, const QString& password) override
    {
        if (CredentialStore* k = Keyring())
            k->Save(user, password);
        else
            qWarning("the keyring kept no password: %s", qPrintable(error_));
    }
    void Load(const QString& user, QObject* context, Loaded done) override
    {
        if (CredentialStore* k = Keyring()) {
            k->Load(user, context, std::move(done));
            return;
        }
        // Later, as the keyring would answer.
        if (context)
            QTimer::singleShot(0, context, [done = std::move(done)] { done(std::nullopt); });
    }
    void Remove(const QString& user) override
    {
        if (CredentialStore* k = Keyring())
            k->Remove(user);
    }

private:
    CredentialStore* Keyring()
    {
        if (!tried_) {
            tried_ = true;
            const auto m = modules::Load<keyring::KeyringModule>(
                QStringLiteral("libvelmora_keyring.so"), keyring::kKeyringModuleEntry,
                keyring::kKeyringModuleVersion, QStringLiteral("the keyring module could not be loaded (%1)"));
            if (m.table)
                keyring_.reset(m.table->create());
            else
                error_ = m.error;
        }
        return keyring_.get();
    }

    bool tried_ = false;
    std::unique_ptr<CredentialStore> keyring_;
    QString error_;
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
        store() = std::make_unique<KeyringFront>();
    return *store();
}

void SetCredentialStore(std::unique_ptr<CredentialStore> s) { store() = std::move(s); }
