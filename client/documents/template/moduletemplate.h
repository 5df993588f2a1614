#pragma once
// A module's template as the service keeps it: the layout `mjson` with one entry per head
// field ("f1".."f28") and, for two-part modules, one per line-item column ("txt1".."txt21"),
// the print template, window sizes and the module's settings. Widget-free: the editors, design
// mode, lists and statistics all read it through here.
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

using Json = nlohmann::ordered_json;

namespace mtpl {

enum class Kind { One, Two };
inline int FieldCount(Kind k) { return k == Kind::One ? 28 : 21; }
inline constexpr int ColumnCount = 21;

inline QString FieldKey(int n) { return QStringLiteral("f") + QString::number(n); }
inline QString ColumnKey(int n) { return QStringLiteral("txt") + QString::number(n); }

// A required key that is missing or of the wrong type: reading stops here.
struct TemplateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Readers of one value. Required ones throw TemplateError; optional ones give their default.
QString RequiredText(const Json& obj, const char* key);
bool RequiredFlag(const Json& obj, const char* key);
int RequiredNumber(const Json& obj, const char* key);
bool OptionalFlag(const Json& obj, const char* key);
QString OptionalText(const Json& obj, const char* key, const QString& def = {});
std::optional<int> OptionalNumber(const Json& obj, const char* key);

struct FieldLayout {
    QString key;
    QString caption;
    bool visible = true;
    QRect geometry;
    int taborder = 0;
    bool ishao = false;
    bool ismore = false;
    QString more;       // read only when ismore
};

struct ColumnLayout {
    QString key;
    QString caption;
    bool visible = true;
    int width = 200;
    int gorder = 0;
    bool ismore = false;
    QString more;
    bool issum = false;
    QString sum1, sum2, sum3;
    bool isheji = false;
    QString heji;       // "" when absent, "0" = no field chosen
};

// Whole entries, for readers that take all of an entry or nothing (lists, statistics, quick input).
FieldLayout ReadField(const Json& mjson, const QString& key);
ColumnLayout ReadColumn(const Json& mjson, const QString& key);
// Optional keys only (an entry that may lack its required keys): combination and formulas.
bool FieldIsMore(const Json& mjson, const QString& key, QString* more);

// The editor's window size: a module's local "width" of exactly 1000 (or none) means the
// stored sizes apply.
struct WindowSize {
    bool fromTemplate;  // true: take mwidth/mheight(/gmheight) from the reply
    int width = 0, height = 0, gmheight = 0;
};
WindowSize LocalWindowSize(int localWidth, int localHeight, int localGmHeight);

// A layout's sizes (field places and sizes, column widths, window and line-area sizes) are
// pixels at the designed scale, where the editors' text is the session's font size; the editors
// show them at the display scale like every other designed size. Writing back, a value that is shown as
// it was read keeps the number it was stored with, so opening and storing at another scale
// moves nothing.
int ToScreen(int designed, double scale);
QRect ToScreen(const QRect& designed, double scale);
int ToDesigned(int screen, double scale, std::optional<int> stored = std::nullopt);
QRect ToDesigned(const QRect& screen, double scale, std::optional<QRect> stored = std::nullopt);

// The grid position (0..20) of each column: for position p, the first of txt1..txt21 whose
// gorder is p. A position nobody claims holds no entry.
struct PlacedColumn {
    bool claimed = false;
    ColumnLayout column;
};
QVector<PlacedColumn> PlaceColumns(const Json& mjson);

// Formula operator of a column: "加" add, "减" subtract, "除" divide, anything else multiply.
enum class Operator { Add, Subtract, Multiply, Divide };
Operator FormulaOperator(const QString& sum2);

// Members of a module for s=Wmoban.updatemob: each ticked member followed by ","; kind one
// also appends the responsible user when the list does not already hold that name.
QString BuildMembers(const QStringList& ticked, const QString& madmin, Kind kind);

// Writing a layout back (design mode): the entry is made when missing; the keys written are
// the ones the window owns, every other key of the entry is kept as it came.
void WriteField(Json& mjson, const FieldLayout& field);
void WriteColumn(Json& mjson, const ColumnLayout& column);

// The lines of s=Wmoban.updatemob, in the order the editors add them.
struct ModuleSettings {
    QString mjzb, mtitle, mclass, madmin, mbtn, musers, fname, token, t;
    int mwidth = 0, mheight = 0, gmheight = 0;
};
QStringList UpdateModuleParams(const ModuleSettings& m, const Json& mjson, Kind kind);

// The staged reading of a template reply. Each step hands what it read to the sink at once,
// so that a reply that breaks off leaves everything before the break applied.
class TemplateSink {
public:
    virtual ~TemplateSink() = default;
    virtual void ApplyStoredSize(int width, int height, int gmheight) {}
    virtual void ApplyLayout(const Json& mjson) {}
    virtual void ApplyPrintTemplate(const QString& mprint) {}
    virtual void ApplyFieldTabOrder(const QString& key, int order) {}
    virtual void ApplyFieldCaption(const QString& key, const QString& caption) {}
    virtual void ApplyFieldGeometry(const QString& key, const QRect& r) {}
    virtual void ApplyFieldVisible(const QString& key, bool visible) {}
    virtual void ApplyFieldNumber(const QString& key) {}
    // The steps between the fields and the module's settings (two-part: columns, document keys).
    virtual void ApplyExtra(const Json& data) {}
    virtual void ApplyModuleText(const char* key, const QString& value) {}
};

// Reads `data` (the reply's data object) in the fixed order into `sink`. Returns true when
// the whole template was read; false when a required key stopped it.
bool ReadModuleTemplate(const Json& data, Kind kind, bool takeStoredSize, TemplateSink& sink);

} // namespace mtpl
