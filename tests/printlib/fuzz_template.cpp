// libFuzzer target for the template reader. Beyond not crashing, a template that reads must write a
// text that reads back and writes the same text again: what the designer saves is stable.
#include "templateformat.h"

#include <QGuiApplication>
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
    return 0;
}
