#include "printengine.h"
#include "guards.h"

#include "flatbarcode.h"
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
    return QRect(left, top, right - left, bottom - top);
}

QRect shrunk(const QRect& r, int by) { return r.adjusted(by, by, -by, -by); }

bool isPagedSource(const TptCustomText& t)
{
    return t.TextSource() == tsData || t.TextSource() == tsSum || t.TextSource() == tsCondition;
}

TptCustomText* asText(TCustomTool* tool)
{
    if (tool->ToolType() == ttText || tool->ToolType() == ttBarCode)
        return static_cast<TptCustomText*>(tool);
    return nullptr;
}

int hostRows(const TStringGrid* grid) { return grid ? grid->RowCount() : 0; }

// Counts characters, not UTF-16 units: a character outside the BMP is spaced once.
int characterCount(const QString& text)
{
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate())
            ++n;
    return n;
}

} // namespace

QPoint TextOrigin(int W, int H, int tw, int th, int alignment, TRotation angle)
{
    if (alignment < 0 || alignment > 8)
        alignment = 0;
    const int a = alignment / 3;  // across: left, centre, right
    const int v = alignment % 3;  // down: top, middle, bottom
    const auto pick = [](int i, int x0, int x1, int x2) { return i == 0 ? x0 : (i == 1 ? x1 : x2); };
    switch (angle) {
    case r090:
        return {pick(v, 0, W / 2 - th / 2, W - th), pick(a, H, H / 2 + tw / 2, tw)};
    case r180:
        return {pick(a, W, W / 2 + tw / 2, tw), pick(v, H, H / 2 + th / 2, th)};
    case r270:
        return {pick(v, W, W / 2 + th / 2, th), pick(a, 0, H / 2 - tw / 2, H - tw)};
    case rNone:
    default:
        return {pick(a, 0, W / 2 - tw / 2, W - tw), pick(v, 0, H / 2 - th / 2, H - th)};
    }
}

int CharacterExtra(bool autoSpace, int W, int tw, int characters)
{
    if (!autoSpace || characters < 1)
        return 0;
    if (characters == 1)
        return W - tw;
    return (W - tw) / (characters - 1);
}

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
    for (qsizetype i = 0; i < pattern.size();) {
        const QString rest = pattern.mid(i, 4).toLower();
        if (rest.startsWith(QLatin1String("yyyy"))) {
            out += QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
            i += 4;
            afterHour = false;
        } else if (rest.startsWith(QLatin1String("mm"))) {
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
    QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    if (numbers.Point() != QLatin1String("."))
        s.replace(QLatin1Char('.'), numbers.Point());
    return s;
}
} // namespace

QString FormatCellNumber(const QString& text, int precision, const NumberReader& numbers)
{
    if (precision < 0)
        return text;
    const std::optional<double> value = numbers.Read(text);
    if (!value)
        return text;
    return localNumber(num::formatFixed(*value, precision), numbers);
}

QString FormatCellNumber(const QString& text, int precision)
{
    return FormatCellNumber(text, precision, NumberReader());
}

QString FormatColumnSum(double value, int precision, const NumberReader& numbers)
{
    if (precision < 0)
        return localNumber(num::format(value), numbers);
    return localNumber(num::formatFixed(value, precision), numbers);
}

QString FormatColumnSum(double value, int precision) { return FormatColumnSum(value, precision, NumberReader()); }

int GridHeadRows(const TptGrid& grid) { return std::clamp(grid.GridHeadRow, 0, grid.RowCount()); }

int GridDataStart(const TptGrid& grid) { return std::max(1, GridHeadRows(grid)); }

TPrintEngine::TPrintEngine(double pixelPerMmX, double pixelPerMmY)
    : PixelPerMmX(pixelPerMmX > 0 ? pixelPerMmX : 96 / 25.4), PixelPerMmY(pixelPerMmY > 0 ? pixelPerMmY : 96 / 25.4)
{
}

void TPrintEngine::SetPageCount(int count) { pageCount_ = std::max(1, count); }

