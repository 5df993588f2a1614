/*
 * Paints the title bar's gradient, lays its caption and drawn close button out over the bar's
 * height, and starts a system move of the window on a left press; DragFilter gives that same press
 * behaviour to any other widget.
 */
#include "core/ui/titlebar.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {
class DragFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            if (QWindow* w = static_cast<QWidget*>(o)->window()->windowHandle())
                w->startSystemMove();
        }
        // Returning false lets the handle still receive its own press.
        return false;
    }
};

// The close button's cross is drawn, not typed: the interface font has no such sign, and a
// fallback font would be looked up and loaded for it in every window before its first paint.
class CloseMark : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (underMouse() || isDown())
            p.fillRect(rect(), QColor(0xE8, 0x11, 0x23));
        // Sizes follow the shorter side: a 44-pixel button gives arms of about 7 pixels each way
        // and a 2-pixel pen.
        const qreal side = qMin(width(), height());
        const qreal arm = side * 0.16;
        const QPointF c = QRectF(rect()).center();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, qMax<qreal>(1.0, side / 22.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
        p.drawLine(c + QPointF(-arm, arm), c + QPointF(arm, -arm));
    }
};
} // namespace

void MakeWindowDragHandle(QWidget* handle) { handle->installEventFilter(new DragFilter(handle)); }

TitleBar::TitleBar(const QString& caption, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("title"));
    caption_ = new QLabel(caption, this);
    caption_->setObjectName(QStringLiteral("title_caption"));
    caption_->setStyleSheet(QStringLiteral("color: white;"));
    // Presses on the caption fall through to the bar, so the caption area moves the window too.
    caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
    close_ = new CloseMark(this);
    close_->setObjectName(QStringLiteral("fclose"));
    close_->setAutoRaise(true);
    connect(close_, &QToolButton::clicked, this, &TitleBar::closeClicked);
}

void TitleBar::SetCaption(const QString& caption) { caption_->setText(caption); }
QString TitleBar::Caption() const { return caption_->text(); }

void TitleBar::SetCaptionFont(const QFont& f)
{
    captionFontSet_ = true;
    caption_->setFont(f);
    // Lays the caption out again at once; the null event is never read.
    resizeEvent(nullptr);
}

void TitleBar::FollowFont()
{
    // A font set in points has no pixel size, and the caption then keeps its own font.
    if (captionFontSet_ || font().pixelSize() <= 0)
        return;
    QFont f = font();
    f.setPixelSize(font().pixelSize() + 3);
    caption_->setFont(f);
}

void TitleBar::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        FollowFont();
}

void TitleBar::resizeEvent(QResizeEvent*)
{
    // The close button is an h-by-h square at the right edge and the caption starts h/3 in: at
    // width 600 and height 36 the close button sits at x 564 and the caption spans x 12 to 564.
    const int h = height();
    close_->setGeometry(width() - h, 0, h, h);
    caption_->setGeometry(h / 3, 0, width() - h - h / 3, h);
    QFont mark = close_->font();
    mark.setPixelSize(qMax(1, h / 2));
    close_->setFont(mark);
    FollowFont();
}

void TitleBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, QColor(0x1E, 0x6F, 0xD9));
    g.setColorAt(1, QColor(0x4F, 0xA8, 0xF0));
    p.fillRect(rect(), g);
}

void TitleBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        if (QWindow* w = window()->windowHandle())
            w->startSystemMove();
}
