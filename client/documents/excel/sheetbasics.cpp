// The parts of the spreadsheet files that need neither spreadsheet library: the sheet as read,
// names and messages. Linked into the program and into the spreadsheet module alike.
#include "documents/excel/sheetfile.h"

#include <algorithm>

namespace sheets {

QString Sheet::text(int row, int col) const
{
    if (row < 0 || row >= rows_.size())
        return {};
    const auto& cells = rows_[row];
    auto it = std::lower_bound(cells.begin(), cells.end(), col,
                               [](const QPair<int, QString>& c, int k) { return c.first < k; });
    return it != cells.end() && it->first == col ? it->second : QString();
}

void Sheet::clear()
{
    rows_.clear();
    lastRow_ = lastCol_ = -1;
}

void Sheet::set(int row, int col, const QString& text)
{
    if (row < 0 || col < 0)
        return;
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
}

QString NoSheetMessage() { return QStringLiteral("Worksheet not found in the workbook."); }

QString SheetNameFor(const QString& prefix)
{
    QString name;
    for (QChar c : prefix)
        if (!QStringLiteral("[]:*?/\\").contains(c))
            name += c;
    // Cut at 31 characters, never inside a surrogate pair.
    const QList<uint> ucs = name.toUcs4();
    if (ucs.size() > 31)
        name = QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), 31);
    return name;
}

QString FileNameFor(const QString& prefix, const QDateTime& when)
{
    QString name = prefix;
    name.remove(u'/');
    name.remove(u'\\');
    name.remove(QChar(0));
    return name + when.toString(QStringLiteral("yyyyMMddhhmmss"));
}

} // namespace sheets
