#pragma once
// The named data tables that the host hands over for one showing call. Row 0 of a table holds the
// field names, rows 1.. the data. Lookups take the first registration of a name.
#include <algorithm>
#include <map>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

namespace corlith {

// A table of text cells. Only the cells that were set are stored, so a host that announces a huge
// table costs nothing until it fills it. Each row keeps its filled cells in one block: their
// columns, where each text ends, then the texts one after the other, so that a row costs its text
// and a few bytes per cell.
class TStringGrid {
public:
    TStringGrid(int rowCount, int colCount);

    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    // Empty text outside the table.
    QString Cell(int col, int row) const { return CellView(col, row).toString(); }
    // The same without a copy; it stays valid until the next change of the table.
    QStringView CellView(int col, int row) const;
    // Cells outside the table are not part of it: the value is dropped.
    void SetCell(int col, int row, const QString& value);
    // A mark of the table's contents: it changes with every change of a cell, and no other table
    // of this process ever carries the same mark, so results worked out from the cells can be kept
    // under it.
    quint64 Stamp() const { return stamp_; }

    // The filled cells of one row, in column order: how many, and the column and text of each.
    int FilledCount(int row) const;
    int FilledCol(int row, int index) const;
    QStringView FilledText(int row, int index) const;
    // Calls visit(row, text) for every filled cell of a column from firstRow on, in row order.
    template <typename Visit>
    void ForEachInColumn(int col, int firstRow, Visit visit) const;

private:
    // A row's block, in UTF-16 units: the cell count (2 units), then per cell its column and the
    // end of its text (2 units each), then the texts. An empty block is an empty row.
    using Row = std::vector<char16_t>;
    const Row* findRow(int row) const;
    Row& rowToWrite(int row);

    int rowCount_;
    int colCount_;
    quint64 stamp_;
    std::vector<Row> rows_;         // rows 0 .. rows_.size() - 1
    std::map<int, Row> farRows_;    // filled rows far past those, kept apart so that they cost
                                    // nothing for the rows in between
};

namespace gridrow {
inline quint32 read32(const char16_t* at) { return quint32(at[0]) | (quint32(at[1]) << 16); }
} // namespace gridrow

template <typename Visit>
void TStringGrid::ForEachInColumn(int col, int firstRow, Visit visit) const
{
    const auto visitRow = [&](int r, const Row& block) {
        if (block.empty())
            return;
        const char16_t* p = block.data();
        const quint32 n = gridrow::read32(p);
        const char16_t* text = p + 2 + 4 * n;
        for (quint32 i = 0; i < n; ++i) {
            const quint32 c = gridrow::read32(p + 2 + 4 * i);
            if (c < quint32(col))
                continue;
            if (c == quint32(col)) {
                const quint32 begin = i == 0 ? 0 : gridrow::read32(p + 2 + 4 * (i - 1) + 2);
                const quint32 end = gridrow::read32(p + 2 + 4 * i + 2);
                visit(r, QStringView(text + begin, qsizetype(end - begin)));
            }
            return;
        }
    };
    for (size_t r = size_t(std::max(0, firstRow)); r < rows_.size(); ++r)
        visitRow(int(r), rows_[r]);
    for (auto it = farRows_.lower_bound(std::max(0, firstRow)); it != farRows_.end(); ++it)
        visitRow(it->first, it->second);
}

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
