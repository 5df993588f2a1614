// The spreadsheet import of one-part documents against the real web service: rows read from a
// file, checked, sent in pages of 50 and removed from the grid only once stored, so that a
// failure on any page leaves exactly the unsent rows for a second attempt.
#include "cannedserver.h"
#include "clientrequests.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/recordsetmodel.h"
#include "core/sysmain.h"
#include "core/webrequest.h"
#include "documents/excel/excel.h"
#include "documents/excel/oneimport.h"
#include "sheetreader.h"
#include "serviceprocess.h"
#include "testsupport.h"


#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace sheettest;

// Test class for the one-part import window. A single service process, a temporary directory and
// one Tf_data live for the whole run. Message boxes are captured into shown_ and every file dialog
// answers with answer_, so each test drives the window only by its click methods and then reads
// what was said.
class TestOneImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void datesAreCheckedAsWrittenDays_data();
    void datesAreCheckedAsWrittenDays();
    void hundredTwentyRowsGoOutInThreePagesWithTheirValues();
    void fiveHundredRowsAreTenPagesAndOneMoreIsRefused();
    void aBadDateNamesItsRowAndSendsNothingUntilTheRowIsGone();
    void aRefusedSecondPageKeepsItsRowsForOneRetry();
    void aPageThatIsNotANumberStopsWithTheStoredCount();
    void withoutRightFourTheClientAndTheServiceRefuse();
    void textsLongerThanTheirFieldNameRowAndColumn_data();
    void textsLongerThanTheirFieldNameRowAndColumn();
    void closingWhileSendingStopsAfterThePageOnItsWay_data();
    void closingWhileSendingStopsAfterThePageOnItsWay();
    void filesOfOtherWritersImportEveryRow_data();
    void filesOfOtherWritersImportEveryRow();
    void templateOffersTheVisibleTitles();
    void whatTheFileLeavesOutIsSaidBeforeSending();
    void columnsKeepTheirWidthsWhenTheWindowShrinksAndGrowsAgain();

private:
    // Sends a request straight to the service, without the window. An empty result is what the
    // rights test reads as the service refusing.
    std::optional<Json> call(const QStringList& params, const QString& token);
    // Runs SQL directly on the service's database file. It is used both to count and read stored
    // documents and to plant or drop triggers; statements that return no rows give an empty list.
    QStringList query(const QString& sql) const;
    // On an empty result, value(0) is an empty QString whose toInt() is 0, so a failed query also
    // reads as no documents.
    int documents() const { return query("select count(*) from document").value(0).toInt(); }
    // Builds the window over the shared data and waits up to ten seconds for templateApplied, so
    // the grid has its module columns before any file is read.
    std::unique_ptr<TF_editoneimp> openWindow();
    // Reads a spreadsheet through the window's own open-file path, with the dialog answered by the
    // hook.
    void readFile(TF_editoneimp& w, const QString& path);
    // Starts an import and returns once it has finished, whether it was refused or sent.
    void importAndWait(TF_editoneimp& w);
    QString writeRows(int rows, int badDateRow = 0);

    // Started once in initTestCase; apiUrl() and databasePath() point every test at this same
    // process.
    testsupport::ServiceProcess service_;
    QTemporaryDir dir_;
    // Created in initTestCase on the temporary directory; init() resets its Sys() fields before
    // every test.
    std::unique_ptr<Tf_data> data_;
    // Every message-box text in the order shown; init() clears it, and tests clear it again
    // between steps.
    QStringList shown_;
    QString adminToken_, clerkToken_;
    QString module_;
    // The path the file dialog hook returns, for both opening and saving.
    QString answer_;
};

std::optional<Json> TestOneImport::call(const QStringList& params, const QString& token)
{
    return testsupport::callService(service_.apiUrl(), params, token);
}

QStringList TestOneImport::query(const QString& sql) const
{
    return testsupport::sqliteRows(service_.databasePath(), sql);
}

