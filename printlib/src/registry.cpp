/*
 * Keeps the host's text tables sparse and packed, and keeps the list of named tables for one
 * showing call. Every read goes through refOf to a row's place in a block, then through
 * gridrow::Reader over its cells. SetCell picks the cheapest of three writes: an overwrite in
 * place, an append where the row ends, or a rewrite through scratch_ into new room, which leaves
 * the old copy dead until packWhenWorthIt copies every live row into fresh blocks. Each change
 * takes a new stamp from one process-wide counter. TGridList caches the table that SetCell found
 * last, and Add and Clear drop that cache.
 */
#include "registry.h"

#include <cstring>

namespace corlith {
namespace {

quint64 nextStamp()
{
    // Counts up from 1 across all tables, so no stamp is handed out twice in the process.
    static quint64 last = 0;
    return ++last;
}

using gridrow::kLongCell;
using gridrow::read32;
using gridrow::Reader;

// Low half first, the order in which gridrow::read32 reads it back.
void write32(char16_t* at, quint32 value)
{
    at[0] = char16_t(value & 0xFFFF);
    at[1] = char16_t(value >> 16);
}

// Units of the blocks that rows are written into (256 KiB): large enough that a table of any size
// needs few of them, small enough that the last one's unused end costs little.
constexpr size_t kBlockUnits = size_t(1) << 17;
// A row's cells must fit one block, whose size and places are 32-bit.
constexpr size_t kMaxRowUnits = 0xFFFFFFFFu;

// Units of a cell: the short head when it is in the column after the previous cell and short.
size_t cellUnits(qint64 previousCol, int col, qsizetype length)
{
    // Example: "abc" in column 3 after column 2 takes 1+3 = 4 units; in column 5 after column 2 it
    // takes 5+3 = 8.
    return (col == previousCol + 1 && length < kLongCell ? 1 : 5) + size_t(length);
}

char16_t* writeCell(char16_t* p, qint64 previousCol, int col, QStringView text)
{
    // Uses the same test as cellUnits, so the units written always match the units reserved.
    if (col == previousCol + 1 && text.size() < kLongCell) {
        *p++ = char16_t(text.size());
    } else {
        *p++ = kLongCell;
        write32(p, quint32(col));
        write32(p + 2, quint32(text.size()));
        p += 4;
    }
    std::memmove(p, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return p + text.size();
}

// Units of a row's block: its count, heads and texts.
size_t rowUnits(const char16_t* block)
{
    Reader cells(block);
    int col;
    QStringView text;
    while (cells.next(col, text)) {
    }
    // The reader stops just past the last text, so this counts the 2 count units, every head and
    // every text.
    return size_t(cells.p - block);
}

} // namespace

TStringGrid::TStringGrid(int rowCount, int colCount)
    : rowCount_(rowCount < 1 ? 1 : rowCount), colCount_(colCount < 1 ? 1 : colCount), stamp_(nextStamp())
{
}

TStringGrid::~TStringGrid() = default;

TStringGrid::Ref TStringGrid::refOf(int row) const
{
    // Row bits from 22 up pick the directory, the next 10 the page and the low 12 the entry; row
    // 5000 is directory 0, page 1, entry 904.
    if (row < 0)
        return kNoRow;
    const size_t d = size_t(row) >> (kPageBits + kDirBits);
    if (d >= dirs_.size() || !dirs_[d])
        return kNoRow;
    const Page* page = dirs_[d]->pages[(size_t(row) >> kPageBits) & ((size_t(1) << kDirBits) - 1)].get();
    return page ? page->refs[size_t(row) & ((size_t(1) << kPageBits) - 1)] : kNoRow;
}

TStringGrid::Ref& TStringGrid::refToWrite(int row)
{
    const size_t d = size_t(row) >> (kPageBits + kDirBits);
    if (d >= dirs_.size())
        dirs_.resize(d + 1);
    if (!dirs_[d])
        dirs_[d] = std::make_unique<Dir>();
    std::unique_ptr<Page>& page = dirs_[d]->pages[(size_t(row) >> kPageBits) & ((size_t(1) << kDirBits) - 1)];
    // A new page starts with every entry kNoRow, so its other rows still read as holding no cells.
    if (!page) {
        page.reset(new Page);
        std::fill(std::begin(page->refs), std::end(page->refs), kNoRow);
    }
    rowsEnd_ = std::max(rowsEnd_, row + 1);
    return page->refs[size_t(row) & ((size_t(1) << kPageBits) - 1)];
}

TStringGrid::Ref TStringGrid::allocate(size_t units)
{
    // Free room at the end of earlier blocks is never reused; a row of 300000 units gets a block
    // of exactly 300000.
    if (blocks_.empty() || blocks_.back().size - blocks_.back().used < units) {
        // A row larger than a block gets a block of its own.
        Block block;
        block.size = quint32(std::max(units, kBlockUnits));
        block.units.reset(new char16_t[block.size]);
        blocks_.push_back(std::move(block));
    }
    Block& block = blocks_.back();
    // Taken before used grows, so the ref points at the start of the reserved units.
    const Ref ref = (Ref(blocks_.size() - 1) << 32) | block.used;
    block.used += quint32(units);
    return ref;
}

int TStringGrid::FilledCount(int row) const
{
    const Ref ref = refOf(row);
    // The first two units of a row's block are its cell count.
    return ref == kNoRow ? 0 : int(read32(at(ref)));
}

int TStringGrid::FilledCol(int row, int index) const
{
    int found = -1;
    int i = 0;
    // A negative index stops at the first cell with -1; an index past the last cell leaves -1.
    ForEachInRow(row, [&](int col, QStringView) {
        if (i++ < index)
            return true;
        found = index < 0 ? -1 : col;
        return false;
    });
    return found;
}

QStringView TStringGrid::FilledText(int row, int index) const
{
    QStringView found;
    int i = 0;
    ForEachInRow(row, [&](int, QStringView text) {
        if (i++ < index)
            return true;
        if (index >= 0)
            found = text;
        return false;
    });
    return found;
}

QStringView TStringGrid::CellView(int col, int row) const
{
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_)
        return {};
    QStringView found;
    // Cells come in column order, so the walk stops at the first column at or past col.
    ForEachInRow(row, [&](int c, QStringView text) {
        if (c == col)
            found = text;
        return c < col;
    });
    return found;
}

void TStringGrid::SetCell(int col, int row, QStringView value)
{
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_)
        return;
    const Ref old = refOf(row);
    if (old == kNoRow) {
        // Setting an empty text on a row without cells changes nothing; otherwise the row gets
        // count 1 and one cell, headed as if column -1 came before.
        if (value.isEmpty())
            return;
        const size_t units = 2 + cellUnits(-1, col, value.size());
        if (units > kMaxRowUnits)
            return;
        const Ref ref = allocate(units);
        char16_t* p = at(ref);
        write32(p, 1);
        writeCell(p + 2, -1, col, value);
        refToWrite(row) = ref;
        liveUnits_ += units;
        stamp_ = nextStamp();
        return;
    }