int TPrintEngine::labelRows(const TprintScene& scene)
{
    return std::clamp(scene.LbRowCount, 1, TprintScene::kMaxLabelCount);
}

int TPrintEngine::labelCols(const TprintScene& scene)
{
    return std::clamp(scene.LbColCount, 1, TprintScene::kMaxLabelCount);
}

long long TPrintEngine::labelCells(const TprintScene& scene)
{
    return static_cast<long long>(labelRows(scene)) * labelCols(scene);
}

void TPrintEngine::RefreshPaging(TprintScene& scene)
{
    SetPageCount(CountPages(scene));
    PreparePaging(scene);
    SetPageRows(scene, 1);
}

int TPrintEngine::CountPages(TprintScene& scene) const
{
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
            const long long rpp = static_cast<long long>(g->RowCount()) - (g->ShowHead() ? GridHeadRows(*g) : 0) -
                                  (g->ShowSum ? 1 : 0);
            // A box with no room for data rows pages nothing.
            if (rpp <= 0)
                continue;
            const long long n = std::max(0, hostRows(grid) - GridDataStart(*g));
            const long long perPage = rpp * L;
            // The total takes a row of its own, after the data: a page is added for it only when
            // the last data page is full.
            const long long rows = n + (g->ShowTotal ? 1 : 0);
            pages = std::max(pages, (rows + perPage - 1) / perPage);
        }
    }
    return static_cast<int>(std::clamp<long long>(pages, 1, INT_MAX));
}

