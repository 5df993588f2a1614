/*
 * Builds the dialog that tells where the two mobile versions are found: a frameless white window
 * with a title bar that rejects it on close, and two group boxes side by side. Each group holds a
 * painted phone picture above a wrapped caption. addGroup places both groups at fixed design
 * coordinates. SetupDialog runs once every child exists.
 */
#include "core/shell/mobiledialog.h"
#include "core/ui/titlebar.h"

#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {
// Stands where the download codes go: a framed phone, drawn to whatever size it is given.
class PhonePicture : public QWidget {
public:
    PhonePicture(const QColor& accent, QWidget* parent) : QWidget(parent), accent_(accent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The one-pixel inset keeps the 2-pixel frame pen inside the widget.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(QPen(QColor(0xD0, 0xD7, 0xE1), 2));
        p.setBrush(QColor(0xF7, 0xF9, 0xFC));
        p.drawRoundedRect(r, r.width() * 0.06, r.width() * 0.06);
        // For the 200x200 picture, r is 198 square, so the phone is about 71 x 123, centred.
        const double w = r.width() * 0.36, h = r.height() * 0.62;
        const QRectF phone(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
        // The outline never drops below 2 pixels; at width 198 it is 4.95.
        p.setPen(QPen(accent_, qMax(2.0, r.width() * 0.025)));
        p.setBrush(Qt::white);
        p.drawRoundedRect(phone, w * 0.14, w * 0.14);
        p.setBrush(accent_);
        p.drawEllipse(QPointF(phone.center().x(), phone.bottom() - h * 0.08), w * 0.06, w * 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(accent_.lighter(170));
        // The screen is inset a tenth on the sides and top and a fifth at the bottom, which leaves
        // room for the round button.
        p.drawRect(phone.adjusted(w * 0.1, h * 0.1, -w * 0.1, -h * 0.2));
    }

private:
    QColor accent_;
};

// With x at 20 and 390, each group 350 wide leaves 20-pixel margins and gaps in the 760 design
// width.
void addGroup(QWidget* dialog, const QString& caption, const QString& text, const QColor& accent, int x, const char* suffix)
{
    auto* group = new QGroupBox(caption, dialog);
    group->setObjectName(QStringLiteral("grp_%1").arg(QLatin1String(suffix)));
    group->setGeometry(x, 66, 350, 474);
    auto* picture = new PhonePicture(accent, group);
    picture->setObjectName(QStringLiteral("img_%1").arg(QLatin1String(suffix)));
    // (350 - 200) / 2 = 75 centres the picture in its group.
    picture->setGeometry(75, 46, 200, 200);
    auto* label = new QLabel(text, group);
    label->setObjectName(QStringLiteral("lab_%1").arg(QLatin1String(suffix)));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The caption starts under the picture (46 + 200 = 246) with 15 on each side (15 + 320 + 15 =
    // 350).
    label->setGeometry(15, 258, 320, 200);
}
} // namespace

TF_oshouji::TF_oshouji(Tf_data& session, QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), session_(session)
{
    setObjectName(QStringLiteral("F_oshouji"));
    setWindowTitle(QStringLiteral("手机版下载说明"));
    setStyleSheet(QStringLiteral("TF_oshouji { background: white; border: 1px solid #9DB3CC; }"));
    const QSize designed(760, 560);
    resize(designed);

    auto* title = new TitleBar(QStringLiteral("手机版下载"), this);
    title->setGeometry(0, 0, 760, 50);
    connect(title, &TitleBar::closeClicked, this, &QDialog::reject);

    addGroup(this, QStringLiteral("安卓手机版扫码下载"), QStringLiteral("安卓手机版仅支持【Android】手机安装，请使用浏览器扫码。"),
             QColor(0x3D, 0xDC, 0x84), 20, "android");
    addGroup(this, QStringLiteral("微信小程序版扫码直接使用"),
             QStringLiteral("【微信小程序版】适合所有安装了微信的手机使用，请使用【微信】扫码。"), QColor(0x07, 0xC1, 0x60), 390,
             "wechat");

    SetupDialog(session_, this, resizer_, designed);
}