std::unique_ptr<TF_editoneimp> TestOneImport::openWindow()
{
    auto w = std::make_unique<TF_editoneimp>(*data_);
    QSignalSpy applied(w.get(), &TF_editoneimp::templateApplied);
    applied.wait(10000);
    return w;
}

void TestOneImport::readFile(TF_editoneimp& w, const QString& path)
{
    // answer_ must be set before the click, because OpenFileClick asks the hook installed in
    // initTestCase, and the hook returns whatever answer_ holds at that moment.
    answer_ = path;
    w.OpenFileClick();
}

void TestOneImport::importAndWait(TF_editoneimp& w)
{
    // The spy is made before the click so that a sendingEnded emitted during ImportClick itself is
    // still recorded.
    QSignalSpy ended(&w, &TF_editoneimp::sendingEnded);
    w.ImportClick();
    // Sending() is false when the import is refused before any page leaves (row limit, bad date,
    // too-long text, missing right), so there is then nothing to wait for.
    if (w.Sending())
        QVERIFY(ended.wait(30000));
    // Lets outstanding requests finish before the test reads the database.
    testsupport::waitForRequests();
}

// A file with the module's titles and `rows` rows; `badDateRow` (counted from 1) gets a date
// in another form.
QString TestOneImport::writeRows(int rows, int badDateRow)
{
    // Only three titles: date, person and amount. The other template columns stay empty in these
    // files.
    sheets::Table t{{QStringLiteral("日期"), QStringLiteral("报销人"), QStringLiteral("金额")}};
    // Row i gets day i % 28 + 1. For example, row 37 gives 37 % 28 + 1 = 10, so as the bad row it
    // reads "2020/3/10", which is the text the bad-date test expects in its message.
    for (int i = 1; i <= rows; ++i)
        t.push_back({i == badDateRow ? QStringLiteral("2020/3/%1").arg(i % 28 + 1)
                                     : QStringLiteral("2020-03-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                     QStringLiteral("第%1行").arg(i), QString::number(i)});
    // The name depends only on rows and badDateRow, and an existing file is reused. writeRows(120)
    // therefore writes once and is shared by later tests, and writeRows(120) and writeRows(120, 0)
    // are the same file.
    const QString path = dir_.filePath(QStringLiteral("rows%1_%2.xlsx").arg(rows).arg(badDateRow));
    if (!QFile::exists(path))
        sheets::WriteSheet(path, QStringLiteral("导入"), t);
    return path;
}

void TestOneImport::initTestCase()
{
    testsupport::pinFont();
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    // Each text is recorded and true is returned. That answers confirmations such as the delete
    // prompt as accepted, which is why the row count falls to 119 after DeleteRowClick.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
    excel::SetFileDialogHook([this](const excel::FileRequest&) { return answer_; });
    // Made after both hooks are in place, on the same temporary directory that writeRows fills.
    data_ = std::make_unique<Tf_data>(dir_.path());
    data_->Sys().ApiUrl = service_.apiUrl();
    // A clerk with every right but the import.
    adminToken_ = testsupport::signUpShopWithClerk(service_.apiUrl(), "0,2");
    QVERIFY(!adminToken_.isEmpty());
    // A copy of the gallery template whose id is used as the module in every test; an empty id
    // stops the run here.
    module_ = testsupport::copyGalleryTemplate(service_.apiUrl(), adminToken_, "one", "shop01,clerk01,");
    QVERIFY(!module_.isEmpty());
    clerkToken_ = testsupport::signInToken(service_.apiUrl(), "clerk01", "secret2");
    QVERIFY(!clerkToken_.isEmpty());
}

void TestOneImport::init()
{
    // Every field is reset because tests change them: the URL to a canned or closed server, the
    // token to the clerk's, and the rights to ones without 4.
    data_->Sys().ApiUrl = service_.apiUrl();
    data_->Sys().Token = adminToken_;
    data_->Sys().SUser = "shop01";
    data_->Sys().SName = QStringLiteral("店主");
    data_->Sys().ModuleId = module_;
    data_->Sys().ModuleTitle = QStringLiteral("费用报销单");
    data_->Sys().SetRightsText("99,0,1,2,3,4");
    shown_.clear();
    // Clears the stored documents, so documents() counts only what the current test imported.
    query("delete from document");
}

// Only year-month-day with four, two and two digits that name a real day passes. 2020-02-29 exists
// and passes, 2018-02-30 does not, and a trailing time fails.
void TestOneImport::datesAreCheckedAsWrittenDays_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addRow("day") << "2018-08-18" << true;
    QTest::addRow("leap day") << "2020-02-29" << true;
    QTest::addRow("no leading zero") << "2018-8-18" << false;
    QTest::addRow("slashes") << "2018/08/18" << false;
    QTest::addRow("two-digit year") << "18-08-18" << false;
    QTest::addRow("no such day") << "2018-02-30" << false;
    QTest::addRow("empty") << "" << false;
    QTest::addRow("time after") << "2018-08-18 10:00" << false;
}

void TestOneImport::datesAreCheckedAsWrittenDays()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QCOMPARE(oneimport::IsYmdDate(text), ok);
}

void TestOneImport::hundredTwentyRowsGoOutInThreePagesWithTheirValues()
{
    auto w = openWindow();
    QCOMPARE(w->Grid()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("日期"));
    // Column index 9 is f10; it is hidden and, as checked below, never sent.
    QVERIFY(w->Grid()->isColumnHidden(9));  // f10 "备用10"
    readFile(*w, Fixture(QStringLiteral("one_import_120.xlsx")));
    // lab_sum holds the number of rows read.
    QCOMPARE(w->findChild<QLabel*>("lab_sum")->text(), QStringLiteral("120"));
    w->resize(1400, 800);
    w->show();
    testsupport::saveShot(w.get(), "oneimport-120-rows");
    // The window with the rows read, at the designed size and three quarters of it.
    const QImage full = w->grab().toImage();
    QVERIFY(!full.isNull());
    w->resize(1050, 600);
    testsupport::saveShot(w.get(), "oneimport-120-rows-075");

    importAndWait(*w);
    // Pages are named by the running multiple of 50: 120 rows give "50", "100", "150", and the
    // third carries only the last 20 rows. The fjzb count of 20 below confirms that.
    QCOMPARE(w->SentPages(), (QStringList{"50", "100", "150"}));
    QCOMPARE(shown_, QStringList{QStringLiteral("导入成功")});
    QCOMPARE(w->result(), int(QDialog::Accepted));
    // After full success the grid is empty and the dialog is accepted.
    QCOMPARE(w->Rows().recordCount(), 0);
    QCOMPARE(documents(), 120);
    // f10 is empty because its column was hidden; fuser comes from Sys().SUser set in init().
    QCOMPARE(query("select f1 || '|' || f3 || '|' || f2 || '|' || f4 || '|' || f6 || '|' || f10 || '|' || f21 || '|' || fuser"
                   " from document where f2 = '第7行'"),
             QStringList{QStringLiteral("2020-08-08|DH0007|第7行|销售部|10.5||出差7|shop01")});
    // Every record carried the module and the user's name; the hidden column was not sent.
    QVERIFY(w->LastPage().contains("\"fjzb\":\"" + module_ + "\""));
    QVERIFY(w->LastPage().contains(QStringLiteral("\"fname\":\"店主\"")));
    QCOMPARE(w->LastPage().count(QStringLiteral("\"fjzb\"")), 20);
    // Neither the f10 key nor the text of the hidden column appears in the last page.
    QVERIFY(!w->LastPage().contains(QStringLiteral("\"f10\"")));
    QVERIFY(!w->LastPage().contains(QStringLiteral("不该发送")));
}

void TestOneImport::fiveHundredRowsAreTenPagesAndOneMoreIsRefused()
{
    auto w = openWindow();
    readFile(*w, writeRows(501));
    importAndWait(*w);
    // 501 rows are refused before any page leaves, so the limit is 500 per import.
    QCOMPARE(shown_, QStringList{QStringLiteral("你的网速不给力，一次最多导入500条\r\n请分批导入！")});
    QVERIFY(w->SentPages().isEmpty());
    QCOMPARE(documents(), 0);

    shown_.clear();
    // Reading a second file into the same window replaces the 501 rows; the count is 500, not
    // 1001.
    readFile(*w, writeRows(500));
    QCOMPARE(w->Rows().recordCount(), 500);
    importAndWait(*w);
    // 500 / 50 gives exactly ten pages, the last named "500".
    QCOMPARE(w->SentPages().size(), 10);
    QCOMPARE(w->SentPages().last(), QStringLiteral("500"));
    QCOMPARE(shown_, QStringList{QStringLiteral("导入成功")});
    QCOMPARE(documents(), 500);
}

void TestOneImport::aBadDateNamesItsRowAndSendsNothingUntilTheRowIsGone()
{
    auto w = openWindow();
    readFile(*w, writeRows(120, 37));
    importAndWait(*w);
    // The whole set is checked before the first page. A bad date on row 37, which belongs to the
    // first page, still stops everything.
    QCOMPARE(shown_, QStringList{oneimport::RowDateMessage(37, QStringLiteral("2020/3/10"))});
    QVERIFY(shown_.first().startsWith(QStringLiteral("第（37）行，日期列不是日期格式【2020/3/10】")));
    // currentIndex is zero-based, so row 37 of the message is grid row 36; the grid selects the
    // offending row.
    QCOMPARE(w->Grid()->currentIndex().row(), 36);
    QVERIFY(w->SentPages().isEmpty());
    QCOMPARE(documents(), 0);
    QCOMPARE(w->Rows().recordCount(), 120);

    // The user deletes the row and tries again: every other row is stored once.
    shown_.clear();
    // Deletes the selected row, which is row 37, selected by the check above.
    w->DeleteRowClick();
    QCOMPARE(shown_, QStringList{QStringLiteral("是否确认删除所选记录？")});
    QCOMPARE(w->findChild<QLabel*>("lab_sum")->text(), QStringLiteral("119"));
    shown_.clear();
    importAndWait(*w);
    QCOMPARE(shown_, QStringList{QStringLiteral("导入成功")});
    QCOMPARE(documents(), 119);
    QCOMPARE(query("select count(*) from document where f2 = '第37行'"), QStringList{"0"});
}

void TestOneImport::aRefusedSecondPageKeepsItsRowsForOneRetry()
{
    auto w = openWindow();
    readFile(*w, Fixture(QStringLiteral("one_import_120.xlsx")));
    // The store refuses any document of row 60, so the second page fails as a whole.
    query("create trigger refuse_60 before insert on document when new.f2 = '第60行' "
          "begin select raise(abort, 'refused'); end;");
    importAndWait(*w);
    // The trigger is dropped after the import has finished, so the retry below stores everything.
    query("drop trigger refuse_60");
    QCOMPARE(w->SentPages(), (QStringList{"50", "100"}));
    QCOMPARE(documents(), 50);
    // 120 - 50 = 70 rows stay, in order; the first left is row 51, the first row of the failed
    // page.
    QCOMPARE(w->Rows().recordCount(), 70);
    QCOMPARE(w->Rows().value(0, "f2").toString(), QStringLiteral("第51行"));
    QCOMPARE(shown_.size(), 2);  // the service's message, then what was stored
    QCOMPARE(shown_.last(), QStringLiteral("导入没有完成：已导入50条，还有70条留在表格里，请检查后重新导入"));
    // After a failure the window and the last-page button are enabled again, so the user can
    // retry.
    QVERIFY(w->isEnabled() && w->findChild<QPushButton*>("btn_weiye")->isEnabled());

    shown_.clear();
    importAndWait(*w);
    QCOMPARE(shown_, QStringList{QStringLiteral("导入成功")});
    QCOMPARE(documents(), 120);
    // Distinct f2 equals the total, so no row of the first page was stored twice by the retry.
    QCOMPARE(query("select count(distinct f2) from document"), QStringList{"120"});

    // The service gone: nothing is lost either.
    auto again = openWindow();
    readFile(*again, writeRows(30));
    shown_.clear();
    data_->Sys().ApiUrl = testsupport::closedLoopbackUrl();
    importAndWait(*again);
    QCOMPARE(again->Rows().recordCount(), 30);
    QCOMPARE(shown_.last(), QStringLiteral("导入没有完成：已导入0条，还有30条留在表格里，请检查后重新导入"));
}

void TestOneImport::aPageThatIsNotANumberStopsWithTheStoredCount()
{
    auto w = openWindow();
    readFile(*w, writeRows(120));
    // Every request gets this same canned reply, which carries a page value of "100".
    CannedServer canned(CannedServer::http(
        200, R"({"ret":"200","data":{"code":"200","msg":"addok","page":"100"}})"));
    data_->Sys().ApiUrl = canned.url();
    importAndWait(*w);
    // After that reply only the first page has gone out. Its 50 rows count as stored and leave the
    // grid, 70 remain, and the dialog is not accepted.
    QCOMPARE(w->SentPages(), QStringList{"50"});
    QCOMPARE(w->Rows().recordCount(), 70);
    QCOMPARE(shown_.size(), 1);
    QVERIFY(shown_.first().endsWith(QStringLiteral("已导入50条，还有70条留在表格里，请检查后重新导入")));
    QVERIFY(w->result() != int(QDialog::Accepted));
}

void TestOneImport::withoutRightFourTheClientAndTheServiceRefuse()
{
    const QString refused = QStringLiteral("你没有【Excel数据导入权限】，请联系您的账本管理员分配权限。");
    auto w = openWindow();
    readFile(*w, writeRows(3));
    // The rights lose 4 and the token becomes the clerk's, whom initTestCase signed up without the
    // import right. The window refuses before sending.
    data_->Sys().SetRightsText("0,2");
    data_->Sys().Token = clerkToken_;
    importAndWait(*w);
    QCOMPARE(shown_, QStringList{refused});
    QVERIFY(w->SentPages().isEmpty());

    // The service holds the same line when a client does not.
    const std::optional<Json> direct = call({"s=wdanone.danexcel", "page=50",
                                             "jdata=[{\"f1\":\"2020-01-01\",\"fjzb\":\"" + module_ + "\",\"fname\":\"x\"}]"},
                                            clerkToken_);
    QVERIFY(!direct);
    QVERIFY(shown_.contains(refused));
    QCOMPARE(documents(), 0);
}

void TestOneImport::templateOffersTheVisibleTitles()
{
    auto w = openWindow();
    answer_ = dir_.filePath(QStringLiteral("模板.xlsx"));
    // Exporting before a file is read only says there is no data and writes no file at answer_.
    w->ExportTemplateClick();  // before a file is read the set is closed
    QCOMPARE(shown_, QStringList{QStringLiteral("没有数据可以导出")});
    QVERIFY(!QFile::exists(answer_));
    // TemplateClick writes to the same answer_ path; the file holds a single row of the grid's
    // visible titles in column order, without the hidden f10.
    w->TemplateClick();
    // The file is read back by an outside reader rather than by this program's own code.
    const ReadBack back = ReadWithPython(answer_);
    QVERIFY2(back.ok, qPrintable(back.error));
    QCOMPARE(back.rows.size(), 1);
    QCOMPARE(back.rows.first(), (QStringList{QStringLiteral("日期"), QStringLiteral("单号"), QStringLiteral("报销人"),
                                             QStringLiteral("部门"), QStringLiteral("费用类别"), QStringLiteral("金额"),
                                             QStringLiteral("支付方式"), QStringLiteral("审批人"), QStringLiteral("经手人"),
                                             QStringLiteral("事由"), QStringLiteral("备注")}));
}

// A file another writer made after a field was renamed: its old column and a column of formulas
// saved without their results (as openpyxl saves them) match no field, and a row without its
// first two cells is skipped. The rows import; the window says what they leave out before ②.
void TestOneImport::whatTheFileLeavesOutIsSaidBeforeSending()
{
    const QString path = dir_.filePath(QStringLiteral("renamed.xlsx"));
    QProcess python;
    // With -c, the argument after the script becomes sys.argv[1], so the workbook is saved at
    // path.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"PY(
import sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["日期", "单号", "报销人", "金额", "经办人", "小计"])
ws.append(["2020-03-01", "DH1", "张三", "10", "李四", "=D2*2"])
ws.append([None, None, "王五", "20", "周八", "=D3*2"])
ws.append(["2020-03-02", "DH2", "赵六", "30", "钱七", "=D4*2"])
wb.save(sys.argv[1])
)PY"), path});
    QVERIFY(python.waitForFinished(60000));
    // A failing script fails the test with Python's error output as the message.
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());

    auto w = openWindow();
    w->resize(1220, 664);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    readFile(*w, path);
    QCOMPARE(shown_, QStringList());
    // Three data rows minus the one lacking its first two cells gives 2.
    QCOMPARE(w->findChild<QLabel*>("lab_sum")->text(), QStringLiteral("2"));
    auto* said = w->findChild<QLabel*>("lab_leftout");
    QVERIFY(said);
    // The tooltip holds the same full text as the label: the two unmatched titles and a
    // skipped-row count of 1.
    const QString full = QStringLiteral("未导入的列：经办人、小计　跳过空行：1");
    QCOMPARE(said->toolTip(), full);
    // Whole at every scale, clear of the count, in the place of the hint it makes concrete.
    const auto* hint = w->findChild<QLabel*>("Label1");
    const auto* records = w->findChild<QLabel*>("lab_tiao");
    // While something was left out, the general hint Label1 is hidden and lab_leftout takes its
    // place.
    QVERIFY(!hint->isVisible());
    // The three sizes are 75%, 100% and 150% of 1220x664. At each one the text must fit the
    // label's width, start after the end of the record count's text, and end inside the window.
    for (const auto& [size, name] : {std::pair{QSize(915, 498), "075"}, {QSize(1220, 664), "100"}, {QSize(1830, 996), "150"}}) {
        w->resize(size);
        QVERIFY(said->isVisible());
        QCOMPARE(said->text(), full);
        QVERIFY(said->fontMetrics().horizontalAdvance(full) <= said->width());
        QVERIFY(said->x() >= records->x() + records->fontMetrics().horizontalAdvance(records->text()));
        QVERIFY(said->geometry().right() < w->width());
        testsupport::saveShot(w.get(), QStringLiteral("oneimport-leftout-") + QString::fromLatin1(name));
    }

    importAndWait(*w);
    QCOMPARE(shown_, QStringList{QStringLiteral("导入成功")});
    // Ordered by f3, only the two complete rows were stored, with no value from the unmatched
    // columns.
    QCOMPARE(query("select f1 || '|' || f3 || '|' || f2 || '|' || f6 from document order by f3"),
             (QStringList{QStringLiteral("2020-03-01|DH1|张三|10"), QStringLiteral("2020-03-02|DH2|赵六|30")}));

    // A file that leaves nothing out says nothing, and the hint is back.
    auto again = openWindow();
    readFile(*again, writeRows(3));
    // isVisibleTo is used because this window is never shown; isVisible() would be false whatever
    // the layout.
    QVERIFY(!again->findChild<QLabel*>("lab_leftout")->isVisibleTo(again.get()));
    QVERIFY(again->findChild<QLabel*>("Label1")->isVisibleTo(again.get()));
}

