// The picture of the barcode: bar widths and heights, blank bands, the text and EAN/UPC digit
// boxes under the bars, transparency, quarter turns and stretching into an element.
#include "barcodetestutil.h"
#include "flatbarcode.h"
#include "testsupport.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

#include <set>

using corlith::BarcodeStatus;
using corlith::TFlatBarcode;
using corlith::TFlatColeType;
using corlith::TFlatRotation;
using T = corlith::TFlatColeType;

// Registers the symbology enum with Qt's meta-type system so that QTest::addColumn and QFETCH can
// carry it through the data-driven rows below.
Q_DECLARE_METATYPE(corlith::TFlatColeType)

namespace {

const QRgb black = qRgb(0, 0, 0);
const QRgb white = qRgb(255, 255, 255);

// Masks off the alpha byte so that a pixel counts as black by its colour alone, whether the
// picture is opaque or carries alpha.
bool isBlack(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xffffff) == (black & 0xffffff); }
bool isWhite(const QImage& img, int x, int y) { return (img.pixel(x, y) & 0xffffff) == (white & 0xffffff); }
// Glyphs are drawn in red, so that text and bars can be told apart.
bool isText(const QImage& img, int x, int y)
{
    // With pure red glyphs on white, anti-aliased edges such as (255, 200, 200) still pass, since
    // red leads by 55. Black, white and yellow (255, 255, 0) bars or backgrounds fail, because red
    // never leads green by more than 40 there.
    const QRgb p = img.pixel(x, y);
    return qRed(p) > qGreen(p) + 40 && qRed(p) > qBlue(p) + 40;
}

// A 1x1 probe image at 3780 dots per metre, about 96 dpi, built once because it is static. The
// expected sizes in the tests are derived from the pinned application font as measured at that
// resolution.
QFontMetrics metrics()
{
    static QImage probe = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return QFontMetrics(QGuiApplication::font(), &probe);
}

// Sets the font colour to red so isText can find glyphs. On a failed status it only logs
// errorString and returns whatever image DrawMap left, null or not. Converting to RGB32 makes
// every pixel opaque, so later comparisons ignore alpha.
QImage render(TFlatBarcode& bc)
{
    bc.setFontColor(QColor(255, 0, 0));
    QImage img;
    const BarcodeStatus status = bc.DrawMap(img);
    if (status != BarcodeStatus::Ok)
        qWarning() << bc.errorString();
    return img.convertToFormat(QImage::Format_RGB32);
}

// Bar/space runs of one row from the first bar to the last, one character per pixel.
std::string rowPattern(const QImage& img, int y)
{
    // One character per column, '1' for black. For example, a row of "0011010" yields "1101", and
    // a row with no black at all yields an empty string.
    std::string s;
    for (int x = 0; x < img.width(); ++x)
        s += isBlack(img, x, y) ? '1' : '0';
    const auto first = s.find('1');
    const auto last = s.rfind('1');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

// The line code in pixels, from the first bar to the last.
std::string pixels(TFlatBarcode& bc, const std::string& lineCode)
{
    // Each line-code character becomes classWidth(widthClassOf(c)) copies of '1' for a bar or '0'
    // for a space. Trailing and leading space are then cut so that the result lines up with
    // rowPattern.
    std::string out;
    for (char c : lineCode)
        out += std::string(bc.classWidth(bartest::widthClassOf(c)), bartest::isBar(c) ? '1' : '0');
    out = bartest::stripTrailingSpace(out);
    return out.substr(out.find('1'));
}

// Returns -1 when the row holds no black pixel.
int firstBarColumn(const QImage& img, int y)
{
    for (int x = 0; x < img.width(); ++x)
        if (isBlack(img, x, y))
            return x;
    return -1;
}

} // namespace

class TestBarcodeRendering : public QObject {
    Q_OBJECT

private slots:
    // The font is pinned before any test runs, so that the metrics() values match what the barcode
    // measures when it lays out its text.
    void initTestCase() { testsupport::pinFont(); }

