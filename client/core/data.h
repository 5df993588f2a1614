#pragma once
// The data module: the session of one run of the program. Start-up creates one and hands it by
// reference to the windows, pages, editors and helpers that need it; nothing reaches it any other
// way. It owns the signed-in user's record, the settings file, the two print grids, the module
// member and category lists that design mode offers, the window metrics, how its requests go out
// and its busy indicator, and what the sub-user dialogs hand each other.
#include "common/inifile.h"
#include "core/stringgrid.h"
#include "core/requestoptions.h"
#include "core/sysmain.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

// How the windows are sized: the display scale (1.0 at start, then [myset] bei or the screen's
// width, changed by the zoom menu) and the main window's sizes after scaling.
struct WindowMetrics {
    double scale = 1.0;
    int mainWidth = 0;
    int mainHeight = 0;
    int pageWidth = 0;   // the main window's page area: pages size themselves to it
    int pageHeight = 0;
};

// What the sub-user list and its editor hand each other; it outlives both dialogs for the whole
// session, so that adding a sub-user right after changing one starts from that one's rights.
struct SubUserRights {
    // The rights codes text of the sub-user last opened for a change: the editor ticks these codes.
    QString EditAuth;
    // The rights codes text and rights names text that the editor built at its last save.
    QString NewAuth;
    QString NewAuthNames;
};

class TF_pop;

class Tf_data : public QObject {
    Q_OBJECT
public:
    // `exeDir` is where "velmora.ini" lives: the executable's folder unless a test says otherwise.
    explicit Tf_data(const QString& exeDir = {}, QObject* parent = nullptr);
    ~Tf_data() override;
    Tf_data(const Tf_data&) = delete;
    Tf_data& operator=(const Tf_data&) = delete;

    // Status handler of this session's web requests: "star" shows the busy indicator, "end" hides it.
    void RequestStatus(const QString& status);

    QString exeDir() const { return exeDir_; }
    // The grid layout file "gridset" beside "velmora.ini": the saved column layouts of the
    // document lists and the import window.
    QString GridSetFile() const;

    // The session record: who is signed in, the open module and the display settings.
    Tsysmain& Sys() { return *sysMain_; }
    const Tsysmain& Sys() const { return *sysMain_; }

    // The settings file, opened once and written through at every change.
    IniFile& Settings() { return *settings_; }
    QString iniReadString(const QString& section, const QString& key, const QString& def = {}) const;
    int iniReadInteger(const QString& section, const QString& key, int def) const;
    double iniReadFloat(const QString& section, const QString& key, double def) const;
    bool iniWriteString(const QString& section, const QString& key, const QString& value);
    bool iniWriteInteger(const QString& section, const QString& key, int value);
    bool iniWriteFloat(const QString& section, const QString& key, double value);

    // The grids that the editors fill and the print bridge hands to the print library.
    StringGrid& PrintMainGrid() { return *printMain_; }
    StringGrid& PrintSubGrid() { return *printSub_; }

    // The account's members and the module categories, as the home page's module list gave them.
    const QStringList& ModuleUsers() const { return moduleUsers_; }
    const QStringList& ModuleClasses() const { return moduleClasses_; }
    void SetModuleLists(const QStringList& users, const QStringList& classes);

    // The print template of the module open in the editors of each kind (one-part, two-part):
    // every template reply and every template saved in the designer replace it.
    QString& PrintTemplateOne() { return printTemplateOne_; }
    QString& PrintTemplateTwo() { return printTemplateTwo_; }

    WindowMetrics& Metrics() { return metrics_; }
    const WindowMetrics& Metrics() const { return metrics_; }
    double UiScale() const { return metrics_.scale; }
    // Sets the display scale, and makes this session's font size and scale the look of message
    // boxes and standard dialogs.
    void SetUiScale(double scale);
    // The interface font size at the designed scale ([myset] fontsize).
    int FontSize() const { return sysMain_->FontSize; }

    // The main window while it is open: the windows of the session centre on it.
    QWidget* MainWindow() const { return mainWindow_.data(); }
    void SetMainWindow(QWidget* w) { mainWindow_ = w; }

    // A request to the session's service (the record's ApiUrl), with this session's busy indicator.
    void Request(const QStringList& params, QObject* context, std::function<void(const QString&)> onResult);
    // How this session's requests go out: the transfer time-out and the extra trusted authorities.
    RequestOptions& Requests() { return requests_; }
    const RequestOptions& Requests() const { return requests_; }
    // The busy indicator of this session's requests, once a request has made it.
    TF_pop* BusyIndicator() const { return busy_.get(); }

    SubUserRights& SubUsers() { return subUsers_; }

private:
    void DataModuleCreate();

    QString exeDir_;
    std::unique_ptr<Tsysmain> sysMain_;
    std::unique_ptr<IniFile> settings_;
    std::unique_ptr<StringGrid> printMain_;
    std::unique_ptr<StringGrid> printSub_;
    QStringList moduleUsers_;
    QStringList moduleClasses_;
    QString printTemplateOne_;
    QString printTemplateTwo_;
    WindowMetrics metrics_;
    QPointer<QWidget> mainWindow_;
    RequestOptions requests_;
    std::unique_ptr<TF_pop> busy_;
    SubUserRights subUsers_;
};

// Names of the settings file and its sections/keys.
namespace ini {
inline const char* const FileName = "velmora.ini";
inline const char* const Api = "api";
inline const char* const MySet = "myset";
inline const char* const Login = "login";
inline const char* const Sys = "sys";
} // namespace ini
