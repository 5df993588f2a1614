// The statistics pages against the real web service: documents saved through the editors,
// definitions built, saved, chosen again and deleted on the pages, and the grouped totals shown
// in the table and the chart compared with totals this test works out on its own.
#include "core/data.h"
#include "core/helpers.h"
#include "core/home/homepage.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/shell/mainwindow.h"
#include "core/shell/modal.h"
#include "core/shell/screenarea.h"
#include "core/webrequest.h"
#include "core/ui/linklabel.h"
#include "documents/editors/editone.h"
#include "documents/editors/edittwo.h"
#include "documents/excel/excel.h"
#include "documents/excel/sheetfile.h"
#include "documents/gallery/homepages.h"
#include "documents/statistics/statchart.h"
#include "documents/statistics/statcombo.h"
#include "documents/statistics/statpage.h"
#include "clientrequests.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include "common/digest.h"

#include <QAbstractItemView>
#include <QBarSet>
#include <QChart>
#include <QScrollBar>
#include <QBarSeries>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFrame>
#include <QGraphicsSimpleTextItem>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <map>

namespace {

// One head of a saved document and, for two-part documents, its lines (name, quantity, price).
struct Line {
    QString product;
    double quantity;
    double price;
};
// One saved document as the test enters it and later totals it. The one-part editor uses the date,
// the party and the amount. The two-part editor uses the date, the party and the lines.
struct Doc {
    QDate date;
    QString party;
    QString amount;  // one-part: 金额 (f6)
    // Empty for one-part documents. For two-part documents each line's total is quantity times
    // price, which is what the expected tables add up.
    QVector<Line> lines;
};

// Day text in the form the editors' date field takes and the page's day grouping shows.
QString iso(const QDate& d) { return d.toString("yyyy-MM-dd"); }
// Month key in the same form as the month grouping's cells, so expected rows can be keyed and
// compared as text.
QString month(const QDate& d) { return d.toString("yyyy-MM"); }

// The rows of a table widget as "cell|cell|…", the header first.
QStringList tableRows(const QTableWidget* t)
{
    // Expects a header item for every column and an item in every cell. A missing one would
    // dereference null, so it is only called on tables a search has filled or emptied.
    QStringList out;
    QStringList head;
    for (int c = 0; c < t->columnCount(); ++c)
        head << t->horizontalHeaderItem(c)->text();
    out << head.join('|');
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << t->item(r, c)->text();
        out << cells.join('|');
    }
    return out;
}

// Pairs each axis label with the value at the same index of the first bar set. The result shows
// one "label=value" per bar, in axis order, and can be compared with rows of the expected table.
QStringList chartBars(const StatChart* chart)
{
    QStringList out;
    const QStringList labels = chart->LabelTexts();
    QBarSet* set = chart->Series()->barSets().value(0);
    for (int i = 0; i < labels.size(); ++i)
        out << labels[i] + "=" + QString::number(set->at(i));
    return out;
}

// Ticks or unticks only the first exact match. A caption that is not in the list fails the test
// with that caption as the message.
void tick(QListWidget* list, const QString& caption, bool on = true)
{
    const auto found = list->findItems(caption, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(caption));
    found.first()->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// False both when the caption is missing and when it is unticked, so a check for "not ticked" also
// passes on an absent caption.
bool ticked(QListWidget* list, const QString& caption)
{
    const auto found = list->findItems(caption, Qt::MatchExactly);
    return !found.isEmpty() && found.first()->checkState() == Qt::Checked;
}

// Fails with the text as message when the box has no such entry, rather than silently leaving
// index -1.
void choose(QComboBox* box, const QString& text)
{
    const int i = box->findText(text);
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
}

// Looks a widget up by object name anywhere below the given parent. A missing control stops the
// whole run with qFatal, because QVERIFY can only return from a void function and this one returns
// a pointer.
template <typename W>
W* child(QWidget* w, const char* name)
{
    W* c = w->findChild<W*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

// Presses the named push button with the left mouse button, going through child so a missing
// button aborts at once.
void click(QWidget* w, const char* name) { QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton); }

// Where the next save dialog is answered; empty: it is cancelled.
QString& savePath()
{
    // Shared by every test and the dialog hook. A test sets it right before the action that opens
    // a save dialog; the hook then takes it and leaves it empty.
    static QString path;
    return path;
}

// Builds a reply text shaped like the service's successful answer. The argument must be bare
// "key":value pairs; they are appended after code and msg inside the inner data object.
QString envelope(const QString& data) { return R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok",)" + data + "}}"; }

} // namespace

// Runs the slots in declaration order against one service and one database. Later tests rely on
// what earlier ones stored: definitions saved in the one-part and two-part tests are entry 1 in
// the exports, restarts and advanced search.
class TestStatisticsPages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void homeTileOpensTheStatisticsPage();
    void onePartTotalsByMonthAndPersonMatchTheDocuments();
    void chartIsSavedAsABitmapAndReadsBack();
    void chosenDefinitionComesBackAfterARestart();
    void deletingTakesTheClickedEntryAmongSameTitles();
    void promptsAsChartColumnsFillOnlyTheTable();
    void twoPartLinesAreTotalledJoinedToTheirHeads();
    void tableIsExportedUnderTheModulesTitle();
    void pagesWithAChartAtTwoScales();

    void noDefinitionsAsksForOneAndOpensTheEditor_data();
    void noDefinitionsAsksForOneAndOpensTheEditor();
    void rememberedChoiceBeyondTheListShowsThePrompt_data();
    void rememberedChoiceBeyondTheListShowsThePrompt();
    void sameCaptionIsNeverTickedInBothLists_data();
    void sameCaptionIsNeverTickedInBothLists();
    void onlyTheDateVisibleStillSavesAndRuns();
    void twoPartSetThatIsNoObjectTakesTheModulesShape_data();
    void twoPartSetThatIsNoObjectTakesTheModulesShape();
    void advancedSearchSendsConditionsAsTyped();

