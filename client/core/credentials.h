#pragma once
// Where a remembered password is kept: the desktop keyring, never the settings file.
// Without a keyring nothing is kept, and only the user name is remembered. The keyring may take
// its time (it may ask the user to unlock it first), so nothing here waits for it.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class CredentialStore {
public:
    using Loaded = std::function<void(const std::optional<QString>& password)>;
    virtual ~CredentialStore() = default;
    // Starts keeping the password.
    virtual void Save(const QString& user, const QString& password) = 0;
    // Starts reading the password; `done` runs later on this thread with it, or with nothing when
    // none is kept, and only while `context` still exists.
    virtual void Load(const QString& user, QObject* context, Loaded done) = 0;
    // Starts forgetting the password.
    virtual void Remove(const QString& user) = 0;
};

// The store the program uses (the keyring unless a test put another in its place).
CredentialStore& Credentials();
void SetCredentialStore(std::unique_ptr<CredentialStore> store);