    void aNewControlDrawsEan13OfItsDefaultText();
    void barsFollowTheLineCodeAtEveryModul_data();
    void barsFollowTheLineCodeAtEveryModul();
    void hiddenTextLeavesBlankBandsAboveAndBelowTheBars_data();
    void hiddenTextLeavesBlankBandsAboveAndBelowTheBars();
    void postNetShortBarsShareTheBottomEdge();
    void eanDigitBoxesCutTheDataBarsButNotTheGuards_data();
    void eanDigitBoxesCutTheDataBarsButNotTheGuards();
    void otherSymbologiesCentreThePreparedTextUnderTheBars();
    void fullAsciiSymbolsShowTheConvertedText();
    void textWiderThanThePictureStartsAtTheLeftEdge();
    void quarterTurnsMovePixelsAsDocumented_data();
    void quarterTurnsMovePixelsAsDocumented();
    void fourQuarterTurnsGiveBackThePicture_data();
    void fourQuarterTurnsGiveBackThePicture();
    void transparentClearsTheBackgroundColourOnly();
    void autoSizeTakesThePictureSize();
    void ratioReadsBackAsDrawn();
    void stretchingKeepsHardBarEdges();
    void aFailedRenderingPaintsNothing();
    void picturesOfOneSizeNeitherShareNorKeepPixels_data();
    void picturesOfOneSizeNeitherShareNorKeepPixels();
};

// A default-constructed control must draw EAN-13 without any setup. Its prepared text and picture
// size serve as a baseline for the EAN layout.
void TestBarcodeRendering::aNewControlDrawsEan13OfItsDefaultText()
{
    TFlatBarcode bc;
    const QImage img = render(bc);
    QVERIFY(!img.isNull());
    QCOMPARE(bc.PrepareText(), QStringLiteral("0123456700000"));
    // 95 modules between the digit margins on both sides.
    const QFontMetrics fm = metrics();
    // Digit margin: two digit advances plus 5/2, which is 2 in integer division. With an advance
    // of 7 this gives L = 16, so the width is 16 + 95 + 16 = 127.
    const int L = 2 * fm.horizontalAdvance(QStringLiteral("1")) + 5 / 2;
    QCOMPARE(img.width(), L + 95 + L);
    // The height is the 40-pixel bar area plus half a font height, where the EAN digit boxes hang
    // below the bars.
    QCOMPARE(img.height(), 40 + fm.height() / 2);
    // At the default module width each of the 95 modules is one pixel, so the bar run on row 5
    // spans exactly 95 columns.
    QCOMPARE(rowPattern(img, 5).size(), size_t(95));
    QCOMPARE(firstBarColumn(img, 5), L);
}

void TestBarcodeRendering::barsFollowTheLineCodeAtEveryModul_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modul");
    QTest::addColumn<bool>("showText");
    // There are 22 samples; with 3 module widths and 2 text settings each, this gives 132 rows,
    // named after barcodeTypeData(type).Name.
    const struct { T type; const char* text; } samples[] = {
        {T::Code25IL, "123456"}, {T::Code25IT, "123"}, {T::Code25Mx, "123"}, {T::Code39, "AB-1"},
        {T::Code39Ext, "ab"}, {T::Code128A, "AB"}, {T::Code128B, "Ab"}, {T::Code128C, "1234"},
        {T::Code93, "TEST93"}, {T::Code93Ext, "a"}, {T::CodeMSI, "1234"}, {T::Codabar, "1-2"},
        {T::EAN8, "1234567"}, {T::EAN13, "400638133393"}, {T::EAN128A, "12"}, {T::EAN128B, "12"},
        {T::EAN128C, "1234"}, {T::UPC_A, "03600029145"}, {T::UPC_EODD, "654321"}, {T::UPC_EVEN, "654321"},
        {T::UPC_S2, "34"}, {T::UPC_S5, "52495"},
    };
    for (const auto& s : samples)
        for (int modul : {1, 2, 3})
            for (bool show : {true, false})
                QTest::addRow("%s %s modul %d%s", corlith::barcodeTypeData(s.type).Name, s.text, modul,
                              show ? "" : " no text")
                    << s.type << QString::fromLatin1(s.text) << modul << show;
}

