/*
 * Exercises the registry of named tables that a host fills before a print job. RegisterGrid
 * appends a TStringGrid to GridList, and SetRegisteredCell writes into the first table with
 * exactly that name. FindGrid, GetFieldCol and GetGridCell read cells back by name and caption.
 * The sparse cell storage is checked against a std::map model under ordered, random and very large
 * workloads, and a heap measurement bounds its memory per row. The later cases cover InitJob,
 * which stores the job values without touching tables, and PrintJob and RunShowingCall, which use
 * the registered tables once, read the template and hand saved JSON to the host callback.
 */
#include "messages.h"
#include "printjob.h"
#include "registry.h"
#include "session.h"
#include "testsupport.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <climits>
#include <malloc.h>
#include <map>
#include <nlohmann/json.hpp>

using namespace corlith;

namespace {

// Records each call recordSave receives as (context pointer, JSON text), so a case can check both
// how many saves happened and that the context came back unchanged.
struct SavedTexts {
    std::vector<std::pair<void*, std::string>> calls;
};

// What the allocator has handed out, large blocks included.
size_t heapHeld()
{
    // In glibc's mallinfo2, uordblks counts bytes in use in the main arena and hblkhd counts bytes
    // in separately mapped blocks. Summing both still counts allocations large enough to bypass
    // the arena.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Has the shape of the save routine InitJob takes: the context is the SavedTexts passed alongside
// it. The UTF-8 text is copied into a std::string, so nothing depends on the pointer after the
// call returns.
void recordSave(void* context, const char* utf8Json)
{
    auto* saved = static_cast<SavedTexts*>(context);
    saved->calls.emplace_back(context, utf8Json);
}

} // namespace

class RegistryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }
    // Runs after every case and every data row. Emptying GridList and resetting the job to no
    // template and no save routine stops tables such as "t" from one case being found by the next.
    void cleanup()
    {
        GridList().Clear();
        InitJob({}, {}, nullptr, nullptr);
    }

    void firstRegistrationOfANameGetsTheCells()
    {
        const QString head = QString::fromUtf8("主单");
        // Registering the same name twice adds a second table, so Count is 2. Lookups and writes
        // by name still reach the first, 2x2 table, which is why RowCount reads 2.
        RegisterGrid(head, 2, 2);
        RegisterGrid(head, 5, 5);
        SetRegisteredCell(head, 0, 0, QStringLiteral("fno"));
        SetRegisteredCell(head, 1, 1, QStringLiteral("A-1"));
        QCOMPARE(GridList().Count(), 2);
        TStringGrid* first = FindGrid(head);
        QCOMPARE(first->RowCount(), 2);
        QCOMPARE(first->Cell(1, 1), QStringLiteral("A-1"));
        // The field name is matched against row 0 without regard to case: "FNO" finds column 0,
        // captioned "fno". Row 0 of that column returns the caption itself.
        QCOMPARE(GetGridCell(first, QStringLiteral("FNO"), 0), QStringLiteral("fno"));
    }

    void countsBelowOneAreTakenAsOne_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("colCount");
        QTest::addRow("row count 0: only the caption row") << 0 << 3 << 1 << 3;
        QTest::addRow("negative columns") << 4 << -2 << 4 << 1;
        // With INT_MAX by INT_MAX the counts are kept as given, so registering must not reserve
        // storage per cell.
        QTest::addRow("huge counts cost nothing until filled") << INT_MAX << INT_MAX << INT_MAX << INT_MAX;
    }

    void countsBelowOneAreTakenAsOne()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        RegisterGrid(QStringLiteral("t"), rows, cols);
        TStringGrid* grid = FindGrid(QStringLiteral("t"));
        QTEST(grid->RowCount(), "rowCount");
        QTEST(grid->ColCount(), "colCount");
        SetRegisteredCell(QStringLiteral("t"), 0, 0, QStringLiteral("x"));
        // A caption no column carries gives -1, even in a table with INT_MAX columns.
        QCOMPARE(GetFieldCol(grid, QStringLiteral("x")), 0);
        QCOMPARE(GetFieldCol(grid, QStringLiteral("y")), -1);
    }

    void cellsOutsideATableAreDropped_data()
    {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        // In a 2-row by 3-column table the valid columns are 0 to 2 and the valid rows 0 to 1.
        // Column 3 and row 2 are therefore the first indexes past the counts. SetRegisteredCell
        // takes (col, row), while RegisterGrid takes (rows, cols).
        QTest::addRow("negative column") << -1 << 1;
        QTest::addRow("negative row") << 1 << -1;
        QTest::addRow("column past the count") << 3 << 1;
        QTest::addRow("row past the count") << 1 << 2;
    }

    void cellsOutsideATableAreDropped()
    {
        QFETCH(int, col);
        QFETCH(int, row);
        RegisterGrid(QStringLiteral("t"), 2, 3);
        SetRegisteredCell(QStringLiteral("t"), col, row, QStringLiteral("lost"));
        TStringGrid* grid = FindGrid(QStringLiteral("t"));
        // Reading the same out-of-range index must also give an empty string rather than fail.
        QVERIFY(grid->Cell(col, row).isEmpty());
        for (int r = 0; r < grid->RowCount(); ++r)
            for (int c = 0; c < grid->ColCount(); ++c)
                QVERIFY(grid->Cell(c, r).isEmpty());
    }

    // Rows keep their cells packed; every way of changing a cell must leave the table reading as a
    // plain map of (row, column) to text would: overwriting with a longer or shorter text, clearing,
    // filling columns out of order, and rows far past the others that later come within reach.
    void cellsReadBackAsAMapOfTheLastValuesSet()
    {
        // INT_MAX rows make any storage sized by row count impossible, so only the cells actually
        // set may cost memory; far, INT_MAX - 1, is the last valid row.
        const int rows = INT_MAX;
        const int cols = 6;
        RegisterGrid(QStringLiteral("t"), rows, cols);
        TStringGrid* grid = FindGrid(QStringLiteral("t"));
        std::map<std::pair<int, int>, QString> expected;  // (row, col)
        // Keeps expected as the model. An empty value erases the entry, because a cleared cell
        // must read the same as one never set.
        const auto set = [&](int col, int row, const QString& value) {
            grid->SetCell(col, row, value);
            if (value.isEmpty())
                expected.erase({row, col});
            else
                expected[{row, col}] = value;
        };
        const int far = rows - 1;
        // Row 1 is filled out of column order (2, 0, 5). Its column 2 is overwritten with longer
        // text, cleared and refilled, and then every cell is cleared again. Row 9000 is set before
        // rows 40 and 4000 exist and again after. The last row is set and later cleared, and row 2
        // gets non-ASCII text and an embedded quote.
        const struct { int col, row; const char* value; } steps[] = {
            {2, 1, "b"}, {0, 1, "a"}, {5, 1, "f"}, {2, 1, "longer text"}, {2, 1, ""}, {2, 1, "x"},
            {0, 1, ""}, {5, 1, ""}, {2, 1, ""},  // row 1 empty again
            {1, far, "last row"}, {3, 9000, "beyond reach"}, {4, 3, "near"}, {0, 0, "Amount"},
            {3, 9000, "still beyond"}, {1, 40, "a"}, {1, 4000, "b"}, {1, 9001, "c"},  // 9000 within reach now
            {1, far, ""}, {0, 2, "\u5408\u8ba1"}, {5, 2, "a\"b"},
        };
        for (const auto& step : steps)
            set(step.col, step.row, QString::fromUtf8(step.value));
        for (const auto& [at, value] : expected)
            QCOMPARE(grid->Cell(at.second, at.first), value);
        // Every column of each probed row is compared, so columns never set must read as empty
        // strings.
        for (int row : {0, 1, 2, 3, 40, 4000, 9000, 9001, far})
            for (int col = 0; col < cols; ++col) {
                const auto it = expected.find(std::make_pair(row, col));
                QCOMPARE(grid->Cell(col, row), it == expected.end() ? QString() : it->second);
            }
        // Rows 1 and far were emptied, so they count 0. Row 2 holds columns 0 and 5, and
        // FilledCol(2, 1) gives 5, its filled column other than 0.
        QCOMPARE(grid->FilledCount(1), 0);
        QCOMPARE(grid->FilledCount(far), 0);
        QCOMPARE(grid->FilledCount(2), 2);
        QCOMPARE(grid->FilledCol(2, 1), 5);
        // A column in row order, filled cells only.
        QStringList column;
        // The far cell in column 1 was cleared, so only rows 40, 4000 and 9001 appear, in
        // ascending order.
        grid->ForEachInColumn(1, 1, [&](int row, QStringView text) { column << QStringLiteral("%1=%2").arg(row).arg(text); });
        QCOMPARE(column, (QStringList{QStringLiteral("40=a"), QStringLiteral("4000=b"), QStringLiteral("9001=c")}));
        // The lower-case "amount" finds the caption "Amount" in row 0, column 0 of a table with
        // INT_MAX rows.
        QCOMPARE(GetFieldCol(grid, QStringLiteral("amount")), 0);
    }

    void everyChangeOfACellGivesTheTableANewStamp()
    {
        RegisterGrid(QStringLiteral("a"), 3, 3);
        RegisterGrid(QStringLiteral("b"), 3, 3);
        TStringGrid* a = FindGrid(QStringLiteral("a"));
        TStringGrid* b = FindGrid(QStringLiteral("b"));
        // Two freshly registered tables already carry different stamps.
        QVERIFY(a->Stamp() != b->Stamp());
        quint64 before = a->Stamp();
        a->SetCell(1, 1, QStringLiteral("1.5"));
        // The new stamp must also not collide with the other table's, so a stamp identifies both a
        // table and its state.
        QVERIFY(a->Stamp() != before && a->Stamp() != b->Stamp());
        before = a->Stamp();
        a->SetCell(1, 1, QString());
        QVERIFY(a->Stamp() != before);
        before = a->Stamp();
        // Column 7 lies outside the 3 columns, so the write is dropped and the stamp stays.
        a->SetCell(7, 1, QStringLiteral("outside"));
        QCOMPARE(a->Stamp(), before);
    }

    void cellsForATableNotYetRegisteredAreDropped()
    {
        const QString lines = QString::fromUtf8("子单");
        // Before registration the write is dropped without creating a table, and the later
        // registration starts empty.
        SetRegisteredCell(lines, 0, 0, QStringLiteral("early"));
        QCOMPARE(GridList().Count(), 0);
        RegisterGrid(lines, 3, 3);
        QVERIFY(FindGrid(lines)->Cell(0, 0).isEmpty());
        // Once registered, the same name reaches the table; after the list is emptied and the name
        // registered again, the new table.
        SetRegisteredCell(lines, 0, 0, QStringLiteral("now"));
        QCOMPARE(FindGrid(lines)->Cell(0, 0), QStringLiteral("now"));
        // A name that is not registered is dropped silently.
        SetRegisteredCell(QStringLiteral("other"), 0, 0, QStringLiteral("lost"));
        // A second table with the same name does not take over: the write below lands in At(0),
        // the first.
        RegisterGrid(lines, 3, 3);
        SetRegisteredCell(lines, 1, 1, QStringLiteral("first only"));
        QCOMPARE(GridList().At(0)->Cell(1, 1), QStringLiteral("first only"));
        QVERIFY(GridList().At(1)->Cell(1, 1).isEmpty());
        // Once the list is emptied, registering again makes the new table the one writes by name
        // reach.
        GridList().Clear();
        RegisterGrid(lines, 3, 3);
        SetRegisteredCell(lines, 2, 2, QStringLiteral("again"));
        QCOMPARE(FindGrid(lines)->Cell(2, 2), QStringLiteral("again"));
    }

    // Changes in every order a host or a fuzzed template may make, long enough to pack the table
    // again several times: the table reads as a map of the last values set, row by row and column
    // by column.
    void manyChangesInAnyOrderReadBackAsAMap()
    {
        const int rows = 300;
        const int cols = 40;
        RegisterGrid(QStringLiteral("t"), rows, cols);
        TStringGrid* grid = FindGrid(QStringLiteral("t"));
        std::map<std::pair<int, int>, QString> expected;  // (row, col)
        // A fixed seed makes the 40000 steps repeat exactly on every run. Shifting right by 8
        // drops the generator's weak low bits before the modulo.
        quint32 seed = 12345;
        const auto random = [&seed](quint32 bound) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % bound;
        };
        for (int step = 0; step < 40000; ++step) {
            const int row = int(random(rows));
            const int col = int(random(cols));
            QString value;
            // About one step in 256 writes 0x7FF0 + random(40) characters, a length from 0x7FF0 to
            // 0x8017 that straddles 0x8000. Of the remaining steps, one in 8 leaves value empty
            // and so clears the cell.
            if (random(256) == 0)
                value = QString(int(0x7FF0 + random(40)), QChar(u'L'));  // around the longest short head
            else if (random(8) != 0)
                value = QStringLiteral("v%1").arg(random(100000));
            // else cleared
            grid->SetCell(col, row, value);
            if (value.isEmpty())
                expected.erase({row, col});
            else
                expected[{row, col}] = value;
            // Now and then the next cells of a row from left to right, as a host fills it.
            if (random(50) == 0)
                for (int c = 0; c < cols; ++c) {
                    const QString text = QString::number(step) + QLatin1Char('.') + QString::number(c);
                    grid->SetCell(c, row, text);
                    expected[{row, c}] = text;
                }
        }
        // Each row is walked with ForEachInRow and compared as column=length pairs. CellView then
        // checks the exact text of every column, set or not.
        for (int row = 0; row < rows; ++row) {
            QStringList inRow;
            grid->ForEachInRow(row, [&](int col, QStringView text) {
                inRow << QStringLiteral("%1=%2").arg(col).arg(text.size());
                return true;
            });
            QStringList wanted;
            // The map orders keys by (row, col), so lower_bound({row, 0}) starts at the row's
            // first entry and the loop stops at the next row.
            for (auto it = expected.lower_bound({row, 0}); it != expected.end() && it->first.first == row; ++it)
                wanted << QStringLiteral("%1=%2").arg(it->first.second).arg(it->second.size());
            QCOMPARE(inRow, wanted);
            QCOMPARE(grid->FilledCount(row), int(wanted.size()));
            for (int col = 0; col < cols; ++col) {
                const auto it = expected.find({row, col});
                QCOMPARE(grid->CellView(col, row), it == expected.end() ? QString() : it->second);
            }
        }
        for (int col = 0; col < cols; ++col) {
            int count = 0;
            // Each visited cell must exist in the model, since at() throws for a missing key, and
            // the visit count must equal the column's entries. Together these rule out both extra
            // and missing cells.
            grid->ForEachInColumn(col, 0, [&](int row, QStringView text) {
                QCOMPARE(text, expected.at({row, col}));
                ++count;
            });
            QCOMPARE(count, int(std::count_if(expected.begin(), expected.end(), [col](const auto& e) { return e.first.second == col; })));
        }
    }

    // A host hands over tables of a million rows: a table must hold little more than its text.
    void aLargeTableHoldsLittleMoreThanItsText()
    {
        const QString name = QString::fromUtf8("子单");
        // There are 200001 rows: row 0 for captions and rows 1 to 200000 for data.
        RegisterGrid(name, 200001, 4);
        // The baseline is taken after registration, so only the cells set below are measured.
        const size_t before = heapHeld();
        qint64 textBytes = 0;
        // The longest text here is far below 63 characters. Reusing one buffer for every cell
        // means the registry must copy each text out of the view it receives.
        char16_t cell[64];
        const auto set = [&](int col, int row, const QString& text) {
            // The host's text lives in its own buffer, as it does through the export.
            std::copy(text.utf16(), text.utf16() + text.size() + 1, cell);
            SetRegisteredCell(name, col, row, QStringView(cell));
            // The count covers UTF-16 bytes without the terminator.
            textBytes += text.size() * qint64(sizeof(char16_t));
        };
        for (int row = 1; row <= 200000; ++row) {
            set(0, row, QString::number(row));
            set(1, row, QString::fromUtf8("商品名称 %1").arg(row));
            set(2, row, QString::number(row % 97) + QStringLiteral(".00"));
            set(3, row, QString::number(row * 1.25, 'f', 2));
        }
        const qint64 held = qint64(heapHeld()) - qint64(before);
        if (held <= 0)
            QSKIP("this allocator does not report its use");
        qInfo("%.1f bytes held per row for %.1f bytes of text", double(held) / 200000, double(textBytes) / 200000);
        // For row 100000 the texts are 6, 11, 5 and 9 characters, 62 bytes in all, so that row may
        // hold about 93 bytes.
        QVERIFY2(double(held) <= 1.5 * double(textBytes), qPrintable(QStringLiteral("%1 bytes for %2 of text").arg(held).arg(textBytes)));
    }

    void namesCompareExactly()
    {
        RegisterGrid(QStringLiteral("Lines"), 2, 2);
        // Names match exactly: a case difference or a trailing blank finds nothing.
        QVERIFY(FindGrid(QStringLiteral("lines")) == nullptr);
        QVERIFY(FindGrid(QStringLiteral("Lines ")) == nullptr);
        // A null table gives an empty cell and column -1 rather than failing.
        QVERIFY(GetGridCell(nullptr, QStringLiteral("x"), 1).isEmpty());
        QCOMPARE(GetFieldCol(nullptr, QStringLiteral("x")), -1);
    }

    void fieldLookupSeesOnlyTheCaptionRowWithinTheColumns()
    {
        RegisterGrid(QStringLiteral("t"), 3, 3);
        SetRegisteredCell(QStringLiteral("t"), 0, 0, QString::fromUtf8("序号"));
        SetRegisteredCell(QStringLiteral("t"), 2, 0, QStringLiteral("Amount"));
        SetRegisteredCell(QStringLiteral("t"), 2, 2, QStringLiteral("9.5"));
        // The "Amount" at column 1, row 1 is in a data row, so it does not count as a caption;
        // column 1 has no caption.
        SetRegisteredCell(QStringLiteral("t"), 1, 1, QStringLiteral("Amount"));
        TStringGrid* grid = FindGrid(QStringLiteral("t"));
        QCOMPARE(GetFieldCol(grid, QStringLiteral("amount")), 2);
        QCOMPARE(GetGridCell(grid, QStringLiteral("AMOUNT"), 2), QStringLiteral("9.5"));
        // Row 3 is past the table's 3 rows, so the cell is empty even though the field exists.
        QVERIFY(GetGridCell(grid, QStringLiteral("Amount"), 3).isEmpty());
        QVERIFY(GetGridCell(grid, QStringLiteral("missing"), 2).isEmpty());
        // An empty field name finds the first column without a caption.
        QCOMPARE(GetFieldCol(grid, QString()), 1);
    }

    void emptyTableNameIsRefusedWithAMessageAndBlanksAreAName()
    {
        QStringList shown;
        // For the sink's lifetime, messages go to the lambda instead of being shown.
        const ScopedMessageSink sink([&](const QString& text) { shown << text; });
        RegisterGrid(QString(), 2, 2);
        QCOMPARE(GridList().Count(), 0);
        QCOMPARE(shown, QStringList{QString::fromUtf8("数据表名称不能为空！")});
        // Blanks are not trimmed: "  " is accepted as a name without a further message.
        RegisterGrid(QStringLiteral("  "), 2, 2);
        QCOMPARE(GridList().Count(), 1);
        QVERIFY(FindGrid(QStringLiteral("  ")) != nullptr);
        QCOMPARE(shown.size(), 1);
    }

    void setInitKeepsTablesAndSetsTheJobValues()
    {
        RegisterGrid(QStringLiteral("t"), 2, 2);
        int context = 0;
        InitJob(QStringLiteral("Title"), QStringLiteral("{}"), recordSave, &context);
        QCOMPARE(GridList().Count(), 1);
        QCOMPARE(Job().PrintModuleName, QStringLiteral("Title"));
        QCOMPARE(Job().TemplateJson, QStringLiteral("{}"));
        // DbKind comes out as 1, though no argument here carries it.
        QCOMPARE(Job().DbKind, 1);
        QCOMPARE(Job().SaveContext, static_cast<void*>(&context));
    }

    void eachShowingCallUsesTheTablesOnce()
    {
        InitJob(QStringLiteral("Title"), QString(), nullptr, nullptr);
        RegisterGrid(QString::fromUtf8("主单"), 2, 2);
        RegisterGrid(QString::fromUtf8("子单"), 2, 2);
        {
            // While a PrintJob exists the tables stay registered; once it is destroyed the list is
            // empty.
            PrintJob job;
            QCOMPARE(GridList().Count(), 2);
            QVERIFY(FindGrid(QString::fromUtf8("子单")) != nullptr);
        }
        QCOMPARE(GridList().Count(), 0);
        // The preview is modal: close it once it shows.
        QTimer::singleShot(0, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        RunShowingCall(ShowKind::Preview, false);
        QCOMPARE(GridList().Count(), 0);
    }

    void showingCallWithoutTemplateStartsFromANewScene()
    {
        InitJob(QStringLiteral("Title"), QString(), nullptr, nullptr);
        PrintJob job;
        // With no template the scene is a new 210 by 297 page named after the module, with no
        // elements.
        QCOMPARE(job.ReadResult(), TemplateRead::Empty);
        QCOMPARE(job.Scene().Width, 210.0);
        QCOMPARE(job.Scene().Height, 297.0);
        QCOMPARE(job.Scene().ToolList().Count(), 0);
        QCOMPARE(job.Scene().ModuleName, QStringLiteral("Title"));
        QVERIFY(job.Scene().WayName().isEmpty());
    }

    void showingCallReadsTheTemplateGivenToSetInit()
    {
        // The page width arrives as the string "100" and one item is listed, giving a 100-wide
        // scene with one element.
        InitJob(QStringLiteral("Title"),
                QStringLiteral(R"({"kovra_scene":{"v_PageWidth":"100"},"kovra_item":[{"v_itemtype":1}]})"), nullptr,
                nullptr);
        PrintJob job;
        QCOMPARE(job.ReadResult(), TemplateRead::Loaded);
        QCOMPARE(job.Scene().Width, 100.0);
        QCOMPARE(job.Scene().ToolList().Count(), 1);

        // Text that does not parse is Rejected, and the scene falls back to the same new page as
        // an empty template.
        InitJob(QStringLiteral("Title"), QStringLiteral("[broken"), nullptr, nullptr);
        PrintJob broken;
        QCOMPARE(broken.ReadResult(), TemplateRead::Rejected);
        QCOMPARE(broken.Scene().Width, 210.0);
        QCOMPARE(broken.Scene().ToolList().Count(), 0);
    }

    void saveHandsTheWholeTemplateToTheHostWithItsContext()
    {
        SavedTexts saved;
        InitJob(QStringLiteral("Title"), QString(), recordSave, &saved);
        PrintJob job;
        // AddTool takes ownership and returns a plain pointer to the element for further setup.
        TCustomTool* text = job.Scene().AddTool(std::make_unique<TptText>());
        // A character outside the basic plane reaches the host as four UTF-8 bytes.
        text->SetCaption(QString::fromUtf16(u"x\U00020000y"));
        job.SaveTemplate();
        job.SaveTemplate();
        // Each save calls the routine once with the unchanged context, and saving twice without
        // edits hands over identical text.
        QCOMPARE(saved.calls.size(), size_t(2));
        QCOMPARE(saved.calls[0].first, static_cast<void*>(&saved));
        QCOMPARE(saved.calls[0].second, saved.calls[1].second);
        const auto doc = nlohmann::json::parse(saved.calls[0].second);
        QCOMPARE(doc["v_module"].get<std::string>(), std::string("Title"));
        // U+20000 encodes in UTF-8 as F0 A0 80 80, so surrogate pairs must be joined before
        // encoding.
        QCOMPARE(doc["kovra_item"][0]["v_textCaption"].get<std::string>(), std::string("x\xF0\xA0\x80\x80y"));
    }

    void saveWithoutARoutineHandsTheTextNowhere()
    {
        // The context 0x1 is non-null but points nowhere, so the case fails with a fault if
        // anything uses it while no routine is set.
        InitJob(QStringLiteral("Title"), QString(), nullptr, reinterpret_cast<void*>(0x1));
        PrintJob job;
        job.SaveTemplate();  // must not call through the context
    }
};

// QTEST_MAIN creates the application object the modal preview needs and runs each private slot,
// with cleanup after each.
QTEST_MAIN(RegistryTest)
#include "test_printlib_registry.moc"
