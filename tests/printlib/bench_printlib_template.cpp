// Reading and writing a template of 1,000 elements, next to a plain nlohmann parse and dump of the
// same text and tree in the same run: the cost of first-key-wins reading, lenient values and the
// model on top of the parser, and of building the tree the writer dumps.
#include "benchrounds.h"
#include "jsonread.h"
#include "templateformat.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

using namespace corlith;

namespace {

// Pixels per millimetre at 96 dpi on both axes (96 / 25.4, about 3.78); the builder, every load
// and every save use this one density, so a saved text can be compared byte for byte with a later
// save.
const PixelDensity kPx{96 / 25.4, 96 / 25.4};

// Cycles the element type by i % 4 (text, table, barcode, image) and varies bounds and caption
// with the index, so no two elements are alike; for example, i = 701 gives left 1, top 350, width
// 122 and height 31.
std::string thousandElementTemplate()
{
    TprintScene scene(QStringLiteral("Bench"), 210, 297);
    scene.NewScene();
    for (int i = 0; i < 1000; ++i) {
        TCustomTool* tool = nullptr;
        switch (i % 4) {
        case 0: tool = scene.AddTool(std::make_unique<TptText>()); break;
        case 1: tool = scene.AddTool(std::make_unique<TptGrid>()); break;
        case 2: tool = scene.AddTool(std::make_unique<TptBarCode>()); break;
        default: tool = scene.AddTool(std::make_unique<TptImage>()); break;
        }
        tool->SetBounds(i % 700, i / 2, 121 + i % 50, 30 + i % 20);
        tool->SetCaption(QStringLiteral("Element %1").arg(i));
    }
    return SaveTemplate(scene, kPx);
}

} // namespace

class TemplateBenchmark : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }

    void readAndWriteNextToPlainParseAndDump()
    {
        const std::string text = thousandElementTemplate();
        const QString qtext = QString::fromStdString(text);
        TprintScene written(QStringLiteral("Bench"), 210, 297);
        // Before any timing, reading the text and saving it again must give back exactly the same
        // text, so the write and the plain dump produce output of one and the same size.
        QCOMPARE(LoadTemplate(written, qtext, QStringLiteral("Bench"), QString(), kPx, true), TemplateRead::Loaded);
        QCOMPARE(SaveTemplate(written, kPx), text);
        const Json tree = Json::parse(text);
        // 41 rounds when the variable is 1, else 9.
        const int rounds = qEnvironmentVariableIntValue("VELMORA_BENCH_FULL") == 1 ? 41 : 9;

        // Each of the four bodies checks its own result, so a run that reads fewer elements or
        // writes a different size fails the test instead of being timed.
        const std::vector<std::vector<double>> times = testsupport::roundTimes(
            {
                [&] {
                    TprintScene scene(QStringLiteral("Bench"), 210, 297);
                    LoadTemplate(scene, qtext, QStringLiteral("Bench"), QString(), kPx, true);
                    QCOMPARE(scene.ToolList().Count(), 1000);
                },
                [&] { QCOMPARE(Json::parse(text).size(), tree.size()); },
                [&] { QCOMPARE(SaveTemplate(written, kPx).size(), text.size()); },
                [&] { QCOMPARE(tree.dump().size(), text.size()); },
            },
            rounds, testsupport::Timing::Cpu);
        // One median per body, in the order the bodies were given: ms[0] and times[0] are the
        // read, then the plain parse, the write and the plain dump.
        std::vector<double> ms;
        for (const auto& t : times)
            ms.push_back(testsupport::median(t));
        qInfo("template of %zu bytes, 1,000 elements; CPU time, medians of %d alternating runs, ratio per run; load %.1f",
              text.size(), rounds, testsupport::loadAverage());
        // The printed ratio is medianRatio over the paired runs of each round, not ms[0] / ms[1].
        qInfo("read  %8.3f ms   plain parse %8.3f ms   ratio %.2f (goal <= 1.1)", ms[0], ms[1],
              testsupport::medianRatio(times[0], times[1]));
        qInfo("write %8.3f ms   plain dump  %8.3f ms   ratio %.2f (goal <= 1.5)", ms[2], ms[3],
              testsupport::medianRatio(times[2], times[3]));
    }
};

QTEST_MAIN(TemplateBenchmark)
#include "bench_printlib_template.moc"
