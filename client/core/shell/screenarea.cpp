/*
 * Gives the full and available rectangles of a window's screen. It checks a test override first,
 * then the window's own screen, then the primary screen, and with no screen at all it returns
 * 2560x1440 for both.
 */
#include "core/shell/screenarea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace shell {
namespace {
std::optional<ScreenArea>& forced()
{
    static std::optional<ScreenArea> a;
    return a;
}
} // namespace

void SetScreenAreaForTests(std::optional<ScreenArea> area) { forced() = area; }

ScreenArea ScreenAreaOf(const QWidget* w)
{
    if (forced())
        return *forced();
    QScreen* s = w ? w->screen() : nullptr;
    if (!s)
        s = QGuiApplication::primaryScreen();
    if (!s)
        return {QRect(0, 0, 2560, 1440), QRect(0, 0, 2560, 1440)};
    return {s->geometry(), s->availableGeometry()};
}

} // namespace shell
