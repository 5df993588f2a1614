// Text preparation, check characters and bar patterns of the barcode encoder. Patterns are
// compared with fixtures drawn by the zint tool (fixtures/make_patterns.py), and line codes with
// those the encoder gave before it wrote into fixed buffers (fixtures/line_codes.tsv).
#include "barcodetables.h"
#include "barcodetestutil.h"
#include "flatbarcode.h"
#include "testsupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QtTest>

#include <vector>

using corlith::BarcodeStatus;
using corlith::TFlatBarcode;
using corlith::TFlatColeType;
using T = corlith::TFlatColeType;

// Registering the enum lets rows carry TFlatColeType as a column and QFETCH read it back.
Q_DECLARE_METATYPE(corlith::TFlatColeType)

namespace {

// Codeword values of a Code 128 line code, start and check included, stop dropped.
std::vector<int> code128Values(const std::string& lineCode)
{
    // The counts form of the line code is read in steps of six widths per codeword. The test `i +
    // 7 < size` stops before the seven-width stop: for "AB" in 128B, 4*6+7 = 31 widths give values
    // at 0, 6, 12 and 18, and 24 is left out.
    const std::string c = bartest::counts(lineCode);
    std::vector<int> values;
    for (size_t i = 0; i + 7 < c.size(); i += 6) {
        const std::string word = c.substr(i, 6);
        // A word missing from the 106-entry table gives -1, so a bad pattern fails the comparison
        // instead of being dropped.
        int v = -1;
        for (int k = 0; k < 106; ++k)
            if (word == corlith::bartables::code128[k])
                v = k;
        values.push_back(v);
    }
    return values;
}

// Values of a Code 93 line code between start and stop (data, C, K).
std::vector<int> code93Values(const std::string& lineCode)
{
    const std::string c = bartest::counts(lineCode);
    std::vector<int> values;
    // Starting at 6 skips the six-width start, and the same `+ 7` bound leaves out the seven
    // trailing widths, so only data, C and K are decoded against the 47-entry table.
    for (size_t i = 6; i + 7 < c.size(); i += 6) {
        const std::string word = c.substr(i, 6);
        int v = -1;
        for (int k = 0; k < 47; ++k)
            if (word == corlith::bartables::code93[k])
                v = k;
        values.push_back(v);
    }
    return values;
}

// Wide/narrow of the nine elements of each Code 39 character ('1' wide), gaps dropped.
std::vector<std::string> code39Characters(const std::string& lineCode)
{
    std::vector<std::string> chars;
    // Each character takes nine elements plus one gap, hence the step of 10. The last character
    // has no gap after it, hence `<=`: an empty Code 39 line code of 19 entries yields the two
    // stars at 0 and 10.
    for (size_t i = 0; i + 9 <= lineCode.size(); i += 10) {
        std::string w;
        for (size_t k = 0; k < 9; ++k)
            w += bartest::widthClassOf(lineCode[i + k]) ? '1' : '0';
        chars.push_back(w);
    }
    return chars;
}

// Backslash-u escapes (four hex digits) of the recorded line codes back to UTF-16 units.
QString unescapeUnits(const QString& s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 5 < s.size() && s[i + 1] == QLatin1Char('u')) {
            out += QChar(char16_t(s.mid(i + 2, 4).toUShort(nullptr, 16)));
            // Together with the loop's own step this skips the six characters of the escape.
            i += 5;
        } else {
            out += s[i];
        }
    }
    return out;
}


// The rows of a tab-separated fixture under the source tree, each with its line number; comment
// lines ("#") and empty lines are left out. Nothing when the file cannot be read.
QList<std::pair<int, QStringList>> fixtureRows(const QString& relative)
{
    // Returns an empty list when the file cannot be opened; callers turn that into a failure with
    // their own checks.
    QList<std::pair<int, QStringList>> rows;
    QFile f(testsupport::sourcePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    int line = 0;
    while (!f.atEnd()) {
        // The line counter runs before filtering, so a row name gives its true line in the file,
        // comment lines included. Splitting keeps empty fields, so the column counts checked by
        // callers stay fixed.
        const QString s = QString::fromUtf8(f.readLine()).chopped(1);
        ++line;
        if (!s.startsWith(QLatin1Char('#')) && !s.isEmpty())
            rows.push_back({line, s.split(QLatin1Char('\t'))});
    }
    return rows;
}
} // namespace

