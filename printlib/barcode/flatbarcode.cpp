// Properties, picture and rotation of TFlatBarcode.
#include "flatbarcode.h"

#include "common/numbers.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRectF>

#include <algorithm>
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

QImage TFlatBarcode::drawUnrotated(const QString& prepared, const std::string& lineCode)
{
    const int widths[4] = {classWidth(0), classWidth(1), classWidth(2), classWidth(3)};
    const bool ean = hasEanLayout(m_codeType);

    const QImage probe = newImage(1, 1, QImage::Format_RGB32);
    const QFontMetrics fm(m_font, &probe);
    const int border = m_borderWidth;
    const int lineTop = m_lineTop;
    const int textHeight = fm.height();
    const int margin = 2 * fm.horizontalAdvance(QStringLiteral("1")) + border / 2;
    const int x0 = ean ? margin : border;

    long long barsWidth = 0;
    for (char c : lineCode)
        barsWidth += widths[c >= 'A' ? c - 'A' : (c >= '5' ? c - '5' : c - '0')];

    const long long fullHeight = (long long)lineTop + m_lineHeight;
    const long long xEnd = x0 + barsWidth;
    long long width = 0, height = 0;
    if (!m_showText) {
        width = xEnd + border;
        height = fullHeight;
    } else if (ean) {
        width = xEnd + margin;
        height = fullHeight + textHeight / 2;
    } else {
        width = xEnd + border;
        height = fullHeight + textHeight;
    }
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide || width * height > maxPixels)
        return QImage();

    QImage img = newImage(int(width), int(height), QImage::Format_RGB32);
    if (img.isNull())
        return img;
    img.fill(m_color);

    // Bars are drawn as two pixel rows (above and beside the short PostNet bars) copied down
    // the picture: far cheaper than painting element by element.
    const int W = int(width);
    const int H0 = int(fullHeight);
    const int shortTop = H0 - H0 * 2 / 5;
    const QRgb background = m_color.rgb() | 0xff000000u;
    const QRgb ink = m_lineColor.rgb() | 0xff000000u;
    std::vector<QRgb> upper(W, background), lower(W, background);
    int x = x0;
    for (char c : lineCode) {
        const bool isShort = c >= 'A';
        const bool bar = c >= '5';
        const int w = widths[isShort ? c - 'A' : (bar ? c - '5' : c - '0')];
        if (bar) {
            for (int i = std::max(x, 0); i < std::min(x + w, W); ++i) {
                lower[i] = ink;
                if (!isShort)
                    upper[i] = ink;
            }
        }
        x += w;
    }
    // The bars run from row LineTop down; the left margin stays clear even when the
    // digit room is narrower than it; without text a LineTop band stays blank below them.
    for (int i = 0; i < std::min(W, border); ++i)
        upper[i] = lower[i] = background;
    const int barsEnd = m_showText ? H0 : H0 - lineTop;
    for (int y = lineTop; y < barsEnd; ++y) {
        const std::vector<QRgb>& row = y < shortTop ? upper : lower;
        std::memcpy(img.scanLine(y), row.data(), size_t(W) * sizeof(QRgb));
    }
    if (!m_showText)
        return img;

    QPainter p(&img);
    p.setFont(m_font);
    p.setPen(m_fontColor);
    auto drawBox = [&](int left, int right, int top, const QString& s) {
        p.fillRect(QRect(left, top, right - left, textHeight), m_color);
        const int tx = (left + right - fm.horizontalAdvance(s)) / 2;
        p.drawText(QPoint(tx, top + fm.ascent()), s);
    };
    auto drawOpaque = [&](int left, int top, const QString& s) {
        p.fillRect(QRect(left, top, fm.horizontalAdvance(s), textHeight), m_color);
        p.drawText(QPoint(left, top + fm.ascent()), s);
    };

    if (ean) {
        const int G = GuardWidth();
        const int y = H0 - textHeight / 2;
        const int leftBoxL = margin + G, leftBoxR = (W - G) / 2;
        const int rightBoxL = (W + G) / 2, rightBoxR = W - margin - G;
        const int outsideX = margin - fm.horizontalAdvance(QStringLiteral("1")) - 2;
        switch (m_codeType) {
        case TFlatColeType::EAN13:
            drawOpaque(outsideX, y, prepared.mid(0, 1));
            drawBox(leftBoxL, leftBoxR, y, prepared.mid(1, 6));
            drawBox(rightBoxL, rightBoxR, y, prepared.mid(7, 6));
            break;
        case TFlatColeType::EAN8:
            drawBox(leftBoxL, leftBoxR, y, prepared.mid(0, 4));
            drawBox(rightBoxL, rightBoxR, y, prepared.mid(4, 4));
            break;
        case TFlatColeType::UPC_A:
            drawOpaque(outsideX, y, prepared.mid(0, 1));
            drawBox(leftBoxL, leftBoxR, y, prepared.mid(1, 5));
            drawBox(rightBoxL, rightBoxR, y, prepared.mid(6, 5));
            drawBox(W - margin, W, y, prepared.mid(11, 1));
            break;
        default: // UPC-E
            drawBox(leftBoxL, rightBoxR, y, prepared.mid(0, 6));
            break;
        }
        return img;
    }

    const int tw = fm.horizontalAdvance(prepared);
    drawOpaque(tw < W ? (W - tw) / 2 : 0, H0, prepared);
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
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, picture);
    painter.restore();
    return true;
}

} // namespace corlith
