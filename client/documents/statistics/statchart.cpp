#include "documents/statistics/statchart.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsSimpleTextItem>
#include <QScrollBar>
#include <QValueAxis>
#include <QtMath>

namespace {
constexpr int kScrollHeight = 18;
constexpr int kLabelGap = 6;
constexpr double kBarWidth = 0.4;
} // namespace

StatChart::StatChart(QWidget* parent) : QWidget(parent)
{
    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setBackgroundRoundness(0);
    series_ = new QBarSeries;
    series_->setObjectName(QStringLiteral("Chart1BarSeries1"));
    series_->setBarWidth(kBarWidth);
    series_->setLabelsVisible(true);
    series_->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    series_->setLabelsPrecision(9);
    series_->setLabelsFormat(QStringLiteral("@value"));
    set_ = new QBarSet(QString());
    set_->setColor(Qt::red);
    set_->setBorderColor(Qt::red);
    set_->setLabelColor(Qt::black);
    series_->append(set_);
    chart_->addSeries(series_);

    axisX_ = new QValueAxis;
    axisX_->setLabelsVisible(false);
    axisX_->setGridLineVisible(false);
    axisX_->setMinorGridLineVisible(false);
    axisX_->setTickCount(2);
    axisY_ = new QValueAxis;
    axisY_->setLabelFormat(QStringLiteral("%.9g"));
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);
    series_->attachAxis(axisX_);
    series_->attachAxis(axisY_);

    view_ = new QChartView(chart_, this);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFrameShape(QFrame::NoFrame);
    scroll_ = new QScrollBar(Qt::Horizontal, this);
    connect(scroll_, &QScrollBar::valueChanged, this, &StatChart::ScrollTo);
    connect(chart_, &QChart::plotAreaChanged, this, [this] { PlaceLabels(); });
    labelFont_ = font();
    UpdateRange();
}

void StatChart::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    Relayout();
}

void StatChart::Relayout()
{
    view_->setGeometry(0, 0, width(), qMax(0, height() - kScrollHeight));
    scroll_->setGeometry(0, qMax(0, height() - kScrollHeight), width(), kScrollHeight);
    PlaceLabels();
}

void StatChart::SetPoints(const QVector<stats::ChartPoint>& points)
{
    points_ = points;
    qDeleteAll(labels_);
    labels_.clear();
    set_->remove(0, set_->count());
    QList<qreal> values;
    for (const auto& p : points_) {
        values << p.y;
        auto* item = new QGraphicsSimpleTextItem(p.label, chart_);
        item->setFont(labelFont_);
        labels_ << item;
    }
    set_->append(values);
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
    const int last = qMax(0, static_cast<int>(points_.size()) - window_);
    first_ = qBound(0, firstBar, last);
    UpdateRange();
}

void StatChart::SetLabelAngle(int tenths)
{
    angle_ = tenths;
    PlaceLabels();
}

void StatChart::SetFonts(const QFont& labelFont, const QFont& valueFont)
{
    labelFont_ = labelFont;
    for (auto* item : labels_)
        item->setFont(labelFont_);
    series_->setLabelsVisible(true);
    set_->setLabelFont(valueFont);
    axisY_->setLabelsFont(labelFont);
    PlaceLabels();
}

void StatChart::UpdateRange()
{
    const int n = static_cast<int>(points_.size());
    const int last = qMax(0, n - window_);
    first_ = qBound(0, first_, last);
    axisX_->setRange(first_ - 0.5, first_ + window_ - 0.5);
    double lo = 0, hi = 0;
    for (const auto& p : points_) {
        lo = qMin(lo, p.y);
        hi = qMax(hi, p.y);
    }
    if (lo == hi)
        hi = lo + 1;
    // Room above the highest bar (and below the lowest) for its value, on round ticks.
    const double pad = (hi - lo) * 0.15;
    axisY_->setRange(lo < 0 ? lo - pad : lo, hi > 0 ? hi + pad : hi);
    axisY_->setTickCount(6);
    axisY_->applyNiceNumbers();
    const QSignalBlocker block(scroll_);
    scroll_->setRange(0, last);
    scroll_->setPageStep(window_);
    scroll_->setValue(first_);
    scroll_->setEnabled(last > 0);
    PlaceLabels();
}

void StatChart::PlaceLabels()
{
    if (placing_)
        return;
    placing_ = true;
    const double radians = qDegreesToRadians(angle_ / 10.0);
    // Room under the plot for the turned labels.
    int needed = 0;
    for (auto* item : labels_) {
        const QRectF b = item->boundingRect();
        needed = qMax(needed, qCeil(qAbs(b.width() * qSin(radians)) + qAbs(b.height() * qCos(radians))));
    }
    const QMargins margins(8, 8, 16, needed + kLabelGap + 4);
    if (chart_->margins() != margins)
        chart_->setMargins(margins);
    const QRectF plot = chart_->plotArea();
    for (int i = 0; i < labels_.size(); ++i) {
        QGraphicsSimpleTextItem* item = labels_[i];
        const bool inView = i >= first_ && i < first_ + window_;
        item->setVisible(inView);
        if (!inView)
            continue;
        const QPointF at = chart_->mapToPosition(QPointF(i, axisY_->min()), series_);
        const QRectF b = item->boundingRect();
        // Turned counter-clockwise the label ends at its bar; turned the other way it starts
        // there; level, it is centred under it.
        const double anchor = angle_ > 0 ? b.width() : angle_ < 0 ? 0 : b.width() / 2;
        item->setTransformOriginPoint(anchor, 0);
        item->setRotation(-angle_ / 10.0);
        item->setPos(at.x() - anchor, plot.bottom() + kLabelGap);
    }
    placing_ = false;
}

QStringList StatChart::LabelTexts() const
{
    QStringList out;
    for (auto* item : labels_)
        out << item->text();
    return out;
}

bool StatChart::SaveBitmap(const QString& path) { return view_->grab().save(path, "BMP"); }
