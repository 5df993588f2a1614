/*
 * Builds the session. It reads the settings file beside the executable into the session record,
 * makes the print grids and sets the display scale. It then sends the status of each request to a
 * busy indicator that is made only when first needed. The ini helpers turn section and key names
 * into UTF-8, and they fall back to the default, or report false, when no settings file object
 * exists.
 */
#include "core/data.h"
#include "core/busypopup.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/webrequest.h"

#include <QCoreApplication>
#include <QDir>

Tf_data::Tf_data(const QString& exeDir, QObject* parent)
    : QObject(parent), exeDir_(exeDir.isEmpty() ? QCoreApplication::applicationDirPath() : exeDir)
{
    DataModuleCreate();
}

Tf_data::~Tf_data() = default;

void Tf_data::DataModuleCreate()
{
    sysMain_ = std::make_unique<Tsysmain>();
    Tsysmain& s = *sysMain_;
    // Resets the module lists and the process-wide date formats, so a new session starts from
    // defaults.
    moduleUsers_.clear();
    moduleClasses_.clear();
    ApplyDateFormats();
    metrics_.scale = 1.0;
    s.ModuleId = QStringLiteral("sys");
    s.ModuleTitle = QStringLiteral("系统主账套");
    s.Rights.clear();
    s.FontSize = 26;

    // Must come before the reads below: until settings_ exists, every iniRead returns its default.
    settings_ = std::make_unique<IniFile>(qtext::utf8(QDir(exeDir_).filePath(QString::fromLatin1(ini::FileName))));

    s.MobUrl = iniReadString(ini::Api, QStringLiteral("moburl"), QStringLiteral(VELMORA_DEFAULT_MOB_URL));
    s.ApiUrl = iniReadString(ini::Api, QStringLiteral("apiurl"), QStringLiteral(VELMORA_DEFAULT_API_URL));
    s.Channel = QStringLiteral("pc");

    s.PerPage = iniReadString(ini::MySet, QStringLiteral("perpage"), QStringLiteral("20"));
    // Replaces the 26 set above; 28 applies when the file has no fontsize.
    s.FontSize = iniReadInteger(ini::MySet, QStringLiteral("fontsize"), 28);
    s.DateSet = iniReadInteger(ini::MySet, QStringLiteral("dateset"), 0);
    s.SortOrder = iniReadInteger(ini::MySet, QStringLiteral("sort"), 0);

    printMain_ = std::make_unique<StringGrid>(QStringLiteral("主单"));
    printSub_ = std::make_unique<StringGrid>(QStringLiteral("子单"));
    // Comes last, so that message boxes take the font size just read from the file.
    SetUiScale(1.0);
}

QString Tf_data::GridSetFile() const { return QDir(exeDir_).filePath(QStringLiteral("gridset")); }

void Tf_data::SetUiScale(double scale)
{
    metrics_.scale = scale;
    msgbox::SetLook({sysMain_->FontSize, scale});
}

void Tf_data::SetModuleLists(const QStringList& users, const QStringList& classes)
{
    moduleUsers_ = users;
    moduleClasses_ = classes;
}

void Tf_data::Request(const QStringList& params, QObject* context, std::function<void(const QString&)> onResult)
{
    // The status callback may arrive after the session is gone; the guard makes it do nothing
    // then.
    QPointer<Tf_data> self = this;
    WebRequest(
        sysMain_->ApiUrl, {}, params, context, std::move(onResult),
        [self](const QString& s) {
            if (self)
                self->RequestStatus(s);
        },
        requests_);
}

void Tf_data::RequestStatus(const QString& status)
{
    if (status == QLatin1String("star")) {
        // Made on the first request and kept for the session.
        if (!busy_)
            busy_ = std::make_unique<TF_pop>();
        // Each "star" adds one to the indicator's count and centres it on the main window if that
        // is still open.
        busy_->ShowBusy(mainWindow_.data());
    } else if (status == QLatin1String("end") && busy_) {
        busy_->HideBusy();
    }
}

namespace {
std::string key(const QString& s) { return qtext::utf8(s); }
} // namespace

QString Tf_data::iniReadString(const QString& section, const QString& k, const QString& def) const
{
    if (!settings_)
        return def;
    return qtext::fromUtf8(settings_->readString(key(section), key(k), key(def)));
}

int Tf_data::iniReadInteger(const QString& section, const QString& k, int def) const
{
    if (!settings_)
        return def;
    // A value outside int, such as 3000000000, yields the default rather than a wrapped number.
    long long v = settings_->readInteger(key(section), key(k), def);
    if (v < INT_MIN || v > INT_MAX)
        return def;
    return static_cast<int>(v);
}

double Tf_data::iniReadFloat(const QString& section, const QString& k, double def) const
{
    return settings_ ? settings_->readFloat(key(section), key(k), def) : def;
}

bool Tf_data::iniWriteString(const QString& section, const QString& k, const QString& value)
{
    // False without a settings file object, otherwise whatever the file write reports.
    return settings_ && settings_->writeString(key(section), key(k), key(value));
}

bool Tf_data::iniWriteInteger(const QString& section, const QString& k, int value)
{
    return settings_ && settings_->writeInteger(key(section), key(k), value);
}

bool Tf_data::iniWriteFloat(const QString& section, const QString& k, double value)
{
    return settings_ && settings_->writeFloat(key(section), key(k), value);
}
