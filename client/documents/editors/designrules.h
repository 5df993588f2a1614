#pragma once
// Widget-free rules of design mode: which edge band of a field panel the pointer is in and what a
// drag there does, the tab order of the head fields, and the combination key lists.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <Qt>

namespace design {

// The band at a panel's edges in which a drag sizes instead of moving.
inline constexpr int kEdgeBand = 10;
// Sizes of a field panel in design mode.
inline constexpr int kMinSize = 1;
inline constexpr int kMaxSize = 1000;

enum class Zone { Left, Right, Top, TopLeft, TopRight, Bottom, BottomLeft, BottomRight, Inside };

// The zone of `p` inside a panel of size `s`; on a panel too narrow for two bands the first
// matching row of left, right, top, bottom wins.
Zone ZoneAt(QPoint p, QSize s);
Qt::CursorShape ZoneCursor(Zone z);

// The panel's geometry after dragging `delta` from `start` in zone `z`; the result keeps its
// width and height in 1..1000 and stays inside `bounds` (the head area).
QRect DragGeometry(Zone z, const QRect& start, QPoint delta, const QRect& bounds);

// Where a window of geometry `frame` goes to lie on the screen area `available`: as near its
// place as it can; a window wider or higher than the area starts at the area's left or top.
QPoint KeepOnScreen(const QRect& frame, const QRect& available);

// The order of panels for the tab chain: a bubble sort over the panels in field order, by top
// when the tops differ by more than 19 pixels, else by left. Returns indexes into `panels`.
QVector<int> TabOrder(const QVector<QRect>& panels);

// A combination list: the own key first, then "^" and each ticked key in list order.
QString BuildMore(const QString& ownKey, const QStringList& tickedKeys);
// The keys a `more` text names (the own key included).
QStringList MoreKeys(const QString& more);

} // namespace design