// Columns widened to what was read and one narrowed by hand come back as they were when the
// window is made smaller and then as large as before.
void TestOneImport::columnsKeepTheirWidthsWhenTheWindowShrinksAndGrowsAgain()
{
    auto w = openWindow();
    w->resize(1400, 800);
    w->show();
    readFile(*w, Fixture(QStringLiteral("one_import_120.xlsx")));
    QHeaderView* header = w->Grid()->horizontalHeader();
    // logicalIndex maps the visual position 1 to its column, which is narrowed by hand to 60
    // pixels.
    header->resizeSection(header->logicalIndex(1), 60);
    const auto widths = [&] {
        QList<int> list;
        for (int c = 0; c < header->count(); ++c)
            list << (w->Grid()->isColumnHidden(c) ? -1 : header->sectionSize(c));
        return list;
    };
    const QList<int> before = widths();
    w->resize(900, 520);
    // The shrink must change some width; otherwise the equality after growing back would prove
    // nothing.
    QCOMPARE_NE(widths(), before);
    w->resize(1400, 800);
    QCOMPARE(widths(), before);
    // Back at the size the window's layout was recorded at as well.
    const QSize designed(1220, 664);
    w->resize(designed);
    const QList<int> atDesigned = widths();
    // The same round trip starting from 1220x664, through a smaller size, must also restore every
    // width.
    w->resize(700, 400);
    w->resize(designed);
    QCOMPARE(widths(), atDesigned);
}