class TestBarcodeEncoding : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }

    void symbologyTableHoldsStoredNumbersNamesAndDigitMarks_data();
    void symbologyTableHoldsStoredNumbersNamesAndDigitMarks();
    void aWrittenBarCodeNameIsKeptButNeverRead();
    void aNewControlHasTheDocumentedDefaults();
    void modulAcceptsOnlyOneToFortyNine_data();
    void modulAcceptsOnlyOneToFortyNine();

    void preparedTextFollowsTheSymbology_data();
    void preparedTextFollowsTheSymbology();
    void checkDigitHelpersFollowTheirWeights_data();
    void checkDigitHelpersFollowTheirWeights();
    void msiCheckDigitDoublesTheOddPositions_data();
    void msiCheckDigitDoublesTheOddPositions();

    void code128FamilyEncodesStartDataAndModulo103Check_data();
    void code128FamilyEncodesStartDataAndModulo103Check();
    void code39AddsItsModulo43CharacterOnlyWithChecksum();
    void code39SkipsCharactersItCannotCarry();
    void code93AlwaysAddsCAndK_data();
    void code93AlwaysAddsCAndK();
    void code93RefusesDataOutsideItsCharactersWithAStatus_data();
    void code93RefusesDataOutsideItsCharactersWithAStatus();
    void emptyTextGivesStartAndStopOnly_data();
    void emptyTextGivesStartAndStopOnly();
    void interleavedTwoOfFiveEncodesEveryShownDigit();
    void digitsToLineCodeAlternatesBarsAndSpaces();

    void patternsAgreeWithZint_data();
    void patternsAgreeWithZint();
    void lineCodesStayAsRecorded_data();
    void lineCodesStayAsRecorded();

    void ratioRuleFixesTheRatioPerSymbology_data();
    void ratioRuleFixesTheRatioPerSymbology();
};

// Ordinal i must name row i, so this table fixes the stored number, the name and the digits-only
// mark of all 23 symbologies.
void TestBarcodeEncoding::symbologyTableHoldsStoredNumbersNamesAndDigitMarks_data()
{
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("digitsOnly");
    const struct { const char* name; bool num; } rows[] = {
        {"Code InterLeaved 2.5", true}, {"Code Industrial 2.5", true}, {"Code Matrix 2.5", true},
        {"Code 39", false}, {"Code 39 Extended", false}, {"Code 128A", false}, {"Code 128B", false},
        {"Code 128C", true}, {"Code 93", false}, {"Code 93 Extended", false}, {"Code MSI", true},
        {"Code PostNet", true}, {"Codabar", false}, {"EAN-8", true}, {"EAN-13", true},
        {"EAN-128A", false}, {"EAN-128B", false}, {"EAN-128C", true}, {"UPC-A", true},
        {"UPC-EODD", true}, {"UPC-EVEN", true}, {"UPC-Supp2", true}, {"UPC-Supp5", true},
    };
    for (int i = 0; i < 23; ++i)
        QTest::addRow("%d %s", i, rows[i].name) << i << QString::fromLatin1(rows[i].name) << rows[i].num;
}

void TestBarcodeEncoding::symbologyTableHoldsStoredNumbersNamesAndDigitMarks()
{
    QFETCH(int, ordinal);
    QFETCH(QString, name);
    QFETCH(bool, digitsOnly);
    TFlatColeType type{};
    // A valid ordinal converts and comes back unchanged through int(), and the name is checked
    // both through the control and through barcodeTypeData.
    QVERIFY(corlith::flatColeTypeFromOrdinal(ordinal, &type));
    QCOMPARE(int(type), ordinal);
    TFlatBarcode bc;
    bc.setCodeType(type);
    QCOMPARE(bc.BarCode(), name);
    QCOMPARE(corlith::barcodeTypeData(type).num, digitsOnly);
    QCOMPARE(QString::fromLatin1(corlith::barcodeTypeData(type).Name), name);
}

void TestBarcodeEncoding::aWrittenBarCodeNameIsKeptButNeverRead()
{
    TFlatBarcode bc;
    bc.setBarCode(QStringLiteral("Code 39"));
    // Writing a name changes nothing: BarCode() still reports the name of the default EAN-13 type.
    // Ordinals 23 and -1, just outside 0..22, are refused.
    QCOMPARE(bc.BarCode(), QStringLiteral("EAN-13"));
    TFlatColeType type{};
    QVERIFY(!corlith::flatColeTypeFromOrdinal(23, &type));
    QVERIFY(!corlith::flatColeTypeFromOrdinal(-1, &type));
}

