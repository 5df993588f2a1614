/*
 * Reads and writes a module's layout template held as JSON, and converts layout numbers between
 * designed and on-screen coordinates. The Required readers throw TemplateError when a member is
 * absent or of the wrong type, while the Optional readers fall back to a default. ReadField,
 * ReadColumn and PlaceColumns build layout records from field and column entries, and WriteField
 * and WriteColumn write them back. UpdateModuleParams turns module settings plus the JSON into the
 * parameter lines of the service's update call. ReadModuleTemplate feeds a TemplateSink in a fixed
 * order and reports any failure as false, which can leave the sink only partly applied.
 */
#include "documents/template/moduletemplate.h"

#include "common/numbers.h"
#include "core/home/modulerules.h"
#include "core/qtext.h"
#include "core/ui/formresizer.h"
#include "core/webrequest.h"

#include <algorithm>

namespace mtpl {
namespace {

// The size is passed explicitly, so the conversion does not stop at an embedded NUL.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Returns null both when obj is not an object and when the key is absent, so callers can treat
// either case as missing.
const Json* member(const Json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Unsigned is tested first because an unsigned value also counts as an integer, and reading a
// large one as long long would wrap. Worked example: 1e9 clamps to 16777216 and -1e9 to -16777216.
int toInt(const Json& v)
{
    // Layout numbers are integers; a stray fraction rounds like every number of the system. A
    // number from the service beyond any screen is held at a bound that sums of a few of them
    // cannot overflow.
    constexpr double kBound = 1 << 24;
    const double d = v.is_number_unsigned() ? double(v.get<unsigned long long>())
                   : v.is_number_integer()  ? double(v.get<long long>())
                                            : num::roundHalfEven(v.get<double>());
    return int(std::clamp(d, -kBound, kBound));
}

} // namespace

// Only a JSON string passes; a number stored under the key throws just as an absent key does.
QString RequiredText(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v || !v->is_string())
        throw TemplateError(std::string("missing text ") + key);
    return qs(v->get<std::string>());
}

// Only a JSON boolean passes; 0 or 1 stored as numbers throw.
bool RequiredFlag(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v || !v->is_boolean())
        throw TemplateError(std::string("missing flag ") + key);
    return v->get<bool>();
}

// Integers and fractions both pass and are converted through toInt.
int RequiredNumber(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v || !v->is_number())
        throw TemplateError(std::string("missing number ") + key);
    return toInt(*v);
}

