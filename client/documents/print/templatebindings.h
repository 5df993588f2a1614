#pragma once
// What a print template binds by name: text and barcode elements name a field of a table, table
// elements name one per column. A field renamed in design mode takes those names along.
#include <QString>
#include <map>
#include <optional>

namespace printbind {

// Per table ("主单", "子单"): the field names as printed before, each with its new name.
using Renames = std::map<QString, std::map<QString, QString>>;

// The template with every binding to a renamed field carried to the new name (and the name a
// bound text shows in the designer with it); nothing when no element binds a renamed field or
// the text is no template. The text keeps its form: members in their order, the first of two
// equal keys as the library reads it.
std::optional<QString> CarryRenames(const QString& templateJson, const Renames& renames);

} // namespace printbind