private:
    // Sends one service request with the given parameters and token. An empty optional means the
    // call gave no usable reply.
    std::optional<Json> call(const QStringList& params, const QString& token);
    QString takeTemplate(const QString& type, const QString& title);
    // Reads the service's database file directly, so stored definitions and document counts are
    // checked apart from what the page shows.
    QStringList query(const QString& sql) const;
    // The stored definitions of one module, parsed from the first row's mselect column. One-part
    // modules keep an array; two-part modules keep an object with farr and sarr.
    Json storedSet(const QString& module) const;
    void saveOne(const Doc& d);
    void saveTwo(const Doc& d);
    // Sets the current module first so the new page is built for it. The page is shown and its
    // startup requests are answered before it is returned.
    template <typename P>
    std::unique_ptr<P> openPage(const QString& module)
    {
        data_->Sys().ModuleId = module;
        auto p = std::make_unique<P>(*data_);
        p->show();
        testsupport::waitForRequests();
        return p;
    }
    void runSearch(StatPage* page, int tab, int entry);
    void saveDefinition(StatPage* page, const QString& title, const QStringList& groups, const QStringList& sums,
                        const QString& x, const QString& y);
    QStringList expectedOneTable() const;
    QStringList expectedLinesTable() const;

    // The real web service with its own database. It is started once in initTestCase and shared by
    // every test.
    testsupport::ServiceProcess service_;
    QTemporaryDir dir_;
    std::unique_ptr<Tf_data> data_;
    // Texts of every message box the interceptor caught since it was last cleared. Tests compare
    // it with exact lists, so each test clears it after an expected message.
    QStringList shown_;
    QString token_;
    // Module ids of the gallery copies. edgeOne_ is a second one-part module that gets no
    // documents, so its definitions and layouts can be replaced freely.
    QString oneModule_, twoModule_, edgeOne_;
    QVector<Doc> oneDocs_, twoDocs_;
    // Fixed once in initTestCase, so the documents' dates and the page's 90-day range are reckoned
    // from the same day.
    QDate today_;
};

std::optional<Json> TestStatisticsPages::call(const QStringList& params, const QString& token)
{
    return testsupport::callService(service_.apiUrl(), params, token);
}

QStringList TestStatisticsPages::query(const QString& sql) const
{
    return testsupport::sqliteRows(service_.databasePath(), sql);
}

Json TestStatisticsPages::storedSet(const QString& module) const
{
    // Takes only the first row. An unknown module gives an empty value, which the parse would
    // reject.
    return Json::parse(qtext::utf8(query("select mselect from module where mjzb = '" + module + "'").value(0)));
}

QString TestStatisticsPages::takeTemplate(const QString& type, const QString& title)
{
    // Copies a gallery template of the given kind into the shop01 account and returns the new
    // module's id. An empty id marks a failed copy, and initTestCase checks for that.
    return testsupport::copyGalleryTemplate(service_.apiUrl(), token_, type, "shop01,", title, "统计");
}

