#pragma once
// The page renderer: lays the host's tables into a scene, splits their rows into pages and label
// cells, and draws any page on any paint device at any scale. It knows no widget, so the preview,
// printing and picture export all draw through it, and tests draw on a QImage or a PDF printer.
//
// Paging state lives in the scene's elements (CurRow, RowsPerPage): every DrawPage must follow a
// SetPageRows for the same page.
#include "elementpaint.h"
#include "scene.h"
#include "units.h"

#include <QDateTime>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

class QPainter;

namespace corlith {

class TStringGrid;

// "%p" becomes the page number, then "%P" the page count.
QString ApplyPageTokens(QString text, int page, int pageCount);
// YYYY MM DD hh mm ss (any letter case; "mm" after an hour code is minutes); all else is copied.
QString FormatDateTime(const QString& pattern, const QDateTime& when);
// A data cell as a column of that precision shows it: numbers in fixed notation, other texts as
// they are.
QString FormatCellNumber(const QString& text, int precision);
QString FormatCellNumber(const QString& text, int precision, const NumberReader& numbers);
// A sum as the subtotal and total rows show it: general text for precision -1, else fixed.
QString FormatColumnSum(double value, int precision);
QString FormatColumnSum(double value, int precision, const NumberReader& numbers);

// The first host row that holds data for a table element: the field names are never data, even
// where a template leaves the number of head rows at 0.
int GridDataStart(const TptGrid& grid);
// Head rows of a table element, within 0..its row count whatever the template says.
int GridHeadRows(const TptGrid& grid);
// The data rows one box of a table element holds on a page: its rows less the head rows (when
// shown) and the subtotal row (when shown); 0 or less when no data row fits. Paging, the page
// count and the drawing all take it from here.
int GridRowsPerPage(const TptGrid& grid);

// What one table box shows on one page.
enum class GridRowKind { Head, Data, Subtotal, Padding, Total, Empty };
struct GridBoxRow {
    GridRowKind Kind;
    int HostRow;  // head and data rows: the host row shown
};
struct GridBoxPlan {
    std::vector<GridBoxRow> Rows;  // box rows from the top; the table ends after the last
    int CurRowAfter = 0;
};
// The rows of one box for page `page` of `pageCount`, starting after host row `curRow` of a host
// table whose last row is `lastRow`.
GridBoxPlan PlanGridBox(const TptGrid& grid, int page, int pageCount, int curRow, int lastRow);

class TPrintEngine {
public:
    // Pixels per millimetre of the screen the elements' pixel geometry was made for.
    TPrintEngine(double pixelPerMmX, double pixelPerMmY);

    double PixelPerMmX;
    double PixelPerMmY;
    int PageCount() const { return pageCount_; }
    // At least 1.
    void SetPageCount(int count);
    // The clock of date and time texts.
    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };

    // Page count, paging counters and page 1's rows: what a fresh preview or print job does first.
    void RefreshPaging(TprintScene& scene);

    int CountPages(TprintScene& scene) const;
    // Resets the counters, sets every element's rows per label cell, and formats the numbers of every
    // table's data cells once, so that totals never depend on which pages were drawn.
    void PreparePaging(TprintScene& scene) const;
    void SetPageRows(TprintScene& scene, int page) const;

    void DrawPage(TprintScene& scene, QPainter& painter, double scale, int page, const QRect& rect);
    void DrawTextItem(TptText& text, QPainter& painter, const QRect& rect, int page, double scale);
    void DrawCellText(QPainter& painter, const QRect& rect, int page, const QString& text, bool autoSpace,
                      TRotation angle, double scale, bool wordWrap, int alignment, const FontSpec& font);
    QString GetItemText(const TptCustomText& item, int page) const;
    QString GetSumText(const TptCustomText& item) const;
    // The numbers of a column added up from firstRow to the last row, in row order. Worked out once
    // for each state of the table: every page of a paging asks again without adding up again.
    double ColumnSum(const TStringGrid& grid, int col, int firstRow, const NumberReader& numbers) const;
    struct ColumnTotal {
        double Sum = 0;
        bool Blank = true;  // no cell holds more than blanks
    };
    ColumnTotal ColumnTotalOf(const TStringGrid& grid, int col, int firstRow, const NumberReader& numbers) const;
    void DrawBarcode(TptBarCode& barcode, QPainter& painter, const QRect& rect);
    void DrawImage(TptImage& image, QPainter& painter, const QRect& rect, double scale);
    void DrawGrid(TptGrid& grid, QPainter& painter, const QRect& box, int page, double scale);

    // A font of the element's size in pixels of a device with cy pixels per millimetre, at scale s.
    QFont DeviceFont(const FontSpec& font, double cy, double scale) const;

private:
    // Label rows and columns of a sheet, at least 1 and at most the template bound each.
    static int labelRows(const TprintScene& scene);
    static int labelCols(const TprintScene& scene);
    static long long labelCells(const TprintScene& scene);
    int pageCount_ = 1;
    // Column sums by table stamp, column, first row and decimal separator.
    mutable std::map<std::tuple<quint64, int, int, QString>, ColumnTotal> sums_;
};

} // namespace corlith