void TPrintEngine::PreparePaging(TprintScene& scene) const
{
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
            g->RowsPerPage = g->RowCount() - (g->ShowHead() ? GridHeadRows(*g) : 0) - (g->ShowSum ? 1 : 0);
            for (int c = 0; c < g->ColCount(); ++c) {
                const TptGridColumn& column = g->Column(c);
                const int col = GetFieldCol(grid, column.Field);
                if (column.Precision < 0 || col < 0)
                    continue;
                // Empty cells show as they are; the filled ones are formatted, and changed after
                // the pass over them.
                std::vector<std::pair<int, QString>> changed;
                grid->ForEachInColumn(col, GridDataStart(*g), [&](int row, QStringView cell) {
                    const QString text = cell.toString();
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
    const long long L = labelCells(scene);
    for (TCustomTool* tool : scene.ToolList()) {
        const long long rpp = std::max(0, tool->RowsPerPage);
        long long row = (page - 1LL) * rpp * L;
        if (tool->ToolType() == ttGrid)
            row += GridDataStart(*static_cast<TptGrid*>(tool)) - 1;
        tool->CurRow = static_cast<int>(std::clamp<long long>(row, 0, INT_MAX - 1));
    }
}

QFont TPrintEngine::DeviceFont(const FontSpec& spec, double cy, double scale) const
{
    // The designer's font height in screen pixels, as the platform rounds a point size.
    const double screenDpi = PixelPerMmY * 25.4;
    const double designPx = std::round(spec.Size * screenDpi / 72.0);
    const int devicePx = TruncToInt(designPx / PixelPerMmY * cy * scale);
    QFont font = spec.toQFont();
    font.setPixelSize(std::max(1, std::abs(devicePx)));
    return font;
}

void TPrintEngine::DrawCellText(QPainter& painter, const QRect& R, int page, const QString& rawText, bool autoSpace,
                                TRotation angle, double scale, bool wordWrap, int alignment, const FontSpec& spec)
{
    const QString text = ApplyPageTokens(rawText, page, pageCount_);
    if (text.isEmpty())
        return;
    QPaintDevice* device = painter.device();
    const double cy = device ? PixelsPerMm(*device, false) : PixelPerMmY;
    PainterState state(painter);
    QFont font = DeviceFont(spec, cy, scale);
    const QFontMetrics fm(font, device);
    // A check mark ("¤") is a circle with a cross in it, placed as the circle: on Windows' 宋体 the
    // three are full-width characters alike, in the Chinese faces here "¤" and the cross are narrower.
    const bool checkMark = text == QString::fromUtf8(previewtexts::kCheckMark);
    const QString circle = QString::fromUtf8(previewtexts::kCircle);
    const QString cross = QString::fromUtf8(previewtexts::kCross);
    const int tw = fm.horizontalAdvance(checkMark ? circle : text);
    const int th = fm.height();
    const int W = R.width();
    const int H = R.height();
    const QPoint origin = TextOrigin(W, H, tw, th, alignment, angle);
    const int extra = CharacterExtra(autoSpace, W, tw, characterCount(text));
    if (extra != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, extra);
    painter.setFont(font);
    const QColor color = ToQColor(spec.Color);
    painter.setPen(color.isValid() ? color : QColor(Qt::black));

    const bool wrapped = alignment == 0 && angle == rNone && wordWrap;
    if (checkMark)
        painter.setClipRect(R, Qt::IntersectClip);
    // `shift`: along the line and across it, in pixels.
    const auto draw = [&](const QString& s, QPointF shift) {
        if (wrapped) {
            painter.drawText(QRectF(R).translated(shift), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, s);
            return;
        }
        painter.save();
        painter.translate(R.left() + origin.x(), R.top() + origin.y());
        static constexpr int kTurn[] = {0, -90, 180, 90};
        painter.rotate(kTurn[angle >= rNone && angle <= r270 ? angle : 0]);
        painter.drawText(QPointF(0, fm.ascent()) + shift, s);
        painter.restore();
    };
    if (checkMark) {
        draw(circle, {});
        draw(cross, QRectF(fm.tightBoundingRect(circle)).center() - QRectF(fm.tightBoundingRect(cross)).center());
    } else {
        draw(text, {});
    }
}

QString TPrintEngine::GetSumText(const TptCustomText& item) const
{
    const TStringGrid* grid = FindGrid(item.Grid);
    const int col = GetFieldCol(grid, item.Field);
    if (col < 0)
        return {};
    const NumberReader numbers;
    const double sum = ColumnSum(*grid, col, 1, numbers);
    if (item.SumType == 1)
        return MoneyToChinese(sum);
    return localNumber(num::format(sum), numbers);
}

double TPrintEngine::ColumnSum(const TStringGrid& grid, int col, int firstRow, const NumberReader& numbers) const
{
    const auto key = std::make_tuple(grid.Stamp(), col, firstRow, numbers.Point());
    const auto it = sums_.find(key);
    if (it != sums_.end())
        return it->second;
    // Empty cells add nothing, so only the filled ones are visited, in row order as always.
    double sum = 0;
    grid.ForEachInColumn(col, firstRow, [&](int, QStringView text) { sum += numbers.ReadOr0(text); });
    // Sums of tables that changed since are of no further use.
    if (sums_.size() >= 64)
        sums_.clear();
    sums_.emplace(key, sum);
    return sum;
}

QString TPrintEngine::GetItemText(const TptCustomText& item, int page) const
{
    (void)page;
    switch (item.TextSource()) {
    case tsConst:
        return item.Caption();
    case tsData: {
        const TStringGrid* grid = FindGrid(item.Grid);
        if (!grid)
            return {};
        if (item.DisplayMode == 0)
            return GetGridCell(grid, item.Field, 1);
        if (item.DisplayMode == 1 && item.CurRow >= 1 && item.CurRow < grid->RowCount())
            return GetGridCell(grid, item.Field, item.CurRow);
        return {};
    }
    case tsSum:
        return FindGrid(item.Grid) ? GetSumText(item) : QString();
    case tsCondition:
        return FindGrid(item.Grid) ? QString() : QString::fromUtf8(previewtexts::kNoTable);
    case tsDateTime:
        return FormatDateTime(item.DateFormat, Now ? Now() : QDateTime::currentDateTime());
    }
    return {};
}

void TPrintEngine::DrawTextItem(TptText& text, QPainter& painter, const QRect& rect, int page, double scale)
{
    ++text.CurRow;
    DrawCellText(painter, rect, page, GetItemText(text, page), text.AutoSpace(), text.Angle(), scale, text.WordWrap(),
                 text.Alignment(), text.Font());
}

void TPrintEngine::DrawBarcode(TptBarCode& item, QPainter& painter, const QRect& rect)
{
    ++item.CurRow;
    const QString text = GetItemText(item, 0);
    if (item.DisplayMode == 1 && text.isEmpty())
        return;
    TFlatColeType type;
    if (!flatColeTypeFromOrdinal(item.BarType(), &type) || rect.isEmpty())
        return;
    TFlatBarcode bc;
    bc.setText(text);
    bc.setFont(item.Font().toQFont());
    const QColor fontColor = ToQColor(item.Font().Color);
    bc.setFontColor(fontColor.isValid() ? fontColor : QColor(Qt::black));
    const QColor lineColor = ToQColor(item.LineColor());
    bc.setLineColor(lineColor.isValid() ? lineColor : QColor(Qt::black));
    bc.setCodeType(type);
    bc.setShowText(item.ShowText());
    bc.setChecksum(item.BarCheck());
    bc.setModul(item.Modul());
    bc.setTransparent(item.Transparent());
    bc.setAutoSize(false);
    TFlatRotation rotation = static_cast<TFlatRotation>(std::clamp<int>(item.Angle(), 0, 3));
    if (item.ShowTextPosition() >= 0 && item.ShowTextPosition() <= 3)
        rotation = static_cast<TFlatRotation>(item.ShowTextPosition());
    bc.setRotate(rotation);
    bc.paintStretched(painter, QRectF(rect));
}

namespace {
// Qt gives every decoded picture a resolution (96 dpi when the file names none), so that value
// counts as "not recorded".
bool recordsResolution(const QImage& image)
{
    static const int kDefault = QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX();
    return image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0 &&
           !(image.dotsPerMeterX() == kDefault && image.dotsPerMeterY() == kDefault);
}
} // namespace

void TPrintEngine::DrawImage(TptImage& item, QPainter& painter, const QRect& R, double s)
{
    ++item.CurRow;
    if (item.PicDataSource() != 0 || !item.Picture().HasGraphic())
        return;
    QImage bmp = item.Picture().Image.convertToFormat(QImage::Format_RGB888);
    const bool recorded = recordsResolution(item.Picture().Image);
    const double resX = recorded ? item.Picture().Image.dotsPerMeterX() / 1000.0 : 0;
    const double resY = recorded ? item.Picture().Image.dotsPerMeterY() / 1000.0 : 0;
    if (item.Transparent() && bmp.height() > 0) {
        const QColor key = bmp.pixelColor(0, bmp.height() - 1);
        QImage masked = bmp.convertToFormat(QImage::Format_ARGB32);
        const QImage mask = bmp.createMaskFromColor(key.rgb(), Qt::MaskOutColor);
        masked.setAlphaChannel(mask.convertToFormat(QImage::Format_Grayscale8));
        bmp = masked;
    }
    for (int turn = 0; turn < static_cast<int>(item.Angle()) && turn < 3; ++turn)
        TptImage::Rotate(bmp);

    QPaintDevice* device = painter.device();
    const double cx = device ? PixelsPerMm(*device, true) : PixelPerMmX;
    const double cy = device ? PixelsPerMm(*device, false) : PixelPerMmY;
    const int W = R.width();
    const int H = R.height();
    QRect target;
    switch (item.PicShowType()) {
    case 1:
        target = R;
        break;
    case 2:
        target = QRect(R.left(), R.top(), TruncToInt(s * bmp.width() / PixelPerMmX * cx),
                       TruncToInt(s * bmp.height() / PixelPerMmY * cy));
        break;
    default: {
        const int dw = TruncToInt(resX > 0 ? s * bmp.width() / resX * cx : s * bmp.width() / PixelPerMmX * cx);
        const int dh = TruncToInt(resY > 0 ? s * bmp.height() / resY * cy : s * bmp.height() / PixelPerMmY * cy);
        const double fx = dw == 0 ? 1 : double(W) / dw;
        const double fy = dh == 0 ? 1 : double(H) / dh;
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
    if (target.isEmpty())
        return;
    PainterState state(painter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, bmp);
}

void TPrintEngine::DrawPage(TprintScene& scene, QPainter& painter, double s, int page, const QRect& rect)
{
    QPaintDevice* device = painter.device();
    const double cx = device ? PixelsPerMm(*device, true) : PixelPerMmX;
    const double cy = device ? PixelsPerMm(*device, false) : PixelPerMmY;
    const double labelW = scene.LbWidth * cx * s;
    const double gapX = scene.LbLandscape * cx * s;
    const double labelH = scene.LbHeight * cy * s;
    const double gapY = scene.Lbportrait * cy * s;
    const int x0 = rect.left() + TruncToInt(scene.LeftMargin * cx * s);
    const int y0 = rect.top() + TruncToInt(scene.TopMargin * cy * s);
    const int rows = labelRows(scene);
    const int cols = labelCols(scene);
    const int mm = NearestInt(cx);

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
        const int offY = NearestInt(r * labelH) + NearestInt(r * gapY);
        if (y0 + double(offY) + firstY > pageBottom)
            continue;
        for (int c = 0; c < cols; ++c) {
            const int offX = NearestInt(c * labelW) + NearestInt(c * gapX);
            if (x0 + double(offX) + firstX > pageRight)
                continue;
            for (TCustomTool* tool : scene.ToolList()) {
                if (!tool->ItemVisible)
                    continue;
                const double lx = (tool->Left() + double(kBoxMargin)) / PixelPerMmX;
                const double rx = (double(tool->Left()) + tool->Width() - kBoxMargin) / PixelPerMmX;
                const double ly = (tool->Top() + double(kBoxMargin)) / PixelPerMmY;
                const double by = (double(tool->Top()) + tool->Height() - kBoxMargin) / PixelPerMmY;
                const QRect box = boxFromEdges(x0 + NearestInt(lx * cx * s) + offX, y0 + NearestInt(ly * cy * s) + offY,
                                               x0 + NearestInt(rx * cx * s) + offX, y0 + NearestInt(by * cy * s) + offY);
                PainterState state(painter);
                const int penWidth = std::max(0, NearestInt(tool->Pen().Width / PixelPerMmX * cx * s));
                const QColor penColor = ToQColor(tool->Pen().Color);
                QPen pen(penColor.isValid() ? penColor : QColor(Qt::black), penWidth, tool->Pen().Style);
                pen.setJoinStyle(Qt::MiterJoin);
                pen.setCapStyle(Qt::SquareCap);
                painter.setPen(pen);
                const QColor brushColor = ToQColor(tool->Brush().Color);
                painter.setBrush(brushColor.isValid() ? QBrush(brushColor) : QBrush());
                if (!tool->Transparent() && tool->ToolType() != ttShape && brushColor.isValid())
                    painter.fillRect(box, brushColor);
                if (tool->Transparent() || !brushColor.isValid()) {
                    painter.setBackgroundMode(Qt::TransparentMode);
                } else {
                    painter.setBackgroundMode(Qt::OpaqueMode);
                    painter.setBackground(brushColor);
                }
                if (tool->ShowBorder() && tool->ToolType() != ttGrid) {
                    const QPoint pts[] = {box.topLeft(), QPoint(box.left(), box.top() + box.height()),
                                          QPoint(box.left() + box.width(), box.top() + box.height()),
                                          QPoint(box.left() + box.width(), box.top()), box.topLeft()};
                    painter.drawPolyline(pts, 5);
                }
                const QRect inner = shrunk(box, penWidth);
                // A failing element keeps its box; the page and the other elements still draw.
                try {
                    switch (tool->ToolType()) {
                    case ttText:
                        DrawTextItem(*static_cast<TptText*>(tool), painter, shrunk(inner, mm), page, s);
                        break;
                    case ttGrid:
                        DrawGrid(*static_cast<TptGrid*>(tool), painter, box, page, s);
                        break;
                    case ttBarCode:
                        DrawBarcode(*static_cast<TptBarCode*>(tool), painter, inner);
                        break;
                    case ttImage:
                        DrawImage(*static_cast<TptImage*>(tool), painter, inner, s);
                        break;
                    default:
                        break;
                    }
                } catch (...) {
                }
            }
        }
    }
}

} // namespace corlith