void TestStatisticsPages::saveOne(const Doc& d)
{
    // The editor reads the module when it is built, so the id is set before construction, as in
    // saveTwo.
    data_->Sys().ModuleId = oneModule_;
    Tf_editone e(*data_);
    QSignalSpy loaded(&e, &TEditorBase::templateLoaded);
    // The template may already be loaded when the constructor returns. Waiting on the signal only
    // when it is not avoids waiting ten seconds for a signal that already came.
    if (!e.TemplateLoaded())
        QVERIFY(loaded.wait(10000));
    e.Field("f1")->setText(iso(d.date));
    e.Field("f2")->setText(d.party);
    e.Field("f6")->setText(d.amount);
    e.show();
    // Saving is done through the real button so the editor's own checks and request run. The first
    // message caught must then be the success text.
    QTest::mouseClick(e.findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    testsupport::waitForRequests();
    QCOMPARE(shown_.value(0), QStringLiteral("保存成功"));
    shown_.clear();
}

void TestStatisticsPages::saveTwo(const Doc& d)
{
    data_->Sys().ModuleId = twoModule_;
    Tf_edittwo e(*data_);
    QSignalSpy loaded(&e, &TEditorBase::templateLoaded);
    if (!e.TemplateLoaded())
        QVERIFY(loaded.wait(10000));
    // Grid columns 3 and 4 hold quantity and price; column 0 holds the product name. Row r of the
    // grid takes line r of the document.
    const int qty = 3, price = 4;  // grid positions of 数量 and 单价
    for (int r = 0; r < d.lines.size(); ++r) {
        e.CellTyped(r, 0, d.lines[r].product);
        e.CellTyped(r, qty, QString::number(d.lines[r].quantity));
        e.CellTyped(r, price, QString::number(d.lines[r].price));
    }
    // Head fields are set after the lines are typed. The editor is shown only just before the
    // click, as in saveOne.
    e.Field("f1")->setText(iso(d.date));
    e.Field("f2")->setText(d.party);
    e.show();
    QTest::mouseClick(e.findChild<QPushButton*>("btn_save"), Qt::LeftButton);
    testsupport::waitForRequests();
    QCOMPARE(shown_.value(0), QStringLiteral("保存成功"));
    shown_.clear();
}

void TestStatisticsPages::initTestCase()
{
    // Font metrics are fixed so that screenshots and chart geometry come out the same on each
    // machine.
    testsupport::pinFont();
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    // Every message box is recorded instead of shown. Returning true lets the code carry on
    // without a user.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
    // Every dialog that is not a file dialog is rejected. A file dialog is accepted only when
    // savePath holds a path; std::exchange hands that path over and empties it, so the next dialog
    // is cancelled unless a test sets a path again.
    shell::SetDialogHook([](QDialog* d) -> std::optional<int> {
        auto* files = qobject_cast<QFileDialog*>(d);
        if (!files || savePath().isEmpty())
            return QDialog::Rejected;
        files->selectFile(std::exchange(savePath(), QString()));
        return QDialog::Accepted;
    });
    // Local settings such as the remembered choices (tjsel, ftjsel, stjsel) live in the temporary
    // directory, so each run starts without them.
    data_ = std::make_unique<Tf_data>(dir_.path());
    data_->Sys().ApiUrl = service_.apiUrl();
    data_->Sys().VerMsg = "0";
    // Registers the account, then logs in with the md5 hex of the password. The returned token is
    // what every later request and page uses.
    QVERIFY(call({"s=wkuser.xreg", "u=shop01", "p=secret1", "e=shop01@example.com", "qd=pc"}, ""));
    auto login = call({"s=wkuser.login", "ver=5", "u=shop01", "p=" + QString::fromStdString(digest::md5Hex("secret1"))}, "");
    QVERIFY(login);
    token_ = JsonText(login->at("token"));
    data_->Sys().Token = token_;
    data_->Sys().SUser = "shop01";
    data_->Sys().SName = "店主";
    // Rights are set locally. The pages read them from here rather than from the login reply.
    data_->Sys().SetRightsText("99,0,1,2,3,4");
    oneModule_ = takeTemplate("one", "报销单");
    twoModule_ = takeTemplate("two", "送货单");
    // A second one-part copy kept without documents for the edge-case tests.
    edgeOne_ = takeTemplate("one", "边角");
    QVERIFY(!oneModule_.isEmpty() && !twoModule_.isEmpty() && !edgeOne_.isEmpty());

    today_ = QDate::currentDate();
    // Forty days back always lands in an earlier month, since no month has forty days. It also
    // stays inside the page's 90-day default range.
    const QDate earlier = today_.addDays(-40);  // always the month before, or earlier
    oneDocs_ = {{today_, "张三", "12.5", {}},
                {today_, "李四", "30", {}},
                {earlier, "张三", "7.25", {}},
                {earlier, "张三", "100", {}},
                {today_.addDays(-200), "张三", "999", {}}};  // before the page's 90 days
    for (const Doc& d : oneDocs_)
        saveOne(d);
    twoDocs_ = {{today_, "甲公司", "", {{"苹果", 2, 3.5}, {"梨", 1, 4}}}, {earlier, "乙公司", "", {{"苹果", 3, 1.5}}}};
    for (const Doc& d : twoDocs_)
        saveTwo(d);
    // Five one-part and two two-part documents, so the count proves every save reached the
    // database.
    QCOMPARE(query("select count(*) from document"), QStringList{"7"});
}

void TestStatisticsPages::init()
{
    shown_.clear();
    // A test may change the token; each test starts from the logged-in one.
    data_->Sys().Token = token_;
}

void TestStatisticsPages::cleanupTestCase()
{
    testsupport::waitForRequests();
    msgbox::SetInterceptor({});
    shell::SetDialogHook({});
}

// Month and person from the documents in the page's 90 days, in the service's order (the bytes
// of the texts), each with its own total.
QStringList TestStatisticsPages::expectedOneTable() const
{
    // std::map over UTF-8 bytes sorts the keys as the service orders its groups, with month first,
    // then party. Example: the two same-person amounts 7.25 and 100 forty days back sum to 107.25.
    // The document 200 days back is filtered out.
    std::map<std::pair<std::string, std::string>, double> sums;
    // Same range as the page's default: from 90 days before today up to today, both ends included.
    for (const Doc& d : oneDocs_)
        if (d.date >= today_.addDays(-90) && d.date <= today_)
            sums[{qtext::utf8(month(d.date)), qtext::utf8(d.party)}] += d.amount.toDouble();
    QStringList rows{"按月分组|报销人|金额"};
    for (const auto& [key, sum] : sums)
        rows << qtext::fromUtf8(key.first) + "|" + qtext::fromUtf8(key.second) + "|" + QString::number(sum);
    return rows;
}

QStringList TestStatisticsPages::expectedLinesTable() const
{
    // No date filter here, because both two-part documents fall inside the range. Keys are product
    // then party, so the expected rows are the amount per product per customer, 4, 4.5 and 7, in
    // byte order.
    std::map<std::pair<std::string, std::string>, double> sums;
    for (const Doc& d : twoDocs_)
        for (const Line& l : d.lines)
            sums[{qtext::utf8(l.product), qtext::utf8(d.party)}] += l.quantity * l.price;
    // Ticked columns keep the list's order: the line columns come before the head fields.
    QStringList rows{"商品名称|客户名称|金额"};
    // QString::number prints 7 rather than 7.0 and 4.5 as 4.5, which matches how the table shows
    // totals.
    for (const auto& [key, sum] : sums)
        rows << qtext::fromUtf8(key.first) + "|" + qtext::fromUtf8(key.second) + "|" + QString::number(sum);
    return rows;
}

void TestStatisticsPages::saveDefinition(StatPage* page, const QString& title, const QStringList& groups,
                                         const QStringList& sums, const QString& x, const QString& y)
{
    // Only works with the editor already open. Callers open it through a menu item, a button or a
    // failed search first.
    QVERIFY(page->Editor()->isVisible());
    for (const QString& g : groups)
        tick(page->GroupList(), g);
    for (const QString& s : sums)
        tick(page->SumList(), s);
    choose(child<QComboBox>(page, "com_chartx"), x);
    choose(child<QComboBox>(page, "com_charty"), y);
    child<QLineEdit>(page, "edt_mseltitle")->setText(title);
    // The editor's save button. Its request must be answered before the message and the hidden
    // editor can be checked.
    click(page->Editor(), "SpeedButton3");
    testsupport::waitForRequests();
    // A successful save shows exactly one message and closes the editor. Its text differs from the
    // editors' document save by its trailing mark.
    QCOMPARE(shown_, QStringList{"保存成功！"});
    shown_.clear();
    QVERIFY(!page->Editor()->isVisible());
}

void TestStatisticsPages::runSearch(StatPage* page, int tab, int entry)
{
    // Entry 0 of each box is the prompt, so entry 1 is the first stored definition.
    page->Bar(tab).Com_mselect->setCurrentIndex(entry);
    QTest::mouseClick(page->Bar(tab).btn_search, Qt::LeftButton);
    testsupport::waitForRequests();
}

void TestStatisticsPages::homeTileOpensTheStatisticsPage()
{
    // A large fixed screen keeps page sizes independent of the machine's screen. The override is
    // cleared at the end of the test.
    shell::SetScreenAreaForTests(shell::ScreenArea{QRect(0, 0, 2560, 1440), QRect(0, 0, 2560, 1400)});
    data_->SetUiScale(1.0);
    RegisterHomePages();
    RegisterStatisticsPages();
    {
        TF_main main(*data_);
        main.show();
        // The main window builds its first page asynchronously, so the test polls until there is
        // one.
        QTRY_VERIFY(main.CurrentPage());
        // Label1 leads back to the home page, whose tiles open each module's statistics page.
        emit main.findChild<LinkLabel*>("Label1")->clicked();
        auto* home = qobject_cast<home::Tf_index*>(main.CurrentPage());
        QVERIFY(home);
        QTRY_VERIFY(home->Tile(twoModule_));
        home->StatisticsClick(twoModule_);
        auto* two = qobject_cast<TF_edittwotj*>(main.CurrentPage());
        QVERIFY(two);
        QCOMPARE(main.findChild<QLabel*>("lab_title")->text(), QStringLiteral("送货单"));
        QCOMPARE(data_->Sys().ModuleTitle, QStringLiteral("送货单"));
        testsupport::waitForRequests();
        // The page takes the size from the data object's metrics once its requests are done.
        QCOMPARE(two->size(), QSize(data_->Metrics().pageWidth, data_->Metrics().pageHeight));

        emit main.findChild<LinkLabel*>("Label1")->clicked();
        home = qobject_cast<home::Tf_index*>(main.CurrentPage());
        QVERIFY(home);
        QTRY_VERIFY(home->Tile(oneModule_));
        home->StatisticsClick(oneModule_);
        QVERIFY(qobject_cast<TF_editonetj*>(main.CurrentPage()));
        testsupport::waitForRequests();
        testsupport::saveShot(&main, "statistics-in-main-window");
    }
    // The main window was closed when the block above ended, so this check also covers messages
    // raised while the pages were torn down.
    QCOMPARE(shown_, QStringList{});
    shell::SetScreenAreaForTests(std::nullopt);
}

void TestStatisticsPages::onePartTotalsByMonthAndPersonMatchTheDocuments()
{
    // No definition exists for this module yet; it is stored further down and used by later tests.
    auto page = openPage<TF_editonetj>(oneModule_);
    QCOMPARE(shown_, QStringList{});
    // The date range defaults to 90 days before today through today.
    QCOMPARE(page->Bar(0).date_s->date(), today_.addDays(-90));
    QCOMPARE(page->Bar(0).date_e->date(), today_);
    // The table tab first on this page.
    QCOMPARE(page->ResultTabs()->currentIndex(), 1);

    // No definition yet: the page asks for one and opens the editor.
    QTest::mouseClick(page->Bar(0).btn_search, Qt::LeftButton);
    // The failed search both shows the message and opens the editor, so saveDefinition can be used
    // next.
    QCOMPARE(shown_, QStringList{"请选择统计设置，如果没有先创建"});
    shown_.clear();
    QVERIFY(page->Editor()->isVisible());

    // A title is needed here, and a group column.
    click(page->Editor(), "SpeedButton3");
    QCOMPARE(shown_, QStringList{"请输入统计名称！"});
    shown_.clear();
    child<QLineEdit>(page.get(), "edt_mseltitle")->setText("月报");
    click(page->Editor(), "SpeedButton3");
    QCOMPARE(shown_, QStringList{"请至少选择一项分组列！"});
    shown_.clear();
    child<QLineEdit>(page.get(), "edt_mseltitle")->clear();

    // Clears the title typed for the checks above so saveDefinition sets it again. Month grouping
    // is stored as a DATE_FORMAT expression on f1, and the person as f2.
    saveDefinition(page.get(), "月报", {"按月分组", "报销人"}, {"金额"}, "按月分组", "金额");
    QCOMPARE(page->Bar(0).Com_mselect->count(), 2);
    QCOMPARE(page->Bar(0).Com_mselect->currentIndex(), 0);
    const Json stored = storedSet(oneModule_);
    // The stored text must match exactly: the title, group and sum as field-to-caption maps, then
    // the chart's x and y captions.
    QCOMPARE(QString::fromStdString(stored.dump()),
             QStringLiteral(R"j([{"title":"月报","group":{"DATE_FORMAT(f1,'%Y-%m')":"按月分组","f2":"报销人"},)j"
                            R"j("sum":{"f6":"金额"},"x":"按月分组","y":"金额"}])j"));

    // Entry 1 is the definition just saved.
    runSearch(page.get(), 0, 1);
    QCOMPARE(shown_, QStringList{});
    const QStringList expected = expectedOneTable();
    // Header, one row for the earlier month and two rows for this month. The document 200 days
    // back adds nothing.
    QCOMPARE(expected.size(), 4);  // two people this month, one the month before
    QCOMPARE(tableRows(page->GridChart()), expected);
    QCOMPARE(page->ChartXCaption(), QStringLiteral("按月分组"));

    // One bar a row: the month label repeats, 12.5 has its bar.
    QStringList bars;
    for (const QString& row : expected.mid(1))
        bars << row.section('|', 0, 0) + "=" + row.section('|', 2, 2);
    QCOMPARE(chartBars(page->Chart()), bars);
    // Each row becomes a bar, so this month's label appears once for each person.
    QCOMPARE(page->Chart()->LabelTexts().count(month(today_)), 2);
    QVERIFY(bars.contains(month(today_) + "=12.5"));
    for (auto* item : page->Chart()->LabelItems())
        QVERIFY(item->isVisible());
}

void TestStatisticsPages::chartIsSavedAsABitmapAndReadsBack()
{
    // Uses the month definition saved by the earlier test as entry 1.
    auto page = openPage<TF_editonetj>(oneModule_);
    runSearch(page.get(), 0, 1);
    page->ResultTabs()->setCurrentIndex(0);
    // Switching to the chart tab needs a moment to lay out before it can be drawn to a file.
    QTest::qWait(50);
    const QString path = dir_.filePath("chart.bmp");
    savePath() = path;
    click(page.get(), "btn_more3");
    QVERIFY(QFile::exists(path));
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("bmp"));
    const QImage image = reader.read();
    QVERIFY(!image.isNull());
    // The bitmap is the chart's own width, so it is a capture of that widget.
    QCOMPARE(image.width(), page->Chart()->width());
    int red = 0;
    // Only every second pixel in each direction is sampled, so a count above 100 means about 400
    // or more red pixels in the full image.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixelColor(x, y) == QColor(Qt::red))
                ++red;
    QVERIFY2(red > 100, qPrintable(QString::number(red)));

    // Chart tools: the window of bars, the label angle.
    QCOMPARE(page->Chart()->Window(), 12);
    click(page.get(), "btn_more1");
    QCOMPARE(page->Chart()->Window(), 13);
    for (int i = 0; i < 20; ++i)
        click(page.get(), "btn_more2");
    QCOMPARE(page->Chart()->Window(), 1);
    QCOMPARE(page->Chart()->LabelItems().at(0)->isVisible(), true);
    // With a window of one bar only the label under that bar is shown. Moving the scroll bar to 2
    // moves the shown label to index 2.
    QCOMPARE(page->Chart()->LabelItems().at(1)->isVisible(), false);
    page->Chart()->ScrollBar()->setValue(2);
    QCOMPARE(page->Chart()->LabelItems().at(2)->isVisible(), true);
    QCOMPARE(page->Chart()->LabelItems().at(0)->isVisible(), false);
    child<QSpinBox>(page.get(), "SpinEdit1")->setValue(450);
    // Setting the spin box to 450 turns the labels to -45 degrees.
    QCOMPARE(page->Chart()->LabelItems().at(2)->rotation(), -45.0);
}

