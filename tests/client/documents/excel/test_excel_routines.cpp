// The four spreadsheet routines with their dialogs answered by the test: what they ask, what
// they write (read back by openpyxl and xlrd), what they say, and what the import appends.
#include "core/msgbox.h"
#include "core/recordset.h"
#include "core/recordsetmodel.h"
#include "core/stringgrid.h"
#include "documents/excel/excel.h"
#include "sheetreader.h"
#include "testsupport.h"
#include "xlsxpackage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using sheets::Table;
using namespace sheettest;

namespace {

// The threads of this process: a spreadsheet routine's worker is one of them while it runs.
int ThreadCount()
{
    // Counts the entries under /proc/self/task, which the Linux process filesystem keeps one per
    // thread; where that directory does not exist the list is empty and the count is 0.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// A data grid as the lists build one: a view over a record set, with a hidden column between
// visible ones and one column moved.
struct DataGrid {
    // The model reads the records through the pointer given at construction. Members are destroyed
    // in reverse order, so the view, and with it the model, goes before the set it points into.
    RecordSet set;
    // The model is owned by the view through the QObject parent passed when it is created. This
    // pointer is only used for calls and is never deleted here.
    RecordSetModel* model = nullptr;
    QTableView view;

    DataGrid()
    {
        for (const char* f : {"f1", "f2", "f3", "f4"})
            set.addField(QString::fromLatin1(f));
        // Titles are listed in field order, so logical column 0 is f1, 1 is f2, 2 is f3 ("隐藏") and
        // 3 is f4 ("amount").
        model = new RecordSetModel(&set,
                                   {{"f1", QStringLiteral("日期")},
                                    {"f2", QStringLiteral("名称")},
                                    {"f3", QStringLiteral("隐藏")},
                                    {"f4", QStringLiteral("amount")}},
                                   &view);
        view.setModel(model);
        // Hides logical column 2, the f3 field. Exports must leave it out, and the import must not
        // fill it.
        view.setColumnHidden(2, true);
        // The user dragged "amount" in front of "名称".
        view.horizontalHeader()->moveSection(3, 1);
    }
    // Each record is wrapped in beginChange/endChange so the model learns of the new row. The
    // strings map to f1…f4 by position.
    void add(const QStringList& values)
    {
        model->beginChange();
        QVector<QVariant> v;
        for (const auto& s : values)
            v << s;
        set.append(v);
        model->endChange();
    }
};

// A row of the sheet: cells by reference, each a text or, written "=…", a formula saved without
// its result; "?…" a cell of a type no writer uses.
std::string Row(int r, const QList<QPair<QString, QString>>& cells)
{
    // r is the sheet's own 1-based row number, written into the row's r attribute.
    std::string xml = "<row r=\"" + std::to_string(r) + "\">";
    for (const auto& [ref, value] : cells) {
        // v drops the first character, the "=" or "?" marker. Plain text at the last branch uses
        // the whole value instead.
        const std::string at = ref.toStdString(), v = value.mid(1).toStdString();
        // A formula cell gets no <v> element, so it has no saved result. For example, "=D3*2" at
        // E3 becomes <c r="E3"><f>D3*2</f></c>.
        if (value.startsWith(u'='))
            xml += "<c r=\"" + at + "\"><f>" + v + "</f></c>";
        else if (value.startsWith(u'?'))
            xml += "<c r=\"" + at + "\" t=\"x\"><v>" + v + "</v></c>";
        else
            xml += "<c r=\"" + at + "\" t=\"inlineStr\"><is><t>" + value.toStdString() + "</t></is></c>";
    }
    return xml + "</row>";
}

} // namespace

// The hooks are installed once in initTestCase, and they route every file dialog and message box
// into the fields below. init empties those fields before each test function and each data row.
class ExcelRoutinesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Every file dialog request made by the routines, in the order they were made.
    QList<excel::FileRequest> requests_;
    QString answer_;  // the path the "user" picks; "" cancels
    // The text of each intercepted message box, in order.
    QStringList messages_;

