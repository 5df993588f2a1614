#include "core/ui/editicons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionComboBox>

namespace ui {
namespace {
class FontSizedMarkStyle : public QProxyStyle {
public:
    FontSizedMarkStyle() : QProxyStyle(QApplication::style()->name()) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
        case PM_SmallIconSize:
            if (qobject_cast<const QLineEdit*>(widget))
                return qMax(base, widget->fontMetrics().height() * 3 / 4);
            return base;
        case PM_MessageBoxIconSize:
            // Beside the text as tall as a line and a half of it, as the style's own icon stands
            // beside its own small text.
            if (qobject_cast<const QMessageBox*>(widget))
                return qMax(base, widget->fontMetrics().height() * 3 / 2);
            return base;
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            // Three quarters of the text's ascent, so that a 26-pixel caption does not stand
            // beside a 13-pixel box.
            if (widget)
                return qMax(base, widget->fontMetrics().ascent() * 3 / 4);
            if (option)
                return qMax(base, option->fontMetrics.ascent() * 3 / 4);
            return base;
        default:
            return base;
        }
    }

    QIcon standardIcon(StandardPixmap picture, const QStyleOption* option, const QWidget* widget) const override
    {
        QIcon icon = QProxyStyle::standardIcon(picture, option, widget);
        const bool boxIcon = picture == SP_MessageBoxInformation || picture == SP_MessageBoxWarning
            || picture == SP_MessageBoxCritical || picture == SP_MessageBoxQuestion;
        if (!boxIcon || icon.isNull() || !qobject_cast<const QMessageBox*>(widget))
            return icon;
        // The style's pictures stop at a size of their own, which an icon never exceeds: above it
        // the largest is drawn larger.
        const int size = pixelMetric(PM_MessageBoxIconSize, option, widget);
        QSize largest;
        for (const QSize& s : icon.availableSizes())
            if (s.width() > largest.width())
                largest = s;
        if (largest.isEmpty() || largest.width() >= size)
            return icon;
        const qreal ratio = widget->devicePixelRatioF();
        QPixmap grown = icon.pixmap(largest, ratio).scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        grown.setDevicePixelRatio(ratio);
        return QIcon(grown);
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        QRect r = QProxyStyle::subControlRect(control, option, part, widget);
        if (control != CC_ComboBox || (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField))
            return r;
        const QRect arrow = QProxyStyle::subControlRect(control, option, SC_ComboBoxArrow, widget);
        const int grow = qMax(0, ButtonWidth(Metrics(option, widget)) - arrow.width());
        const bool ltr = option->direction != Qt::RightToLeft;
        if (part == SC_ComboBoxArrow)
            return ltr ? r.adjusted(-grow, 0, 0, 0) : r.adjusted(0, 0, grow, 0);
        return ltr ? r.adjusted(0, 0, -grow, 0) : r.adjusted(grow, 0, 0, 0);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (control != CC_ComboBox || !box || !(box->subControls & SC_ComboBoxArrow)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // The box as the style draws it, the arrow drawn here at the text's size.
        QStyleOptionComboBox plain = *box;
        plain.subControls &= ~SC_ComboBoxArrow;
        QProxyStyle::drawComplexControl(control, &plain, painter, widget);
        DrawArrow(painter, proxy()->subControlRect(CC_ComboBox, box, SC_ComboBoxArrow, widget), Metrics(option, widget),
                  box->palette.buttonText().color());
    }

private:
    static QFontMetrics Metrics(const QStyleOption* option, const QWidget* widget)
    {
        return widget ? widget->fontMetrics() : option->fontMetrics;
    }
    // The arrow half the text's ascent wide (the style draws 8 pixels beside its 12-pixel text),
    // with a fifth of the ascent free on each side.
    static int ArrowWidth(const QFontMetrics& fm) { return qMax(8, fm.ascent() / 2); }
    static int ButtonWidth(const QFontMetrics& fm) { return ArrowWidth(fm) + fm.ascent() * 2 / 5; }

    static void DrawArrow(QPainter* painter, const QRect& button, const QFontMetrics& fm, QColor colour)
    {
        const qreal w = ArrowWidth(fm);
        const qreal h = w * 8 / 14; // the style's own proportion
        const QPointF centre = QRectF(button).center();
        QPainterPath arrow;
        arrow.moveTo(centre.x() - w / 2, centre.y() - h / 2);
        arrow.lineTo(centre.x() + w / 2, centre.y() - h / 2);
        arrow.lineTo(centre.x(), centre.y() + h / 2);
        arrow.closeSubpath();
        colour.setAlpha(160);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colour);
        painter->drawPath(arrow);
        painter->restore();
    }
};
} // namespace

QStyle* FontSizedMarks()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new FontSizedMarkStyle;
        style->setParent(qApp); // lives with the application
    }
    return style;
}
} // namespace ui
