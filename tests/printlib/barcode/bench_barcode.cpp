// Symbols per second, side by side with the zint library (libzint) on the same data in one run:
//   encode          the text prepared and turned into bars (ZBarcode_Encode);
//   bars picture    the picture of the bars without text (ZBarcode_Encode_and_Buffer, no text);
//   with text       a symbol with its human-readable text as the print engine draws it: the bars
//                   picture and the text on the page's painter. zint draws no text into a buffer
//                   of one pixel per module, so its side is its bars buffer put on the same page
//                   and the same text drawn under it by the same painter and font.
// The same work on both sides: every symbol's text is measured and laid out anew on both (ours
// from its glyph pictures, the anchor through the painter's text drawing at a point), and both
// put their pictures on the page at their own size (a scaled picture would measure Qt's scaling).
// Each pair runs in alternating short slices of CPU time (medians of 9; VELMORA_BENCH_FULL=1 takes
// 41 longer ones), so that a busy machine slows both sides alike; the ratio is the median of the
// slices' ratios.
#include "benchrounds.h"
#include "flatbarcode.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <zint.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <algorithm>

using corlith::TFlatBarcode;
using corlith::TFlatColeType;

namespace {

struct Kind {
    const char* name;
    TFlatColeType ours;
    int zint;
    std::string (*data)(int i);
    // zint's input for the same symbol, when it differs from ours (Codabar's start and stop).
    std::string (*zintData)(const std::string& ours) = nullptr;
};

std::string digits12(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "4006%08d", i);
    return buf;
}
std::string text39(int i) { return "ORDER-" + std::to_string(100000 + i); }
// Each symbology's data keeps one length, so that every symbol fills the element box made for
// the first one at its own size (a longer text would be stretched into it, and the measure
// would be Qt's scaling of the picture rather than the barcode).
std::string text128(int i) { return "Inv/" + std::to_string(100000 + i) + "-b"; }
std::string digits8(int i) { return std::to_string(10000000 + i % 90000000); }
// Ours adds Codabar's start "A" and stop "B"; zint wants them in its input.
std::string codabarEnds(const std::string& s) { return "A" + s + "B"; }

int rounds = 9;
qint64 sliceMs = 12;

double perSecond(const std::function<void(int)>& once)
{
    using testsupport::nowMs;
    using testsupport::Timing;
    // The CPU clock is a system call: it is read after runs that double in length, so that reading
    // it costs next to nothing beside the work.
    const double start = nowMs(Timing::Cpu);
    int n = 0;
    double elapsed = 0;
    for (int run = 1;; run *= 2) {
        for (int k = 0; k < run; ++k)
            once(++n);
        if ((elapsed = nowMs(Timing::Cpu) - start) >= double(sliceMs))
            break;
    }
    return n * 1e3 / elapsed;
}

struct Pair {
    double ours, zint, ratio;
};

// Ours and zint in alternating short slices, so that a busy machine slows both alike; medians.
Pair compare(const std::function<void(int)>& ours, const std::function<void(int)>& zint)
{
    ours(0);  // warm: fonts and caches
    zint(0);
    std::vector<double> o, z, r;
    for (int i = 0; i < rounds; ++i) {
        o.push_back(perSecond(ours));
        z.push_back(perSecond(zint));
        r.push_back(o.back() / z.back());
    }
    return {testsupport::median(o), testsupport::median(z), testsupport::median(r)};
}

void setUp(TFlatBarcode& bc, const Kind& k, int i, bool showText)
{
    bc.setCodeType(k.ours);
    bc.setText(QString::fromStdString(k.data(i)));
    bc.setAutoSize(false);
    bc.setShowText(showText);
}

