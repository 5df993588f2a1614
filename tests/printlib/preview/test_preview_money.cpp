// Amounts in capitals as printed under sum texts.
#include "moneytext.h"
#include "previewtexts.h"

#include <QtTest>
#include <limits>

class MoneyTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs an amount with the capitals expected for it. The rows cover zero, fen or jiao
    // alone, zeros inside and between groups, the 万 and 亿 groups, the largest amount written in
    // capitals, and rounding to the fen.
    void amountsAreWrittenInCapitals_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("capitals");
        // Zero writes only the closing 整. An amount that ends in fen (0.01, 0.05) gets no 整, while
        // one that ends in jiao or yuan does, as 0.5 and 1 show.
        QTest::addRow("0") << double(0) << QString::fromUtf8("整");
        QTest::addRow("0.01") << double(0.01) << QString::fromUtf8("壹分");
        QTest::addRow("0.05") << double(0.05) << QString::fromUtf8("伍分");
        QTest::addRow("0.5") << double(0.5) << QString::fromUtf8("伍角整");
        QTest::addRow("1") << double(1) << QString::fromUtf8("壹元整");
        QTest::addRow("10") << double(10) << QString::fromUtf8("壹拾元整");
        QTest::addRow("100") << double(100) << QString::fromUtf8("壹佰元整");
        QTest::addRow("105") << double(105) << QString::fromUtf8("壹佰零伍元整");
        QTest::addRow("1010") << double(1010) << QString::fromUtf8("壹仟零壹拾元整");
        QTest::addRow("1234.5") << double(1234.5) << QString::fromUtf8("壹仟贰佰叁拾肆元伍角整");
        // A run of zero digits is written as one 零. In 10203.04 there is one between 万 and 贰佰, one
        // for the missing tens, and one for the missing jiao before 肆分.
        QTest::addRow("10203.04") << double(10203.04) << QString::fromUtf8("壹万零贰佰零叁元零肆分");
        QTest::addRow("1000000") << double(1000000) << QString::fromUtf8("壹佰万元整");
        QTest::addRow("100000000") << double(100000000) << QString::fromUtf8("壹亿元整");
        QTest::addRow("100010000") << double(100010000) << QString::fromUtf8("壹亿零壹万元整");
        // Empty groups under 亿 add no 零 before 元, but the missing jiao still puts 零 before the
        // fen: 200000000.07 gives 贰亿元零柒分.
        QTest::addRow("200000000.07") << double(200000000.07) << QString::fromUtf8("贰亿元零柒分");
        QTest::addRow("1000.01") << double(1000.01) << QString::fromUtf8("壹仟元零壹分");
        QTest::addRow("100000001") << double(100000001) << QString::fromUtf8("壹亿零壹元整");
        QTest::addRow("1000100000000") << double(1000100000000) << QString::fromUtf8("壹万零壹亿元整");
        // Thirteen integer digits and two decimals make the largest case written in capitals; 1e13
        // in the next data set already comes back as digits.
        QTest::addRow("9999999999999.99") << double(9999999999999.99) << QString::fromUtf8("玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分");
        // 0.004 reads as nothing and 0.005 as one fen, so the amount is rounded to the nearest fen
        // before any digit is written.
        QTest::addRow("0.004") << double(0.004) << QString::fromUtf8("整");
        QTest::addRow("0.005") << double(0.005) << QString::fromUtf8("壹分");
    }
    void amountsAreWrittenInCapitals()
    {
        QFETCH(double, amount);
        QFETCH(QString, capitals);
        QCOMPARE(corlith::MoneyToChinese(amount), capitals);
    }

    void negativeAmountsGetASignBeforeTheCapitalsOfTheirMagnitude()
    {
        // The sign text goes before the capitals of the magnitude, so -1234.5 and 1234.5 differ
        // only by that prefix.
        QCOMPARE(corlith::MoneyToChinese(-1234.5),
                 QString::fromUtf8(corlith::previewtexts::kNegative) + corlith::MoneyToChinese(1234.5));
        // Rounded to no fen at all, a tiny negative amount is nothing.
        QCOMPARE(corlith::MoneyToChinese(-0.004), corlith::MoneyToChinese(0));
    }

    // Amounts of 1e13 and above, and values with no magnitude such as infinity and NaN, come back
    // as plain number text instead of capitals.
    void amountsBeyondTheUnitStringComeBackAsNumberText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::addRow("ten thousand billion") << 1e13 << QStringLiteral("10000000000000");
        // Rounding comes before the range check: 9999999999999.996 rounds to 1e13 and is therefore
        // printed as digits.
        QTest::addRow("rounds up past the last fen") << 9999999999999.996 << QStringLiteral("10000000000000");
        // Large values use an upper-case exponent. A negative one keeps a leading minus rather
        // than the sign text.
        QTest::addRow("huge") << 1e300 << QStringLiteral("1E300");
        QTest::addRow("negative and huge") << -2e13 << QStringLiteral("-20000000000000");
        QTest::addRow("infinite") << std::numeric_limits<double>::infinity() << QStringLiteral("INF");
        QTest::addRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QStringLiteral("NAN");
    }
    void amountsBeyondTheUnitStringComeBackAsNumberText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(corlith::MoneyToChinese(amount), text);
    }
};

QTEST_GUILESS_MAIN(MoneyTest)
#include "test_preview_money.moc"
