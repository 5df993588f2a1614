// Properties, picture and rotation of TFlatBarcode.
#include "flatbarcode.h"

#include "common/numbers.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <array>
#include <QRect>
#include <memory>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace corlith {

namespace {

// Fonts on the picture measure as on the 96-dpi designer screen.
constexpr int dotsPerMeter = 3780;

// Larger pictures are refused rather than half-allocated; the element then draws its box.
constexpr long long maxSide = 32767;
constexpr long long maxPixels = 16LL * 1024 * 1024;
constexpr long long maxKeptPixels = 256LL * 1024;

const TBCData typeTable[FlatColeTypeCount] = {
    {"Code InterLeaved 2.5", true}, {"Code Industrial 2.5", true}, {"Code Matrix 2.5", true},
    {"Code 39", false},             {"Code 39 Extended", false},   {"Code 128A", false},
    {"Code 128B", false},           {"Code 128C", true},           {"Code 93", false},
    {"Code 93 Extended", false},    {"Code MSI", true},            {"Code PostNet", true},
    {"Codabar", false},             {"EAN-8", true},               {"EAN-13", true},
    {"EAN-128A", false},            {"EAN-128B", false},           {"EAN-128C", true},
    {"UPC-A", true},                {"UPC-EODD", true},            {"UPC-EVEN", true},
    {"UPC-Supp2", true},            {"UPC-Supp5", true},
};

bool hasEanLayout(TFlatColeType t)
{
    return t == TFlatColeType::EAN8 || t == TFlatColeType::EAN13 || t == TFlatColeType::UPC_A
        || t == TFlatColeType::UPC_EODD || t == TFlatColeType::UPC_EVEN;
}

QImage newImage(int w, int h, QImage::Format format)
{
    QImage img(w, h, format);
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    return img;
}

// The text under the bars is put together from pictures of its characters, each drawn once per
// font and thread: a painter on every barcode picture, and the shaping of every text, cost many
// times what the bars cost. Characters beyond Latin-1 are left to the painter.
class GlyphPictures {
public:
    // The pictures of a font in a text colour over a background colour.
    static GlyphPictures& of(const QFont& font, QRgb ink, QRgb background)
    {
        // Kept until the thread ends, and not destroyed then: fonts outlive no application.
        static thread_local GlyphPictures* last = nullptr;
        if (!last || !(last->font_ == font)) {
            delete last;
            last = new GlyphPictures(font);
        }
        last->setColours(ink | 0xff000000u, background | 0xff000000u);
        return *last;
    }

    const QFontMetrics& metrics() const { return fm_; }
    int ascent() const { return ascent_; }
    int height() const { return height_; }

    // Whether every character of the text has a picture here.
    static bool serves(const QString& s)
    {
        for (const QChar c : s)
            if (c.unicode() > 0xFF)
                return false;
        return true;
    }

    // Width of a text that serves() accepts.
    int width(const QString& s)
    {
        int w = 0;
        for (const QChar c : s)
            w += glyph(c.unicode()).Advance;
        return w;
    }

    // Draws a text that serves() accepts from its baseline origin into a 32-bit picture (its
    // first pixel, bytes per line, size), clipped to it. The text lies on the background colour,
    // so each character's pixels are mixed once and copied.
    void draw(uchar* bits, qsizetype stride, int W, int H, QPoint origin, const QString& s)
    {
        int x = origin.x();
        for (const QChar c : s) {
            const Glyph& g = glyph(c.unicode());
            const int left = x + g.Left;
            const int x0 = std::max(0, -left), x1 = std::min(g.Width, W - left);
            const int top = origin.y() + g.Top;
            const int y0 = std::max(0, -top), y1 = std::min(g.Height, H - top);
            for (int gy = y0; gy < y1 && x0 < x1; ++gy) {
                const size_t row = size_t(gy) * size_t(g.Width);
                const QRgb* inked = g.Inked.data() + row;
                const QRgb* mixed = g.Mixed.data() + row;
                QRgb* line = reinterpret_cast<QRgb*>(bits + (top + gy) * stride) + left;
                // Only inked pixels are replaced, without a branch per pixel.
                for (int gx = x0; gx < x1; ++gx)
                    line[gx] = (line[gx] & ~inked[gx]) | mixed[gx];
            }
            x += g.Advance;
        }
    }

private:
    struct Glyph {
        int Advance = 0;
        // The inked part, from the pen position on the baseline: 8-bit coverage, row by row.
        int Left = 0, Top = 0, Width = 0, Height = 0;
        std::vector<uchar> Cover;
        std::vector<QRgb> Mixed;  // the text colour mixed over the background by the coverage; 0 where none
        std::vector<QRgb> Inked;  // all bits set where the coverage is not 0
        bool Made = false;
    };

