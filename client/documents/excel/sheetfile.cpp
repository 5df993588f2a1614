/*
 * Writes one sheet of texts to a new spreadsheet file without ever replacing an existing one.
 * WriteSheet checks the sheet name and the target path, then has WriteXls or WriteXlsx fill a
 * hidden temporary file beside the target, and MoveIntoPlace gives that file its final name.
 * WriteXlsx reports how many rows are done through the shared Progress and stops at a row boundary
 * when cancelled. Every routine returns a message to show, or an empty string on success.
 */
#include "documents/excel/sheetfile.h"

#include "documents/excel/sheetformats.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sheets {

namespace {

const QString kBadSheetChars = QStringLiteral("[]:*?/\\");

// The rules both file formats put on a sheet name, with libxlsxwriter's codes and messages.
lxw_error ValidateSheetName(const QString& name)
{
    // The 31-character limit counts code points, so a character outside the BMP counts once
    // although it takes two QChars.
    if (name.toUcs4().size() > 31)
        return LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED;
    for (QChar c : name)
        if (kBadSheetChars.contains(c))
            return LXW_ERROR_INVALID_SHEETNAME_CHARACTER;
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        return LXW_ERROR_SHEETNAME_START_END_APOSTROPHE;
    return LXW_NO_ERROR;
}

bool PathTaken(const QByteArray& path)
{
    struct stat st;
    // lstat rather than stat, so a symbolic link whose target is missing still counts as taken.
    return ::lstat(path.constData(), &st) == 0;
}

QString ExistsMessage(const QString& path)
{
    return QStringLiteral("文件已存在，不会覆盖：%1").arg(QDir::toNativeSeparators(path));
}

// Gives the finished temporary file its final name unless that name is taken, atomically where
// the file system can (a hard link fails on an existing name; so does RENAME_NOREPLACE).
QString MoveIntoPlace(const QString& tmp, const QString& path)
{
    const QByteArray from = QFile::encodeName(tmp), to = QFile::encodeName(path);
    // link() refuses an existing target with EEXIST; once it succeeds only the temporary name is
    // removed. Any other failure, such as a file system without hard links, moves on to renameat2
    // with RENAME_NOREPLACE and then to a check followed by a plain rename.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return {};
    }
    if (errno == EEXIST)
        return ExistsMessage(path);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno == EEXIST)
        return ExistsMessage(path);
#endif
    if (PathTaken(to))
        return ExistsMessage(path);
    if (::rename(from.constData(), to.constData()) == 0)
        return {};
    // errno here comes from the last call that failed, the plain rename.
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

QString detail::CancelledMessage() { return QStringLiteral("已取消"); }

QString WriteSheet(const QString& path, const QString& sheetName, const Table& table, Progress* progress)
{
    // An empty sheet name becomes "Sheet1"; any other name must pass ValidateSheetName unchanged.
    const QString name = sheetName.isEmpty() ? QStringLiteral("Sheet1") : sheetName;
    if (lxw_error e = ValidateSheetName(name); e != LXW_NO_ERROR)
        return QString::fromUtf8(lxw_strerror(e));
    // Checked before any work is done; MoveIntoPlace checks again at the end, because a file can
    // appear while the sheet is written.
    if (PathTaken(QFile::encodeName(path)))
        return ExistsMessage(path);

    const QFileInfo info(path);
    // The temporary file sits in the target's folder so link and rename stay on one file system.
    // The leading dot keeps it hidden, and QTemporaryFile replaces XXXXXX with a unique suffix.
    QTemporaryFile tmp(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!tmp.open())
        return tmp.errorString();
    // Closed so the writers can open the file by its path; `tmp` still removes it when it goes out
    // of scope.
    tmp.close();
    const QString tmpPath = tmp.fileName();

    // The suffix is compared without case, so "a.XLS" gives the .xls writer and any other suffix,
    // or none, gives .xlsx.
    const bool xls = info.suffix().compare(QStringLiteral("xls"), Qt::CaseInsensitive) == 0;
    QString error = xls ? detail::WriteXls(tmpPath, name, table, progress)
                        : detail::WriteXlsx(tmpPath, name, table, progress);
    if (!error.isEmpty())
        return error;
    // The temporary file was made private; the spreadsheet gets the usual permissions.
    QFile::setPermissions(tmpPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                       | QFileDevice::ReadOther);
    error = MoveIntoPlace(tmpPath, path);
    return error;  // the temporary file goes with `tmp` in every case
}

QString detail::WriteXlsx(const QString& path, const QString& sheetName, const Table& table, Progress* progress)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    if (!wb)
        return QString::fromUtf8(lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED));
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName.toUtf8().constData());
    if (!ws) {
        // workbook_add_worksheet returns no reason for its failure, so the name is checked again
        // to obtain the error code.
        const lxw_error e = workbook_validate_sheet_name(wb, sheetName.toUtf8().constData());
        lxw_workbook_free(wb);
        return QString::fromUtf8(lxw_strerror(e));
    }
    if (progress)
        progress->total = table.size();
    // progress->total is already set when a table too tall for a sheet is refused.
    if (table.size() > LXW_ROW_MAX) {
        lxw_workbook_free(wb);
        return QString::fromUtf8(lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
    }
    QByteArray utf8;
    for (int r = 0; r < table.size(); ++r) {
        const QStringList& row = table[r];
        for (int c = 0; c < row.size(); ++c) {
            // An empty text writes no cell, as Table promises, so the file holds only the cells
            // that have text.
            if (row[c].isEmpty())
                continue;
            utf8 = row[c].toUtf8();
            lxw_error e = worksheet_write_string(ws, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                                 utf8.constData(), nullptr);
            if (e != LXW_NO_ERROR) {
                lxw_workbook_free(wb);
                return QString::fromUtf8(lxw_strerror(e));
            }
        }
        // Cancellation is checked once per row, after the row is written. The workbook is then
        // freed without closing, and nothing is packed into the file.
        if (progress) {
            progress->done = r + 1;
            if (progress->cancelled) {
                lxw_workbook_free(wb);
                return CancelledMessage();
            }
        }
    }
    // From here workbook_close packs the file, and a cancel request can no longer stop it.
    if (progress)
        progress->cancellable = false;
    const lxw_error e = workbook_close(wb);
    return e == LXW_NO_ERROR ? QString() : QString::fromUtf8(lxw_strerror(e));
}

} // namespace sheets
