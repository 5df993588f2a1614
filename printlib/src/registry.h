#pragma once
// The named data tables that the host hands over for one showing call. Row 0 of a table holds the
// field names, rows 1.. the data. Lookups take the first registration of a name.
#include <map>
#include <QString>
#include <memory>
#include <vector>

namespace corlith {

// A table of text cells. Only the cells that were set are stored, so a host that announces a huge
// table costs nothing until it fills it.
class TStringGrid {
public:
    TStringGrid(int rowCount, int colCount);

    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    // Empty text outside the table.
    QString Cell(int col, int row) const;
    // Cells outside the table are not part of it: the value is dropped.
    void SetCell(int col, int row, const QString& value);
    // A mark of the table's contents: it changes with every change of a cell, and no other table
    // of this process ever carries the same mark, so results worked out from the cells can be kept
    // under it.
    quint64 Stamp() const { return stamp_; }
    // The filled cells of one row, by column, in column order.
    const std::map<int, QString>* FilledRow(int row) const;

private:
    int rowCount_;
    int colCount_;
    quint64 stamp_;
    std::map<int, std::map<int, QString>> rows_;
};

struct TGridRec {
    QString Name;
    std::unique_ptr<TStringGrid> Grid;
};

class TGridList {
public:
    // Appends a table; counts below 1 are taken as 1. Names are not checked for duplicates.
    void Add(const QString& name, int rowCount, int colCount);
    // Sets the cell of the first table of that exact name; nothing when there is none.
    void SetCell(const QString& name, int col, int row, const QString& value);
    TStringGrid* Find(const QString& name) const;
    int Count() const { return static_cast<int>(records_.size()); }
    // The name of the table at that place in registration order; empty text outside the list.
    QString Name(int index) const;
    // The table at that place in registration order; none outside the list.
    TStringGrid* At(int index) const;
    void Clear() { records_.clear(); }

private:
    std::vector<TGridRec> records_;
};

// The library's one registry.
TGridList& GridList();

// The first registered table of exactly that name, or none.
TStringGrid* FindGrid(const QString& name);
// The first column whose row-0 text equals the field name, ignoring letter case; -1 when none.
int GetFieldCol(const TStringGrid* grid, const QString& field);
// The cell of that field in the given row; empty text when the field is not a column.
QString GetGridCell(const TStringGrid* grid, const QString& field, int row);

} // namespace corlith
