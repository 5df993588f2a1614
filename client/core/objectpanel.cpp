#include "core/objectpanel.h"

#include <QPainterPath>
#include <QRegion>

TmyObjectPanel::TmyObjectPanel(QWidget* owner) : QFrame(owner) {}

TmyObjectPanel::~TmyObjectPanel() = default;

void TmyObjectPanel::setIsRound(bool v)
{
    if (isRound_ == v)
        return;
    isRound_ = v;
    updateMask();
    update();
}

void TmyObjectPanel::setRound(int v)
{
    if (round_ == v)
        return;
    round_ = v;
    updateMask();
    update();
}

void TmyObjectPanel::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    updateMask();
}

void TmyObjectPanel::updateMask()
{
    if (!isRound_) {
        clearMask();
        return;
    }
    // `Round` is the width and height of the corner ellipse, so the radius is half of it.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), round_ / 2.0, round_ / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}
