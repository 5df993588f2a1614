#include "registry.h"

#include <cstring>

namespace corlith {
namespace {

quint64 nextStamp()
{
    static quint64 last = 0;
    return ++last;
}

using gridrow::read32;

void write32(char16_t* at, quint32 value)
{
    at[0] = char16_t(value & 0xFFFF);
    at[1] = char16_t(value >> 16);
}

// Rows this far past the last one stored densely are kept apart.
constexpr size_t kDenseReach = 4096;

} // namespace

TStringGrid::TStringGrid(int rowCount, int colCount)
    : rowCount_(rowCount < 1 ? 1 : rowCount), colCount_(colCount < 1 ? 1 : colCount), stamp_(nextStamp())
{
}

const TStringGrid::Row* TStringGrid::findRow(int row) const
{
    if (row < 0)
        return nullptr;
    if (size_t(row) < rows_.size())
        return &rows_[size_t(row)];
    const auto it = farRows_.find(row);
    return it == farRows_.end() ? nullptr : &it->second;
}

TStringGrid::Row& TStringGrid::rowToWrite(int row)
{
    const size_t r = size_t(row);
    if (r < rows_.size())
        return rows_[r];
    if (r > 2 * rows_.size() + kDenseReach)
        return farRows_[row];
    if (r >= rows_.capacity()) {
        // Grow by doubling, never past the announced row count.
        const size_t want = std::max(r + 1, 2 * rows_.capacity());
        rows_.reserve(std::min(want, size_t(rowCount_)));
    }
    rows_.resize(r + 1);
    // Rows kept apart that the dense part now reaches move into it.
    while (!farRows_.empty() && size_t(farRows_.begin()->first) < rows_.size()) {
        rows_[size_t(farRows_.begin()->first)] = std::move(farRows_.begin()->second);
        farRows_.erase(farRows_.begin());
    }
    return rows_[r];
}

int TStringGrid::FilledCount(int row) const
{
    const Row* block = findRow(row);
    return block && !block->empty() ? int(read32(block->data())) : 0;
}

int TStringGrid::FilledCol(int row, int index) const
{
    const Row* block = findRow(row);
    if (!block || index < 0 || index >= FilledCount(row))
        return -1;
    return int(read32(block->data() + 2 + 4 * index));
}

QStringView TStringGrid::FilledText(int row, int index) const
{
    const Row* block = findRow(row);
    if (!block || index < 0 || index >= FilledCount(row))
        return {};
    const char16_t* p = block->data();
    const quint32 n = read32(p);
    const quint32 begin = index == 0 ? 0 : read32(p + 2 + 4 * (index - 1) + 2);
    const quint32 end = read32(p + 2 + 4 * index + 2);
    return QStringView(p + 2 + 4 * n + begin, qsizetype(end - begin));
}

QStringView TStringGrid::CellView(int col, int row) const
{
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_)
        return {};
    const Row* block = findRow(row);
    if (!block || block->empty())
        return {};
    const char16_t* p = block->data();
    const quint32 n = read32(p);
    for (quint32 i = 0; i < n; ++i) {
        const quint32 c = read32(p + 2 + 4 * i);
        if (c == quint32(col)) {
            const quint32 begin = i == 0 ? 0 : read32(p + 2 + 4 * (i - 1) + 2);
            const quint32 end = read32(p + 2 + 4 * i + 2);
            return QStringView(p + 2 + 4 * n + begin, qsizetype(end - begin));
        }
        if (c > quint32(col))
            break;
    }
    return {};
}

void TStringGrid::SetCell(int col, int row, const QString& value)
{
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_)
        return;
    const Row* old = findRow(row);
    if (value.isEmpty() && (!old || old->empty()))
        return;
    // The row's cells after the change, in column order.
    const quint32 n = old && !old->empty() ? read32(old->data()) : 0;
    std::vector<std::pair<quint32, QStringView>> cells;
    cells.reserve(n + 1);
    bool placed = false;
    for (quint32 i = 0; i < n; ++i) {
        const int c = FilledCol(row, int(i));
        if (!placed && c >= col) {
            if (!value.isEmpty())
                cells.emplace_back(quint32(col), QStringView(value));
            placed = true;
            if (c == col)
                continue;
        }
        cells.emplace_back(quint32(c), FilledText(row, int(i)));
    }
    if (!placed && !value.isEmpty())
        cells.emplace_back(quint32(col), QStringView(value));

    size_t textUnits = 0;
    for (const auto& cell : cells)
        textUnits += size_t(cell.second.size());
    Row block;
    if (!cells.empty()) {
        block.resize(2 + 4 * cells.size() + textUnits);
        char16_t* p = block.data();
        write32(p, quint32(cells.size()));
        char16_t* text = p + 2 + 4 * cells.size();
        quint32 end = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            const QStringView t = cells[i].second;
            std::memcpy(text + end, t.utf16(), size_t(t.size()) * sizeof(char16_t));
            end += quint32(t.size());
            write32(p + 2 + 4 * i, cells[i].first);
            write32(p + 2 + 4 * i + 2, end);
        }
    }
    // The old block is read above; it is replaced only now.
    if (block.empty() && size_t(row) >= rows_.size())
        farRows_.erase(row);
    else
        rowToWrite(row) = std::move(block);
    stamp_ = nextStamp();
}

void TGridList::Add(const QString& name, int rowCount, int colCount)
{
    records_.push_back({name, std::make_unique<TStringGrid>(rowCount, colCount)});
}

void TGridList::SetCell(const QString& name, int col, int row, const QString& value)
{
    if (TStringGrid* grid = Find(name))
        grid->SetCell(col, row, value);
}

TStringGrid* TGridList::Find(const QString& name) const
{
    for (const TGridRec& rec : records_)
        if (rec.Name == name)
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
    static TGridList list;
    return list;
}

TStringGrid* FindGrid(const QString& name) { return GridList().Find(name); }

int GetFieldCol(const TStringGrid* grid, const QString& field)
{
    if (!grid)
        return -1;
    // An empty field name matches the first column whose caption was never set.
    int expected = 0;
    const int n = grid->FilledCount(0);
    for (int i = 0; i < n; ++i) {
        const int col = grid->FilledCol(0, i);
        if (field.isEmpty() && col != expected)
            return expected;
        if (grid->FilledText(0, i).compare(field, Qt::CaseInsensitive) == 0)
            return col;
        expected = col + 1;
    }
    if (field.isEmpty() && expected < grid->ColCount())
        return expected;
    return -1;
}

QString GetGridCell(const TStringGrid* grid, const QString& field, int row)
{
    const int col = GetFieldCol(grid, field);
    return col < 0 ? QString() : grid->Cell(col, row);
}

} // namespace corlith