void TestStatisticsPages::tableIsExportedUnderTheModulesTitle()
{
    // Runs the same export first on the one-part page, then on the lines tab of the two-part page.
    // Both use the definitions saved by the earlier tests.
    for (const bool two : {false, true}) {
        std::unique_ptr<StatPage> page;
        if (two)
            page = openPage<TF_edittwotj>(twoModule_);
        else
            page = openPage<TF_editonetj>(oneModule_);
        // The exported file name is built from this title, so it is set after the page opens,
        // which also sets it.
        data_->Sys().ModuleTitle = two ? "送货单" : "报销单";
        if (two)
            page->TopTabs()->setCurrentIndex(1);
        const int tab = two ? 1 : 0;
        // On the two-part page the lines tab has index 1, and its own bar and list.
        runSearch(page.get(), tab, 1);
        QVERIFY(page->GridChart()->rowCount() > 0);
        QString proposed;
        const QString path = dir_.filePath(two ? "two.xlsx" : "one.xlsx");
        // The excel dialog hook records the proposed name and answers with a fixed path. It is
        // removed right after the export so no later dialog takes it.
        excel::SetFileDialogHook([&](const excel::FileRequest& r) {
            proposed = r.proposedName;
            return path;
        });
        QCOMPARE(page->MoreMenu()->actions().first()->text(), QStringLiteral("导出Excel表格"));
        page->MoreMenu()->actions().first()->trigger();
        excel::SetFileDialogHook({});
        // The two pages propose different name stems in front of the module title.
        QVERIFY2(proposed.startsWith(two ? "送货单_查询统计" : "报销单_统计"), qPrintable(proposed));
        sheets::Sheet sheet;
        QCOMPARE(sheets::ReadFirstSheet(path, sheet), QString());
        QStringList rows;
        for (int r = 0; r <= sheet.lastRow(); ++r) {
            QStringList cells;
            for (int c = 0; c <= sheet.lastCol(); ++c)
                cells << sheet.text(r, c);
            rows << cells.join('|');
        }
        // Every sheet row, the header included, must match the table cell by cell.
        QCOMPARE(rows, tableRows(page->GridChart()));
    }
    QCOMPARE(shown_.filter("失败"), QStringList{});
}

