/*
 * Exports a string grid or a table view to an Excel file, and imports a sheet's first page into a
 * record set behind a table view. Every path asks for a file through AskFile, which a hook set by
 * SetFileDialogHook can answer instead of a dialog. The reading or writing then runs on a worker
 * thread under RunWithProgress, which shows a window-modal progress dialog and passes a cancel to
 * the work through the shared sheets::Progress. Work reports failure as a message text, and an
 * empty text means success. Import matches visible columns to sheet columns by title, stops on
 * unreadable cells it would use, appends the rows not skipped and reports what it left out.
 */
#include "documents/excel/excel.h"

#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/recordset.h"
#include "core/recordsetmodel.h"
#include "core/shell/modal.h"
#include "core/stringgrid.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileDialog>
#include <QHeaderView>
#include <QProgressDialog>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <new>
#include <optional>
#include <thread>

namespace excel {
namespace {

const QString kNothingToExport = QStringLiteral("没有数据可以导出");
const QString kSaveTitle = QStringLiteral("表格另存为");
const QString kOpenTitle = QStringLiteral("请选择要导入的Excel表格");
const QString kFilterBoth = QStringLiteral("Excel文件 (*.xlsx *.xls)");
const QString kFilterXlsx = QStringLiteral("Excel文件 (*.xlsx)");
const QString kWorkFailed = QStringLiteral("Excel表格处理失败");
const QString kOutOfMemory = QStringLiteral("内存不足，Excel表格处理失败");

// A function-local static, so the hook is empty until SetFileDialogHook sets it.
FileDialogHook& Hook()
{
    static FileDialogHook hook;
    return hook;
}

QString AskFile(QWidget* parent, const FileRequest& request)
{
    // A set hook answers alone: no dialog is built or shown.
    if (Hook())
        return Hook()(request);
    QFileDialog dialog(parent, request.title);
    dialog.setObjectName(QStringLiteral("FileDialog"));
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // An existing file is refused after the dialog, with its reason, rather than replaced.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.selectFile(request.proposedName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    shell::DressStandardDialog(&dialog);
    // An empty path stands for a dismissed dialog, and every caller treats it as giving up.
    if (shell::ExecDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString AskSaveFile(QWidget* parent, const QString& prefix, bool xlsxOnly)
{
    FileRequest r;
    r.save = true;
    r.title = kSaveTitle;
    r.filter = xlsxOnly ? kFilterXlsx : kFilterBoth;
    r.defaultSuffix = QStringLiteral("xlsx");
    r.proposedName = sheets::FileNameFor(prefix, QDateTime::currentDateTime());
    return AskFile(parent, r);
}

} // namespace

// The work runs on its own thread while this thread turns a local event loop, and both lambdas
// capture locals by reference, which is why the worker is joined before any of them go out of
// scope. `finished` is atomic because the worker writes it and the timer reads it.
QString RunWithProgress(QWidget* parent, const QString& label,
                        const std::function<QString(sheets::Progress&)>& work, bool* cancelled)
{
    sheets::Progress progress;
    std::atomic<bool> finished{false};
    QString result;
    std::thread worker([&] {
        // Whatever the work throws ends here, as a failure the caller shows: an exception leaving
        // the thread would end the program.
        try {
            result = work(progress);
        } catch (const std::bad_alloc&) {
            result = kOutOfMemory;
        } catch (...) {
            result = kWorkFailed;
        }
        finished = true;
    });

    QProgressDialog dialog(label, QStringLiteral("取消"), 0, 1000, parent);
    dialog.setObjectName(QStringLiteral("excelProgress"));
    dialog.setWindowModality(Qt::WindowModal);
    // The dialog only appears if the work takes longer than 400 ms.
    dialog.setMinimumDuration(400);
    // Auto close and reset are off, and the timer caps the value at 999 of 1000, so the dialog
    // never closes or resets by itself before the loop ends.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setValue(0);
    QObject::connect(&dialog, &QProgressDialog::canceled, [&] { progress.cancelled = true; });

    QEventLoop loop;
    QTimer timer;
    bool cancelShown = true;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (finished) {
            loop.quit();
            return;
        }
        // Once the work reports it cannot be cancelled, the cancel button is removed, and only the
        // first time.
        if (cancelShown && !progress.cancellable) {
            dialog.setCancelButton(nullptr);
            cancelShown = false;
        }
        const qint64 total = progress.total, done = progress.done;
        // Progress is counted in thousandths: 250 done of 1000 shows 250, and done equal to total
        // would give 1000 but is capped at 999. A total of 0 leaves the bar where it was.
        if (total > 0)
            dialog.setValue(static_cast<int>(std::min<qint64>(999, done * 1000 / total)));
    });
    timer.start(30);
    // The loop turns at least once, also when the work ended before it started: a press of 取消
    // already waiting is the user's answer, and the caller hears of it as a cancel.
    QTimer::singleShot(0, &loop, [&] {
        if (finished)
            loop.quit();
    });
    // Only the timer or the single shot, on seeing `finished`, ends this loop.
    loop.exec();
    timer.stop();
    worker.join();
    if (cancelled)
        *cancelled = progress.cancelled;
    return result;
}

namespace {

QWidget* WindowOf(QWidget* w) { return w ? w->window() : QApplication::activeWindow(); }

bool Write(QWidget* parent, const QString& path, const QString& prefix, const sheets::Table& table)
{
    const QString sheet = sheets::SheetNameFor(prefix);
    bool cancelled = false;
    const QString error = RunWithProgress(parent, QStringLiteral("正在导出Excel表格……"), [&](sheets::Progress& p) {
        QString e = sheets::WriteSheet(path, sheet, table, &p);
        // A cancel counts only if the write also failed. A cancel pressed after a successful write
        // still reports success.
        cancelled = p.cancelled && !e.isEmpty();
        return e;
    });
    // A cancelled write ends silently: its error text is not shown.
    if (cancelled)
        return false;
    if (!error.isEmpty()) {
        msgbox::Show(error, msgbox::Kind::Warning, parent);
        return false;
    }
    return true;
}

struct GridColumn {
    int logical;
    QString title;
    QString field;
};

// The visible columns of the view in the order the user sees them.
QVector<GridColumn> VisibleColumns(QTableView* grid)
{
    QVector<GridColumn> columns;
    QAbstractItemModel* model = grid->model();
    if (!model)
        return columns;
    const QHeaderView* header = grid->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // Hidden columns are left out, and so is a visual position with no logical column (-1).
        if (logical < 0 || grid->isColumnHidden(logical))
            continue;
        // The UserRole header value is the field name, which the import uses to find the record
        // set's field.
        columns.push_back({logical, model->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(),
                           model->headerData(logical, Qt::Horizontal, Qt::UserRole).toString()});
    }
    return columns;
}

bool DataSetOpen(QTableView* grid)
{
    if (!grid || !grid->model())
        return false;
    // A RecordSetModel counts only with an open record set behind it; any other model counts as
    // open.
    if (auto* m = qobject_cast<RecordSetModel*>(grid->model()))
        return m->recordSet() && m->recordSet()->isOpen();
    return true;
}

} // namespace

