/*
 * Draws and hit-tests a header band above a column of item bands that share one height; hidden
 * items take no band, so each item's place is counted from the visible items before it, and a left
 * click ticks the item and emits itemClicked.
 */
#include "core/ui/sidebar.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

SideBar::SideBar(const QString& header, QWidget* parent) : QWidget(parent), header_(header)
{
    setCursor(Qt::PointingHandCursor);
}

int SideBar::AddItem(const QString& caption, const QString& name)
{
    items_.push_back({caption, name, true});
    update();
    return static_cast<int>(items_.size()) - 1;
}

void SideBar::SetItemVisible(int index, bool visible)
{
    if (index >= 0 && index < ItemCount()) {
        items_[index].visible = visible;
        update();
    }
}

bool SideBar::ItemVisible(int index) const { return index >= 0 && index < ItemCount() && items_[index].visible; }

void SideBar::SetChecked(int index)
{
    checked_ = index;
    update();
}

int SideBar::RowHeight(const QFont& font)
{
    const int line = QFontMetrics(font).height();
    // A fifth of the line, split above and below the text: a 20-pixel line gives 24, two pixels
    // free on each side.
    return line + line / 5;
}

void SideBar::SetMetrics(int itemHeight, const QFont& font)
{
    // Never below one pixel nor below the font's row height, so a small designed height still fits
    // the text.
    itemHeight_ = qMax(qMax(1, itemHeight), RowHeight(font));
    setFont(font);
    update();
}

QRect SideBar::ItemRect(int index) const
{
    if (!ItemVisible(index))
        return {};
    // With a height of 30, item 0 hidden and items 1 and 2 visible, ItemRect(1) starts at y 30 and
    // ItemRect(2) at y 60.
    int y = itemHeight_; // below the header
    for (int i = 0; i < index; ++i)
        if (items_[i].visible)
            y += itemHeight_;
    return QRect(0, y, width(), itemHeight_);
}

int SideBar::ItemAt(const QPoint& p) const
{
    for (int i = 0; i < ItemCount(); ++i)
        if (ItemRect(i).contains(p))
            return i;
    return -1;
}

void SideBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF3, 0xF7, 0xFC));
    p.fillRect(QRect(0, 0, width(), itemHeight_), QColor(0x2B, 0x7C, 0xD3));
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(Qt::white);
    p.drawText(QRect(10, 0, width() - 10, itemHeight_), Qt::AlignVCenter | Qt::AlignLeft, header_);
    p.setFont(font());
    for (int i = 0; i < ItemCount(); ++i) {
        const QRect r = ItemRect(i);
        // A hidden item has a null rectangle, so a checked item that is hidden draws no highlight.
        if (r.isNull())
            continue;
        if (i == checked_)
            p.fillRect(r, QColor(0xCC, 0xE4, 0xF7));
        p.setPen(QColor(0x33, 0x33, 0x33));
        p.drawText(r.adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, items_[i].caption);
    }
}

void SideBar::mousePressEvent(QMouseEvent* e)
{
    const int i = ItemAt(e->position().toPoint());
    if (i < 0 || e->button() != Qt::LeftButton)
        return;
    SetChecked(i);
    emit itemClicked(i);
}
