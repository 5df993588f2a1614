#pragma once
// A string grid without a window: cells addressed (row, column), row 0 usually the titles,
// with per-column key (the JSON member name of the column), visibility, width and title.
// The shared print grids and the helpers' conversions work on it; grid widgets show one.
#include <QFont>
#include <QString>
#include <QVector>

class StringGrid {
public:
    struct Column {
        QString key;      // JSON key of the column ("txt1"), the grid column's checked value
        QString title;    // title caption of a titled grid
        bool visible = true;
        int width = 64;
    };

    explicit StringGrid(const QString& hint = {}) : hint_(hint) {}

    // The grid's name, as the print library knows it ("主单", "子单").
    const QString& hint() const { return hint_; }
    void setHint(const QString& h) { hint_ = h; }

    int rowCount() const { return rows_; }
    int colCount() const { return static_cast<int>(columns_.size()); }
    void setRowCount(int rows);
    void setColCount(int cols);
    void clear() { setRowCount(0); setColCount(0); }

    QString cell(int row, int col) const;
    void setCell(int row, int col, const QString& value);

    Column& column(int c) { return columns_[c]; }
    const Column& column(int c) const { return columns_[c]; }

    const QFont& font() const { return font_; }
    void setFont(const QFont& f) { font_ = f; }
    int width() const { return width_; }
    void setWidth(int w) { width_ = w; }

private:
    QString hint_;
    int rows_ = 0;
    QVector<Column> columns_;
    QVector<QVector<QString>> cells_;  // [row][col]
    QFont font_;
    int width_ = 0;
};
