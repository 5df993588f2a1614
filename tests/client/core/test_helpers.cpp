/*
 * Qt Test cases for the client's grid, JSON, date, number and layout helpers. Each case builds a
 * small StringGrid, RecordSet, widget tree or settings file, calls one helper and compares the
 * result with values worked out by hand. Data-driven cases pair a _data slot that adds rows with a
 * slot of the same name that fetches them, so column names and types must agree between the two.
 * initTestCase pins the font first, so text widths the tests measure with QFontMetrics match the
 * widths the helpers measure. A local inotify watcher counts how often the settings file is put in
 * place during the layout save.
 */
#include "core/formats.h"
#include "core/helpers.h"
#include "core/qtext.h"
#include "core/recordset.h"
#include "testsupport.h"

#include "common/inifile.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

// QTest runs each private slot as a test function, in declaration order; a slot ending in _data
// supplies rows to the slot without that suffix.
class TestHelpers : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test, so every width expectation below is measured in the same pinned
    // font face the helpers use.
    void initTestCase() { testsupport::pinFont(); }
    void lineItemsStopAtEmptyFirstColumnAndSkipEmptyTxt1_data();
    void lineItemsStopAtEmptyFirstColumnAndSkipEmptyTxt1();
    void lineItemsTakeOnlyVisibleColumnsInOrder();
    void columnSumStopsAtFirstEmptyCell_data();
    void columnSumStopsAtFirstEmptyCell();
    void jsonRowsFillGridByPosition();
    void jsonNullMemberIsAnError();
    void dataSetTakesMembersByNameAndTypes();
    void fitOnOneColumnGridLeavesThirtyFivePixels();
    void fitWidensFirstColumnToFillGrid();
    void autoSizeMeasuresTwelveRowsPlusFifteen();
    void docNoIsFourteenDigitsFromLocalTime();
    void timeStampCountsLocalTimeAsUtcMinusEightHours_data();
    void timeStampCountsLocalTimeAsUtcMinusEightHours();
    void namedControlSearchIsDepthFirstIgnoringAsciiCase();
    void datesUseFixedFormatsWhateverTheLocale();
    void gridLayoutRestoresOrderAndWidths();
    void gridLayoutKeepsTheGridsWidthForWidthsNoScreenShows();
    void selectedPopupItemIsPaintedInHighlightColour();
    void menuCursorStaysOnTheMenu();
};

// Row 0 is left for titles: data row r goes to grid row r+1, and column c gets keys[c] as its key,
// which StringGridToJson uses as the member name. A row shorter than keys leaves its remaining
// cells at the grid's default, and two data rows give a three-row grid.
static StringGrid lineGrid(const QList<QStringList>& rows, const QStringList& keys)
{
    StringGrid g;
    g.setColCount(keys.size());
    for (int c = 0; c < keys.size(); ++c)
        g.column(c).key = keys[c];
    g.setRowCount(rows.size() + 1);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            g.setCell(r + 1, c, rows[r][c]);
    return g;
}

void TestHelpers::lineItemsStopAtEmptyFirstColumnAndSkipEmptyTxt1_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("json");
    const QStringList numbered{"xh", "txt1", "txt2"};
    // The second row has an empty first column, so the export stops there and the third row is
    // never reached, even though it is filled.
    QTest::addRow("stop at empty column 0")
        << QList<QStringList>{{"1", "a", "x"}, {"", "b", "y"}, {"3", "c", "z"}} << numbered
        << R"([{"xh":"1","txt1":"a","txt2":"x"}])";
    // An empty txt1 drops only its own row; the scan goes on and keeps the row after it.
    QTest::addRow("skip empty txt1, keep later rows")
        << QList<QStringList>{{"1", "", "x"}, {"2", "b", "y"}} << numbered
        << R"([{"xh":"2","txt1":"b","txt2":"y"}])";
    // Here the first column is txt1 itself; both rows are non-empty there, so both are exported.
    QTest::addRow("txt1 in column 0") << QList<QStringList>{{"a", "1"}, {"b", "2"}} << QStringList{"txt1", "txt2"}
                                      << R"([{"txt1":"a","txt2":"1"},{"txt1":"b","txt2":"2"}])";
    // No data rows give an empty array, written as [] rather than null.
    QTest::addRow("no data rows") << QList<QStringList>{} << numbered << "[]";
    QTest::addRow("Chinese text") << QList<QStringList>{{"1", "苹果", "3"}} << numbered
                                  << R"([{"xh":"1","txt1":"苹果","txt2":"3"}])";
}

