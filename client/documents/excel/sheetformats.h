#pragma once
// Inside the spreadsheet unit: the writers of each format, called by WriteSheet on a
// temporary file that is moved to its name only when complete.
#include "documents/excel/sheetfile.h"

namespace sheets::detail {

// The message for a cancelled write (the window routines stay silent on it).
QString CancelledMessage();

// .xlsx through libxlsxwriter. `sheetName` is already validated.
QString WriteXlsx(const QString& path, const QString& sheetName, const Table& table, Progress* progress);

// .xls (BIFF8 in a compound file) of text cells. At most 65,536 rows and 256 columns.
QString WriteXls(const QString& path, const QString& sheetName, const Table& table, Progress* progress);
// The same into memory (the tests' and the benchmark's door).
QString BuildXls(const QString& sheetName, const Table& table, Progress* progress, QByteArray& out);

} // namespace sheets::detail