void TestStatisticsPages::chosenDefinitionComesBackAfterARestart()
{
    // Entry 1 is the month definition, the only one left after the earlier tests.
    auto page = openPage<TF_editonetj>(oneModule_);
    page->Bar(0).Com_mselect->setCurrentIndex(1);
    // The choice is written to the local settings as soon as the index changes, before any search.
    QCOMPARE(data_->iniReadInteger(oneModule_, "tjsel", -1), 1);
    page.reset();
    // A new page on the same data object reads the stored index back.
    page = openPage<TF_editonetj>(oneModule_);
    QCOMPARE(page->Bar(0).Com_mselect->currentIndex(), 1);
    QCOMPARE(page->Bar(0).Com_mselect->currentText(), QStringLiteral("月报"));
    runSearch(page.get(), 0, 1);
    QCOMPARE(tableRows(page->GridChart()), expectedOneTable());
}

void TestStatisticsPages::deletingTakesTheClickedEntryAmongSameTitles()
{
    auto page = openPage<TF_editonetj>(oneModule_);
    // Opens the definition editor without a failed search.
    page->MenuItem4Click();
    saveDefinition(page.get(), "重复", {"按日分组"}, {"金额"}, "按日分组", "金额");
    page->MenuItem4Click();
    // The editor still has the day grouping ticked from the first save; unticking it makes the
    // second definition group by year only.
    tick(page->GroupList(), "按日分组", false);
    saveDefinition(page.get(), "重复", {"按年分组"}, {"金额"}, "按年分组", "金额");
    DefinitionCombo* box = page->Bar(0).Com_mselect;
    // The prompt, the month definition and two entries with the same title.
    QCOMPARE(box->count(), 4);
    box->setCurrentIndex(1);

    // The mark of the last entry, the second "重复".
    box->showPopup();
    QAbstractItemView* list = box->view();
    QTRY_VERIFY(list->isVisible());
    // Index 3 is the second same-titled entry, the year definition. The click goes to its mark
    // rectangle, so the delete is chosen by position, not by title.
    const QRect entry = list->visualRect(list->model()->index(3, 0));
    list->setCurrentIndex(list->model()->index(3, 0));
    QTest::qWait(20);
    testsupport::saveShot(list->window(), "statistics-delete-mark");
    // MarkRect maps the entry's rectangle to its delete mark; clicking the mark's centre deletes
    // the entry.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, DefinitionCombo::MarkRect(entry).center());
    testsupport::waitForRequests();
    QCOMPARE(shown_, QStringList{"删除成功！"});
    QCOMPARE(box->count(), 3);
    // The chosen entry was before the deleted one, so its index stays 1.
    QCOMPARE(box->currentIndex(), 1);
    const Json stored = storedSet(oneModule_);
    QCOMPARE(stored.size(), size_t(2));
    QCOMPARE(stored[1]["title"], Json("重复"));
    QVERIFY(stored[1]["group"].contains("f1"));
    // The entry left behind is the day definition, whose group has the f1 key. That tells it apart
    // from the deleted year entry of the same title.
    QCOMPARE(stats::DefinitionTitle(box->DefinitionAt(2)), QStringLiteral("重复"));
    QVERIFY(box->DefinitionAt(2)["group"].contains("f1"));

    // Beside the mark the entry is simply chosen.
    shown_.clear();
    box->showPopup();
    QTRY_VERIFY(list->isVisible());
    const QRect kept = list->visualRect(list->model()->index(2, 0));
    // Ten pixels in from the left edge is away from the mark, so the click only chooses entry 2
    // and sends no delete.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(kept.left() + 10, kept.center().y()));
    QTRY_COMPARE(box->currentIndex(), 2);
    testsupport::waitForRequests();
    QCOMPARE(shown_, QStringList{});
    QCOMPARE(storedSet(oneModule_).size(), size_t(2));

    // Deleting the chosen entry leaves the prompt.
    page->DeleteDefinition(0, 2);
    testsupport::waitForRequests();
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(storedSet(oneModule_).size(), size_t(1));
    // With the chosen entry gone the prompt is chosen and its index 0 is remembered.
    QCOMPARE(data_->iniReadInteger(oneModule_, "tjsel", -1), 0);
}

void TestStatisticsPages::promptsAsChartColumnsFillOnlyTheTable()
{
    auto page = openPage<TF_editonetj>(oneModule_);
    page->MenuItem4Click();
    tick(page->GroupList(), "报销人");
    tick(page->SumList(), "金额");
    // The preview button runs the ticked columns without saving. No chart columns are chosen, so
    // only the table fills.
    click(page->Editor(), "SpeedButton2");
    testsupport::waitForRequests();
    QCOMPARE(shown_, QStringList{});
    QCOMPARE(page->ChartXCaption(), QStringLiteral("请选择横轴显示列"));
    // The first person's three amounts in range, 12.5, 7.25 and 100, total 119.75. The document
    // 200 days back is outside the range.
    QCOMPARE(tableRows(page->GridChart()), (QStringList{"报销人|金额", "张三|119.75", "李四|30"}));
    // The x and y boxes still hold their prompts, so the chart draws nothing.
    QVERIFY(page->Chart()->Points().isEmpty());
    // The preview is not kept and the editor stays.
    QVERIFY(page->Editor()->isVisible());
    QCOMPARE(storedSet(oneModule_).size(), size_t(1));

    // A result with no rows empties the table as well.
    page->Bar(0).date_s->setDate(today_.addDays(-5000));
    page->Bar(0).date_e->setDate(today_.addDays(-4000));
    click(page->Editor(), "SpeedButton2");
    testsupport::waitForRequests();
    QCOMPARE(page->GridChart()->rowCount(), 0);
    QCOMPARE(page->GridChart()->columnCount(), 0);
}