void TestOneImport::textsLongerThanTheirFieldNameRowAndColumn_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // A non-zero value is the limit expected in the message; 200 for the person column and 600 for
    // the memo column.
    QTest::addColumn<int>("most");  // 0: accepted
    const QString apple = QStringLiteral("\U0001F34E");
    QTest::addRow("line field at its size") << QStringLiteral("报销人") << QString(200, QChar(u'长')) << 0;
    QTest::addRow("line field one more") << QStringLiteral("报销人") << QString(201, QChar(u'长')) << 200;
    // 260 characters still report the column's limit of 200.
    QTest::addRow("past what the service takes") << QStringLiteral("报销人") << QString(260, QChar(u'x')) << 200;
    // Each apple is two UTF-16 units, so this text has 400 QChars but 200 characters, and it is
    // accepted.
    QTest::addRow("pairs of surrogates count once") << QStringLiteral("报销人") << apple.repeated(200) << 0;
    QTest::addRow("memo field at its size") << QStringLiteral("事由") << QString(600, QChar(u'长')) << 0;
    QTest::addRow("memo field one more") << QStringLiteral("事由") << QString(601, QChar(u'长')) << 600;
}

void TestOneImport::textsLongerThanTheirFieldNameRowAndColumn()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, most);
    sheets::Table t{{QStringLiteral("日期"), QStringLiteral("单号"), title}};
    // Only row 57 carries the tested text. With 60 rows it lies on the second page, yet nothing at
    // all is sent when it is too long.
    for (int i = 1; i <= 60; ++i)
        t.push_back({QStringLiteral("2020-03-01"), QStringLiteral("DH%1").arg(i), i == 57 ? text : QStringLiteral("短")});
    // The data tag names the file, so every data row writes its own sheet. An empty result from
    // WriteSheet means it was written.
    const QString path = dir_.filePath(QStringLiteral("long_%1.xlsx").arg(QTest::currentDataTag()));
    QCOMPARE(sheets::WriteSheet(path, QStringLiteral("导入"), t), QString());
    auto w = openWindow();
    readFile(*w, path);
    importAndWait(*w);
    if (most == 0) {
        QCOMPARE(shown_, QStringList{QStringLiteral("导入成功")});
        QCOMPARE(documents(), 60);
        // The memo title is stored in f21 and the person title in f2, matching the columns read in
        // the 120-row test.
        const QString field = title == QStringLiteral("事由") ? QStringLiteral("f21") : QStringLiteral("f2");
        QCOMPARE(query("select count(*) from document where f3 = 'DH57' and " + field + " = '" + text + "'"),
                 QStringList{"1"});
        return;
    }
    // Named before anything is sent, as a bad date is.
    QCOMPARE(shown_, QStringList{oneimport::RowLengthMessage(57, title, static_cast<int>(text.size()), most)});
    QVERIFY(shown_.first().startsWith(QStringLiteral("第（57）行，【") + title + QStringLiteral("】列的内容太长")));
    // Zero-based again: row 57 of the message is grid row 56, which is selected.
    QCOMPARE(w->Grid()->currentIndex().row(), 56);
    QVERIFY(w->SentPages().isEmpty());
    QCOMPARE(documents(), 0);
}

