#pragma once
// The screen a window is on, in logical pixels, with a seam for tests that need a screen of
// a given size (the off-screen platform has only one small one).
#include <QRect>
#include <optional>

class QWidget;

namespace shell {

struct ScreenArea {
    QRect full;       // the whole screen
    QRect available;  // without the task bar
};

ScreenArea ScreenAreaOf(const QWidget* w);
void SetScreenAreaForTests(std::optional<ScreenArea> area);

} // namespace shell
