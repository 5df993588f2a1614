/*
 * Implements the print elements: each setter stores its value and calls the OnRepaint hook, while
 * box changes go through SetBounds, which calls OnBoundsChanged. SetAngle and SetScale both
 * compute a new box and pass it to SetBounds before storing the new angle or scale, so the bounds
 * hook still sees the old value. Grids keep their columns in a vector sized by SetColCount. Images
 * read a picture file once to decode it and again to keep its raw bytes when they are JPEG.
 * CreateTool makes an element from its type number.
 */
#include "tools.h"

#include "texts.h"
#include "units.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>
#include <algorithm>
#include <climits>
#include <cmath>

namespace corlith {

TCustomTool::TCustomTool(TToolType type, int width, int height)
    : toolType_(type), width_(width), height_(height)
{
}

TCustomTool::~TCustomTool() = default;

void TCustomTool::Repaint()
{
    // With no view attached, a change is stored without being drawn.
    if (OnRepaint)
        OnRepaint();
}

void TCustomTool::SetBounds(int left, int top, int width, int height)
{
    // The minimum is applied before the comparison, so asking for width 5 on a box already 14 wide
    // changes nothing and fires no hook.
    width = std::max(width, kMinBoxSize);
    height = std::max(height, kMinBoxSize);
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (OnBoundsChanged)
        OnBoundsChanged();
}

void TCustomTool::SetPen(const TPen& pen) { pen_ = pen; Repaint(); }
void TCustomTool::SetBrush(const TBrush& brush) { brush_ = brush; Repaint(); }
void TCustomTool::SetFont(const FontSpec& font) { font_ = font; Repaint(); }
void TCustomTool::SetShowBorder(bool on) { showBorder_ = on; Repaint(); }
void TCustomTool::SetTransparent(bool on) { transparent_ = on; Repaint(); }
void TCustomTool::SetWordWrap(bool on) { wordWrap_ = on; Repaint(); }
void TCustomTool::SetAutoSpace(bool on) { autoSpace_ = on; Repaint(); }
void TCustomTool::SetCaption(const QString& caption) { caption_ = caption; Repaint(); }
void TCustomTool::SetSelected(TSelectState state) { selected_ = state; Repaint(); }

void TCustomTool::SetAlignment(int alignment)
{
    // An out-of-range value returns before Repaint, so nothing is redrawn.
    if (alignment < 0 || alignment > 8)
        return;
    alignment_ = alignment;
    Repaint();
}

static bool isVertical(TRotation angle) { return angle == r090 || angle == r270; }

void TCustomTool::SetAngle(TRotation angle)
{
    if (angle < rNone || angle > r270)
        return;
    // Only a turn between horizontal and vertical moves the box; rNone to r180 keeps it. For
    // example, left 0, top 0, 100×30 turning to r090 gives top 0+15-50=-35, left 0+50-15=35 and
    // size 30×100, with the centre still at (50,15). The sums are done in long long and clamped,
    // because boxes can sit at the ends of the int range.
    if (isVertical(angle) != isVertical(angle_)) {
        const auto clampToInt = [](long long v) {
            return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
        };
        const int top = clampToInt(static_cast<long long>(top_) + height_ / 2 - width_ / 2);
        const int left = clampToInt(static_cast<long long>(left_) + width_ / 2 - height_ / 2);
        SetBounds(left, top, height_, width_);
    }
    angle_ = angle;
    Repaint();
}

void TCustomTool::SetScale(double scale)
{
    // Zero is replaced here because the stored scale becomes the divisor on the next call.
    if (scale == 0)
        scale = 1;
    const double old = scale_;
    // In doubles throughout: boxes read from a template may sit at the ends of the int range.
    const auto position = [&](int v) { return TruncToInt(std::trunc((v + double(kBoxMargin)) / old * scale) - kBoxMargin); };
    const auto size = [&](int v) { return TruncToInt(std::trunc((v - double(kMinBoxSize)) / old * scale) + kMinBoxSize); };
    SetBounds(position(left_), position(top_), size(width_), size(height_));
    scale_ = scale;
    Repaint();
}

void TptCustomText::SetTextSource(TTextSource source)
{
    // An unknown source is ignored and nothing is redrawn.
    if (source < tsConst || source > tsDateTime)
        return;
    textSource_ = source;
    Repaint();
}

TptText::TptText() : TptCustomText(ttText, 121, 30) {}

TptBarCode::TptBarCode() : TptCustomText(ttBarCode, 240, 120) {}

void TptBarCode::SetBarType(int type)
{
    if (type < 0 || type > 22)
        return;
    barType_ = type;
    Repaint();
}

void TptBarCode::SetBarCheck(bool on) { barCheck_ = on; Repaint(); }
void TptBarCode::SetLineColor(TColor color) { lineColor_ = color; Repaint(); }
void TptBarCode::SetShowText(bool on) { showText_ = on; Repaint(); }
void TptBarCode::SetModul(int modul) { modul_ = modul; Repaint(); }
void TptBarCode::SetZoom(double zoom) { zoom_ = zoom; Repaint(); }
void TptBarCode::SetShowTextPosition(int position) { showTextPosition_ = position; Repaint(); }

TptGrid::TptGrid()
    : TCustomTool(ttGrid, 280, 200),
      SumText(QString::fromUtf8(texts::kPageSubtotal)),
      TotalText(QString::fromUtf8(texts::kGrandTotal)),
      columns_(5)
{
    // Grids start with a border; no view hook is set yet, so the Repaint here does nothing.
    SetShowBorder(true);
}

void TptGrid::SetRowCount(int count)
{
    rowCount_ = std::clamp(count, 0, kMaxCount);
    Repaint();
}

void TptGrid::SetColCount(int count)
{
    // New columns take TptGridColumn's defaults; columns past the count are destroyed.
    columns_.resize(static_cast<size_t>(std::clamp(count, 0, kMaxCount)));
    Repaint();
}

void TptGrid::SetShowHead(bool on) { showHead_ = on; Repaint(); }
void TptGrid::SetHeadFont(const FontSpec& font) { headFont_ = font; Repaint(); }

// A bad index throws std::out_of_range from at().
TptGridColumn& TptGrid::Column(int index) { return columns_.at(static_cast<size_t>(index)); }
const TptGridColumn& TptGrid::Column(int index) const { return columns_.at(static_cast<size_t>(index)); }

TptImage::TptImage() : TCustomTool(ttImage, 121, 121) {}

void TptImage::SetPicDataSource(int source)
{
    picDataSource_ = source;
    // When the file cannot be read, the current picture stays.
    if (source == 0 && !PicFile.isEmpty())
        LoadPictureFile(PicFile);
    Repaint();
}

void TptImage::SetPicShowType(int type) { picShowType_ = type; Repaint(); }

void TptImage::SetPicture(TPicture picture)
{
    picture_ = std::move(picture);
    Repaint();
}

bool TptImage::LoadPictureFile(const QString& path)
{
    // Only plain files: a template may name any path, and a device or pipe would never end.
    if (!QFileInfo(path).isFile())
        return false;
    QImageReader reader(path);
    QImage image;
    // A file that does not decode returns false before anything is assigned.
    if (!reader.read(&image))
        return false;
    TPicture picture;
    picture.Image = std::move(image);
    // The file is opened a second time for its raw bytes, which are kept only when they are JPEG.
    // If it cannot be opened, only the decoded image is stored.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (IsJpeg(bytes))
            picture.Jpeg = std::move(bytes);
    }
    SetPicture(std::move(picture));
    return true;
}

void TptImage::Rotate(QImage& image)
{
    if (image.isNull())
        return;
    // The negative angle gives a counter-clockwise turn in Qt's y-down coordinates.
    image = image.transformed(QTransform().rotate(-90));
}

TptShape::TptShape() : TCustomTool(ttShape, 121, 30) {}

bool IsJpeg(const QByteArray& bytes)
{
    // The JPEG start-of-image marker FF D8, followed by the FF that begins the next marker.
    return bytes.startsWith("\xFF\xD8\xFF");
}

QImage DecodePicture(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image;
    // Undecodable bytes give a null QImage, which HasGraphic reports as no picture.
    if (!reader.read(&image))
        return {};
    return image;
}

std::unique_ptr<TCustomTool> CreateTool(TToolType type)
{
    switch (type) {
    case ttText: return std::make_unique<TptText>();
    case ttGrid: return std::make_unique<TptGrid>();
    case ttBarCode: return std::make_unique<TptBarCode>();
    case ttImage: return std::make_unique<TptImage>();
    case ttShape: return std::make_unique<TptShape>();
    // ttNone, and any value not listed, gives nullptr, so callers must check the result.
    case ttNone: break;
    }
    return nullptr;
}

} // namespace corlith