    void setColours(QRgb ink, QRgb background)
    {
        if (ink == ink_ && background == background_)
            return;
        ink_ = ink;
        background_ = background;
        for (Glyph& g : glyphs_)
            if (g.Made)
                mix(g);
    }

    void mix(Glyph& g) const
    {
        g.Mixed.resize(g.Cover.size());
        g.Inked.resize(g.Cover.size());
        for (size_t i = 0; i < g.Cover.size(); ++i) {
            const int a = g.Cover[i];
            g.Inked[i] = a ? ~QRgb(0) : 0;
            if (!a) {
                g.Mixed[i] = 0;
                continue;
            }
            const auto blend = [a](int f, int b) { return (f * a + b * (255 - a) + 127) / 255; };
            g.Mixed[i] = qRgb(blend(qRed(ink_), qRed(background_)), blend(qGreen(ink_), qGreen(background_)),
                              blend(qBlue(ink_), qBlue(background_)));
        }
    }

    explicit GlyphPictures(const QFont& font)
        : font_(font), fm_(font, &probe()), ascent_(fm_.ascent()), height_(fm_.height()), pad_(std::max(2, height_))
    {
    }

    static const QImage& probe()
    {
        static thread_local const QImage image = newImage(1, 1, QImage::Format_RGB32);
        return image;
    }

    const Glyph& glyph(char16_t c)
    {
        Glyph& g = glyphs_[c & 0xFF];
        if (g.Made)
            return g;
        const QString text(QChar{c});
        g.Advance = fm_.horizontalAdvance(text);
        // Drawn once with room all round, then cut to its ink.
        const int ascent = fm_.ascent() + pad_;
        QImage picture = newImage(std::max(1, g.Advance + 2 * pad_), std::max(1, fm_.height() + 2 * pad_),
                                  QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setFont(font_);
            p.setPen(Qt::black);
            p.drawText(QPoint(pad_, ascent), text);
        }
        QRect ink;
        for (int y = 0; y < picture.height(); ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(from[x]))
                    ink |= QRect(x, y, 1, 1);
        }
        g.Left = ink.left() - pad_;
        g.Top = ink.top() - ascent;
        g.Width = ink.width();
        g.Height = ink.height();
        g.Cover.resize(size_t(g.Width) * size_t(g.Height));
        for (int y = 0; y < g.Height; ++y) {
            const QRgb* from = reinterpret_cast<const QRgb*>(picture.constScanLine(ink.top() + y)) + ink.left();
            for (int x = 0; x < g.Width; ++x)
                g.Cover[size_t(y) * size_t(g.Width) + size_t(x)] = uchar(qAlpha(from[x]));
        }
        mix(g);
        g.Made = true;
        return g;
    }

    QFont font_;
    QFontMetrics fm_;
    int ascent_;
    int height_;
    int pad_;
    QRgb ink_ = 0xff000000u;
    QRgb background_ = 0xffffffffu;
    std::array<Glyph, 256> glyphs_;
};

} // namespace

const TBCData& barcodeTypeData(TFlatColeType type) { return typeTable[int(type)]; }

bool flatColeTypeFromOrdinal(int ordinal, TFlatColeType* type)
{
    if (ordinal < 0 || ordinal >= FlatColeTypeCount)
        return false;
    *type = TFlatColeType(ordinal);
    return true;
}

TFlatBarcode::TFlatBarcode() = default;

void TFlatBarcode::setModul(int modul)
{
    if (modul >= 1 && modul <= 49)
        m_modul = modul;
}

QString TFlatBarcode::BarCode() const { return QString::fromLatin1(barcodeTypeData(m_codeType).Name); }

void TFlatBarcode::applyRatioRule()
{
    switch (m_codeType) {
    case TFlatColeType::Code25IL:
    case TFlatColeType::Code25IT:
    case TFlatColeType::Code39:
    case TFlatColeType::Code39Ext:
    case TFlatColeType::Codabar:
    case TFlatColeType::EAN8:
    case TFlatColeType::EAN13:
    case TFlatColeType::UPC_A:
    case TFlatColeType::UPC_EODD:
    case TFlatColeType::UPC_EVEN:
    case TFlatColeType::UPC_S2:
    case TFlatColeType::UPC_S5:
        if (m_ratio != 2.0)
            m_ratio = 2.0;
        break;
    case TFlatColeType::Code25Mx:
        if (m_ratio < 2.25 || std::isnan(m_ratio))
            m_ratio = 2.25;
        else if (m_ratio > 3.0)
            m_ratio = 3.0;
        break;
    default:
        break;
    }
}