void TestBarcodeRendering::barsFollowTheLineCodeAtEveryModul()
{
    QFETCH(TFlatColeType, type);
    QFETCH(QString, text);
    QFETCH(int, modul);
    QFETCH(bool, showText);
    // The text setting is varied to show that the bar row above the text band is the same whether
    // or not text is drawn.
    auto bc = bartest::make(type, text);
    bc.setModul(modul);
    bc.setShowText(showText);
    const QImage img = render(bc);
    QVERIFY(!img.isNull());
    const std::string expected = pixels(bc, bartest::lineCodeOf(bc));
    // Row 5 is the first bar row and lies above every digit box.
    QCOMPARE(QString::fromStdString(rowPattern(img, 5)), QString::fromStdString(expected));
    // The pixel just above the first bar must be blank, so row 5 really is where the bars begin.
    QVERIFY(!isBlack(img, firstBarColumn(img, 5), 4));
}

void TestBarcodeRendering::hiddenTextLeavesBlankBandsAboveAndBelowTheBars_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addRow("Code 128B") << T::Code128B;
    QTest::addRow("EAN-13") << T::EAN13;
    QTest::addRow("2 of 5 interleaved") << T::Code25IL;
}

void TestBarcodeRendering::hiddenTextLeavesBlankBandsAboveAndBelowTheBars()
{
    QFETCH(TFlatColeType, type);
    // With the text hidden, the picture is exactly 40 rows high, and every type in the data shares
    // the same vertical layout.
    auto bc = bartest::make(type, "1234");
    bc.setShowText(false);
    const QImage img = render(bc);
    QCOMPARE(img.height(), 40);
    const int x = firstBarColumn(img, 20);
    QVERIFY(x > 0);
    for (int y = 0; y < 40; ++y)
        QVERIFY2(isBlack(img, x, y) == (y >= 5 && y < 35), qPrintable(QString::number(y)));
    // Right margin: BorderWidth past the last element.
    const std::string modules = bartest::modules(bartest::lineCodeOf(bc));
    QCOMPARE(img.width(), x + int(modules.size()) + 5);
}

void TestBarcodeRendering::postNetShortBarsShareTheBottomEdge()
{
    auto bc = bartest::make(T::PostNet, "1");
    const QImage img = render(bc);
    const std::string lc = bartest::lineCodeOf(bc);
    // Characters from 'A' upward mark short bars; the test relies on this when it picks each bar's
    // top row.
    QCOMPARE(QString::fromStdString(lc), QStringLiteral("51" "A1A1A15151" "5"));
    // The short-bar top is 40 - 40*2/5 = 40 - 16 = 24. Tall bars start at row 5. Both kinds end on
    // row 39, so they share the bottom edge.
    const int H0 = 40, shortTop = H0 - H0 * 2 / 5;
    // The walk starts at the 5-pixel left border. Each element is widthClassOf + 1 pixels wide, so
    // width class 0 is a single pixel.
    int x = 5;
    for (char c : lc) {
        const int w = bartest::widthClassOf(c) + 1;
        if (bartest::isBar(c)) {
            const int top = c >= 'A' ? shortTop : 5;
            for (int y = 0; y < img.height(); ++y)
                QVERIFY2(isBlack(img, x, y) == (y >= top && y < H0), qPrintable(QStringLiteral("x %1 y %2").arg(x).arg(y)));
        }
        x += w;
    }
}

// digitLeft and digitRight say whether a digit sits in the margin outside the start or end guard.
// EAN-13 has one on the left, UPC-A on both sides, and EAN-8 and UPC-E on neither.
void TestBarcodeRendering::eanDigitBoxesCutTheDataBarsButNotTheGuards_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("modul");
    QTest::addColumn<bool>("digitLeft");
    QTest::addColumn<bool>("digitRight");
    for (int modul : {1, 2}) {
        QTest::addRow("EAN-13 modul %d", modul) << T::EAN13 << "400638133393" << modul << true << false;
        QTest::addRow("EAN-8 modul %d", modul) << T::EAN8 << "1234567" << modul << false << false;
        QTest::addRow("UPC-A modul %d", modul) << T::UPC_A << "03600029145" << modul << true << true;
        QTest::addRow("UPC-E modul %d", modul) << T::UPC_EODD << "654321" << modul << false << false;
    }
}