void SetFileDialogHook(FileDialogHook hook) { Hook() = std::move(hook); }

// Row 0 holds the visible titles. Without `withRows` the table is just that row, for a header-only
// export.
sheets::Table DBGridTable(QTableView* grid, bool withRows)
{
    sheets::Table table;
    const QVector<GridColumn> columns = VisibleColumns(grid);
    QStringList titles;
    for (const auto& c : columns)
        titles << c.title;
    table.push_back(titles);
    if (!withRows)
        return table;
    QAbstractItemModel* model = grid->model();
    const int rows = model->rowCount();
    table.reserve(rows + 1);
    const QLocale locale = grid->locale();
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        row.reserve(columns.size());
        for (const auto& c : columns) {
            const QModelIndex index = model->index(r, c.logical);
            const QVariant value = model->data(index, Qt::DisplayRole);
            // The text the grid shows: its delegate's rendering of the value.
            auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForIndex(index));
            // Without a QStyledItemDelegate, or for an invalid value, the plain text of the value
            // is used, which is empty for an invalid value.
            row << (delegate && value.isValid() ? delegate->displayText(value, locale) : value.toString());
        }
        table.push_back(row);
    }
    return table;
}

} // namespace excel

using namespace excel;

bool ExportGridToExcel(const StringGrid& grid, const QString& prefix, QWidget* parent)
{
    // A null parent falls back to the application's active window.
    parent = WindowOf(parent);
    // Only a grid with no rows at all is refused; a grid with just a title row still exports.
    if (grid.rowCount() == 0) {
        msgbox::Show(kNothingToExport, msgbox::Kind::Info, parent);
        return false;
    }
    const QString path = AskSaveFile(parent, prefix, false);
    if (path.isEmpty())
        return false;
    sheets::Table table;
    table.reserve(grid.rowCount());
    for (int r = 0; r < grid.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < grid.colCount(); ++c)
            row << grid.cell(r, c);
        table.push_back(row);
    }
    return Write(parent, path, prefix, table);
}