void TestBarcodeEncoding::aNewControlHasTheDocumentedDefaults()
{
    TFlatBarcode bc;
    QCOMPARE(bc.Text(), QStringLiteral("01234567"));
    QCOMPARE(bc.CodeType(), T::EAN13);
    QCOMPARE(bc.Modul(), 1);
    QCOMPARE(bc.Ratio(), 2.0);
    QCOMPARE(bc.LineHeight(), 35);
    QCOMPARE(int(bc.LineTop()), 5);
    QCOMPARE(int(bc.BorderWidth()), 5);
    QCOMPARE(bc.Color(), QColor(255, 255, 255));
    QCOMPARE(bc.LineColor(), QColor(0, 0, 0));
    QVERIFY(bc.ShowText());
    QVERIFY(!bc.Checksum());
    QVERIFY(bc.CheckOdd());
    QVERIFY(!bc.Transparent());
    QVERIFY(bc.AutoSize());
    QCOMPARE(bc.Rotate(), corlith::TFlatRotation::raNone);
    QCOMPARE(bc.Width(), 100);
    QCOMPARE(bc.Height(), 50);
    // The default text prepared as EAN-13: "01234567" is padded to twelve digits, and the weighted
    // sum 3+2+9+4+15+6+21 = 60 gives check 0.
    QCOMPARE(bc.PrepareText(), QStringLiteral("0123456700000"));
}

void TestBarcodeEncoding::modulAcceptsOnlyOneToFortyNine_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("kept");
    QTest::addRow("1") << 1 << 1;
    QTest::addRow("49") << 49 << 49;
    // Setting 3 first matters: reading 3 back after writing 0, 50 or -2 proves the write was
    // ignored rather than clamped to 1 or 49.
    QTest::addRow("0 ignored") << 0 << 3;
    QTest::addRow("50 ignored") << 50 << 3;
    QTest::addRow("negative ignored") << -2 << 3;
}

void TestBarcodeEncoding::modulAcceptsOnlyOneToFortyNine()
{
    QFETCH(int, written);
    QFETCH(int, kept);
    TFlatBarcode bc;
    bc.setModul(3);
    bc.setModul(written);
    QCOMPARE(bc.Modul(), kept);
}

void TestBarcodeEncoding::preparedTextFollowsTheSymbology_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checkOdd");
    QTest::addColumn<QString>("prepared");

    // checkOdd comes last with a default of true, so only the rows that flip the weight phase need
    // to name it.
    auto row = [](const char* name, T type, const QString& text, const QString& prepared, bool checkOdd = true) {
        QTest::newRow(name) << type << text << checkOdd << prepared;
    };
    row("EAN-13 pads on the right", T::EAN13, "01234567", "0123456700000");
    row("EAN-13 appends the check digit", T::EAN13, "400638133393", "4006381333931");
    row("EAN-13 cuts extra digits", T::EAN13, "40063813339312", "4006381333931");
    row("EAN-13 recomputes a typed check", T::EAN13, "4006381333937", "4006381333931");
    row("EAN-13 keeps only digits", T::EAN13, "4006-3813", "4006381300001");
    row("EAN-13 of nothing", T::EAN13, "", "0000000000000");
    // With checkOdd off the weights become 3,1: for "400638133393" the sum is 83, which gives
    // check 7 instead of the 1 that the 1,3 weights give from their sum of 89.
    row("EAN-13 other weight phase", T::EAN13, "400638133393", "4006381333937", false);
    row("EAN-8", T::EAN8, "1234567", "12345670");
    row("EAN-8 other weight phase", T::EAN8, "1234567", "12345678", false);
    row("UPC-A", T::UPC_A, "03600029145", "036000291452");
    row("UPC-E standard check", T::UPC_EODD, "654321", "6543217");
    row("UPC-E number system 1", T::UPC_EVEN, "654321", "6543214");
    row("UPC-E last digit 3", T::UPC_EODD, "123453", "1234531");
    row("UPC-E last digit 4", T::UPC_EODD, "123454", "1234543");
    row("UPC-E last digit 9", T::UPC_EODD, "987659", "9876590");
    row("UPC-E pads", T::UPC_EODD, "12", "1200003");
    row("supplement 5", T::UPC_S5, "52495", "524951");
    // A supplement shows its check digit: for "34", weights 3 and 9 from the right give 12+27 =
    // 39, so 9 is shown.
    row("supplement 2 shows its third digit", T::UPC_S2, "34", "349");
    row("Code 39 raises letters only", T::Code39, "abc-x.z #", "ABC-X.Z #");
    row("Code 39 keeps what it skips later", T::Code39, "A#B", "A#B");
    row("Code 93 raises letters", T::Code93, "test93", "TEST93");
    row("Code 39 Full ASCII lower case", T::Code39Ext, "ab", "+A+B");
    row("Code 39 Full ASCII minus and dot", T::Code39Ext, "a-.", "+A/M/N");
    row("Code 39 Full ASCII shifts", T::Code39Ext, QString::fromUtf8("\x01\x1b$%+/*\x7f"), "$A%A/D/E/K/O/J%T");
    row("Code 39 Full ASCII NUL", T::Code39Ext, QString(QChar(0)), "%U");
    row("Code 39 Full ASCII drops Chinese", T::Code39Ext, QString::fromUtf8("a中b"), "+A+B");
    row("Code 93 Full ASCII", T::Code93Ext, "a", "}A");
    row("Code 93 Full ASCII shifts", T::Code93Ext, QString::fromUtf8("\x01\x1b!~ 9"), "[A]A{A]S 9");
    row("Code 93 Full ASCII drops Chinese", T::Code93Ext, QString::fromUtf8("中a"), "}A");
    row("Code 128A keeps the text", T::Code128A, "ab", "ab");
    row("Code 128B keeps Chinese", T::Code128B, QString::fromUtf8("中A"), QString::fromUtf8("中A"));
    row("Code 128C shows no padding", T::Code128C, "1-2-3", "123");
    row("EAN-128A keeps digits", T::EAN128A, "A1B2", "12");
    row("EAN-128B keeps digits, optional digit hidden", T::EAN128B, "x9y8", "98");
    row("EAN-128C shows no padding", T::EAN128C, "1 2 3", "123");
    row("Codabar drops start and stop letters", T::Codabar, "a1-bx", "1-");
    row("Codabar keeps its punctuation", T::Codabar, "12$:/.+-", "12$:/.+-");
    row("Codabar drops C and D", T::Codabar, "c3d", "3");
    row("2 of 5 interleaved pads an odd count", T::Code25IL, "12345", "012345");
    row("2 of 5 interleaved even count", T::Code25IL, "a1b2", "12");
    row("2 of 5 industrial", T::Code25IT, "1a2", "12");
    row("2 of 5 matrix", T::Code25Mx, "9 8", "98");
    row("MSI", T::CodeMSI, "12 34", "1234");
    row("PostNet", T::PostNet, "12-34", "1234");
}

