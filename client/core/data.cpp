#include "core/data.h"
#include "core/busypopup.h"
#include "core/helpers.h"
#include "core/qtext.h"

#include <QCoreApplication>
#include <QDir>

Tf_data* f_data = nullptr;
Tsysmain* SysMain = nullptr;
IniFile* SettingsIni = nullptr;
double UiScale = 1.0;
int MainWidth = 0;
int MainHeight = 0;
int PageWidth = 0;
int PageHeight = 0;
QPointer<QWidget> BusyPopup;
QPointer<QWidget> MainWindow;
QStringList ModuleUsers;
QStringList ModuleClasses;
StringGrid* PrintMainGrid = nullptr;
StringGrid* PrintSubGrid = nullptr;

Tf_data::Tf_data(const QString& exeDir, QObject* parent)
    : QObject(parent), exeDir_(exeDir.isEmpty() ? QCoreApplication::applicationDirPath() : exeDir)
{
    f_data = this;
    DataModuleCreate();
}

Tf_data::~Tf_data()
{
    if (f_data == this) {
        f_data = nullptr;
        SysMain = nullptr;
        SettingsIni = nullptr;
        PrintMainGrid = nullptr;
        PrintSubGrid = nullptr;
    }
    TF_pop::ResetBusy();
    delete BusyPopup.data();
}

void Tf_data::DataModuleCreate()
{
    sysMain_ = std::make_unique<Tsysmain>();
    SysMain = sysMain_.get();
    ModuleUsers.clear();
    ModuleClasses.clear();
    ApplyDateFormats();
    UiScale = 1.0;
    SysMain->ModuleId = QStringLiteral("sys");
    SysMain->ModuleTitle = QStringLiteral("系统主账套");
    SysMain->Rights.clear();
    SysMain->FontSize = 26;

    settings_ = std::make_unique<IniFile>(qtext::utf8(QDir(exeDir_).filePath(QString::fromLatin1(ini::FileName))));
    SettingsIni = settings_.get();

    SysMain->MobUrl = iniReadString(ini::Api, QStringLiteral("moburl"), QStringLiteral(VELMORA_DEFAULT_MOB_URL));
    SysMain->ApiUrl = iniReadString(ini::Api, QStringLiteral("apiurl"), QStringLiteral(VELMORA_DEFAULT_API_URL));
    SysMain->Channel = QStringLiteral("pc");

    SysMain->PerPage = iniReadString(ini::MySet, QStringLiteral("perpage"), QStringLiteral("20"));
    SysMain->FontSize = iniReadInteger(ini::MySet, QStringLiteral("fontsize"), 28);
    SysMain->DateSet = iniReadInteger(ini::MySet, QStringLiteral("dateset"), 0);
    SysMain->SortOrder = iniReadInteger(ini::MySet, QStringLiteral("sort"), 0);

    printMain_ = std::make_unique<StringGrid>(QStringLiteral("主单"));
    printSub_ = std::make_unique<StringGrid>(QStringLiteral("子单"));
    PrintMainGrid = printMain_.get();
    PrintSubGrid = printSub_.get();
}

void Tf_data::RequestStatus(const QString& status)
{
    if (status == QLatin1String("star"))
        TF_pop::ShowBusy();
    else if (status == QLatin1String("end"))
        TF_pop::HideBusy();
}

namespace {
std::string key(const QString& s) { return qtext::utf8(s); }
} // namespace

QString iniReadString(const QString& section, const QString& k, const QString& def)
{
    if (!SettingsIni)
        return def;
    return qtext::fromUtf8(SettingsIni->readString(key(section), key(k), key(def)));
}

int iniReadInteger(const QString& section, const QString& k, int def)
{
    if (!SettingsIni)
        return def;
    long long v = SettingsIni->readInteger(key(section), key(k), def);
    if (v < INT_MIN || v > INT_MAX)
        return def;
    return static_cast<int>(v);
}

double iniReadFloat(const QString& section, const QString& k, double def)
{
    return SettingsIni ? SettingsIni->readFloat(key(section), key(k), def) : def;
}

bool iniWriteString(const QString& section, const QString& k, const QString& value)
{
    return SettingsIni && SettingsIni->writeString(key(section), key(k), key(value));
}

bool iniWriteInteger(const QString& section, const QString& k, int value)
{
    return SettingsIni && SettingsIni->writeInteger(key(section), key(k), value);
}

bool iniWriteFloat(const QString& section, const QString& k, double value)
{
    return SettingsIni && SettingsIni->writeFloat(key(section), key(k), value);
}