namespace {
bool ExportDBGrid(QTableView* grid, const QString& prefix, bool withRows)
{
    QWidget* parent = WindowOf(grid);
    if (!DataSetOpen(grid)) {
        msgbox::Show(kNothingToExport, msgbox::Kind::Info, parent);
        return false;
    }
    // A header-only export offers only the .xlsx filter.
    const QString path = AskSaveFile(parent, prefix, !withRows);
    if (path.isEmpty())
        return false;
    return Write(parent, path, prefix, DBGridTable(grid, withRows));
}
} // namespace

bool ExportDBGridToExcel(QTableView* grid, const QString& prefix) { return ExportDBGrid(grid, prefix, true); }

bool ExportDBGridHeaderToExcel(QTableView* grid, const QString& prefix) { return ExportDBGrid(grid, prefix, false); }

namespace {

bool Blank(const QString& text) { return qtext::trim(text).isEmpty(); }

// Whether the import skips row `r` (its first two cells empty); nullopt when a cell that decides
// it cannot be read.
std::optional<bool> Skipped(const sheets::Sheet& sheet, int r)
{
    // Row 0 is never skipped here, since only the data loops call this from row 1. For example,
    // cell 0 blank and cell 1 unreadable gives nullopt, while cell 0 "a" and cell 1 unreadable
    // gives false.
    const bool unreadable0 = sheet.isUnreadable(r, 0), unreadable1 = sheet.isUnreadable(r, 1);
    const bool blank0 = !unreadable0 && Blank(sheet.text(r, 0));
    const bool blank1 = !unreadable1 && Blank(sheet.text(r, 1));
    if (blank0 && blank1)
        return true;
    if ((!unreadable0 && !blank0) || (!unreadable1 && !blank1))
        return false;
    return std::nullopt;
}

// The first cell that cannot be read where the import would use it: the titles, a cell that
// decides whether its row is skipped, or a cell of a column taken in a row that is not skipped.
const sheets::Sheet::Unreadable* FirstUsedUnreadable(const sheets::Sheet& sheet, const QVector<int>& takenColumns)
{
    for (const auto& u : sheet.unreadable()) {
        if (u.row == 0)
            return &u;
        const std::optional<bool> skipped = Skipped(sheet, u.row);
        // In a row whose skipping cannot be decided, an unreadable cell counts whatever its
        // column.
        if (!skipped || (!*skipped && takenColumns.contains(u.col)))
            return &u;
    }
    return nullptr;
}

ImportNotes LeftOut(const sheets::Sheet& sheet, const QVector<int>& takenColumns)
{
    ImportNotes notes;
    // Indexed by sheet column. Only rows the import keeps mark a column as holding data.
    QVector<bool> holdsData(sheet.lastCol() + 1, false);
    for (int r = 1; r <= sheet.lastRow(); ++r) {
        const auto& cells = sheet.cells(r);
        // An undecided row counts as kept, as in the import loop.
        if (Skipped(sheet, r).value_or(false)) {
            const auto& unreadable = sheet.unreadable();
            const auto u = std::lower_bound(unreadable.begin(), unreadable.end(), r,
                                            [](const sheets::Sheet::Unreadable& c, int row) { return c.row < row; });
            // A skipped row is counted only if it had something in it: an unreadable cell, or a
            // non-blank cell beyond its two blank ones. The lower_bound relies on the unreadable
            // list being ordered by row.
            const bool something = (u != unreadable.end() && u->row == r)
                || std::any_of(cells.begin(), cells.end(), [](const auto& c) { return !Blank(c.second); });
            notes.skippedRows += something ? 1 : 0;
            continue;
        }
        for (const auto& c : cells)
            if (!Blank(c.second))
                holdsData[c.first] = true;
    }
    // Each sheet column no visible column took is named by its title. Without a title it is named
    // by its column letters plus "列", and only when kept rows hold data in it.
    for (int col = 0; col <= sheet.lastCol(); ++col) {
        if (takenColumns.contains(col))
            continue;
        const QString title = sheet.text(0, col);
        if (!Blank(title))
            notes.unusedColumns << title;
        else if (holdsData[col])
            notes.unusedColumns << sheets::ColumnName(col) + QStringLiteral("列");
    }
    return notes;
}

} // namespace

