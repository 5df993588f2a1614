// libFuzzer target over symbology, text, Modul, Ratio and the flags the print elements set.
// Every input must end in a picture or a status: no crash, no hang, no sanitizer report.
#include "flatbarcode.h"

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using corlith::BarcodeStatus;
using corlith::TFlatBarcode;
using corlith::TFlatColeType;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12)
        return 0;
    TFlatBarcode bc;
    const auto type = TFlatColeType(data[0] % corlith::FlatColeTypeCount);
    bc.setCodeType(type);
    bc.setModul(int(int8_t(data[1])));
    double ratio = 0;
    std::memcpy(&ratio, data + 2, sizeof ratio);
    bc.setRatio(ratio);
    const uint8_t flags = data[10];
    bc.setChecksum(flags & 1);
    bc.setShowText(flags & 2);
    bc.setCheckOdd(flags & 4);
    bc.setTransparent(flags & 8);
    bc.setRotate(corlith::TFlatRotation((flags >> 4) & 3));
    bc.setText(QString::fromUtf8(reinterpret_cast<const char*>(data + 11), qsizetype(size - 11)));

    QImage picture;
    const BarcodeStatus status = bc.DrawMap(picture);
    if (status == BarcodeStatus::Ok && picture.isNull())
        std::abort();
    if (status != BarcodeStatus::Ok && (!picture.isNull() || bc.errorString().isEmpty()))
        std::abort();
    if (status == BarcodeStatus::Code93BadData && type != TFlatColeType::Code93)
        std::abort();
    return 0;
}
