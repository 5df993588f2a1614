// Paging cost as the document grows: the time of each further page of a two-part document (a
// table of line items and a page-wide sum of its amounts) at 1,000, 10,000 and 100,000 lines, next
// to the same scene without its sum text, and the memory the library holds per line.
//
// CTest runs a sample of pages at each size (a few seconds). Setting VELMORA_BENCH_FULL=1 also
// draws every page of the 1,000- and 100,000-line documents, to show that a whole document costs
// time in proportion to its lines.
//
// A page turn in the preview window (下一页 pressed, until the window has painted) is measured
// against its floor, the same page drawn straight with a painter into a picture of the page
// box's size, in CPU time.
#include "benchrounds.h"
#include "frmpreview.h"
#include "scenefixture.h"
#include "testsupport.h"

#include <QPushButton>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <algorithm>
#include <malloc.h>
#include <vector>

using namespace corlith;

namespace {

size_t heapInUse() { return mallinfo2().uordblks; }

// A two-part document over the host table `table`: the line items and, when withSum, a page-wide
// sum of the amounts in words.
struct Document {
    std::unique_ptr<TprintScene> scene;
    std::unique_ptr<TPrintEngine> engine;
    int pages = 0;
};

Document twoPartDocument(const QString& table, bool withSum)
{
    Document doc;
    doc.scene = fixture::newScene();
    TptGrid* grid = fixture::addGrid(*doc.scene, 30, true, true, true, false);
    grid->Grid = table;
    fixture::place(*grid, 10, 30, 190, 240);
    TptText* page = fixture::addText(*doc.scene, tsConst, QStringLiteral("%p/%P"));
    fixture::place(*page, 150, 10, 50, 10);
    if (withSum) {
        TptText* sum = fixture::addText(*doc.scene, tsSum, QStringLiteral("Amount"));
        sum->Grid = table;
        sum->SumType = 1;
        fixture::place(*sum, 10, 275, 150, 10);
    }
    doc.engine = std::make_unique<TPrintEngine>(fixture::kPpm, fixture::kPpm);
    doc.engine->RefreshPaging(*doc.scene);
    doc.pages = doc.engine->PageCount();
    return doc;
}

QImage a4Page()
{
    QImage image(794, 1123, QImage::Format_RGB32);  // A4 at 96 dpi
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

void drawPage(Document& doc, QImage& image, int page)
{
    image.fill(Qt::white);
    QPainter painter(&image);
    doc.engine->SetPageRows(*doc.scene, page);
    doc.engine->DrawPage(*doc.scene, painter, 1, page, image.rect());
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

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
        double heldPerLine[3] = {}, textPerLine[3] = {};
        std::vector<Document> docs;  // per size: with the sum, then without
        for (int i = 0; i < 3; ++i) {
            const QString table = QStringLiteral("items%1").arg(i);
            QList<QStringList> data;
            for (int n = 1; n <= sizes[i]; ++n)
                data << QStringList{QString::number(n), QStringLiteral("item %1").arg(n), QString::number(n) + QStringLiteral(".5")};
            const size_t before = heapInUse();
            TStringGrid* grid = fixture::addTable(table, {QStringLiteral("No"), QStringLiteral("Name"), QStringLiteral("Amount")}, data);
            heldPerLine[i] = double(heapInUse() - before) / sizes[i];
            qint64 textBytes = 0;
            for (int r = 1; r < grid->RowCount(); ++r)
                for (int c = 0; c < grid->ColCount(); ++c)
                    textBytes += grid->Cell(c, r).size() * qsizetype(sizeof(QChar));
            textPerLine[i] = double(textBytes) / sizes[i];
            docs.push_back(twoPartDocument(table, true));
            QCOMPARE(docs.back().pages, (sizes[i] + 1 + 27) / 28);  // the total fits under the last rows
            docs.push_back(twoPartDocument(table, false));
        }
        // Rounds over all documents in turn, so that a busy machine slows them alike: a few further
        // pages spread over each document per round; medians of the rounds.
        QImage image = a4Page();
        const int rounds = full ? 41 : 9;
        const int pagesPerRound = 4;
        std::vector<std::vector<double>> times(docs.size());
        for (int r = 0; r < rounds; ++r)
            for (size_t d = 0; d < docs.size(); ++d) {
                QElapsedTimer timer;
                timer.start();
                for (int k = 0; k < pagesPerRound; ++k) {
                    const int span = docs[d].pages - 1;
                    drawPage(docs[d], image, 2 + int((long long)(r * pagesPerRound + k) * 7919 % span));
                }
                times[d].push_back(double(timer.nsecsElapsed()) / 1e6 / pagesPerRound);
            }
        qInfo("%8s %8s %10s %16s %8s %12s %12s", "lines", "pages", "ms/page", "ms/page no sum", "ratio", "bytes/line",
              "text B/line");
        for (int i = 0; i < 3; ++i) {
            const auto& with = times[size_t(2 * i)];
            const auto& without = times[size_t(2 * i + 1)];
            qInfo("%8d %8d %10.3f %16.3f %8.2f %12.1f %12.1f", sizes[i], docs[size_t(2 * i)].pages, testsupport::median(with),
                  testsupport::median(without), testsupport::medianRatio(with, without), heldPerLine[i], textPerLine[i]);
        }
        qInfo("per-page cost at 100k lines / at 1k lines: %.2f (goal <= 1.3; median of the rounds' ratios)",
              testsupport::medianRatio(times[4], times[0]));
        docs.clear();

        pageTurnInTheWindow(full);

        if (!full)
            return;
        // Every page of the 1,000- and 100,000-line documents from cold (paging included), the two in
        // turn over a few rounds; the ratio is the rounds' median.
        const auto whole = [&](int table) {
            return [&image, table] {
                Document doc = twoPartDocument(QStringLiteral("items%1").arg(table), true);
                for (int page = 1; page <= doc.pages; ++page)
                    drawPage(doc, image, page);
            };
        };
        const std::vector<std::vector<double>> wholeMs = testsupport::roundTimes({whole(0), whole(2)}, 5);
        std::vector<double> hundredSmall;
        for (double ms : wholeMs[0])
            hundredSmall.push_back(100 * ms);
        qInfo("all pages, median of 5 rounds: 1k lines %.0f ms, 100k lines %.0f ms; 100k / (100 x 1k): %.2f (goal <= 1.5)",
              testsupport::median(wholeMs[0]), testsupport::median(wholeMs[1]), testsupport::medianRatio(wholeMs[1], hundredSmall));
    }

private:
    void pageTurnInTheWindow(bool full)
    {
        QList<QStringList> data;
        for (int n = 1; n <= 1000; ++n)
            data << QStringList{QString::number(n), QStringLiteral("item %1").arg(n), QString::number(n) + QStringLiteral(".5")};
        fixture::addTable(QStringLiteral("turn"), {QStringLiteral("No"), QStringLiteral("Name"), QStringLiteral("Amount")}, data);
        Document doc = twoPartDocument(QStringLiteral("turn"), true);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(doc.scene.get());
        // Tall enough for the whole page: the window draws all of it, as the floor does.
        preview.resize(1116, 1400);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCoreApplication::processEvents();
        QWidget* box = preview.findChild<QWidget*>(QStringLiteral("PntBx"));
        auto* next = preview.findChild<QPushButton*>(QStringLiteral("btn9"));
        auto* previous = preview.findChild<QPushButton*>(QStringLiteral("btn8"));
        QVERIFY(box && next && previous);
        QCOMPARE(box->visibleRegion().boundingRect(), box->rect());
        QImage image(box->size(), QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        PaintCounter paints(box);
        const int rounds = full ? 41 : 15;
        const int turnsPerRound = 4;
        int page = preview.PageIndex();
        const auto turn = [&] {
            for (int k = 0; k < turnsPerRound; ++k) {
                (page < doc.pages ? next : previous)->click();
                page = preview.PageIndex();
                QCoreApplication::processEvents();
            }
        };
        int floorPage = 1;
        const auto straight = [&] {
            for (int k = 0; k < turnsPerRound; ++k) {
                floorPage = floorPage % doc.pages + 1;
                drawPage(doc, image, floorPage);
            }
        };
        turn();
        paints.count = 0;
        std::vector<std::vector<double>> ms = testsupport::roundTimes({turn, straight}, rounds, testsupport::Timing::Cpu);
        const double paintsPerTurn = double(paints.count) / (rounds * turnsPerRound);
        qInfo("page turn in the preview window: %.3f ms CPU, the page drawn straight %.3f ms; ratio %.2f (goal <= 1.5;"
              " median of %d rounds' ratios), %.2f paints of the page per turn, load %.1f",
              testsupport::median(ms[0]) / turnsPerRound, testsupport::median(ms[1]) / turnsPerRound,
              testsupport::medianRatio(ms[0], ms[1]), rounds, paintsPerTurn, testsupport::loadAverage());
        // The template shown afresh (as when the preview opens or reads its template again): its
        // pages counted and the first one drawn.
        const auto refresh = [&] {
            for (int k = 0; k < turnsPerRound; ++k) {
                preview.RefreshPreview();
                QCoreApplication::processEvents();
            }
        };
        const auto straightFirst = [&] {
            for (int k = 0; k < turnsPerRound; ++k)
                drawPage(doc, image, 1);
        };
        paints.count = 0;
        ms = testsupport::roundTimes({refresh, straightFirst}, rounds, testsupport::Timing::Cpu);
        qInfo("template shown afresh in the preview window: %.3f ms CPU, its first page drawn straight %.3f ms; ratio"
              " %.2f, %.2f paints of the page each time, load %.1f",
              testsupport::median(ms[0]) / turnsPerRound, testsupport::median(ms[1]) / turnsPerRound,
              testsupport::medianRatio(ms[0], ms[1]), double(paints.count) / (rounds * turnsPerRound),
              testsupport::loadAverage());
    }
};

QTEST_MAIN(PreviewBench)
#include "bench_preview.moc"
