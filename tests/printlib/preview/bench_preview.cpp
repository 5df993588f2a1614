// Paging cost as the document grows: the time of each further page of a two-part document (a
// table of line items and a page-wide sum of its amounts) at 1,000, 10,000 and 100,000 lines, next
// to the same scene without its sum text, and the memory the library holds per line.
//
// CTest runs a sample of pages at each size (a few seconds). Setting VELMORA_BENCH_FULL=1 also
// draws every page of the 1,000- and 100,000-line documents, to show that a whole document costs
// time in proportion to its lines.
#include "scenefixture.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <malloc.h>

using namespace corlith;

namespace {

size_t heapInUse() { return mallinfo2().uordblks; }

struct Document {
    std::unique_ptr<TprintScene> scene;
    TptText* sum = nullptr;
};

Document twoPartDocument(bool withSum)
{
    Document doc;
    doc.scene = fixture::newScene();
    TptGrid* grid = fixture::addGrid(*doc.scene, 30, true, true, true, false);
    fixture::place(*grid, 10, 30, 190, 240);
    TptText* page = fixture::addText(*doc.scene, tsConst, QStringLiteral("%p/%P"));
    fixture::place(*page, 150, 10, 50, 10);
    if (withSum) {
        doc.sum = fixture::addText(*doc.scene, tsSum, QStringLiteral("Amount"));
        doc.sum->SumType = 1;
        fixture::place(*doc.sum, 10, 275, 150, 10);
    }
    return doc;
}

QImage a4Page()
{
    QImage image(794, 1123, QImage::Format_RGB32);  // A4 at 96 dpi
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

void drawPage(TPrintEngine& engine, TprintScene& scene, QImage& image, int page)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    engine.SetPageRows(scene, page);
    engine.DrawPage(scene, painter, 1, page, image.rect());
}

// Milliseconds per page over `samples` further pages spread across the document (all of them
// when samples is 0), after the paging that a preview does first.
double msPerFurtherPage(bool withSum, int samples, int* pageCount = nullptr)
{
    Document doc = twoPartDocument(withSum);
    TPrintEngine engine(fixture::kPpm, fixture::kPpm);
    engine.RefreshPaging(*doc.scene);
    QImage image = a4Page();
    drawPage(engine, *doc.scene, image, 1);
    const int pages = engine.PageCount();
    if (pageCount)
        *pageCount = pages;
    const int n = samples <= 0 ? pages - 1 : std::min(samples, pages - 1);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        const int page = samples <= 0 ? i + 2 : 2 + int((long long)i * (pages - 2) / std::max(1, n - 1));
        drawPage(engine, *doc.scene, image, page);
    }
    return double(timer.nsecsElapsed()) / 1e6 / std::max(1, n);
}

} // namespace

class PreviewBench : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }
    void cleanup() { GridList().Clear(); }

    void furtherPagesAndMemoryPerLine()
    {
        const bool full = qEnvironmentVariableIntValue("VELMORA_BENCH_FULL") == 1;
        const int sizes[] = {1000, 10000, 100000};
        double perPage[3] = {};
        qInfo("%8s %8s %14s %14s %8s %12s %12s", "lines", "pages", "ms/page", "ms/page no sum", "ratio",
              "bytes/line", "text B/line");
        for (int i = 0; i < 3; ++i) {
            const int lines = sizes[i];
            GridList().Clear();
            const size_t before = heapInUse();
            TStringGrid* table = fixture::addItems(lines);
            const double heldPerLine = double(heapInUse() - before) / lines;
            qint64 textBytes = 0;
            for (int r = 1; r < table->RowCount(); ++r)
                for (int c = 0; c < table->ColCount(); ++c)
                    textBytes += table->Cell(c, r).size() * qsizetype(sizeof(QChar));
            int pages = 0;
            perPage[i] = msPerFurtherPage(true, 40, &pages);
            QCOMPARE(pages, (lines + 1 + 27) / 28);  // the total fits under the last rows
            const double anchor = msPerFurtherPage(false, 40);
            qInfo("%8d %8d %14.3f %14.3f %8.2f %12.1f %12.1f", lines, pages, perPage[i], anchor, perPage[i] / anchor,
                  heldPerLine, double(textBytes) / lines);
        }
        qInfo("per-page cost at 100k lines / at 1k lines: %.2f (goal <= 1.3)", perPage[2] / perPage[0]);

        if (!full)
            return;
        double whole[2] = {};
        const int wholeSizes[] = {1000, 100000};
        for (int i = 0; i < 2; ++i) {
            GridList().Clear();
            fixture::addItems(wholeSizes[i]);
            QElapsedTimer timer;
            timer.start();
            msPerFurtherPage(true, 0);
            whole[i] = double(timer.nsecsElapsed()) / 1e6;
        }
        qInfo("all pages: 1k lines %.0f ms, 100k lines %.0f ms; 100k / (100 x 1k): %.2f (goal <= 1.5)", whole[0],
              whole[1], whole[1] / (100 * whole[0]));
    }
};

QTEST_MAIN(PreviewBench)
#include "bench_preview.moc"
