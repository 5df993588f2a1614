#pragma once
// The print library's one-dimensional barcode: prepares a text for a symbology, encodes it into
// line code and draws it into a QImage. Free of widgets: the element painter (elementpaint.h),
// which the designer and the print engine share, creates one, sets it up from the element, takes
// the picture and stretches it into the element:
//
//   corlith::TFlatBarcode bc;
//   bc.setText(text); bc.setFont(font); bc.setFontColor(fontColor); bc.setLineColor(lineColor);
//   bc.setCodeType(type); bc.setChecksum(barCheck); bc.setModul(modul); bc.setShowText(show);
//   bc.setTransparent(transparent); bc.setRotate(rotation); bc.setAutoSize(false);
//   if (!bc.paintStretched(painter, elementRect)) { /* draw the element's box only */ }
//
// Colours are taken as opaque; a template's TColor is converted by the caller.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

class QPainter;
class QRectF;

namespace corlith {

// Ordinals are the numbers stored in templates ("v_barType"), in elements and in the property
// dialog's list: never reorder.
enum class TFlatColeType : uint8_t {
    Code25IL, Code25IT, Code25Mx, Code39, Code39Ext, Code128A, Code128B, Code128C,
    Code93, Code93Ext, CodeMSI, PostNet, Codabar, EAN8, EAN13, EAN128A, EAN128B, EAN128C,
    UPC_A, UPC_EODD, UPC_EVEN, UPC_S2, UPC_S5,
};
inline constexpr int FlatColeTypeCount = 23;

enum class TFlatRotation : uint8_t { raNone, ra090, ra180, ra270 };

// One row of the symbology table. `num` is descriptive only; encoding never reads it.
struct TBCData {
    const char* Name;
    bool num;
};
const TBCData& barcodeTypeData(TFlatColeType type);

// Stored number -> symbology; false for numbers outside the table.
bool flatColeTypeFromOrdinal(int ordinal, TFlatColeType* type);

enum class BarcodeStatus { Ok, Code93BadData, PictureTooLarge };

class TFlatBarcode {
public:
    TFlatBarcode();

    const QString& Text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }

    int Modul() const { return m_modul; }
    // Only 1..49 is accepted; other values leave the old one.
    void setModul(int modul);

    double Ratio() const { return m_ratio; }
    void setRatio(double ratio) { m_ratio = ratio; }

    TFlatColeType CodeType() const { return m_codeType; }
    void setCodeType(TFlatColeType type) { m_codeType = type; }

    TFlatRotation Rotate() const { return m_rotate; }
    void setRotate(TFlatRotation rotation) { m_rotate = rotation; }

    int LineHeight() const { return m_lineHeight; }
    void setLineHeight(int height) { m_lineHeight = height; }

    uint8_t LineTop() const { return m_lineTop; }
    void setLineTop(uint8_t top) { m_lineTop = top; }

    uint8_t BorderWidth() const { return m_borderWidth; }
    void setBorderWidth(uint8_t width) { m_borderWidth = width; }

    QColor LineColor() const { return m_lineColor; }
    void setLineColor(const QColor& color) { m_lineColor = color; }

    QColor Color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }

    const QFont& Font() const { return m_font; }
    void setFont(const QFont& font) { m_font = font; }
    // The colour part of the control's font: the text under the bars is drawn in it.
    QColor FontColor() const { return m_fontColor; }
    void setFontColor(const QColor& color) { m_fontColor = color; }

    bool ShowText() const { return m_showText; }
    void setShowText(bool on) { m_showText = on; }
    bool Checksum() const { return m_checksum; }
    void setChecksum(bool on) { m_checksum = on; }
    bool CheckOdd() const { return m_checkOdd; }
    void setCheckOdd(bool on) { m_checkOdd = on; }
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool on) { m_transparent = on; }
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on) { m_autoSize = on; }

    // Display name of the current symbology. A written value is kept and never read.
    QString BarCode() const;
    void setBarCode(const QString& value) { m_barCodeWritten = value; }

    // Size of the control; with AutoSize a rendering gives it the picture's size.
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Width in pixels of three class-0 elements: the guard bars beside the EAN/UPC digit boxes.
    int GuardWidth() const { return 3 * m_modul; }

    // The text as the current symbology carries it (digits kept, letters raised, check digits
    // appended, Full ASCII converted).
    QString PrepareText() const;
    // The prepared text in line code: "0"-"3" spaces, "5"-"8" bars, "A"-"D" short bars, each of
    // width class 0-3. Fails only for Code 93 data outside its 47 characters.
    BarcodeStatus MakeLineCode(const QString& prepared, std::string* lineCode) const;

    // Width in pixels of width class 0..3 for the current symbology; applies the ratio rule,
    // which rewrites Ratio.
    int classWidth(int widthClass);

    // Draws the picture into Bitmap(). On failure Bitmap() is null and errorString() says why.
    BarcodeStatus RenderBitmap();
    // Renders, applies AutoSize and Transparent, and hands out a copy of the picture.
    // Never throws: a failure is the returned status and a null image.
    BarcodeStatus DrawMap(QImage& bmp);

    // Conveniences for print elements: the picture stretched to `size` (no smoothing, so the
    // bars keep their edges), or painted stretched over `target`. A null image / false means
    // the element should draw only its box.
    QImage renderStretched(const QSize& size);
    bool paintStretched(QPainter& painter, const QRectF& target);

    const QImage& Bitmap() const { return m_bitmap; }
    const QString& errorString() const { return m_error; }

    // Module counts of a published pattern to line code: odd positions are bars, even spaces,
    // count d gives width class d - 1.
    static std::string DigitsToLineCode(std::string_view counts);
    // Pads or cuts to n digits and appends a fresh check digit (see CompleteDigits in the .cpp).
    QString CompleteDigits(const QString& digits) const;
    // Weights alternate 1,3 (firstWeightOne) or 3,1 from the left; check = (10 - sum mod 10) mod 10.
    static QString AddCheckDigit(const QString& digits, bool firstWeightOne);
    // Weights 3,9 alternating from the right; check = sum mod 10.
    static QString SupplementCheckDigit(const QString& digits);

    // Quarter turns as pixel maps: ra090 counter-clockwise, ra270 clockwise.
    static QImage rotated(const QImage& source, TFlatRotation rotation);

private:
    void applyRatioRule();
    QImage drawUnrotated(const QString& prepared, const std::string& lineCode);

    QString m_text = QStringLiteral("01234567");
    int m_modul = 1;
    double m_ratio = 2.0;
    TFlatColeType m_codeType = TFlatColeType::EAN13;
    TFlatRotation m_rotate = TFlatRotation::raNone;
    int m_lineHeight = 35;
    uint8_t m_borderWidth = 5;
    QColor m_lineColor = QColor(0, 0, 0);
    uint8_t m_lineTop = 5;
    QString m_barCodeWritten;
    QColor m_color = QColor(255, 255, 255);
    QColor m_fontColor = QColor(0, 0, 0);
    QFont m_font;
    bool m_showText = true;
    bool m_checksum = false;
    bool m_checkOdd = true;
    bool m_transparent = false;
    bool m_autoSize = true;
    int m_width = 100;
    int m_height = 50;
    QImage m_bitmap;
    QString m_error;
};

} // namespace corlith