void TestOneImport::closingWhileSendingStopsAfterThePageOnItsWay_data()
{
    // The stop request comes either from the Escape key or from close().
    QTest::addColumn<bool>("escape");
    QTest::addRow("Esc") << true;
    QTest::addRow("close box") << false;
}

void TestOneImport::closingWhileSendingStopsAfterThePageOnItsWay()
{
    QFETCH(bool, escape);
    auto w = openWindow();
    readFile(*w, writeRows(500));
    w->resize(1220, 664);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QSignalSpy ended(w.get(), &TF_editoneimp::sendingEnded);
    // Called directly instead of through importAndWait, so the stop request arrives while the
    // first page is still out.
    w->ImportClick();
    QVERIFY(w->Sending());
    if (escape)
        QTest::keyClick(w.get(), Qt::Key_Escape);
    else
        w->close();
    // The window stays while the first page is on its way, and says so.
    QVERIFY(w->isVisible());
    if (escape) {
        for (const auto& [size, name] : {std::pair{QSize(1220, 664), "100"}, {QSize(915, 498), "075"}, {QSize(1830, 996), "150"}}) {
            w->resize(size);
            testsupport::saveShot(w.get(), QStringLiteral("oneimport-stopping-") + QString::fromLatin1(name));
        }
    }
    // Sending ends after that first page. The other nine pages are never sent.
    QVERIFY(ended.wait(30000));
    testsupport::waitForRequests();
    QVERIFY(w->isVisible());
    QCOMPARE(w->SentPages(), QStringList{"50"});
    QCOMPARE(documents(), 50);
    // 500 - 50 = 450 rows stay, and one message joins the stop notice with the count.
    QCOMPARE(w->Rows().recordCount(), 450);
    QCOMPARE(shown_, QStringList{QStringLiteral("导入已按您的要求停止\r\n导入没有完成：已导入50条，还有450条留在表格里，请检查后重新导入")});

    // The rows left go out once on the next attempt; then closing closes.
    shown_.clear();
    // The retry sends the 450 left; 500 distinct f2 values show that no row was stored twice.
    importAndWait(*w);
    QCOMPARE(shown_, QStringList{QStringLiteral("导入成功")});
    QCOMPARE(documents(), 500);
    QCOMPARE(query("select count(distinct f2) from document"), QStringList{"500"});
    // After a complete import the window is no longer visible.
    QVERIFY(!w->isVisible());
}