void TestBarcodeEncoding::preparedTextFollowsTheSymbology()
{
    QFETCH(TFlatColeType, type);
    QFETCH(QString, text);
    QFETCH(bool, checkOdd);
    QFETCH(QString, prepared);
    TFlatBarcode bc;
    bc.setCodeType(type);
    bc.setText(text);
    bc.setCheckOdd(checkOdd);
    // Setting checksum on proves it has no effect on preparation; "x9y8" in EAN-128B still shows
    // only "98", with no optional digit.
    bc.setChecksum(true); // plays no part in preparation
    QCOMPARE(bc.PrepareText(), prepared);
}

void TestBarcodeEncoding::checkDigitHelpersFollowTheirWeights_data()
{
    QTest::addColumn<QString>("digits");
    // For "52495" under rule 2, weights 3,9,3,9,3 from the right sum to 141, which gives 1. Under
    // rule 0, "1234" sums 1+6+3+12 = 22, which gives 8.
    QTest::addColumn<int>("rule"); // 0: weights 1,3..  1: weights 3,1..  2: supplement 3,9 from the right
    QTest::addColumn<QString>("result");
    QTest::addRow("EAN-13 1,3 from the left") << "400638133393" << 0 << "4006381333931";
    QTest::addRow("EAN-8 3,1 from the left") << "1234567" << 1 << "12345670";
    QTest::addRow("UPC-A 3,1 from the left") << "03600029145" << 1 << "036000291452";
    QTest::addRow("sum already a multiple of ten") << "0000" << 0 << "00000";
    QTest::addRow("EAN-128 optional digit, odd count") << "123" << 0 << "1230";
    QTest::addRow("EAN-128 optional digit, even count") << "1234" << 0 << "12348";
    QTest::addRow("empty") << "" << 0 << "0";
    QTest::addRow("EAN-5 supplement") << "52495" << 2 << "524951";
    QTest::addRow("EAN-5 supplement 2") << "86104" << 2 << "861043";
    QTest::addRow("EAN-2 supplement") << "34" << 2 << "349";
}

void TestBarcodeEncoding::checkDigitHelpersFollowTheirWeights()
{
    QFETCH(QString, digits);
    QFETCH(int, rule);
    QFETCH(QString, result);
    if (rule == 2)
        QCOMPARE(TFlatBarcode::SupplementCheckDigit(digits), result);
    else
        QCOMPARE(TFlatBarcode::AddCheckDigit(digits, rule == 0), result);
}

void TestBarcodeEncoding::msiCheckDigitDoublesTheOddPositions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("check");
    QTest::addRow("1234") << "1234" << 4;
    QTest::addRow("12345") << "12345" << 5;
    QTest::addRow("empty") << "" << 0;
    QTest::addRow("80523") << "80523" << 4;
    // This text has more digits than fit in 64 bits, so the check must be computed digit by digit
    // and not from an integer value.
    QTest::addRow("long number beyond 64 bits") << "99999999999999999999999" << 3;
}

