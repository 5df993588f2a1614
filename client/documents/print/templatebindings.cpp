/*
 * Carries field renames into a print template's JSON so that bound elements name the new fields.
 * CarryRenames parses the text with first-key-wins parsing and walks the kovra_item array. It
 * hands each object element, by its v_itemtype, to carryText (1 for a text, 4 for a barcode) or to
 * carryTable (2), and each of these reports whether it changed anything. Only a change leads to
 * the template being dumped again; otherwise, or on unreadable input, nothing is returned.
 */
#include "documents/print/templatebindings.h"

#include "common/jsonvalue.h"

#include <string>

namespace printbind {
namespace {

using Json = jsonv::Json;

// How the designer names a bound total: the field, then the kind of total.
constexpr const char* kSumTypes[] = {"合计（货币小写）", "合计（货币大写）"};

// The new name of `field` in `table`, when it was renamed.
const QString* renamed(const Renames& renames, const std::string& table, const std::string& field)
{
    // Names are matched as given; a table or field without a rename yields null.
    const auto t = renames.find(QString::fromStdString(table));
    if (t == renames.end())
        return nullptr;
    const auto f = t->second.find(QString::fromStdString(field));
    return f == t->second.end() ? nullptr : &f->second;
}

bool isString(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// A text or barcode element bound to a renamed field.
bool carryText(Json& e, const Renames& renames, bool text)
{
    if (!isString(e, "v_textTable") || !isString(e, "v_textField"))
        return false;
    const std::string oldField = e["v_textField"].get<std::string>();
    const QString* to = renamed(renames, e["v_textTable"].get<std::string>(), oldField);
    if (!to)
        return false;
    const std::string newField = to->toStdString();
    e["v_textField"] = newField;
    // A barcode's caption is its sample value; a bound text's is the name the designer shows.
    if (text && isString(e, "v_textCaption")) {
        const std::string caption = e["v_textCaption"].get<std::string>();
        // With source 1 the caption follows only when it equals the old field name. With source 2
        // it follows only when it is the old name plus one of the kSumTypes suffixes, and the
        // suffix is kept. Any other caption stays as it is.
        const auto source = jsonv::wholeNumber(e.value("v_textDataSource", Json()));
        if (source == 1 && caption == oldField)
            e["v_textCaption"] = newField;
        if (source == 2)
            for (const char* sum : kSumTypes)
                if (caption == oldField + sum)
                    e["v_textCaption"] = newField + sum;
    }
    // The binding counts as a change even when the caption stays.
    return true;
}

bool carryTable(Json& e, const Renames& renames)
{
    const auto columns = e.find("kovra_gridcol");
    if (!isString(e, "v_gridTable") || columns == e.end() || !columns->is_array())
        return false;
    const std::string table = e["v_gridTable"].get<std::string>();
    bool changed = false;
    for (Json& column : *columns) {
        // Columns that are not objects or lack a string v_field are skipped.
        if (!column.is_object() || !isString(column, "v_field"))
            continue;
        if (const QString* to = renamed(renames, table, column["v_field"].get<std::string>())) {
            column["v_field"] = to->toStdString();
            changed = true;
        }
    }
    return changed;
}

} // namespace

std::optional<QString> CarryRenames(const QString& templateJson, const Renames& renames)
{
    // Without renames no element can change.
    if (renames.empty())
        return std::nullopt;
    Json t;
    if (!jsonv::parseFirstKeyWins(templateJson.toStdString(), t) || !t.is_object())
        return std::nullopt;
    const auto items = t.find("kovra_item");
    if (items == t.end() || !items->is_array())
        return std::nullopt;
    bool changed = false;
    for (Json& e : *items) {
        if (!e.is_object())
            continue;
        // A missing or non-whole v_itemtype reads as 0 and changes nothing.
        switch (jsonv::wholeNumber(e.value("v_itemtype", Json())).value_or(0)) {
        case 1:
            // The call stands before `|| changed` so every element is visited, not only those up
            // to the first change.
            changed = carryText(e, renames, true) || changed;
            break;
        case 2:
            changed = carryTable(e, renames) || changed;
            break;
        case 4:
            changed = carryText(e, renames, false) || changed;
            break;
        default:
            break;
        }
    }
    if (!changed)
        return std::nullopt;
    // dump can throw, for instance on text that is not valid UTF-8; the template is then treated
    // as unchanged.
    try {
        return QString::fromStdString(t.dump());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

} // namespace printbind
