/*
 * Converts Settings to and from the string map of the `setting` table, and at start merges
 * command-line overrides and defaults into storage. loadSettings writes the overrides first, then
 * adds a default only for keys still absent, so a stored value survives unless it is overridden;
 * fromMap then reads the whole table back.
 */
#include "settings.h"

#include "common/numbers.h"

namespace svc {

namespace {

// A missing key or a value parseInt cannot read leaves `out` as it was, so the caller's default
// stands.
void readInt(const std::map<std::string, std::string>& m, const char* key, int64_t& out)
{
    auto it = m.find(key);
    if (it == m.end())
        return;
    if (auto v = num::parseInt(it->second))
        out = *v;
}

} // namespace

std::map<std::string, std::string> Settings::toMap() const
{
    return {
        {"latest_ver", std::to_string(latestVer)},
        {"ver_notes", verNotes},
        {"template_admin_login", templateAdminLogin},
        {"tz_offset_minutes", std::to_string(tzOffsetMinutes)},
        {"token_idle_minutes", std::to_string(tokenIdleMinutes)},
        {"token_max_hours", std::to_string(tokenMaxHours)},
        {"strict_names", strictNames ? "1" : "0"},
        {"body_limit_bytes", std::to_string(bodyLimitBytes)},
        {"quota_documents", std::to_string(quotaDocuments)},
        {"quota_modules", std::to_string(quotaModules)},
        {"quota_sub_users", std::to_string(quotaSubUsers)},
        {"quota_bytes", std::to_string(quotaBytes)},
    };
}

Settings Settings::fromMap(const std::map<std::string, std::string>& m)
{
    Settings s;
    readInt(m, "latest_ver", s.latestVer);
    if (auto it = m.find("ver_notes"); it != m.end())
        s.verNotes = it->second;
    if (auto it = m.find("template_admin_login"); it != m.end())
        s.templateAdminLogin = it->second;
    readInt(m, "tz_offset_minutes", s.tzOffsetMinutes);
    readInt(m, "token_idle_minutes", s.tokenIdleMinutes);
    readInt(m, "token_max_hours", s.tokenMaxHours);
    // strict_names is read as a number: "0" turns it off, and any other whole number, such as "2",
    // turns it on.
    int64_t strict = s.strictNames ? 1 : 0;
    readInt(m, "strict_names", strict);
    s.strictNames = strict != 0;
    int64_t limit = static_cast<int64_t>(s.bodyLimitBytes);
    readInt(m, "body_limit_bytes", limit);
    // A zero or negative limit is ignored and the default stays, which also keeps a negative value
    // from wrapping in the size_t cast.
    if (limit > 0)
        s.bodyLimitBytes = static_cast<size_t>(limit);
    readInt(m, "quota_documents", s.quotaDocuments);
    readInt(m, "quota_modules", s.quotaModules);
    readInt(m, "quota_sub_users", s.quotaSubUsers);
    readInt(m, "quota_bytes", s.quotaBytes);
    return s;
}

Settings loadSettings(Storage& storage, const std::map<std::string, std::string>& overrides)
{
    for (const auto& [k, v] : overrides)
        storage.putSetting(k, v);
    // Taken after the overrides are written, so an overridden key counts as present and no default
    // replaces it.
    const auto stored = storage.settings();
    for (const auto& [k, v] : Settings{}.toMap())
        if (!stored.count(k))
            storage.putSetting(k, v);
    return Settings::fromMap(storage.settings());
}

} // namespace svc