    // Output files go into a temporary directory, which is removed together with the test object.
    QString Path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase()
    {
        testsupport::pinFont();
        // Every dialog is recorded and answered with answer_. When answer_ is left empty by init,
        // the routines take the dialog as cancelled.
        excel::SetFileDialogHook([this](const excel::FileRequest& r) {
            requests_ << r;
            return answer_;
        });
        // Every message box is recorded and answered with true, whatever its kind.
        msgbox::SetInterceptor([this](msgbox::Kind, const QString& text) {
            messages_ << text;
            return true;
        });
    }

    // Clearing here keeps the counts of requests and messages scoped to a single test or data row.
    void init()
    {
        requests_.clear();
        messages_.clear();
        answer_.clear();
    }

    // One case per file format; the routine is told which one only by the extension of the chosen
    // path.
    void dataGridExportPacksVisibleColumnsInGridOrder_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addRow("xlsx") << "列表.xlsx";
        QTest::addRow("xls") << "列表.xls";
    }

    void dataGridExportPacksVisibleColumnsInGridOrder()
    {
        QFETCH(QString, file);
        DataGrid g;
        g.add({"2024-03-02", QStringLiteral("苹果"), QStringLiteral("看不见"), "3"});
        g.add({"2024-03-03", "", QStringLiteral("看不见"), "1.5"});
        answer_ = Path(file);
        // From the title "进/货:单", the name proposed at 140 keeps ":" and drops "/". The sheet name
        // at 144 drops both characters.
        QVERIFY(ExportDBGridToExcel(&g.view, QStringLiteral("进/货:单")));

        QCOMPARE(requests_.size(), 1);
        const excel::FileRequest r = requests_.first();
        QVERIFY(r.save);
        QCOMPARE(r.title, QStringLiteral("表格另存为"));
        QCOMPARE(r.filter, QStringLiteral("Excel文件 (*.xlsx *.xls)"));
        QCOMPARE(r.defaultSuffix, QStringLiteral("xlsx"));
        // The proposed name is the cleaned title followed by exactly 14 digits.
        QVERIFY(QRegularExpression(QStringLiteral("^进货:单\\d{14}$")).match(r.proposedName).hasMatch());

        const ReadBack back = ReadWithPython(answer_);
        QVERIFY2(back.ok, qPrintable(back.error));
        QCOMPARE(back.sheetNames, QStringList{QStringLiteral("进货单")});
        // The second record has an empty 名称 in the last visible column, so its row reads back with
        // only two cells. The hidden value "看不见" appears nowhere in the file.
        QCOMPARE(back.rows, (Table{{QStringLiteral("日期"), "amount", QStringLiteral("名称")},
                                   {"2024-03-02", "3", QStringLiteral("苹果")},
                                   {"2024-03-03", "1.5"}}));
        QVERIFY(messages_.isEmpty());
    }

    // A set that is open but has no records still gets a sheet containing the title row alone.
    void dataGridExportOfAnOpenEmptySetWritesTheTitles()
    {
        DataGrid g;
        answer_ = Path(QStringLiteral("空.xlsx"));
        QVERIFY(ExportDBGridToExcel(&g.view, QStringLiteral("空")));
        QCOMPARE(ReadWithPython(answer_).rows, (Table{{QStringLiteral("日期"), "amount", QStringLiteral("名称")}}));
    }

    // Even with a record present, the header export writes only the visible titles, in grid order.
    // Its filter also offers xlsx alone.
    void headerExportWritesTitlesOnlyAndOffersXlsxOnly()
    {
        DataGrid g;
        g.add({"2024-03-02", QStringLiteral("苹果"), "", "3"});
        answer_ = Path(QStringLiteral("模板.xlsx"));
        QVERIFY(ExportDBGridHeaderToExcel(&g.view, QStringLiteral("进货单标准模板")));
        QCOMPARE(requests_.first().filter, QStringLiteral("Excel文件 (*.xlsx)"));
        QCOMPARE(ReadWithPython(answer_).rows, (Table{{QStringLiteral("日期"), "amount", QStringLiteral("名称")}}));
    }

    // Once the set is closed, both routines stop before asking for a path. Each shows the same
    // message once and creates no file.
    void closedSetHasNothingToExport()
    {
        DataGrid g;
        g.set.close();
        answer_ = Path(QStringLiteral("不该有.xlsx"));
        QVERIFY(!ExportDBGridToExcel(&g.view, QStringLiteral("x")));
        QVERIFY(!ExportDBGridHeaderToExcel(&g.view, QStringLiteral("x")));
        QCOMPARE(messages_, (QStringList{QStringLiteral("没有数据可以导出"), QStringLiteral("没有数据可以导出")}));
        QVERIFY(requests_.isEmpty());
        QVERIFY(!QFile::exists(answer_));
    }

    // Unlike the data grid export, this one ignores the column's visible flag, so the hidden
    // column 1 is written with its title.
    void stringGridExportWritesEveryCell()
    {
        StringGrid grid;
        grid.setColCount(3);
        grid.setRowCount(2);
        grid.column(1).visible = false;
        grid.setCell(0, 0, QStringLiteral("月份"));
        grid.setCell(0, 1, QStringLiteral("隐藏列"));
        grid.setCell(0, 2, QStringLiteral("金额"));
        grid.setCell(1, 0, "2024-03");
        // Cell (1,1) is never set, and it reads back as "" because cells follow it in the same
        // row.
        grid.setCell(1, 2, "12.5");
        answer_ = Path(QStringLiteral("统计.xls"));
        QVERIFY(ExportGridToExcel(grid, QStringLiteral("进货单_统计")));
        QCOMPARE(ReadWithPython(answer_).rows,
                 (Table{{QStringLiteral("月份"), QStringLiteral("隐藏列"), QStringLiteral("金额")}, {"2024-03", "", "12.5"}}));

        // A grid with only its title row still exports that one row. Zero rows, at 202, is refused
        // with a message and no dialog.
        grid.setRowCount(1);
        answer_ = Path(QStringLiteral("一行.xlsx"));
        QVERIFY(ExportGridToExcel(grid, QStringLiteral("一行")));
        QCOMPARE(ReadWithPython(answer_).rows, (Table{{QStringLiteral("月份"), QStringLiteral("隐藏列"), QStringLiteral("金额")}}));

        grid.setRowCount(0);
        // Cleared so the check at 206 concerns only the zero-row call.
        requests_.clear();
        QVERIFY(!ExportGridToExcel(grid, QStringLiteral("无")));
        QCOMPARE(messages_, QStringList{QStringLiteral("没有数据可以导出")});
        QVERIFY(requests_.isEmpty());
    }

    // answer_ is empty, so all four dialogs cancel. The set here is open but empty, which means
    // the exports reach their dialogs instead of refusing with a message.
    void cancelledDialogsAreSilent()
    {
        DataGrid g;
        StringGrid grid;
        grid.setColCount(1);
        grid.setRowCount(1);
        QVERIFY(!ExportDBGridToExcel(&g.view, QStringLiteral("x")));
        QVERIFY(!ExportDBGridHeaderToExcel(&g.view, QStringLiteral("x")));
        QVERIFY(!ExportGridToExcel(grid, QStringLiteral("x")));
        // A cancelled import returns -1 and appends nothing.
        QCOMPARE(ImportExcelToDBGrid(&g.view, g.set), -1);
        QCOMPARE(requests_.size(), 4);
        QVERIFY(messages_.isEmpty());
        QCOMPARE(g.set.recordCount(), 0);
    }

    // The routine will not overwrite a chosen path that already exists. It names the problem in a
    // message containing "已存在" and leaves the file's bytes untouched.
    void existingFileIsRefusedWithAMessage()
    {
        DataGrid g;
        answer_ = Path(QStringLiteral("已有.xlsx"));
        {
            QFile f(answer_);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep me");
        }
        QVERIFY(!ExportDBGridToExcel(&g.view, QStringLiteral("x")));
        QCOMPARE(messages_.size(), 1);
        QVERIFY(messages_.first().contains(QStringLiteral("已存在")));
        QFile f(answer_);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }

    void importMatchesTitlesAndSkipsRowsWithoutFirstCells()
    {
        DataGrid g;
        g.add({"earlier", "row", "", ""});
        answer_ = Fixture(QStringLiteral("import_cases.xlsx"));
        // Rows 2, 4, 5, 7, 8, 9 and 10 of the sheet; 3 (blanks only) and 6 (empty) are skipped.
        QCOMPARE(ImportExcelToDBGrid(&g.view, g.set), 7);
        const excel::FileRequest r = requests_.first();
        QVERIFY(!r.save);
        QCOMPARE(r.title, QStringLiteral("请选择要导入的Excel表格"));
        QCOMPARE(r.filter, QStringLiteral("Excel文件 (*.xlsx)"));
        QVERIFY(messages_.isEmpty());

        // One earlier record plus 7 appended gives 8. The model reports 8 rows as well, so the
        // import keeps it informed.
        QCOMPARE(g.set.recordCount(), 8);
        QCOMPARE(g.model->rowCount(), 8);
        auto row = [&](int i) {
            return QStringList{g.set.value(i, "f1").toString(), g.set.value(i, "f2").toString(),
                               g.set.value(i, "f3").toString(), g.set.value(i, "f4").toString()};
        };
        // f2 "名称" from the leftmost of two such titles, f4 "amount" from "AMOUNT", the hidden
        // f3 not filled.
        QCOMPARE(row(1), (QStringList{"2018-08-18", QStringLiteral("苹果"), "", "3"}));
        // The first two rows read back as "2018-08-18" and "2018-8-18", so date cells are not
        // rewritten into a single format.
        QCOMPARE(row(2), (QStringList{"2018-8-18", "", "", "2.5"}));
        QCOMPARE(row(3), (QStringList{"", QStringLiteral("只有名称"), "", "0.1"}));
        // The large number comes back with every digit rather than in exponent form.
        QCOMPARE(row(4), (QStringList{"2020-02-29", QStringLiteral("日期时间"), "", "1234567890123"}));
        // Boolean cells arrive as the texts "TRUE" and "FALSE".
        QCOMPARE(row(7), (QStringList{"TRUE", QStringLiteral("真假"), "", "FALSE"}));
        // The earlier record is still first: the import appends after existing rows and never
        // replaces them.
        QCOMPARE(row(0), (QStringList{"earlier", "row", "", ""}));
    }

    // A cell that cannot be shown stops the import only where the import would use it: a title,
    // a cell deciding whether its row is skipped, or a cell of a column taken in a row read.
    // Titles: A 序号 and E 经手人 taken by no column, B 名称, C 日期, D amount.
    void unreadableCellsRefuseOnlyWhereTheyWouldBeImported_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("appended");  // -1: refused
        QTest::addColumn<QString>("message");
        using Cells = QList<QPair<QString, QString>>;
        // Title row shared by every case. B, C and D are taken by f2, f1 and f4, while A and E are
        // taken by no field.
        const std::string titles = Row(1, Cells{{"A1", QStringLiteral("序号")}, {"B1", QStringLiteral("名称")},
                                                {"C1", QStringLiteral("日期")}, {"D1", "amount"},
                                                {"E1", QStringLiteral("经手人")}});
        // Row 2 always imports 苹果 with 3, so any case that is not refused appends at least one
        // record.
        const std::string row2 = Row(2, Cells{{"A2", "1"}, {"B2", QStringLiteral("苹果")}, {"C2", "2024-01-02"}, {"D2", "3"}});
        // Each case differs only in its third row.
        auto sheet = [&](const Cells& row3) {
            return QString::fromStdString(xlsxpackage::Worksheet(titles + row2 + Row(3, row3)));
        };
        // This text follows "单元格" and the cell's reference in each refusal message.
        const QString noResult = QStringLiteral("是公式，文件里没有保存它的计算结果，请用Excel或WPS打开并保存后再导入");
        QTest::addRow("formula in a column no field takes")
            << sheet({{"B3", QStringLiteral("梨")}, {"E3", "=D3*2"}}) << 2 << QString();
        QTest::addRow("unknown type in a column no field takes")
            << sheet({{"B3", QStringLiteral("梨")}, {"E3", "?1"}}) << 2 << QString();
        // Row 3 has nothing in A or B, so it is skipped before its D3 formula would be read,
        // leaving 1.
        QTest::addRow("formula in a skipped row") << sheet({{"C3", "2024-01-03"}, {"D3", "=1+2"}}) << 1 << QString();
        // B3 holds text, so the row is kept without needing A3's value, and the formula in A3 is
        // passed over.
        QTest::addRow("formula first beside a second cell")
            << sheet({{"A3", "=A2+1"}, {"B3", QStringLiteral("梨")}}) << 2 << QString();
        // D3 feeds f4 in a row that is kept, so the import refuses and names D3.
        QTest::addRow("formula in a taken column")
            << sheet({{"B3", QStringLiteral("梨")}, {"D3", "=1+2"}}) << -1 << QStringLiteral("单元格D3") + noResult;
        // B3 is empty, so whether the row is skipped depends on A3, which has no result; the
        // import is refused.
        QTest::addRow("formula deciding the skip")
            << sheet({{"A3", "=A2+1"}, {"D3", "4"}}) << -1 << QStringLiteral("单元格A3") + noResult;
        QTest::addRow("formula as a title")
            << QString::fromStdString(xlsxpackage::Worksheet(titles.substr(0, titles.size() - 6)
                                                             + "<c r=\"F1\"><f>A1</f></c></row>" + row2))
            << -1 << QStringLiteral("单元格F1") + noResult;
    }

    void unreadableCellsRefuseOnlyWhereTheyWouldBeImported()
    {
        QFETCH(QString, sheet);
        QFETCH(int, appended);
        QFETCH(QString, message);
        // Each data row writes its own file, named after its tag.
        answer_ = Path(QStringLiteral("%1.xlsx").arg(QTest::currentDataTag()));
        QFile f(answer_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(xlsxpackage::Build(sheet.toStdString())));
        f.close();
        DataGrid g;
        QCOMPARE(ImportExcelToDBGrid(&g.view, g.set), appended);
        QCOMPARE(messages_, message.isEmpty() ? QStringList() : QStringList{message});
        // qMax turns the -1 of a refusal into 0 expected records.
        QCOMPARE(g.set.recordCount(), qMax(0, appended));
        // Row 2 of the sheet is always the first record appended.
        if (appended > 0) {
            QCOMPARE(g.set.value(0, "f2").toString(), QStringLiteral("苹果"));
            QCOMPARE(g.set.value(0, "f4").toString(), QStringLiteral("3"));
        }
        if (appended == 2)
            QCOMPARE(g.set.value(1, "f2").toString(), QStringLiteral("梨"));
    }

    // What the rows leave out of the sheet is told: titled columns that no visible column takes
    // (a second column of a taken title too), an untitled column that holds data, and the rows
    // skipped although they hold something; a blank row is no loss.
    void importTellsWhatItLeavesOut()
    {
        using Cells = QList<QPair<QString, QString>>;
        // Expected notes, traced: C 经手人 has no field; E is a second 名称 after B took the first; F
        // has no title but F2 holds data, so it is reported as "F列"; G's field is hidden. Row 3
        // has neither A nor B and is counted as skipped, while row 4 holds only blanks and is not.
        const std::string xml = xlsxpackage::Worksheet(
            Row(1, Cells{{"A1", QStringLiteral("日期")}, {"B1", QStringLiteral("名称")}, {"C1", QStringLiteral("经手人")},
                         {"D1", "AMOUNT"}, {"E1", QStringLiteral("名称")}, {"G1", QStringLiteral("隐藏")}})
            + Row(2, Cells{{"A2", "2024-01-02"}, {"B2", QStringLiteral("苹果")}, {"F2", QStringLiteral("无题")}})
            + Row(3, Cells{{"C3", QStringLiteral("张三")}, {"D3", "5"}})
            + Row(4, Cells{{"A4", " "}, {"C4", "  "}})
            + Row(5, Cells{{"B5", QStringLiteral("梨")}}));
        answer_ = Path(QStringLiteral("left_out.xlsx"));
        QFile f(answer_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(xlsxpackage::Build(xml)));
        f.close();
        DataGrid g;
        excel::ImportNotes notes;
        // The notes argument is optional. The other tests call the import without it.
        QCOMPARE(ImportExcelToDBGrid(&g.view, g.set, &notes), 2);
        QCOMPARE(notes.unusedColumns, (QStringList{QStringLiteral("经手人"), QStringLiteral("名称"), QStringLiteral("F列"),
                                                   QStringLiteral("隐藏")}));
        QCOMPARE(notes.skippedRows, 1);
    }

    void importOfAClosedSetOpensIt()
    {
        DataGrid g;
        g.set.close();
        // The import opens the closed set before appending to it.
        answer_ = Fixture(QStringLiteral("rows_30.xlsx"));
        QCOMPARE(ImportExcelToDBGrid(&g.view, g.set), 30);
        QVERIFY(g.set.isOpen());
        // "amount" has no column in the sheet: its field stays empty.
        QCOMPARE(g.set.value(29, "f2").toString(), QStringLiteral("第30行"));
        QCOMPARE(g.set.value(29, "f4").toString(), QString());
    }

    void importFailuresLeaveTheSetAsItWas_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // Only the "no sheets" case checks the exact text. The other cases require just one
        // message of any kind.
        QTest::addRow("no sheets") << Fixture(QStringLiteral("no_sheets.xlsx"))
                                   << QStringLiteral("Worksheet not found in the workbook.");
        // An existing file that is plain text, not a workbook package.
        QTest::addRow("not a workbook") << testsupport::sourcePath(QStringLiteral("tests/client/documents/excel/CMakeLists.txt"))
                                        << QString();
        QTest::addRow("missing") << QStringLiteral("/nonexistent/x.xlsx") << QString();
    }

    void importFailuresLeaveTheSetAsItWas()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        DataGrid g;
        g.add({"a", "b", "c", "d"});
        answer_ = file;
        QCOMPARE(ImportExcelToDBGrid(&g.view, g.set), -1);
        QCOMPARE(messages_.size(), 1);
        if (!message.isEmpty())
            QCOMPARE(messages_.first(), message);
        // A failed import leaves the earlier record as it was, and it stays the only one.
        QCOMPARE(g.set.recordCount(), 1);
        QCOMPARE(g.set.value(0, "f1").toString(), QStringLiteral("a"));
    }

    void cancellingALongReadAppendsNothing()
    {
        // Sixty thousand data rows make the read long enough for the 5 ms timer to fire while it
        // runs. The elapsed time is printed if no press happened.
        Table rows{{QStringLiteral("日期"), QStringLiteral("名称")}};
        for (int i = 0; i < 60000; ++i)
            rows.push_back({QStringLiteral("2024-03-%1").arg(i % 28 + 10), QStringLiteral("名称%1").arg(i)});
        answer_ = Path(QStringLiteral("长.xlsx"));
        QCOMPARE(sheets::WriteSheet(answer_, QStringLiteral("长"), rows), QString());
        DataGrid g;
        g.add({"a", "b", "c", "d"});
        // "取消" pressed again and again while the reading runs.
        int presses = 0;
        QTimer press;
        // Timer callbacks run only while an event loop turns, which here is the progress window's
        // loop during the import. The window is found among top-level widgets by its object name,
        // and its first push button is taken as 取消.
        connect(&press, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->objectName() == QLatin1String("excelProgress"))
                    if (auto* cancel = d->findChild<QPushButton*>()) {
                        cancel->click();
                        ++presses;
                    }
        });
        press.start(5);
        QElapsedTimer took;
        took.start();
        // Cancelling gives -1 with no message, and the set keeps its single earlier record.
        QCOMPARE(ImportExcelToDBGrid(&g.view, g.set), -1);
        QVERIFY2(presses > 0, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(messages_, QStringList());
        QCOMPARE(g.set.recordCount(), 1);
    }

    // "取消" pressed after the reader has ended but before the progress window has noticed.
    void cancelPressedJustAfterTheReadAppendsNothing()
    {
        answer_ = Fixture(QStringLiteral("import_cases.xlsx"));
        DataGrid g;
        g.add({"a", "b", "c", "d"});
        bool pressed = false, readEnded = false;
        // Thread count taken before the import starts its worker. Returning to this number shows
        // that the reader's thread has ended.
        const int threadsBefore = ThreadCount();
        // The first thing the progress window's loop runs: it waits for the reader's thread to
        // end, then presses the button; the loop learns of the end only afterwards. A press
        // while the reader still ran would give the same -1 and test nothing here.
        QTimer::singleShot(0, [&] {
            // Waits at most 30 seconds. If the wait times out, readEnded stays false and the check
            // at 443 fails.
            QDeadlineTimer deadline(30000);
            // Sleeping here blocks the window's loop, so the loop cannot notice that the reader
            // has ended before the button is clicked.
            while (ThreadCount() > threadsBefore && !deadline.hasExpired())
                QThread::msleep(5);
            readEnded = ThreadCount() == threadsBefore;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->objectName() == QLatin1String("excelProgress"))
                    if (auto* cancel = d->findChild<QPushButton*>()) {
                        cancel->click();
                        pressed = true;
                    }
        });
        QCOMPARE(ImportExcelToDBGrid(&g.view, g.set), -1);
        QVERIFY(readEnded);
        QVERIFY(pressed);
        QCOMPARE(messages_, QStringList());
        QCOMPARE(g.set.recordCount(), 1);
    }

    // All 40000 records are appended inside a single change bracket, so the model is told once.
    void longExportKeepsTheWindowResponsive()
    {
        DataGrid g;
        g.model->beginChange();
        for (int i = 0; i < 40000; ++i)
            g.set.append({QStringLiteral("2024-03-%1").arg(i % 28 + 1), QStringLiteral("名称%1").arg(i), "", QString::number(i)});
        g.model->endChange();
        int ticks = 0;
        QTimer timer;
        // Ticks can only be counted while events are processed, so a count above zero shows the
        // event loop ran during the export.
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(5);
        answer_ = Path(QStringLiteral("大.xlsx"));
        QVERIFY(ExportDBGridToExcel(&g.view, QStringLiteral("大")));
        QVERIFY(ticks > 0);
        const ReadBack back = ReadWithPython(answer_);
        // 40001 rows are the title row plus 40000 records.
        QCOMPARE(back.rows.size(), 40001);
        // For i = 39999, the day is 39999 % 28 + 1 = 15 + 1 = 16. The cells follow the visible
        // order: date, amount, name.
        QCOMPARE(back.rows.last(), (QStringList{"2024-03-16", "39999", QStringLiteral("名称39999")}));
    }

    // Whatever the worker's work throws comes back as a failure text; the program goes on.
    void workThatThrowsFailsWithAText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("result");
        QTest::addRow("the work's own failure") << 0 << QStringLiteral("坏文件");
        QTest::addRow("a library error") << 1 << QStringLiteral("Excel表格处理失败");
        QTest::addRow("out of memory") << 2 << QStringLiteral("内存不足，Excel表格处理失败");
        QTest::addRow("no standard exception") << 3 << QStringLiteral("Excel表格处理失败");
    }
    void workThatThrowsFailsWithAText()
    {
        QFETCH(int, kind);
        QFETCH(QString, result);
        // A text returned by the work is passed through as the result. A thrown std::bad_alloc
        // gets its own text, while any other exception, standard or not, gets the generic failure
        // text without its what() message.
        const QString got = excel::RunWithProgress(nullptr, QStringLiteral("正在读取Excel表格……"), [kind](sheets::Progress&) {
            switch (kind) {
            case 1:
                throw std::runtime_error("zip entry damaged");
            case 2:
                throw std::bad_alloc();
            case 3:
                throw 7;
            default:
                return QStringLiteral("坏文件");
            }
        });
        QCOMPARE(got, result);
    }
};

// QTEST_MAIN builds the QApplication that the widgets need and runs each private slot in turn,
// with its data rows.
QTEST_MAIN(ExcelRoutinesTest)
#include "test_excel_routines.moc"
