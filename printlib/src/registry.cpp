#include "registry.h"

namespace corlith {
namespace {
quint64 nextStamp()
{
    static quint64 last = 0;
    return ++last;
}
} // namespace

TStringGrid::TStringGrid(int rowCount, int colCount)
    : rowCount_(rowCount < 1 ? 1 : rowCount), colCount_(colCount < 1 ? 1 : colCount), stamp_(nextStamp())
{
}

QString TStringGrid::Cell(int col, int row) const
{
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_)
        return {};
    const auto* cells = FilledRow(row);
    if (!cells)
        return {};
    const auto it = cells->find(col);
    return it == cells->end() ? QString() : it->second;
}

void TStringGrid::SetCell(int col, int row, const QString& value)
{
    if (col < 0 || row < 0 || col >= colCount_ || row >= rowCount_)
        return;
    if (value.isEmpty()) {
        const auto it = rows_.find(row);
        if (it != rows_.end())
            it->second.erase(col);
    } else {
        rows_[row][col] = value;
    }
    stamp_ = nextStamp();
}

const std::map<int, QString>* TStringGrid::FilledRow(int row) const
{
    const auto it = rows_.find(row);
    return it == rows_.end() ? nullptr : &it->second;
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
    const auto* captions = grid->FilledRow(0);
    int expected = 0;
    if (captions) {
        for (const auto& [col, caption] : *captions) {
            if (field.isEmpty() && col != expected)
                return expected;
            if (caption.compare(field, Qt::CaseInsensitive) == 0)
                return col;
            expected = col + 1;
        }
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
