/*
 * Keeps every row exactly as long as the column list, so reads outside the grid return an empty
 * string, while writes past the end grow it first.
 */
#include "core/stringgrid.h"

void StringGrid::setRowCount(int rows)
{
    rows_ = qMax(0, rows);
    cells_.resize(rows_);
    for (auto& r : cells_)
        r.resize(columns_.size());
}

void StringGrid::setColCount(int cols)
{
    columns_.resize(qMax(0, cols));
    for (auto& r : cells_)
        r.resize(columns_.size());
}

QString StringGrid::cell(int row, int col) const
{
    if (row < 0 || row >= rows_ || col < 0 || col >= columns_.size())
        return {};
    return cells_[row][col];
}

void StringGrid::setCell(int row, int col, const QString& value)
{
    if (row < 0 || col < 0)
        return;
    // Writing at row 5 of a 3-row grid grows it to 6 rows.
    if (row >= rows_)
        setRowCount(row + 1);
    if (col >= columns_.size())
        setColCount(col + 1);
    cells_[row][col] = value;
}
