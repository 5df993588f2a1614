// Whole pages drawn by the one renderer: on a picture at a fixed resolution, and on a PDF printer.
#include "moneytext.h"
#include "scenefixture.h"
#include "testsupport.h"
#include "texts.h"
#include "units.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace corlith;

namespace {

// Resolution of every picture page; one millimetre is kDpi / 25.4 ≈ 5.9 device pixels.
constexpr int kDpi = 150;

QImage blankPage(double widthMm, double heightMm)
{
    // Converts the page size from millimetres to pixels, truncated: 210 mm at 150 dpi is 210 /
    // 25.4 × 150 ≈ 1240 pixels.
    QImage image(int(widthMm / 25.4 * kDpi), int(heightMm / 25.4 * kDpi), QImage::Format_RGB32);
    // The resolution is recorded on the image as well (150 / 0.0254 ≈ 5906 dots per metre), so the
    // painter's device reports kDpi.
    image.setDotsPerMeterX(qRound(kDpi / 0.0254));
    image.setDotsPerMeterY(qRound(kDpi / 0.0254));
    // A new QImage holds undefined pixels, so it is filled white before anything is drawn.
    image.fill(Qt::white);
    return image;
}

bool hasInk(const QImage& image, const QRect& area)
{
    // The area is clipped to the image first, so a box reaching past its edges reads no pixel
    // outside it. A pixel counts as ink only when its grey is below 128, so faint smoothing around
    // text does not count.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

void saveShot(const QImage& image, const QString& name)
{
    // Pictures are written only when VELMORA_SHOTS names a folder; otherwise nothing is saved.
    const QString dir = qEnvironmentVariable("VELMORA_SHOTS");
    if (dir.isEmpty())
        return;
    // mkpath creates the folder together with any missing parents.
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A two-part document: head texts, the line items with subtotals and a total, the amount in capitals.
struct Document {
    std::unique_ptr<TprintScene> scene = fixture::newScene();
    // The table box added by the constructor, which the geometry helpers below measure.
    TptGrid* grid = nullptr;

    explicit Document(int rows)
    {
        // The host item rows; the sums in the PDF test (1.5 + ... + 8.5 = 40) show that item n
        // carries the amount n + 0.5.
        fixture::addItems(rows);
        // A one-row head table, read by the title text.
        fixture::addTable(QStringLiteral("head"), {"Customer", "Date"}, {{"Acme Trading", "2026-12-16"}});
        TptText* title = fixture::addText(*scene, tsData, QStringLiteral("Customer"));
        title->Grid = QStringLiteral("head");
        title->SetAlignment(0);
        fixture::place(*title, 10, 10, 100, 10);
        // %p and %P are filled with the page number and the page count; the PDF test finds "1/3"
        // to "3/3".
        TptText* page = fixture::addText(*scene, tsConst, QStringLiteral("%p/%P"));
        page->SetAlignment(6 + 1);
        fixture::place(*page, 150, 10, 50, 10);
        // 10 box rows with head, subtotal and total and no padding give 8 data rows a page.
        grid = fixture::addGrid(*scene, 10, true, true, true, false);
        fixture::place(*grid, 10, 30, 190, 110);
        // With SumType 1 this text yields the capitals the PDF test expects on every page, those
        // of the whole total 144.
        TptText* capitals = fixture::addText(*scene, tsSum, QStringLiteral("Amount"));
        capitals->SumType = 1;
        capitals->SetAlignment(1);
        capitals->SetShowBorder(true);
        fixture::place(*capitals, 10, 150, 150, 10);
        // AddTool takes the new tool and returns it, cast back here to its known type.
        auto* code = static_cast<TptBarCode*>(scene->AddTool(std::make_unique<TptBarCode>()));
        code->SetCaption(QStringLiteral("VM-2026-0042"));
        code->SetBarType(6);  // Code 128 B
        code->SetModul(2);
        fixture::place(*code, 150, 165, 50, 20);
    }

    // The table box on a device of kDpi, as the page drawing places it.
    QRect gridBox() const
    {
        // c converts millimetres to device pixels.
        const double c = kDpi / 25.4;
        // fixture::kPpm turns design pixels into millimetres, and kBoxMargin is stepped in on each
        // side. Each edge is rounded on its own, as the page drawing does.
        const auto at = [&](int px) { return NearestInt((px + double(kBoxMargin)) / fixture::kPpm * c); };
        const auto end = [&](int px, int size) { return NearestInt((double(px) + size - kBoxMargin) / fixture::kPpm * c); };
        const int left = at(grid->Left());
        const int top = at(grid->Top());
        // Width and height are computed as end minus start, so that both edges keep their own
        // rounding.
        return QRect(left, top, end(grid->Left(), grid->Width()) - left, end(grid->Top(), grid->Height()) - top);
    }
    // Box row r, inset so that no rule is inside; column 2 only (the summed amount).
    QRect amountCell(int r) const
    {
        const QRect b = gridBox();
        const double c = kDpi / 25.4;
        // The head height is GridHeadHeight millimetres in pixels. The other RowCount − 1 rows
        // share the rest of the box equally, using integer division.
        const int hh = NearestInt(grid->GridHeadHeight * c);
        const int rh = (b.height() - hh) / (grid->RowCount() - 1);
        const int top = r == 0 ? b.top() : b.top() + hh + (r - 1) * rh;
        const int height = r == 0 ? hh : rh;
        // The amount column starts 75 mm into the box, after columns of 15 and 60 mm.
        const int left = b.left() + NearestInt(75 * c);
        // 3 pixels are cut from each side so the cell and row rules do not count as ink.
        return QRect(left + 3, top + 3, b.right() - left - 6, height - 6);
    }
    // The whole width of box row r.
    QRect rowBand(int r) const
    {
        const QRect cell = amountCell(r);
        // Spans the full box width plus 2 pixels on either side, so side rules drawn through the
        // row are caught too.
        return QRect(gridBox().left() - 2, cell.top(), gridBox().width() + 4, cell.height());
    }
};

QImage renderPage(TPrintEngine& engine, TprintScene& scene, int page)
{
    QImage image = blankPage(scene.Width, scene.Height);
    QPainter painter(&image);
    // SetPageRows must come before DrawPage, since it sets the rows the page draws.
    engine.SetPageRows(scene, page);
    // Draws at scale 1, with the whole image as the device rectangle.
    engine.DrawPage(scene, painter, 1, page, image.rect());
    return image;
}

// Golden pages were looked at once and committed; a page may differ from its golden one by a few
// pixels of text smoothing, not by a row or a rule.
void compareWithGolden(const QImage& page, const QString& name)
{
    // Golden files are read from the source tree; a missing one fails with its name in the
    // message.
    const QImage golden(testsupport::sourcePath(QStringLiteral("tests/printlib/preview/golden/") + name + ".png"));
    QVERIFY2(!golden.isNull(), qPrintable(name));
    // The sizes must match exactly before any pixels are compared.
    QCOMPARE(page.size(), golden.size());
    const QImage a = page.convertToFormat(QImage::Format_RGB32);
    const QImage b = golden.convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    // A pixel differs when its grey levels are more than 64 apart.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64)
                ++differing;
    // At most one pixel in a thousand may differ: a 1000 × 1400 page allows 1400.
    QVERIFY2(differing <= qint64(a.width()) * a.height() / 1000, qPrintable(QString::number(differing)));
}

} // namespace

class RenderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }
    // GridList() keeps tables across tests, so it is emptied around each one.
    void init() { GridList().Clear(); }
    void cleanup() { GridList().Clear(); }

