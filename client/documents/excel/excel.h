#pragma once
// Spreadsheet export and import of the program's grids: each routine asks for a file, then
// writes or reads it through the widget-free sheets:: core (sheetfile.h), showing progress for
// long files and every failure in a message box. Usage:
//
//   ExportGridToExcel(grid_, Tsysmain.ModuleTitle + "_统计", this);  // a StringGrid, every cell
//   ExportDBGridToExcel(dbg_danf, Tsysmain.ModuleTitle);             // visible columns + every row
//   ExportDBGridHeaderToExcel(dbg_danf, Tsysmain.ModuleTitle + "标准模板");  // titles only
//   ImportExcelToDBGrid(dbg_danf, cds_danf);                         // appends the sheet's rows
//
// A "data grid" is a QTableView. Its columns are taken in the order the user sees them,
// hidden ones left out; a column's title is its header text and its field is the header's
// Qt::UserRole (RecordSetModel gives both). The rows exported are the texts the view shows.
// When the view's model is a RecordSetModel whose set is closed, the exports say
// "没有数据可以导出"; the import needs a RecordSetModel-like header for the field names and
// fills the RecordSet given (the one behind the view).
#include "documents/excel/sheetfile.h"

#include <QString>
#include <QStringList>
#include <functional>

class QTableView;
class QWidget;
class RecordSet;
class StringGrid;

// Every cell of `grid`, hidden columns too. True when a file was written.
bool ExportGridToExcel(const StringGrid& grid, const QString& prefix, QWidget* parent = nullptr);
// The titles of the visible columns, then one row per record. True when a file was written.
bool ExportDBGridToExcel(QTableView* grid, const QString& prefix);
// The titles of the visible columns only (an import template). True when a file was written.
bool ExportDBGridHeaderToExcel(QTableView* grid, const QString& prefix);

namespace excel {
// What an import leaves out of the sheet, for its window to say before anything is sent.
struct ImportNotes {
    // Sheet columns that no visible column takes, by their title (or "F列" for a column without
    // one that holds data), in sheet order.
    QStringList unusedColumns;
    // Rows skipped because their first two cells are empty although they hold something.
    int skippedRows = 0;
};
} // namespace excel

// Appends one record per usable row of the first sheet of a chosen .xlsx to `dataset` (opened
// when closed), matching sheet columns to the grid's visible columns by title. A cell the reader
// cannot show refuses the file only when the import would use it. Returns the number of records
// appended, or -1 when the dialog was cancelled or the file was refused. After a read, `notes`
// (when given) tells what the rows leave out of the sheet.
int ImportExcelToDBGrid(QTableView* grid, RecordSet& dataset, excel::ImportNotes* notes = nullptr);

namespace excel {

// What a routine asks of the file dialog; tests answer it without a window.
struct FileRequest {
    bool save = true;
    QString title;
    QString filter;         // Qt form: "Excel文件 (*.xlsx *.xls)"
    QString defaultSuffix;  // "xlsx"
    QString proposedName;   // save dialogs only
};
// Returns the chosen path, or "" for a cancelled dialog.
using FileDialogHook = std::function<QString(const FileRequest&)>;
void SetFileDialogHook(FileDialogHook hook);

// Runs `work` on a worker thread while the window stays responsive; a progress window shows up
// when the work takes a while, and its cancel button works while cancelling is safe. Returns the
// work's error text ("" for success); work that throws fails with a text of its own. `cancelled`,
// when given, tells whether "取消" was pressed at any time before the window went, even after the
// work had ended.
QString RunWithProgress(QWidget* parent, const QString& label, const std::function<QString(sheets::Progress&)>& work,
                        bool* cancelled = nullptr);

// The table a data-grid export writes (titles, then the rows when `withRows`).
sheets::Table DBGridTable(QTableView* grid, bool withRows);

} // namespace excel