int TFlatBarcode::classWidth(int widthClass)
{
    applyRatioRule();
    if (widthClass <= 0)
        return m_modul;
    // A ratio that makes no width (negative, not a number, absurdly large) draws nothing
    // rather than overflowing.
    double wide = num::roundHalfEven(m_modul * m_ratio);
    if (!(wide >= 0))
        wide = 0;
    if (wide > 4096)
        wide = 4096;
    const int w1 = int(wide);
    switch (widthClass) {
    case 1: return w1;
    case 2: return w1 * 3 / 2;
    default: return w1 * 2;
    }
}

namespace {

// Where the parts of one symbol's picture lie, in pixels.
struct SymbolLayout {
    int Widths[4];  // of width classes 0..3
    int X0;         // left of the first element
    int Border;
    int LineTop;
    int FullHeight; // LineTop + the bars' height: the text below the bars starts here
    int W;
    int H;
};

int widthOf(const int (&widths)[4], char element)
{
    return widths[element >= 'A' ? element - 'A' : (element >= '5' ? element - '5' : element - '0')];
}

// A W x H picture to draw over. This thread's previous one is drawn over when nobody holds it any
// more and its size fits: labels print many symbols of one size, and a new picture costs its
// allocation and a cold fill. Only small pictures are kept.
QImage& pictureToDrawOver(int W, int H, QImage& fresh)
{
    static thread_local QImage spare;
    if ((long long)W * H > maxKeptPixels) {
        fresh = newImage(W, H, QImage::Format_RGB32);
        return fresh;
    }
    if (spare.width() != W || spare.height() != H || !spare.isDetached())
        spare = newImage(W, H, QImage::Format_RGB32);
    return spare;
}

// Bars are drawn as one pixel row, and one beside the short PostNet bars, copied down the
// picture: far cheaper than painting element by element. The bars run from row LineTop down; the
// left margin stays clear even when the digit room is narrower than it; without text a LineTop
// band stays blank below them. Every other row is background.
void drawBars(QImage& img, const SymbolLayout& L, const std::string& lineCode, bool showText, QRgb background,
              QRgb ink)
{
    const int W = L.W, H = L.H;
    uchar* const bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    const auto row = [&](int y) { return reinterpret_cast<QRgb*>(bits + y * stride); };
    const int H0 = L.FullHeight;
    const int shortTop = H0 - H0 * 2 / 5;
    const int barsEnd = std::min(showText ? H0 : H0 - L.LineTop, H);
    const int barsTop = std::min(L.LineTop, H);
    for (int y = 0; y < barsTop; ++y)
        std::fill_n(row(y), W, background);
    for (int y = std::max(barsEnd, barsTop); y < H; ++y)
        std::fill_n(row(y), W, background);
    if (barsTop >= barsEnd)
        return;
    // The row above the short bars' tops (all bars) and the row below (short bars too).
    std::vector<QRgb> lowerRow;
    QRgb* upper = row(barsTop);
    std::fill_n(upper, W, background);
    bool hasShort = false;
    int x = L.X0;
    for (char c : lineCode) {
        const bool isShort = c >= 'A';
        const int w = widthOf(L.Widths, c);
        if (c >= '5' && !isShort)
            std::fill(upper + std::clamp(x, 0, W), upper + std::clamp(x + w, 0, W), ink);
        hasShort = hasShort || isShort;
        x += w;
    }
    std::fill_n(upper, std::min(W, L.Border), background);
    const QRgb* lower = upper;
    if (hasShort) {
        lowerRow.assign(upper, upper + W);
        x = L.X0;
        for (char c : lineCode) {
            const int w = widthOf(L.Widths, c);
            if (c >= 'A')
                std::fill(lowerRow.begin() + std::clamp(x, 0, W), lowerRow.begin() + std::clamp(x + w, 0, W), ink);
            x += w;
        }
        std::fill_n(lowerRow.begin(), std::min(W, L.Border), background);
        lower = lowerRow.data();
    }
    // The upper row is made in the first bar row, which the lower one replaces when the short
    // bars' tops lie above it.
    for (int y = barsTop; y < barsEnd; ++y) {
        const QRgb* from = y < shortTop ? upper : lower;
        if (from != row(y))
            std::memcpy(row(y), from, size_t(W) * sizeof(QRgb));
    }
}

// Pieces of text on a symbol's picture. Each clears its box to the background, then is drawn from
// the pictures of its characters (or by a painter, for characters they do not serve).
class SymbolText {
public:
    SymbolText(QImage& img, GlyphPictures& glyphs, const QFont& font, const QColor& color, QRgb background)
        : img_(img), bits_(img.bits()), stride_(img.bytesPerLine()), glyphs_(glyphs), font_(font), color_(color),
          background_(background)
    {
    }