    // One walk finds the current text of col, the row's last column and, from where the reader
    // stops, the row's size.
    char16_t* block = at(old);
    const quint32 count = read32(block);
    Reader cells(block);
    int c;
    int lastCol = -1;
    QStringView text;
    QStringView current;
    bool isSet = false;
    while (cells.next(c, text)) {
        if (c == col) {
            current = text;
            isSet = true;
        }
        lastCol = c;
    }
    const size_t oldUnits = size_t(cells.p - block);
    Block& home = blocks_[size_t(old >> 32)];
    // Only a copy that ends exactly at its block's used end can grow or be written over there.
    const bool atEnd = quint32(old) + oldUnits == home.used;
    if (!isSet && value.isEmpty())
        return;
    // Same length: the text is overwritten where it lies, so sizes and refs stay as they are.
    if (isSet && !value.isEmpty() && current.size() == value.size()) {
        std::memmove(const_cast<char16_t*>(current.utf16()), value.utf16(), size_t(value.size()) * sizeof(char16_t));
        stamp_ = nextStamp();
        return;
    }
    if (col > lastCol) {
        // The next cell of the row being filled: added where the row ends, when nothing follows it there.
        const size_t added = cellUnits(lastCol, col, value.size());
        if (atEnd && home.size - home.used >= added) {
            writeCell(block + oldUnits, lastCol, col, value);
            write32(block, count + 1);
            home.used += quint32(added);
            liveUnits_ += added;
            stamp_ = nextStamp();
            return;
        }
    }

    // The row written anew: its cells in column order with the change made.
    scratch_.assign(2, 0);
    // Two units are held for the count, then the cells in column order; the new cell goes before
    // the first column at or past col, and an old cell of col is replaced, or dropped when the
    // value is empty.
    quint32 n = 0;
    qint64 previous = -1;
    const auto put = [&](int cellCol, QStringView cellText) {
        const size_t from = scratch_.size();
        scratch_.resize(from + cellUnits(previous, cellCol, cellText.size()));
        writeCell(scratch_.data() + from, previous, cellCol, cellText);
        previous = cellCol;
        ++n;
    };
    bool placed = false;
    Reader again(block);
    while (again.next(c, text)) {
        if (!placed && c >= col) {
            if (!value.isEmpty())
                put(col, value);
            placed = true;
            if (c == col)
                continue;
        }
        put(c, text);
    }
    if (!placed && !value.isEmpty())
        put(col, value);
    // A row that would pass the 32-bit limit stays as it was.
    if (scratch_.size() > kMaxRowUnits)
        return;
    write32(scratch_.data(), n);

