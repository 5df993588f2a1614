#pragma once
// The bar chart of the statistics pages: one red bar per result row, its value above it and
// its label under it. The labels are drawn by the chart itself over a value axis that counts
// the bars, because a category axis keeps each label text only once, and the labels repeat
// whenever a result is grouped by more than one column. A window of bars is in view at a time;
// the scroll bar under the chart moves it.
// The drawing is done by the module libvelmora_chart.so (see statchartbody.h), loaded when the
// first chart is built; when it cannot be loaded, the chart area shows why and the rest of the
// page works as before.
#include "documents/statistics/statchartbody.h"

#include <QVector>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollBar;

class StatChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStartWindow = 12;

    explicit StatChart(QWidget* parent = nullptr);
    ~StatChart() override;

    void SetPoints(const QVector<stats::ChartPoint>& points);
    void Clear() { SetPoints({}); }
    const QVector<stats::ChartPoint>& Points() const { return points_; }

    // Bars in view; never below one.
    int Window() const { return window_; }
    void SetWindow(int bars);
    int FirstBar() const { return first_; }
    void ScrollTo(int firstBar);

    // Angle of the bar labels in tenths of a degree, counter-clockwise.
    void SetLabelAngle(int tenths);
    int LabelAngle() const { return angle_; }
    // Font of the bar labels under the chart and of the values above the bars.
    void SetFonts(const QFont& labelFont, const QFont& valueFont);

    // Places the chart and its scroll bar in the widget again (after the form resizer has
    // placed the named scroll bar by its own rule).
    void Relayout();

    // The chart as shown, written as a Windows bitmap; false when the file cannot be written.
    bool SaveBitmap(const QString& path);

    // For tests: the label items in bar order, and whether each is in view (the chart's parts
    // are null, and there are no labels, when the chart module could not be loaded).
    QStringList LabelTexts() const;
    QList<QGraphicsSimpleTextItem*> LabelItems() const;
    QBarSeries* Series() const;
    QChart* Chart() const;
    QScrollBar* ScrollBar() const { return scroll_; }
    // Why there is no chart, or null when there is one.
    QLabel* Missing() const { return missing_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void UpdateRange();
    // The chart, or the text saying why there is none.
    QWidget* Area() const;

    std::unique_ptr<stats::ChartBody> body_;
    QLabel* missing_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    QVector<stats::ChartPoint> points_;
    int window_ = kStartWindow;
    int first_ = 0;
    int angle_ = 300;
    bool placing_ = false;
};