void TestBarcodeRendering::eanDigitBoxesCutTheDataBarsButNotTheGuards()
{
    QFETCH(TFlatColeType, type);
    QFETCH(QString, text);
    QFETCH(int, modul);
    QFETCH(bool, digitLeft);
    QFETCH(bool, digitRight);
    auto bc = bartest::make(type, text);
    bc.setModul(modul);
    const QImage img = render(bc);
    const QFontMetrics fm = metrics();
    // 5/2 in the default test is the same 2; G is the 3-module width of the start and end guards.
    const int L = 2 * fm.horizontalAdvance(QStringLiteral("1")) + 2;
    const int W = img.width(), G = 3 * modul, H0 = 40;
    // The digit boxes begin half a font height above the bottom of the bars, which is also how far
    // the picture extends below them.
    const int y = H0 - fm.height() / 2;
    QCOMPARE(img.height(), H0 + fm.height() / 2);

    // Boxes: no bar pixel from y down, and digits inside.
    QList<QPair<int, int>> boxes;
    // UPC-E has no centre guard, so it gets a single box between the outer guards. The others get
    // two boxes that stop short of the centre. For example, with W = 127, L = 16 and G = 3, the
    // boxes span 19..61 and 65..107.
    if (type == T::UPC_EODD)
        boxes << qMakePair(L + G, W - L - G);
    else
        boxes << qMakePair(L + G, (W - G) / 2) << qMakePair((W + G) / 2, W - L - G);
    for (const auto& box : boxes) {
        bool digits = false;
        for (int x = box.first; x < box.second; ++x)
            for (int row = y; row < img.height(); ++row) {
                QVERIFY2(!isBlack(img, x, row), qPrintable(QStringLiteral("bar at %1,%2").arg(x).arg(row)));
                // Each box must contain at least one glyph pixel, which shows the digits are drawn
                // inside it.
                digits = digits || isText(img, x, row);
            }
        QVERIFY(digits);
    }
    // The start guard runs to the bottom of the bars, beside the box.
    for (int row = 5; row < H0; ++row)
        QVERIFY(isBlack(img, L, row));
    // Row 40 is below the bars, so the guard ends exactly at the 40-pixel bar height and not in
    // the text band.
    QVERIFY(!isBlack(img, L, H0));
    if (type != T::UPC_EODD) {
        // First bar of the centre guard: 46 modules in (EAN-13/UPC-A), 32 (EAN-8).
        const int centre = L + modul * (type == T::EAN8 ? 32 : 46);
        for (int row = 5; row < H0; ++row)
            QVERIFY2(isBlack(img, centre, row), qPrintable(QString::number(row)));
    }
    auto textIn = [&](int x0, int x1) {
        // Clamped to the picture so that margin ranges at either edge stay in bounds.
        for (int x = std::max(0, x0); x < std::min(W, x1); ++x)
            for (int row = y; row < img.height(); ++row)
                if (isText(img, x, row))
                    return true;
        return false;
    };
    QCOMPARE(textIn(0, L), digitLeft);
    QCOMPARE(textIn(W - L, W), digitRight);
}