void TestBarcodeEncoding::msiCheckDigitDoublesTheOddPositions()
{
    QFETCH(QString, text);
    QFETCH(int, check);
    auto bc = bartest::make(T::CodeMSI, text);
    const std::string lc = bartest::lineCodeOf(bc);
    // "60" + four bits per digit + check + "515": the check is the last four bits.
    QCOMPARE(lc.size(), size_t(2 + 8 * (text.size() + 1) + 3));
    // Each bit takes two entries, and "60" stands for 1, so the last four bit pairs before the
    // three-entry stop are read as a binary number, most significant bit first.
    int value = 0;
    for (int k = 0; k < 4; ++k)
        value = value * 2 + (lc.substr(lc.size() - 3 - 8 + 2 * k, 2) == "60" ? 1 : 0);
    QCOMPARE(value, check);
}

void TestBarcodeEncoding::code128FamilyEncodesStartDataAndModulo103Check_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<std::vector<int>>("values");
    // The check is the start value plus each value times its position, modulo 103. For "AB": (104
    // + 33*1 + 34*2) % 103 = 205 % 103 = 102. An empty text leaves 104 % 103 = 1.
    QTest::addRow("128B AB") << T::Code128B << "AB" << false << std::vector<int>{104, 33, 34, 102};
    QTest::addRow("128B empty") << T::Code128B << "" << false << std::vector<int>{104, 1};
    QTest::addRow("128B Chinese as space") << T::Code128B << QString::fromUtf8("中~") << false
                                           << std::vector<int>{104, 0, 94, (104 + 94 * 2) % 103};
    QTest::addRow("128A lower case as spaces") << T::Code128A << "ab" << false << std::vector<int>{103, 0, 0, 103 % 103};
    QTest::addRow("128A underscore is its last") << T::Code128A << "_`" << false
                                                 << std::vector<int>{103, 63, 0, (103 + 63) % 103};
    // An odd count in 128C is paired from a leading zero, so "123" becomes 1 and 23. EAN-128 puts
    // the value 102 right after the start.
    QTest::addRow("128C odd count in pairs") << T::Code128C << "123" << false
                                             << std::vector<int>{105, 1, 23, (105 + 1 + 46) % 103};
    QTest::addRow("EAN-128C FNC1 and pairs") << T::EAN128C << "1234" << false
                                             << std::vector<int>{105, 102, 12, 34, 24};
    QTest::addRow("EAN-128C optional digit") << T::EAN128C << "1234" << true
                                             << std::vector<int>{105, 102, 1, 23, 48,
                                                                 (105 + 102 + 2 + 69 + 4 * 48) % 103};
    QTest::addRow("EAN-128A digits in set A") << T::EAN128A << "12" << false
                                              << std::vector<int>{103, 102, 17, 18, (103 + 102 + 17 * 2 + 18 * 3) % 103};
    QTest::addRow("EAN-128B optional digit") << T::EAN128B << "12" << true
                                             << std::vector<int>{104, 102, 17, 18, 19,
                                                                 (104 + 102 + 34 + 54 + 4 * 19) % 103};
}

void TestBarcodeEncoding::code128FamilyEncodesStartDataAndModulo103Check()
{
    QFETCH(TFlatColeType, type);
    QFETCH(QString, text);
    QFETCH(bool, checksum);
    QFETCH(std::vector<int>, values);
    auto bc = bartest::make(type, text, checksum);
    const std::string lc = bartest::lineCodeOf(bc);
    // Every Code 128 family symbol must end in the seven stop widths; code128Values leaves those
    // out.
    QVERIFY(bartest::counts(lc).ends_with("2331112"));
    QCOMPARE(code128Values(lc), values);
}

void TestBarcodeEncoding::code39AddsItsModulo43CharacterOnlyWithChecksum()
{
    // Each nine-character pattern marks wide elements with 1. The check character of "ABC" is X,
    // because 10+11+12 = 33 is X's value modulo 43.
    const std::string star = "010010100", X = "010010001";
    auto with = bartest::make(T::Code39, "ABC", true);
    const auto chars = code39Characters(bartest::lineCodeOf(with));
    QCOMPARE(chars.size(), size_t(6));
    QCOMPARE(chars.front(), star);
    QCOMPARE(chars[4], X);
    QCOMPARE(chars.back(), star);
    auto without = bartest::make(T::Code39, "ABC", false);
    // Without a checksum the symbol has only star, A, B, C and star.
    QCOMPARE(code39Characters(bartest::lineCodeOf(without)).size(), size_t(5));
}

