#pragma once
// "qel_set.ini" in the process's current folder: the library's one settings file.
#include <QString>

namespace corlith {

// Section and key of the printer last chosen in page setup.
inline constexpr char kPrintSection[] = "print";
inline constexpr char kDefaultPrintKey[] = "defaultPrint";

QString SettingsFilePath();
// The stored value, or `def` when the section holds no such key.
QString ReadSetting(const QString& section, const QString& key, const QString& def);
// Creates the file, section or key as needed; false when the file could not be written.
bool WriteSetting(const QString& section, const QString& key, const QString& value);

} // namespace corlith