    int advance(const QString& s) const
    {
        return GlyphPictures::serves(s) ? glyphs_.width(s) : glyphs_.metrics().horizontalAdvance(s);
    }
    // Centred between left and right.
    void box(int left, int right, int top, const QString& s)
    {
        fill(left, top, right - left);
        draw(QPoint((left + right - advance(s)) / 2, top + glyphs_.ascent()), s);
    }
    // From left, over a background as wide as the text.
    void opaque(int left, int top, const QString& s)
    {
        fill(left, top, advance(s));
        draw(QPoint(left, top + glyphs_.ascent()), s);
    }

private:
    QRgb* row(int y) const { return reinterpret_cast<QRgb*>(bits_ + y * stride_); }
    void fill(int left, int top, int w)
    {
        const int l = std::max(left, 0), r = std::min(left + w, img_.width());
        for (int y = std::max(top, 0); y < std::min(top + glyphs_.height(), img_.height()) && l < r; ++y)
            std::fill(row(y) + l, row(y) + r, background_);
    }
    void draw(QPoint origin, const QString& s)
    {
        if (GlyphPictures::serves(s)) {
            glyphs_.draw(bits_, stride_, img_.width(), img_.height(), origin, s);
            return;
        }
        if (!painter_) {
            painter_ = std::make_unique<QPainter>(&img_);
            painter_->setFont(font_);
            painter_->setPen(color_);
        }
        painter_->drawText(origin, s);
    }

    QImage& img_;
    uchar* const bits_;
    const qsizetype stride_;
    GlyphPictures& glyphs_;
    const QFont& font_;
    const QColor& color_;
    QRgb background_;
    std::unique_ptr<QPainter> painter_;
};

// The digits of an EAN or UPC symbol: in boxes between its guards, the first (and UPC-A's last)
// outside them.
void drawEanDigits(SymbolText& text, TFlatColeType type, const QString& prepared, int W, int y, int margin, int one,
                   int guard)
{
    const int leftBoxL = margin + guard, leftBoxR = (W - guard) / 2;
    const int rightBoxL = (W + guard) / 2, rightBoxR = W - margin - guard;
    const int outsideX = margin - one - 2;
    switch (type) {
    case TFlatColeType::EAN13:
        text.opaque(outsideX, y, prepared.mid(0, 1));
        text.box(leftBoxL, leftBoxR, y, prepared.mid(1, 6));
        text.box(rightBoxL, rightBoxR, y, prepared.mid(7, 6));
        break;
    case TFlatColeType::EAN8:
        text.box(leftBoxL, leftBoxR, y, prepared.mid(0, 4));
        text.box(rightBoxL, rightBoxR, y, prepared.mid(4, 4));
        break;
    case TFlatColeType::UPC_A:
        text.opaque(outsideX, y, prepared.mid(0, 1));
        text.box(leftBoxL, leftBoxR, y, prepared.mid(1, 5));
        text.box(rightBoxL, rightBoxR, y, prepared.mid(6, 5));
        text.box(W - margin, W, y, prepared.mid(11, 1));
        break;
    default: // UPC-E
        text.box(leftBoxL, rightBoxR, y, prepared.mid(0, 6));
        break;
    }
}

} // namespace

QImage TFlatBarcode::drawUnrotated(const QString& prepared, const std::string& lineCode)
{
    const bool ean = hasEanLayout(m_codeType);
    GlyphPictures& glyphs = GlyphPictures::of(m_font, m_fontColor.rgb(), m_color.rgb());
    const int textHeight = glyphs.height();
    const int one = glyphs.width(QStringLiteral("1"));

    SymbolLayout L{{classWidth(0), classWidth(1), classWidth(2), classWidth(3)}, 0, m_borderWidth, m_lineTop, 0, 0, 0};
    const int margin = 2 * one + L.Border / 2;
    L.X0 = ean ? margin : L.Border;
    long long barsWidth = 0;
    for (char c : lineCode)
        barsWidth += widthOf(L.Widths, c);
    const long long fullHeight = (long long)L.LineTop + m_lineHeight;
    const long long xEnd = L.X0 + barsWidth;
    long long width = 0, height = 0;
    if (!m_showText) {
        width = xEnd + L.Border;
        height = fullHeight;
    } else if (ean) {
        width = xEnd + margin;
        height = fullHeight + textHeight / 2;
    } else {
        width = xEnd + L.Border;
        height = fullHeight + textHeight;
    }
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide || width * height > maxPixels)
        return QImage();
    L.W = int(width);
    L.H = int(height);
    L.FullHeight = int(fullHeight);

    // Every pixel is written below.
    QImage fresh;
    QImage& img = pictureToDrawOver(L.W, L.H, fresh);
    if (img.isNull())
        return img;
    const QRgb background = m_color.rgb() | 0xff000000u;
    drawBars(img, L, lineCode, m_showText, background, m_lineColor.rgb() | 0xff000000u);
    if (!m_showText)
        return img;

    SymbolText text(img, glyphs, m_font, m_fontColor, background);
    if (ean) {
        drawEanDigits(text, m_codeType, prepared, L.W, L.FullHeight - textHeight / 2, margin, one, GuardWidth());
    } else {
        const int tw = text.advance(prepared);
        text.opaque(tw < L.W ? (L.W - tw) / 2 : 0, L.FullHeight, prepared);
    }
    return img;
}

