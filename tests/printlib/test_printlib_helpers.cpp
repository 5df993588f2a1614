/*
 * Unit tests for the library's small helpers: converting a FontSpec to and from comma-separated
 * text, locale-aware and whole-number parsing, double-to-int conversion that cannot overflow,
 * pixels per millimetre of a device, and settings kept in a file in the current folder. The font
 * is pinned once in initTestCase, and each test stands alone. The table-driven tests pair a _data
 * method with a body that fetches each row and compares it by column name through QTEST.
 */
#include "fonttext.h"
#include "settings.h"
#include "units.h"
#include "testsupport.h"

#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>
#include <climits>

using namespace corlith;

class HelpersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }

    void fontTextOfTheDefaultFont()
    {
        // The default colour -16777208 is 0xFF000008 read as a signed int, the same value the
        // table below calls windowText.
        QCOMPARE(FontToText(FontSpec()), QString::fromUtf8("宋体,9,-16777208,134,0,0,0,0,"));
    }

    void fontTextRoundTrips()
    {
        FontSpec arial;
        arial.Name = QStringLiteral("Arial");
        arial.Size = 12;
        arial.Color = 255;
        arial.Charset = 0;
        arial.Bold = true;
        arial.Underline = true;
        const QString text = FontToText(arial);
        // Field order is name, size, colour, charset, then bold, italic, underline and strike as 1
        // or 0, each field followed by a comma.
        QCOMPARE(text, QStringLiteral("Arial,12,255,0,1,0,1,0,"));
        QCOMPARE(TextToFont(text), arial);
    }

    void fontTextReadsWhatItHolds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("face");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("color");
        QTest::addColumn<int>("charset");
        QTest::addColumn<QString>("styles");  // bold, italic, underline, strike
        const QString face = QString::fromUtf8("宋体");
        const int windowText = static_cast<int>(0xFF000008u);
        QTest::addRow("empty text: defaults") << "" << face << 9 << windowText << 134 << "0000";
        QTest::addRow("eighth field sets strike-out") << "Arial,12,255,0,0,0,0,1," << "Arial" << 12 << 255 << 0 << "0001";
        // A size that is not a number reads as 8, not the default 9, while the fields missing
        // after it keep their defaults.
        QTest::addRow("size that is no number, nothing more")
            << QString::fromUtf8("黑体,big,") << QString::fromUtf8("黑体") << 8 << windowText << 134 << "0000";
        QTest::addRow("a text cut short keeps the defaults") << "Arial,14,255" << "Arial" << 14 << windowText << 134 << "0000";
        // A colour that is not a number reads as 0, but a charset that is not a number keeps 134;
        // the style flags after them still read, giving bold and italic.
        QTest::addRow("colour and charset that are no numbers") << "Arial,10,red,x,1,1," << "Arial" << 10 << 0 << 134 << "1100";
        // Of "2", "true", "01" and "1", only the last sets its flag, so only strike-out is on.
        QTest::addRow("only exactly 1 sets a style") << "A,9,0,0,2,true,01,1," << "A" << 9 << 0 << 0 << "0001";
    }

    void fontTextReadsWhatItHolds()
    {
        QFETCH(QString, text);
        const FontSpec font = TextToFont(text);
        QTEST(font.Name, "face");
        QTEST(font.Size, "size");
        QTEST(static_cast<int>(font.Color), "color");
        QTEST(font.Charset, "charset");
        // Builds one digit per flag in the order bold, italic, underline, strike, so one column
        // checks all four.
        const QString styles = QString::number(font.Bold) + QString::number(font.Italic) +
                               QString::number(font.Underline) + QString::number(font.StrikeOut);
        QTEST(styles, "styles");
    }

    void fontTextDropsCommasFromTheFace()
    {
        FontSpec font;
        font.Name = QStringLiteral("Odd, Face");
        // The comma inside the face is dropped so the separators stay aligned; reading size 9 back
        // shows the later fields were not shifted.
        QCOMPARE(TextToFont(FontToText(font)).Name, QStringLiteral("Odd Face"));
        QCOMPARE(TextToFont(FontToText(font)).Size, 9);
    }

    void safeStrToFloatReadsTheUsersFormat_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addRow("point locale") << "en_US" << "12.5" << 12.5;
        QTest::addRow("comma locale") << "de_DE" << "12,5" << 12.5;
        // Parsing follows only the default locale, so under de_DE the point is not a decimal
        // separator and the text reads 0.
        QTest::addRow("point in a comma locale") << "de_DE" << "12.5" << 0.0;
        QTest::addRow("empty") << "en_US" << "" << 0.0;
        QTest::addRow("a word") << "en_US" << "abc" << 0.0;
        QTest::addRow("not a number") << "en_US" << "nan" << 0.0;
        QTest::addRow("blanks around") << "en_US" << " -3.25 " << -3.25;
    }

    void safeStrToFloatReadsTheUsersFormat()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, text);
        // The locale is restored before QTEST, because a failed comparison returns at once and
        // would leave later rows in the wrong locale.
        const QLocale previous;
        QLocale::setDefault(QLocale(localeName));
        const double value = SafeStrToFloat(text);
        QLocale::setDefault(previous);
        QTEST(value, "value");
    }

    void safeStrToIntReadsWholeNumbersOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addRow("a number") << "42" << 42;
        QTest::addRow("negative") << "-7" << -7;
        QTest::addRow("a letter") << "a" << 0;
        QTest::addRow("a real") << "3.5" << 0;
        // This is INT_MAX + 1, so it reads 0 rather than wrapping.
        QTest::addRow("beyond 32 bits") << "2147483648" << 0;
        QTest::addRow("empty") << "" << 0;
    }

    void safeStrToIntReadsWholeNumbersOnly()
    {
        QFETCH(QString, text);
        QTEST(SafeStrToInt(text), "value");
    }

    void conversionsToIntNeverOverflow_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("truncated");
        QTest::addColumn<int>("nearest");
        // TruncToInt drops the fraction toward zero; NearestInt sends halves to the even
        // neighbour, so 3.5 gives 4, 2.5 gives 2 and -2.5 gives -2.
        QTest::addRow("halves go to even, up") << 3.5 << 3 << 4;
        QTest::addRow("halves go to even, down") << 2.5 << 2 << 2;
        QTest::addRow("negative half") << -2.5 << -2 << -2;
        QTest::addRow("not a number") << qQNaN() << 0 << 0;
        // Values beyond the int range clamp to INT_MAX or INT_MIN.
        QTest::addRow("huge") << 1e300 << INT_MAX << INT_MAX;
        QTest::addRow("huge negative") << -1e300 << INT_MIN << INT_MIN;
    }

    void conversionsToIntNeverOverflow()
    {
        QFETCH(double, value);
        QTEST(TruncToInt(value), "truncated");
        QTEST(NearestInt(value), "nearest");
    }

    void pixelsPerMmFollowsTheDevice()
    {
        QImage image(10, 10, QImage::Format_RGB32);
        // The two axes get different densities, so a helper that swapped them would fail; 3780
        // dots per metre is 3.78 pixels per millimetre.
        image.setDotsPerMeterX(3780);  // about 96 dpi
        image.setDotsPerMeterY(11811); // about 300 dpi
        QCOMPARE(PixelsPerMm(image, true), image.logicalDpiX() / 25.4);
        QCOMPARE(PixelsPerMm(image, false), image.logicalDpiY() / 25.4);
        QVERIFY(PixelsPerMm(image, false) > PixelsPerMm(image, true));
    }

    void settingsLiveInTheCurrentFolder()
    {
        QTemporaryDir dir;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        // Reading before anything is written returns the default passed in.
        const QString missing = ReadSetting(QString::fromLatin1(kPrintSection), QString::fromLatin1(kDefaultPrintKey),
                                            QStringLiteral("none"));
        const bool written = WriteSetting(QString::fromLatin1(kPrintSection), QString::fromLatin1(kDefaultPrintKey),
                                          QString::fromUtf8("Printer 合计"));
        const QString read = ReadSetting(QString::fromLatin1(kPrintSection), QString::fromLatin1(kDefaultPrintKey),
                                         QStringLiteral("none"));
        const bool fileThere = QFile::exists(dir.filePath(QStringLiteral("qel_set.ini")));
        // Results are kept in locals and checked only after the folder is restored, so a failed
        // check cannot leave the process in the temporary folder.
        QDir::setCurrent(previous);

        QCOMPARE(missing, QStringLiteral("none"));
        QVERIFY(written);
        QCOMPARE(read, QString::fromUtf8("Printer 合计"));
        QVERIFY(fileThere);
    }
};

QTEST_MAIN(HelpersTest)
#include "test_printlib_helpers.moc"
