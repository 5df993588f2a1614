/*
 * Draws and places the busy indicator, and keeps it out of sight while message boxes are open.
 * ShowBusy and HideBusy move a request count kept by each indicator. A process-wide count of open
 * message boxes, raised and lowered by Suspended, decides whether place() may show it. A timer
 * steps the frame every 80 ms while the window is shown, and paintEvent draws twelve spokes whose
 * opacity follows that frame.
 */
#include "core/busypopup.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtMath>
#include <algorithm>

namespace {
constexpr int kFrames = 12;           // one frame per spoke of the "xloading" animation
constexpr int kFrameMs = 80;
const QColor kCream(0xFF, 0xF8, 0xDC);
// Message boxes open in the program: while one is, no indicator shows.
int g_messageBoxes = 0;

// Gathers every indicator that is a top-level window, so Suspended reaches the indicators of all
// sessions at once.
QList<TF_pop*> indicators()
{
    QList<TF_pop*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* pop = qobject_cast<TF_pop*>(w))
            found << pop;
    return found;
}
} // namespace

TF_pop::TF_pop(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TF_pop"));
    setFixedSize(100, 100);
    setWindowOpacity(100.0 / 255.0);
    setAttribute(Qt::WA_ShowWithoutActivating);
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // Wraps 0..11, so the animation makes one full turn every 12 × 80 = 960 ms.
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void TF_pop::ShowBusy(const QWidget* over)
{
    ++busy_;
    host_ = over;
    // With a message box open the count still rises, and ~Suspended places the indicator
    // afterwards.
    if (g_messageBoxes == 0)
        place();
}

void TF_pop::place()
{
    QRect host;
    if (host_ && host_->isVisible())
        host = host_->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        host = s->availableGeometry();
    if (host.isValid())
        move(host.center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
}

void TF_pop::HideBusy()
{
    // Clamped, so an "end" without a matching "star" cannot push the count below zero.
    busy_ = std::max(0, busy_ - 1);
    if (busy_ == 0)
        hide();
}

TF_pop::Suspended::Suspended()
{
    ++g_messageBoxes;
    for (TF_pop* pop : indicators())
        pop->hide();
}

TF_pop::Suspended::~Suspended()
{
    if (--g_messageBoxes > 0)
        return;
    // Shown again where they belong, without counting another request.
    for (TF_pop* pop : indicators())
        if (pop->busy_ > 0)
            pop->place();
}

void TF_pop::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), kCream);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kFrames; ++i) {
        // The spoke at the current frame is darkest; the others fade behind it.
        const int age = (frame_ - i + kFrames) % kFrames;
        QColor c(0x33, 0x99, 0xDD);
        c.setAlphaF(1.0 - age / double(kFrames));
        p.save();
        p.rotate(i * 360.0 / kFrames);
        p.setPen(QPen(c, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0, -22), QPointF(0, -36));
        p.restore();
    }
}

void TF_pop::mousePressEvent(QMouseEvent*) { close(); }

void TF_pop::showEvent(QShowEvent*) { timer_.start(); }

void TF_pop::hideEvent(QHideEvent*) { timer_.stop(); }
