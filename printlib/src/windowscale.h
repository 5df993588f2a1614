#pragma once
// The library's windows at the host's display scale. They were laid out for the host's scale on a
// screen 1920 pixels wide (0.75); from there they grow in proportion with the host's windows, and
// they never shrink below their designed size, whose texts are the smallest that read well.
#include <QtGlobal>

class QIcon;
class QMessageBox;
class QPixmap;
class QSize;
class QWidget;

namespace corlith {

// The host's scale as it handed it over for the call (CORLITH_HOST_SCALE_PROPERTY), or 0.75 when
// it gave none or one beyond reason.
double HostScale();
// The factor of the library's windows: at least 1.
double WindowScale();
// A designed length in pixels at the window scale.
int Scaled(int designed);

// A window built at its designed size brought to the window scale: its size, its font and every
// control's place, size, font and icon. `keep` (and what lies in it) keeps its designed size: the
// page area, which shows the page at its own zoom.
void ScaleWindow(QWidget* window, const QWidget* keep = nullptr);
// The icon's picture at `size`: pictures that stop at a size of their own (the style's) drawn larger.
QPixmap GrownPixmap(const QIcon& icon, QSize size, qreal ratio);
// A message box at the window scale, its icon drawn afresh at the larger size.
void ScaleMessageBox(QMessageBox* box);

} // namespace corlith
