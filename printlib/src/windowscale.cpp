/*
 * Enlarges finished dialog windows by the ratio of the host's scale to the 0.75 the windows were
 * designed at, and never shrinks them. ScaleWindow gathers the widgets that belong to the window,
 * outside the kept subtree. It sets their fonts first, then the window's size and layout, then
 * each control's geometry, icons, table sections and layouts. Check boxes and radio buttons share
 * one proxy style per window that sizes their indicators to the font. ScaleMessageBox does the
 * same and then redraws the box's standard icon at the larger size.
 */
#include "windowscale.h"

#include "corlith/corlith.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QProxyStyle>
#include <QRadioButton>
#include <QCoreApplication>
#include <QLayout>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QStyle>
#include <QTableView>
#include <QHeaderView>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace corlith {
namespace {

// For example, a host scale of 1.5 gives a factor of 2, while 0.5 gives max(1, 0.67)=1.
constexpr double kDesignedHostScale = 0.75;

// nearbyint uses the current rounding mode, which by default sends halves to the even neighbour:
// 7*1.5=10.5 becomes 10.
int scaled(int designed, double f) { return static_cast<int>(std::nearbyint(designed * f)); }

QSize scaled(QSize designed, double f)
{
    // QWIDGETSIZE_MAX stays what it is: no limit.
    const auto one = [f](int v) { return v >= QWIDGETSIZE_MAX ? v : scaled(v, f); };
    return {one(designed.width()), one(designed.height())};
}

QFont scaledFont(QFont font, double f)
{
    // Pixel sizes are rounded and kept at least 1; point sizes scale exactly; a font with neither
    // is returned unchanged.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, scaled(font.pixelSize(), f)));
    else if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * f);
    return font;
}

void scaleLayout(QLayout* layout, double f)
{
    if (!layout)
        return;
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(scaled(m.left(), f), scaled(m.top(), f), scaled(m.right(), f), scaled(m.bottom(), f));
    // Zero or negative spacing is left as it is.
    if (layout->spacing() > 0)
        layout->setSpacing(scaled(layout->spacing(), f));
    // Nested layouts are handled recursively and spacers with a size are resized with their
    // policies kept; widgets in the layout are scaled through the controls list instead.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QLayout* inner = item->layout())
            scaleLayout(inner, f);
        else if (item->spacerItem() && !item->spacerItem()->sizeHint().isEmpty())
            item->spacerItem()->changeSize(scaled(item->spacerItem()->sizeHint().width(), f),
                                           scaled(item->spacerItem()->sizeHint().height(), f),
                                           item->spacerItem()->sizePolicy().horizontalPolicy(),
                                           item->spacerItem()->sizePolicy().verticalPolicy());
    }
}

} // namespace

QPixmap GrownPixmap(const QIcon& icon, QSize size, qreal ratio)
{
    QPixmap grown = icon.pixmap(size, ratio);
    // The icon gives no pixmap larger than its biggest image. A narrower result is stretched to
    // the device-pixel size and given the ratio, so its logical size is the one asked for: 32 at
    // ratio 2 becomes 64 device pixels, shown as 32.
    if (grown.deviceIndependentSize().width() < size.width()) {
        grown = grown.scaled(size * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        grown.setDevicePixelRatio(ratio);
    }
    return grown;
}

namespace {

void scaleControl(QWidget* w, double f)
{
    const QSize least = w->minimumSize();
    const QSize most = w->maximumSize();
    w->setMinimumSize(scaled(least, f));
    // scaled leaves QWIDGETSIZE_MAX alone, so an unlimited maximum stays unlimited.
    w->setMaximumSize(scaled(most, f));
    // Controls in a layout are placed again by it; the others keep the place they were given.
    const QRect r = w->geometry();
    w->setGeometry(scaled(r.x(), f), scaled(r.y(), f), scaled(r.width(), f), scaled(r.height(), f));
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        const QSize iconSize = scaled(button->iconSize(), f);
        button->setIconSize(iconSize);
        // The icon is replaced only when its own images are smaller than the new icon size.
        if (!button->icon().isNull() && button->icon().actualSize(iconSize).width() < iconSize.width())
            button->setIcon(QIcon(GrownPixmap(button->icon(), iconSize, button->devicePixelRatioF())));
    }
    if (auto* table = qobject_cast<QTableView*>(w)) {
        for (QHeaderView* header : {table->horizontalHeader(), table->verticalHeader()}) {
            // The default size, the minimum size and every existing section of both headers grow
            // by the same factor.
            header->setDefaultSectionSize(scaled(header->defaultSectionSize(), f));
            header->setMinimumSectionSize(scaled(header->minimumSectionSize(), f));
            for (int i = 0; i < header->count(); ++i)
                header->resizeSection(i, scaled(header->sectionSize(i), f));
        }
    }
    scaleLayout(w->layout(), f);
}

// Tick boxes and round buttons as large as three quarters of their text's ascent (never smaller
// than the style draws them). One per window, which it belongs to.
class FontSizedIndicators : public QProxyStyle {
public:
    // Built from a new style of the application style's name and owned by the window, so it is
    // destroyed with the window.
    explicit FontSizedIndicators(QObject* owner) : QProxyStyle(QApplication::style()->name()) { setParent(owner); }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            if (widget)
                return std::max(base, widget->fontMetrics().ascent() * 3 / 4);
            if (option)
                return std::max(base, option->fontMetrics.ascent() * 3 / 4);
            return base;
        default:
            return base;
        }
    }
};