void TestBarcodeEncoding::code39SkipsCharactersItCannotCarry()
{
    auto plain = bartest::make(T::Code39, "AB");
    // '#', '*' and a Chinese character are left out of the bars but kept in the shown text, so
    // each text must give the same line code as "AB".
    for (const char* text : {"A#B", "A*B", "A中B"}) {
        auto bc = bartest::make(T::Code39, QString::fromUtf8(text), true);
        auto ref = bartest::make(T::Code39, "AB", true);
        QCOMPARE(bartest::lineCodeOf(bc), bartest::lineCodeOf(ref));
        QCOMPARE(bc.PrepareText(), QString::fromUtf8(text));
    }
    QCOMPARE(code39Characters(bartest::lineCodeOf(plain)).size(), size_t(4));
}

void TestBarcodeEncoding::code93AlwaysAddsCAndK_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<int>>("values");
    // "TEST93" is followed by C = 41 and K = 6. An empty text still gets both, each of them 0.
    QTest::addRow("TEST93") << "TEST93" << std::vector<int>{29, 14, 28, 29, 9, 3, 41, 6};
    QTest::addRow("empty") << "" << std::vector<int>{0, 0};
    QTest::addRow("shift placeholders are values 43-46") << "[]{}" << std::vector<int>{43, 44, 45, 46, 17, 24};
}

void TestBarcodeEncoding::code93AlwaysAddsCAndK()
{
    QFETCH(QString, text);
    QFETCH(std::vector<int>, values);
    auto bc = bartest::make(T::Code93, text);
    const std::string lc = bartest::lineCodeOf(bc);
    const std::string c = bartest::counts(lc);
    // The start and stop widths frame every Code 93 symbol, empty or not.
    QVERIFY(c.starts_with("111141"));
    QVERIFY(c.ends_with("1111411"));
    QCOMPARE(code93Values(lc), values);
}

void TestBarcodeEncoding::code93RefusesDataOutsideItsCharactersWithAStatus_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addRow("hash") << "A#" << "TFlatBarcode:Code93 bad Data <A#>";
    QTest::addRow("lower case raised first") << "a#b" << "TFlatBarcode:Code93 bad Data <A#B>";
    QTest::addRow("Chinese") << QString::fromUtf8("中") << QString::fromUtf8("TFlatBarcode:Code93 bad Data <中>");
    // The message shows the prepared text, raised to capitals, in angle brackets. "%1" is refused
    // here because only the four bracket characters are placeholders.
    QTest::addRow("percent-one is not a placeholder") << "%1*" << "TFlatBarcode:Code93 bad Data <%1*>";
}

void TestBarcodeEncoding::code93RefusesDataOutsideItsCharactersWithAStatus()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    auto bc = bartest::make(T::Code93, text);
    std::string lc;
    QCOMPARE(bc.MakeLineCode(bc.PrepareText(), &lc), BarcodeStatus::Code93BadData);
    // The picture starts out non-null, so its null state after the call shows that a failed
    // DrawMap clears the caller's image as well as Bitmap().
    QImage picture(3, 3, QImage::Format_RGB32);
    QCOMPARE(bc.DrawMap(picture), BarcodeStatus::Code93BadData);
    QVERIFY(picture.isNull());
    QVERIFY(bc.Bitmap().isNull());
    QCOMPARE(bc.errorString(), message);

    // The Full ASCII variant carries the same text.
    bc.setCodeType(T::Code93Ext);
    // The same text succeeds once the type becomes Code93Ext, and the earlier error string is
    // empty again.
    QCOMPARE(bc.DrawMap(picture), BarcodeStatus::Ok);
    QVERIFY(!picture.isNull());
    QVERIFY(bc.errorString().isEmpty());
}

void TestBarcodeEncoding::emptyTextGivesStartAndStopOnly_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addColumn<QString>("lineCode");
    // Each expected line code is the start and stop alone. In MSI the check of an empty text is 0,
    // four "51" pairs, and Codabar's start A and stop B are joined by a one-entry gap.
    QTest::addRow("2 of 5 interleaved") << T::Code25IL << "5050605";
    QTest::addRow("2 of 5 industrial") << T::Code25IT << "606050605060";
    QTest::addRow("2 of 5 matrix") << T::Code25Mx << "70505070505";
    QTest::addRow("PostNet") << T::PostNet << "515";
    QTest::addRow("Code 39") << T::Code39 << "515060605" "0" "515060605";
    QTest::addRow("MSI with check 0") << T::CodeMSI << "60" "51515151" "515";
    QTest::addRow("Codabar A and B") << T::Codabar << "5061515" "0" "5151506";
}

