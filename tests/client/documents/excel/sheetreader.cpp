/*
 * Reads a written spreadsheet back by running an embedded Python script with the file path as its
 * argument. The script uses xlrd for paths ending in .xls and openpyxl otherwise. It prints the
 * sheet names and the first sheet's cells as JSON, with empty cells as "" and non-text cells as
 * "#NOT-TEXT#". ReadWithPython parses that JSON into a ReadBack, normalises its rows and sets ok
 * only at the end.
 */
#include "sheetreader.h"

#include "testsupport.h"

#include <QFile>
#include <QProcess>

#include <nlohmann/json.hpp>

namespace sheettest {
namespace {

// The readers come from Debian's python3-openpyxl and python3-xlrd.
QString Python()
{
    // The system interpreter is preferred over whatever python3 PATH finds.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                            : QStringLiteral("python3");
}

const char* kScript = R"PY(
import json, sys
path = sys.argv[1]
out = {}
if path.lower().endswith(".xls"):
    import xlrd
    book = xlrd.open_workbook(path)
    sheet = book.sheet_by_index(0)
    def text(c):
        if c.ctype == xlrd.XL_CELL_TEXT:
            return c.value
        return "" if c.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK) else "#NOT-TEXT#"
    out["sheets"] = book.sheet_names()
    out["rows"] = [[text(c) for c in sheet.row(r)] for r in range(sheet.nrows)]
else:
    import openpyxl
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    def text(c):
        if c.value is None:
            return ""
        return c.value if c.data_type == "s" else "#NOT-TEXT#"
    out["sheets"] = book.sheetnames
    out["rows"] = [[text(c) for c in row] for row in sheet.iter_rows()]
print(json.dumps(out))
)PY";

} // namespace

ReadBack ReadWithPython(const QString& path)
{
    ReadBack r;
    QProcess p;
    p.start(Python(), {QStringLiteral("-c"), QString::fromUtf8(kScript), path});
    // On a timeout of 60 s or a nonzero exit, the script's stderr becomes the error and ok stays
    // false.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        r.error = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Parsed without exceptions; output that is not JSON comes back discarded.
    const auto json = nlohmann::json::parse(p.readAllStandardOutput().toStdString(), nullptr, false);
    if (json.is_discarded()) {
        r.error = QStringLiteral("bad reader output");
        return r;
    }
    for (const auto& s : json["sheets"])
        r.sheetNames << QString::fromStdString(s.get<std::string>());
    for (const auto& row : json["rows"]) {
        QStringList cells;
        for (const auto& c : row)
            cells << QString::fromStdString(c.get<std::string>());
        r.rows.push_back(cells);
    }
    r.rows = Normalised(r.rows);
    r.ok = true;
    return r;
}

// Cells are trimmed before rows, so a row made empty by trimming is dropped too:
// {"a","",""},{},{""} becomes {"a"}. Empty rows with content after them stay.
sheets::Table Normalised(sheets::Table t)
{
    for (auto& row : t)
        while (!row.isEmpty() && row.back().isEmpty())
            row.removeLast();
    while (!t.isEmpty() && t.back().isEmpty())
        t.removeLast();
    return t;
}

QString Fixture(const QString& name)
{
    return testsupport::sourcePath(QStringLiteral("tests/client/documents/excel/fixtures/") + name);
}

} // namespace sheettest