void TestHelpers::lineItemsStopAtEmptyFirstColumnAndSkipEmptyTxt1()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, keys);
    QFETCH(QString, json);
    StringGrid g = lineGrid(rows, keys);
    // Comparing dumped text also pins member order: xh comes before txt1, so the Json type keeps
    // column order instead of sorting names.
    QCOMPARE(QString::fromStdString(StringGridToJson(g).dump()), json);
}

void TestHelpers::lineItemsTakeOnlyVisibleColumnsInOrder()
{
    StringGrid g = lineGrid({{"1", "a", "hidden", "b"}}, {"xh", "txt1", "txt3", "txt2"});
    // With column 2 hidden its cell is left out, and txt2 follows txt1 in the object although a
    // hidden column sits between them.
    g.column(2).visible = false;
    QCOMPARE(QString::fromStdString(StringGridToJson(g).dump()), QStringLiteral(R"([{"xh":"1","txt1":"a","txt2":"b"}])"));
}

void TestHelpers::columnSumStopsAtFirstEmptyCell_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("sum");
    // Summing stops at the empty third cell: 1 + 2.5 = 3.5, and the 4 after it is never added.
    QTest::addRow("stops at empty") << QStringList{"1", "2.5", "", "4"} << "3.5";
    // The text x counts as 0, so 0 + 2 = 2.
    QTest::addRow("non-number counts 0") << QStringList{"x", "2"} << "2";
    QTest::addRow("no rows") << QStringList{} << "0";
    // Plain double addition of 0.1 and 0.2 prints as 0.30000000000000004 at full precision; this
    // row pins the result text to exactly 0.3.
    QTest::addRow("tenths add exactly") << QStringList{"0.1", "0.2"} << "0.3";
    QTest::addRow("negative") << QStringList{"-5", "2"} << "-3";
    // A comma is not a decimal separator: 1,5 counts as 0 like any non-number, leaving 1.
    QTest::addRow("comma is no number") << QStringList{"1,5", "1"} << "1";
}

void TestHelpers::columnSumStopsAtFirstEmptyCell()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, sum);
    StringGrid g;
    // Only column 1 is filled and column 0 stays empty in every row, so the stop rule must look at
    // the summed column itself; if it looked at column 0 every sum would be 0.
    g.setColCount(2);
    g.setRowCount(cells.size() + 1);
    for (int i = 0; i < cells.size(); ++i)
        g.setCell(i + 1, 1, cells[i]);
    QCOMPARE(SumGridColumn(g, 1), sum);
}

void TestHelpers::jsonRowsFillGridByPosition()
{
    // Each element becomes a row after header row 0, and the headers come from the first element's
    // member names in written order (b, a, c), so the parser must keep that order.
    const Json rows = Json::parse(R"([{"b":"x","a":1.5,"c":true},{"z":"y","q":2,"w":false}])");
    StringGrid g;
    JsonToStringGrid(g, rows);
    QCOMPARE(g.colCount(), 3);
    // Two elements plus the header row make three rows.
    QCOMPARE(g.rowCount(), 3);
    QCOMPARE(g.cell(0, 0), QStringLiteral("b"));
    QCOMPARE(g.cell(0, 1), QStringLiteral("a"));
    QCOMPARE(g.cell(1, 1), QStringLiteral("1.5"));
    // Booleans are written as True and False, with a capital first letter.
    QCOMPARE(g.cell(1, 2), QStringLiteral("True"));
    // The second element's members go by position, whatever their names.
    QCOMPARE(g.cell(2, 0), QStringLiteral("y"));
    QCOMPARE(g.cell(2, 1), QStringLiteral("2"));
    QCOMPARE(g.cell(2, 2), QStringLiteral("False"));

    // An empty array leaves the grid as it was: its two rows survive the call.
    StringGrid untouched;
    untouched.setRowCount(2);
    JsonToStringGrid(untouched, Json::array());
    QCOMPARE(untouched.rowCount(), 2);
}

void TestHelpers::jsonNullMemberIsAnError()
{
    StringGrid g;
    // A null member makes the conversion throw std::runtime_error instead of writing an empty
    // cell.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, JsonToStringGrid(g, Json::parse(R"([{"a":null}])")));
}

