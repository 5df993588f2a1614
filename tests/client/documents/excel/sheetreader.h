#pragma once
// Reads a written spreadsheet back with an independent reader (openpyxl for .xlsx, xlrd for
// .xls) so that the tests check what other programs see, not what our own reader thinks.
#include "documents/excel/sheetfile.h"

#include <QString>
#include <QStringList>

namespace sheettest {

struct ReadBack {
    bool ok = false;
    QString error;
    QStringList sheetNames;
    // Every cell as text; a cell that is not a text cell reads "#NOT-TEXT#".
    sheets::Table rows;
};

ReadBack ReadWithPython(const QString& path);

// Trailing empty cells and rows dropped, so that tables compare by content.
sheets::Table Normalised(sheets::Table t);

QString Fixture(const QString& name);

} // namespace sheettest
