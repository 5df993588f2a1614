#pragma once
// Routines that the windows share: grid/JSON conversions, column sizing, saved column layouts,
// pop-up menu drawing, date formats, request time stamps and document numbers.
#include "core/stringgrid.h"

#include <QDateTime>
#include <QMetaType>
#include <QProxyStyle>
#include <QString>
#include <nlohmann/json.hpp>

class QPainter;
class QRect;
class QTableView;
class QWidget;
class RecordSet;

using Json = nlohmann::ordered_json;

// Depth-first search of `parent`'s child widgets for one whose objectName equals `name`
// ignoring ASCII case; a container is searched before its next sibling.
QWidget* FindNamedControl(QWidget* parent, const QString& name);

// Paints the rounded summary panel look onto `panel` (call from its paint event).
void PaintRoundPanel(QWidget* panel);
// Makes `panel` paint itself with PaintRoundPanel.
void InstallRoundPanelPainter(QWidget* panel);

// Fills the grid from an array of objects: row 0 the first object's member names, row r+1
// element r's values by position. Throws std::runtime_error on a null member.
void JsonToStringGrid(StringGrid& grid, const Json& array);

// Line items of a two-part document: stops at the first row whose column 0 is empty and skips
// rows whose "txt1" column is empty; one object per row with the visible columns' keys.
Json StringGridToJson(const StringGrid& grid);

// Sum of column `col` over the data rows up to the first empty cell; non-numbers count 0.
QString SumGridColumn(const StringGrid& grid, int col);

// Each column as wide as its widest text in rows 0..11, plus 15 pixels.
void AutoSizeGridColumns(StringGrid& grid);

// Columns fitted to their titles and first data rows; column 0 takes what is left of the width.
void FitGridColumns(StringGrid& grid);
// Widens each visible column of a shown grid that is narrower than its title or the values in
// view as the grid draws them (inside the focus frame's margin and the grid line), so that no
// value is shortened. Returns the grid's width with every column in view.
int KeepColumnTextsWhole(QTableView* grid);

// Saves or restores a table view's column order and widths in section `section` of the grid
// layout file `file` (the session's GridSetFile, "gridset" beside the program). A column whose header gives a
// name under Qt::UserRole is kept under that name, so that grids with other column sets can
// share a section; other columns are kept as "col" + their logical index.
void GridLayout(QTableView* grid, const QString& section, bool load, const QString& file);
// Whether section `section` of that file holds a saved layout.
bool GridLayoutSaved(const QString& section, const QString& file);

// Draws one pop-up menu item the way the lists' menus look.
void DrawPopupMenuItem(QPainter* painter, const QRect& rect, const QString& caption, bool selected, int fontSize);

// A style that draws menu items with DrawPopupMenuItem, and shows the hand cursor over the menus
// it is set on.
class PopupMenuStyle : public QProxyStyle {
public:
    explicit PopupMenuStyle(int fontSize) : fontSize_(fontSize) {}
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
private:
    int fontSize_;
};

// Sets the process-wide date and time formats ("yyyy-mm-dd", "hh:NN:ss", '-' and ':').
// The user's own system setting is left alone.
void ApplyDateFormats();

// Fills `set` from an array of objects by field name; see RecordSet.
bool JsonToDataSet(RecordSet& set, const Json& array);

// The `t=` value of every request: the local date and time counted as UTC, minus 28800 seconds.
QString ApiTimeStamp();
QString ApiTimeStampAt(const QDateTime& local);

// "YYMMddHHmmss" of the local time followed by a random number from 10 to 98.
QString NewDocNo();
QString NewDocNoAt(const QDateTime& local);

// Payload of a combo-box or list entry: a value apart from the caption.
struct TMyCombData {
    QString Value;
};
Q_DECLARE_METATYPE(TMyCombData)