// Returns -1 when no file is picked, on cancel or on error, and otherwise the number of rows
// appended, which may be 0.
int ImportExcelToDBGrid(QTableView* grid, RecordSet& dataset, ImportNotes* notes)
{
    QWidget* parent = WindowOf(grid);
    FileRequest request;
    request.save = false;
    request.title = kOpenTitle;
    request.filter = kFilterXlsx;
    request.defaultSuffix = QStringLiteral("xlsx");
    const QString path = AskFile(parent, request);
    if (path.isEmpty())
        return -1;

    sheets::Sheet sheet;
    bool cancelled = false;
    const QString error = RunWithProgress(
        parent, QStringLiteral("正在读取Excel表格……"),
        [&](sheets::Progress& p) { return sheets::ReadFirstSheet(path, sheet, &p); }, &cancelled);
    // "取消" leaves the set as it was, whether the reading stopped or had just ended: the press is
    // read once the progress window is gone, not by the reader as it ends.
    if (cancelled)
        return -1;
    if (!error.isEmpty()) {
        msgbox::Show(error, msgbox::Kind::Warning, parent);
        return -1;
    }

    // Each visible column takes the leftmost sheet column with its title, letter case aside.
    struct Target {
        QString field;
        int sheetCol;
    };
    QVector<Target> targets;
    QVector<int> taken;
    // Columns with no field name take no part. A titled column with no match gets -1 and fills its
    // field with empty text.
    for (const auto& c : VisibleColumns(grid)) {
        if (c.field.isEmpty())
            continue;
        int k = -1;
        for (int col = 0; col <= sheet.lastCol(); ++col)
            if (sheet.text(0, col).compare(c.title, Qt::CaseInsensitive) == 0) {
                k = col;
                break;
            }
        targets.push_back({c.field, k});
        if (k >= 0)
            taken.push_back(k);
    }
    // This check comes before the record set is touched, so a refusal leaves it unchanged.
    if (const auto* u = FirstUsedUnreadable(sheet, taken)) {
        msgbox::Show(sheets::UnreadableMessage(*u), msgbox::Kind::Warning, parent);
        return -1;
    }

    QVector<int> fields;
    for (const Target& t : targets) {
        // A field the record set lacks is added before the set is opened.
        int field = dataset.fieldIndex(t.field);
        if (field < 0) {
            dataset.addField(t.field);
            field = dataset.fieldIndex(t.field);
        }
        fields.push_back(field);
    }
    auto* model = qobject_cast<RecordSetModel*>(grid->model());
    if (model)
        model->beginChange();
    dataset.open();
    int appended = 0;
    // Each row has a slot for every field. Fields no column targets stay invalid QVariants.
    const int fieldCount = static_cast<int>(dataset.fields().size());
    for (int r = 1; r <= sheet.lastRow(); ++r) {
        if (Skipped(sheet, r).value_or(false))
            continue;
        QVector<QVariant> values(fieldCount);
        for (int i = 0; i < targets.size(); ++i)
            values[fields[i]] = targets[i].sheetCol >= 0 ? sheet.text(r, targets[i].sheetCol) : QString();
        dataset.append(values);
        ++appended;
    }
    if (model)
        model->endChange();
    // The notes are filled only after rows were appended, and never on the -1 paths.
    if (notes)
        *notes = LeftOut(sheet, taken);
    return appended;
}
