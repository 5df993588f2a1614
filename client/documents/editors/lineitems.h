#pragma once
// The calculations of the two-part editor's line items: row formulas, column totals and the line
// array that a save sends.
#include "core/stringgrid.h"
#include "documents/template/moduletemplate.h"

#include <QString>
#include <optional>

namespace calc {

// A row formula: X is the edited cell, S the operand column's cell; "加" S+X, "减" X-S,
// "除" X/S, anything else S*X. Texts that are no numbers count 0. No result (the target keeps
// its value) for a division by zero or any result that is not a finite number.
std::optional<QString> RowFormula(const QString& sum2, const QString& edited, const QString& operand);

// A column's total: its numbers from the first data row down to its first empty cell.
QString ColumnTotal(const StringGrid& grid, int column);

// The document's line array: one object per row whose "txt1" cell is filled (blank rows in
// between are passed over, later rows kept), with one string per column by key, hidden columns included.
Json LineItemsJson(const StringGrid& grid);

} // namespace calc
