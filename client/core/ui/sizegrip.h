#pragma once
// The resize grip in the bottom-right corner of the borderless windows: three rows of dots.
// Dragging it resizes its window by the distance moved; `released` says that a drag ended, so
// that a window stores its size once rather than on every move.
#include <QPoint>
#include <QSize>
#include <QWidget>

class SizeGrip : public QWidget {
    Q_OBJECT
public:
    explicit SizeGrip(QWidget* parent);

signals:
    void released();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool dragging_ = false;
    QPoint start_;
    QSize startSize_;
};
