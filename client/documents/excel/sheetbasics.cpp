// The parts of the spreadsheet files that need neither spreadsheet library: the sheet as read,
// names and messages. Linked into the program and into the spreadsheet module alike.
#include "documents/excel/sheetfile.h"

#include <algorithm>
#include <utility>

namespace sheets {

// A binary search over the row's cells, which finish() leaves sorted by column without repeats.
// With cells {(0,"a"),(3,"b")}, column 3 gives "b", while column 2 lands on (3,"b"), fails the
// column test and gives an empty string.
QString Sheet::text(int row, int col) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    const auto& cells = rows_[row];
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const QPair<int, QString>& c, int k) { return c.first < k; });
    return it != cells.end() && it->first == col ? it->second : QString();
}

const QVector<QPair<int, QString>>& Sheet::cells(int row) const
{
    // A static empty vector, so the reference returned for a row beyond the sheet stays valid.
    static const QVector<QPair<int, QString>> none;
    return row >= 0 && row < rows_.size() ? rows_[row] : none;
}

bool Sheet::isUnreadable(int row, int col) const
{
    // lower_bound needs unreadable_ sorted by row and then column, and only finish() sorts it.
    auto it = std::lower_bound(unreadable_.begin(), unreadable_.end(), std::pair{row, col},
                               [](const Unreadable& u, const std::pair<int, int>& k) {
                                   return std::pair{u.row, u.col} < k;
                               });
    return it != unreadable_.end() && it->row == row && it->col == col;
}

void Sheet::clear()
{
    rows_.clear();
    unreadable_.clear();
    lastRow_ = lastCol_ = -1;
}

void Sheet::setUnreadable(const Unreadable& cell)
{
    // Negative coordinates are dropped. Any other cell widens lastRow and lastCol even though it
    // stores no text.
    if (cell.row < 0 || cell.col < 0)
        return;
    unreadable_.push_back(cell);
    lastRow_ = std::max(lastRow_, cell.row);
    lastCol_ = std::max(lastCol_, cell.col);
}

void Sheet::set(int row, int col, const QString& text)
{
    if (row < 0 || col < 0)
        return;
    // Rows up to `row` are created empty, so a sheet whose only cell is in row 9 holds ten rows.
    if (row >= rows_.size())
        rows_.resize(row + 1);
    auto& cells = rows_[row];
    // A later value for the same cell replaces the earlier one (the file wins as written last).
    if (!cells.isEmpty() && cells.back().first == col)
        cells.back().second = text;
    else
        cells.push_back({col, text});
    lastRow_ = std::max(lastRow_, row);
    lastCol_ = std::max(lastCol_, col);
}

void Sheet::finish()
{
    for (auto& cells : rows_) {
        // The sort is stable, so cells of one column keep their written order, and the merge below
        // keeps the value written last.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const QPair<int, QString>& a, const QPair<int, QString>& b) { return a.first < b.first; });
        // Keep the last value written for a cell that appears twice.
        QVector<QPair<int, QString>> unique;
        unique.reserve(cells.size());
        for (auto& c : cells) {
            if (!unique.isEmpty() && unique.back().first == c.first)
                unique.back().second = c.second;
            else
                unique.push_back(c);
        }
        cells.swap(unique);
    }
    // Unreadable cells are only sorted, never merged, so a cell reported twice stays listed twice.
    std::stable_sort(unreadable_.begin(), unreadable_.end(), [](const Unreadable& a, const Unreadable& b) {
        return std::pair{a.row, a.col} < std::pair{b.row, b.col};
    });
}

QString ColumnName(int col)
{
    QString letters;
    // Bijective base 26, where each letter is 1 to 26. Column 27 starts with c = 28, and (28-1)%26
    // = 1 gives 'B'. Then c = 27/26 = 1, and (1-1)%26 = 0 gives 'A', so the result is "AB". Column
    // 25 gives c = 26, which is 'Z', then c = 0, so the result is "Z".
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters;
}

QString CellName(int row, int col) { return ColumnName(col) + QString::number(row + 1); }

QString UnreadableMessage(const Sheet::Unreadable& cell)
{
    // An empty `what` marks a formula saved without its result.
    if (cell.what.isEmpty())
        return QStringLiteral("单元格%1是公式，文件里没有保存它的计算结果，请用Excel或WPS打开并保存后再导入")
            .arg(CellName(cell.row, cell.col));
    return QStringLiteral("单元格%1的内容无法读取（%2），请用Excel或WPS打开并保存后再导入")
        .arg(CellName(cell.row, cell.col), cell.what);
}

QString NoSheetMessage() { return QStringLiteral("Worksheet not found in the workbook."); }

QString SheetNameFor(const QString& prefix)
{
    QString name;
    // Characters are dropped before the length is counted, so "a/b" becomes "ab".
    for (QChar c : prefix)
        if (!QStringLiteral("[]:*?/\\").contains(c))
            name += c;
    // Cut at 31 characters, never inside a surrogate pair.
    const QList<uint> ucs = name.toUcs4();
    // toUcs4 counts code points, so the cut at 31 never splits a surrogate pair; a longer name
    // keeps its first 31 code points.
    if (ucs.size() > 31)
        name = QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), 31);
    return name;
}

QString FileNameFor(const QString& prefix, const QDateTime& when)
{
    QString name = prefix;
    // Only path separators and NUL are removed; the 14-digit timestamp follows the prefix
    // directly, with no separator.
    name.remove(u'/');
    name.remove(u'\\');
    name.remove(QChar(0));
    return name + when.toString(QStringLiteral("yyyyMMddhhmmss"));
}

} // namespace sheets
