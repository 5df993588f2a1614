/*
 * Draws a print template's elements (texts, barcodes, pictures, tables) onto any QPainter, and
 * splits the host tables' rows over pages and label cells. The paging pass runs first: CountPages
 * fixes the page count, PreparePaging sets each element's RowsPerPage and formats numeric table
 * cells in place, and SetPageRows sets each element's CurRow for one page. DrawPage then walks the
 * label cells row by row and draws every visible element in each. Each draw call advances its
 * element's CurRow, so successive cells show successive host rows. Column totals are cached in
 * sums_ by table stamp, so the pages of one paging share one summation.
 */
#include "printengine.h"
#include "guards.h"

#include "elementpaint.h"
#include "moneytext.h"
#include "previewtexts.h"
#include "registry.h"
#include "units.h"
#include "common/numbers.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPaintDevice>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace corlith {
namespace {

// GDI boxes exclude their right and bottom edges.
QRect boxFromEdges(int left, int top, int right, int bottom)
{
    // Right and bottom are the first pixels outside the box, so edges 10, 20, 30, 50 give a 20 by
    // 30 box.
    return QRect(left, top, right - left, bottom - top);
}

QRect shrunk(const QRect& r, int by) { return r.adjusted(by, by, -by, -by); }

bool isPagedSource(const TptCustomText& t)
{
    // The sources whose text comes from host rows, and so can run over several pages.
    return t.TextSource() == tsData || t.TextSource() == tsSum || t.TextSource() == tsCondition;
}

TptCustomText* asText(TCustomTool* tool)
{
    // Text and barcode elements share the TptCustomText base; any other kind gives nullptr.
    if (tool->ToolType() == ttText || tool->ToolType() == ttBarCode)
        return static_cast<TptCustomText*>(tool);
    return nullptr;
}

// A missing table counts as having no rows.
int hostRows(const TStringGrid* grid) { return grid ? grid->RowCount() : 0; }

} // namespace

// QString::replace is case-sensitive here, so the first pass leaves "%P" alone: "%p/%P" on page 2
// of 5 gives "2/5".
QString ApplyPageTokens(QString text, int page, int pageCount)
{
    text.replace(QLatin1String("%p"), QString::number(page));
    text.replace(QLatin1String("%P"), QString::number(pageCount));
    return text;
}