void TestBarcodeRendering::otherSymbologiesCentreThePreparedTextUnderTheBars()
{
    // The lower-case input is expected to be shown as "ABC", the prepared text, under the bars.
    auto bc = bartest::make(T::Code39, "abc");
    const QImage img = render(bc);
    const QFontMetrics fm = metrics();
    // Other symbologies add a full font height below the bars, unlike the half height used for EAN
    // digit boxes.
    QCOMPARE(img.height(), 40 + fm.height());
    int minX = img.width(), maxX = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (isText(img, x, y)) {
                QVERIFY(y >= 40);
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    const int tw = fm.horizontalAdvance(QStringLiteral("ABC"));
    // Centred text starts at (picture width - text width) / 2; every glyph pixel must fall inside
    // that span.
    const int left = (img.width() - tw) / 2;
    QVERIFY2(minX >= left && maxX < left + tw, qPrintable(QStringLiteral("%1..%2 in %3+%4").arg(minX).arg(maxX).arg(left).arg(tw)));
    // The bars end where the text band starts.
    const int x = firstBarColumn(img, 20);
    QVERIFY(isBlack(img, x, 39));
    QVERIFY(!isBlack(img, x, 40));
}

void TestBarcodeRendering::fullAsciiSymbolsShowTheConvertedText()
{
    auto ext39 = bartest::make(T::Code39Ext, "ab");
    auto plain39 = bartest::make(T::Code39, "+A+B");
    // Whole pictures, text included, are compared. The full-ASCII variant must produce the same
    // bars and the same shown text as the plain symbology given the converted input.
    QCOMPARE(render(ext39), render(plain39));
    auto ext93 = bartest::make(T::Code93Ext, "a");
    auto plain93 = bartest::make(T::Code93, "}A");
    QCOMPARE(render(ext93), render(plain93));
}

void TestBarcodeRendering::textWiderThanThePictureStartsAtTheLeftEdge()
{
    auto bc = bartest::make(T::Code128B, "WWW");
    QFont big = QGuiApplication::font();
    // A 40-point font makes "WWW" wider than the picture. The text is then expected to start left
    // of the 5-pixel border instead of being centred off the left edge.
    big.setPointSize(40);
    bc.setFont(big);
    const QImage img = render(bc);
    int minX = img.width();
    for (int y = 40; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (isText(img, x, y))
                minX = std::min(minX, x);
    QVERIFY2(minX < 5, qPrintable(QString::number(minX)));
}

void TestBarcodeRendering::quarterTurnsMovePixelsAsDocumented_data()
{
    QTest::addColumn<TFlatRotation>("rotation");
    QTest::addRow("none") << TFlatRotation::raNone;
    QTest::addRow("quarter counter-clockwise") << TFlatRotation::ra090;
    QTest::addRow("half") << TFlatRotation::ra180;
    QTest::addRow("quarter clockwise") << TFlatRotation::ra270;
}

void TestBarcodeRendering::quarterTurnsMovePixelsAsDocumented()
{
    QFETCH(TFlatRotation, rotation);
    // Every pixel of the 3x2 source gets a distinct colour from its x and y, so each one can be
    // traced to its destination after the turn.
    const int W = 3, H = 2;
    QImage src(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            src.setPixel(x, y, qRgb(x * 40, y * 40, 7));
    const QImage d = TFlatBarcode::rotated(src, rotation);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            QPoint to;
            switch (rotation) {
            case TFlatRotation::raNone: to = QPoint(x, y); break;
            // ra090 turns counter-clockwise. For example, source (0,0) lands at (0,2), the
            // bottom-left of the 2x3 result.
            case TFlatRotation::ra090: to = QPoint(y, W - 1 - x); break;
            case TFlatRotation::ra180: to = QPoint(W - 1 - x, H - 1 - y); break;
            case TFlatRotation::ra270: to = QPoint(H - 1 - y, x); break;
            }
            QCOMPARE(d.pixel(to), src.pixel(x, y));
        }
}

void TestBarcodeRendering::fourQuarterTurnsGiveBackThePicture_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addColumn<int>("modul");
    for (int modul : {1, 2}) {
        QTest::addRow("EAN-13 modul %d", modul) << T::EAN13 << modul;
        QTest::addRow("Code 39 modul %d", modul) << T::Code39 << modul;
        QTest::addRow("PostNet modul %d", modul) << T::PostNet << modul;
    }
}

void TestBarcodeRendering::fourQuarterTurnsGiveBackThePicture()
{
    QFETCH(TFlatColeType, type);
    QFETCH(int, modul);
    auto bc = bartest::make(type, "1234567");
    bc.setModul(modul);
    const QImage flat = render(bc);
    QImage turned = flat;
    for (int i = 0; i < 4; ++i) {
        turned = TFlatBarcode::rotated(turned, TFlatRotation::ra090);
        // After the first and third turns (i = 0, 2) the size is transposed; after the second and
        // fourth it matches the original again.
        QCOMPARE(turned.size(), i % 2 ? flat.size() : flat.size().transposed());
    }
    QCOMPARE(turned, flat);

    // The control's own turn is the same pixel map, applied to the finished picture.
    for (TFlatRotation r : {TFlatRotation::ra090, TFlatRotation::ra180, TFlatRotation::ra270}) {
        // setRotate affects the whole picture, text and margins included, so the output must equal
        // rotating the flat picture.
        bc.setRotate(r);
        QCOMPARE(render(bc), TFlatBarcode::rotated(flat, r));
    }
    // Two quarter turns make a half turn, three the clockwise quarter.
    const QImage q = TFlatBarcode::rotated(flat, TFlatRotation::ra090);
    QCOMPARE(TFlatBarcode::rotated(q, TFlatRotation::ra090), TFlatBarcode::rotated(flat, TFlatRotation::ra180));
    QCOMPARE(TFlatBarcode::rotated(TFlatBarcode::rotated(q, TFlatRotation::ra090), TFlatRotation::ra090),
             TFlatBarcode::rotated(flat, TFlatRotation::ra270));
}

// The picture is drawn with DrawMap directly rather than through render(), whose RGB32 conversion
// would throw away the alpha being checked.
void TestBarcodeRendering::transparentClearsTheBackgroundColourOnly()
{
    auto bc = bartest::make(T::Code128B, "AB");
    bc.setColor(QColor(255, 255, 0));
    bc.setTransparent(true);
    bc.setShowText(false);
    QImage img;
    QCOMPARE(bc.DrawMap(img), BarcodeStatus::Ok);
    QVERIFY(img.hasAlphaChannel());
    // Both corners hold only the yellow background, so they must come out fully transparent.
    QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(img.pixel(img.width() - 1, img.height() - 1)), 0);
    const int x = 5; // first bar of the start character
    QCOMPARE(img.pixel(x, 20), qRgba(0, 0, 0, 255));
    // Row 2 is in the blank band above the bars, which is background and so transparent, while the
    // bar below stays opaque black.
    QCOMPARE(qAlpha(img.pixel(x, 2)), 0);

    bc.setTransparent(false);
    QCOMPARE(bc.DrawMap(img), BarcodeStatus::Ok);
    // The alpha byte is forced to 0xff so that only the colour is compared; the yellow background
    // returns once transparency is off.
    QCOMPARE(img.pixel(0, 0) | 0xff000000u, qRgb(255, 255, 0));
}

