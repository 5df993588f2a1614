/*
 * Places items left to right and wraps to a new line when the next would pass the right edge;
 * doLayout does both the real placement and, in test mode, the height-for-width measure, while
 * hidden widgets are skipped and line-break widgets get a full-width one-pixel strip.
 */
#include "core/ui/flowlayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int h, int v) : QLayout(parent), hSpace_(h), vSpace_(v)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // The layout owns its item wrappers and deletes each one it takes.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    return items_.takeAt(index);
}

QSize FlowLayout::minimumSize() const
{
    QSize s;
    for (QLayoutItem* item : items_)
        if (!(item->widget() && item->widget()->property("lineBreak").toBool()))
            s = s.expandedTo(item->minimumSize());
    return s;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, false);
}

void FlowLayout::MarkLineBreak(QWidget* w) { w->setProperty("lineBreak", true); }

int FlowLayout::doLayout(const QRect& rect, bool testOnly) const
{
    int x = rect.x(), y = rect.y(), lineHeight = 0;
    for (QLayoutItem* item : items_) {
        QWidget* w = item->widget();
        if (w && w->isHidden())
            continue;
        if (w && w->property("lineBreak").toBool()) {
            // Close the current line (if any) and put a full-width 1-pixel line.
            if (x > rect.x()) {
                y += lineHeight + vSpace_;
                x = rect.x();
                lineHeight = 0;
            }
            if (!testOnly)
                item->setGeometry(QRect(rect.x(), y, rect.width(), 1));
            y += 1 + vSpace_;
            continue;
        }
        const QSize hint = item->sizeHint();
        int nextX = x + hint.width() + hSpace_;
        // Wraps only when the line already holds something, so an item wider than the layout still
        // gets a line; with x 0, width 100, an item 60 wide at x 66 ends at 126, past 100, and
        // wraps.
        if (nextX - hSpace_ > rect.right() + 1 && lineHeight > 0) {
            x = rect.x();
            y += lineHeight + vSpace_;
            nextX = x + hint.width() + hSpace_;
            lineHeight = 0;
        }
        if (!testOnly)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x = nextX;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // The height used below the top edge, which heightForWidth returns from a test pass.
    return y + lineHeight - rect.y();
}