QString FormatDateTime(const QString& pattern, const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    const auto two = [](int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    QString out;
    bool afterHour = false;
    // Each step lowercases the next four characters at most, so "YYYY" and "yyyy" match alike; a
    // lone letter or an unknown code falls to the copy branch one character at a time.
    for (qsizetype i = 0; i < pattern.size();) {
        const QString rest = pattern.mid(i, 4).toLower();
        if (rest.startsWith(QLatin1String("yyyy"))) {
            // The year is padded to four digits, so year 5 prints as 0005.
            out += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            i += 4;
            afterHour = false;
        } else if (rest.startsWith(QLatin1String("mm"))) {
            // "mm" is minutes only right after "hh" or after separators that follow it. In "hh:mm"
            // the colon leaves afterHour set, so the second code prints minutes, while in
            // "yyyy-mm" it prints the month.
            out += afterHour ? two(t.minute()) : two(d.month());
            i += 2;
            afterHour = false;
        } else if (rest.startsWith(QLatin1String("dd"))) {
            out += two(d.day());
            i += 2;
            afterHour = false;
        } else if (rest.startsWith(QLatin1String("hh"))) {
            out += two(t.hour());
            i += 2;
            afterHour = true;
        } else if (rest.startsWith(QLatin1String("ss"))) {
            out += two(t.second());
            i += 2;
            afterHour = false;
        } else {
            // Separators between an hour and its minutes keep "mm" as minutes.
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

namespace {
// Numbers shown in cells carry the user's decimal separator, the one they are read back with.
QString localNumber(const std::string& text, const NumberReader& numbers)
{
    // The formatted number is plain ASCII, so a Latin-1 read keeps it unchanged before the point
    // is swapped.
    QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (numbers.Point() != QLatin1String("."))
        s.replace(QLatin1Char('.'), numbers.Point());
    return s;
}
} // namespace

QString FormatCellNumber(const QString& text, int precision, const NumberReader& numbers)
{
    // A negative precision means the column has no number format: its cells show as typed.
    if (precision < 0)
        return text;
    const std::optional<double> value = numbers.Read(text);
    // Text that does not read as a number, such as a name, is shown unchanged.
    if (!value)
        return text;
    return localNumber(num::formatFixed(*value, precision), numbers);
}

QString FormatCellNumber(const QString& text, int precision)
{
    // Uses a default NumberReader, so the user's own decimal separator.
    return FormatCellNumber(text, precision, NumberReader());
}

QString FormatColumnSum(double value, int precision, const NumberReader& numbers)
{
    // Precision -1 gives general notation; the other precisions give fixed notation.
    if (precision < 0)
        return localNumber(num::format(value), numbers);
    return localNumber(num::formatFixed(value, precision), numbers);
}

QString FormatColumnSum(double value, int precision) { return FormatColumnSum(value, precision, NumberReader()); }

// The template's head-row count is held to the table's size: 5 on a 3-row table gives 3, and -1
// gives 0.
int GridHeadRows(const TptGrid& grid) { return std::clamp(grid.GridHeadRow, 0, grid.RowCount()); }

// Host row 0 holds the field names, so data starts at row 1 even with 0 head rows; with 3 head
// rows it starts at row 3.
int GridDataStart(const TptGrid& grid) { return std::max(1, GridHeadRows(grid)); }

int GridRowsPerPage(const TptGrid& grid)
{
    // A 10-row box with 2 shown head rows and a subtotal row holds 7 data rows.
    return grid.RowCount() - (grid.ShowHead() ? GridHeadRows(grid) : 0) - (grid.ShowSum ? 1 : 0);
}

// A non-positive density falls back to 96 dpi, about 3.78 pixels per millimetre.
TPrintEngine::TPrintEngine(double pixelPerMmX, double pixelPerMmY)
    : PixelPerMmX(pixelPerMmX > 0 ? pixelPerMmX : 96 / 25.4), PixelPerMmY(pixelPerMmY > 0 ? pixelPerMmY : 96 / 25.4)
{
}

// A count below 1 is raised to 1, so page numbering always has at least one page.
void TPrintEngine::SetPageCount(int count) { pageCount_ = std::max(1, count); }

int TPrintEngine::labelRows(const TprintScene& scene)
{
    // A template with 0 or a negative count still prints one row of labels.
    return std::clamp(scene.LbRowCount, 1, TprintScene::kMaxLabelCount);
}

int TPrintEngine::labelCols(const TprintScene& scene)
{
    return std::clamp(scene.LbColCount, 1, TprintScene::kMaxLabelCount);
}

// The product is taken in long long so the later page arithmetic cannot overflow int.
long long TPrintEngine::labelCells(const TprintScene& scene)
{
    return static_cast<long long>(labelRows(scene)) * labelCols(scene);
}

// The order matters. CountPages resets the view, PreparePaging sets RowsPerPage, and SetPageRows
// reads that RowsPerPage to place page 1.
void TPrintEngine::RefreshPaging(TprintScene& scene)
{
    SetPageCount(CountPages(scene));
    PreparePaging(scene);
    SetPageRows(scene, 1);
}

int TPrintEngine::CountPages(TprintScene& scene) const
{
    // Rotation and zoom are reset on the scene itself, so the elements are measured unturned and
    // at scale 1.
    scene.SetViewRotate(rNone);
    scene.SetViewScale(1);
    const long long L = labelCells(scene);
    long long pages = 0;
    for (TCustomTool* tool : scene.ToolList()) {
        if (const TptCustomText* t = asText(tool)) {
            const TStringGrid* grid = FindGrid(t->Grid);
            if (grid && isPagedSource(*t) && t->DisplayMode == 1)
                pages = std::max(pages, (hostRows(grid) - 1 + L - 1) / L);
        } else if (tool->ToolType() == ttGrid) {
            const auto* g = static_cast<const TptGrid*>(tool);
            const TStringGrid* grid = FindGrid(g->Grid);
            if (!grid)
                continue;
            const long long rpp = GridRowsPerPage(*g);
            // A box with no room for data rows pages nothing.
            if (rpp <= 0)
                continue;
            const long long n = std::max(0, hostRows(grid) - GridDataStart(*g));
            const long long perPage = rpp * L;
            // The total takes a row of its own, after the data: a page is added for it only when
            // the last data page is full.
            const long long rows = n + (g->ShowTotal ? 1 : 0);
            // Rounded up: 14 data rows with 7 per page and a total make 15 rows, which gives 3
            // pages; without the total they give 2.
            pages = std::max(pages, (rows + perPage - 1) / perPage);
        }
    }
    // Even a scene with no paged element has one page.
    return static_cast<int>(std::clamp<long long>(pages, 1, INT_MAX));
}

void TPrintEngine::PreparePaging(TprintScene& scene) const
{
    // The sum cache is emptied with the counters, so totals are worked out again from the cells as
    // they are now.
    scene.ClearToolTimes();
    sums_.clear();
    const NumberReader numbers;
    for (TCustomTool* tool : scene.ToolList()) {
        if (TptCustomText* t = asText(tool)) {
            const bool bound = ((t->TextSource() == tsData || t->TextSource() == tsSum) && t->DisplayMode == 1) ||
                               t->TextSource() == tsCondition;
            if (bound && FindGrid(t->Grid))
                t->RowsPerPage = 1;
        } else if (tool->ToolType() == ttGrid) {
            auto* g = static_cast<TptGrid*>(tool);
            TStringGrid* grid = FindGrid(g->Grid);
            if (!grid)
                continue;
            g->RowsPerPage = GridRowsPerPage(*g);
            for (int c = 0; c < g->ColCount(); ++c) {
                const TptGridColumn& column = g->Column(c);
                // Only columns with a precision and a field found in the host table are
                // reformatted.
                const int col = GetFieldCol(grid, column.Field);
                if (column.Precision < 0 || col < 0)
                    continue;
                // Empty cells show as they are; the filled ones are formatted, and changed after
                // the pass over them.
                std::vector<std::pair<int, QString>> changed;
                grid->ForEachInColumn(col, GridDataStart(*g), [&](int row, QStringView cell) {
                    const QString text = cell.toString();
                    // Cells are rewritten in the host table itself, so later drawing and sums read
                    // the formatted text.
                    QString shown = FormatCellNumber(text, column.Precision, numbers);
                    if (shown != text)
                        changed.emplace_back(row, std::move(shown));
                });
                for (const auto& [row, shown] : changed)
                    grid->SetCell(col, row, shown);
            }
        }
    }
}

void TPrintEngine::SetPageRows(TprintScene& scene, int page) const
{
    // Elements that PreparePaging left without rows get 0 rows per page, so their row stays at 0
    // on every page.
    const long long L = labelCells(scene);
    for (TCustomTool* tool : scene.ToolList()) {
        const long long rpp = std::max(0, tool->RowsPerPage);
        // CurRow is the row just before the page's first row, because each draw increments it
        // first. Labels with one row each, 6 per page, start page 2 at 6 and draw rows 7 to 12.
        long long row = (page - 1LL) * rpp * L;
        if (tool->ToolType() == ttGrid)
            row += GridDataStart(*static_cast<TptGrid*>(tool)) - 1;
        tool->CurRow = static_cast<int>(std::clamp<long long>(row, 0, INT_MAX - 1));
    }
}

QFont TPrintEngine::DeviceFont(const FontSpec& spec, double cy, double scale) const
{
    // The designer's font height in screen pixels, as the platform rounds a point size.
    const double designPx = DesignFontPixels(spec, PixelPerMmY * 25.4);
    // Design pixels divided by design pixels per mm give millimetres, and multiplying by device
    // pixels per mm and scale gives device pixels. A 16-pixel font made at 96 dpi comes out near
    // 100 pixels on a 600 dpi device at scale 1.
    return PixelFont(spec, TruncToInt(designPx / PixelPerMmY * cy * scale));
}

void TPrintEngine::DrawCellText(QPainter& painter, const QRect& R, int page, const QString& rawText, bool autoSpace,
                                TRotation angle, double scale, bool wordWrap, int alignment, const FontSpec& spec)
{
    // Page tokens are replaced before the emptiness test, so a text holding only tokens still
    // prints.
    const QString text = ApplyPageTokens(rawText, page, pageCount_);
    if (text.isEmpty())
        return;
    QPaintDevice* device = painter.device();
    // Density is read from the device being drawn on, so screen, printer and image all get the
    // same millimetres.
    const double cy = device ? PixelsPerMm(*device, false) : PixelPerMmY;
    // A check mark ("¤") is a circle with a cross in it, placed as the circle: on Windows' 宋体 the
    // three are full-width characters alike, in the Chinese faces here "¤" and the cross are narrower.
    const bool checkMark = text == QString::fromUtf8(previewtexts::kCheckMark);
    const QString circle = QString::fromUtf8(previewtexts::kCircle);
    const QString cross = QString::fromUtf8(previewtexts::kCross);
    // The check mark is laid out as the circle, while the character count still comes from the
    // original text.
    const TextLayout layout(R, DeviceFont(spec, cy, scale), device, checkMark ? circle : text, CharacterCount(text),
                            {autoSpace, angle, wordWrap, alignment});
    const QColor color = ColorOr(spec.Color, Qt::black);
    if (!checkMark) {
        DrawLaidOutText(painter, layout, color, text);
        return;
    }
    PainterState state(painter);
    // The cross and circle are kept inside the cell box.
    painter.setClipRect(R, Qt::IntersectClip);
    const QFontMetrics& fm = layout.Metrics;
    DrawLaidOutText(painter, layout, color, circle);
    // The cross is moved so that the centre of its tight ink box lands on the circle's centre.
    DrawLaidOutText(painter, layout, color, cross,
                    QRectF(fm.tightBoundingRect(circle)).center() - QRectF(fm.tightBoundingRect(cross)).center());
}

QString TPrintEngine::GetSumText(const TptCustomText& item) const
{
    const TStringGrid* grid = FindGrid(item.Grid);
    const int col = GetFieldCol(grid, item.Field);
    // No matching field (or no table) gives an empty text.
    if (col < 0)
        return {};
    const NumberReader numbers;
    // The sum runs from host row 1, the first row after the field names, to the last row.
    const ColumnTotal total = ColumnTotalOf(*grid, col, 1, numbers);
    // A column with nothing in it has no amount to write out; a zero amount is written as 整.
    if (item.SumType == 1)
        return total.Blank ? QString() : MoneyToChinese(total.Sum);
    // Other sum types print the plain total with the user's decimal separator.
    return localNumber(num::format(total.Sum), numbers);
}

double TPrintEngine::ColumnSum(const TStringGrid& grid, int col, int firstRow, const NumberReader& numbers) const
{
    // The shared cache means repeated calls for the same table state add nothing up again.
    return ColumnTotalOf(grid, col, firstRow, numbers).Sum;
}

TPrintEngine::ColumnTotal TPrintEngine::ColumnTotalOf(const TStringGrid& grid, int col, int firstRow,
                                                      const NumberReader& numbers) const
{
    // The stamp stands for the table's state; with column, first row and separator it tells one
    // total from another.
    const auto key = std::make_tuple(grid.Stamp(), col, firstRow, numbers.Point());
    const auto it = sums_.find(key);
    if (it != sums_.end())
        return it->second;
    // Empty cells add nothing, so only the filled ones are visited, in row order as always.
    ColumnTotal total;
    grid.ForEachInColumn(col, firstRow, [&](int, QStringView text) {
        // Text that does not read as a number adds 0.
        total.Sum += numbers.ReadOr0(text);
        if (total.Blank)
            total.Blank = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x20; });
    });
    // Sums of tables that changed since are of no further use.
    if (sums_.size() >= 64)
        sums_.clear();
    sums_.emplace(key, total);
    return total;
}

QString TPrintEngine::GetItemText(const TptCustomText& item, int page) const
{
    (void)page;
    // The returned text depends on the element's text source.
    switch (item.TextSource()) {
    case tsConst:
        return item.Caption();
    case tsData: {
        const TStringGrid* grid = FindGrid(item.Grid);
        if (!grid)
            return {};
        if (item.DisplayMode == 0)
            return GetGridCell(grid, item.Field, 1);
        // Display mode 1 shows the row that paging reached; a row past the table's end gives an
        // empty text.
        if (item.DisplayMode == 1 && item.CurRow >= 1 && item.CurRow < grid->RowCount())
            return GetGridCell(grid, item.Field, item.CurRow);
        return {};
    }
    case tsSum:
        return FindGrid(item.Grid) ? GetSumText(item) : QString();
    case tsCondition:
        // Condition texts show nothing themselves; only a missing table is reported.
        return FindGrid(item.Grid) ? QString() : QString::fromUtf8(previewtexts::kNoTable);
    case tsDateTime:
        // An unset clock falls back to the current time.
        return FormatDateTime(item.DateFormat, Now ? Now() : QDateTime::currentDateTime());
    }
    return {};
}

void TPrintEngine::DrawTextItem(TptText& text, QPainter& painter, const QRect& rect, int page, double scale)
{
    // The row is advanced before reading, so the SetPageRows value plus one is the first row
    // drawn.
    ++text.CurRow;
    DrawCellText(painter, rect, page, GetItemText(text, page), text.AutoSpace(), text.Angle(), scale, text.WordWrap(),
                 text.Alignment(), text.Font());
}

void TPrintEngine::DrawBarcode(TptBarCode& item, QPainter& painter, const QRect& rect)
{
    ++item.CurRow;
    const QString text = GetItemText(item, 0);
    // A row-bound barcode whose row is empty or past the end draws nothing, but its row is still
    // used.
    if (item.DisplayMode == 1 && text.isEmpty())
        return;
    if (rect.isEmpty())
        return;
    // The element's turn, unless its printing turn says otherwise.
    TFlatRotation rotation = BarcodeRotation(item.Angle());
    // Only values 0 to 3 override the element's angle; any other value keeps it.
    if (item.ShowTextPosition() >= 0 && item.ShowTextPosition() <= 3)
        rotation = BarcodeRotation(item.ShowTextPosition());
    PaintBarcode(painter, item, text, QRectF(rect), {rotation, std::nullopt});
}

namespace {
// Qt gives every decoded picture a resolution (96 dpi when the file names none), so that value
// counts as "not recorded".
bool recordsResolution(const QImage& image)
{
    // The default is read once from a blank image, so it matches whatever Qt assigns.
    static const int kDefault = QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX();
    return image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0 &&
           !(image.dotsPerMeterX() == kDefault && image.dotsPerMeterY() == kDefault);
}
} // namespace

void TPrintEngine::DrawImage(TptImage& item, QPainter& painter, const QRect& R, double s)
{
    ++item.CurRow;
    // Only pictures of data source 0 that hold a graphic are drawn; the row still advances.
    if (item.PicDataSource() != 0 || !item.Picture().HasGraphic())
        return;
    const QImage bmp = ElementPicture(item);
    const bool recorded = recordsResolution(item.Picture().Image);
    // Dots per metre / 1000 gives dots per millimetre; 0 marks a picture with no recorded size.
    const double resX = recorded ? item.Picture().Image.dotsPerMeterX() / 1000.0 : 0;
    const double resY = recorded ? item.Picture().Image.dotsPerMeterY() / 1000.0 : 0;

    QPaintDevice* device = painter.device();
    const double cx = device ? PixelsPerMm(*device, true) : PixelPerMmX;
    const double cy = device ? PixelsPerMm(*device, false) : PixelPerMmY;
    const int W = R.width();
    const int H = R.height();
    QRect target;
    switch (item.PicShowType()) {
    case 1:
        // Type 1 stretches the picture to fill the box.
        target = R;
        break;
    case 2:
        // Type 2 takes each picture pixel as one design-screen pixel, scaled, from the box's
        // top-left corner.
        target = QRect(R.left(), R.top(), TruncToInt(s * bmp.width() / PixelPerMmX * cx),
                       TruncToInt(s * bmp.height() / PixelPerMmY * cy));
        break;
    default: {
        const int dw = TruncToInt(resX > 0 ? s * bmp.width() / resX * cx : s * bmp.width() / PixelPerMmX * cx);
        const int dh = TruncToInt(resY > 0 ? s * bmp.height() / resY * cy : s * bmp.height() / PixelPerMmY * cy);
        const double fx = dw == 0 ? 1 : double(W) / dw;
        const double fy = dh == 0 ? 1 : double(H) / dh;
        // The picture keeps its size, centred, when it fits. Otherwise it shrinks on the tighter
        // axis: a 400 x 100 picture in a 200 x 100 box gives fx 0.5 and fy 1, so it is drawn 200 x
        // 50 and moved 25 down.
        if (fx >= 1 && fy >= 1)
            target = QRect(R.left() + (W - dw) / 2, R.top() + (H - dh) / 2, dw, dh);
        else if (fx < fy) {
            const int h = TruncToInt(dh * fx);
            target = QRect(R.left(), R.top() + (H - h) / 2, W, h);
        } else {
            const int w = TruncToInt(dw * fy);
            target = QRect(R.left() + (W - w) / 2, R.top(), w, H);
        }
    }
    }
    // A zero-size target, as from an empty box, draws nothing.
    if (!target.isEmpty())
        PaintPicture(painter, bmp, target);
}

namespace {

// An element's box on the page: its work rectangle in millimetres at the drawing's scale, from the
// label cell's origin.
QRect elementBox(const TPrintEngine& engine, const TCustomTool& tool, int originX, int originY, double cx, double cy,
                 double s)
{
    // Design pixels, less the box margin on each side, are turned into millimetres from the cell
    // origin.
    const double lx = (tool.Left() + double(kBoxMargin)) / engine.PixelPerMmX;
    const double rx = (double(tool.Left()) + tool.Width() - kBoxMargin) / engine.PixelPerMmX;
    const double ly = (tool.Top() + double(kBoxMargin)) / engine.PixelPerMmY;
    const double by = (double(tool.Top()) + tool.Height() - kBoxMargin) / engine.PixelPerMmY;
    // Each edge is rounded on its own, so neighbouring elements that share an edge keep sharing
    // it.
    return boxFromEdges(originX + NearestInt(lx * cx * s), originY + NearestInt(ly * cy * s),
                        originX + NearestInt(rx * cx * s), originY + NearestInt(by * cy * s));
}

// One element in its box: pen, brush, fill and border, then its content by kind inside the pen.
// A failing element keeps its box; the page and the other elements still draw.
void drawElement(TPrintEngine& engine, TCustomTool& tool, QPainter& painter, const QRect& box, int page, double s,
                 double cx)
{
    PainterState state(painter);
    // The pen width is scaled from design pixels to device pixels like the geometry.
    const int penWidth = std::max(0, NearestInt(tool.Pen().Width / engine.PixelPerMmX * cx * s));
    painter.setPen(ElementPen(tool, penWidth));
    const QColor brushColor = ToQColor(tool.Brush().Color);
    painter.setBrush(brushColor.isValid() ? QBrush(brushColor) : QBrush());
    // Shapes are not filled here.
    if (!tool.Transparent() && tool.ToolType() != ttShape && brushColor.isValid())
        painter.fillRect(box, brushColor);
    if (tool.Transparent() || !brushColor.isValid()) {
        painter.setBackgroundMode(Qt::TransparentMode);
    } else {
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(brushColor);
    }
    if (tool.ShowBorder() && tool.ToolType() != ttGrid) {
        // The outline closes on its starting corner, and its right and bottom sides lie on the
        // first pixels outside the box.
        const QPoint pts[] = {box.topLeft(), QPoint(box.left(), box.top() + box.height()),
                              QPoint(box.left() + box.width(), box.top() + box.height()),
                              QPoint(box.left() + box.width(), box.top()), box.topLeft()};
        painter.drawPolyline(pts, 5);
    }
    // Content stays inside the pen so it does not cover the border.
    const QRect inner = shrunk(box, penWidth);
    try {
        switch (tool.ToolType()) {
        case ttText:
            // Text keeps a further margin of about one millimetre, as NearestInt(cx) is the
            // device's pixels per mm.
            engine.DrawTextItem(static_cast<TptText&>(tool), painter, shrunk(inner, NearestInt(cx)), page, s);
            break;
        // Tables get the full box, since they draw their own lines.
        case ttGrid: engine.DrawGrid(static_cast<TptGrid&>(tool), painter, box, page, s); break;
        case ttBarCode: engine.DrawBarcode(static_cast<TptBarCode&>(tool), painter, inner); break;
        case ttImage: engine.DrawImage(static_cast<TptImage&>(tool), painter, inner, s); break;
        default: break;
        }
    } catch (...) {
    }
}

} // namespace

void TPrintEngine::DrawPage(TprintScene& scene, QPainter& painter, double s, int page, const QRect& rect)
{
    QPaintDevice* device = painter.device();
    const double cx = device ? PixelsPerMm(*device, true) : PixelPerMmX;
    const double cy = device ? PixelsPerMm(*device, false) : PixelPerMmY;
    // Label sizes and gaps are in millimetres, turned into device pixels at scale s.
    const double labelW = scene.LbWidth * cx * s;
    const double gapX = scene.LbLandscape * cx * s;
    const double labelH = scene.LbHeight * cy * s;
    const double gapY = scene.Lbportrait * cy * s;
    const int x0 = rect.left() + TruncToInt(scene.LeftMargin * cx * s);
    const int y0 = rect.top() + TruncToInt(scene.TopMargin * cy * s);
    const int rows = labelRows(scene);
    const int cols = labelCols(scene);

    // Where the elements start within a label cell: a cell that would begin right of or below the
    // page shows nothing of them and is passed over.
    double firstX = 0, firstY = 0;
    for (const TCustomTool* tool : scene.ToolList()) {
        firstX = std::min(firstX, (tool->Left() + double(kBoxMargin)) / PixelPerMmX * cx * s);
        firstY = std::min(firstY, (tool->Top() + double(kBoxMargin)) / PixelPerMmY * cy * s);
    }
    const double pageRight = rect.left() + double(rect.width());
    const double pageBottom = rect.top() + double(rect.height());

    for (int r = 0; r < rows; ++r) {
        // Cell and gap offsets are rounded separately, so every cell starts on a whole pixel, with
        // no drift across the sheet.
        const int offY = NearestInt(r * labelH) + NearestInt(r * gapY);
        if (y0 + double(offY) + firstY > pageBottom)
            continue;
        for (int c = 0; c < cols; ++c) {
            const int offX = NearestInt(c * labelW) + NearestInt(c * gapX);
            if (x0 + double(offX) + firstX > pageRight)
                continue;
            // Cells are visited row by row, left to right, and each draw advances its element's
            // row, so host rows fill the labels in reading order.
            for (TCustomTool* tool : scene.ToolList())
                if (tool->ItemVisible)
                    drawElement(*this, *tool, painter, elementBox(*this, *tool, x0 + offX, y0 + offY, cx, cy, s), page,
                                s, cx);
        }
    }
}

} // namespace corlith