void TestHelpers::dataSetTakesMembersByNameAndTypes()
{
    RecordSet set;
    set.addField("id", RecordSet::FieldType::Integer);
    set.addField("f2", RecordSet::FieldType::String);
    set.addField("amount", RecordSet::FieldType::Float);
    // calc is added with the extra true flag; after loading it stays invalid even though the first
    // element carries a calc member.
    set.addField("calc", RecordSet::FieldType::String, true);
    // This old record must be gone after loading, since the set is refilled from the JSON alone.
    set.append({1, "old", 0.0, "c"});
    // Members are matched by field name rather than by position. The string "12.5" converts to the
    // Float field, and so does the integer 3.
    QVERIFY(JsonToDataSet(set, Json::parse(
        R"([{"f2":"甲","id":7,"amount":"12.5","calc":"no"},{"id":"x","amount":3,"other":1}])")));
    QCOMPARE(set.recordCount(), 2); // reopened: the old record is gone
    QCOMPARE(set.current(), 0);
    QCOMPARE(set.value(0, "id").toLongLong(), 7LL);
    QCOMPARE(set.value(0, "f2").toString(), QStringLiteral("甲"));
    QCOMPARE(set.value(0, "amount").toDouble(), 12.5);
    QVERIFY(!set.value(0, "calc").isValid());
    QVERIFY(!set.value(1, "id").isValid());   // conversion failed
    QVERIFY(!set.value(1, "f2").isValid());   // no such member
    QCOMPARE(set.value(1, "amount").toDouble(), 3.0);
}

void TestHelpers::fitOnOneColumnGridLeavesThirtyFivePixels()
{
    StringGrid g;
    g.setColCount(1);
    g.setWidth(500);
    FitGridColumns(g);
    // 500 - 35 = 465: a lone column takes the grid's whole width less 35 pixels.
    QCOMPARE(g.column(0).width, 465);
}

void TestHelpers::fitWidensFirstColumnToFillGrid()
{
    StringGrid g;
    g.setFont(QFont(testsupport::pinnedFamily(), 9));
    g.setColCount(2);
    g.setRowCount(2);
    g.column(0).title = "名称";
    g.column(1).title = "数量";
    g.setCell(1, 0, "  a  ");
    g.setCell(1, 1, "12345678901234567890");
    g.setWidth(600);
    FitGridColumns(g);
    QFontMetrics fm(g.font());
    // Column 1 gets its widest text plus 5 pixels; the blanks around the "a" in column 0 play no
    // part in this width.
    const int w1 = fm.horizontalAdvance("12345678901234567890") + 5;
    QCOMPARE(g.column(1).width, w1);
    // Column 0 is its title's width + 10, then widened by what is left of 600 - 35.
    QCOMPARE(g.column(0).width + g.column(1).width, 600 - 35);
}

void TestHelpers::autoSizeMeasuresTwelveRowsPlusFifteen()
{
    StringGrid g;
    g.setFont(QFont(testsupport::pinnedFamily(), 9));
    g.setColCount(1);
    g.setRowCount(14);
    g.setCell(0, 0, "t");
    g.setCell(5, 0, "medium text");
    // Row 13 lies past the twelve measured rows (0 to 11), so this longer text must not widen the
    // column.
    g.setCell(13, 0, "a very very very long text beyond row eleven");
    AutoSizeGridColumns(g);
    // The widest measured text, "medium text", plus 15 pixels; row 0's "t" is narrower.
    QCOMPARE(g.column(0).width, QFontMetrics(g.font()).horizontalAdvance("medium text") + 15);
}

void TestHelpers::docNoIsFourteenDigitsFromLocalTime()
{
    // 2026-03-04 05:06:07 gives the prefix yyMMddhhmmss = 260304050607, followed by a two-digit
    // tail.
    const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Repeated calls sample the varying tail; every sample must lie between 10 and 98, so the
    // number always has exactly 14 digits.
    for (int i = 0; i < 200; ++i) {
        const QString no = NewDocNoAt(at);
        QCOMPARE(no.size(), 14);
        QVERIFY(no.startsWith("260304050607"));
        const int tail = no.mid(12).toInt();
        QVERIFY(tail >= 10 && tail <= 98);
    }
    static const QRegularExpression digits("^[0-9]{14}$");
    // NewDocNo uses the current time, so only its shape can be checked.
    QVERIFY(digits.match(NewDocNo()).hasMatch());
}

void TestHelpers::timeStampCountsLocalTimeAsUtcMinusEightHours_data()
{
    QTest::addColumn<QByteArray>("zone");
    // The zones cover a positive, zero, negative and quarter-hour offset, and New York is on
    // daylight time in July; the expected stamp is the same for each.
    QTest::addRow("Shanghai") << QByteArray("Asia/Shanghai");
    QTest::addRow("UTC") << QByteArray("UTC");
    QTest::addRow("New York") << QByteArray("America/New_York");
    QTest::addRow("Kathmandu") << QByteArray("Asia/Kathmandu");
}