QImage TFlatBarcode::rotated(const QImage& src, TFlatRotation rotation)
{
    if (rotation == TFlatRotation::raNone || src.isNull())
        return src;
    const QImage s = src.format() == QImage::Format_RGB32 || src.format() == QImage::Format_ARGB32_Premultiplied
                         ? src
                         : src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int W = s.width(), H = s.height();
    const bool quarter = rotation != TFlatRotation::ra180;
    QImage d = newImage(quarter ? H : W, quarter ? W : H, s.format());
    if (d.isNull())
        return d;
    for (int y = 0; y < H; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(s.constScanLine(y));
        for (int x = 0; x < W; ++x) {
            int dx = 0, dy = 0;
            switch (rotation) {
            case TFlatRotation::ra090: dx = y; dy = W - 1 - x; break;
            case TFlatRotation::ra180: dx = W - 1 - x; dy = H - 1 - y; break;
            default: dx = H - 1 - y; dy = x; break;
            }
            reinterpret_cast<QRgb*>(d.scanLine(dy))[dx] = line[x];
        }
    }
    return d;
}

BarcodeStatus TFlatBarcode::RenderBitmap()
{
    m_bitmap = QImage();
    m_error.clear();
    const QString prepared = PrepareText();
    std::string lineCode;
    const BarcodeStatus status = MakeLineCode(prepared, &lineCode);
    if (status == BarcodeStatus::Code93BadData) {
        m_error = QStringLiteral("%1:Code93 bad Data <%2>").arg(QStringLiteral("TFlatBarcode"), prepared);
        return status;
    }
    const QImage picture = drawUnrotated(prepared, lineCode);
    if (picture.isNull()) {
        m_error = QStringLiteral("TFlatBarcode: picture too large");
        return BarcodeStatus::PictureTooLarge;
    }
    m_bitmap = rotated(picture, m_rotate);
    return BarcodeStatus::Ok;
}

BarcodeStatus TFlatBarcode::DrawMap(QImage& bmp)
{
    bmp = QImage();
    try {
        const BarcodeStatus status = RenderBitmap();
        if (status != BarcodeStatus::Ok)
            return status;
        if (m_autoSize) {
            m_width = m_bitmap.width();
            m_height = m_bitmap.height();
        }
        if (m_transparent) {
            // The background colour is the transparent one, as a corner pixel always holds it.
            QImage t = m_bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            const QRgb key = m_color.rgb() | 0xff000000u;
            for (int y = 0; y < t.height(); ++y) {
                QRgb* line = reinterpret_cast<QRgb*>(t.scanLine(y));
                for (int x = 0; x < t.width(); ++x)
                    if ((line[x] | 0xff000000u) == key)
                        line[x] = 0;
            }
            m_bitmap = t;
        }
        bmp = m_bitmap;
        return BarcodeStatus::Ok;
    } catch (const std::bad_alloc&) {
        m_bitmap = QImage();
        m_error = QStringLiteral("TFlatBarcode: picture too large");
        return BarcodeStatus::PictureTooLarge;
    }
}

QImage TFlatBarcode::renderStretched(const QSize& size)
{
    QImage picture;
    if (DrawMap(picture) != BarcodeStatus::Ok || size.isEmpty())
        return QImage();
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool TFlatBarcode::paintStretched(QPainter& painter, const QRectF& target)
{
    QImage picture;
    if (DrawMap(picture) != BarcodeStatus::Ok)
        return false;
    // The bars keep their edges: no smoothing, and the painter is left as it was.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    if (smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, picture);
    if (smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    return true;
}

} // namespace corlith
