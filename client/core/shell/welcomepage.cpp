/*
 * Builds the welcome page: a painted banner and an arrow rule on top, and below them a scroll area
 * whose panel fills with links sent by the server. The constructor lays everything out at the
 * 1220x670 design size and lets the resizer capture that layout. Only then does it add the
 * scrolled panel, take the session's page size when one is known, and send the request.
 * HandleReply reads the JSON reply and passes each entry of data.help to AddLink. AddLink copies
 * the hidden lab_font_ model's font, styles a link label and flows it into the panel, with
 * optional line breaks around it. Each resize rescales the captured controls.
 */
#include "core/shell/welcomepage.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/qtext.h"
#include "core/webrequest.h"
#include "core/ui/flowlayout.h"
#include "core/ui/linklabel.h"

#include "common/jsonvalue.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <optional>

namespace {
// The scroll area takes the 330 pixels below y 340.
constexpr int kDesignedWidth = 1220;
constexpr int kDesignedHeight = 670;
constexpr int kModelColour = 4539717;  // $BBGGRR dark grey
// Pixel size of the model font that every link starts from before fontjia is added.
constexpr int kModelPixels = 20;

// The low byte is red, the next green, the third blue: 0x0000FF gives (255, 0, 0) and 0xFF0000
// gives (0, 0, 255).
QColor fromBgr(long long c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// A missing key gives false, a boolean is taken as is, a whole number is true when non-zero, and a
// string is true only when it reads "true" in any case. Anything else is false.
bool flag(const Json& item, const char* key)
{
    const auto it = item.find(key);
    if (it == item.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (const auto n = jsonv::wholeNumber(*it))
        return *n != 0;
    if (it->is_string()) {
        const QString s = qtext::fromUtf8(it->get<std::string>()).toLower();
        return s == QLatin1String("true");
    }
    return false;
}

// The banner: drawn to the width it is given, its motif centred.
class Banner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x17, 0x5D, 0xC4));
        g.setColorAt(1, QColor(0x3F, 0xB5, 0xE8));
        p.fillRect(rect(), g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 28));
        // Every length scales with s = height / 320, so the 320-pixel design banner draws at s =
        // 1.
        const double s = height() / 320.0;
        p.drawEllipse(QPointF(width() * 0.12, height() * 0.9), 150 * s, 150 * s);
        p.drawEllipse(QPointF(width() * 0.88, height() * 0.15), 120 * s, 120 * s);
        p.drawEllipse(QPointF(width() * 0.7, height() * 1.05), 90 * s, 90 * s);
        // A stack of receipts beside the name.
        const QPointF c(width() / 2.0, height() / 2.0);
        // The back sheet (i = 2) is drawn first so the front one covers it. Opacity rises from 120
        // at the back to 240 at the front.
        for (int i = 2; i >= 0; --i) {
            const QRectF sheet(c.x() - 330 * s + i * 14 * s, c.y() - 70 * s - i * 10 * s, 110 * s, 140 * s);
            p.setBrush(QColor(255, 255, 255, 120 + 60 * (2 - i)));
            p.drawRoundedRect(sheet, 8 * s, 8 * s);
        }
        p.setPen(QPen(QColor(0x17, 0x5D, 0xC4), 4 * s));
        const QRectF front(c.x() - 330 * s, c.y() - 70 * s, 110 * s, 140 * s);
        for (int line = 0; line < 4; ++line) {
            const double y = front.top() + (30 + line * 26) * s;
            // The last of the four lines ends 50 * s short of the right edge instead of 18 * s,
            // like the end of a paragraph.
            p.drawLine(QPointF(front.left() + 18 * s, y), QPointF(front.right() - (line == 3 ? 50 : 18) * s, y));
        }
        // The font size never drops below 1 pixel, even on a very short banner.
        QFont f = UiFont(qMax(1, qRound(84 * s)), true);
        p.setFont(f);
        p.setPen(Qt::white);
        // The name starts 190 * s left of centre, just right of the receipts, which end at 220 * s
        // left of centre.
        p.drawText(QRectF(c.x() - 190 * s, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Corbane"));
    }
};

// The rule under the banner: a line with an arrow head at each end.
class ArrowRule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // On the 14-pixel rule, a is 7, so each head is 14 long and 11.2 tall.
        const double y = height() / 2.0, a = height() / 2.0;
        const QColor c(0xB8, 0xC4, 0xD2);
        p.setPen(QPen(c, 1.5));
        // The line stops where the heads begin.
        p.drawLine(QPointF(a * 2, y), QPointF(width() - a * 2, y));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPainterPath left;
        left.moveTo(0, y);
        left.lineTo(a * 2, y - a * 0.8);
        left.lineTo(a * 2, y + a * 0.8);
        left.closeSubpath();
        QPainterPath right;
        right.moveTo(width(), y);
        right.lineTo(width() - a * 2, y - a * 0.8);
        right.lineTo(width() - a * 2, y + a * 0.8);
        right.closeSubpath();
        p.drawPath(left);
        p.drawPath(right);
    }
};
} // namespace

