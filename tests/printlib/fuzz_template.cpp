// libFuzzer target for the template reader, paging and drawing. Beyond not crashing, a template that
// reads must write a text that reads back and writes the same text again (what the designer saves is
// stable), and it must page and draw over a few host tables in bounded time.
#include "printengine.h"
#include "registry.h"
#include "templateformat.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

using namespace corlith;

namespace {

const PixelDensity kPx{96 / 25.4, 96 / 25.4};

std::unique_ptr<TprintScene> freshScene()
{
    auto scene = std::make_unique<TprintScene>(QStringLiteral("m"), 210, 297);
    scene->NewScene();
    return scene;
}

// Host tables under the names that templates and the seed corpus use, field names in row 0.
void addHostTables()
{
    const char* names[] = {"items", "t", "主单", "子单"};
    for (const char* name : names) {
        const QString table = QString::fromUtf8(name);
        GridList().Add(table, 8, 3);
        TStringGrid* grid = GridList().Find(table);
        grid->SetCell(0, 0, QStringLiteral("Name"));
        grid->SetCell(1, 0, QStringLiteral("Amount"));
        grid->SetCell(2, 0, QStringLiteral("f1"));
        for (int r = 1; r < 8; ++r) {
            grid->SetCell(0, r, QStringLiteral("n%1").arg(r));
            grid->SetCell(1, r, QString::number(r * 1.25));
            grid->SetCell(2, r, QStringLiteral("x"));
        }
    }
}

// Pages and draws the first pages on a small picture, as the preview does.
void pageAndDraw(TprintScene& scene)
{
    TPrintEngine engine(96 / 25.4, 96 / 25.4);
    engine.RefreshPaging(scene);
    QImage image(48, 64, QImage::Format_RGB32);
    const int pages = std::min(engine.PageCount(), 3);
    for (int page = 1; page <= pages; ++page) {
        image.fill(Qt::white);
        QPainter painter(&image);
        engine.SetPageRows(scene, page);
        engine.DrawPage(scene, painter, 0.2, page, image.rect());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_template";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static const bool tables = [] {
        addHostTables();
        return true;
    }();
    (void)tables;

    auto scene = freshScene();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (LoadTemplate(*scene, text, QStringLiteral("m"), QString(), kPx, true) != TemplateRead::Loaded)
        return 0;
    const std::string first = SaveTemplate(*scene, kPx);
    auto again = freshScene();
    if (LoadTemplate(*again, QString::fromStdString(first), QStringLiteral("m"), QString(), kPx, true) !=
        TemplateRead::Loaded)
        std::abort();
    if (SaveTemplate(*again, kPx) != first)
        std::abort();
    pageAndDraw(*scene);
    return 0;
}
