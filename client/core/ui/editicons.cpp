#include "core/ui/editicons.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>

namespace ui {
namespace {
class FontSizedEditIconStyle : public QProxyStyle {
public:
    FontSizedEditIconStyle() : QProxyStyle(QApplication::style()->name()) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        if (metric == PM_SmallIconSize && qobject_cast<const QLineEdit*>(widget))
            return qMax(base, widget->fontMetrics().height() * 3 / 4);
        return base;
    }
};
} // namespace

QStyle* FontSizedEditIcons()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new FontSizedEditIconStyle;
        style->setParent(qApp); // lives with the application
    }
    return style;
}
} // namespace ui
