/*
 * Computes a row formula from cell texts, sums a column through the grid helper, and builds the
 * save's line array from a grid whose row 0 holds titles and whose column keys name the fields.
 */
#include "documents/editors/lineitems.h"

#include "core/helpers.h"
#include "core/qtext.h"

#include <cmath>

namespace calc {

std::optional<QString> RowFormula(const QString& sum2, const QString& edited, const QString& operand)
{
    const double x = qtext::toNumber(edited).value_or(0.0);
    const double s = qtext::toNumber(operand).value_or(0.0);
    double r = 0;
    switch (mtpl::FormulaOperator(sum2)) {
    case mtpl::Operator::Add: r = s + x; break;
    // Subtraction is X minus S: an edited 10 with an operand 4 gives "6", not "-4".
    case mtpl::Operator::Subtract: r = x - s; break;
    case mtpl::Operator::Divide:
        if (s == 0)
            return std::nullopt;
        r = x / s;
        break;
    case mtpl::Operator::Multiply: r = s * x; break;
    }
    // A product of two very large values can overflow to infinity, and it is dropped like a
    // division by zero.
    if (!std::isfinite(r))
        return std::nullopt;
    return qtext::formatNumber(r);
}

QString ColumnTotal(const StringGrid& grid, int column) { return SumGridColumn(grid, column); }

Json LineItemsJson(const StringGrid& grid)
{
    Json out = Json::array();
    // With no "txt1" column no row can qualify, so the array stays empty.
    int txt1 = -1;
    for (int c = 0; c < grid.colCount(); ++c)
        if (grid.column(c).key == QLatin1String("txt1")) {
            txt1 = c;
            break;
        }
    if (txt1 < 0)
        return out;
    // Row 0 holds the titles, so data starts at row 1.
    for (int r = 1; r < grid.rowCount(); ++r) {
        if (qtext::trim(grid.cell(r, txt1)).isEmpty())
            continue;
        Json row = Json::object();
        // Hidden columns too: a column hidden after entry keeps its values through a save.
        for (int c = 0; c < grid.colCount(); ++c)
            if (!grid.column(c).key.isEmpty())
                row[qtext::utf8(grid.column(c).key)] = qtext::utf8(grid.cell(r, c));
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace calc