    void everyPageHasItsSubtotalAndOnlyTheLastTheTotal()
    {
        // 13 rows: 8 go on page 1 and 5 on page 2.
        Document doc(13);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*doc.scene);
        QCOMPARE(engine.PageCount(), 2);
        const QImage p1 = renderPage(engine, *doc.scene, 1);
        const QImage p2 = renderPage(engine, *doc.scene, 2);
        saveShot(p1, QStringLiteral("document-page1"));
        saveShot(p2, QStringLiteral("document-page2"));
        // Only page 2, with its early end and the total, is held against a golden picture.
        compareWithGolden(p2, QStringLiteral("document-page2"));

        // Page 1: eight data rows and the subtotal in the last row.
        for (int r = 0; r <= 9; ++r)
            QVERIFY2(hasInk(p1, doc.amountCell(r)), qPrintable(QString::number(r)));
        // Page 2: five rows, the subtotal in row 6, the total in row 7, and there the table ends.
        for (int r = 1; r <= 7; ++r)
            QVERIFY2(hasInk(p2, doc.amountCell(r)), qPrintable(QString::number(r)));
        // Past the total the table draws nothing in rows 8 and 9, not even rules, since no padding
        // is set.
        QVERIFY(!hasInk(p2, doc.rowBand(8)));
        QVERIFY(!hasInk(p2, doc.rowBand(9)));
        // The host table holds what was shown.
        QCOMPARE(FindGrid(QStringLiteral("items"))->Cell(2, 13), QStringLiteral("13.50"));
    }

    void aFullLastPageLeavesTheTotalToAPageOfItsOwn()
    {
        // 16 rows fill two pages of 8, so the total needs page 3.
        Document doc(16);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*doc.scene);
        QCOMPARE(engine.PageCount(), 3);
        const QImage p3 = renderPage(engine, *doc.scene, 3);
        saveShot(p3, QStringLiteral("document-16-page3"));
        // Empty data rows, subtotal 0 in row 8, the total of all 16 rows in row 9.
        for (int r = 1; r <= 7; ++r)
            QVERIFY(!hasInk(p3, doc.amountCell(r)));
        QVERIFY(hasInk(p3, doc.amountCell(8)));
        QVERIFY(hasInk(p3, doc.amountCell(9)));
    }

    // The vertical rules of an empty table row, found left to right.
    static QList<int> ruleEdges(const QImage& page, int y, int from, int to)
    {
        // Only the start of each dark run is recorded, so a rule several pixels wide gives one
        // edge.
        QList<int> edges;
        bool inLine = false;
        for (int x = from; x <= to; ++x) {
            const bool ink = qGray(page.pixel(x, y)) < 128;
            if (ink && !inLine)
                edges << x;
            inLine = ink;
        }
        return edges;
    }

    void columnWidthsFollowTheDrawingScale_data()
    {
        QTest::addColumn<double>("scale");
        // addRow treats its name as a printf format, so "%%" gives one percent sign.
        QTest::addRow("100 %%") << 1.0;
        QTest::addRow("50 %%") << 0.5;
        QTest::addRow("75 %%") << 0.75;
    }
    void columnWidthsFollowTheDrawingScale()
    {
        QFETCH(double, scale);
        Document doc(3);
        doc.grid->SetShowBorder(true);
        // With three data rows, padding fills box rows 4 to 7.
        doc.grid->Fullnull = true;  // rows 4 to 7 are empty padding
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*doc.scene);
        QImage image = blankPage(doc.scene->Width, doc.scene->Height);
        {
            QPainter painter(&image);
            engine.SetPageRows(*doc.scene, 1);
            // The scale goes to DrawPage, while the device rectangle stays the whole image.
            engine.DrawPage(*doc.scene, painter, scale, 1, image.rect());
        }
        saveShot(image, QStringLiteral("document-scale-%1").arg(int(scale * 100)));
        // Box row 5 is empty (three data rows): only the column rules cross it.
        const double c = kDpi / 25.4 * scale;
        const QRect full = doc.gridBox();
        // The unscaled box from gridBox is scaled here rather than recomputed.
        const int left = int(full.left() * scale), right = int((full.left() + full.width()) * scale);
        const int hh = NearestInt(doc.grid->GridHeadHeight * kDpi / 25.4 * scale);
        const int rh = (int(full.height() * scale) - hh) / (doc.grid->RowCount() - 1);
        // Aims at the middle of box row 5: row 1 starts under the head, and row 5 begins four row
        // heights further down.
        const int y = int(full.top() * scale) + hh + 4 * rh + rh / 2;
        // 3 pixels of slack on each side ensure the box's own edges are found.
        const QList<int> edges = ruleEdges(image, y, left - 3, right + 3);
        QCOMPARE(edges.size(), 4);  // the box's left edge, two column edges, the box's right edge
        // Tolerances of 2 and 3 pixels absorb the rounding of each edge.
        QVERIFY(std::abs(edges[1] - edges[0] - 15 * c) <= 2);
        QVERIFY(std::abs(edges[2] - edges[1] - 60 * c) <= 2);
        QVERIFY(std::abs(edges[3] - edges[0] - 190 * c) <= 3);
    }

    void paddedLastPageKeepsItsRulesToTheBottom()
    {
        Document doc(13);
        // With padding on and the total off, page 2 has 5 data rows, padding in rows 6 to 8, and
        // the subtotal in row 9.
        doc.grid->Fullnull = true;
        doc.grid->ShowTotal = false;
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*doc.scene);
        QCOMPARE(engine.PageCount(), 2);
        const QImage p2 = renderPage(engine, *doc.scene, 2);
        saveShot(p2, QStringLiteral("document-padded-page2"));
        for (int r = 6; r <= 8; ++r)
            QVERIFY(!hasInk(p2, doc.amountCell(r)));
        QVERIFY(hasInk(p2, doc.amountCell(9)));
        // The rule under the last row is there.
        const QRect b = doc.gridBox();
        // A 12-pixel band around the box's bottom edge catches the rule under the padding rows.
        QVERIFY(hasInk(p2, QRect(b.left() + 10, b.bottom() - 6, 20, 12)));
    }

    // 600 dpi, margin 5 mm, labels 50 mm with 2-mm gaps, an element 3 mm into the second label:
    // 118 + 71 + 1181 + 47 = 1417 device pixels from the page's left edge.
    void elementsOfLaterLabelsStartWhereEachPartIsRoundedAlone()
    {
        // A 110 × 20 mm page holding two labels across.
        auto scene = fixture::newScene(110, 20);
        scene->LeftMargin = 5;
        scene->LbWidth = 50;
        scene->LbLandscape = 2;
        scene->LbColCount = 2;
        TptText* box = fixture::addText(*scene, tsConst, QString());
        box->SetTransparent(false);
        // A filled black box, so its left edge is the first black pixel in the scanned row.
        box->SetBrush(TBrush{clBlack, Qt::SolidPattern});
        // Designed on a screen of exactly 10 pixels per millimetre: the work area starts at 3 mm.
        box->SetBounds(30 - kBoxMargin, 50 - kBoxMargin, 100 + kMinBoxSize, 50 + kMinBoxSize);
        TPrintEngine engine(10, 10);
        engine.RefreshPaging(*scene);
        // 600 dpi given as dots per metre; 2700 pixels cover the 110 mm page, about 2598 pixels.
        QImage image(2700, 500, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(600 / 0.0254));
        image.setDotsPerMeterY(qRound(600 / 0.0254));
        image.fill(Qt::white);
        QPainter painter(&image);
        engine.SetPageRows(*scene, 1);
        engine.DrawPage(*scene, painter, 1, 1, image.rect());
        painter.end();
        const int y = 180;
        // Pixel 1416 is white and 1417 black, matching the sum worked out above.
        QCOMPARE(qGray(image.pixel(1416, y)), 255);
        QCOMPARE(qGray(image.pixel(1417, y)), 0);
        // The first label's box starts at the margin plus 3 mm: 118 + 71 = 189.
        QCOMPARE(qGray(image.pixel(118 + 71 - 1, y)), 255);
        QCOMPARE(qGray(image.pixel(118 + 71, y)), 0);
    }

    // Designed at 10 pixels per millimetre and drawn at 254 dpi: one design pixel is one device pixel.
    // The work area is 40 x 20 mm at (10, 10) mm; inside its 1-pixel pen that is (101, 101) 398 x 198.
    void picturesAreStretchedKeptOrShrunkAsTheirShowTypeSays_data()
    {
        QTest::addColumn<int>("showType");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("dotsPerMeter");
        QTest::addColumn<QRect>("drawn");
        // The dots per metre that a new QImage reports, used for a picture that records no
        // resolution of its own.
        const int unrecorded = QImage(1, 1, QImage::Format_RGB32).dotsPerMeterX();
        // showType 1 stretches the picture over the whole 398 × 198 area.
        QTest::addRow("stretched") << 1 << QSize(50, 30) << unrecorded << QRect(101, 101, 398, 198);
        // showType 2 keeps the picture's pixel size, placed at the top left.
        QTest::addRow("natural size") << 2 << QSize(50, 30) << unrecorded << QRect(101, 101, 50, 30);
        // showType 0 centres a picture that fits: 101 + (398 − 50) / 2 = 275 and 101 + (198 − 30)
        // / 2 = 185.
        QTest::addRow("fits: centred") << 0 << QSize(50, 30) << unrecorded << QRect(275, 185, 50, 30);
        // A picture that is too wide is shrunk to the full width, keeping its shape: 100 × 398 /
        // 800 ≈ 49 rows high, centred at 101 + (198 − 49) / 2 ≈ 175.
        QTest::addRow("too wide: full width") << 0 << QSize(800, 100) << unrecorded << QRect(101, 175, 398, 49);
        // 7874 dots per metre is 200 dpi, so 50 × 30 pixels span 6.35 × 3.81 mm, which is 63 × 38
        // here, centred at 268 and 181.
        QTest::addRow("recorded resolution") << 0 << QSize(50, 30) << 7874 << QRect(268, 181, 63, 38);
    }
    void picturesAreStretchedKeptOrShrunkAsTheirShowTypeSays()
    {
        QFETCH(int, showType);
        QFETCH(QSize, picture);
        QFETCH(int, dotsPerMeter);
        QFETCH(QRect, drawn);
        auto scene = fixture::newScene(60, 40);
        auto* image = static_cast<TptImage*>(scene->AddTool(std::make_unique<TptImage>()));
        QImage red(picture, QImage::Format_RGB32);
        red.fill(Qt::red);
        red.setDotsPerMeterX(dotsPerMeter);
        red.setDotsPerMeterY(dotsPerMeter);
        TPicture pic;
        pic.Image = red;
        image->SetPicture(pic);
        image->SetPicShowType(showType);
        image->SetTransparent(false);  // a transparent picture loses the colour of its bottom-left pixel
        // Places the work area, after the box margin, at (10, 10) mm with the 40 × 20 mm size the
        // data rows expect.
        image->SetBounds(100 - kBoxMargin, 100 - kBoxMargin, 400 + kMinBoxSize, 200 + kMinBoxSize);
        TPrintEngine engine(10, 10);
        engine.RefreshPaging(*scene);
        QImage page(600, 400, QImage::Format_RGB32);
        // 10000 dots per metre is 254 dpi, which makes one device pixel per design pixel.
        page.setDotsPerMeterX(10000);
        page.setDotsPerMeterY(10000);
        page.fill(Qt::white);
        QPainter painter(&page);
        engine.SetPageRows(*scene, 1);
        engine.DrawPage(*scene, painter, 1, 1, page.rect());
        painter.end();
        QRect found;
        // The drawn picture is the bounding rectangle of every strongly red pixel; the green test
        // leaves out the white page and the black pen.
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qRed(page.pixel(x, y)) > 200 && qGreen(page.pixel(x, y)) < 60)
                    found |= QRect(x, y, 1, 1);
        QCOMPARE(found, drawn);
    }

    void aFailingBarcodeDrawsItsBoxAndThePageGoesOn()
    {
        fixture::addItems(1);
        auto scene = fixture::newScene();
        auto* code = static_cast<TptBarCode*>(scene->AddTool(std::make_unique<TptBarCode>()));
        // A caption that the Code 93 barcode fails to draw.
        code->SetCaption(QStringLiteral("#no code 93#"));
        code->SetBarType(8);  // Code 93
        code->SetShowBorder(true);
        code->SetTransparent(false);
        fixture::place(*code, 10, 10, 60, 30);
        TptText* after = fixture::addText(*scene, tsConst, QStringLiteral("after"));
        fixture::place(*after, 10, 50, 60, 10);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*scene);
        const QImage page = renderPage(engine, *scene, 1);
        const double c = kDpi / 25.4;
        // Border present, inside blank.
        QVERIFY(hasInk(page, QRect(int(10 * c) - 3, int(20 * c), 7, 10)));
        QVERIFY(!hasInk(page, QRect(int(15 * c), int(15 * c), int(50 * c), int(20 * c))));
        // The text placed after the barcode is still drawn, so drawing the page went on past the
        // failure.
        QVERIFY(hasInk(page, QRect(int(10 * c), int(50 * c), int(60 * c), int(10 * c))));
    }

    void labelSheetDrawsEveryCellFromItsOwnRow()
    {
        fixture::addItems(8);
        // A 100 × 90 mm sheet of 2 × 3 labels, each 44 × 25 mm, with gaps of 2 mm across and 3 mm
        // down.
        auto scene = fixture::newScene(100, 90);
        scene->LeftMargin = 5;
        scene->TopMargin = 5;
        scene->LbWidth = 44;
        scene->LbHeight = 25;
        scene->LbLandscape = 2;
        scene->Lbportrait = 3;
        scene->LbColCount = 2;
        scene->LbRowCount = 3;
        // With displayMode 1 the name text moves to the next host row in each cell.
        TptText* name = fixture::addText(*scene, tsData, QStringLiteral("Name"), 1);
        name->SetShowBorder(true);
        fixture::place(*name, 1, 1, 42, 8);
        auto* code = static_cast<TptBarCode*>(scene->AddTool(std::make_unique<TptBarCode>()));
        code->Grid = QStringLiteral("items");
        code->Field = QStringLiteral("No");
        code->SetTextSource(tsData);
        // The barcode steps through rows too, encoding field No of each one.
        code->DisplayMode = 1;
        code->SetBarType(3);  // Code 39
        code->SetModul(1);
        fixture::place(*code, 1, 11, 42, 12);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*scene);
        // 8 rows on 6 cells a page make 2 pages.
        QCOMPARE(engine.PageCount(), 2);
        const QImage p1 = renderPage(engine, *scene, 1);
        const QImage p2 = renderPage(engine, *scene, 2);
        saveShot(p1, QStringLiteral("labels-page1"));
        compareWithGolden(p1, QStringLiteral("labels-page1"));
        saveShot(p2, QStringLiteral("labels-page2"));
        const double c = kDpi / 25.4;
        // Cell (r, c) barcode area: margin + c x (44 + 2), margin + r x (25 + 3), then 11 mm down.
        const auto barcodeArea = [&](int r, int col) {
            return QRect(int((5 + col * 46 + 3) * c), int((5 + r * 28 + 13) * c), int(30 * c), int(6 * c));
        };
        // Cells fill row by row: k / 2 is the label row and k % 2 the column.
        for (int k = 0; k < 6; ++k)
            QVERIFY(hasInk(p1, barcodeArea(k / 2, k % 2)));
        // Page 2 holds rows 7 and 8 in its first two cells; the others have no barcode.
        QVERIFY(hasInk(p2, barcodeArea(0, 0)));
        QVERIFY(hasInk(p2, barcodeArea(0, 1)));
        for (int k = 2; k < 6; ++k)
            QVERIFY(!hasInk(p2, barcodeArea(k / 2, k % 2)));
    }

    void printedPdfCarriesPageNumbersTotalsAndCapitals()
    {
        // pdftotext is needed to read the text back out of the PDF; without it the test is
        // skipped.
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        Document doc(16);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*doc.scene);
        QCOMPARE(engine.PageCount(), 3);
        QTemporaryDir dir;
        // Setting VELMORA_KEEP_PDF keeps the folder and its PDF after the test.
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("VELMORA_KEEP_PDF"));
        const QString file = dir.filePath(QStringLiteral("document.pdf"));
        {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(file);
            // A4 at 300 dpi with no margins, so the whole sheet is the device rectangle.
            printer.setResolution(300);
            printer.setPageSize(QPageSize(QSizeF(210, 297), QPageSize::Millimeter));
            printer.setPageMargins(QMarginsF(0, 0, 0, 0));
            printer.setFullPage(true);
            QPainter painter(&printer);
            for (int p = 1; p <= engine.PageCount(); ++p) {
                // newPage is called only between pages, because the first page is already open.
                if (p > 1)
                    printer.newPage();
                engine.SetPageRows(*doc.scene, p);
                // Each page is drawn into the full sheet, in pixels at the printer's resolution.
                engine.DrawPage(*doc.scene, painter, 1, p, printer.pageLayout().fullRectPixels(printer.resolution()));
            }
        }
        QStringList pages;
        for (int p = 1; p <= 3; ++p) {
            QProcess proc;
            // -f and -l limit pdftotext to one page, -layout keeps the text in place, and "-"
            // sends the output to standard output.
            proc.start(pdftotext, {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"), QString::number(p),
                                   QStringLiteral("-layout"), file, QStringLiteral("-")});
            QVERIFY(proc.waitForFinished());
            // Read as it is: the faces give no ideograph a radical's code point to fold back.
            pages << QString::fromUtf8(proc.readAllStandardOutput());
        }
        // The whole total is 144 = 40 + 104, and its capitals must appear on every page.
        const QString capitals = MoneyToChinese(144);
        const QString totalText = QString::fromUtf8(texts::kGrandTotal);
        QVERIFY2(pages[0].contains(QStringLiteral("1/3")), qPrintable(pages[0]));
        QVERIFY(pages[1].contains(QStringLiteral("2/3")));
        QVERIFY(pages[2].contains(QStringLiteral("3/3")));
        QVERIFY(pages[0].contains(QStringLiteral("Acme Trading")));
        QVERIFY(pages[0].contains(QStringLiteral("40.00")));   // 1.5 + ... + 8.5
        QVERIFY(pages[1].contains(QStringLiteral("104.00")));  // 9.5 + ... + 16.5
        // Page 3 shows a subtotal of 0.00 next to the total.
        QVERIFY(pages[2].contains(QStringLiteral("0.00")));
        QVERIFY(pages[2].contains(QStringLiteral("144.00")));
        for (const QString& page : pages) {
            QVERIFY(page.contains(capitals));
        }
        // The whole total and its label may appear only on the last page.
        for (int p = 0; p < 2; ++p) {
            QVERIFY(!pages[p].contains(QStringLiteral("144.00")));
            QVERIFY(!pages[p].contains(totalText));
        }
        QVERIFY(pages[2].contains(totalText));
    }

    void totalsOfALastPageDrawnAloneMatchTheWholeRun()
    {
        // Three amounts of 1.004 in a 3-row box give one data row per page and put the total on
        // page 4.
        fixture::addTable(QStringLiteral("items"), {"No", "Name", "Amount"},
                          {{"1", "a", "1.004"}, {"2", "b", "1.004"}, {"3", "c", "1.004"}});
        auto scene = fixture::newScene();
        TptGrid* grid = fixture::addGrid(*scene, 3, true, true, true, false);
        fixture::place(*grid, 10, 10, 150, 30);
        TPrintEngine engine(fixture::kPpm, fixture::kPpm);
        engine.RefreshPaging(*scene);
        QCOMPARE(engine.PageCount(), 4);
        // Page 4 is drawn first, before any other page, and its picture is kept.
        const QImage alone = renderPage(engine, *scene, 4);
        for (int p = 1; p <= 3; ++p)
            renderPage(engine, *scene, p);
        // After pages 1 to 3 have been drawn, page 4 must come out pixel for pixel the same, so
        // its totals come from the data and not from earlier drawing.
        QCOMPARE(renderPage(engine, *scene, 4), alone);
    }
};

QTEST_MAIN(RenderTest)
#include "test_preview_render.moc"