TF_welcom::TF_welcom(Tf_data& session, QWidget* parent) : QWidget(parent), session_(session)
{
    setObjectName(QStringLiteral("F_welcom"));
    BeginPage(session_, this, QSize(kDesignedWidth, kDesignedHeight));

    auto* banner = new Banner(this);
    banner->setObjectName(QStringLiteral("img_banner"));
    banner->setGeometry(0, 0, kDesignedWidth, 320);
    auto* rule = new ArrowRule(this);
    rule->setObjectName(QStringLiteral("img_line"));
    rule->setGeometry(0, 322, kDesignedWidth, 14);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ScrollBox1"));
    scroll_->setGeometry(0, 340, kDesignedWidth, kDesignedHeight - 340);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Only vertical scrolling happens, and widgetResizable makes the panel follow the viewport
    // width, so the flow layout wraps the links to that width.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);

    lab_font_ = new QLabel(this);
    lab_font_->setObjectName(QStringLiteral("lab_font"));
    lab_font_->setGeometry(10, 344, 120, 28);
    lab_font_->setFont(UiFont(kModelPixels));
    QPalette modelPal = lab_font_->palette();
    modelPal.setColor(QPalette::WindowText, fromBgr(kModelColour));
    lab_font_->setPalette(modelPal);
    // The label stays hidden. It carries the base font and colour that AddLink copies for each
    // link.
    lab_font_->hide();

    // The page font's pixel size at this point becomes the resizer's reference size.
    resizer_.DefFontSize = font().pixelSize();
    resizer_.ResizeFonts = true;
    resizer_.CaptureLayout();

    // Named only now: the scroll box sizes the panel, the resizer must not.
    pnl_html_ = new QWidget;
    pnl_html_->setObjectName(QStringLiteral("pnl_html"));
    FillBackground(pnl_html_, Qt::white);
    pnl_html_->setContentsMargins(20, 10, 20, 10);
    flow_ = new FlowLayout(pnl_html_, 14, 10);
    scroll_->setWidget(pnl_html_);

    // The page is resized only when both stored dimensions are positive; otherwise it stays at the
    // design size.
    if (session_.Metrics().pageWidth > 0 && session_.Metrics().pageHeight > 0)
        resize(session_.Metrics().pageWidth, session_.Metrics().pageHeight);
    resizer_.ScaleControls();
    SendRequest();
}

void TF_welcom::resizeEvent(QResizeEvent* e)
{
    resizer_.ScaleControls();
    QWidget::resizeEvent(e);
}

void TF_welcom::SendRequest()
{
    const QStringList params{QStringLiteral("s=site.getloginhtml"), QStringLiteral("qd=") + session_.Sys().Channel,
                             QStringLiteral("t=") + ApiTimeStamp()};
    // The reply arrives later through the callback, which hands it to HandleReply.
    session_.Request(params, this, [this](const QString& reply) { HandleReply(reply); });
}

void TF_welcom::HandleReply(const QString& reply)
{
    try {
        const Json root = Json::parse(qtext::utf8(reply));
        // ret defaults to 5, so a missing or non-numeric ret is treated like any code other than
        // 200 and stops here.
        long long ret = 5;
        if (root.is_object() && root.contains("ret"))
            ret = jsonv::wholeNumber(root["ret"]).value_or(5);
        if (ret != 200)
            return;
        // at() throws when data or help is missing, and the catch below absorbs that.
        const Json& help = root.at("data").at("help");
        if (!help.is_array())
            return;
        // Processing stops at the first entry that is not an object or that AddLink turns down;
        // links added before it stay.
        for (const Json& item : help)
            if (!item.is_object() || !AddLink(item))
                break;
    } catch (const std::exception&) {
        // An unreadable reply leaves the banner alone, like a failed one.
    }
}

void TF_welcom::AddLineBreak()
{
    // An empty label marked as a line break makes the flow layout start a new row.
    auto* br = new QLabel(pnl_html_);
    FlowLayout::MarkLineBreak(br);
    flow_->addWidget(br);
}

bool TF_welcom::AddLink(const Json& item)
{
    // acolor must be a whole number. Without one the entry is refused, and that refusal ends the
    // list in HandleReply.
    const auto colour = item.contains("acolor") ? jsonv::wholeNumber(item["acolor"]) : std::nullopt;
    if (!colour)
        return false;
    const bool ownLine = flag(item, "ishang");
    const QString url = MemberText(item, "aurl");
    // ishang puts the link on a row of its own, with a break before it and after it.
    if (ownLine)
        AddLineBreak();

    auto* link = new LinkLabel(MemberText(item, "atitle"), pnl_html_);
    QFont f = lab_font_->font();
    f.setBold(flag(item, "isbold"));
    const long long jia = item.contains("fontjia") ? jsonv::wholeNumber(item["fontjia"]).value_or(0) : 0;
    // fontjia is added to the model size and clamped to 1..400: 20 + 4 gives 24, and 20 - 30 gives
    // 1.
    f.setPixelSize(static_cast<int>(qBound<long long>(1LL, f.pixelSize() + jia, 400LL)));
    link->setFont(f);
    QPalette pal = link->palette();
    pal.setColor(QPalette::WindowText, fromBgr(*colour));
    link->setPalette(pal);
    link->setContentsMargins(4, 2, 4, 2);
    // The tooltip holds the address that the click handler reads back. An empty address leaves the
    // label inactive, and a click on it does nothing.
    link->setToolTip(url);
    link->SetActive(!url.isEmpty());
    // Using the link as the context object ends the connection together with the label.
    connect(link, &LinkLabel::clicked, link, [link] {
        if (!link->toolTip().isEmpty())
            OpenWebAddress(link->toolTip());
    });
    flow_->addWidget(link);

    if (ownLine)
        AddLineBreak();
    return true;
}
