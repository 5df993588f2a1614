/*
 * Reads and writes single values in the INI file at SettingsFilePath, opening it afresh on each
 * call, so the current folder at call time decides which file is used.
 */
#include "settings.h"

#include "common/inifile.h"

#include <QDir>
#include <QFile>

namespace corlith {

QString SettingsFilePath()
{
    return QDir::currentPath() + QLatin1String("/qel_set.ini");
}

QString ReadSetting(const QString& section, const QString& key, const QString& def)
{
    const IniFile ini(QFile::encodeName(SettingsFilePath()).toStdString());
    // Checking existence first lets a stored empty value win over def.
    if (!ini.valueExists(section.toStdString(), key.toStdString()))
        return def;
    return QString::fromStdString(ini.readString(section.toStdString(), key.toStdString()));
}

bool WriteSetting(const QString& section, const QString& key, const QString& value)
{
    IniFile ini(QFile::encodeName(SettingsFilePath()).toStdString());
    return ini.writeString(section.toStdString(), key.toStdString(), value.toStdString());
}

} // namespace corlith
