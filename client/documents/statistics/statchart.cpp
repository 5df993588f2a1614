/*
 * Hosts the statistics bar chart, showing either the body built by the loaded chart module or a
 * label with the load error, above a horizontal scroll bar. The points, the window of bars in view
 * and the first bar are kept here and handed to the body. After each change UpdateRange clamps the
 * first bar and mirrors it into the scroll bar, whose valueChanged signal feeds ScrollTo.
 */
#include "documents/statistics/statchart.h"

#include "core/moduleload.h"

#include <QGraphicsSimpleTextItem>
#include <QLabel>
#include <QScrollBar>

namespace {

constexpr int kScrollHeight = 18;

const modules::Module<stats::ChartModule>& ChartModule()
{
    // A function-local static, so the module is loaded once on first use, and later charts share
    // it or its error.
    static const auto loaded = modules::Load<stats::ChartModule>(
        QStringLiteral("libvelmora_chart.so"), stats::kChartModuleEntry, stats::kChartModuleVersion,
        QStringLiteral("统计图组件无法载入，请重新安装软件（%1）"));
    return loaded;
}

} // namespace

StatChart::StatChart(QWidget* parent) : QWidget(parent)
{
    scroll_ = new QScrollBar(Qt::Horizontal, this);
    connect(scroll_, &QScrollBar::valueChanged, this, &StatChart::ScrollTo);
    const auto& module = ChartModule();
    // A null table means loading failed; the label then takes the chart's place and the scroll bar
    // is hidden.
    if (module.table) {
        body_.reset(module.table->create(this));
        body_->SetLabelAngle(angle_);
    } else {
        missing_ = new QLabel(module.error, this);
        missing_->setObjectName(QStringLiteral("ChartMissing"));
        missing_->setAlignment(Qt::AlignCenter);
        missing_->setWordWrap(true);
        missing_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        scroll_->hide();
    }
    UpdateRange();
}

StatChart::~StatChart() = default;

QWidget* StatChart::Area() const { return body_ ? body_->Widget() : missing_; }

void StatChart::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Relayout();
}

void StatChart::Relayout()
{
    // The scroll bar takes the bottom 18 pixels; a widget shorter than that leaves the area zero
    // high.
    Area()->setGeometry(0, 0, width(), qMax(0, height() - kScrollHeight));
    scroll_->setGeometry(0, qMax(0, height() - kScrollHeight), width(), kScrollHeight);
    if (body_)
        body_->PlaceLabels();
}

void StatChart::SetPoints(const QVector<stats::ChartPoint>& points)
{
    points_ = points;
    if (body_)
        body_->SetPoints(points_);
    // New points always start from the first bar.
    first_ = 0;
    UpdateRange();
}

void StatChart::SetWindow(int bars)
{
    window_ = stats::ClampChartWindow(bars);
    UpdateRange();
}

void StatChart::ScrollTo(int firstBar)
{
    // The highest first bar that still fills the window: 30 points with a window of 12 give 18,
    // and fewer points than the window give 0.
    const int last = qMax(0, static_cast<int>(points_.size()) - window_);
    first_ = qBound(0, firstBar, last);
    UpdateRange();
}

void StatChart::SetLabelAngle(int tenths)
{
    angle_ = tenths;
    if (body_)
        body_->SetLabelAngle(angle_);
}

void StatChart::SetFonts(const QFont& labelFont, const QFont& valueFont)
{
    if (body_)
        body_->SetFonts(labelFont, valueFont);
}

void StatChart::UpdateRange()
{
    const int last = qMax(0, static_cast<int>(points_.size()) - window_);
    first_ = qBound(0, first_, last);
    if (body_)
        body_->SetView(first_, window_);
    // Blocks valueChanged so that setting the value here does not re-enter ScrollTo.
    const QSignalBlocker block(scroll_);
    scroll_->setRange(0, last);
    scroll_->setPageStep(window_);
    scroll_->setValue(first_);
    // Disabled when every bar fits in the window.
    scroll_->setEnabled(last > 0);
}

QStringList StatChart::LabelTexts() const
{
    QStringList out;
    for (auto* item : LabelItems())
        out << item->text();
    return out;
}

QList<QGraphicsSimpleTextItem*> StatChart::LabelItems() const
{
    return body_ ? body_->LabelItems() : QList<QGraphicsSimpleTextItem*>();
}

QBarSeries* StatChart::Series() const { return body_ ? body_->Series() : nullptr; }

QChart* StatChart::Chart() const { return body_ ? body_->Chart() : nullptr; }

// Without the module, the bitmap shows the error label.
bool StatChart::SaveBitmap(const QString& path) { return Area()->grab().save(path, "BMP"); }
