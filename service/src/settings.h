#pragma once
// The service's settings: the `setting` table, with command-line values written over it at start.
#include "storage.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace svc {

struct Settings {
    int64_t latestVer = 5;
    std::string verNotes;
    std::string templateAdminLogin;
    int64_t tzOffsetMinutes = 480;
    int64_t tokenIdleMinutes = 24 * 60;
    int64_t tokenMaxHours = 30 * 24;
    bool strictNames = false;
    size_t bodyLimitBytes = 8u * 1024 * 1024;
    // Per account; far above what a small business keeps in years.
    int64_t quotaDocuments = 5'000'000;
    int64_t quotaModules = 1'000;
    int64_t quotaSubUsers = 500;
    int64_t quotaBytes = 10LL << 30;

    // Table form, keyed as the `setting` table is.
    std::map<std::string, std::string> toMap() const;
    // Unknown keys are ignored; a value that does not read keeps the default.
    static Settings fromMap(const std::map<std::string, std::string>& m);
};

// Writes `overrides` into storage, fills missing keys with defaults and reads the result back.
Settings loadSettings(Storage& storage, const std::map<std::string, std::string>& overrides);

} // namespace svc