void TestStatisticsPages::twoPartLinesAreTotalledJoinedToTheirHeads()
{
    // The two-part page has a heads tab (0) and a lines tab (1), each with its own bar, box and
    // stored list.
    auto page = openPage<TF_edittwotj>(twoModule_);
    QCOMPARE(shown_, QStringList{});
    QCOMPARE(page->ResultTabs()->currentIndex(), 0);  // the chart tab first here
    page->TopTabs()->setCurrentIndex(1);
    // btn_mselect opens the editor for that tab without a search.
    QTest::mouseClick(page->Bar(1).btn_mselect, Qt::LeftButton);
    QVERIFY(page->Editor()->isVisible());
    // Line columns first, then the head fields; only line columns are summed.
    QCOMPARE(page->GroupList()->item(3)->text(), QStringLiteral("商品名称"));
    QVERIFY(!page->SumList()->findItems("合计金额", Qt::MatchExactly).size());
    QVERIFY(page->GroupList()->findItems("客户名称", Qt::MatchExactly).size());
    saveDefinition(page.get(), "按商品客户", {"客户名称", "商品名称"}, {"金额"}, "客户名称", "金额");
    // The lines tab stores into sarr; farr, the heads tab's list, is still empty.
    QCOMPARE(storedSet(twoModule_)["farr"].size(), size_t(0));
    QCOMPARE(storedSet(twoModule_)["sarr"].size(), size_t(1));

    // Tab 1 with its entry 1, the definition just saved.
    runSearch(page.get(), 1, 1);
    QCOMPARE(shown_, QStringList{});
    const QStringList expected = expectedLinesTable();
    // Product is the first column even though customer was ticked first; see expectedLinesTable.
    QCOMPARE(tableRows(page->GridChart()), expected);
    QStringList bars;
    for (const QString& row : expected.mid(1))
        bars << row.section('|', 1, 1) + "=" + row.section('|', 2, 2);
    QCOMPARE(chartBars(page->Chart()), bars);
    // The chart's x is the customer column and one customer bought two products, so its name
    // labels two bars.
    QVERIFY(page->Chart()->LabelTexts().count("甲公司") == 2);

    // The heads tab keeps its own list and totals the heads.
    page->TopTabs()->setCurrentIndex(0);
    QVERIFY(!page->Editor()->isVisible());
    QCOMPARE(page->Bar(0).Com_mselect->count(), 1);
    QTest::mouseClick(page->Bar(0).btn_mselect, Qt::LeftButton);
    QVERIFY(page->SumList()->findItems("合计金额", Qt::MatchExactly).size());
    // No title needed on this page.
    saveDefinition(page.get(), "", {"按月分组"}, {"合计金额"}, "按月分组", "合计金额");
    QCOMPARE(storedSet(twoModule_)["farr"].size(), size_t(1));
    runSearch(page.get(), 0, 1);
    QStringList heads{"按月分组|合计金额"};
    // Head totals per month are the sums of the lines: 2×3.5 + 1×4 = 11 this month and 3×1.5 = 4.5
    // forty days back.
    std::map<QString, double> byMonth;
    for (const Doc& d : twoDocs_)
        for (const Line& l : d.lines)
            byMonth[month(d.date)] += l.quantity * l.price;
    for (const auto& [m, sum] : byMonth)
        heads << m + "|" + QString::number(sum);
    QCOMPARE(tableRows(page->GridChart()), heads);

    // Restarted, each tab chooses its own entry again.
    QCOMPARE(data_->iniReadInteger(twoModule_, "ftjsel", -1), 1);
    QCOMPARE(data_->iniReadInteger(twoModule_, "stjsel", -1), 1);
    page.reset();
    page = openPage<TF_edittwotj>(twoModule_);
    QCOMPARE(page->Bar(0).Com_mselect->currentIndex(), 1);
    // The heads definition was saved with an empty title, so its entry shows no text.
    QCOMPARE(page->Bar(0).Com_mselect->currentText(), QString());
    QCOMPARE(page->Bar(1).Com_mselect->currentIndex(), 1);
}

void TestStatisticsPages::pagesWithAChartAtTwoScales()
{
    // Same layout at full size and at three quarters. Screenshots are saved under names that carry
    // the scale.
    for (const double scale : {1.0, 0.75}) {
        const QString suffix = scale == 1.0 ? "100" : "75";
        auto one = openPage<TF_editonetj>(oneModule_);
        // 1220×664 scaled by the factor; at 0.75 that gives 915×498.
        one->resize(qRound(1220 * scale), qRound(664 * scale));
        runSearch(one.get(), 0, 1);
        one->ResultTabs()->setCurrentIndex(0);
        one->MenuItem4Click();
        QTest::qWait(100);
        testsupport::saveShot(one.get(), "statistics-one-" + suffix);
        one->Edt_keyButtonClick(0);
        one->SpeedButton4Click();
        QTest::qWait(50);
        testsupport::saveShot(one.get(), "statistics-one-search-" + suffix);
        one->ResultTabs()->setCurrentIndex(1);
        one->SpeedButton1Click();
        QTest::qWait(50);
        testsupport::saveShot(one.get(), "statistics-one-table-" + suffix);

        auto two = openPage<TF_edittwotj>(twoModule_);
        two->resize(qRound(1220 * scale), qRound(664 * scale));
        two->TopTabs()->setCurrentIndex(1);
        runSearch(two.get(), 1, 1);
        QTest::qWait(100);
        testsupport::saveShot(two.get(), "statistics-two-" + suffix);
        // The labels stay under the plot and inside the chart; the scroll bar lies under it.
        StatChart* chart = two->Chart();
        // The scroll bar's bottom edge is the chart's last pixel row and it spans the whole width.
        QCOMPARE(chart->ScrollBar()->geometry().bottom(), chart->height() - 1);
        QCOMPARE(chart->ScrollBar()->width(), chart->width());
        for (auto* item : chart->LabelItems()) {
            const QRectF r = item->sceneBoundingRect();
            // Each label starts at or below the plot area's bottom edge and ends within the
            // chart's height.
            QVERIFY(r.top() >= chart->Chart()->plotArea().bottom());
            QVERIFY(r.bottom() <= chart->Chart()->size().height());
        }
        QCOMPARE(shown_, QStringList{});
    }
}