void TestHelpers::timeStampCountsLocalTimeAsUtcMinusEightHours()
{
    QFETCH(QByteArray, zone);
    const QDate day(2026, 7, 1);
    const QDateTime eightLocal(day, QTime(8, 0), QTimeZone(zone));
    const QDateTime midnightUtc(day, QTime(0, 0), Qt::UTC);
    // The stamp subtracts 8 hours from the local wall clock and reads the result as UTC: 08:00
    // gives 00:00 UTC on 2026-07-01, whatever the zone.
    QCOMPARE(ApiTimeStampAt(eightLocal), QString::number(midnightUtc.toSecsSinceEpoch()));
}

void TestHelpers::namedControlSearchIsDepthFirstIgnoringAsciiCase()
{
    QWidget root;
    auto* box = new QGroupBox(&root);
    auto* panel = new QWidget(box);
    auto* nested = new QLineEdit(panel);
    nested->setObjectName("edt_f3");
    auto* later = new QLineEdit(&root);
    later->setObjectName("EDT_F3");
    auto* other = new QLabel(&root);
    other->setObjectName("lab_f1");
    // nested sits two levels down under the group box, yet it is found before later, a direct
    // child added afterwards. The search goes down into each child before moving to the next, and
    // "Edt_F3" matches both spellings.
    QCOMPARE(FindNamedControl(&root, "Edt_F3"), nested);
    QCOMPARE(FindNamedControl(&root, "lab_f1"), other);
    QCOMPARE(FindNamedControl(&root, "nothing"), nullptr);
    // A null root yields null rather than a crash.
    QCOMPARE(FindNamedControl(nullptr, "x"), nullptr);
}

void TestHelpers::datesUseFixedFormatsWhateverTheLocale()
{
    // The German default locale is set before ApplyDateFormats, so any dependence on the default
    // locale would show in the texts below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ApplyDateFormats();
    QCOMPARE(formats::dateToText(QDate(2026, 1, 9)), QStringLiteral("2026-01-09"));
    QCOMPARE(formats::timeToText(QTime(7, 5, 3)), QStringLiteral("07:05:03"));
    QCOMPARE(formats::textToDate("2026-12-31"), QDate(2026, 12, 31));
    // Only the fixed yyyy-MM-dd form parses; a German-style date is rejected.
    QVERIFY(!formats::textToDate("31.12.2026").isValid());
    // Restores the C locale so the tests that follow run under the usual default.
    QLocale::setDefault(QLocale::c());
}