void TestBarcodeRendering::autoSizeTakesThePictureSize()
{
    TFlatBarcode bc;
    bc.setAutoSize(false);
    QImage img;
    bc.DrawMap(img);
    // Without auto-size, drawing leaves the control at its 100x50 size.
    QCOMPARE(QSize(bc.Width(), bc.Height()), QSize(100, 50));
    bc.setAutoSize(true);
    bc.setRotate(TFlatRotation::ra090);
    bc.DrawMap(img);
    // With auto-size on, the control takes the size of the turned picture, which is taller than it
    // is wide.
    QCOMPARE(QSize(bc.Width(), bc.Height()), img.size());
    QVERIFY(img.height() > img.width());
}

void TestBarcodeRendering::ratioReadsBackAsDrawn()
{
    auto bc = bartest::make(T::Code39, "A");
    bc.setRatio(2.5);
    QImage img;
    bc.DrawMap(img);
    // The ratio reads back as the value actually drawn, not the 2.5 that was set. Changing the
    // symbology changes the value again, to 2.25 for Code25Mx.
    QCOMPARE(bc.Ratio(), 2.0);
    bc.setCodeType(T::Code25Mx);
    bc.DrawMap(img);
    QCOMPARE(bc.Ratio(), 2.25);
}

void TestBarcodeRendering::stretchingKeepsHardBarEdges()
{
    auto bc = bartest::make(T::Code128B, "Stretch");
    bc.setShowText(false);
    const QImage img = bc.renderStretched(QSize(333, 77));
    QCOMPARE(img.size(), QSize(333, 77));
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            colours.insert(img.pixel(x, y) | 0xff000000u);
    // Only two colours may appear after stretching to an odd size: bar and background, with no
    // blended edge pixels.
    QCOMPARE(colours.size(), size_t(2));

    QImage page(400, 100, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A fractional position and width exercise painting onto a target that does not fall on whole
    // pixels.
    QVERIFY(bc.paintStretched(p, QRectF(10.5, 10, 333.3, 77)));
    // The painter's smooth-transform hint must be the same after the call as before it.
    QVERIFY(p.renderHints() & QPainter::SmoothPixmapTransform);
    p.end();
    colours.clear();
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            colours.insert(page.pixel(x, y) | 0xff000000u);
    QVERIFY2(colours.size() <= 4, qPrintable(QString::number(colours.size()))); // edge pixels of the target only
}

void TestBarcodeRendering::aFailedRenderingPaintsNothing()
{
    // The test expects this Code93 input to be rejected.
    auto bad = bartest::make(T::Code93, "A#");
    QImage page(50, 50, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        // The scope ends the painter before the page is read back.
        QVERIFY(!bad.paintStretched(p, QRectF(0, 0, 50, 50)));
    }
    QVERIFY(bad.renderStretched(QSize(50, 50)).isNull());
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            QVERIFY(isWhite(page, x, y));

    // A picture beyond any print element's need is refused as a status, not drawn half.
    auto huge = bartest::make(T::Code128B, QString(2000, QLatin1Char('W')));
    huge.setModul(49);
    QImage img;
    // 2000 characters at module width 49 must be refused with PictureTooLarge, leaving the image
    // null.
    QCOMPARE(huge.DrawMap(img), BarcodeStatus::PictureTooLarge);
    QVERIFY(img.isNull());
    QVERIFY(!huge.errorString().isEmpty());
    huge.setText(QStringLiteral("W"));
    // A later successful draw clears the error string, so an earlier failure does not stick to the
    // control.
    QCOMPARE(huge.DrawMap(img), BarcodeStatus::Ok);
    QVERIFY(huge.errorString().isEmpty());
}

// Symbols of one size follow each other on a label page: a picture handed out keeps its pixels
// while others are drawn, and a later symbol shows nothing of an earlier one.
void TestBarcodeRendering::picturesOfOneSizeNeitherShareNorKeepPixels_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("showText");
    // lineTop is passed to setLineTop as a uint8_t; each row uses a different value.
    QTest::addColumn<int>("lineTop");
    QTest::newRow("EAN-13 with its digits") << T::EAN13 << "400638133393" << "987654321098" << true << 5;
    QTest::newRow("Code 128B with its text") << T::Code128B << "Inv/100001" << "ab.98~!x7z" << true << 0;
    QTest::newRow("PostNet without text") << T::PostNet << "12345" << "98760" << false << 9;
}