// ------------------------------------------------------------------ edge cases

void TestStatisticsPages::noDefinitionsAsksForOneAndOpensTheEditor_data()
{
    // Each row gives the page kind, the tab under test and a stored set that gives that tab no
    // definitions.
    QTest::addColumn<bool>("two");
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("mselect");
    QTest::addRow("one-part") << false << 0 << "[]";
    // For the two-part rows the other tab holds one entry, so the check at the end has a
    // definition in its box.
    QTest::addRow("two-part heads") << true << 0 << R"({"farr":[],"sarr":[{"title":"s","group":{"f1":"d"}}]})";
    QTest::addRow("two-part lines") << true << 1 << R"({"farr":[{"title":"f","group":{"f1":"d"}}],"sarr":[]})";
}

void TestStatisticsPages::noDefinitionsAsksForOneAndOpensTheEditor()
{
    QFETCH(bool, two);
    QFETCH(int, tab);
    QFETCH(QString, mselect);
    std::unique_ptr<StatPage> page;
    if (two)
        page = openPage<TF_edittwotj>(twoModule_);
    else
        page = openPage<TF_editonetj>(edgeOne_);
    const QString layout = query("select mjson from module where mjzb = '" + (two ? twoModule_ : edgeOne_) + "'").value(0);
    // Feeds the page a reply as if from the service: the module's stored layout and the row's
    // definitions. No request is made.
    page->DefinitionsLoaded(envelope(R"("mjson":)" + layout + R"(,"mselect":)" + mselect));
    if (page->TopTabs())
        page->TopTabs()->setCurrentIndex(tab);
    QTest::mouseClick(page->Bar(tab).btn_search, Qt::LeftButton);
    QCOMPARE(shown_, QStringList{"请选择统计设置，如果没有先创建"});
    QVERIFY(page->Editor()->isVisible());
    QCOMPARE(page->GroupList()->item(0)->text(), QStringLiteral("按日分组"));
    // With a definition in the box, but none chosen, only the message comes.
    page->SpeedButton4Click();
    if (two) {
        shown_.clear();
        // The other tab has a definition, but with the prompt chosen the search only shows the
        // message and the editor stays closed.
        const int other = 1 - tab;
        page->Bar(other).Com_mselect->setCurrentIndex(0);
        QTest::mouseClick(page->Bar(other).btn_search, Qt::LeftButton);
        QCOMPARE(shown_, QStringList{"请选择统计设置，如果没有先创建"});
        QVERIFY(!page->Editor()->isVisible());
    }
}

void TestStatisticsPages::rememberedChoiceBeyondTheListShowsThePrompt_data()
{
    // The remembered index against a list of the prompt and two entries. Anything outside 0..2
    // falls back to the prompt.
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("shown");
    QTest::addRow("prompt") << 0 << 0;
    QTest::addRow("first") << 1 << 1;
    QTest::addRow("last") << 2 << 2;
    QTest::addRow("beyond the list") << 3 << 0;
    QTest::addRow("below zero") << -1 << 0;
}

void TestStatisticsPages::rememberedChoiceBeyondTheListShowsThePrompt()
{
    QFETCH(int, remembered);
    auto page = openPage<TF_editonetj>(edgeOne_);
    // Written before the definitions arrive, so the page applies it when it fills the box.
    data_->iniWriteInteger(edgeOne_, "tjsel", remembered);
    page->DefinitionsLoaded(envelope(R"("mjson":{},"mselect":[{"title":"a","group":{"f1":"d"}},{"title":"b","group":{"f1":"d"}}])"));
    // QTEST compares with the row's shown column.
    QTEST(page->Bar(0).Com_mselect->currentIndex(), "shown");
    QCOMPARE(page->Bar(0).Com_mselect->count(), 3);
    // An empty layout ends the lists after the date groupings.
    QCOMPARE(page->GroupList()->count(), 3);
}

void TestStatisticsPages::sameCaptionIsNeverTickedInBothLists_data()
{
    QTest::addColumn<bool>("groupFirst");
    QTest::addColumn<QString>("caption");
    QTest::addRow("group, then sum") << true << "按月分组";
    QTest::addRow("sum, then group") << false << "按月分组";
    QTest::addRow("a field in both") << true << "数量";
}

void TestStatisticsPages::sameCaptionIsNeverTickedInBothLists()
{
    QFETCH(bool, groupFirst);
    QFETCH(QString, caption);
    auto page = openPage<TF_editonetj>(edgeOne_);
    Json layout = Json::parse(qtext::utf8(query("select mjson from module where mjzb = '" + edgeOne_ + "'").value(0)));
    // Gives field f5 the same caption as the month grouping and f6 a caption of its own. Either
    // caption can then be ticked in both lists.
    layout["f5"]["caption"] = "按月分组";
    layout["f6"]["caption"] = "数量";
    page->DefinitionsLoaded(envelope(R"("mjson":)" + qtext::fromUtf8(layout.dump()) + R"(,"mselect":[])"));
    page->MenuItem4Click();
    QListWidget* first = groupFirst ? page->GroupList() : page->SumList();
    QListWidget* second = groupFirst ? page->SumList() : page->GroupList();
    tick(first, caption);
    QVERIFY(ticked(first, caption));
    // Ticking the caption in the second list unticks it in the first.
    tick(second, caption);
    QVERIFY(ticked(second, caption));
    QVERIFY(!ticked(first, caption));
    // The chart boxes list what is ticked now.
    QComboBox* x = child<QComboBox>(page.get(), "com_chartx");
    QComboBox* y = child<QComboBox>(page.get(), "com_charty");
    // The x and y boxes are rebuilt from what is ticked now, and x is left on its prompt.
    QCOMPARE(x->count() + y->count(), 3);
    QCOMPARE(x->currentIndex(), 0);
    QCOMPARE(y->itemText(0), QStringLiteral("请选择横轴对应值"));
}

