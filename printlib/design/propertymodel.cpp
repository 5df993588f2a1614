/*
 * Moves a selected print element's settings into the plain values a property dialog edits, tab by
 * tab, and writes edited values back. TToolPropertyModel picks its tabs from the kind of the first
 * selected element. Fill reads that element into PropertyValues and remembers the position it
 * showed. Apply checks the data and position values, then writes every shown tab to each selected
 * element. Positions are shown in millimetres, converted from pixels through the scene's view
 * scale, the pixels per millimetre and fixed margins, and converted back the same way. Pictures
 * come from plain files, read with size limits.
 */
#include "propertymodel.h"

#include "propertytexts.h"
#include "units.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLocale>
#include <algorithm>
#include <climits>
#include <cmath>

namespace corlith {

namespace pt = propertytexts;

namespace {

QString u8(const char* text) { return QString::fromUtf8(text); }

// Returns a null image on any failure. jpegOnly accepts only JPEG bytes and decodes them as JPEG.
// A positive maxWidth scales a wider image down to that width, keeping its aspect ratio. `jpeg`
// receives the raw file bytes only for a JPEG that was decoded unscaled, so stored bytes always
// match the image; otherwise it is left as it was.
QImage readBounded(const QString& path, bool jpegOnly, int maxWidth, QByteArray* jpeg)
{
    // Only plain files: a device or a pipe would never end.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reads at most 64 MiB. If the file still has bytes left, it is too large and is rejected
    // rather than decoded half read.
    const QByteArray bytes = file.read(64LL * 1024 * 1024);
    if (!file.atEnd())
        return {};
    const bool isJpeg = IsJpeg(bytes);
    if (jpegOnly && !isJpeg)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, jpegOnly ? QByteArray("jpeg") : QByteArray());
    // Caps the memory the decoder may allocate, so a small file claiming huge dimensions fails
    // instead of exhausting memory.
    reader.setAllocationLimit(kPictureAllocationLimitMb);
    const QSize size = reader.size();
    bool scaled = false;
    if (maxWidth > 0 && size.width() > maxWidth) {
        // Example: a 4000×3000 image with maxWidth 1000 is decoded at 1000×750. The floor of 1
        // keeps a very wide, thin image from getting height 0.
        const int height = std::max(1, NearestInt(double(size.height()) * maxWidth / size.width()));
        reader.setScaledSize(QSize(maxWidth, height));
        scaled = true;
    }
    QImage image;
    if (!reader.read(&image))
        return {};
    if (jpeg && isJpeg && !scaled)
        *jpeg = bytes;
    return image;
}

// The Pascal trim: blanks and control characters (<= U+0020) at both ends, nothing else.
bool blankAfterTrim(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() > 0x20)
            return false;
    // An empty string counts as blank.
    return true;
}

// Pixels per millimetre at the current zoom. Example: scale 1.5 with 96/25.4 ≈ 3.78 gives about
// 5.67. A product that is zero, negative or not finite falls back to 1, so the conversions below
// never divide by zero.
double unitOf(double viewScale, double pixelsPerMm)
{
    const double unit = viewScale * pixelsPerMm;
    return std::isfinite(unit) && unit > 0 ? unit : 1.0;
}

// `value` when a list of `count` items has it, else none (-1).
int listIndex(int value, int count) { return value >= 0 && value < count ? value : -1; }

// The list's choice, or `keep` when nothing is chosen.
int chosenOr(int index, int keep) { return index < 0 ? keep : index; }

} // namespace

TPicture ReadChosenPicture(const QString& path)
{
    TPicture picture;
    picture.Image = readBounded(path, true, kMaxPictureWidth, &picture.Jpeg);
    if (picture.Image.isNull())
        picture.Jpeg.clear();
    return picture;
}

// Accepts any format the image reader recognizes and never scales. Jpeg is filled only when the
// file is an unscaled JPEG.
TPicture ReadPictureFile(const QString& path)
{
    TPicture picture;
    picture.Image = readBounded(path, false, 0, &picture.Jpeg);
    if (picture.Image.isNull())
        picture.Jpeg.clear();
    return picture;
}

// Codes 0 to 8 follow the order of the nine words. An unknown word gives -1, which the writers
// treat as "keep the current alignment".
int AlignWordCode(const QString& word)
{
    for (int i = 0; i < 9; ++i)
        if (word == u8(pt::kAlignWords[i]))
            return i;
    return -1;
}

