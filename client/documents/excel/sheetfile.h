#pragma once
// Spreadsheet files without windows: one sheet of texts written to .xlsx (libxlsxwriter) or
// .xls (our own BIFF8 writer), and the first sheet of an .xlsx read back as the texts a
// spreadsheet program would show (libzip and our own scanner of the sheet's XML). The window routines in excel.h sit on top.
//
//   sheets::Table t = {{"名称", "数量"}, {"苹果", "3"}};
//   QString error = sheets::WriteSheet("/tmp/a.xlsx", sheets::SheetNameFor(prefix), t);
//   sheets::Sheet s;
//   error = sheets::ReadFirstSheet("/tmp/a.xlsx", s);   // s.text(1, 0) == "苹果"
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <string_view>

namespace sheets {

// Rows of cell texts, row 0 first; rows may differ in length; an empty text writes no cell.
using Table = QVector<QStringList>;

// Shared between a worker that reads or writes and the window that shows how far it got.
struct Progress {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelled{false};
    // False while cancelling would leave something half done (the file being packed).
    std::atomic<bool> cancellable{true};
};

// Largest sheet the reader accepts, so that a huge or hostile file cannot exhaust memory.
struct Limits {
    int maxRows = 100000;
    qint64 maxCells = 2000000;
    qint64 maxUnpackedBytes = 512LL * 1024 * 1024;  // sum of the parts inside the .xlsx
    qint64 maxFileBytes = 100LL * 1024 * 1024;
};

// The first sheet as read: for every row the cells that hold something, by column.
class Sheet {
public:
    // A cell that holds something a spreadsheet program would show but the reader cannot: a
    // formula saved without its result, or a value that is not of its type. Its text is empty;
    // whoever would use the cell refuses the file with UnreadableMessage().
    struct Unreadable {
        int row = 0, col = 0;
        QString what;  // empty for a formula without its result, else what failed ("数字", "类型", …)
    };

    int lastRow() const { return lastRow_; }  // -1 for a sheet without cells
    int lastCol() const { return lastCol_; }
    // Empty for no cell.
    QString text(int row, int col) const;
    // The cells of a row that hold a text, by column (none past the last row).
    const QVector<QPair<int, QString>>& cells(int row) const;
    // By row, then column.
    const QVector<Unreadable>& unreadable() const { return unreadable_; }
    bool isUnreadable(int row, int col) const;

    // Used by the reader.
    void clear();
    void set(int row, int col, const QString& text);
    void setUnreadable(const Unreadable& cell);
    void finish();  // sorts the cells of every row

private:
    QVector<QVector<QPair<int, QString>>> rows_;
    QVector<Unreadable> unreadable_;
    int lastRow_ = -1;
    int lastCol_ = -1;
};

// "单元格C2是公式，文件里没有保存它的计算结果，…" and the like: what the user is told of the cell.
QString UnreadableMessage(const Sheet::Unreadable& cell);
// "B7" for row 6, column 1 (both from 0); "B" for column 1.
QString CellName(int row, int col);
QString ColumnName(int col);

// Writes `table` as the only sheet, named `sheetName`, of a new file; the format follows the
// extension (".xls" the Excel 97-2003 workbook, anything else .xlsx). An existing file is
// never touched. Returns "" on success, else the message to show; on failure no file is left.
QString WriteSheet(const QString& path, const QString& sheetName, const Table& table,
                   Progress* progress = nullptr);

// Reads the first sheet of an .xlsx file into `sheet`. Returns "" on success, else the message
// to show (`sheet` is then empty). A workbook without sheets gives NoSheetMessage(). A cell that
// cannot be shown does not stop the reading: it is listed in `sheet.unreadable()`. With
// `progress`, its `cancelled` stops the reading soon (a message is returned, `sheet` is empty).
QString ReadFirstSheet(const QString& path, Sheet& sheet, Progress* progress = nullptr,
                       const Limits& limits = {});
// The same over the bytes of a file (the fuzz target's door).
QString ReadFirstSheetFromMemory(std::string_view bytes, Sheet& sheet, Progress* progress = nullptr,
                                 const Limits& limits = {});
QString NoSheetMessage();

// A sheet name the libraries accept from a caller's prefix: []:*?/\ dropped, cut to 31.
QString SheetNameFor(const QString& prefix);
// The proposed file name: the prefix without path separators, then "yyyyMMddhhmmss".
QString FileNameFor(const QString& prefix, const QDateTime& when);

} // namespace sheets