void TestBarcodeEncoding::emptyTextGivesStartAndStopOnly()
{
    QFETCH(TFlatColeType, type);
    QFETCH(QString, lineCode);
    auto bc = bartest::make(type, QString());
    QCOMPARE(QString::fromStdString(bartest::lineCodeOf(bc)), lineCode);
}

void TestBarcodeEncoding::interleavedTwoOfFiveEncodesEveryShownDigit()
{
    // 12345 is shown and encoded as the pairs 01, 23, 45.
    auto odd = bartest::make(T::Code25IL, "12345");
    auto even = bartest::make(T::Code25IL, "012345");
    QCOMPARE(odd.PrepareText(), QStringLiteral("012345"));
    QCOMPARE(bartest::lineCodeOf(odd), bartest::lineCodeOf(even));
    // Four start entries, three digit pairs of ten entries each and a three-entry stop give 37.
    QCOMPARE(bartest::lineCodeOf(odd).size(), size_t(4 + 3 * 10 + 3));
}

void TestBarcodeEncoding::digitsToLineCodeAlternatesBarsAndSpaces()
{
    // As these rows show, each bar digit d becomes the character of d+4 and each space digit
    // becomes d-1, alternating from a bar: "211214" gives 6,0,5,1,5,3. An empty input gives an
    // empty string.
    QCOMPARE(TFlatBarcode::DigitsToLineCode("211214"), std::string("605153"));
    QCOMPARE(TFlatBarcode::DigitsToLineCode("2331112"), std::string("6270506"));
    QCOMPARE(TFlatBarcode::DigitsToLineCode(""), std::string());
}

void TestBarcodeEncoding::patternsAgreeWithZint_data()
{
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("expected");

    const auto rows = fixtureRows("tests/printlib/barcode/fixtures/zint_patterns.tsv");
    // A missing or empty fixture fails here instead of running no rows.
    QVERIFY(!rows.isEmpty());
    for (const auto& [line, cols] : rows) {
        QCOMPARE(cols.size(), 6);
        // Columns are ordinal, checksum, escaped text, mode, row label and expected pattern; only
        // the label is used in the row name.
        QTest::addRow("%d: %s", line, qPrintable(cols[4]))
            << cols[0].toInt() << (cols[1] == QLatin1String("1")) << bartest::unescape(cols[2]) << cols[3] << cols[5];
    }
}

void TestBarcodeEncoding::patternsAgreeWithZint()
{
    QFETCH(int, ordinal);
    QFETCH(bool, checksum);
    QFETCH(QString, text);
    QFETCH(QString, mode);
    QFETCH(QString, expected);
    auto bc = bartest::make(TFlatColeType(ordinal), text, checksum);
    std::string lc;
    QCOMPARE(bc.MakeLineCode(bc.PrepareText(), &lc), BarcodeStatus::Ok);
    // Trailing space is stripped from our modules before comparison, so a quiet zone at the end
    // does not count.
    const std::string ours = bartest::stripTrailingSpace(bartest::modules(lc));
    const std::string zint = expected.toStdString();
    if (mode == QLatin1String("exact")) {
        QCOMPARE(QString::fromStdString(ours), expected);
    } else if (mode == QLatin1String("norm")) {
        // "norm" compares only the narrow/wide sequence of both sides, not absolute module counts.
        QCOMPARE(QString::fromStdString(bartest::narrowWide(ours)), QString::fromStdString(bartest::narrowWide(zint)));
    } else {
        std::string heights;
        // Any other mode compares bar heights: each bar entry at or above 'A' counts as S and each
        // other bar entry as F.
        for (char c : lc)
            if (bartest::isBar(c))
                heights += c >= 'A' ? 'S' : 'F';
        QCOMPARE(QString::fromStdString(heights), expected);
    }
}

// Every symbology over texts of all kinds (empty, digits, letters, controls, Chinese, surrogate
// pairs and lone surrogates, long texts), with the switches that change its result.
void TestBarcodeEncoding::lineCodesStayAsRecorded_data()
{
    QTest::addColumn<int>("ordinal");
    QTest::addColumn<bool>("checksum");
    QTest::addColumn<bool>("checkOdd");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("prepared");
    QTest::addColumn<QString>("lineCode");

    const auto rows = fixtureRows("tests/printlib/barcode/fixtures/line_codes.tsv");
    for (const auto& [line, cols] : rows) {
        QCOMPARE(cols.size(), 7);
        // Row names carry the fixture line, the ordinal and the escaped text, so a failing row can
        // be found in the file.
        QTest::addRow("%d: %s %s", line, qPrintable(cols[0]), qPrintable(cols[3]))
            << cols[0].toInt() << (cols[1] == QLatin1String("1")) << (cols[2] == QLatin1String("1"))
            << unescapeUnits(cols[3]) << cols[4].toInt() << unescapeUnits(cols[5]) << cols[6];
    }
    // Too few rows means the fixture was missing or cut short; the check fails the data function
    // even though the loop ran.
    QVERIFY(rows.size() > 1000);
}

