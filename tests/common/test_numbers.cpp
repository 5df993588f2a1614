/*
 * Checks the locale-independent number routines in num and text::trim. parse accepts only a plain
 * decimal with an optional sign, a point and an exponent, surrounded by ASCII blanks. wholeValue
 * yields a long long only for whole doubles in range. format writes fifteen significant digits in
 * general form with E notation, and formatPlain never uses an exponent. formatFixed rounds halves
 * to even on the decimal as written. None of these results may change when the process locale uses
 * a decimal comma.
 */
#include "common/numbers.h"
#include "common/text.h"

#include <QtTest>
#include <clocale>
#include <cmath>
#include <limits>

class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void parseAcceptsOnlyPlainDecimals_data();
    void parseAcceptsOnlyPlainDecimals();
    void wholeValueTakesWholeNumbersThatFit_data();
    void wholeValueTakesWholeNumbersThatFit();
    void formatWritesGeneralFormWithFifteenDigits_data();
    void formatWritesGeneralFormWithFifteenDigits();
    void roundingTakesHalvesToEven_data();
    void roundingTakesHalvesToEven();
    void trimTakesOnlyControlAndBlankCharacters();
    void processLocaleDoesNotChangeThePoint();
};

void TestNumbers::parseAcceptsOnlyPlainDecimals_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::addRow("integer") << "42" << true << 42.0;
    // Tab, CR and LF count as blanks, as well as the space.
    QTest::addRow("blanks and tabs trimmed") << " \t3.5\r\n" << true << 3.5;
    QTest::addRow("sign") << "-0.25" << true << -0.25;
    QTest::addRow("plus sign") << "+7" << true << 7.0;
    QTest::addRow("leading point") << ".5" << true << 0.5;
    QTest::addRow("exponent") << "1e3" << true << 1000.0;
    QTest::addRow("empty") << "" << false << 0.0;
    // The comma is refused both as a decimal point and as a group separator.
    QTest::addRow("comma separator") << "3,5" << false << 0.0;
    QTest::addRow("group separator") << "1,000" << false << 0.0;
    QTest::addRow("inf") << "inf" << false << 0.0;
    QTest::addRow("nan") << "nan" << false << 0.0;
    QTest::addRow("hex") << "0x10" << false << 0.0;
    QTest::addRow("trailing letters") << "12abc" << false << 0.0;
    QTest::addRow("lone point") << "." << false << 0.0;
    // 1e999 overflows double, so it is rejected rather than read as infinity.
    QTest::addRow("overflow") << "1e999" << false << 0.0;
    // U+3000 is not trimmed, so the text is not a number.
    QTest::addRow("full-width space kept") << QString::fromUtf8("\u30001") << false << 0.0;
}

void TestNumbers::parseAcceptsOnlyPlainDecimals()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    auto v = num::parse(text.toStdString());
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, value);
}

void TestNumbers::wholeValueTakesWholeNumbersThatFit_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qlonglong>("whole");
    QTest::addRow("whole") << 4539717.0 << true << 4539717LL;
    QTest::addRow("negative zero") << -0.0 << true << 0LL;
    QTest::addRow("fraction") << 2.5 << false << 0LL;
    // -2^63 is exactly representable and is the lowest long long. 2^63 is one past the highest,
    // and the highest itself rounds to 2^63 as a double.
    QTest::addRow("lowest long long") << -9223372036854775808.0 << true << std::numeric_limits<qlonglong>::min();
    QTest::addRow("2^63") << 9223372036854775808.0 << false << 0LL;
    QTest::addRow("far beyond") << 1e300 << false << 0LL;
    QTest::addRow("far below") << -1e300 << false << 0LL;
    QTest::addRow("infinity") << std::numeric_limits<double>::infinity() << false << 0LL;
    QTest::addRow("nan") << std::numeric_limits<double>::quiet_NaN() << false << 0LL;
}

void TestNumbers::wholeValueTakesWholeNumbersThatFit()
{
    QFETCH(double, value);
    QFETCH(bool, ok);
    QFETCH(qlonglong, whole);
    const auto v = num::wholeValue(value);
    QCOMPARE(v.has_value(), ok);
    if (ok)
        QCOMPARE(*v, whole);
}

