#pragma once
// The data module: created first at start-up and kept for the whole run. It owns the session
// record, the settings file and the two print grids, and holds the values that pages and
// editors hand to each other.
#include "common/inifile.h"
#include "core/stringgrid.h"
#include "core/sysmain.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class Tf_data : public QObject {
    Q_OBJECT
public:
    // `exeDir` is where "velmora.ini" lives: the executable's folder unless a test says otherwise.
    explicit Tf_data(const QString& exeDir = {}, QObject* parent = nullptr);
    ~Tf_data() override;

    // Status handler of every web request: "star" shows the busy indicator, "end" hides it.
    void RequestStatus(const QString& status);

    QString exeDir() const { return exeDir_; }

private:
    void DataModuleCreate();

    QString exeDir_;
    std::unique_ptr<Tsysmain> sysMain_;
    std::unique_ptr<IniFile> settings_;
    std::unique_ptr<StringGrid> printMain_;
    std::unique_ptr<StringGrid> printSub_;
};

// Globals of the data module's unit.
extern Tf_data* f_data;
extern Tsysmain* SysMain;
extern IniFile* SettingsIni;
extern double UiScale;
extern int MainWidth;
extern int MainHeight;
extern int PageWidth;
extern int PageHeight;
extern QPointer<QWidget> BusyPopup;
extern QPointer<QWidget> MainWindow;
extern QStringList ModuleUsers;
extern QStringList ModuleClasses;
extern StringGrid* PrintMainGrid;
extern StringGrid* PrintSubGrid;

// Names of the settings file and its sections/keys.
namespace ini {
inline const char* const FileName = "velmora.ini";
inline const char* const Api = "api";
inline const char* const MySet = "myset";
inline const char* const Login = "login";
inline const char* const Sys = "sys";
} // namespace ini

// Settings-file access with QString, on the shared SettingsIni.
QString iniReadString(const QString& section, const QString& key, const QString& def = {});
int iniReadInteger(const QString& section, const QString& key, int def);
double iniReadFloat(const QString& section, const QString& key, double def);
bool iniWriteString(const QString& section, const QString& key, const QString& value);
bool iniWriteInteger(const QString& section, const QString& key, int value);
bool iniWriteFloat(const QString& section, const QString& key, double value);