bool within(const QWidget* w, const QWidget* keep)
{
    // A null keep or a null widget gives false; keep itself counts as inside.
    for (; keep && w; w = w->parentWidget())
        if (w == keep)
            return true;
    return false;
}

} // namespace

double HostScale()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // With no application object, the designed scale gives a factor of 1.
    if (!app)
        return kDesignedHostScale;
    bool ok = false;
    const double scale = app->property(CORLITH_HOST_SCALE_PROPERTY).toDouble(&ok);
    // The host keeps its own scale to about this range.
    if (!ok || !std::isfinite(scale) || scale < 0.25 || scale > 4)
        return kDesignedHostScale;
    return scale;
}

double WindowScale() { return std::max(1.0, HostScale() / kDesignedHostScale); }

int Scaled(int designed) { return scaled(designed, WindowScale()); }

void ScaleWindow(QWidget* window, const QWidget* keep)
{
    const double f = WindowScale();
    // At factor 1 nothing is touched, not even the indicator style.
    if (f == 1)
        return;
    QList<QWidget*> controls;
    // Widgets of child windows are skipped, since their window() is not this one.
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->window() == window && !within(w, keep))
            controls << w;
    // Every control's font read before the window's changes, and set on the control itself: below
    // a window dressed by a style sheet (the host's), controls polished already keep the size they
    // took from the window and no longer follow its font.
    QList<std::pair<QWidget*, QFont>> fonts;
    for (QWidget* w : controls)
        fonts.append({w, w->font()});
    window->setFont(scaledFont(window->font(), f));
    for (const auto& [w, font] : fonts)
        w->setFont(scaledFont(font, f));
    const QSize least = window->minimumSize();
    const QSize most = window->maximumSize();
    const QSize size = window->size();
    window->setMinimumSize(scaled(least, f));
    window->setMaximumSize(scaled(most, f));
    window->resize(scaled(size, f));
    scaleLayout(window->layout(), f);
    QStyle* indicators = nullptr;
    // Controls are scaled after the window's layout; the indicator style is created on the first
    // check box or radio button and shared by the rest.
    for (QWidget* w : controls) {
        scaleControl(w, f);
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            if (!indicators)
                indicators = new FontSizedIndicators(window);
            w->setStyle(indicators);
        }
    }
}

void ScaleMessageBox(QMessageBox* box)
{
    ScaleWindow(box);
    const double f = WindowScale();
    QStyle::StandardPixmap sign;
    switch (box->icon()) {
    case QMessageBox::Information: sign = QStyle::SP_MessageBoxInformation; break;
    case QMessageBox::Warning: sign = QStyle::SP_MessageBoxWarning; break;
    case QMessageBox::Critical: sign = QStyle::SP_MessageBoxCritical; break;
    case QMessageBox::Question: sign = QStyle::SP_MessageBoxQuestion; break;
    // NoIcon or a custom pixmap is left as it is.
    default: return;
    }
    // Checked after the switch; at factor 1 the style's icon stays.
    if (f == 1)
        return;
    const QIcon icon = box->style()->standardIcon(sign, nullptr, box);
    // The new size comes from the current pixmap's logical size, not from its device pixels.
    const QSize size = scaled(box->iconPixmap().deviceIndependentSize().toSize(), f);
    box->setIconPixmap(GrownPixmap(icon, size, box->devicePixelRatioF()));
}

} // namespace corlith