// zint's symbol of data i: encoded only, or its bars buffer too; with `page`, the buffer is put
// at its own size at `at` on it and the human-readable text drawn centred under the bars, as
// ours draws its own.
std::function<void(int)> zintRun(const Kind& k, bool buffer, QPainter* page = nullptr, QPointF at = {})
{
    return [&k, buffer, page, at](int i) {
        zint_symbol* s = ZBarcode_Create();
        s->symbology = k.zint;
        s->scale = 0.5f;  // one pixel per module, as Modul 1
        s->show_hrt = 0;  // no text at this scale anyway
        const std::string shown = k.data(i);
        const std::string d = k.zintData ? k.zintData(shown) : shown;
        const auto* bytes = reinterpret_cast<const unsigned char*>(d.data());
        if (buffer)
            ZBarcode_Encode_and_Buffer(s, bytes, int(d.size()), 0);
        else
            ZBarcode_Encode(s, bytes, int(d.size()));
        if (page && s->bitmap) {
            const QImage bars(s->bitmap, s->bitmap_width, s->bitmap_height, s->bitmap_width * 3, QImage::Format_RGB888);
            page->drawImage(at, bars);
            const QString text = QString::fromStdString(shown);
            const QFontMetricsF metrics(page->font());
            page->drawText(QPointF(at.x() + (bars.width() - metrics.horizontalAdvance(text)) / 2,
                                   at.y() + bars.height() + metrics.ascent()),
                           text);
        }
        ZBarcode_Delete(s);
    };
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(9);
    QGuiApplication::setFont(font);
    if (qEnvironmentVariableIntValue("VELMORA_BENCH_FULL") == 1) {
        rounds = 41;
        sliceMs = 25;
    }

    const Kind kinds[] = {
        {"EAN-13", TFlatColeType::EAN13, BARCODE_EANX, digits12},
        {"Code 39", TFlatColeType::Code39, BARCODE_CODE39, text39},
        {"Code 93", TFlatColeType::Code93, BARCODE_CODE93, text39},
        {"Code 128B", TFlatColeType::Code128B, BARCODE_CODE128B, text128},
        {"2 of 5 IL", TFlatColeType::Code25IL, BARCODE_C25INTER, digits8},
        {"Codabar", TFlatColeType::Codabar, BARCODE_CODABAR, digits8, codabarEnds},
    };
    std::printf("anchor: libzint %d (ZBarcode_Encode, ZBarcode_Encode_and_Buffer)\n", ZBarcode_Version());
    std::printf("%-10s %-12s %12s %12s %8s\n", "symbology", "measure", "ours/s", "zint/s", "ratio");
    double worst[3] = {1e9, 1e9, 1e9};
    for (const Kind& k : kinds) {
        // Encode only.
        const Pair encode = compare(
            [&](int i) {
                TFlatBarcode bc;
                setUp(bc, k, i, false);
                std::string lineCode;
                bc.MakeLineCode(bc.PrepareText(), &lineCode);
            },
            zintRun(k, false));
        // The bars picture.
        const Pair bars = compare(
            [&](int i) {
                TFlatBarcode bc;
                setUp(bc, k, i, false);
                QImage picture;
                bc.DrawMap(picture);
            },
            zintRun(k, true));
        // With its text, onto a page as the print engine draws an element: the page's painter is
        // open already; the element's box is the picture's own size.
        TFlatBarcode sizing;
        setUp(sizing, k, 0, true);
        QImage probe;
        sizing.DrawMap(probe);
        QImage page(probe.width() + 20, probe.height() + 20, QImage::Format_RGB32);
        page.setDotsPerMeterX(3780);
        page.setDotsPerMeterY(3780);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.setFont(QGuiApplication::font());
        const QRectF box(10, 10, probe.width(), probe.height());
        const Pair text = compare(
            [&](int i) {
                TFlatBarcode bc;
                setUp(bc, k, i, true);
                bc.paintStretched(painter, box);
            },
            zintRun(k, true, &painter, box.topLeft()));
        painter.end();
        const Pair pairs[3] = {encode, bars, text};
        const char* names[3] = {"encode", "bars picture", "with text"};
        for (int m = 0; m < 3; ++m) {
            std::printf("%-10s %-12s %12.0f %12.0f %8.2f\n", k.name, names[m], pairs[m].ours, pairs[m].zint,
                        pairs[m].ratio);
            worst[m] = std::min(worst[m], pairs[m].ratio);
        }
    }
    std::printf("lowest ratio: encode %.2f (goal >= 1.0), bars picture %.2f, with text %.2f (goal >= 0.5); CPU time,"
                " load %.1f\n",
                worst[0], worst[1], worst[2], testsupport::loadAverage());
    return 0;
}
