// Table elements on a page: head rows, the page's share of data rows, the page subtotal, the grand
// total on the last page and the padding that keeps a last page at full height.
#include "printengine.h"

#include "registry.h"
#include "units.h"

#include <QPainter>
#include <algorithm>

namespace corlith {

GridBoxPlan PlanGridBox(const TptGrid& g, int page, int pageCount, int curRow, int lastRow)
{
    const int headRows = GridHeadRows(g);
    const int head = g.ShowHead() ? headRows : 0;
    const int sub = g.ShowSum ? 1 : 0;
    const int tot = g.ShowTotal ? 1 : 0;
    const int rpp = GridRowsPerPage(g);
    const bool last = page >= pageCount;
    const int n = std::max(0, lastRow - GridDataStart(g) + 1);

    int D = 0;
    int subRow = -1;
    int totRow = -1;
    int endRow = g.RowCount() - 1;
    if (rpp <= 0) {
        // No room for data: the box keeps its head rows and nothing else.
    } else if (!last || (g.Fullnull && lastRow - curRow >= rpp)) {
        // A box that the data fills on the last page of a label sheet is laid out like any full
        // page; the subtotal and total follow in a later cell.
        D = rpp;
        subRow = g.RowCount() - 1;
    } else if (g.Fullnull) {
        D = rpp;
        subRow = g.RowCount() - 1 - tot;
        totRow = g.RowCount() - 1;
    } else {
        D = n % rpp;
        if (D == 0)
            D = rpp - tot;
        // On a label sheet every cell of the last page takes what is still left, not just the
        // remainder of the whole table, or rows in the later cells would never print.
        D = std::max(D, std::min(rpp, std::max(0, lastRow - curRow)));
        subRow = head + D;
        totRow = head + D + sub;
        endRow = std::min(endRow, head + D + sub + tot - 1);
    }

    GridBoxPlan plan;
    int cur = curRow;
    for (int r = 0; r <= endRow; ++r) {
        if (g.ShowHead() && r < headRows) {
            plan.Rows.push_back({GridRowKind::Head, r});
        } else if (r >= head && r < head + D && cur < lastRow) {
            ++cur;
            plan.Rows.push_back({GridRowKind::Data, cur});
        } else if (g.ShowSum && r == subRow) {
            plan.Rows.push_back({GridRowKind::Subtotal, -1});
        } else if (last && g.Fullnull && rpp > 0 && cur >= lastRow && r < g.RowCount() - 1) {
            ++cur;
            plan.Rows.push_back({GridRowKind::Padding, -1});
        } else if (g.ShowTotal && last && r == totRow) {
            plan.Rows.push_back({GridRowKind::Total, -1});
        } else {
            plan.Rows.push_back({GridRowKind::Empty, -1});
        }
    }
    plan.CurRowAfter = cur;
    return plan;
}

namespace {

// Right edges of the columns: widths in millimetres at the drawing's scale, like the box and the
// rows; the last column ends at the box edge.
std::vector<int> columnEdges(const TptGrid& g, int left, int right, double cx, double s)
{
    std::vector<int> edges;
    int x = left;
    for (int i = 0; i < g.ColCount(); ++i) {
        x = i == g.ColCount() - 1 ? right : x + NearestInt(g.Column(i).Width * cx * s);
        edges.push_back(x);
    }
    return edges;
}

// What one cell of a box row shows, and how.
struct GridCell {
    QString Text;
    const FontSpec* Font;
    int Align;
    bool Space;
};

// The cell of column i in a box row. A data cell is formatted in the table itself and adds to its
// column's page subtotal.
GridCell gridCell(const TPrintEngine& engine, TptGrid& g, TStringGrid& table, const GridBoxRow& row, int i,
                  const NumberReader& numbers)
{
    TptGridColumn& column = g.Column(i);
    const bool captionColumn = i + 1 == g.SumCol && !column.Sum;
    GridCell cell{QString(), &g.Font(), column.DataAlign, g.AutoSpace()};
    switch (row.Kind) {
    case GridRowKind::Head:
        cell.Text = row.HostRow == 0 ? column.Caption : GetGridCell(&table, column.Field, row.HostRow);
        cell.Font = &g.HeadFont();
        cell.Align = column.HeadAlign;
        break;
    case GridRowKind::Data: {
        const int col = GetFieldCol(&table, column.Field);
        if (col >= 0) {
            const QString cellText = table.Cell(col, row.HostRow);
            cell.Text = FormatCellNumber(cellText, column.Precision, numbers);
            if (cell.Text != cellText)
                table.SetCell(col, row.HostRow, cell.Text);
        }
        if (column.Sum)
            column.TotalValue += numbers.ReadOr0(cell.Text);
        cell.Space = column.AutoSpace;
        break;
    }
    case GridRowKind::Subtotal:
        if (column.Sum)
            cell.Text = FormatColumnSum(column.TotalValue, column.Precision, numbers);
        else if (captionColumn)
            cell.Text = g.SumText;
        break;
    case GridRowKind::Total:
        if (column.Sum) {
            const int col = GetFieldCol(&table, column.Field);
            const double total = col >= 0 ? engine.ColumnSum(table, col, GridDataStart(g), numbers) : 0;
            cell.Text = FormatColumnSum(total, column.Precision, numbers);
        } else if (captionColumn) {
            cell.Text = g.TotalText;
        }
        break;
    case GridRowKind::Padding:
    case GridRowKind::Empty:
        break;
    }
    return cell;
}

} // namespace

void TPrintEngine::DrawGrid(TptGrid& g, QPainter& painter, const QRect& B, int page, double s)
{
    TStringGrid* table = FindGrid(g.Grid);
    if (!table || g.ColCount() == 0)
        return;
    double widthSum = 0;
    for (int i = 0; i < g.ColCount(); ++i)
        widthSum += g.Column(i).Width;
    if (widthSum == 0)
        return;
    if (g.Angle() != rNone)
        return;
    QPaintDevice* device = painter.device();
    const double cx = device ? PixelsPerMm(*device, true) : PixelPerMmX;
    const double cy = device ? PixelsPerMm(*device, false) : PixelPerMmY;
    // Row heights stay far below the int range, so that adding up a thousand rows cannot overflow.
    constexpr long long kMaxRowPx = 1 << 20;
    const int hh = static_cast<int>(std::clamp<long long>(NearestInt(g.GridHeadHeight * cy * s), -kMaxRowPx, kMaxRowPx));
    const int headRows = GridHeadRows(g);
    const int divisor = g.RowCount() - headRows;
    if (divisor <= 0)
        return;
    const int rh = static_cast<int>(
        std::clamp((static_cast<long long>(B.height()) - static_cast<long long>(headRows) * hh) / divisor,
                   -kMaxRowPx, kMaxRowPx));
    const int right = B.left() + B.width();
    const int mm = NearestInt(cx);
    const std::vector<int> edges = columnEdges(g, B.left(), right, cx, s);

    const int lastRow = table->RowCount() - 1;
    const GridBoxPlan plan = PlanGridBox(g, page, PageCount(), g.CurRow, lastRow);
    g.CurRow = plan.CurRowAfter;
    for (int i = 0; i < g.ColCount(); ++i)
        g.Column(i).TotalValue = 0;
    const NumberReader numbers;

    if (g.ShowBorder())
        painter.drawLine(B.left(), B.top(), right, B.top());
    int y1 = B.top();
    for (int r = 0; r < static_cast<int>(plan.Rows.size()); ++r) {
        const int height = (r == 0 ? g.ShowHead() : r < headRows) ? hh : rh;
        const int y2 = y1 + height;
        int left = B.left();
        for (int i = 0; i < g.ColCount(); ++i) {
            const QRect box = QRect(left + mm, y1, edges[static_cast<size_t>(i)] - mm - (left + mm), y2 - y1);
            left = edges[static_cast<size_t>(i)];
            const GridCell cell = gridCell(*this, g, *table, plan.Rows[static_cast<size_t>(r)], i, numbers);
            if (!cell.Text.isEmpty())
                DrawCellText(painter, box, page, cell.Text, cell.Space, g.Angle(), s, g.WordWrap(), cell.Align,
                             *cell.Font);
        }
        if (g.ShowBorder()) {
            painter.drawLine(B.left(), y2, right, y2);
            painter.drawLine(B.left(), B.top(), B.left(), y2);
            for (int edge : edges)
                painter.drawLine(edge, B.top(), edge, y2);
        }
        y1 = y2;
    }
}

} // namespace corlith
