// Symbols encoded and drawn per second, side by side with the zint library on the same data in
// one run. A measurement, not a test: run bin/bench_barcode by hand.
#include "flatbarcode.h"

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>

#include <zint.h>

#include <cstdio>
#include <string>
#include <vector>

using corlith::TFlatBarcode;
using corlith::TFlatColeType;

namespace {

struct Kind {
    const char* name;
    TFlatColeType ours;
    int zint;
    std::string (*data)(int i);
};

std::string digits12(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "4006%08d", i);
    return buf;
}
std::string text39(int i) { return "ORDER-" + std::to_string(100000 + i); }
std::string text128(int i) { return "Inv/" + std::to_string(i) + "-b"; }

constexpr qint64 runMs = 1000;

double oursPerSecond(const Kind& k, bool showText)
{
    QElapsedTimer t;
    t.start();
    long n = 0;
    while (t.elapsed() < runMs) {
        TFlatBarcode bc;
        bc.setCodeType(k.ours);
        bc.setText(QString::fromStdString(k.data(int(n))));
        bc.setAutoSize(false);
        bc.setShowText(showText);
        QImage picture;
        bc.DrawMap(picture);
        ++n;
    }
    return n * 1000.0 / t.elapsed();
}

double zintPerSecond(const Kind& k, bool showText)
{
    QElapsedTimer t;
    t.start();
    long n = 0;
    while (t.elapsed() < runMs) {
        zint_symbol* s = ZBarcode_Create();
        s->symbology = k.zint;
        s->scale = 0.5f; // one pixel per module, as Modul 1
        s->show_hrt = showText ? 1 : 0;
        const std::string d = k.data(int(n));
        ZBarcode_Encode_and_Buffer(s, reinterpret_cast<const unsigned char*>(d.data()), int(d.size()), 0);
        ZBarcode_Delete(s);
        ++n;
    }
    return n * 1000.0 / t.elapsed();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(9);
    QGuiApplication::setFont(font);

    const Kind kinds[] = {
        {"EAN-13", TFlatColeType::EAN13, BARCODE_EANX, digits12},
        {"Code 39", TFlatColeType::Code39, BARCODE_CODE39, text39},
        {"Code 93", TFlatColeType::Code93, BARCODE_CODE93, text39},
        {"Code 128B", TFlatColeType::Code128B, BARCODE_CODE128B, text128},
    };
    std::printf("%-10s %-6s %12s %12s %8s\n", "symbology", "text", "ours/s", "zint/s", "ratio");
    for (bool showText : {true, false})
        for (const Kind& k : kinds) {
            const double ours = oursPerSecond(k, showText);
            const double zint = zintPerSecond(k, showText);
            std::printf("%-10s %-6s %12.0f %12.0f %8.2f\n", k.name, showText ? "shown" : "none", ours, zint,
                        ours / zint);
        }
    return 0;
}
