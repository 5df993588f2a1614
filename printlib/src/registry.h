#pragma once
// The named data tables that the host hands over for one showing call. Row 0 of a table holds the
// field names, rows 1.. the data. Lookups take the first registration of a name.
#include <algorithm>
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

namespace corlith {

// A table of text cells. Only the cells that were set are stored, so a host that announces a huge
// table costs nothing until it fills it.
//
// A host hands over tables of a million rows and more, so a row costs its text and a few bytes:
// the rows' cells live one row after the other in large blocks of memory shared by the whole
// table, and each row is found through a paged index of where its cells begin. A row's cells are
// its cell count (2 units) and then, per cell in column order, a one-unit head and its text. The
// head is the text's length when the cell is in the column after the previous one (the first: in
// column 0) and the text is shorter than 0x8000 units; otherwise it is kLongCell followed by the
// column and the length (2 units each). A host fills a row cell by cell from left to right, so a
// cell set after the last one of the row last written is added where that row ends; other
// changes write the row anew and leave the old copy behind, and the table is packed again when
// such copies outweigh the live rows.
class TStringGrid {
public:
    TStringGrid(int rowCount, int colCount);
    ~TStringGrid();
    TStringGrid(const TStringGrid&) = delete;
    TStringGrid& operator=(const TStringGrid&) = delete;

    int RowCount() const { return rowCount_; }
    int ColCount() const { return colCount_; }
    // Empty text outside the table.
    QString Cell(int col, int row) const { return CellView(col, row).toString(); }
    // The same without a copy; it stays valid until the next change of the table.
    QStringView CellView(int col, int row) const;
    // Cells outside the table are not part of it: the value is dropped.
    void SetCell(int col, int row, QStringView value);
    // A mark of the table's contents: it changes with every change of a cell, and no other table
    // of this process ever carries the same mark, so results worked out from the cells can be kept
    // under it.
    quint64 Stamp() const { return stamp_; }

    // The filled cells of one row, in column order: how many, and the column and text of each.
    int FilledCount(int row) const;
    int FilledCol(int row, int index) const;
    QStringView FilledText(int row, int index) const;
    // Calls visit(col, text) for every filled cell of a row, in column order; visit returns false
    // to stop.
    template <typename Visit>
    void ForEachInRow(int row, Visit visit) const;
    // Calls visit(row, text) for every filled cell of a column from firstRow on, in row order.
    template <typename Visit>
    void ForEachInColumn(int col, int firstRow, Visit visit) const;

private:
    // Where a row's cells begin: the block's number (high half) and the unit in it (low half).
    using Ref = quint64;
    static constexpr Ref kNoRow = ~Ref(0);
    // Rows per page of the index, and pages per directory.
    static constexpr int kPageBits = 12;
    static constexpr int kDirBits = 10;
    struct Page {
        Ref refs[size_t(1) << kPageBits];
    };
    struct Dir {
        std::unique_ptr<Page> pages[size_t(1) << kDirBits];
    };
    struct Block {
        std::unique_ptr<char16_t[]> units;
        quint32 size = 0;
        quint32 used = 0;
    };

    Ref refOf(int row) const;
    Ref& refToWrite(int row);
    const char16_t* at(Ref ref) const { return blocks_[size_t(ref >> 32)].units.get() + quint32(ref); }
    char16_t* at(Ref ref) { return blocks_[size_t(ref >> 32)].units.get() + quint32(ref); }
    // Room for `units` units at the end of a block; the row's cells are then written there.
    Ref allocate(size_t units);
    // Puts the cells in scratch_ in place of the row's (the row is emptied when it has none).
    void replaceRow(int row, Ref old, size_t oldUnits);
    void packWhenWorthIt();

