// Reading and writing a template of 1,000 elements, next to a plain nlohmann parse and dump of the
// same text: the cost of first-key-wins reading, lenient values and the model on top of the parser.
#include "templateformat.h"
#include "testsupport.h"

#include <QtTest>
#include <nlohmann/json.hpp>

using namespace corlith;

namespace {

const PixelDensity kPx{96 / 25.4, 96 / 25.4};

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
    void initTestCase()
    {
        testsupport::pinFont();
        text_ = thousandElementTemplate();
        qInfo("template of %zu bytes", text_.size());
    }

    void readThousandElements()
    {
        const QString text = QString::fromStdString(text_);
        QBENCHMARK {
            TprintScene scene(QStringLiteral("Bench"), 210, 297);
            QCOMPARE(LoadTemplate(scene, text, QStringLiteral("Bench"), QString(), kPx, true), TemplateRead::Loaded);
            QCOMPARE(scene.ToolList().Count(), 1000);
        }
    }

    void writeThousandElements()
    {
        TprintScene scene(QStringLiteral("Bench"), 210, 297);
        LoadTemplate(scene, QString::fromStdString(text_), QStringLiteral("Bench"), QString(), kPx, true);
        QBENCHMARK {
            QCOMPARE(SaveTemplate(scene, kPx).size(), text_.size());
        }
    }

    void plainParseAndDumpOfTheSameText()
    {
        QBENCHMARK {
            const auto doc = nlohmann::ordered_json::parse(text_);
            QCOMPARE(doc.dump().size(), text_.size());
        }
    }

private:
    std::string text_;
};

QTEST_MAIN(TemplateBenchmark)
#include "bench_printlib_template.moc"
