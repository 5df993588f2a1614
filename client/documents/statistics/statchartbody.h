#pragma once
// The bar chart itself is drawn with Qt Charts, which lives in the module libvelmora_chart.so in
// the program's folder, loaded when the first chart is built (a statistics page opening): the
// program does not load Qt Charts (and the OpenGL libraries it pulls in) at start-up. StatChart
// keeps the bars in view and the scroll bar; the module draws what it is told through this
// interface.
#include "documents/statistics/statlogic.h"

#include <QList>
#include <QVector>

class QChart;
class QBarSeries;
class QFont;
class QGraphicsSimpleTextItem;
class QWidget;

namespace stats {

class ChartBody {
public:
    virtual ~ChartBody() = default;
    // The widget that shows the chart, a child of the host given to the module's create().
    virtual QWidget* Widget() const = 0;
    virtual void SetPoints(const QVector<ChartPoint>& points) = 0;
    // Shows bars first .. first + window - 1 and places their labels.
    virtual void SetView(int first, int window) = 0;
    // Angle of the bar labels in tenths of a degree, counter-clockwise.
    virtual void SetLabelAngle(int tenths) = 0;
    virtual void SetFonts(const QFont& labelFont, const QFont& valueFont) = 0;
    // Places the labels under the plot again (after the widget changed size).
    virtual void PlaceLabels() = 0;
    virtual QList<QGraphicsSimpleTextItem*> LabelItems() const = 0;
    virtual QBarSeries* Series() const = 0;
    virtual QChart* Chart() const = 0;
};

struct ChartModule {
    int version;
    // A new chart drawn in `host`, with host's font for its labels; the caller owns it.
    ChartBody* (*create)(QWidget* host);
};

constexpr int kChartModuleVersion = 1;
constexpr const char* kChartModuleEntry = "velmora_chart";

} // namespace stats

// The module's one export.
extern "C" const stats::ChartModule* velmora_chart();
