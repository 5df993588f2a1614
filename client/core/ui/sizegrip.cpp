/*
 * Paints a triangle of dots and resizes the top-level window while it is dragged with the left
 * button, taking the new size from the size and position at the press and emitting released when
 * the drag ends.
 */
#include "core/ui/sizegrip.h"

#include <QMouseEvent>
#include <QPainter>

SizeGrip::SizeGrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image4"));
    setCursor(Qt::SizeFDiagCursor);
}

void SizeGrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x9A, 0xA8, 0xB8));
    // d is a sixth of the width, so dot centres fall at d, 3d and 5d; the rows hold one, two and
    // three dots, filling the bottom-right corner.
    const double d = width() / 6.0;
    for (int row = 0; row < 3; ++row)
        for (int col = 2 - row; col < 3; ++col)
            p.drawEllipse(QPointF(d + col * 2 * d, d + row * 2 * d), d * 0.55, d * 0.55);
}

void SizeGrip::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    dragging_ = true;
    // Positions are global because the grip itself moves as the window it resizes grows or
    // shrinks.
    start_ = e->globalPosition().toPoint();
    startSize_ = window()->size();
}

void SizeGrip::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_ || !(e->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(e);
        return;
    }
    const QPoint d = e->globalPosition().toPoint() - start_;
    window()->resize(startSize_.width() + d.x(), startSize_.height() + d.y());
}

void SizeGrip::mouseReleaseEvent(QMouseEvent* e)
{
    if (!dragging_ || e->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(e);
        return;
    }
    dragging_ = false;
    emit released();
}
