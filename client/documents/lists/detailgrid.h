#pragma once
// The grid of a document list. In the two-part list each row can open a detail panel under
// it, holding a second grid with the document's lines; one panel is open at a time. The
// panel is a child of the viewport laid over the lower part of its row, whose height grows
// by the panel's height; the row's own cells are drawn in its top part.
#include <QHeaderView>
#include <QPointer>
#include <QTableView>

class DetailGrid : public QTableView {
    Q_OBJECT
public:
    explicit DetailGrid(QWidget* parent = nullptr);

    // Turns the row detail panels on: the row marks "+"/"−" appear left of the rows and a
    // click on one opens or closes that row's panel. `lines` becomes the panel's grid.
    void EnableDetails(QTableView* lines);
    bool DetailsEnabled() const { return lines_ != nullptr; }

    // Opens the panel of `row` (closing any other) at the smallest height; -1 closes.
    void OpenDetail(int row);
    int DetailRow() const { return detailRow_; }
    void SetDetailHeight(int h);
    int DetailHeight() const { return detailHeight_; }
    // Height of a row without its panel.
    int BaseRowHeight() const { return verticalHeader()->defaultSectionSize(); }

    static constexpr int MinDetailHeight = 50;

    // Vertical mouse position over the grid, title row included (updated on every move).
    int MouseY() const { return mouseY_; }

signals:
    void detailOpened(int row);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void PlacePanel();

    QPointer<QTableView> lines_;
    int detailRow_ = -1;
    int detailHeight_ = MinDetailHeight;
    int mouseY_ = 0;
};