void TestNumbers::formatWritesGeneralFormWithFifteenDigits_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("general");
    QTest::addColumn<QString>("plain");
    QTest::addRow("zero") << 0.0 << "0" << "0";
    QTest::addRow("minus zero") << -0.0 << "0" << "0";
    QTest::addRow("integer") << 1234.0 << "1234" << "1234";
    // 0.1 + 0.2 is 0.30000000000000004, which becomes 0.3 at fifteen significant digits.
    QTest::addRow("sum of tenths") << (0.1 + 0.2) << "0.3" << "0.3";
    QTest::addRow("3.5") << 3.5 << "3.5" << "3.5";
    QTest::addRow("negative") << -12.75 << "-12.75" << "-12.75";
    // General form writes the exponent with E, no plus sign and no leading zeros, while plain
    // writes every digit.
    QTest::addRow("large") << 1e20 << "1E20" << "100000000000000000000";
    QTest::addRow("small") << 1.5e-7 << "1.5E-7" << "0.00000015";
    // Twelve integer digits leave three decimals within fifteen significant digits, so .345678
    // rounds to .346.
    QTest::addRow("fifteen digits") << 123456789012.345678 << "123456789012.346" << "123456789012.346";
}

void TestNumbers::formatWritesGeneralFormWithFifteenDigits()
{
    QFETCH(double, value);
    QFETCH(QString, general);
    QFETCH(QString, plain);
    QCOMPARE(QString::fromStdString(num::format(value)), general);
    QCOMPARE(QString::fromStdString(num::formatPlain(value)), plain);
}

void TestNumbers::roundingTakesHalvesToEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("fixed");
    QTest::addRow("0.5 to even 0") << 0.5 << 0 << "0";
    QTest::addRow("1.5 to even 2") << 1.5 << 0 << "2";
    QTest::addRow("2.5 to even 2") << 2.5 << 0 << "2";
    QTest::addRow("-2.5 to even -2") << -2.5 << 0 << "-2";
    // The double nearest 2.675 lies just below it, yet the result is 2.68. Rounding works on the
    // decimal as written, where the tie goes to the even digit 8.
    QTest::addRow("2.675 as written") << 2.675 << 2 << "2.68";
    // Likewise 2.665 is a tie on the written decimal and goes to the even digit 6.
    QTest::addRow("2.665 as written") << 2.665 << 2 << "2.66";
    QTest::addRow("padding") << 3.0 << 2 << "3.00";
    // -0.001 rounds to zero and is written without a minus sign.
    QTest::addRow("no minus zero") << -0.001 << 2 << "0.00";
}

void TestNumbers::roundingTakesHalvesToEven()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, fixed);
    QCOMPARE(QString::fromStdString(num::formatFixed(value, digits)), fixed);
}

void TestNumbers::trimTakesOnlyControlAndBlankCharacters()
{
    // The control character \x01 is trimmed like a blank.
    QCOMPARE(QString::fromStdString(text::trim(" \t\r\nabc \x01")), QStringLiteral("abc"));
    // U+3000 (full-width space) is a character the user typed, not padding.
    const std::string wide = "\xE3\x80\x80x\xE3\x80\x80";
    QCOMPARE(text::trim(wide), wide);
}

void TestNumbers::processLocaleDoesNotChangeThePoint()
{
    // A locale with a decimal comma, when the machine has one; C.UTF-8 otherwise proves nothing but harms nothing.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale's result may be overwritten by the next call, so the name is copied before
    // switching.
    const std::string saved = old ? old : "C";
    // The second locale is tried only if the first is not installed.
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // The value has fifteen significant digits and must come back with a point, not a comma.
    QCOMPARE(QString::fromStdString(num::format(28.3104166666667)), QStringLiteral("28.3104166666667"));
    QCOMPARE(QString::fromStdString(num::formatFixed(2.5, 2)), QStringLiteral("2.50"));
    QCOMPARE(num::parse("3.5").value_or(0), 3.5);
    // The locale is restored before QSKIP, because QSKIP leaves the function and later tests would
    // otherwise run under a comma locale.
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched)
        QSKIP("no locale with a decimal comma installed");
}

QTEST_APPLESS_MAIN(TestNumbers)
#include "test_numbers.moc"
