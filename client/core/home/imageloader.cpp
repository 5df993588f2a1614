/*
 * Starts a download through the shared network module, capped in time and size, and decodes the
 * body into the label from the download's callback.
 */
#include "core/home/imageloader.h"
#include "core/netmodule.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>

namespace home {
namespace {
constexpr qint64 kMinBytes = 10;
constexpr int kTransferTimeoutMs = 30000;
} // namespace

void LoadImageAsync(const QString& address, QLabel* control)
{
    // Without a label or an application object there is nothing to draw into, so nothing is
    // started.
    if (!control || !QCoreApplication::instance())
        return;
    const net::NetModule* module = net::Module();
    if (!module)
        return;
    net::Transfer t;
    t.url = address;
    t.headers = {{"User-Agent", "Mozilla/5.0 (compatible; fpweb)"}};
    t.timeoutMs = kTransferTimeoutMs;
    t.maxBytes = MaxPictureBytes;
    module->start(t, control, [control](const net::Answer& a) {
        if (!a.ok || a.body.size() <= kMinBytes)
            return;
        QPixmap picture;
        if (picture.loadFromData(a.body))
            control->setPixmap(picture);
    });
}

} // namespace home
