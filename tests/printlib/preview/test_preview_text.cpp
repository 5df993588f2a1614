// Texts of elements and cells: where they go, what they say.
#include "moneytext.h"
#include "previewtexts.h"
#include "scenefixture.h"
#include "testsupport.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace corlith;

namespace {
// Counts the pixels darker than grey 160 anywhere in the image, not only in the rectangle, so
// stray ink outside it is still seen; `*outside` turns true as soon as one of them falls outside
// `inside`. The result is a pixel count, not a row count.
int inkRows(const QImage& image, const QRect& inside, bool* outside)
{
    int ink = 0;
    *outside = false;
    // Every pixel of the whole image is scanned. The images are at most 300 x 300, so the cost
    // stays small.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                ++ink;
                // `QRect::contains` counts the right and bottom edges (`left + width - 1`) as
                // inside. A pixel on the last column of the box is therefore not reported.
                if (!inside.contains(x, y))
                    *outside = true;
            }
    return ink;
}

// Builds a white RGB32 image whose resolution is stored as dots per metre. For example, 96 dpi
// gives 96 / 0.0254 = 3779.5, which rounds to 3780. Qt derives the image's logical dpi from this
// value, so fonts drawn on it are sized for the given dpi.
QImage blankImage(int w, int h, int dpi)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    // A new `Format_RGB32` image holds uninitialised data. Filling it white makes every dark pixel
    // counted later come from the drawing.
    image.fill(Qt::white);
    return image;
}
} // namespace

