#pragma once
// The keyring library (qt6keychain, with what it pulls in) lives in the module
// libvelmora_keyring.so in the program's folder, loaded on the first Save, Load or Remove: the
// program does not load it at start-up, before the sign-in dialog. The module hands over its
// store through this table.
#include "core/credentials.h"

namespace keyring {

struct KeyringModule {
    int version;
    // A new store in the desktop keyring; the caller owns it.
    CredentialStore* (*create)();
};

constexpr int kKeyringModuleVersion = 1;
constexpr const char* kKeyringModuleEntry = "velmora_keyring";

} // namespace keyring

// The module's one export.
extern "C" const keyring::KeyringModule* velmora_keyring();