    int rowCount_;
    int colCount_;
    quint64 stamp_;
    std::vector<std::unique_ptr<Dir>> dirs_;
    std::vector<Block> blocks_;
    int rowsEnd_ = 0;        // one past the last row that holds cells
    size_t liveUnits_ = 0;   // units of the rows' current cells
    size_t deadUnits_ = 0;   // units of rows written anew elsewhere
    std::vector<char16_t> scratch_;
};

namespace gridrow {
inline quint32 read32(const char16_t* at) { return quint32(at[0]) | (quint32(at[1]) << 16); }
// A cell head that is followed by the column and the length.
inline constexpr char16_t kLongCell = 0x8000;
// Steps through the cells of a row's block.
struct Reader {
    const char16_t* p;
    quint32 left;
    qint64 col = -1;
    explicit Reader(const char16_t* block) : p(block + 2), left(read32(block)) {}
    // The next cell, false after the last.
    bool next(int& cellCol, QStringView& text)
    {
        if (left == 0)
            return false;
        --left;
        quint32 length;
        const char16_t head = *p++;
        if (head == kLongCell) {
            col = read32(p);
            length = read32(p + 2);
            p += 4;
        } else {
            ++col;
            length = head;
        }
        cellCol = int(col);
        text = QStringView(p, qsizetype(length));
        p += length;
        return true;
    }
};
} // namespace gridrow

template <typename Visit>
void TStringGrid::ForEachInRow(int row, Visit visit) const
{
    const Ref ref = refOf(row);
    if (ref == kNoRow)
        return;
    gridrow::Reader cells(at(ref));
    int col;
    QStringView text;
    while (cells.next(col, text))
        if (!visit(col, text))
            return;
}

template <typename Visit>
void TStringGrid::ForEachInColumn(int col, int firstRow, Visit visit) const
{
    // In 64 bits: the page past a row near the largest count is past the int range.
    constexpr qint64 pageRows = qint64(1) << kPageBits;
    constexpr qint64 dirRows = qint64(1) << (kPageBits + kDirBits);
    for (qint64 r = std::max(0, firstRow); r < rowsEnd_;) {
        const Dir* dir = size_t(r / dirRows) < dirs_.size() ? dirs_[size_t(r / dirRows)].get() : nullptr;
        if (!dir) {
            r = (r / dirRows + 1) * dirRows;
            continue;
        }
        const Page* page = dir->pages[size_t((r % dirRows) / pageRows)].get();
        const qint64 pageEnd = std::min(qint64(rowsEnd_), (r / pageRows + 1) * pageRows);
        if (!page) {
            r = pageEnd;
            continue;
        }
        for (; r < pageEnd; ++r) {
            const Ref ref = page->refs[size_t(r % pageRows)];
            if (ref == kNoRow)
                continue;
            gridrow::Reader cells(at(ref));
            int c;
            QStringView text;
            while (cells.next(c, text)) {
                if (c < col)
                    continue;
                if (c == col)
                    visit(int(r), text);
                break;
            }
        }
    }
}

struct TGridRec {
    QString Name;
    std::unique_ptr<TStringGrid> Grid;
};

class TGridList {
public:
    // Appends a table; counts below 1 are taken as 1. Names are not checked for duplicates.
    void Add(const QString& name, int rowCount, int colCount);
    // Sets the cell of the first table of that exact name; nothing when there is none. The host
    // sets its cells one call each, table by table: the table found last is kept at hand.
    void SetCell(QStringView name, int col, int row, QStringView value);
    TStringGrid* Find(QStringView name) const;
    int Count() const { return static_cast<int>(records_.size()); }
    // The name of the table at that place in registration order; empty text outside the list.
    QString Name(int index) const;
    // The table at that place in registration order; none outside the list.
    TStringGrid* At(int index) const;
    void Clear();

private:
    std::vector<TGridRec> records_;
    // The last name SetCell looked up and what it found (none included), until the list changes.
    QString lastName_;
    TStringGrid* lastGrid_ = nullptr;
    bool lastValid_ = false;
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