// Each test builds its own tables, engine and painter. The only thing shared between tests is the
// global grid list, which is emptied around each one.
class TextTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }
    // QtTest calls `init` and `cleanup` around every test function and every data row. Clearing
    // `GridList` on both sides keeps tables added by `fixture::addTable` from reaching the next
    // case.
    void init() { GridList().Clear(); }
    void cleanup() { GridList().Clear(); }

    // A 101 x 41 rectangle and a text of 61 x 13 pixels: odd sizes, so every halving truncates.
    void textsStartWhereTheirPlacementAndTurnPutThem_data()
    {
        // For rNone, alignment % 3 picks the vertical place (top, middle, bottom) and alignment /
        // 3 the horizontal one. Middle is (41 - 13) / 2 = 14 and bottom is 41 - 13 = 28. Centre is
        // (101 - 61) / 2 = 20 and right is 40. So alignment 4 starts at (20, 14).
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addRow("0 rNone") << 0 << int(rNone) << 0 << 0;
        // Turned texts start at another corner. A quarter turn at alignment 0 starts at the
        // bottom-left (0, 41), a half turn at (101, 41), and three quarters at (101, 0). From
        // there the text runs up, left and upside down, or down.
        QTest::addRow("0 r090") << 0 << int(r090) << 0 << 41;
        QTest::addRow("0 r180") << 0 << int(r180) << 101 << 41;
        QTest::addRow("0 r270") << 0 << int(r270) << 101 << 0;
        QTest::addRow("1 rNone") << 1 << int(rNone) << 0 << 14;
        QTest::addRow("1 r090") << 1 << int(r090) << 44 << 41;
        QTest::addRow("1 r180") << 1 << int(r180) << 101 << 26;
        QTest::addRow("1 r270") << 1 << int(r270) << 56 << 0;
        QTest::addRow("2 rNone") << 2 << int(rNone) << 0 << 28;
        QTest::addRow("2 r090") << 2 << int(r090) << 88 << 41;
        QTest::addRow("2 r180") << 2 << int(r180) << 101 << 13;
        QTest::addRow("2 r270") << 2 << int(r270) << 13 << 0;
        QTest::addRow("3 rNone") << 3 << int(rNone) << 20 << 0;
        QTest::addRow("3 r090") << 3 << int(r090) << 0 << 50;
        QTest::addRow("3 r180") << 3 << int(r180) << 80 << 41;
        QTest::addRow("3 r270") << 3 << int(r270) << 101 << -10;
        QTest::addRow("4 rNone") << 4 << int(rNone) << 20 << 14;
        QTest::addRow("4 r090") << 4 << int(r090) << 44 << 50;
        QTest::addRow("4 r180") << 4 << int(r180) << 80 << 26;
        QTest::addRow("4 r270") << 4 << int(r270) << 56 << -10;
        QTest::addRow("5 rNone") << 5 << int(rNone) << 20 << 28;
        QTest::addRow("5 r090") << 5 << int(r090) << 88 << 50;
        QTest::addRow("5 r180") << 5 << int(r180) << 80 << 13;
        QTest::addRow("5 r270") << 5 << int(r270) << 13 << -10;
        QTest::addRow("6 rNone") << 6 << int(rNone) << 40 << 0;
        QTest::addRow("6 r090") << 6 << int(r090) << 0 << 61;
        QTest::addRow("6 r180") << 6 << int(r180) << 61 << 41;
        QTest::addRow("6 r270") << 6 << int(r270) << 101 << -20;
        QTest::addRow("7 rNone") << 7 << int(rNone) << 40 << 14;
        QTest::addRow("7 r090") << 7 << int(r090) << 44 << 61;
        QTest::addRow("7 r180") << 7 << int(r180) << 61 << 26;
        QTest::addRow("7 r270") << 7 << int(r270) << 56 << -20;
        QTest::addRow("8 rNone") << 8 << int(rNone) << 40 << 28;
        QTest::addRow("8 r090") << 8 << int(r090) << 88 << 61;
        QTest::addRow("8 r180") << 8 << int(r180) << 61 << 13;
        QTest::addRow("8 r270") << 8 << int(r270) << 13 << -20;
    }
    void textsStartWhereTheirPlacementAndTurnPutThem()
    {
        QFETCH(int, alignment);
        QFETCH(int, angle);
        QFETCH(int, dx);
        QFETCH(int, dy);
        // The arguments are the rectangle's width and height, then the text's width and height,
        // then the alignment and the turn. The result is the point the text is drawn from,
        // relative to the rectangle.
        QCOMPARE(TextOrigin(101, 41, 61, 13, alignment, static_cast<TRotation>(angle)), QPoint(dx, dy));
    }

    // The spare width is shared among the gaps between characters, which is one fewer than the
    // count. For example, (100 - 60) / (5 - 1) = 10. A single character takes all 88 pixels left
    // over. A text wider than the width gets a negative extra: -10 / 2 = -5. Not spreading, or a
    // text with no characters, gives 0.
    void spreadTextsShareTheRemainingWidthBetweenTheirCharacters()
    {
        QCOMPARE(CharacterExtra(true, 100, 60, 5), 10);
        QCOMPARE(CharacterExtra(true, 100, 12, 1), 88);
        QCOMPARE(CharacterExtra(true, 50, 60, 3), -5);
        QCOMPARE(CharacterExtra(false, 100, 60, 5), 0);
        QCOMPARE(CharacterExtra(true, 100, 0, 0), 0);
    }

    void pageTokensBecomeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        // `%p` becomes the page (2) and `%P` the page count (3). In `%%p` only the second `%`
        // starts a token, so the first stays as written.
        QTest::addRow("page of pages") << "%p/%P" << "2/3";
        QTest::addRow("percent before the number stays") << "%%p" << "%2";
        QTest::addRow("every occurrence") << "%p-%p %P%P" << "2-2 33";
        QTest::addRow("no token") << "p P %" << "p P %";
    }
    void pageTokensBecomeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(ApplyPageTokens(text, 2, 3), shown);
    }

    void datesFollowTheElementsFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        // The codes are YYYY, MM, DD, hh, mm and ss, each padded to two digits (four for the
        // year). Date codes are also read in lower case.
        QTest::addRow("date") << "YYYY-MM-DD" << "2026-03-04";
        QTest::addRow("time") << "hh:mm:ss" << "07:08:09";
        QTest::addRow("date and time") << "YYYY-MM-DD hh:mm:ss" << "2026-03-04 07:08:09";
        QTest::addRow("month first") << "MM/DD/YYYY" << "03/04/2026";
        QTest::addRow("lower case codes") << "yyyy-mm-dd" << "2026-03-04";
        // `mm` means minutes only right after an hour code. So `hhmm` gives 0708, while `mm hh`
        // gives the month, then the hour.
        QTest::addRow("minutes after an hour") << "hhmm" << "0708";
        QTest::addRow("month when no hour before") << "mm hh" << "03 07";
        QTest::addRow("other characters are copied") << "at YYYY!" << "at 2026!";
    }
    void datesFollowTheElementsFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QCOMPARE(FormatDateTime(format, QDateTime(QDate(2026, 3, 4), QTime(7, 8, 9))), shown);
    }

    void chineseDatePatternKeepsItsCharacters()
    {
        // The pattern the property dialog offers, with its characters between the codes.
        QCOMPARE(FormatDateTime(QString::fromUtf8("YYYY年MM月DD日"), QDateTime(QDate(2026, 3, 4), QTime())),
                 QString::fromUtf8("2026年03月04日"));
    }

    void itemTextsComeFromTheirSource_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("displayMode");
        QTest::addColumn<int>("sumType");
        QTest::addColumn<int>("curRow");
        QTest::addColumn<QString>("text");
        // The table `t` holds five data rows. Summing Amount gives 1.5 + 2 = 3.5: "abc", "1,5" and
        // "inf" count 0. The field name is matched regardless of case, so "NAME" finds Name, and
        // with display mode 1 current row 3 reads "abc".
        QTest::addRow("constant") << int(tsConst) << "" << "" << 0 << 0 << 0 << "caption";
        QTest::addRow("data, first row") << int(tsData) << "t" << "name" << 0 << 0 << 3 << "a";
        QTest::addRow("data, current row") << int(tsData) << "t" << "NAME" << 1 << 0 << 3 << "abc";
        QTest::addRow("data past the last row") << int(tsData) << "t" << "name" << 1 << 0 << 4 << "";
        QTest::addRow("data, missing table") << int(tsData) << "x" << "name" << 0 << 0 << 1 << "";
        QTest::addRow("data, missing field") << int(tsData) << "t" << "nope" << 0 << 0 << 1 << "";
        QTest::addRow("data, only on the first page") << int(tsData) << "t" << "name" << 2 << 0 << 1 << "";
        QTest::addRow("sum skips what is no number") << int(tsSum) << "t" << "amount" << 0 << 0 << 0 << "3.5";
        // The sum type 1 shows the sum of 3.5 in capitals. Missing tables or fields give an empty
        // text, while a condition on a missing table gives the `kNoTable` text.
        QTest::addRow("sum in capitals") << int(tsSum) << "t" << "amount" << 1 << 1 << 2 << "capitals";
        QTest::addRow("sum, missing field") << int(tsSum) << "t" << "nope" << 0 << 0 << 0 << "";
        QTest::addRow("sum, missing table") << int(tsSum) << "x" << "amount" << 0 << 0 << 0 << "";
        QTest::addRow("condition, table present") << int(tsCondition) << "t" << "" << 0 << 0 << 1 << "";
        QTest::addRow("condition, table missing") << int(tsCondition) << "x" << "" << 0 << 0 << 1 << "missing";
        QTest::addRow("date") << int(tsDateTime) << "" << "" << 0 << 0 << 0 << "2026-03-04";
    }
    void itemTextsComeFromTheirSource()
    {
        QFETCH(int, source);
        QFETCH(QString, table);
        QFETCH(QString, field);
        QFETCH(int, displayMode);
        QFETCH(int, sumType);
        QFETCH(int, curRow);
        QFETCH(QString, text);
        // The capitals and `kNoTable` texts are computed here at run time, so the data rows carry
        // markers that are swapped for them.
        if (text == QLatin1String("capitals"))
            text = MoneyToChinese(3.5);
        if (text == QLatin1String("missing"))
            text = QString::fromUtf8(previewtexts::kNoTable);
        // "1,5" and "inf" read as numbers elsewhere; here they count 0.
        fixture::addTable(QStringLiteral("t"), {"Name", "Amount"},
                          {{"a", "1.5"}, {"b", "abc"}, {"abc", "2"}, {"", "1,5"}, {"", "inf"}});
        FindGrid(QStringLiteral("t"))->SetCell(0, 4, QString());
        TptText item;
        item.SetTextSource(static_cast<TTextSource>(source));
        // Only the constant source gets a caption. Every other source must make its text from
        // Grid, Field, the date format or the clock.
        item.SetCaption(source == tsConst ? QStringLiteral("caption") : QString());
        item.DateFormat = QStringLiteral("YYYY-MM-DD");
        item.Grid = table;
        item.Field = field;
        item.DisplayMode = displayMode;
        item.SumType = sumType;
        item.CurRow = curRow;
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        // The clock is fixed so the date source always shows 2026-03-04. The time is never shown
        // with this format.
        engine.Now = [] { return QDateTime(QDate(2026, 3, 4), QTime(1, 2, 3)); };
        // The text is asked for as page 1.
        QCOMPARE(engine.GetItemText(item, 1), text);
    }

    // An amount in capitals of a column that holds nothing prints nothing; a zero amount prints 整.
    void amountInCapitalsOfAColumn_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("text");
        // Cells that are empty or hold only whitespace count as "nothing", and print nothing. A
        // zero or an unreadable cell counts as an amount of zero. For the last row, 1 + 2.5 = 3.5.
        QTest::addRow("no data rows") << QStringList() << "";
        QTest::addRow("empty cells") << QStringList{"", ""} << "";
        QTest::addRow("blank cells") << QStringList{" ", "\t"} << "";
        QTest::addRow("zero") << QStringList{"", "0"} << QString::fromUtf8("整");
        QTest::addRow("no number, counted as zero") << QStringList{"abc"} << QString::fromUtf8("整");
        QTest::addRow("an amount") << QStringList{"1", "", "2.5"} << MoneyToChinese(3.5);
    }
    void amountInCapitalsOfAColumn()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, text);
        QList<QStringList> rows;
        // Each cell becomes a one-column row of the Amount table.
        for (const QString& cell : cells)
            rows << QStringList{cell};
        fixture::addTable(QStringLiteral("t"), {"Amount"}, rows);
        TptText item;
        item.SetTextSource(tsSum);
        item.Grid = QStringLiteral("t");
        item.Field = QStringLiteral("Amount");
        item.SumType = 1;
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        QCOMPARE(engine.GetItemText(item, 1), text);
    }

    void dataCellsShowTheirColumnsPrecision_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("precision");
        QTest::addColumn<QString>("shown");
        // The precision sets the number of decimals; -1 keeps the cell text as stored. 2.125 is
        // exact in binary, so "2.12" shows round-half-to-even and not floating-point error. Text
        // that does not read as a number, including "1,234", is shown unchanged.
        QTest::addRow("whole number") << "1" << 2 << "1.00";
        QTest::addRow("halves to even") << "2.125" << 2 << "2.12";
        QTest::addRow("no decimals") << "3.5" << 0 << "4";
        QTest::addRow("no number") << "abc" << 2 << "abc";
        QTest::addRow("group separator is no number") << "1,234" << 2 << "1,234";
        QTest::addRow("as it is") << "1.5000" << -1 << "1.5000";
        QTest::addRow("empty") << "" << 2 << "";
    }
    void dataCellsShowTheirColumnsPrecision()
    {
        QFETCH(QString, cell);
        QFETCH(int, precision);
        QFETCH(QString, shown);
        QCOMPARE(FormatCellNumber(cell, precision), shown);
    }

    void wrappedTextsStayInsideTheirRectangle()
    {
        // A 96-dpi image, so a 12-point font is about 16 pixels high. Against an 80-pixel-wide
        // box, the sentence needs several lines.
        QImage image = blankImage(200, 200, 96);
        QPainter painter(&image);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        FontSpec font;
        font.Size = 12;
        font.Color = clBlack;
        const QRect box(20, 20, 80, 150);
        // The long text must leave some ink, and none of it may fall outside the box. A run past
        // the right edge or below the last line would set `outside`.
        engine.DrawCellText(painter, box, 1, QStringLiteral("several words that never fit on one line"), false, rNone,
                            1, true, 0, font);
        painter.end();
        bool outside = false;
        QVERIFY(inkRows(image, box, &outside) > 0);
        QVERIFY(!outside);
    }

    void checkMarkIsACircleWithACrossClippedToItsCell()
    {
        QImage image = blankImage(120, 120, 96);
        QPainter painter(&image);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        FontSpec font;
        // The font is 40 points, about 53 pixels at 96 dpi, which is larger than the 30 x 30 box.
        // Finding no ink outside the box shows the mark is clipped to it.
        font.Size = 40;
        font.Color = clBlack;
        const QRect box(40, 40, 30, 30);
        engine.DrawCellText(painter, box, 1, QString::fromUtf8(previewtexts::kCheckMark), false, rNone, 1, false, 4,
                            font);
        painter.end();
        bool outside = false;
        // More than 20 dark pixels rules out a mark reduced to a dot or a single stroke.
        QVERIFY(inkRows(image, box, &outside) > 20);
        QVERIFY(!outside);
        // The centre of the cell is where the cross meets.
        QVERIFY(qGray(image.pixel(box.center())) < 160 || qGray(image.pixel(box.center() + QPoint(1, 0))) < 160 ||
                qGray(image.pixel(box.center() + QPoint(0, 1))) < 160);
    }

    // Turned texts run from their origin in the turn's direction: up for a quarter turn, upside
    // down for a half turn, down for three quarters.
    void turnedTextsLieWhereTheirOriginAndTurnPutThem_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<QString>("corner");  // the corner of the rectangle the ink gathers in
        QTest::addRow("none") << int(rNone) << "top-left";
        QTest::addRow("quarter turn") << int(r090) << "bottom-left";
        QTest::addRow("half turn") << int(r180) << "bottom-right";
        QTest::addRow("three quarters") << int(r270) << "top-right";
    }
    void turnedTextsLieWhereTheirOriginAndTurnPutThem()
    {
        QFETCH(int, angle);
        QFETCH(QString, corner);
        QImage image = blankImage(300, 300, 96);
        QPainter painter(&image);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        FontSpec font;
        font.Size = 12;
        font.Color = clBlack;
        const QRect box(50, 50, 200, 200);
        // "WWWWW" is a run of wide letters, so its ink is clearly longer along the text than
        // across it.
        engine.DrawCellText(painter, box, 1, QStringLiteral("WWWWW"), false, static_cast<TRotation>(angle), 1, false, 0,
                            font);
        painter.end();
        QRect ink;
        // ORing 1 x 1 rectangles grows the bounding box of all dark pixels. The first one replaces
        // the empty starting rectangle.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 160)
                    ink |= QRect(x, y, 1, 1);
        QVERIFY(!ink.isEmpty());
        const bool turned = angle == r090 || angle == r270;
        // Long side along the run of the text.
        QCOMPARE(ink.height() > ink.width(), turned);
        // A 2-pixel margin allows for antialiased edges that spill just past the box.
        const QRect inside = box.adjusted(-2, -2, 2, 2);
        QVERIFY2(inside.contains(ink), qPrintable(corner));
        // The corner is found by comparing the ink's centre with the box centre (149, 149).
        const QPoint c = ink.center();
        const bool left = c.x() < box.center().x();
        const bool top = c.y() < box.center().y();
        QCOMPARE(QString(top ? "top" : "bottom") + "-" + (left ? "left" : "right"), corner);
    }

    void fontHeightsFollowTheDeviceResolutionAndScale_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("pixels");
        // 12 points on a 96-dpi screen are 16 pixels high.
        QTest::addRow("screen") << 96 << 1.0 << 16;
        // The heights are points / 72 x dpi x scale. At 600 dpi: 12 / 72 x 600 = 100. At half
        // scale: 8. At 0.01 the height would be 0.16 pixel, and the result is held at 1.
        QTest::addRow("half") << 96 << 0.5 << 8;
        QTest::addRow("600 dpi printer") << 600 << 1.0 << 100;
        QTest::addRow("tiny never 0") << 96 << 0.01 << 1;
    }
    void fontHeightsFollowTheDeviceResolutionAndScale()
    {
        QFETCH(int, dpi);
        QFETCH(double, scale);
        QFETCH(int, pixels);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        FontSpec font;
        font.Size = 12;
        // Products of resolution ratios may land just under a whole pixel.
        QVERIFY(std::abs(engine.DeviceFont(font, dpi / 25.4, scale).pixelSize() - pixels) <= 1);
    }
};

QTEST_MAIN(TextTest)
#include "test_preview_text.moc"
