#include "core/busypopup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QtMath>
#include <algorithm>

namespace {
constexpr int kFrames = 12;           // one frame per spoke of the "xloading" animation
constexpr int kFrameMs = 80;
const QColor kCream(0xFF, 0xF8, 0xDC);
int g_busy = 0;       // requests that reported "star" and not yet "end"
int g_suspended = 0;  // message boxes open
// The one indicator of the program, created on first use and kept, and the window it was
// last centred on.
QPointer<TF_pop> g_popup;
QPointer<const QWidget> g_host;
} // namespace

TF_pop::TF_pop(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TF_pop"));
    setFixedSize(100, 100);
    setWindowOpacity(100.0 / 255.0);
    setAttribute(Qt::WA_ShowWithoutActivating);
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void TF_pop::ShowBusy(const QWidget* over)
{
    ++g_busy;
    g_host = over;
    if (g_suspended > 0)
        return;
    if (!g_popup)
        g_popup = new TF_pop(nullptr);
    QWidget* pop = g_popup.data();
    QRect host;
    if (over && over->isVisible())
        host = over->frameGeometry();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        host = s->availableGeometry();
    if (host.isValid())
        pop->move(host.center() - QPoint(pop->width() / 2, pop->height() / 2));
    pop->show();
    pop->raise();
}

void TF_pop::HideBusy()
{
    g_busy = std::max(0, g_busy - 1);
    if (g_busy == 0 && g_popup)
        g_popup->hide();
}

void TF_pop::ResetBusy()
{
    g_busy = 0;
    if (g_popup)
        g_popup->hide();
}

int TF_pop::BusyCount() { return g_busy; }

TF_pop* TF_pop::Indicator() { return g_popup.data(); }

void TF_pop::DropIndicator() { delete g_popup.data(); }

TF_pop::Suspended::Suspended()
{
    ++g_suspended;
    if (g_popup)
        g_popup->hide();
}

TF_pop::Suspended::~Suspended()
{
    if (--g_suspended == 0 && g_busy > 0) {
        // Shown again where it belongs, without counting another request.
        --g_busy;
        ShowBusy(g_host.data());
    }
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
