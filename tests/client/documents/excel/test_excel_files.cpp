// The spreadsheet files without windows: tables written as .xlsx and .xls and read back by
// independent readers, names made safe, existing files left alone, and the displayed texts
// read from committed .xlsx fixtures (made by fixtures/make_fixtures.py).
#include "documents/excel/sheetfile.h"
#include "sheetreader.h"
#include "testsupport.h"
#include "xlsxpackage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>

#include <atomic>
#include <future>
#include <thread>
#include <unistd.h>

using sheets::Table;
using namespace sheettest;

Q_DECLARE_METATYPE(sheets::Table)

namespace {

QString Repeat(const QString& s, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

std::string_view View(const std::string& s) { return s; }

// Resident memory of this process now, in bytes.
qint64 Resident()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The most memory this process holds while `work` runs, above what it held before.
template <typename Work>
qint64 PeakGrowth(Work work)
{
    const qint64 before = Resident();
    std::atomic<bool> done{false};
    std::atomic<qint64> peak{before};
    std::thread watch([&] {
        while (!done) {
            peak = std::max(peak.load(), Resident());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    work();
    done = true;
    watch.join();
    return std::max(peak.load(), Resident()) - before;
}

// One cell, then 500 MiB of spaces: half a megabyte deflated.
const std::string& Bomb()
{
    static const std::string bytes = [] {
        xlsxpackage::Options o;
        o.fillerSpaces = 500ull << 20;
        return xlsxpackage::Build(
            xlsxpackage::Worksheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"), o);
    }();
    return bytes;
}

// Limits that let the whole bomb through, so that only 取消 or memory can show.
sheets::Limits Roomy()
{
    sheets::Limits l;
    l.maxCells = 20000000;
    l.maxUnpackedBytes = 2LL << 30;
    return l;
}

} // namespace

class ExcelFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // What libxlsxwriter writes in its constant-memory mode: texts inline, rows in order.
    static void WriteConstantMemory(const QString& path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(path.toUtf8().constData(), &options);
        QVERIFY(book);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        lxw_datetime day{2021, 3, 4, 0, 0, 0};
        worksheet_write_string(sheet, 0, 0, "名称", nullptr);
        worksheet_write_number(sheet, 0, 1, 12.5, nullptr);
        worksheet_write_datetime(sheet, 0, 2, &day, date);
        worksheet_write_boolean(sheet, 0, 3, 1, nullptr);
        worksheet_write_formula_num(sheet, 0, 4, "=B1*2", nullptr, 25);
        worksheet_write_string(sheet, 1, 0, "第二行", nullptr);
        QCOMPARE(workbook_close(book), LXW_NO_ERROR);
    }

private slots:
    void initTestCase() { testsupport::pinFont(); }

    void writtenTablesReadBackAsText_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<Table>("table");

        Table manyStrings{{QStringLiteral("编号"), QStringLiteral("说明")}};
        // Long and numerous texts cross the record boundaries of the .xls string table.
        for (int i = 0; i < 3000; ++i)
            manyStrings.push_back({QString::number(i), QStringLiteral("第%1行的说明文字").arg(i)});
        manyStrings.push_back({Repeat(QStringLiteral("长"), 9000), Repeat(QStringLiteral("x"), 20000)});

        const QList<QPair<const char*, Table>> cases = {
            {"chinese texts", {{QStringLiteral("名称"), QStringLiteral("数量")}, {QStringLiteral("苹果 \U0001F34E"), QStringLiteral("三")}}},
            {"empty cells", {{"a", "", "c"}, {"", "b"}, {}, {"", "", "", "d"}}},
            {"one row", {{QStringLiteral("只有一行")}}},
            {"titles only", {{QStringLiteral("日期"), QStringLiteral("名称"), QStringLiteral("金额")}}},
            {"numbers and dates stay texts", {{"001", "1.50", "2018-08-18", "-0", "1E20", " 7 "}}},
            {"many and long texts", manyStrings},
        };
        for (const char* ext : {"xlsx", "xls"})
            for (const auto& c : cases)
                QTest::addRow("%s %s", ext, c.first) << QString::fromLatin1(ext) << c.second;
    }

    void writtenTablesReadBackAsText()
    {
        QFETCH(QString, ext);
        QFETCH(Table, table);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("表格.") + ext);
        QCOMPARE(sheets::WriteSheet(path, QStringLiteral("进货单"), table), QString());

        const ReadBack back = ReadWithPython(path);
        QVERIFY2(back.ok, qPrintable(back.error));
        QCOMPARE(back.sheetNames, QStringList{QStringLiteral("进货单")});
        QCOMPARE(back.rows, Normalised(table));
        // Nothing but the file is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QCOMPARE(QFileInfo(path).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);

        if (ext == QLatin1String("xlsx")) {
            // Our own reader sees the same texts through the shared strings.
            sheets::Sheet sheet;
            QCOMPARE(sheets::ReadFirstSheet(path, sheet), QString());
            Table mine;
            for (int r = 0; r <= sheet.lastRow(); ++r) {
                QStringList row;
                for (int c = 0; c <= sheet.lastCol(); ++c)
                    row << sheet.text(r, c);
                mine.push_back(row);
            }
            QCOMPARE(Normalised(mine), Normalised(table));
        }
    }

    void sheetAndFileNamesAreMadeSafe_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("sheet");
        QTest::addRow("plain") << QStringLiteral("进货单") << QStringLiteral("进货单");
        QTest::addRow("forbidden characters") << QStringLiteral("[进/货:单]*?\\") << QStringLiteral("进货单");
        QTest::addRow("over 31 characters") << Repeat(QStringLiteral("单"), 40) << Repeat(QStringLiteral("单"), 31);
        QTest::addRow("31 with a pair of surrogates")
            << Repeat(QStringLiteral("a"), 30) + QStringLiteral("\U0001F34E\U0001F34E")
            << Repeat(QStringLiteral("a"), 30) + QStringLiteral("\U0001F34E");
    }

    void sheetAndFileNamesAreMadeSafe()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, sheet);
        QCOMPARE(sheets::SheetNameFor(prefix), sheet);
        QTemporaryDir dir;
        for (const QString& ext : {QStringLiteral(".xlsx"), QStringLiteral(".xls")}) {
            const QString path = dir.filePath(QStringLiteral("t") + ext);
            QCOMPARE(sheets::WriteSheet(path, sheets::SheetNameFor(prefix), {{"x"}}), QString());
            const ReadBack back = ReadWithPython(path);
            QVERIFY2(back.ok, qPrintable(back.error));
            QCOMPARE(back.sheetNames, QStringList{sheet});
        }
    }

    void proposedFileNameCarriesTheTimeWithoutSeparators()
    {
        const QDateTime when(QDate(2024, 3, 2), QTime(15, 4, 5));
        QCOMPARE(sheets::FileNameFor(QStringLiteral("进货单"), when), QStringLiteral("进货单20240302150405"));
        QCOMPARE(sheets::FileNameFor(QStringLiteral("../进/货\\单"), when), QStringLiteral("..进货单20240302150405"));
    }

    void existingFileIsNeverTouched()
    {
        QTemporaryDir dir;
        for (const QString& ext : {QStringLiteral("xlsx"), QStringLiteral("xls")}) {
            const QString path = dir.filePath(QStringLiteral("已有.") + ext);
            WriteAll(path, "earlier content");
            const QString error = sheets::WriteSheet(path, QStringLiteral("表"), {{"new"}});
            QVERIFY(error.contains(QStringLiteral("已存在")));
            QCOMPARE(ReadAll(path), QByteArray("earlier content"));
        }
        // A dangling link is a taken name as well.
        const QString link = dir.filePath(QStringLiteral("link.xlsx"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), link));
        QVERIFY(!sheets::WriteSheet(link, QStringLiteral("表"), {{"new"}}).isEmpty());
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("nowhere"))));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 3);
    }

    void refusedWritesLeaveNoFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<Table>("table");
        QTest::addColumn<QString>("message");
        const QString apostrophe = QString::fromUtf8(lxw_strerror(LXW_ERROR_SHEETNAME_START_END_APOSTROPHE));
        const QString tooLong = QString::fromUtf8(lxw_strerror(LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED));
        const QString badChar = QString::fromUtf8(lxw_strerror(LXW_ERROR_INVALID_SHEETNAME_CHARACTER));
        QTest::addRow("apostrophe xlsx") << "a.xlsx" << "'表" << Table{{"x"}} << apostrophe;
        QTest::addRow("apostrophe xls") << "a.xls" << "表'" << Table{{"x"}} << apostrophe;
        QTest::addRow("unsanitised long name") << "a.xlsx" << Repeat("n", 32) << Table{{"x"}} << tooLong;
        QTest::addRow("unsanitised slash") << "a.xls" << "a/b" << Table{{"x"}} << badChar;
        QTest::addRow("cell over 32767 xlsx") << "a.xlsx" << "s" << Table{{Repeat("x", 32768)}}
                                              << QString::fromUtf8(lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED));
        QTest::addRow("cell over 32767 xls") << "a.xls" << "s" << Table{{Repeat("x", 32768)}}
                                             << QString::fromUtf8(lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED));
        QTest::addRow("xls past 256 columns") << "a.xls" << "s" << Table{QStringList(257, "x")}
                                              << QStringLiteral("Excel 97-2003 表格最多 65536 行、256 列，请另存为 .xlsx");
    }

    void refusedWritesLeaveNoFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(Table, table);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QCOMPARE(sheets::WriteSheet(dir.filePath(file), sheet, table), message);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    // Every form a cell's value takes in the files of the common writers, as the text a
    // spreadsheet program shows.
    void readsEveryCellForm_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("text");
        const QList<std::tuple<const char*, const char*, QString>> cases = {
            {"cell_forms.xlsx", "A1", QStringLiteral("标题")},
            {"cell_forms.xlsx", "A2", QStringLiteral("2018-08-18")},  // text without a formula
            {"cell_forms.xlsx", "B2", QStringLiteral("张三")},
            {"cell_forms.xlsx", "C2", QStringLiteral("#N/A")},        // errors as shown
            {"cell_forms.xlsx", "D2", QStringLiteral("#DIV/0!")},
            {"cell_forms.xlsx", "E2", QStringLiteral("TRUE")},        // a formula's boolean
            {"cell_forms.xlsx", "F2", QStringLiteral("FALSE")},
            {"cell_forms.xlsx", "G2", QStringLiteral("张三!")},       // a formula's text
            {"cell_forms.xlsx", "I2", QStringLiteral("乙丙")},        // shared text in runs, no reading aid
            {"cell_forms.xlsx", "J2", QStringLiteral("2024-02-29")},  // an ISO date cell
            {"cell_forms.xlsx", "K2", QStringLiteral("2028-03-01")},  // custom date format, 1904 system
            {"cell_forms.xlsx", "L2", QStringLiteral("1500")},
            {"cell_forms.xlsx", "M2", QStringLiteral("<&>")},         // no reference, CDATA
            {"cell_forms.xlsx", "N2", QStringLiteral("中<文>")},      // character references
            {"inline_forms.xlsx", "A1", QStringLiteral("日期")},
            {"inline_forms.xlsx", "A2", QStringLiteral("富文 本")},   // inline runs, no reading aid
            {"openpyxl_rows.xlsx", "A1", QStringLiteral("日期")},     // openpyxl: texts inline
            {"openpyxl_rows.xlsx", "A2", QStringLiteral("2020-05-06")},
            {"openpyxl_rows.xlsx", "B2", QStringLiteral("苹果")},
            {"openpyxl_rows.xlsx", "C2", QStringLiteral("3.25")},
            {"openpyxl_rows.xlsx", "D2", QStringLiteral("TRUE")},
            {"openpyxl_rows.xlsx", "A3", QStringLiteral("2020-05-07")},
            {"openpyxl_rows.xlsx", "B3", QStringLiteral("  梨 ")},
            {"openpyxl_rows.xlsx", "C3", QStringLiteral("-7")},
            {"openpyxl_rows.xlsx", "D3", QStringLiteral("FALSE")},
            {"workbook_elsewhere.xlsx", "A1", QStringLiteral("别处")},  // found through the relationships
            {"constant_memory", "A1", QStringLiteral("名称")},        // libxlsxwriter streaming: texts inline
            {"constant_memory", "B1", QStringLiteral("12.5")},
            {"constant_memory", "C1", QStringLiteral("2021-03-04")},
            {"constant_memory", "D1", QStringLiteral("TRUE")},
            {"constant_memory", "E1", QStringLiteral("25")},
            {"constant_memory", "A2", QStringLiteral("第二行")},
        };
        for (const auto& [file, cell, text] : cases)
            QTest::addRow("%s %s", file, cell) << QString::fromLatin1(file) << QString::fromLatin1(cell) << text;
    }

    void readsEveryCellForm()
    {
        QFETCH(QString, file);
        QFETCH(QString, cell);
        QFETCH(QString, text);
        QString path = Fixture(file);
        if (file == QLatin1String("constant_memory")) {
            path = dir_.filePath(QStringLiteral("constant_memory.xlsx"));
            if (!QFile::exists(path))
                WriteConstantMemory(path);
        }
        sheets::Sheet s;
        QCOMPARE(sheets::ReadFirstSheet(path, s), QString());
        const int col = cell.at(0).unicode() - 'A';
        const int row = cell.mid(1).toInt() - 1;
        QCOMPARE(s.text(row, col), text);
    }


    void readsTheTextsASpreadsheetShows()
    {
        sheets::Sheet s;
        QCOMPARE(sheets::ReadFirstSheet(Fixture(QStringLiteral("import_cases.xlsx")), s), QString());
        QCOMPARE(s.lastRow(), 9);
        QCOMPARE(s.lastCol(), 7);
        const QList<std::tuple<int, int, QString>> cells = {
            {0, 0, QStringLiteral("日期")}, {0, 2, QStringLiteral("AMOUNT")},
            {1, 0, QStringLiteral("2018-08-18")},   // date format
            {1, 2, QStringLiteral("3")},
            {1, 5, QStringLiteral("6")},            // formula: its cached number
            {1, 6, QStringLiteral("苹果!")},        // formula: its cached text
            {2, 1, QStringLiteral("  ")},           // blanks are kept as written
            {3, 0, QStringLiteral("2018-8-18")},    // a text stays as typed
            {3, 2, QStringLiteral("2.5")}, {3, 5, QStringLiteral("5")},
            {4, 2, QStringLiteral("0.1")}, {4, 4, QStringLiteral(" 前后空格 ")},
            {6, 0, QStringLiteral("2020-02-29")},   // date and time: the day
            {6, 2, QStringLiteral("1234567890123")},
            {6, 7, QStringLiteral("0.572916666666667")},  // a time alone stays a number
            {7, 0, QStringLiteral("2018-01-01")},   // built-in date format 14
            {7, 2, QStringLiteral("-0.5")},
            {8, 0, QStringLiteral("2018-01-02")},   // 年月日 format
            {8, 2, QStringLiteral("1E20")},
            {9, 0, QStringLiteral("TRUE")}, {9, 2, QStringLiteral("FALSE")},
            {5, 0, QString()}, {1, 7, QString()}, {100, 100, QString()},
        };
        for (const auto& [r, c, text] : cells)
            QCOMPARE(s.text(r, c), text);
    }

    // Cells that cannot be shown as a spreadsheet shows them are listed with the message naming
    // them, and the reading goes on: whether they stop an import depends on where they are.
    void unshowableCellsAreListedAndTheRestIsRead_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::addRow("formula without its result") << QStringLiteral("formula_without_result.xlsx")
            << QStringLiteral("单元格C2是公式，文件里没有保存它的计算结果，请用Excel或WPS打开并保存后再导入");
        QTest::addRow("unknown cell type") << QStringLiteral("unknown_cell_type.xlsx")
            << QStringLiteral("单元格B3的内容无法读取（类型），请用Excel或WPS打开并保存后再导入");
        QTest::addRow("number that is none") << QStringLiteral("bad_number.xlsx")
            << QStringLiteral("单元格C2的内容无法读取（数字），请用Excel或WPS打开并保存后再导入");
    }

    void unshowableCellsAreListedAndTheRestIsRead()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        sheets::Sheet s;
        QCOMPARE(sheets::ReadFirstSheet(Fixture(file), s), QString());
        QCOMPARE(s.unreadable().size(), 1);
        const auto& u = s.unreadable().first();
        QCOMPARE(sheets::UnreadableMessage(u), message);
        QVERIFY(s.isUnreadable(u.row, u.col));
        QCOMPARE(s.text(u.row, u.col), QString());
        QVERIFY(s.lastRow() >= u.row && s.lastCol() >= u.col);
        if (file.startsWith(QLatin1String("formula")))
            QCOMPARE(s.text(1, 1), QStringLiteral("苹果"));
    }

    void unreadableFilesGiveTheirMessage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray good = ReadAll(Fixture(QStringLiteral("import_cases.xlsx")));
        QTest::addRow("no sheets") << ReadAll(Fixture(QStringLiteral("no_sheets.xlsx"))) << sheets::NoSheetMessage();
        // Found by the fuzz target: the format detection threw on a broken part.
        QTest::addRow("broken part") << ReadAll(Fixture(QStringLiteral("bad_detect.xlsx"))) << QString();
        // Also found by the fuzz target: a part header claiming gigabytes made the library allocate them.
        QTest::addRow("huge declared size") << ReadAll(Fixture(QStringLiteral("huge_declared_size.xlsx"))) << QString();
        // And a character reference past U+10FFFF, on which the library stops the program.
        QTest::addRow("bad character reference") << ReadAll(Fixture(QStringLiteral("bad_character_reference.xlsx"))) << QString();
        // And a broken attribute that the library's parser read past the end of.
        QTest::addRow("broken xml") << ReadAll(Fixture(QStringLiteral("broken_xml.xlsx"))) << QString();
        // And a part named twice, the content types broken, which the format detection parsed.
        QTest::addRow("broken content types") << ReadAll(Fixture(QStringLiteral("broken_content_types.xlsx"))) << QString();
        // And an end record counting no parts before a directory of parts claiming gigabytes.
        QTest::addRow("zero entry count") << ReadAll(Fixture(QStringLiteral("zero_entry_count.xlsx"))) << QString();
        // Hostile sheets: nesting past any workbook's, entities that would expand to gigabytes.
        QTest::addRow("deep xml") << ReadAll(Fixture(QStringLiteral("deep_xml.xlsx"))) << QString();
        QTest::addRow("entity expansion") << ReadAll(Fixture(QStringLiteral("entity_expansion.xlsx"))) << QString();
        QTest::addRow("plain text") << QByteArray("日期,名称\n2018-08-18,苹果\n") << QString();
        QTest::addRow("empty file") << QByteArray() << QString();
        QTest::addRow("cut in half") << good.left(good.size() / 2) << QString();
        QByteArray damaged = good;
        for (int i = 200; i < damaged.size() - 200; i += 97)
            damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        QTest::addRow("damaged inside") << damaged << QString();
    }

    void unreadableFilesGiveTheirMessage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bad.xlsx"));
        WriteAll(path, bytes);
        sheets::Sheet s;
        const QString error = sheets::ReadFirstSheet(path, s);
        if (message.isEmpty())
            QVERIFY(!error.isEmpty());
        else
            QCOMPARE(error, message);
        QCOMPARE(s.lastRow(), -1);
        QVERIFY(!sheets::ReadFirstSheet(dir.filePath(QStringLiteral("missing.xlsx")), s).isEmpty());
    }

    // A part of filler is refused long before its half gigabyte is unpacked: by what the cells
    // the limits allow may take when its headers say how large it is, and as soon as it outgrows
    // what they claim when they claim less.
    void aPartOfFillerIsRefusedByItsBudget_data()
    {
        QTest::addColumn<bool>("claimsLess");
        QTest::addRow("size declared") << false;
        QTest::addRow("size claimed small") << true;
    }

    void aPartOfFillerIsRefusedByItsBudget()
    {
        QFETCH(bool, claimsLess);
        std::string bytes = Bomb();
        QVERIFY(bytes.size() > 0 && bytes.size() < 1024 * 1024);
        if (claimsLess)
            QVERIFY(xlsxpackage::ClaimSize(bytes, xlsxpackage::kSheetPart, 4096));
        sheets::Sheet s;
        QElapsedTimer took;
        took.start();
        const QString error = sheets::ReadFirstSheetFromMemory(View(bytes), s);
        const qint64 ms = took.elapsed();
        QCOMPARE(error, claimsLess ? QStringLiteral("不是可以读取的Excel（.xlsx）文件")
                                   : QStringLiteral("Excel表格太大，无法读取（最多100000行、2000000个单元格）"));
        QCOMPARE(s.lastRow(), -1);
        // Far less than unpacking it whole takes.
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
    }

    // 取消 reaches the reading inside the part being unpacked, not only between cells.
    void cancelStopsTheReadingInsideAPart()
    {
        const std::string& bytes = Bomb();
        sheets::Sheet s;
        sheets::Progress progress;
        std::promise<QString> result;
        std::future<QString> error = result.get_future();
        std::thread reader([&] { result.set_value(sheets::ReadFirstSheetFromMemory(View(bytes), s, &progress, Roomy())); });
        const auto join = qScopeGuard([&] {
            progress.cancelled = true;
            reader.join();
        });
        // Cancelled once the sheet part is being unpacked.
        QTRY_VERIFY_WITH_TIMEOUT(progress.total > 0 && progress.done > 0, 20000);
        QVERIFY(error.wait_for(std::chrono::seconds(0)) == std::future_status::timeout);
        QElapsedTimer took;
        took.start();
        progress.cancelled = true;
        const bool ended = error.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        const qint64 ms = took.elapsed();
        QVERIFY(ended);
        QCOMPARE(error.get(), QStringLiteral("已取消读取Excel表格"));
        QCOMPARE(s.lastRow(), -1);
        QVERIFY2(ms < 1000, qPrintable(QString::number(ms)));
        QVERIFY(progress.done < progress.total);
    }

    // The reading holds a window of the part, not the part: half a gigabyte of it read to the end
    // takes next to no memory beyond its one cell.
    void memoryStaysBoundedWhateverThePartsSize()
    {
        const std::string& bytes = Bomb();
        sheets::Sheet s;
        QString error;
        const qint64 grew = PeakGrowth([&] { error = sheets::ReadFirstSheetFromMemory(View(bytes), s, nullptr, Roomy()); });
        QCOMPARE(error, QString());
        QCOMPARE(s.text(0, 0), QStringLiteral("x"));
        QCOMPARE(s.lastRow(), 0);
        QVERIFY2(grew < 64LL * 1024 * 1024, qPrintable(QString::number(grew)));
    }

    void readingStopsAtItsLimits()
    {
        sheets::Sheet s;
        const QString file = Fixture(QStringLiteral("rows_30.xlsx"));
        QCOMPARE(sheets::ReadFirstSheet(file, s), QString());
        QCOMPARE(s.lastRow(), 30);

        sheets::Limits rows;
        rows.maxRows = 10;
        QVERIFY(sheets::ReadFirstSheet(file, s, nullptr, rows).contains(QStringLiteral("太大")));
        QCOMPARE(s.lastRow(), -1);
        sheets::Limits cells;
        cells.maxCells = 20;
        QVERIFY(sheets::ReadFirstSheet(file, s, nullptr, cells).contains(QStringLiteral("太大")));
        sheets::Limits unpacked;
        unpacked.maxUnpackedBytes = 1000;
        QVERIFY(sheets::ReadFirstSheet(file, s, nullptr, unpacked).contains(QStringLiteral("太大")));
        sheets::Limits size;
        size.maxFileBytes = 1000;
        QVERIFY(sheets::ReadFirstSheet(file, s, nullptr, size).contains(QStringLiteral("太大")));
    }
};

QTEST_MAIN(ExcelFilesTest)
#include "test_excel_files.moc"