// Files of the writers that keep their texts in the cells or as plain texts without a formula:
// every row reaches the service once, with its texts.
void TestOneImport::filesOfOtherWritersImportEveryRow_data()
{
    // Each fixture has ten rows; they differ only in how the cells are written.
    QTest::addColumn<QString>("file");
    QTest::addRow("texts inline") << QStringLiteral("ten_rows_inline.xlsx");
    QTest::addRow("texts without a formula") << QStringLiteral("ten_rows_str.xlsx");
}

void TestOneImport::filesOfOtherWritersImportEveryRow()
{
    QFETCH(QString, file);
    auto w = openWindow();
    readFile(*w, Fixture(file));
    QCOMPARE(w->Rows().recordCount(), 10);
    importAndWait(*w);
    QCOMPARE(shown_, QStringList{QStringLiteral("导入成功")});
    // Count and distinct count are both 10, so each row was stored exactly once.
    QCOMPARE(query("select count(*) || '|' || count(distinct f2) from document"), QStringList{"10|10"});
    QCOMPARE(query("select f1 || '|' || f2 || '|' || f6 from document where f2 = '第7行'"),
             QStringList{QStringLiteral("2020-04-07|第7行|14")});
}

// QTEST_MAIN runs initTestCase once, then init before every test function and every data row. The
// moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestOneImport)
#include "test_oneimport.moc"
