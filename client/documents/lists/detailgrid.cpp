/*
 * Implements a grid whose rows can each open a detail panel. A delegate confines each row's cells
 * to the row's base height. A replacement vertical header draws a "+" or "−" mark per row and
 * toggles that row's panel on click. The grid grows the open row by the panel's height and lays
 * the lines grid over the extra space. PlacePanel runs again after every scroll and geometry
 * update, so the panel stays on its row. OpenDetail puts the previous row back to base height
 * before it grows the new one.
 */
#include "documents/lists/detailgrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {

// Draws a row's cells in the row's top part only, so that an open panel below them hides
// nothing of the row.
class TopPartDelegate : public QStyledItemDelegate {
public:
    explicit TopPartDelegate(DetailGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        // On the open row the cells stay in the top part. With a base of 36 and a panel of 50 the
        // row is 86 tall, but the text is laid out in the first 36 pixels instead of being centred
        // over the panel.
        o.rect.setHeight(qMin(o.rect.height(), grid_->BaseRowHeight()));
        QStyledItemDelegate::paint(painter, o, index);
    }

private:
    DetailGrid* grid_;
};

// The row marks of the two-part list: "+" on a closed row, "−" on the open one.
class RowMarks : public QHeaderView {
public:
    explicit RowMarks(DetailGrid* grid) : QHeaderView(Qt::Vertical, grid), grid_(grid)
    {
        setSectionsClickable(true);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logical) const override
    {
        painter->save();
        painter->fillRect(rect, QColor(0xF4, 0xF7, 0xFB));
        painter->setPen(QColor(0xDD, 0xE4, 0xEE));
        painter->drawRect(rect.adjusted(0, 0, -1, -1));
        // The mark sits in the row's top part, beside its cells, rather than in the middle of the
        // enlarged row.
        const QRect top(rect.left(), rect.top(), rect.width(), qMin(rect.height(), grid_->BaseRowHeight()));
        painter->setPen(QColor(0x2B, 0x7C, 0xD3));
        // Only the open row, the one whose logical index equals DetailRow, shows "−".
        painter->drawText(top, Qt::AlignCenter, logical == grid_->DetailRow() ? QStringLiteral("−") : QStringLiteral("+"));
        painter->restore();
    }

private:
    DetailGrid* grid_;
};

} // namespace

DetailGrid::DetailGrid(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new TopPartDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    // Rows are as tall as the page's scale says, not as the header's own font would like.
    verticalHeader()->setMinimumSectionSize(8);
    verticalHeader()->hide();
    setWordWrap(false);
}

void DetailGrid::EnableDetails(QTableView* lines)
{
    lines_ = lines;
    auto* marks = new RowMarks(this);
    // BaseRowHeight reads the default section size of whichever vertical header the grid has. The
    // marks copy the old header's size so that base rows keep their height after the swap.
    marks->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
    marks->setSectionResizeMode(QHeaderView::Fixed);
    marks->setMinimumSectionSize(8);
    setVerticalHeader(marks);
    marks->setFixedWidth(28);
    marks->show();
    // A click on the open row's mark passes -1 and closes it. A click on any other row moves the
    // panel there.
    connect(marks, &QHeaderView::sectionClicked, this, [this](int row) { OpenDetail(row == detailRow_ ? -1 : row); });
    // As a child of the viewport, the panel uses the same coordinates as rowViewportPosition and
    // is clipped with the cells.
    lines->setParent(viewport());
    lines->hide();
}

void DetailGrid::OpenDetail(int row)
{
    if (!lines_)
        return;
    // The previous row is shrunk back only while it still exists, since the model may have fewer
    // rows by now.
    if (detailRow_ >= 0 && model() && detailRow_ < model()->rowCount())
        setRowHeight(detailRow_, BaseRowHeight());
    // A negative or out-of-range row, or having no model at all, means "closed".
    detailRow_ = (model() && row >= 0 && row < model()->rowCount()) ? row : -1;
    // Every opening starts at the smallest height; the caller grows it later through
    // SetDetailHeight.
    detailHeight_ = MinDetailHeight;
    if (detailRow_ < 0) {
        lines_->hide();
        // Repaints the marks so that the closed row shows "+" again.
        verticalHeader()->viewport()->update();
        return;
    }
    setRowHeight(detailRow_, BaseRowHeight() + detailHeight_);
    PlacePanel();
    lines_->show();
    verticalHeader()->viewport()->update();
    // Emitted after the panel is placed and shown, so listeners can fill it for this row.
    emit detailOpened(detailRow_);
}

void DetailGrid::SetDetailHeight(int h)
{
    if (detailRow_ < 0)
        return;
    // Heights below the minimum are raised: a request for 20 gives 50.
    detailHeight_ = qMax(MinDetailHeight, h);
    setRowHeight(detailRow_, BaseRowHeight() + detailHeight_);
    PlacePanel();
}

void DetailGrid::PlacePanel()
{
    if (!lines_ || detailRow_ < 0)
        return;
    // The model shrank below the open row, so the panel state is dropped and the panel hidden.
    if (!model() || detailRow_ >= model()->rowCount()) {
        detailRow_ = -1;
        lines_->hide();
        return;
    }
    // The panel starts right under the row's cells. For a row at viewport y 72 with a base of 36,
    // its top is at 108, and it spans the viewport's full width.
    lines_->setGeometry(0, rowViewportPosition(detailRow_) + BaseRowHeight(), viewport()->width(), detailHeight_);
}

void DetailGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Scrolling moves the row, so the panel's position is worked out again from the row's new
    // place.
    PlacePanel();
}

void DetailGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // Header and column changes alter where rows lie; the panel follows them.
    PlacePanel();
}

void DetailGrid::mouseMoveEvent(QMouseEvent* e)
{
    // Mouse events come in viewport coordinates. Adding the title row's height measures from the
    // top of the grid, so y 10 under a 36-pixel title row gives 46.
    mouseY_ = qRound(e->position().y()) + (horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0);
    QTableView::mouseMoveEvent(e);
}

void DetailGrid::mousePressEvent(QMouseEvent* e)
{
    // Also recorded on press, so a double click with no move before it still sees a current value.
    mouseY_ = qRound(e->position().y()) + (horizontalHeader()->isVisible() ? horizontalHeader()->height() : 0);
    QTableView::mousePressEvent(e);
}