void TestBarcodeRendering::picturesOfOneSizeNeitherShareNorKeepPixels()
{
    QFETCH(TFlatColeType, type);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, showText);
    QFETCH(int, lineTop);
    // The first symbol on another background, so that any pixel left of it shows.
    const auto draw = [&](const QString& text) {
        // Each call builds a fresh control, so any pixels carried over between pictures would have
        // to come from shared storage, not from the control.
        TFlatBarcode bc = bartest::make(type, text);
        bc.setShowText(showText);
        bc.setLineTop(uint8_t(lineTop));
        bc.setFontColor(QColor(255, 0, 0));
        if (text == first)
            bc.setColor(QColor(255, 255, 0));
        QImage img;
        bc.DrawMap(img);
        return img;
    };
    // The second symbol as drawn while the first is held.
    QImage held = draw(first);
    // QImage::copy makes a deep copy, so these references cannot change along with any image that
    // shares data.
    const QImage firstPixels = held.copy();
    const QImage secondPixels = draw(second).copy();
    QCOMPARE(secondPixels.size(), firstPixels.size());
    // Two different texts must give different pictures; otherwise the comparisons below would
    // prove nothing.
    QVERIFY(secondPixels != firstPixels);
    // The held first picture must be unchanged after the second is drawn, so the two never shared
    // pixel data.
    QCOMPARE(held, firstPixels);

    // Drawn after the first is let go.
    held = QImage();
    draw(first);
    // After the first picture is released and drawn again, the second must match its earlier
    // pixels exactly, with no yellow left over from the first.
    QCOMPARE(draw(second), secondPixels);

    // A barcode keeps its own picture while others are drawn.
    TFlatBarcode keeper = bartest::make(type, first);
    keeper.setShowText(showText);
    keeper.setLineTop(uint8_t(lineTop));
    keeper.setFontColor(QColor(255, 0, 0));
    keeper.setColor(QColor(255, 255, 0));
    // The keeper is set up exactly as draw(first), so the bitmap it keeps must equal firstPixels
    // even after another symbol is drawn.
    QVERIFY(keeper.RenderBitmap() == BarcodeStatus::Ok);
    draw(second);
    QCOMPARE(keeper.Bitmap(), firstPixels);
}

// Supplies main, which sets up the application object that QGuiApplication::font in metrics()
// relies on.
QTEST_MAIN(TestBarcodeRendering)
#include "test_barcode_rendering.moc"

