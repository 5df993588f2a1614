#pragma once
// A navigation bar: a header and a column of checkable items, some of which may be hidden.
#include <QWidget>
#include <vector>

class SideBar : public QWidget {
    Q_OBJECT
public:
    SideBar(const QString& header, QWidget* parent);

    // Adds an item; returns its index.
    int AddItem(const QString& caption, const QString& name);
    void SetItemVisible(int index, bool visible);
    bool ItemVisible(int index) const;
    void SetChecked(int index);          // unticks every other item
    int Checked() const { return checked_; }
    int ItemCount() const { return static_cast<int>(items_.size()); }
    QString ItemCaption(int index) const { return items_[index].caption; }
    // Header and item height, and the font of both (set by the resizer). The height is never
    // below RowHeight(font): a text lower than its band touches its edges and its neighbours.
    void SetMetrics(int itemHeight, const QFont& font);
    // The height of a band whose text has a tenth of the text's line free above and below it.
    static int RowHeight(const QFont& font);
    int ItemHeight() const { return itemHeight_; }
    // The item under a point, or -1.
    int ItemAt(const QPoint& p) const;
    QRect ItemRect(int index) const;

signals:
    void itemClicked(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    struct Item {
        QString caption;
        QString name;
        bool visible = true;
    };
    QString header_;
    std::vector<Item> items_;
    int checked_ = -1;
    int itemHeight_ = 34;
};