namespace {
// Counts the files of a folder written in place: the settings files are written beside and renamed
// over the old one.
class FilesPutInPlace {
public:
    // IN_NONBLOCK makes read return -1 once the queue is empty, which ends count's loop. If
    // inotify_init1 fails, fd_ stays negative and count returns the current total without reading.
    explicit FilesPutInPlace(const QString& dir) : fd_(inotify_init1(IN_NONBLOCK))
    {
        // IN_MOVED_TO catches a rename over the old file and IN_CLOSE_WRITE a write made straight
        // to it; each counts as one file put in place.
        if (fd_ >= 0)
            inotify_add_watch(fd_, QFile::encodeName(dir).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FilesPutInPlace()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FilesPutInPlace(const FilesPutInPlace&) = delete;
    FilesPutInPlace& operator=(const FilesPutInPlace&) = delete;
    // Renames onto `name` and writes of `name` itself since the watch began (the kernel records
    // them as they happen).
    int count(const char* name)
    {
        // alignas keeps every event header suitably aligned for the reinterpret_cast below.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            // Reads until nothing is queued; count_ keeps its total across calls, and events
            // already read are not seen again.
            const ssize_t n = fd_ >= 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
            if (n <= 0)
                return count_;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // len is 0 for events on the watched folder itself. The name is NUL-padded to len
                // bytes, so strcmp stops at its real end.
                if (e->len > 0 && std::strcmp(e->name, name) == 0)
                    ++count_;
                // Each record is the fixed header followed by len bytes of name.
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    int fd_;
    int count_ = 0;
};
} // namespace

void TestHelpers::gridLayoutRestoresOrderAndWidths()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("gridset");
    QFile before(file);
    QVERIFY(before.open(QIODevice::WriteOnly));
    // Each value reads visual position, width (col2=0,140 below is a column moved to the front,
    // 140 wide). col9 names a column the view lacks, and listm2 belongs to another grid; the save
    // must drop col9 and leave listm2 as it is.
    before.write("[listm1]\ncol0=2,60\ncol9=9,90\n[listm2]\ncol0=0,70\n");
    before.close();
    QStandardItemModel model(1, 3);
    QTableView saved;
    saved.setModel(&model);
    saved.horizontalHeader()->resizeSection(0, 80);
    saved.horizontalHeader()->resizeSection(2, 140);
    // Logical column 2 moves to visual position 0, so it is saved as 0,140.
    saved.horizontalHeader()->moveSection(2, 0);
    // The whole layout goes to the disk in one write, and replaces the section's old keys.
    FilesPutInPlace writes(dir.path());
    // Exactly one event for gridset means the whole layout reached the disk at once.
    GridLayout(&saved, "listm1", false, file);
    QCOMPARE(writes.count("gridset"), 1);
    IniFile written(qtext::utf8(file));
    QVERIFY(!written.valueExists("listm1", "col9"));
    QCOMPARE(written.readString("listm1", "col2"), std::string("0,140"));
    QCOMPARE(written.readString("listm2", "col0"), std::string("0,70"));

    QTableView restored;
    restored.setModel(&model);
    GridLayout(&restored, "listm1", true, file);
    // Loading restores the saved order and both saved widths.
    QCOMPARE(restored.horizontalHeader()->visualIndex(2), 0);
    QCOMPARE(restored.horizontalHeader()->sectionSize(2), 140);
    QCOMPARE(restored.horizontalHeader()->sectionSize(0), 80);

    QTableView fresh;
    fresh.setModel(&model);
    // A section with no entries leaves the default column order.
    GridLayout(&fresh, "other", true, file);
    QCOMPARE(fresh.horizontalHeader()->visualIndex(2), 2);
}

void TestHelpers::gridLayoutKeepsTheGridsWidthForWidthsNoScreenShows()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("gridset");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Widths of int max, -40 and 10001 are refused, and those columns keep their own width; 10000
    // and 120 are applied as they are.
    f.write("[listm1]\ncol0=0,2147483647\ncol1=1,-40\ncol2=2,10001\ncol3=3,10000\ncol4=4,120\n");
    f.close();
    QStandardItemModel model(1, 5);
    QTableView grid;
    grid.setModel(&model);
    // The view's default section width, read before loading, is what each refused width falls back
    // to.
    const int own = grid.horizontalHeader()->sectionSize(0);
    GridLayout(&grid, "listm1", true, file);
    // 10000 is the largest width accepted; 10001 already falls back.
    const QList<int> widths{own, own, own, 10000, 120};
    for (int c = 0; c < widths.size(); ++c)
        QCOMPARE(grid.horizontalHeader()->sectionSize(c), widths[c]);
}

void TestHelpers::selectedPopupItemIsPaintedInHighlightColour()
{
    QImage img(100, 30, QImage::Format_RGB32);
    QPainter p(&img);
    // The item fills the whole image, so pixel (1,1) shows the item background: one colour when
    // selected, another when not.
    DrawPopupMenuItem(&p, img.rect(), "删除", true, 9);
    p.end();
    QCOMPARE(img.pixelColor(1, 1), QColor(0x64, 0x95, 0xED));
    QImage plain(100, 30, QImage::Format_RGB32);
    QPainter q(&plain);
    DrawPopupMenuItem(&q, plain.rect(), "删除", false, 9);
    q.end();
    QCOMPARE(plain.pixelColor(1, 1), QColor(0xFD, 0xFD, 0xF4));
}

void TestHelpers::menuCursorStaysOnTheMenu()
{
    // Painting the selected item leaves the program's cursor alone, before and after the menu.
    QImage img(100, 30, QImage::Format_RGB32);
    QPainter p(&img);
    DrawPopupMenuItem(&p, img.rect(), "删除", true, 9);
    p.end();
    // Painting alone sets no application override cursor.
    QVERIFY(!QApplication::overrideCursor());
    {
        QWidget owner;
        auto* menu = new QMenu(&owner);
        // setStyle does not take ownership; parenting the style to the menu deletes it with the
        // menu, which owner deletes at the end of the block.
        auto* style = new PopupMenuStyle(9);
        style->setParent(menu);
        menu->setStyle(style);
        menu->addAction("删除");
        menu->popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // The pointing hand is set on the menu widget alone while its owner keeps the arrow, so
        // leaving the menu brings back the normal cursor.
        QCOMPARE(menu->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(owner.cursor().shape(), Qt::ArrowCursor);
        // Activating the item and repainting draws it as selected through the style; the override
        // cursor stack must still be empty once the menu closes.
        menu->setActiveAction(menu->actions().value(0));
        menu->repaint();
        menu->close();
        QVERIFY(!QApplication::overrideCursor());
    }
}

// QTEST_MAIN creates the QApplication that the widget and painting tests need, then runs the
// slots.
QTEST_MAIN(TestHelpers)
#include "test_helpers.moc"