// Absent, a non-boolean and false all read as false.
bool OptionalFlag(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

QString OptionalText(const Json& obj, const char* key, const QString& def)
{
    const Json* v = member(obj, key);
    return v && v->is_string() ? qs(v->get<std::string>()) : def;
}

// nullopt keeps "absent" distinct from a stored 0.
std::optional<int> OptionalNumber(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return toInt(*v);
}

// The entry must be an object and its required members must be present; more is read only when
// ismore is true and otherwise keeps its default.
FieldLayout ReadField(const Json& mjson, const QString& key)
{
    const Json* e = member(mjson, key.toUtf8().constData());
    if (!e || !e->is_object())
        throw TemplateError("missing field entry");
    FieldLayout f;
    f.key = key;
    f.taborder = RequiredNumber(*e, "taborder");
    f.caption = RequiredText(*e, "caption");
    f.geometry = QRect(RequiredNumber(*e, "left"), RequiredNumber(*e, "top"), RequiredNumber(*e, "width"),
                       RequiredNumber(*e, "height"));
    f.visible = RequiredFlag(*e, "visible");
    f.ishao = OptionalFlag(*e, "ishao");
    f.ismore = OptionalFlag(*e, "ismore");
    if (f.ismore)
        f.more = OptionalText(*e, "more");
    return f;
}

// Never throws. more is written only when the function returns true, and it may be null.
bool FieldIsMore(const Json& mjson, const QString& key, QString* more)
{
    const Json* e = member(mjson, key.toUtf8().constData());
    if (!e || !OptionalFlag(*e, "ismore"))
        return false;
    if (more)
        *more = OptionalText(*e, "more");
    return true;
}

// Unlike a field, a column's caption is optional; width falls back to 200 when it is absent or not
// a number.
ColumnLayout ReadColumn(const Json& mjson, const QString& key)
{
    const Json* e = member(mjson, key.toUtf8().constData());
    if (!e || !e->is_object())
        throw TemplateError("missing column entry");
    ColumnLayout c;
    c.key = key;
    c.caption = OptionalText(*e, "caption");
    c.visible = RequiredFlag(*e, "visible");
    c.gorder = RequiredNumber(*e, "gorder");
    c.width = OptionalNumber(*e, "width").value_or(200);
    c.ismore = OptionalFlag(*e, "ismore");
    if (c.ismore)
        c.more = OptionalText(*e, "more");
    c.issum = OptionalFlag(*e, "issum");
    c.sum1 = OptionalText(*e, "sum1");
    c.sum2 = OptionalText(*e, "sum2");
    c.sum3 = OptionalText(*e, "sum3");
    c.isheji = OptionalFlag(*e, "isheji");
    c.heji = OptionalText(*e, "heji");
    return c;
}

// Only a width of exactly 1000 gives the result whose first member is true, with the other members
// left at their defaults.
WindowSize LocalWindowSize(int localWidth, int localHeight, int localGmHeight)
{
    if (localWidth == 1000)
        return {true};
    return {false, localWidth, localHeight, localGmHeight};
}

// For each position p, scans the keys 1..ColumnCount and places the first column whose gorder
// equals p. Columns that fail to read are skipped. A position no column claims stays default. When
// two columns share a gorder, the lower key number wins and the other is dropped. A gorder outside
// 0..ColumnCount-1 is never placed.
QVector<PlacedColumn> PlaceColumns(const Json& mjson)
{
    QVector<PlacedColumn> placed(ColumnCount);
    for (int p = 0; p < ColumnCount; ++p) {
        for (int n = 1; n <= ColumnCount; ++n) {
            try {
                ColumnLayout c = ReadColumn(mjson, ColumnKey(n));
                if (c.gorder == p) {
                    placed[p] = {true, c};
                    break;
                }
            } catch (const TemplateError&) {
            }
        }
    }
    return placed;
}

// Any other text, including an empty one, gives Multiply.
Operator FormulaOperator(const QString& sum2)
{
    if (sum2 == QStringLiteral("加"))
        return Operator::Add;
    if (sum2 == QStringLiteral("减"))
        return Operator::Subtract;
    if (sum2 == QStringLiteral("除"))
        return Operator::Divide;
    return Operator::Multiply;
}

// Each ticked name is followed by a comma: {"a","b"} gives "a,b,". For a one-part module, a
// non-empty madmin that is not in the list is appended without a comma: "a,b,c". A two-part module
// never gets madmin added.
QString BuildMembers(const QStringList& ticked, const QString& madmin, Kind kind)
{
    QString list;
    for (const QString& name : ticked)
        list += name + QLatin1Char(',');
    // Exact names: "bo" is not a member because "bob" is.
    if (kind == Kind::One && !madmin.isEmpty() && !home::ListHoldsUser(list, madmin))
        list += madmin;
    return list;
}

// Only the listed members are overwritten, so others already in the entry (ishao, ismore, more)
// survive. A non-object value is replaced by an empty object first.
void WriteField(Json& mjson, const FieldLayout& f)
{
    Json& e = mjson[f.key.toStdString()];
    if (!e.is_object())
        e = Json::object();
    e["name"] = f.key.toStdString();
    e["visible"] = f.visible;
    e["left"] = f.geometry.left();
    e["top"] = f.geometry.top();
    e["width"] = f.geometry.width();
    e["height"] = f.geometry.height();
    e["taborder"] = f.taborder;
    e["caption"] = f.caption.toStdString();
}

// As with fields, members not written here, such as issum, sum1..sum3 and heji, keep their stored
// values.
void WriteColumn(Json& mjson, const ColumnLayout& c)
{
    Json& e = mjson[c.key.toStdString()];
    if (!e.is_object())
        e = Json::object();
    e["caption"] = c.caption.toStdString();
    e["visible"] = c.visible;
    e["width"] = c.width;
    e["gorder"] = c.gorder;
    e["name"] = c.key.toStdString();
}

// The first line selects the service method. mjson is sent as compact text produced by dump().
QStringList UpdateModuleParams(const ModuleSettings& m, const Json& mjson, Kind kind)
{
    return {QStringLiteral("s=Wmoban.updatemob"),
            ParamLine("musers", m.musers),
            ParamLine("mtitle", m.mtitle),
            ParamLine("mclass", m.mclass),
            ParamLine("madmin", m.madmin),
            ParamLine("mbtn", m.mbtn),
            ParamLine("t", m.t),
            ParamLine("mjzb", m.mjzb),
            ParamLine("fname", m.fname),
            ParamLine("mwidth", QString::number(m.mwidth)),
            ParamLine("mheight", QString::number(m.mheight)),
            // A one-part module has no line area: always "0".
            ParamLine("gmheight", kind == Kind::One ? QStringLiteral("0") : QString::number(m.gmheight)),
            ParamLine("mjson", QString::fromStdString(mjson.dump())),
            ParamLine("token", m.token)};
}

int ToScreen(int designed, double scale) { return RoundHalfEven(designed * scale); }

QRect ToScreen(const QRect& designed, double scale)
{
    return QRect(ToScreen(designed.x(), scale), ToScreen(designed.y(), scale), ToScreen(designed.width(), scale),
                 ToScreen(designed.height(), scale));
}

// Returns the stored designed value while it still maps to the same screen value, so a round trip
// does not drift. Worked example: scale 0.3, stored 8 gives screen 2; recomputing gives 2/0.3 ≈
// 6.67, which is 7, so 8 is kept. A scale of 0 or less returns the screen value unchanged instead
// of dividing.
int ToDesigned(int screen, double scale, std::optional<int> stored)
{
    if (stored && ToScreen(*stored, scale) == screen)
        return *stored;
    return scale > 0 ? RoundHalfEven(screen / scale) : screen;
}

QRect ToDesigned(const QRect& screen, double scale, std::optional<QRect> stored)
{
    // Pulls one coordinate out of the stored rect through a member pointer, or nullopt when there
    // is no stored rect.
    const auto keep = [&](int (QRect::*get)() const) { return stored ? std::optional<int>(((*stored).*get)()) : std::nullopt; };
    return QRect(ToDesigned(screen.x(), scale, keep(&QRect::x)), ToDesigned(screen.y(), scale, keep(&QRect::y)),
                 ToDesigned(screen.width(), scale, keep(&QRect::width)),
                 ToDesigned(screen.height(), scale, keep(&QRect::height)));
}

// Steps run in order: stored size (only when asked, with gmheight only for two-part), layout,
// print template, each field 1..FieldCount(kind), extras, then the five module texts. A failure at
// any step returns false after the sink has already received the earlier calls.
bool ReadModuleTemplate(const Json& data, Kind kind, bool takeStoredSize, TemplateSink& sink)
{
    try {
        if (takeStoredSize) {
            const int w = RequiredNumber(data, "mwidth");
            const int h = RequiredNumber(data, "mheight");
            const int gm = kind == Kind::Two ? RequiredNumber(data, "gmheight") : 0;
            sink.ApplyStoredSize(w, h, gm);
        }
        const Json* mjson = member(data, "mjson");
        if (!mjson || !mjson->is_object())
            throw TemplateError("missing mjson");
        sink.ApplyLayout(*mjson);
        sink.ApplyPrintTemplate(RequiredText(data, "mprint"));
        for (int n = 1; n <= FieldCount(kind); ++n) {
            const QString key = FieldKey(n);
            const Json* e = member(*mjson, key.toUtf8().constData());
            if (!e || !e->is_object())
                throw TemplateError("missing field entry");
            sink.ApplyFieldTabOrder(key, RequiredNumber(*e, "taborder"));
            sink.ApplyFieldCaption(key, RequiredText(*e, "caption"));
            sink.ApplyFieldGeometry(key, QRect(RequiredNumber(*e, "left"), RequiredNumber(*e, "top"),
                                               RequiredNumber(*e, "width"), RequiredNumber(*e, "height")));
            sink.ApplyFieldVisible(key, RequiredFlag(*e, "visible"));
            if (OptionalFlag(*e, "ishao"))
                sink.ApplyFieldNumber(key);
        }
        sink.ApplyExtra(data);
        // All five texts are required; a missing one fails the read even though every field has
        // already been applied.
        for (const char* key : {"mbtn", "musers", "mclass", "madmin", "mtitle"})
            sink.ApplyModuleText(key, RequiredText(data, key));
        return true;
    } catch (const TemplateError&) {
        return false;
    } catch (const Json::exception&) {
        return false;
    }
}

} // namespace mtpl
