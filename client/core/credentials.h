#pragma once
// Where a remembered password is kept: the desktop keyring, never the settings file.
// Without a keyring nothing is kept, and only the user name is remembered.
#include <QString>
#include <memory>
#include <optional>

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual bool Save(const QString& user, const QString& password) = 0;
    virtual std::optional<QString> Load(const QString& user) = 0;
    virtual void Remove(const QString& user) = 0;
};

// The store the program uses (the keyring unless a test put another in its place).
CredentialStore& Credentials();
void SetCredentialStore(std::unique_ptr<CredentialStore> store);