void TestBarcodeEncoding::lineCodesStayAsRecorded()
{
    QFETCH(int, ordinal);
    QFETCH(bool, checksum);
    QFETCH(bool, checkOdd);
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QString, prepared);
    QFETCH(QString, lineCode);
    auto bc = bartest::make(TFlatColeType(ordinal), text, checksum);
    bc.setCheckOdd(checkOdd);
    const QString ours = bc.PrepareText();
    QCOMPARE(ours, prepared);
    std::string lc;
    // The status is compared as a number, the form in which the fixture records it.
    QCOMPARE(int(bc.MakeLineCode(ours, &lc)), status);
    QCOMPARE(QString::fromStdString(lc), lineCode);
}

void TestBarcodeEncoding::ratioRuleFixesTheRatioPerSymbology_data()
{
    QTest::addColumn<TFlatColeType>("type");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("modul");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<double>("ratioAfter");
    // In every row class 0 equals modul, and class 1 is modul times the ratio actually kept,
    // rounded half to even: 2*2.25 = 4.5 gives 4, 1*2.5 gives 2, 3*2.5 = 7.5 gives 8, 1*3.5 gives
    // 4 and 49*3 = 147.
    QTest::addRow("matrix 2 of 5 raises 2.0 to 2.25") << T::Code25Mx << 2.0 << 1 << QList<int>{1, 2, 3, 4} << 2.25;
    QTest::addRow("matrix 2 of 5 at modul 2: 4.5 rounds to 4") << T::Code25Mx << 2.0 << 2 << QList<int>{2, 4, 6, 8} << 2.25;
    QTest::addRow("matrix 2 of 5 caps at 3.0") << T::Code25Mx << 3.5 << 1 << QList<int>{1, 3, 4, 6} << 3.0;
    QTest::addRow("matrix 2 of 5 keeps 2.6") << T::Code25Mx << 2.6 << 2 << QList<int>{2, 5, 7, 10} << 2.6;
    QTest::addRow("Code 39 forces 2.0") << T::Code39 << 2.5 << 1 << QList<int>{1, 2, 3, 4} << 2.0;
    QTest::addRow("EAN-13 forces 2.0") << T::EAN13 << 3.0 << 3 << QList<int>{3, 6, 9, 12} << 2.0;
    QTest::addRow("Codabar forces 2.0") << T::Codabar << 1.0 << 1 << QList<int>{1, 2, 3, 4} << 2.0;
    QTest::addRow("Code 128 keeps 2.5, half to even") << T::Code128B << 2.5 << 1 << QList<int>{1, 2, 3, 4} << 2.5;
    QTest::addRow("Code 128 keeps 2.5 at modul 3") << T::Code128B << 2.5 << 3 << QList<int>{3, 8, 12, 16} << 2.5;
    QTest::addRow("Code 93 keeps 3.5") << T::Code93 << 3.5 << 1 << QList<int>{1, 4, 6, 8} << 3.5;
    QTest::addRow("PostNet keeps 2.0 at modul 9") << T::PostNet << 2.0 << 9 << QList<int>{9, 18, 27, 36} << 2.0;
    // 147, 220 and 294 lie beyond 127, so class widths must not be kept in a signed byte.
    QTest::addRow("widths beyond 127 stay exact") << T::Code128B << 3.0 << 49 << QList<int>{49, 147, 220, 294} << 3.0;
}

void TestBarcodeEncoding::ratioRuleFixesTheRatioPerSymbology()
{
    QFETCH(TFlatColeType, type);
    QFETCH(double, ratio);
    QFETCH(int, modul);
    QFETCH(QList<int>, widths);
    QFETCH(double, ratioAfter);
    TFlatBarcode bc;
    bc.setCodeType(type);
    bc.setRatio(ratio);
    bc.setModul(modul);
    QList<int> got;
    // All four width classes are read after the type, ratio and modul are set, so the ratio rule
    // has been applied to the value that Ratio() reports.
    for (int c = 0; c < 4; ++c)
        got << bc.classWidth(c);
    QCOMPARE(got, widths);
    QCOMPARE(bc.Ratio(), ratioAfter);
}

// QTEST_MAIN supplies main and runs every private slot in order. The moc include that follows is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBarcodeEncoding)
#include "test_barcode_encoding.moc"