    // Nothing is changed before the room for the new copy is had, so that a failed allocation
    // leaves the table as it was.
    const size_t homeIndex = size_t(old >> 32);
    const bool homeIsLast = homeIndex + 1 == blocks_.size();
    Ref fresh = kNoRow;
    if (n > 0) {
        // With the old copy given back, allocate hands out its very start in the same block;
        // scratch_ is separate, so the overlap does no harm.
        if (atEnd && homeIsLast && home.size - (home.used - oldUnits) >= scratch_.size()) {
            home.used -= quint32(oldUnits);  // the old copy ends the last block: written over
            fresh = allocate(scratch_.size());
        } else {
            // blocks_[homeIndex] rather than home, because allocate may have moved the vector's
            // blocks.
            fresh = allocate(scratch_.size());  // in a block after the old copy's
            if (atEnd)
                blocks_[homeIndex].used -= quint32(oldUnits);
            else
                deadUnits_ += oldUnits;
        }
        std::memcpy(at(fresh), scratch_.data(), scratch_.size() * sizeof(char16_t));
        liveUnits_ += scratch_.size();
    } else if (atEnd) {
        home.used -= quint32(oldUnits);
    } else {
        deadUnits_ += oldUnits;
    }
    liveUnits_ -= oldUnits;
    refToWrite(row) = fresh;
    // A scratch buffer grown past one block's size is given back rather than kept.
    if (scratch_.capacity() > kBlockUnits)
        scratch_ = {};
    stamp_ = nextStamp();
    packWhenWorthIt();
}

void TStringGrid::packWhenWorthIt()
{
    // Packs only when dead copies reach one block and outweigh the live rows: with 100000 live
    // units it packs at 140000 dead units, not at 100000.
    if (deadUnits_ < kBlockUnits || deadUnits_ < liveUnits_)
        return;
    // Every row copied, in row order, into fresh blocks; the old ones go at the end.
    std::vector<Block> old = std::move(blocks_);
    blocks_.clear();
    for (const auto& dir : dirs_) {
        if (!dir)
            continue;
        for (const auto& page : dir->pages) {
            if (!page)
                continue;
            for (Ref& ref : page->refs) {
                if (ref == kNoRow)
                    continue;
                const char16_t* from = old[size_t(ref >> 32)].units.get() + quint32(ref);
                const size_t units = rowUnits(from);
                ref = allocate(units);
                std::memcpy(at(ref), from, units * sizeof(char16_t));
            }
        }
    }
    deadUnits_ = 0;
}

void TGridList::Add(const QString& name, int rowCount, int colCount)
{
    records_.push_back({name, std::make_unique<TStringGrid>(rowCount, colCount)});
    // A new table may be the first of a name that the cached lookup found missing.
    lastValid_ = false;
}

void TGridList::Clear()
{
    records_.clear();
    lastValid_ = false;
    // The cached pointer would dangle once the records are gone.
    lastGrid_ = nullptr;
    lastName_.clear();
}

void TGridList::SetCell(QStringView name, int col, int row, QStringView value)
{
    // A lookup runs only when the name changes, so a table filled cell by cell is found once.
    if (!lastValid_ || QStringView(lastName_) != name) {
        lastGrid_ = Find(name);
        lastName_ = name.toString();
        lastValid_ = true;
    }
    if (lastGrid_)
        lastGrid_->SetCell(col, row, value);
}

TStringGrid* TGridList::Find(QStringView name) const
{
    for (const TGridRec& rec : records_)
        if (QStringView(rec.Name) == name)
            return rec.Grid.get();
    return nullptr;
}

QString TGridList::Name(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return records_[static_cast<size_t>(index)].Name;
}

TStringGrid* TGridList::At(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return records_[static_cast<size_t>(index)].Grid.get();
}

TGridList& GridList()
{
    // One list for the whole process, made on first use.
    static TGridList list;
    return list;
}

TStringGrid* FindGrid(const QString& name) { return GridList().Find(name); }

int GetFieldCol(const TStringGrid* grid, const QString& field)
{
    if (!grid)
        return -1;
    // An empty field name matches the first column whose caption was never set.
    int found = -1;
    int expected = 0;
    grid->ForEachInRow(0, [&](int col, QStringView text) {
        if (field.isEmpty() && col != expected) {
            found = expected;
            return false;
        }
        if (text.compare(field, Qt::CaseInsensitive) == 0) {
            found = col;
            return false;
        }
        expected = col + 1;
        return true;
    });
    if (found >= 0)
        return found;
    if (field.isEmpty() && expected < grid->ColCount())
        return expected;
    return -1;
}

QString GetGridCell(const TStringGrid* grid, const QString& field, int row)
{
    const int col = GetFieldCol(grid, field);
    // col is at least 0 only for a table that exists, so grid is never null where it is read.
    return col < 0 ? QString() : grid->Cell(col, row);
}

} // namespace corlith