void TestStatisticsPages::onlyTheDateVisibleStillSavesAndRuns()
{
    auto page = openPage<TF_editonetj>(edgeOne_);
    Json layout = Json::parse(qtext::utf8(query("select mjson from module where mjzb = '" + edgeOne_ + "'").value(0)));
    // Hides every field but f1, the date.
    for (auto it = layout.begin(); it != layout.end(); ++it)
        (*it)["visible"] = it.key() == "f1";
    page->DefinitionsLoaded(envelope(R"("mjson":)" + qtext::fromUtf8(layout.dump()) + R"(,"mselect":[])"));
    // Only the date groupings remain; no field can be summed.
    QCOMPARE(page->GroupList()->count(), 3);
    QCOMPARE(page->SumList()->count(), 0);
    QCOMPARE(child<QComboBox>(page.get(), "Com_akey")->count(), 2);  // the prompt and "制单人"
    page->MenuItem4Click();
    // Saves with no sum column and the y prompt left as y; the stored sum is then an empty object.
    saveDefinition(page.get(), "按日", {"按日分组"}, {}, "按日分组", "请选择横轴对应值");
    QCOMPARE(storedSet(edgeOne_)[0]["sum"], Json::object());
    runSearch(page.get(), 0, 1);
    QCOMPARE(shown_, QStringList{});
    // The edge module has no documents of its own.
    QCOMPARE(page->GridChart()->rowCount(), 0);
    // Its documents would be grouped by day: the same definition on the module that has some.
    data_->Sys().ModuleId = oneModule_;
    runSearch(page.get(), 0, 1);
    // One row per day: forty days back and today. Today's two documents share a row, and the one
    // 200 days back is outside the range.
    QCOMPARE(tableRows(page->GridChart()), (QStringList{"按日分组", iso(today_.addDays(-40)), iso(today_)}));
    QVERIFY(page->Chart()->Points().isEmpty());
}

void TestStatisticsPages::twoPartSetThatIsNoObjectTakesTheModulesShape_data()
{
    QTest::addColumn<QString>("mselect");
    QTest::addColumn<QString>("stored");
    // The expected definition the save appends: day grouping, no sum, the y prompt kept.
    const QString d = R"({"title":"新","group":{"f1":"按日分组"},"sum":{},"x":"按日分组","y":"请选择横轴对应值"})";
    QTest::addRow("an array") << "[]" << R"({"farr":[)" + d + R"(],"sarr":[]})";
    QTest::addRow("a text") << R"("x")" << R"({"farr":[)" + d + R"(],"sarr":[]})";
    // A stored set that is an array or a text is replaced by farr and sarr. One that lacks sarr
    // keeps its farr entries and gains an empty sarr.
    QTest::addRow("no sarr") << R"({"farr":[{"title":"旧"}]})" << R"({"farr":[{"title":"旧"},)" + d + R"(],"sarr":[]})";
}

void TestStatisticsPages::twoPartSetThatIsNoObjectTakesTheModulesShape()
{
    QFETCH(QString, mselect);
    // A fresh module for each row, so each row's stored set starts from what it feeds in.
    const QString module = takeTemplate("two", "形状");
    auto page = openPage<TF_edittwotj>(module);
    const QString layout = query("select mjson from module where mjzb = '" + module + "'").value(0);
    page->DefinitionsLoaded(envelope(R"("mjson":)" + layout + R"(,"mselect":)" + mselect));
    QTest::mouseClick(page->Bar(0).btn_mselect, Qt::LeftButton);
    saveDefinition(page.get(), "新", {"按日分组"}, {}, "按日分组", "请选择横轴对应值");
    // Compared with the row's stored column: the new definition goes into farr, since tab 0 is the
    // heads tab.
    QTEST(QString::fromStdString(storedSet(module).dump()), "stored");
    // The lines tab holds only its prompt.
    QCOMPARE(page->Bar(1).Com_mselect->count(), 1);
    // The title box empties once the service took the save.
    QCOMPARE(child<QLineEdit>(page.get(), "edt_mseltitle")->text(), QString());
}

void TestStatisticsPages::advancedSearchSendsConditionsAsTyped()
{
    auto page = openPage<TF_editonetj>(oneModule_);
    page->Bar(0).Com_mselect->setCurrentIndex(1);
    // The typed key is cleared when the advanced search opens.
    page->Bar(0).Edt_key->setText("张");
    page->Edt_keyButtonClick(0);
    QVERIFY(page->AdvancedSearch()->isVisible());
    // The plain key box is emptied and locked while the advanced search is open. A plain search
    // then only shows a message.
    QVERIFY(page->Bar(0).Edt_key->text().isEmpty());
    QVERIFY(page->Bar(0).Edt_key->isReadOnly());
    QTest::mouseClick(page->Bar(0).btn_search, Qt::LeftButton);
    QCOMPARE(shown_, QStringList{"高级查询时，请点下面按钮"});
    shown_.clear();

    // A value typed with the field box still on its prompt adds no condition; XKey1 stays empty
    // below.
    child<QLineEdit>(page.get(), "Edt_avalue")->setText("100");  // with the prompt as field
    choose(child<QComboBox>(page.get(), "Com_bkey"), "报销人");
    choose(child<QComboBox>(page.get(), "Com_btype"), "=");
    child<QLineEdit>(page.get(), "edt_bvalue")->setText("张三 ");
    click(page.get(), "btn_hight");
    testsupport::waitForRequests();
    QCOMPARE(page->XKey1(), QString());
    // The field, the operator and "!*" come before the value, which is sent untrimmed with its
    // trailing space.
    QCOMPARE(page->XKey2(), QStringLiteral("f2=!*张三 "));
    // The service compares the value as sent: no one is called "张三 ".
    QCOMPARE(shown_, QStringList{});
    // No stored party has the trailing space, so the search succeeds with no rows.
    QCOMPARE(page->GridChart()->rowCount(), 0);

    child<QLineEdit>(page.get(), "edt_bvalue")->setText("张三");
    choose(child<QComboBox>(page.get(), "Com_akey"), "金额");
    choose(child<QComboBox>(page.get(), "Com_atype"), ">");
    child<QLineEdit>(page.get(), "Edt_avalue")->setText("10");
    click(page.get(), "btn_hight");
    testsupport::waitForRequests();
    // The amount condition is now complete and is sent the same way.
    QCOMPARE(page->XKey1(), QStringLiteral("f6>!*10"));
    QStringList expected{"按月分组|报销人|金额"};
    std::map<QString, double> byMonth;
    // Only the first person's amounts above 10 in range count: 100 forty days back and 12.5 today.
    // The 7.25 is dropped.
    for (const Doc& d : oneDocs_)
        if (d.party == "张三" && d.amount.toDouble() > 10 && d.date >= today_.addDays(-90))
            byMonth[month(d.date)] += d.amount.toDouble();
    for (const auto& [m, sum] : byMonth)
        expected << m + "|张三|" + QString::number(sum);
    QCOMPARE(tableRows(page->GridChart()), expected);
    QVERIFY(page->AdvancedSearch()->isVisible());

    // Closes the advanced search and unlocks the plain key box.
    page->SpeedButton1Click();
    QVERIFY(!page->AdvancedSearch()->isVisible());
    QVERIFY(!page->Bar(0).Edt_key->isReadOnly());
}

QTEST_MAIN(TestStatisticsPages)
#include "test_statistics_pages.moc"