// Inverse of AlignWordCode. Codes outside 0..8 give an empty string, which AlignWordCode maps to
// -1.
QString AlignCodeWord(int code)
{
    if (code < 0 || code > 8)
        return {};
    return u8(pt::kAlignWords[code]);
}

// The margin is added in pixels before dividing. Example: 100 px, margin 0, scale 1, 96/25.4 px/mm
// gives about 26.46 mm.
double PixelsToMm(int pixels, int margin, double viewScale, double pixelsPerMm)
{
    return (double(pixels) + margin) / unitOf(viewScale, pixelsPerMm);
}

int MmToPixels(double mm, int margin, double viewScale, double pixelsPerMm)
{
    // Rounds the millimetres to pixels, then adds the margin in 64 bits. The clamp keeps a huge
    // typed value from overflowing int.
    const long long px = 0LL + NearestInt(mm * unitOf(viewScale, pixelsPerMm)) + margin;
    return static_cast<int>(std::clamp<long long>(px, INT_MIN, INT_MAX));
}

QString FormatMm(double mm)
{
    // Always two decimals, with the dot swapped for the locale's decimal point. Example: 12.5
    // shows as "12,50" where the locale uses a comma.
    QString text = QString::number(mm, 'f', 2);
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// Each kind gets its list of shown tabs, one tab from that list, and its caption text. ttNone, and
// any kind not listed, gets only the general tab.
PropertyTabs TabsOfKind(TToolType kind)
{
    switch (kind) {
    case ttText: return {{TabGeneral, TabLook, TabPosition, TabData}, TabData, u8(pt::kCaptionText)};
    case ttGrid: return {{TabGeneral, TabLook, TabPosition, TabGrid, TabColumns}, TabGrid, u8(pt::kCaptionGrid)};
    case ttShape: return {{TabGeneral, TabLook, TabPosition, TabShape}, TabShape, u8(pt::kCaptionShape)};
    case ttBarCode:
        return {{TabGeneral, TabLook, TabPosition, TabData, TabBarcode}, TabBarcode, u8(pt::kCaptionBarcode)};
    case ttImage: return {{TabGeneral, TabLook, TabPosition, TabPicture}, TabPicture, u8(pt::kCaptionImage)};
    case ttNone: break;
    }
    return {{TabGeneral}, TabGeneral, u8(pt::kCaptionNone)};
}

// A new column starts 10 wide, with align code 4 for both head and data, and precision -1.
ColumnValues NewColumnValues()
{
    ColumnValues column;
    column.Width = QStringLiteral("10");
    column.HeadAlign = AlignCodeWord(4);
    column.DataAlign = AlignCodeWord(4);
    column.Precision = QStringLiteral("-1");
    return column;
}

LookValues LookOf(const TCustomTool& tool)
{
    LookValues v;
    v.AutoSpace = tool.AutoSpace();
    v.Font = tool.Font();
    v.Alignment = listIndex(tool.Alignment(), 9);
    v.ShowBorder = tool.ShowBorder();
    // The pen style is stored as its index in kPenStyleList. A style not in the list gives -1.
    const auto* style = std::find(std::begin(kPenStyleList), std::end(kPenStyleList), tool.Pen().Style);
    v.PenStyle = style != std::end(kPenStyleList) ? static_cast<int>(style - std::begin(kPenStyleList)) : -1;
    v.PenWidth = tool.Pen().Width;
    v.PenColor = tool.Pen().Color;
    v.BrushColor = tool.Brush().Color;
    v.Transparent = tool.Transparent();
    v.WordWrap = tool.WordWrap();
    return v;
}

// The pen and brush are copied from the element, so only the style, width and colour change.
// Unchosen lists (-1) keep the element's current alignment and pen style.
void WriteLook(TCustomTool& tool, const LookValues& v)
{
    tool.SetAutoSpace(v.AutoSpace);
    tool.SetFont(v.Font);
    tool.SetAlignment(chosenOr(v.Alignment, tool.Alignment()));
    tool.SetShowBorder(v.ShowBorder);
    TPen pen = tool.Pen();
    if (v.PenStyle >= 0 && v.PenStyle < static_cast<int>(std::size(kPenStyleList)))
        pen.Style = kPenStyleList[v.PenStyle];
    pen.Width = v.PenWidth;
    pen.Color = v.PenColor;
    tool.SetPen(pen);
    TBrush brush = tool.Brush();
    brush.Color = v.BrushColor;
    tool.SetBrush(brush);
    tool.SetTransparent(v.Transparent);
    tool.SetWordWrap(v.WordWrap);
}

DataValues DataOf(const TptCustomText& text)
{
    DataValues v;
    v.Source = text.TextSource();
    v.Caption = text.Caption();
    // The single table and field of the element seed every source's choices, so switching the
    // source in the dialog starts from the same table.
    v.TextTable = v.SumTable = v.ConditionTable = text.Grid;
    v.TextField = v.SumField = text.Field;
    v.DisplayMode = listIndex(text.DisplayMode, static_cast<int>(std::size(pt::kDisplayModes)));
    v.SumType = listIndex(text.SumType, static_cast<int>(std::size(pt::kSumTypes)));
    v.PageRows = QString::number(text.PageRows);
    v.Condition = text.Condition;
    v.DateFormat = text.DateFormat;
    return v;
}

// The caption follows the chosen source. Data shows the field name. Sum shows the field name plus
// the sum type word. Condition and date/time show fixed texts, the date one followed by its
// format. Constant takes the typed caption. Any other source leaves the caption alone. Grid and
// Field change only for data, sum and condition (condition sets only Grid).
void WriteData(TptCustomText& text, const DataValues& v)
{
    text.SetTextSource(static_cast<TTextSource>(v.Source));
    // A sum type index outside the list adds no word to the caption.
    const QString sumType = v.SumType >= 0 && v.SumType < static_cast<int>(std::size(pt::kSumTypes))
                                ? u8(pt::kSumTypes[v.SumType])
                                : QString();
    switch (v.Source) {
    case tsConst:
        text.SetCaption(v.Caption);
        break;
    case tsData:
        text.SetCaption(v.TextField.value_or(QString()));
        text.Grid = v.TextTable.value_or(QString());
        text.Field = v.TextField.value_or(QString());
        break;
    case tsSum:
        text.SetCaption(v.SumField.value_or(QString()) + sumType);
        text.Grid = v.SumTable.value_or(QString());
        text.Field = v.SumField.value_or(QString());
        break;
    case tsCondition:
        text.SetCaption(u8(pt::kConditionCaption));
        text.Grid = v.ConditionTable.value_or(QString());
        break;
    case tsDateTime:
        text.SetCaption(u8(pt::kDateCaption) + v.DateFormat);
        break;
    default:
        break;
    }
    text.SumType = chosenOr(v.SumType, text.SumType);
    text.PageRows = SafeStrToInt(v.PageRows);
    // Condition text is cut to kMaxConditionLength characters.
    text.Condition = v.Condition.left(kMaxConditionLength);
    text.DateFormat = v.DateFormat;
    text.DisplayMode = chosenOr(v.DisplayMode, text.DisplayMode);
}

// Column widths are shown rounded. ExactWidth keeps the stored width and ShownWidth the text
// shown, so WriteGrid can tell whether the user edited it.
GridValues GridOf(const TptGrid& grid)
{
    GridValues v;
    v.Table = grid.Grid;
    v.RowCount = grid.RowCount();
    v.ColCount = grid.ColCount();
    v.ShowHead = grid.ShowHead();
    v.HeadFont = grid.HeadFont();
    v.Fullnull = grid.Fullnull;
    v.ShowSum = grid.ShowSum;
    v.SumText = grid.SumText;
    v.ShowTotal = grid.ShowTotal;
    v.TotalText = grid.TotalText;
    v.SumCol = grid.SumCol;
    v.HeadRow = QString::number(grid.GridHeadRow);
    v.HeadHeight = QString::number(grid.GridHeadHeight);
    for (int i = 0; i < grid.ColCount(); ++i) {
        const TptGridColumn& column = grid.Column(i);
        ColumnValues c;
        c.Field = column.Field;
        c.Caption = column.Caption;
        c.Width = QString::number(NearestInt(column.Width));
        c.ExactWidth = column.Width;
        c.ShownWidth = c.Width;
        c.HeadAlign = AlignCodeWord(column.HeadAlign);
        c.DataAlign = AlignCodeWord(column.DataAlign);
        c.Precision = QString::number(column.Precision);
        c.Sum = column.Sum;
        v.Columns.push_back(c);
    }
    return v;
}

void WriteGrid(TptGrid& grid, const GridValues& v)
{
    grid.Grid = v.Table;
    grid.SetRowCount(v.RowCount);
    // The column count is set before the columns are written, so Column(r) below addresses the
    // resized grid.
    grid.SetColCount(v.ColCount);
    grid.SetShowHead(v.ShowHead);
    grid.SetHeadFont(v.HeadFont);
    grid.Fullnull = v.Fullnull;
    grid.ShowSum = v.ShowSum;
    grid.SumText = v.SumText;
    grid.ShowTotal = v.ShowTotal;
    grid.TotalText = v.TotalText;
    grid.SumCol = v.SumCol;
    grid.GridHeadRow = SafeStrToInt(v.HeadRow);
    grid.GridHeadHeight = SafeStrToInt(v.HeadHeight);
    // Only columns present both in the values and in the grid are written. Extra value rows are
    // ignored.
    const int rows = std::min(static_cast<int>(v.Columns.size()), grid.ColCount());
    for (int r = 0; r < rows; ++r) {
        const ColumnValues& c = v.Columns[static_cast<size_t>(r)];
        TptGridColumn& column = grid.Column(r);
        column.Field = c.Field;
        column.Caption = c.Caption;
        // An unedited width restores the exact stored value. Example: 12.4 is shown as "12" and
        // stays 12.4; typing "15" stores 15.
        if (c.ExactWidth && c.Width == c.ShownWidth)
            column.Width = *c.ExactWidth;
        else
            column.Width = NearestInt(SafeStrToFloat(c.Width));
        // An align word that is not recognized leaves the column's alignment unchanged.
        if (const int code = AlignWordCode(c.HeadAlign); code >= 0)
            column.HeadAlign = code;
        if (const int code = AlignWordCode(c.DataAlign); code >= 0)
            column.DataAlign = code;
        column.Precision = SafeStrToInt(c.Precision);
        column.Sum = c.Sum;
    }
    grid.SetColCount(grid.ColCount());  // repaints with the new columns
}

BarcodeValues BarcodeOf(const TptBarCode& barcode)
{
    BarcodeValues v;
    v.Type = listIndex(barcode.BarType(), static_cast<int>(std::size(pt::kBarTypes)));
    v.ShowText = barcode.ShowText();
    v.BarCheck = barcode.BarCheck();
    // Modul values 1 to 9 map to list indexes 0 to 8. Anything else shows no choice.
    v.Modul = barcode.Modul() >= 1 && barcode.Modul() <= 9 ? barcode.Modul() - 1 : -1;
    v.LineColor = barcode.LineColor();
    return v;
}

// The text position comes from the position tab's angle value, and -1 keeps the current one. Zoom
// is always reset to 100.
void WriteBarcode(TptBarCode& barcode, const BarcodeValues& v, int angle)
{
    barcode.SetBarType(chosenOr(v.Type, barcode.BarType()));
    barcode.SetShowText(v.ShowText);
    barcode.SetBarCheck(v.BarCheck);
    if (v.Modul >= 0)
        barcode.SetModul(v.Modul + 1);
    barcode.SetLineColor(v.LineColor);
    barcode.SetZoom(100);
    barcode.SetShowTextPosition(chosenOr(angle, barcode.ShowTextPosition()));
}

PictureValues PictureOf(const TptImage& image)
{
    PictureValues v;
    v.Source = listIndex(image.PicDataSource(), static_cast<int>(std::size(pt::kPicSources)));
    v.ShowType = listIndex(image.PicShowType(), static_cast<int>(std::size(pt::kPicShowTypes)));
    v.Table = image.Grid;
    v.Field = image.Field;
    v.PicTable = image.PicTable;
    v.KeyField = image.KeyField;
    v.PicField = image.PicField;
    v.Condition = image.PicCondition;
    v.File = image.PicFile;
    v.Picture = image.Picture();
    // For data source 3, the picture is read again from PicFile so the dialog shows the file's
    // current content. If that read fails, the stored picture is shown.
    if (image.PicDataSource() == 3) {
        TPicture loaded = ReadPictureFile(image.PicFile);
        if (loaded.HasGraphic())
            v.Picture = std::move(loaded);
    }
    return v;
}

// Returns false only when the source is 3 and PicFile cannot be read. The other fields are written
// by then.
bool WritePicture(TptImage& image, const PictureValues& v)
{
    if (v.Source >= 0)
        image.SetPicDataSource(v.Source);
    image.SetPicShowType(chosenOr(v.ShowType, image.PicShowType()));
    image.Grid = v.Table;
    image.Field = v.Field;
    image.PicTable = v.PicTable;
    image.KeyField = v.KeyField;
    image.PicField = v.PicField;
    image.PicCondition = v.Condition;
    image.PicFile = v.File;
    image.SetPicture(v.Picture);
    if (image.PicDataSource() == 3) {
        TPicture loaded = ReadPictureFile(image.PicFile);
        if (!loaded.HasGraphic())
            return false;
        image.SetPicture(std::move(loaded));
    }
    return true;
}

TToolPropertyModel::TToolPropertyModel(TprintScene& scene, double pixelPerMmX, double pixelPerMmY)
    : scene_(scene), pixelPerMmX_(pixelPerMmX), pixelPerMmY_(pixelPerMmY)
{
    // The tabs depend only on the first selected element. An empty selection gives the ttNone
    // tabs.
    const TCustomTool* tool = scene_.SelectList.First();
    tabs_ = TabsOfKind(tool ? tool->ToolType() : ttNone);
}

bool TToolPropertyModel::Shows(PropertyTab tab) const
{
    return std::find(tabs_.Shown.begin(), tabs_.Shown.end(), tab) != tabs_.Shown.end();
}

// Left and top include kBoxMargin; width and height exclude kMinBoxSize. writePosition applies the
// opposite offsets, so unchanged text converts back to the same pixels, give or take rounding.
PositionValues TToolPropertyModel::PositionOf(const TCustomTool& tool) const
{
    const double scale = scene_.ViewScale();
    return {FormatMm(PixelsToMm(tool.Left(), kBoxMargin, scale, pixelPerMmX_)),
            FormatMm(PixelsToMm(tool.Top(), kBoxMargin, scale, pixelPerMmY_)),
            FormatMm(PixelsToMm(tool.Width(), -kMinBoxSize, scale, pixelPerMmX_)),
            FormatMm(PixelsToMm(tool.Height(), -kMinBoxSize, scale, pixelPerMmY_)), tool.Angle()};
}

void TToolPropertyModel::writePosition(TCustomTool& tool, const PositionValues& v) const
{
    const double scale = scene_.ViewScale();
    tool.SetLeft(MmToPixels(SafeStrToFloat(v.Left), -kBoxMargin, scale, pixelPerMmX_));
    tool.SetTop(MmToPixels(SafeStrToFloat(v.Top), -kBoxMargin, scale, pixelPerMmY_));
    tool.SetWidth(MmToPixels(SafeStrToFloat(v.Width), kMinBoxSize, scale, pixelPerMmX_));
    tool.SetHeight(MmToPixels(SafeStrToFloat(v.Height), kMinBoxSize, scale, pixelPerMmY_));
    // An angle of -1 keeps the element's current rotation.
    tool.SetAngle(static_cast<TRotation>(chosenOr(v.Angle, tool.Angle())));
}

// Reads only the first selected element; an empty selection returns default values. Each section
// is filled when the element is of its type. The position shown is remembered for CheckPosition.
PropertyValues TToolPropertyModel::Fill()
{
    PropertyValues v;
    const TCustomTool* tool = scene_.SelectList.First();
    if (!tool)
        return v;
    v.Visible = tool->ItemVisible;
    v.Look = LookOf(*tool);
    v.Position = shownPosition_ = PositionOf(*tool);
    if (const auto* text = dynamic_cast<const TptCustomText*>(tool))
        v.Data = DataOf(*text);
    if (const auto* grid = dynamic_cast<const TptGrid*>(tool))
        v.Grid = GridOf(*grid);
    if (const auto* barcode = dynamic_cast<const TptBarCode*>(tool))
        v.Barcode = BarcodeOf(*barcode);
    if (const auto* image = dynamic_cast<const TptImage*>(tool))
        v.Picture = PictureOf(*image);
    return v;
}

// Data and sum need a table and then a field; the table is checked first, and a missing choice is
// an empty optional. Condition needs a table and a condition that is not blank. Other sources
// always pass.
std::optional<PropertyError> TToolPropertyModel::CheckData(const DataValues& v) const
{
    const auto fail = [](const char* text, PropertyField focus = PropertyField::None) {
        return PropertyError{TabData, u8(text), focus};
    };
    const auto tableAndField = [&](const std::optional<QString>& table,
                                   const std::optional<QString>& field) -> std::optional<PropertyError> {
        if (!table)
            return fail(pt::kPickTable);
        if (!field)
            return fail(pt::kPickField);
        return std::nullopt;
    };
    switch (v.Source) {
    case tsData: return tableAndField(v.TextTable, v.TextField);
    case tsSum: return tableAndField(v.SumTable, v.SumField);
    case tsCondition:
        if (!v.ConditionTable)
            return fail(pt::kPickTable);
        if (blankAfterTrim(v.Condition))
            return fail(pt::kFillCondition, PropertyField::Condition);
        break;
    default:
        break;
    }
    return std::nullopt;
}

// A box typed into the position tab stays on the page: off it, the element could no longer be
// clicked in the designer and would print where nobody sees it on screen. A box left as the element
// filled it is not checked, so an element dragged over the edge can still have its other values
// applied.
std::optional<PropertyError> TToolPropertyModel::CheckPosition(const PositionValues& typed) const
{
    // Compares the text as shown. Any difference in one of the four boxes triggers the whole
    // check.
    if (typed.Left == shownPosition_.Left && typed.Top == shownPosition_.Top && typed.Width == shownPosition_.Width &&
        typed.Height == shownPosition_.Height)
        return std::nullopt;
    // In landscape the label's width and height swap.
    const bool portrait = scene_.Orientation != poLandscape;
    const double pageWidth = portrait ? scene_.LbWidth : scene_.LbHeight;
    const double pageHeight = portrait ? scene_.LbHeight : scene_.LbWidth;
    // Without a positive page size there is nothing to check against; this also lets NaN through.
    if (!(pageWidth > 0 && pageHeight > 0))
        return std::nullopt;
    const double left = SafeStrToFloat(typed.Left);
    const double top = SafeStrToFloat(typed.Top);
    const double width = SafeStrToFloat(typed.Width);
    const double height = SafeStrToFloat(typed.Height);
    // The boxes show hundredths of a millimetre: a box at the edge may read a hundredth beyond it.
    constexpr double kSlack = 0.01;
    // The first failing box in the order left, top, width, height is focused. Example: page width
    // 50, left 45, width 5.02 gives 50.02 > 50.01, so Width is flagged.
    const PropertyField wrong = left < -kSlack                       ? PropertyField::Left
                                : top < -kSlack                      ? PropertyField::Top
                                : left + width > pageWidth + kSlack  ? PropertyField::Width
                                : top + height > pageHeight + kSlack ? PropertyField::Height
                                                                     : PropertyField::None;
    if (wrong == PropertyField::None)
        return std::nullopt;
    return PropertyError{TabPosition, u8(pt::kOffPage).arg(FormatMm(pageWidth), FormatMm(pageHeight)), wrong};
}

// Both checks run before anything is written, so a failed check leaves every element unchanged.
// Each shown tab is then written to each selected element whose type supports it. Elements of
// another kind get only the general, look and position tabs, plus any section their type matches.
std::optional<PropertyError> TToolPropertyModel::Apply(const PropertyValues& v)
{
    if (Shows(TabData))
        if (auto error = CheckData(v.Data))
            return error;
    if (Shows(TabPosition))
        if (auto error = CheckPosition(v.Position))
            return error;
    const std::vector<TCustomTool*> targets(scene_.SelectList.begin(), scene_.SelectList.end());
    for (TCustomTool* tool : targets) {
        if (Shows(TabGeneral))
            tool->ItemVisible = v.Visible;
        if (Shows(TabLook))
            WriteLook(*tool, v.Look);
        if (Shows(TabPosition))
            writePosition(*tool, v.Position);
        if (Shows(TabData))
            if (auto* text = dynamic_cast<TptCustomText*>(tool))
                WriteData(*text, v.Data);
        if (Shows(TabGrid))
            if (auto* grid = dynamic_cast<TptGrid*>(tool))
                WriteGrid(*grid, v.Grid);
        if (Shows(TabBarcode))
            if (auto* barcode = dynamic_cast<TptBarCode*>(tool))
                WriteBarcode(*barcode, v.Barcode, v.Position.Angle);
        if (Shows(TabPicture))
            if (auto* image = dynamic_cast<TptImage*>(tool))
                if (!WritePicture(*image, v.Picture))
                    return PropertyError{-1, u8(pt::kPickPicture), PropertyField::None};
    }
    // A turn swaps the box's width and height: show the box as it is now, or the next apply would
    // write the unturned size back.
    if (Shows(TabPosition))
        if (const TCustomTool* first = scene_.SelectList.First())
            shownPosition_ = PositionOf(*first);
    return std::nullopt;
}

} // namespace corlith
