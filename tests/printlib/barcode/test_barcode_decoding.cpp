// Rendered symbols read back by independent decoders: ZXing-C++ in process and the zbarimg
// command. A barcode that prints but scans to other data than intended is worse than none.
#include "barcodetestutil.h"
#include "flatbarcode.h"
#include "testsupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Results as UTF-8 text (the newer form of this API).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

using corlith::BarcodeStatus;
using corlith::TFlatBarcode;
using corlith::TFlatColeType;
using T = corlith::TFlatColeType;
using ZXing::BarcodeFormat;

// Registering both enum types lets them serve as QTest data columns and be read back with QFETCH;
// the row tables below pass TFlatColeType and ZXing's BarcodeFormat this way.
Q_DECLARE_METATYPE(corlith::TFlatColeType)
Q_DECLARE_METATYPE(ZXing::BarcodeFormat)

namespace {

// How the picture reaches the reader: as drawn at 96 dpi, or stretched without smoothing to
// a printer's resolution (uneven module widths, as printing gives).
enum class Output { Screen, Printer300, Printer600 };

// Takes an Output value cast to int and indexes the array with it, so the array order must follow
// the Output enumerators; Screen gives an empty suffix, and only printed rows get a resolution in
// their name.
const char* outputName(int output)
{
    static const char* const names[] = {"", ", printed at 300 dpi", ", printed at 600 dpi"};
    return names[output];
}

// Gives a null image whenever DrawMap reports anything but Ok, and each caller checks for that
// before decoding, so a failed render fails the test instead of reaching a reader.
QImage onPage(TFlatBarcode& bc, Output output)
{
    QImage picture;
    if (bc.DrawMap(picture) != BarcodeStatus::Ok)
        return QImage();
    if (output != Output::Screen) {
        const int dpi = output == Output::Printer300 ? 300 : 600;
        // The size is scaled by dpi/96 with nearest-neighbour sampling, so no grey edges appear. A
        // 100-pixel width at 300 dpi becomes 100*300/96 = 312.5 and is rounded to a whole pixel.
        picture = picture.scaled(picture.size() * dpi / 96, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    // The element sits on a white page.
    const int margin = 40;
    // Grayscale8 keeps one byte per pixel, which is the layout zxingRead hands to ZXing as
    // luminance. The 40-pixel white margin on every side gives the readers a quiet zone around the
    // symbol.
    QImage page(picture.width() + 2 * margin, picture.height() + 2 * margin, QImage::Format_Grayscale8);
    page.fill(Qt::white);
    QPainter p(&page);
    p.drawImage(margin, margin, picture);
    return page;
}

// Carries what a reader returned: the decoded text and, when there is one, ZXing's symbology
// identifier.
struct Read {
    QString text;
    QString symbology; // ZXing's identifier ("]C1" marks GS1)
};

// Limits ZXing to the one format a row expects, so no other symbology can produce a matching text
// by chance. Rotation is tried only for the turned-symbol test.
Read zxingRead(const QImage& page, BarcodeFormat format, bool code39FullAscii, bool turned = false)
{
    // The row stride comes from bytesPerLine and not from the width, because QImage may pad each
    // row.
    ZXing::ImageView view(page.constBits(), page.width(), page.height(), ZXing::ImageFormat::Lum,
                          int(page.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    hints.setTryRotate(turned);
    // Full ASCII expansion is on only when a row asks for it; otherwise a Code 39 Ext symbol reads
    // back as its shifted text, such as "+A+B" for "ab".
    hints.setTryCode39ExtendedMode(code39FullAscii);
    // Codabar results come back without their start and stop letters, unlike zbar's result, which
    // keeps them.
    hints.setReturnCodabarStartEnd(false);
    const ZXing::Result r = ZXing::ReadBarcode(view, hints);
    // The "<nothing>" marker never equals any expected text in the tables, so an unread symbol
    // shows up as a readable mismatch.
    if (!r.isValid())
        return {QStringLiteral("<nothing>"), {}};
    return {QString::fromStdString(r.text()), QString::fromStdString(r.symbologyIdentifier())};
}

// Runs the zbarimg command on a saved PNG and returns its raw output, or a marker in angle
// brackets when saving, running or finding fails.
QString zbarRead(const QImage& page, const QStringList& settings)
{
    // Both statics live for the whole run, and the counter gives each call its own file, so one
    // page is never overwritten by the next.
    static QTemporaryDir dir;
    static int n = 0;
    const QString file = dir.filePath(QStringLiteral("symbol%1.png").arg(++n));
    if (!page.save(file))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    QStringList args{QStringLiteral("--nodbus"), QStringLiteral("--quiet"), QStringLiteral("--raw")};
    // Each setting, such as "upca.enable=1", is passed to zbarimg as its own -S option.
    for (const QString& s : settings)
        args << QStringLiteral("-S") + s;
    zbar.start(QStringLiteral("zbarimg"), args << file);
    // Waits at most 30 seconds, so a hanging zbarimg fails the row instead of stalling the suite.
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<timeout>");
    // Exit code 4 is taken to mean that no symbol was found. Any other code falls through to the
    // printed output.
    if (zbar.exitCode() == 4)
        return QStringLiteral("<nothing>");
    // trimmed() drops the trailing line break, so the result can be compared directly with the
    // expected text.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

class TestBarcodeDecoding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }

    void zxingReadsWhatIsEncoded_data();
    void zxingReadsWhatIsEncoded();
    void zbarReadsWhatIsEncoded_data();
    void zbarReadsWhatIsEncoded();
    void ean128CarriesTheGs1Marker();
    void turnedSymbolsReadTheSame();
};

// Each case becomes four rows: modul 1 and 2, each on screen and printed at 600 dpi. "=" in the
// decoded column is replaced at run time by PrepareText, so rows that read back their shown text
// need not repeat it.
void TestBarcodeDecoding::zxingReadsWhatIsEncoded_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<BarcodeFormat>("format");
    QTest::addColumn<bool>("fullAscii");
    QTest::addColumn<QString>("decoded"); // "=" : the text shown under the bars
    QTest::addColumn<int>("modul");
    QTest::addColumn<int>("output");

    struct Case {
        const char* name;
        T type;
        const char* text;
        bool checksum;
        BarcodeFormat format;
        bool fullAscii;
        const char* decoded;
    };
    // The explicit decoded texts come from the encoder's rules: "Code 39 star inside" reads "AB"
    // because the star is skipped, Code 128A lower case reads as two spaces, and "12345" in 128C
    // gains a leading zero. UPC-E reads with its number system digit added in front.
    const Case cases[] = {
        {"2 of 5 interleaved", T::Code25IL, "12345678", false, BarcodeFormat::ITF, false, "="},
        {"2 of 5 interleaved odd count", T::Code25IL, "1234567", false, BarcodeFormat::ITF, false, "="},
        {"Code 39", T::Code39, "code-39 $/+%.", false, BarcodeFormat::Code39, false, "="},
        {"Code 39 check character", T::Code39, "ABC", true, BarcodeFormat::Code39, false, "ABCX"},
        {"Code 39 star inside", T::Code39, "A*B", false, BarcodeFormat::Code39, false, "AB"},
        {"Code 39 Full ASCII as shown", T::Code39Ext, "ab", false, BarcodeFormat::Code39, false, "="},
        {"Code 39 Full ASCII expanded", T::Code39Ext, "Hi-there.", false, BarcodeFormat::Code39, true, "Hi-there."},
        {"Code 128A", T::Code128A, "HELLO_123", false, BarcodeFormat::Code128, false, "="},
        {"Code 128A lower case", T::Code128A, "ab", false, BarcodeFormat::Code128, false, "  "},
        {"Code 128B", T::Code128B, "Hello, World!", false, BarcodeFormat::Code128, false, "="},
        {"Code 128C", T::Code128C, "123456", false, BarcodeFormat::Code128, false, "="},
        {"Code 128C odd count", T::Code128C, "12345", false, BarcodeFormat::Code128, false, "012345"},
        {"Code 93", T::Code93, "TEST93", false, BarcodeFormat::Code93, false, "="},
        {"Code 93 all kinds", T::Code93, "code 93-$/+%.", false, BarcodeFormat::Code93, false, "="},
        {"Code 93 Full ASCII", T::Code93Ext, "Hello World!", false, BarcodeFormat::Code93, false, "Hello World!"},
        {"Codabar", T::Codabar, "1-2$3:4/5.6+7", false, BarcodeFormat::Codabar, false, "="},
        {"Codabar start letters inside", T::Codabar, "a1-bx", false, BarcodeFormat::Codabar, false, "="},
        {"EAN-8", T::EAN8, "1234567", false, BarcodeFormat::EAN8, false, "="},
        {"EAN-13", T::EAN13, "400638133393", false, BarcodeFormat::EAN13, false, "="},
        {"EAN-13 default text", T::EAN13, "01234567", false, BarcodeFormat::EAN13, false, "="},
        {"EAN-128A", T::EAN128A, "1234", false, BarcodeFormat::Code128, false, "="},
        {"EAN-128B check digit", T::EAN128B, "1234", true, BarcodeFormat::Code128, false, "12348"},
        {"EAN-128C", T::EAN128C, "123456", false, BarcodeFormat::Code128, false, "="},
        {"UPC-A", T::UPC_A, "03600029145", false, BarcodeFormat::UPCA, false, "="},
        {"UPC-E", T::UPC_EODD, "654321", false, BarcodeFormat::UPCE, false, "06543217"},
        {"UPC-E last digit 3", T::UPC_EODD, "123453", false, BarcodeFormat::UPCE, false, "01234531"},
        {"UPC-E number system 1", T::UPC_EVEN, "654321", false, BarcodeFormat::UPCE, false, "16543214"},
    };
    // At 300 dpi a 96-dpi module becomes 3 or 4 dots, so a 2:1 symbol at modul 1 can print with
    // a 4:6 narrow/wide pair, which ZXing refuses; zbar is read at that resolution below.
    for (const Case& c : cases)
        for (int modul : {1, 2})
            for (Output output : {Output::Screen, Output::Printer600})
                QTest::addRow("%s, modul %d%s", c.name, modul, outputName(int(output)))
                    << c.type << QString::fromUtf8(c.text) << c.checksum << c.format << c.fullAscii
                    << QString::fromUtf8(c.decoded) << modul << int(output);
}

void TestBarcodeDecoding::zxingReadsWhatIsEncoded()
{
    QFETCH(TFlatColeType, type);
    QFETCH(QString, text);
    QFETCH(bool, checksum);
    QFETCH(BarcodeFormat, format);
    QFETCH(bool, fullAscii);
    QFETCH(QString, decoded);
    QFETCH(int, modul);
    QFETCH(int, output);
    auto bc = bartest::make(type, text, checksum);
    bc.setModul(modul);
    const QImage page = onPage(bc, Output(output));
    QVERIFY(!page.isNull());
    // Replacing "=" only after the symbol is built lets PrepareText supply the expected text, for
    // example "ABC" with its check character or EAN-13 with its computed check digit.
    if (decoded == QLatin1String("="))
        decoded = bc.PrepareText();
    QCOMPARE(zxingRead(page, format, fullAscii).text, decoded);
}

// Each case becomes three rows: modul 1 printed at 300 dpi, and modul 2 both on screen and printed
// at 300 dpi. The settings column enables symbologies or lengths for zbarimg.
void TestBarcodeDecoding::zbarReadsWhatIsEncoded_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<int>("modul");
    QTest::addColumn<int>("output");

    struct Case {
        const char* name;
        T type;
        const char* text;
        QStringList settings;
        const char* decoded;
    };
    const QStringList none;
    // Codabar here expects "A1-2$3B", because zbar keeps the start and stop letters that ZXing is
    // told to drop. An empty supplement-5 text is expected to read as five zeros.
    const Case cases[] = {
        {"2 of 5 interleaved short", T::Code25IL, "123", {"i25.min-length=2"}, "="},
        {"Code 39", T::Code39, "CODE-39", none, "="},
        {"Code 128B", T::Code128B, "Hello, World!", none, "="},
        {"Code 93", T::Code93, "TEST93", none, "="},
        {"Codabar keeps start and stop", T::Codabar, "1-2$3", none, "A1-2$3B"},
        {"EAN-13", T::EAN13, "400638133393", none, "="},
        {"EAN-8", T::EAN8, "1234567", none, "="},
        {"UPC-A", T::UPC_A, "03600029145", {"upca.enable=1"}, "="},
        {"UPC-E", T::UPC_EODD, "654321", {"upce.enable=1"}, "06543217"},
        {"EAN-128C", T::EAN128C, "1234", none, "="},
        {"supplement 2 carries two digits", T::UPC_S2, "34", {"ean2.enable=1"}, "34"},
        {"supplement 5", T::UPC_S5, "52495", {"ean5.enable=1"}, "52495"},
        {"supplement 5 of zeros", T::UPC_S5, "", {"ean5.enable=1"}, "00000"},
    };
    // zbar finds no edges in one-pixel modules (it reads zint's own one-pixel pictures no
    // better), so modul 1 is read as printed.
    for (const Case& c : cases) {
        // Structured bindings over an initializer list of pairs keep only the listed combinations
        // of modul and output, unlike the full product used for ZXing.
        for (auto [modul, output] : {std::pair{1, Output::Printer300}, std::pair{2, Output::Screen},
                                     std::pair{2, Output::Printer300}})
            QTest::addRow("%s, modul %d%s", c.name, modul, outputName(int(output)))
                << c.type << QString::fromUtf8(c.text) << c.settings << QString::fromUtf8(c.decoded) << modul
                << int(output);
    }
}

void TestBarcodeDecoding::zbarReadsWhatIsEncoded()
{
    // Without the zbarimg command on the path, each row is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        QSKIP("zbarimg is not installed (Debian zbar-tools)");
    QFETCH(TFlatColeType, type);
    QFETCH(QString, text);
    QFETCH(QStringList, settings);
    QFETCH(QString, decoded);
    QFETCH(int, modul);
    QFETCH(int, output);
    // No checksum is passed here, so these symbols carry only what PrepareText shows.
    auto bc = bartest::make(type, text);
    bc.setModul(modul);
    const QImage page = onPage(bc, Output(output));
    QVERIFY(!page.isNull());
    if (decoded == QLatin1String("="))
        decoded = bc.PrepareText();
    QCOMPARE(zbarRead(page, settings), decoded);
}

// The same four digits are drawn as EAN-128 in all three code sets and as plain Code 128C. Only
// the EAN-128 forms may report "]C1", so the GS1 marker must come from the symbology and not from
// the data.
void TestBarcodeDecoding::ean128CarriesTheGs1Marker()
{
    for (T type : {T::EAN128A, T::EAN128B, T::EAN128C}) {
        auto bc = bartest::make(type, "1234");
        QCOMPARE(zxingRead(onPage(bc, Output::Screen), BarcodeFormat::Code128, false).symbology, QStringLiteral("]C1"));
    }
    auto plain = bartest::make(T::Code128C, "1234");
    QCOMPARE(zxingRead(onPage(plain, Output::Screen), BarcodeFormat::Code128, false).symbology, QStringLiteral("]C0"));
}

void TestBarcodeDecoding::turnedSymbolsReadTheSame()
{
    using corlith::TFlatRotation;
    // Each quarter turn is set through setRotate, and ZXing is allowed to try rotations. The
    // EAN-13 text must read back with its check digit 1 appended, and the Code 128B text must read
    // back unchanged.
    for (TFlatRotation r : {TFlatRotation::ra090, TFlatRotation::ra180, TFlatRotation::ra270}) {
        auto ean = bartest::make(T::EAN13, "400638133393");
        ean.setRotate(r);
        QCOMPARE(zxingRead(onPage(ean, Output::Screen), BarcodeFormat::EAN13, false, true).text,
                 QStringLiteral("4006381333931"));
        auto code128 = bartest::make(T::Code128B, "Turned");
        code128.setRotate(r);
        QCOMPARE(zxingRead(onPage(code128, Output::Screen), BarcodeFormat::Code128, false, true).text,
                 QStringLiteral("Turned"));
    }
}

// QTEST_MAIN supplies main and runs every private slot in order. The moc include that follows is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBarcodeDecoding)
#include "test_barcode_decoding.moc"
