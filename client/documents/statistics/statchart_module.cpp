// Entry of libvelmora_chart.so: the statistics bar chart drawn with Qt Charts. One red bar per
// result row, its value above it and its label under it. The labels are drawn by the chart
// itself over a value axis that counts the bars, because a category axis keeps each label text
// only once, and the labels repeat whenever a result is grouped by more than one column.
#include "documents/statistics/statchartbody.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsSimpleTextItem>
#include <QValueAxis>
#include <QtMath>

namespace {

constexpr int kLabelGap = 6;
constexpr double kBarWidth = 0.4;

class BarChart final : public stats::ChartBody {
public:
    explicit BarChart(QWidget* host);
    ~BarChart() override { delete view_; }

    QWidget* Widget() const override { return view_; }
    void SetPoints(const QVector<stats::ChartPoint>& points) override;
    void SetView(int first, int window) override;
    void SetLabelAngle(int tenths) override;
    void SetFonts(const QFont& labelFont, const QFont& valueFont) override;
    void PlaceLabels() override;
    void PlaceValues(const QRectF& plot);
    void placeOnce();
    QList<QGraphicsSimpleTextItem*> LabelItems() const override { return labels_; }
    QBarSeries* Series() const override { return series_; }
    QChart* Chart() const override { return chart_; }

private:
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QBarSeries* series_ = nullptr;
    QBarSet* set_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QList<QGraphicsSimpleTextItem*> labels_;
    QFont labelFont_;
    double lo_ = 0;
    double hi_ = 1;
    int first_ = 0;
    int window_ = 1;
    int angle_ = 0;
    bool placing_ = false;
    bool placeAgain_ = false;
};

BarChart::BarChart(QWidget* host) : labelFont_(host->font())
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

    view_ = new QChartView(chart_, host);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setFrameShape(QFrame::NoFrame);
    QObject::connect(chart_, &QChart::plotAreaChanged, view_, [this] { PlaceLabels(); });
}

void BarChart::SetPoints(const QVector<stats::ChartPoint>& points)
{
    qDeleteAll(labels_);
    labels_.clear();
    set_->remove(0, set_->count());
    QList<qreal> values;
    lo_ = hi_ = 0;
    for (const auto& p : points) {
        values << p.y;
        lo_ = qMin(lo_, p.y);
        hi_ = qMax(hi_, p.y);
        auto* item = new QGraphicsSimpleTextItem(p.label, chart_);
        item->setFont(labelFont_);
        labels_ << item;
    }
    if (lo_ == hi_)
        hi_ = lo_ + 1;
    set_->append(values);
}

void BarChart::SetView(int first, int window)
{
    first_ = first;
    window_ = window;
    axisX_->setRange(first_ - 0.5, first_ + window_ - 0.5);
    // Room above the highest bar (and below the lowest) for its value, on round ticks: set with
    // the values' placing.
    axisY_->setTickCount(6);
    PlaceLabels();
}

void BarChart::SetLabelAngle(int tenths)
{
    angle_ = tenths;
    PlaceLabels();
}

void BarChart::SetFonts(const QFont& labelFont, const QFont& valueFont)
{
    labelFont_ = labelFont;
    for (auto* item : labels_)
        item->setFont(labelFont_);
    series_->setLabelsVisible(true);
    set_->setLabelFont(valueFont);
    axisY_->setLabelsFont(labelFont);
    PlaceLabels();
}

void BarChart::PlaceLabels()
{
    if (placing_) {
        // The plot moved while the labels were being placed (the values' room changes the axis):
        // place them again for where it is now.
        placeAgain_ = true;
        return;
    }
    placing_ = true;
    for (int pass = 0; pass < 3; ++pass) {
        placeAgain_ = false;
        placeOnce();
        if (!placeAgain_)
            break;
    }
    placing_ = false;
}

void BarChart::placeOnce()
{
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
    PlaceValues(plot);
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
}

// The values stand level over their bars while the widest of those in view fits the room of a bar
// with a character to spare; otherwise they are turned upright, so that neighbours never touch,
// and the value axis gives them room above the highest bar.
void BarChart::PlaceValues(const QRectF& plot)
{
    const QFontMetricsF metrics(set_->labelFont());
    double widest = 0;
    for (int i = qMax(0, first_); i < qMin(first_ + window_, set_->count()); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(QString::number(set_->at(i), 'g', 9)));
    const double room = plot.width() / qMax(1, window_);
    const bool upright = widest + metrics.averageCharWidth() > room;
    series_->setLabelsAngle(upright ? -90 : 0);
    const double span = hi_ - lo_;
    double pad = span * 0.15;
    if (upright && plot.height() > 2 * (widest + kLabelGap))
        pad = qMax(pad, span * (widest + kLabelGap) / (plot.height() - widest - kLabelGap));
    axisY_->setRange(lo_ < 0 ? lo_ - pad : lo_, hi_ > 0 ? hi_ + pad : hi_);
    axisY_->applyNiceNumbers();
}

stats::ChartBody* Create(QWidget* host) { return new BarChart(host); }

} // namespace

extern "C" __attribute__((visibility("default"))) const stats::ChartModule* velmora_chart()
{
    static const stats::ChartModule module{stats::kChartModuleVersion, &Create};
    return &module;
}
