/*
 * Widget-free rules behind design mode. ZoneAt finds the edge band under the pointer, ZoneCursor
 * gives that band's cursor, and DragGeometry turns a drag in that zone into a clamped rectangle.
 * KeepOnScreen places a window on a screen area, TabOrder sorts panel rectangles for the tab
 * chain, and BuildMore and MoreKeys join and split "^" key lists.
 */
#include "documents/editors/designrules.h"

#include <utility>

namespace design {

// With the 10-pixel band on a 100×50 panel, the point (5, 25) is left only, giving Left; (95, 45)
// is right and bottom, giving BottomRight.
Zone ZoneAt(QPoint p, QSize s)
{
    const bool left = p.x() <= kEdgeBand;
    const bool right = p.x() >= s.width() - kEdgeBand;
    const bool top = p.y() <= kEdgeBand;
    const bool bottom = p.y() >= s.height() - kEdgeBand;
    if (left && !top && !bottom)
        return Zone::Left;
    if (right && !top && !bottom)
        return Zone::Right;
    if (top && !left && !right)
        return Zone::Top;
    if (top && left)
        return Zone::TopLeft;
    if (top && right)
        return Zone::TopRight;
    if (bottom && !left && !right)
        return Zone::Bottom;
    if (bottom && left)
        return Zone::BottomLeft;
    if (bottom && right)
        return Zone::BottomRight;
    return Zone::Inside;
}

Qt::CursorShape ZoneCursor(Zone z)
{
    switch (z) {
    case Zone::Left:
    case Zone::Right:
        return Qt::SizeHorCursor;
    case Zone::Top:
    case Zone::Bottom:
        return Qt::SizeVerCursor;
    case Zone::TopLeft:
    case Zone::BottomRight:
        return Qt::SizeFDiagCursor;
    case Zone::TopRight:
    case Zone::BottomLeft:
        return Qt::SizeBDiagCursor;
    case Zone::Inside:
        break;
    }
    return Qt::SizeAllCursor;
}

QRect DragGeometry(Zone z, const QRect& start, QPoint delta, const QRect& bounds)
{
    int l = start.left(), t = start.top(), r = l + start.width(), b = t + start.height();
    const bool moveLeft = z == Zone::Left || z == Zone::TopLeft || z == Zone::BottomLeft;
    const bool moveRight = z == Zone::Right || z == Zone::TopRight || z == Zone::BottomRight;
    const bool moveTop = z == Zone::Top || z == Zone::TopLeft || z == Zone::TopRight;
    const bool moveBottom = z == Zone::Bottom || z == Zone::BottomLeft || z == Zone::BottomRight;
    const int bl = bounds.left(), bt = bounds.top(), br = bounds.left() + bounds.width(), bb = bounds.top() + bounds.height();
    // A move keeps the size, and the qMax upper bound pins a rectangle wider or taller than the
    // bounds to their left or top. For start (100, 50, 200×40), delta (350, 0) and bounds 500
    // wide, left clamps to 500 − 200 = 300.
    if (z == Zone::Inside) {
        const int w = start.width(), h = start.height();
        l = qBound(bl, l + delta.x(), qMax(bl, br - w));
        t = qBound(bt, t + delta.y(), qMax(bt, bb - h));
        return QRect(l, t, w, h);
    }
    if (moveLeft)
        l = qBound(qMax(bl, r - kMaxSize), l + delta.x(), r - kMinSize);
    if (moveRight)
        r = qBound(l + kMinSize, r + delta.x(), qMax(l + kMinSize, qMin(br, l + kMaxSize)));
    if (moveTop)
        t = qBound(qMax(bt, b - kMaxSize), t + delta.y(), b - kMinSize);
    if (moveBottom)
        b = qBound(t + kMinSize, b + delta.y(), qMax(t + kMinSize, qMin(bb, t + kMaxSize)));
    return QRect(l, t, r - l, b - t);
}

QPoint KeepOnScreen(const QRect& frame, const QRect& available)
{
    const auto fit = [](int at, int size, int start, int length) {
        // A frame at 1800 that is 400 wide, on an area 0..1920, goes to 1520. When the size
        // exceeds the length, the qMax returns the start.
        return qMax(start, qMin(at, start + length - size));
    };
    return QPoint(fit(frame.x(), frame.width(), available.x(), available.width()),
                  fit(frame.y(), frame.height(), available.y(), available.height()));
}

QVector<int> TabOrder(const QVector<QRect>& panels)
{
    QVector<int> order(panels.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    const int n = int(order.size());
    for (int k = 0; k + 1 < n; ++k)
        for (int j = 0; j + 1 < n - k; ++j) {
            const QRect& a = panels[order[j]];
            const QRect& b = panels[order[j + 1]];
            // Tops 100 and 110 differ by 10, so the smaller left comes first. Tops 100 and 130
            // sort by top.
            const bool swap = qAbs(a.top() - b.top()) > 19 ? b.top() < a.top() : b.left() < a.left();
            if (swap)
                std::swap(order[j], order[j + 1]);
        }
    return order;
}

// Own key f3 with ticked f5 and f7 gives f3^f5^f7; no ticked keys give f3 alone.
QString BuildMore(const QString& ownKey, const QStringList& tickedKeys)
{
    QString more = ownKey;
    for (const QString& k : tickedKeys)
        more += QLatin1Char('^') + k;
    return more;
}

QStringList MoreKeys(const QString& more)
{
    // Empty pieces are dropped, so f3^^f5 yields f3 and f5.
    return more.split(QLatin1Char('^'), Qt::SkipEmptyParts);
}

} // namespace design
