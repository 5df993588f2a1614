// The document lists against the real web service, driven by their control names: documents
// saved through the editors appear, dates, keyword and conditions filter, paging stops at the
// ends, the total covers the whole filtered set, a two-part row opens its lines, a document
// opens in its editor, deleting follows the rights, and the column layout comes back.
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/shell/modal.h"
#include "core/shell/entrypoints.h"
#include "core/webrequest.h"
#include "documents/editors/editone.h"
#include "documents/editors/edittwo.h"
#include "documents/excel/excel.h"
#include "documents/lists/detailgrid.h"
#include "documents/lists/listpage.h"
#include "clientrequests.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include "common/digest.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Runs one service for every test, with state built up in order: initTestCase makes the shop, its
// clerks, a one-part and a two-part module, and 24 one-part documents; later tests rely on
// documents added by earlier ones, such as 王五's 100 and the three two-part documents, and init
// resets the session to shop01 before each test.
class TestListsService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void savedDocumentsPageThroughWithTheirTotal();
    void datesAndKeywordFilter();
    void advancedConditionsInBothWireForms();
    void sumSettingAbsentOrZeroInvitesAChoice();
    void templateDecidesColumnsAndAFailedOneLeavesThem();
    void twoPartRowOpensItsLines();
    void doubleClickOpensTheDocumentAndTheChangeShows();
    void deleteFollowsRightsAndRemovesTheRowSent();
    void columnLayoutIsSavedAndRestored();
    void exportWritesThePageShown();
    void pagesOpenFromTheRegistry();
    void bothListsAtTwoScalesForALook();

private:
    std::optional<Json> call(const QStringList& params, const QString& token);
    // Copies the gallery template of this type for the three users with the admin token and
    // returns its module id.
    QString takeTemplate(const QString& type);
    QString signIn(const QString& user, const QString& password);
    // Builds a head with f1 to f28 all empty, then sets the date, name and amount; the reply is
    // not checked, and the number is read from the newest row of the service's database, so no
    // other insert may come in between.
    QString insertOne(const QString& token, const QString& date, const QString& name, const QString& amount);
    // Each line carries txt6 "10", and f6 is lines × 10 to match; three lines give "30".
    QString insertTwo(const QString& token, const QString& date, const QString& customer, int lines);
    QStringList query(const QString& sql) const;
    // Each user has its own token and rights text; any name other than "shop01" or "clerk01" is
    // treated as clerk02.
    void signInAs(const QString& who);
    template <typename L>
    std::unique_ptr<L> openList(const QString& module)
    {
        // The module id is set before the list is built, then the list is shown and its first
        // requests finish before the date range is set.
        data_->Sys().ModuleId = module;
        auto list = std::make_unique<L>(*data_);
        list->show();
        testsupport::waitForRequests();
        QWidget* w = list.get();
        // The range covers March 2024, where the seeded documents lie; it takes effect only from
        // the next search.
        w->findChild<QDateEdit*>("date_s")->setDate(QDate(2024, 3, 1));
        w->findChild<QDateEdit*>("date_e")->setDate(QDate(2024, 3, 31));
        return list;
    }
    static void click(QWidget* list, const char* name)
    {
        auto* b = list->findChild<QPushButton*>(name);
        // A missing button fails the test and leaves this helper without clicking.
        QVERIFY2(b, name);
        QTest::mouseClick(b, Qt::LeftButton);
        testsupport::waitForRequests();
    }
    // Waits for the editor's save to close it with OK.
    static int savedResult(QDialog* e)
    {
        // Polls every 5 ms for at most 10 s and returns whatever result stands at the deadline, so
        // a save that never closes shows as a result other than Accepted.
        QDeadlineTimer deadline(10000);
        while (e->result() != QDialog::Accepted && !deadline.hasExpired())
            QTest::qWait(5);
        return e->result();
    }
    static QString labelText(QWidget* list, const char* name) { return list->findChild<QLabel*>(name)->text(); }

    testsupport::ServiceProcess service_;
    QTemporaryDir dir_;
    std::unique_ptr<Tf_data> data_;
    // Every message the box interceptor saw, in order.
    QStringList shown_;
    // The answer the interceptor gives to every message, so a confirmation follows it.
    bool answer_ = true;
    QString adminToken_, clerk1Token_, clerk2Token_;
    QString oneModule_, twoModule_;
    // Numbers of the 24 seeded documents in date order; index 4 is 员工5 of 6 March.
    QStringList oneNumbers_;
};

std::optional<Json> TestListsService::call(const QStringList& params, const QString& token)
{
    return testsupport::callService(service_.apiUrl(), params, token);
}

QStringList TestListsService::query(const QString& sql) const
{
    return testsupport::sqliteRows(service_.databasePath(), sql);
}

QString TestListsService::takeTemplate(const QString& type)
{
    return testsupport::copyGalleryTemplate(service_.apiUrl(), adminToken_, type, "shop01,clerk01,clerk02,");
}

QString TestListsService::signIn(const QString& user, const QString& password)
{
    return testsupport::signInToken(service_.apiUrl(), user, password);
}

QString TestListsService::insertOne(const QString& token, const QString& date, const QString& name, const QString& amount)
{
    Json head = Json::object();
    for (int i = 1; i <= 28; ++i)
        head["f" + std::to_string(i)] = "";
    head["f1"] = date.toStdString();
    head["f2"] = name.toStdString();
    head["f6"] = amount.toStdString();
    call({"s=wdanone.daninsert", "isprint=no", "fjzb=" + oneModule_, "fname=x", "id=0",
          "jdataf=" + QString::fromStdString(head.dump())},
         token);
    return query("select fno from document where id = (select max(id) from document)").value(0);
}

QString TestListsService::insertTwo(const QString& token, const QString& date, const QString& customer, int lines)
{
    Json head = Json::object();
    for (int i = 1; i <= 21; ++i)
        head["f" + std::to_string(i)] = "";
    head["f1"] = date.toStdString();
    head["f2"] = customer.toStdString();
    head["f6"] = std::to_string(lines * 10);
    Json rows = Json::array();
    for (int l = 1; l <= lines; ++l)
        rows.push_back({{"txt1", "商品" + std::to_string(l)}, {"txt4", "1"}, {"txt5", "10"}, {"txt6", "10"}});
    call({"s=wdantwo.daninsert", "isprint=no", "fjzb=" + twoModule_, "fname=x", "id=0",
          "jdataf=" + QString::fromStdString(head.dump()), "jdatas=" + QString::fromStdString(rows.dump())},
         token);
    return query("select fno from document where id = (select max(id) from document)").value(0);
}

void TestListsService::signInAs(const QString& who)
{
    data_->Sys().SUser = who;
    if (who == "shop01") {
        data_->Sys().Token = adminToken_;
        data_->Sys().SetRightsText("99,0,1,2,3,4");
    } else if (who == "clerk01") {
        data_->Sys().Token = clerk1Token_;
        data_->Sys().SetRightsText("0");
    } else {
        data_->Sys().Token = clerk2Token_;
        data_->Sys().SetRightsText("0,2");
    }
}

void TestListsService::initTestCase()
{
    testsupport::pinFont();
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    // Messages never open a box: each text is recorded and answer_ decides confirmations.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) {
        shown_ << t;
        return answer_;
    });
    data_ = std::make_unique<Tf_data>(dir_.path());
    data_->Sys().ApiUrl = service_.apiUrl();
    adminToken_ = testsupport::signUpShopWithClerk(service_.apiUrl());
    QVERIFY(!adminToken_.isEmpty());
    // clerk02 gets rights "0,2", which signInAs mirrors for that user.
    QVERIFY(call({"s=wkuser.useradd", "sid=0", "u=clerk02", "a=0,2", "n=clerk2", "p=secret3"}, adminToken_));
    clerk1Token_ = signIn("clerk01", "secret2");
    clerk2Token_ = signIn("clerk02", "secret3");
    QVERIFY(!clerk1Token_.isEmpty() && !clerk2Token_.isEmpty());
    oneModule_ = takeTemplate("one");
    twoModule_ = takeTemplate("two");
    QVERIFY(!oneModule_.isEmpty() && !twoModule_.isEmpty());
    // 24 one-part documents of March 2024, amounts 1..24, one a day from the 2nd.
    for (int i = 1; i <= 24; ++i)
        oneNumbers_ << insertOne(adminToken_, QDate(2024, 3, 1 + i).toString("yyyy-MM-dd"), QString("员工%1").arg(i),
                                 QString::number(i));
    // Exactly 24 rows show that each insert landed and that the database started empty.
    QCOMPARE(query("select count(*) from document").value(0), QStringLiteral("24"));
}

void TestListsService::init()
{
    // Each test starts as shop01 with 10 rows a page, sort order 0, no messages and confirmations
    // answered yes.
    signInAs("shop01");
    data_->Sys().PerPage = "10";
    data_->Sys().SortOrder = 0;
    data_->Sys().FontSize = 20;
    data_->Sys().ModuleTitle = "费用报销单";
    shown_.clear();
    answer_ = true;
}

// Clears the dialog hook, so one test's hook never answers another test's dialogs.
void TestListsService::cleanup() { shell::SetDialogHook({}); }

void TestListsService::savedDocumentsPageThroughWithTheirTotal()
{
    // With "f6" stored as this module's sum column, the list asks for totals and shows the sum
    // panel.
    data_->iniWriteString(oneModule_, "sum", "f6");
    // One more document, made out through the list's own "增加" and the editor.
    shell::SetDialogHook([](QDialog* d) -> std::optional<int> {
        auto* e = qobject_cast<TEditorBase*>(d);
        if (!e)
            return QDialog::Rejected;
        e->Field("f1")->setText("2024-03-01");
        e->Field("f2")->setText("张三");
        e->Field("f6")->setText("12.5");
        e->SaveDocument("no");
        return savedResult(e);
    });
    auto list = openList<TF_editonelist>(oneModule_);
    click(list.get(), "btn_add");
    QVERIFY(shown_.contains("保存成功"));
    click(list.get(), "btn_search");
    // 25 documents at 10 a page make 3 pages; the total is 1 + … + 24 = 300 plus 12.5.
    QCOMPARE(labelText(list.get(), "lab_now"), QStringLiteral("1"));
    QCOMPARE(labelText(list.get(), "lab_count"), QStringLiteral("3"));
    QCOMPARE(labelText(list.get(), "lab_sum"), QStringLiteral("312.5"));   // 1 + … + 24 + 12.5
    QVERIFY(list->findChild<QWidget*>("pnl_issum")->isVisible());
    QVERIFY(!list->findChild<QWidget*>("lab_issum")->isVisible());
    QCOMPARE(list->Rows().recordCount(), 10);
    // Sort order 0 puts the newest first: 员工24 of 25 March.
    QCOMPARE(list->Rows().value(0, "f1").toString(), QStringLiteral("2024-03-25"));   // newest first
    QVERIFY(list->LastPageRequest().contains("xsum=f6"));

    // A document added meanwhile: pages other than 1 keep the total and the count of page 1.
    insertOne(adminToken_, "2024-03-26", "王五", "100");
    struct Step {
        const char* button;
        QString now;
        bool sends;
    };
    // On page 1 "first" and "previous" send nothing; "next" and "last" reach 3, where they send
    // nothing more; "previous" then asks for page 2.
    const Step steps[] = {
        {"btn_shouye", "1", false},   {"btn_shangyiye", "1", false}, {"btn_xiayiye", "2", true},
        {"btn_weiye", "3", true},     {"btn_xiayiye", "3", false},   {"btn_weiye", "3", false},
        {"btn_shangyiye", "2", true},
    };
    for (const Step& s : steps) {
        const int before = list->PageRequestsSent();
        click(list.get(), s.button);
        QCOMPARE(labelText(list.get(), "lab_now"), s.now);
        QCOMPARE(list->PageRequestsSent() - before, s.sends ? 1 : 0);
        // Only a page-1 reply sets count and total, so they stay 3 and 312.5 through every later
        // page.
        QCOMPARE(labelText(list.get(), "lab_count"), QStringLiteral("3"));
        QCOMPARE(labelText(list.get(), "lab_sum"), QStringLiteral("312.5"));
    }
    QCOMPARE(list->Rows().recordCount(), 10);
    click(list.get(), "btn_shouye");
    // Back on page 1 the reply brings the new total, 312.5 + 100, and 王五 of 26 March comes first.
    QCOMPARE(labelText(list.get(), "lab_sum"), QStringLiteral("412.5"));
    QCOMPARE(list->Rows().value(0, "f2").toString(), QStringLiteral("王五"));
    // The service never answers page 0 pages, so "尾页" on an empty result stays put.
    list->findChild<QLineEdit*>("Edt_key")->setText("没有这个人");
    click(list.get(), "btn_search");
    QCOMPARE(list->Rows().recordCount(), 0);
    // An empty result still shows count "1" and total "0".
    QCOMPARE(labelText(list.get(), "lab_count"), QStringLiteral("1"));
    QCOMPARE(labelText(list.get(), "lab_sum"), QStringLiteral("0"));
    const int before = list->PageRequestsSent();
    click(list.get(), "btn_weiye");
    click(list.get(), "btn_xiayiye");
    QCOMPARE(list->PageRequestsSent(), before);
    // The sum setting goes back to "0" so later lists open without a sum column.
    data_->iniWriteString(oneModule_, "sum", "0");
}

void TestListsService::datesAndKeywordFilter()
{
    auto list = openList<TF_editonelist>(oneModule_);
    // Sort order 1 puts the oldest first; it takes effect at the next search.
    data_->Sys().SortOrder = 1;
    list->findChild<QDateEdit*>("date_e")->setDate(QDate(2024, 3, 5));
    click(list.get(), "btn_search");
    QCOMPARE(list->LastPageRequest().filter("sdate=").value(0), QStringLiteral("sdate=2024-03-01"));
    QCOMPARE(list->LastPageRequest().filter("edate=").value(0), QStringLiteral("edate=2024-03-05"));
    QCOMPARE(list->Rows().recordCount(), 5);   // 张三 of the 1st and the 2nd .. 5th
    QCOMPARE(list->Rows().value(0, "f1").toString(), QStringLiteral("2024-03-01"));   // oldest first
    QCOMPARE(list->Rows().value(0, "fuser").toString(), QStringLiteral("shop01"));

    list->findChild<QDateEdit*>("date_e")->setDate(QDate(2024, 3, 31));
    auto* key = list->findChild<QLineEdit*>("Edt_key");
    // Blanks around the keyword are trimmed before it is sent as xlike.
    key->setText("  员工7 ");
    // Return in the keyword field searches just as "btn_search" does.
    QTest::keyClick(key, Qt::Key_Return);
    testsupport::waitForRequests();
    QVERIFY(list->LastPageRequest().contains("xlike=员工7"));
    QCOMPARE(list->Rows().recordCount(), 1);
    QCOMPARE(list->Rows().value(0, "f6").toString(), QStringLiteral("7"));
    // Wildcards typed by the user are plain characters.
    key->setText("%");
    click(list.get(), "btn_search");
    QCOMPARE(list->Rows().recordCount(), 0);
}

void TestListsService::advancedConditionsInBothWireForms()
{
    struct Case {
        bool one;
        // Each Case also holds the expected xkey1 wire and the number of rows the service returns.
        QString field;   // title chosen; "" = invitation item, "-" = nothing chosen
        QString op;
        QString value;
        QString wire;
        int rows;
    };
    // Two-part documents of 3, 4 and 5 March with 2, 3 and 1 lines, giving f6 totals of 20, 30 and
    // 10.
    const QString twoA = insertTwo(adminToken_, "2024-03-03", "甲公司", 2);
    insertTwo(adminToken_, "2024-03-04", "乙公司", 3);
    insertTwo(adminToken_, "2024-03-05", "丙公司", 1);
    const Case cases[] = {
        {true, "金额", ">", "20", "f6!*>!*20", 5},            // 21..24 and 王五's 100
        {true, "金额", "<>", "3", "f6!*<>!*3", 10},            // a full page of 25
        {true, "报销人", "=", " 员工3", "f2!*=!* 员工3", 0},  // value sent as typed
        {true, "报销人", "=", "  ", "", 10},
        {true, "", "=", "5", "", 10},
        {true, "-", "=", "5", "!*=!*5", 10},                   // an empty key is no condition
        {true, "制单人", "<>", "nobody", "fname!*<>!*nobody", 10},
        {false, "合计金额", ">", "15", "f6>!*15", 2},
        {false, "客户名称", "<>", "甲公司", "f2<>!*甲公司", 2},
        {false, "-", "<", "5", "<!*5", 3},
    };
    for (const Case& c : cases) {
        const QString tag = c.field + c.op + c.value;
        // Both lists derive from TDocumentList, so one loop drives either kind.
        std::unique_ptr<TDocumentList> list;
        if (c.one)
            list = openList<TF_editonelist>(oneModule_);
        else
            list = openList<TF_edittwolist>(twoModule_);
        list->OpenAdvancedSearch();
        auto* panel = list->findChild<QWidget*>("Group_search");
        QVERIFY(panel->isVisible());
        QVERIFY(list->findChild<QLineEdit*>("Edt_key")->isReadOnly());
        auto* akey = list->findChild<QComboBox*>("Com_akey");
        QCOMPARE(akey->itemText(0), QStringLiteral("请选择查询条件"));
        QCOMPARE(list->findChild<QComboBox*>("Com_bkey")->itemText(0), QStringLiteral("组合更多查询条件"));
        QCOMPARE(akey->itemText(akey->count() - 1), QStringLiteral("制单人"));
        QVERIFY2(akey->findText(c.one ? "日期" : "日期") < 0, "the date is never offered");
        // "-" leaves no item chosen; an empty field leaves index 0, the invitation item.
        if (c.field == "-")
            akey->setCurrentIndex(-1);
        else if (!c.field.isEmpty())
            akey->setCurrentIndex(akey->findText(c.field));
        list->findChild<QComboBox*>("Com_atype")->setCurrentText(c.op);
        list->findChild<QLineEdit*>("Edt_avalue")->setText(c.value);
        // "btn_hight" sends the advanced search: xkey1 carries the wire, and no xlike line goes
        // out.
        click(list.get(), "btn_hight");
        QVERIFY2(list->LastPageRequest().contains("xkey1=" + c.wire), qPrintable(tag));
        QVERIFY2(list->LastPageRequest().filter("xlike").isEmpty(), qPrintable(tag));
        QCOMPARE(list->Rows().recordCount(), c.rows);
        QCOMPARE(shown_, QStringList{});

        // With the panel open a plain search is refused; paging still carries the conditions.
        const int before = list->PageRequestsSent();
        click(list.get(), "btn_search");
        QTest::keyClick(list->findChild<QLineEdit*>("Edt_key"), Qt::Key_Return);
        QCOMPARE(shown_, (QStringList{TDocumentList::SearchRefusedText(), TDocumentList::SearchRefusedText()}));
        QCOMPARE(list->PageRequestsSent(), before);
        shown_.clear();
        // Only a result of more than one page lets "尾页" send; that request keeps xkey1 and sends
        // an empty "xlike=".
        if (labelText(list.get(), "lab_count") != "1") {
            click(list.get(), "btn_weiye");
            QVERIFY(list->LastPageRequest().contains("xkey1=" + c.wire));
            QVERIFY(list->LastPageRequest().contains("xlike="));
        }
        // Closing the panel keeps the conditions until a plain search clears them.
        QTest::mouseClick(list->findChild<QAbstractButton*>("SpeedButton1"), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        QVERIFY(!list->findChild<QLineEdit*>("Edt_key")->isReadOnly());
        // The wire survives closing the panel; the next plain search sends empty xkey1 and xkey2
        // and clears it.
        QCOMPARE(list->XKey1(), c.wire);
        click(list.get(), "btn_search");
        QVERIFY(list->LastPageRequest().contains("xkey1="));
        QVERIFY(list->LastPageRequest().contains("xkey2="));
        QCOMPARE(list->XKey1(), QString());
    }
    Q_UNUSED(twoA);
}

void TestListsService::sumSettingAbsentOrZeroInvitesAChoice()
{
    // No stored sum and a stored "0" must look alike: the invitation label, no sum panel and
    // "xsum=0".
    for (const QString& stored : {QString(), QStringLiteral("0")}) {
        data_->Settings().eraseSection(oneModule_.toStdString());
        if (!stored.isEmpty())
            data_->iniWriteString(oneModule_, "sum", stored);
        auto list = openList<TF_editonelist>(oneModule_);
        QVERIFY(list->findChild<QWidget*>("lab_issum")->isVisible());
        QVERIFY(!list->findChild<QWidget*>("pnl_issum")->isVisible());
        QVERIFY(list->LastPageRequest().contains("xsum=0"));
        QCOMPARE(list->findChild<QLabel*>("lab_issum")->text(), QStringLiteral("设置合计列>>"));

        list->OpenSumSetting();
        auto* panel = list->findChild<QWidget*>("pnl_sumset");
        QVERIFY(panel->isVisible());
        auto* sum = list->findChild<QComboBox*>("Com_sum");
        // Com_sum starts on its first item, "暂时不需要合计"; "金额" lies further down the list.
        QCOMPARE(sum->currentText(), QStringLiteral("暂时不需要合计"));
        QVERIFY(sum->findText("金额") > 0);
        sum->setCurrentIndex(sum->findText("金额"));
        // Saving stores "f6", shows "设置成功！" and searches again with "xsum=f6".
        click(panel, "btn_save");
        QCOMPARE(data_->iniReadString(oneModule_, "sum"), QStringLiteral("f6"));
        QCOMPARE(shown_, QStringList{"设置成功！"});
        QVERIFY(list->findChild<QWidget*>("pnl_issum")->isVisible());
        QVERIFY(list->LastPageRequest().contains("xsum=f6"));
        QVERIFY(panel->isVisible());   // the one-part list leaves the panel open

        // Choosing the first item stores "0" and brings the invitation label back.
        sum->setCurrentIndex(0);
        click(panel, "btn_save");
        QCOMPARE(data_->iniReadString(oneModule_, "sum"), QStringLiteral("0"));
        QVERIFY(list->findChild<QWidget*>("lab_issum")->isVisible());
        shown_.clear();
    }
    // The two-part list closes the panel after saving, and opens it from its menu.
    auto two = openList<TF_edittwolist>(twoModule_);
    // The two-part list reaches the sum setting through its menu item "MenuItem4".
    QAction* item = two->Menu()->findChild<QAction*>("MenuItem4");
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("设置合计列"));
    item->trigger();
    auto* panel = two->findChild<QWidget*>("pnl_sumset");
    QVERIFY(panel->isVisible());
    click(panel, "btn_save");
    QVERIFY(!panel->isVisible());
}

void TestListsService::templateDecidesColumnsAndAFailedOneLeavesThem()
{
    auto list = openList<TF_editonelist>(oneModule_);
    QHeaderView* header = list->Grid()->horizontalHeader();
    // Gives the header text of the grid column that shows field f.
    auto title = [&](const QString& f) { return list->Grid()->model()->headerData(list->ColumnOf(f), Qt::Horizontal).toString(); };
    // The seeded template: f6 "金额" visible, f10 without a visible entry hidden.
    QCOMPARE(title("f6"), QStringLiteral("金额"));
    QVERIFY(!list->Grid()->isColumnHidden(list->ColumnOf("f6")));
    QVERIFY(list->Grid()->isColumnHidden(list->ColumnOf("f10")));
    QVERIFY(list->Grid()->isColumnHidden(list->ColumnOf("id")));

    // This list is never shown and sends nothing; template replies are fed to it directly as text.
    auto fresh = std::make_unique<TF_editonelist>(*data_);
    // A failed template request leaves the designed columns: all shown, titled by field name.
    fresh->ApplyTemplate(R"({"ret":200,"msg":"","data":{"code":403,"msg":"不是成员"}})");
    QCOMPARE(shown_, QStringList{"不是成员"});
    QCOMPARE(fresh->Grid()->model()->headerData(fresh->ColumnOf("f2"), Qt::Horizontal).toString(), QStringLiteral("f2"));
    QVERIFY(!fresh->Grid()->isColumnHidden(fresh->ColumnOf("f2")));
    // Entries without a key take their defaults; a field without an entry is hidden and "无".
    fresh->ApplyTemplate(R"({"ret":200,"msg":"","data":{"code":200,"mjson":{"f1":{"caption":"日期","visible":true,"taborder":3},"f2":{"visible":true}}}})");
    // The moves are made one after another: f1 goes to 3, then every later field to 1 pushes it on.
    QHeaderView* h = fresh->Grid()->horizontalHeader();
    // f28 is moved last and ends at 1; f2 is pushed from 1 to 27 by the 26 moves after it.
    QCOMPARE(h->visualIndex(fresh->ColumnOf("f28")), 1);
    QCOMPARE(h->visualIndex(fresh->ColumnOf("f2")), 27);
    QCOMPARE(h->visualIndex(fresh->ColumnOf("f1")), 29);
    QCOMPARE(fresh->Grid()->model()->headerData(fresh->ColumnOf("f2"), Qt::Horizontal).toString(), QStringLiteral("无"));
    // f2's entry makes it visible with no caption, so it is titled "无"; f3 has no entry and is
    // hidden.
    QVERIFY(!fresh->Grid()->isColumnHidden(fresh->ColumnOf("f2")));
    QVERIFY(fresh->Grid()->isColumnHidden(fresh->ColumnOf("f3")));
    QCOMPARE(fresh->Grid()->model()->headerData(fresh->ColumnOf("f3"), Qt::Horizontal).toString(), QStringLiteral("无"));
    Q_UNUSED(header);
}

void TestListsService::twoPartRowOpensItsLines()
{
    data_->Sys().ModuleTitle = "销售单";
    auto list = openList<TF_edittwolist>(twoModule_);
    list->resize(1220, 664);
    click(list.get(), "btn_search");
    QCOMPARE(list->Rows().recordCount(), 3);
    // The service returns 3 rows, and row 1 is the one clicked.
    const int row = 1;   // 乙公司, three lines (newest first: 丙, 乙, 甲)
    QCOMPARE(list->Rows().value(row, "f2").toString(), QStringLiteral("乙公司"));
    DetailGrid* grid = list->Grid();
    QHeaderView* marks = grid->verticalHeader();
    QVERIFY(marks->isVisible());
    // A click in the row's mark column opens its lines.
    QTest::mouseClick(marks->viewport(), Qt::LeftButton, {}, QPoint(marks->width() / 2, grid->rowViewportPosition(row) + 10));
    testsupport::waitForRequests();
    QCOMPARE(grid->DetailRow(), row);
    QCOMPARE(list->Lines().recordCount(), 3);
    QCOMPARE(list->Lines().value(2, "txt1").toString(), QStringLiteral("商品3"));
    const int lineRow = list->LineGrid()->verticalHeader()->defaultSectionSize();
    // The panel takes room for the lines plus three more, each line row plus 5; with 3 lines and
    // rows of 30 this is 6 × 35 = 210.
    QCOMPARE(grid->DetailHeight(), (3 + 3) * (lineRow + 5));
    // The open row grows by the panel's height, and the line grid sits right under the row's base
    // part.
    QCOMPARE(grid->rowHeight(row), grid->BaseRowHeight() + grid->DetailHeight());
    QVERIFY(list->LineGrid()->isVisible());
    QCOMPARE(list->LineGrid()->geometry().top(), grid->rowViewportPosition(row) + grid->BaseRowHeight());
    // The template names the line columns and hides the unused ones.
    auto* lines = list->LineGrid();
    QCOMPARE(lines->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("商品名称"));
    // Column 20 is one the template leaves unused.
    QVERIFY(lines->isColumnHidden(20));
    testsupport::saveShot(list.get(), "edittwolist-expanded");

    // Another row's panel closes the first; a second click closes it.
    QTest::mouseClick(marks->viewport(), Qt::LeftButton, {}, QPoint(marks->width() / 2, grid->rowViewportPosition(0) + 10));
    testsupport::waitForRequests();
    QCOMPARE(grid->DetailRow(), 0);
    QCOMPARE(grid->rowHeight(row), grid->BaseRowHeight());
    // Row 0 is 丙公司 with one line.
    QCOMPARE(list->Lines().recordCount(), 1);
    // A second click on the open row closes it, leaving no detail row.
    QTest::mouseClick(marks->viewport(), Qt::LeftButton, {}, QPoint(marks->width() / 2, grid->rowViewportPosition(0) + 10));
    QCOMPARE(grid->DetailRow(), -1);
    QVERIFY(!list->LineGrid()->isVisible());
}

void TestListsService::doubleClickOpensTheDocumentAndTheChangeShows()
{
    auto list = openList<TF_editonelist>(oneModule_);
    list->findChild<QLineEdit*>("Edt_key")->setText("员工5");
    click(list.get(), "btn_search");
    QCOMPARE(list->Rows().recordCount(), 1);

    bool blocked = false;
    // Polls every millisecond to record whether the list was disabled while its editor existed.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (list->Editor() && !list->isEnabled())
            blocked = true;
    });
    watch.start(1);
    QString editId, shownDate;
    // Records the number and date the editor opened with, renames f2 and saves.
    shell::SetDialogHook([&](QDialog* d) -> std::optional<int> {
        auto* e = qobject_cast<Tf_editone*>(d);
        if (!e)
            return QDialog::Rejected;
        editId = e->DocNo();
        shownDate = e->Field("f1")->text();
        e->Field("f2")->setText("员工5号");
        e->SaveDocument("no");
        return savedResult(e);
    });
    // A double-click on the title row does nothing; one on the row opens the document.
    // (The mouse's last position decides, as the grid saw it: title row included.)
    const QModelIndex index = list->Grid()->model()->index(0, list->ColumnOf("f2"));
    const QRect cell = list->Grid()->visualRect(index);
    QTest::mouseClick(list->Grid()->viewport(), Qt::LeftButton, {}, QPoint(cell.center().x(), 1));
    QCOMPARE(list->Grid()->MouseY(), 1 + list->Grid()->horizontalHeader()->height());
    // doubleClicked is emitted directly with a valid index, so only the mouse position the grid
    // recorded decides whether anything opens.
    emit list->Grid()->doubleClicked(index);
    QVERIFY(!list->Editor() && editId.isEmpty());
    QTest::mouseClick(list->Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    emit list->Grid()->doubleClicked(index);
    testsupport::waitForRequests();
    watch.stop();
    // The editor opened 员工5's document, dated 6 March.
    QCOMPARE(editId, oneNumbers_.value(4));
    QVERIFY(blocked);
    QVERIFY(list->isEnabled());
    QCOMPARE(shownDate, QStringLiteral("2024-03-06"));
    QCOMPARE(list->Rows().value(0, "f2").toString(), QStringLiteral("员工5号"));   // searched again after OK

    // Another user's document opens for preview only.
    signInAs("clerk01");
    bool readOnly = false;
    shell::SetDialogHook([&](QDialog* d) -> std::optional<int> {
        auto* e = qobject_cast<Tf_editone*>(d);
        // Preview only means the save button is disabled and the print button reads "预览打印".
        readOnly = e && !e->findChild<QPushButton*>("btn_save")->isEnabled()
            && e->findChild<QPushButton*>("btn_print")->text() == QStringLiteral("预览打印");
        return QDialog::Rejected;
    });
    click(list.get(), "btn_edit");
    QVERIFY(readOnly);
    // Without right "0" nothing opens.
    data_->Sys().SetRightsText("2");
    shown_.clear();
    click(list.get(), "btn_add");
    QCOMPARE(shown_, QStringList{"你没有【增加权限】，请联系您的账本管理员分配权限。"});
}

void TestListsService::deleteFollowsRightsAndRemovesTheRowSent()
{
    const QString mine = insertOne(clerk2Token_, "2024-03-20", "店员二甲", "1");
    const QString mine2 = insertOne(clerk2Token_, "2024-03-20", "店员二乙", "1");
    struct Case {
        const char* who;
        // A "*" among the expected messages matches any text.
        const char* rights;   // "" = as signed in
        const char* keyword;
        bool confirm;
        QStringList messages;
        bool gone;
    };
    const QString notOwner = "只有管理员才能修改、删除他人记账";
    const Case cases[] = {
        {"clerk01", "", "员工9", true, {"你没有【删除权限】，请联系您的账本管理员分配权限。"}, false},
        {"clerk02", "", "员工9", true, {notOwner}, false},
        {"clerk02", "", "店员二甲", false, {"是否确认删除所选记录？"}, false},
        // The client believes it is an administrator; the service still refuses.
        {"clerk02", "99,2", "员工9", true, {"是否确认删除所选记录？", "*"}, false},
    };
    for (const Case& c : cases) {
        signInAs(c.who);
        if (*c.rights)
            data_->Sys().SetRightsText(c.rights);
        // answer_ becomes the reply to the confirmation.
        answer_ = c.confirm;
        auto list = openList<TF_editonelist>(oneModule_);
        list->findChild<QLineEdit*>("Edt_key")->setText(c.keyword);
        click(list.get(), "btn_search");
        QCOMPARE(list->Rows().recordCount(), 1);
        const QString fno = list->Rows().value(0, "fno").toString();
        shown_.clear();
        click(list.get(), "btn_del");
        QCOMPARE(shown_.size(), c.messages.size());
        for (int i = 0; i < c.messages.size(); ++i)
            if (c.messages[i] != "*")
                QCOMPARE(shown_[i], c.messages[i]);
        // In every case the row stays on the page and the document stays in the database.
        QCOMPARE(list->Rows().recordCount(), 1);
        QCOMPARE(query("select count(*) from document where fno = '" + fno + "'").value(0), QStringLiteral("1"));
    }

    // Own document: the row whose number was sent goes, even though the selection moved on.
    signInAs("clerk02");
    auto list = openList<TF_editonelist>(oneModule_);
    list->findChild<QLineEdit*>("Edt_key")->setText("店员二");
    click(list.get(), "btn_search");
    QCOMPARE(list->Rows().recordCount(), 2);
    list->Grid()->selectRow(0);
    const QString sent = list->Rows().value(0, "fno").toString();
    // The selection moves to row 1 once the click's events run, so the test checks that the row
    // deleted is the one whose number was sent.
    QTimer::singleShot(0, list.get(), [&] { list->Grid()->selectRow(1); });
    shown_.clear();
    QTest::mouseClick(list->findChild<QPushButton*>("btn_del"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(list->Grid()->currentIndex().row() == 1, 5000);
    testsupport::waitForRequests();
    // The confirmation, then the service's success.
    QCOMPARE(shown_, (QStringList{"是否确认删除所选记录？", "删除成功"}));
    QCOMPARE(list->Rows().recordCount(), 1);
    QVERIFY(list->Rows().value(0, "fno").toString() != sent);
    QCOMPARE(query("select count(*) from document where fno = '" + sent + "'").value(0), QStringLiteral("0"));
    QVERIFY(sent == mine || sent == mine2);

    // Deleting the last row leaves an empty grid; the labels wait for the next request.
    list->Grid()->selectRow(0);
    click(list.get(), "btn_del");
    QCOMPARE(list->Rows().recordCount(), 0);
    // The count label keeps "1" until another page request answers.
    QCOMPARE(labelText(list.get(), "lab_count"), QStringLiteral("1"));
    shown_.clear();
    // With no rows, deleting and editing show nothing.
    click(list.get(), "btn_del");
    click(list.get(), "btn_edit");
    QCOMPARE(shown_, QStringList{});

    // The two-part list's own wording.
    signInAs("clerk01");
    auto two = openList<TF_edittwolist>(twoModule_);
    click(two.get(), "btn_search");
    shown_.clear();
    click(two.get(), "btn_del");
    // The two-part list shows its own text for the missing right.
    QCOMPARE(shown_, QStringList{"你没有【、删除权限】，请联系您的账本管理员分配权限。"});
}

void TestListsService::columnLayoutIsSavedAndRestored()
{
    {
        auto list = openList<TF_editonelist>(oneModule_);
        QHeaderView* h = list->Grid()->horizontalHeader();
        const int f6 = list->ColumnOf("f6");
        // f6 is moved to position 2 and given a width of 233 before the layout is saved through
        // "Mgridset".
        h->moveSection(h->visualIndex(f6), 2);
        h->resizeSection(f6, 233);
        QTest::qWait(1);
        list->Menu()->findChild<QAction*>("Mgridset")->trigger();
        QCOMPARE(shown_, QStringList{"表格布局保存成功"});
    }
    auto list = openList<TF_editonelist>(oneModule_);
    QHeaderView* h = list->Grid()->horizontalHeader();
    const int f6 = list->ColumnOf("f6");
    // A new list of the same module gets the saved position and width back.
    QCOMPARE(h->visualIndex(f6), 2);
    QCOMPARE(h->sectionSize(f6), 233);
    QVERIFY(!list->Grid()->isColumnHidden(f6));
    // The two-part list keeps its own section.
    auto two = openList<TF_edittwolist>(twoModule_);
    // The two-part module has its own layout, so the width saved for the one-part list does not
    // reach it.
    QVERIFY(two->Grid()->horizontalHeader()->sectionSize(two->ColumnOf("f6")) != 233);
}

void TestListsService::exportWritesThePageShown()
{
    auto list = openList<TF_editonelist>(oneModule_);
    click(list.get(), "btn_search");
    QCOMPARE(list->Rows().recordCount(), 10);
    // What the export writes: the visible columns in the order shown, then the rows of this page.
    const sheets::Table table = excel::DBGridTable(list->Grid(), true);
    // One header row plus the 10 rows shown.
    QCOMPARE(table.size(), 11);
    QHeaderView* h = list->Grid()->horizontalHeader();
    QStringList titles;
    // The visible columns' titles in the order the header shows them.
    for (int v = 0; v < h->count(); ++v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            titles << list->Grid()->model()->headerData(h->logicalIndex(v), Qt::Horizontal).toString();
    QCOMPARE(table.at(0), titles);
    QVERIFY(titles.contains("金额") && !titles.contains("id"));

    QString proposed;
    const QString path = dir_.filePath("list.xlsx");
    // The file dialog hook records the proposed name and returns a path in the test folder; it is
    // cleared right after.
    excel::SetFileDialogHook([&](const excel::FileRequest& r) {
        proposed = r.proposedName;
        return path;
    });
    QAction* item = list->Menu()->findChild<QAction*>("MenuItem1");
    QVERIFY(item && item->isEnabled());
    QCOMPARE(item->text(), QStringLiteral("导出Excel表格"));
    item->trigger();
    excel::SetFileDialogHook({});
    QVERIFY2(proposed.startsWith(data_->Sys().ModuleTitle), qPrintable(proposed));
    QVERIFY(QFileInfo(path).size() > 0);
}

void TestListsService::pagesOpenFromTheRegistry()
{
    // Pages 1 and 2 are the one-part and the two-part list.
    RegisterDocumentLists();
    for (int index : {1, 2}) {
        data_->Sys().ModuleId = index == 1 ? oneModule_ : twoModule_;
        QWidget host;
        std::unique_ptr<QWidget> page(shell::PageAt(index)(*data_, &host));
        QVERIFY(page);
        QCOMPARE(page->objectName(), index == 1 ? QStringLiteral("F_editonelist") : QStringLiteral("F_edittwolist"));
        testsupport::waitForRequests();
        // Released and left to deleteLater, which frees the page after its requests have finished.
        page.release()->deleteLater();
    }
}

void TestListsService::bothListsAtTwoScalesForALook()
{
    data_->Sys().FontSize = 26;
    data_->iniWriteString(oneModule_, "sum", "f6");
    for (double scale : {0.75, 1.0}) {
        const QString tag = scale == 1.0 ? "100" : "75";
        // 1220 × 664 scaled to 75 % gives 915 × 498.
        data_->Metrics().pageWidth = RoundHalfEven(1220 * scale);
        data_->Metrics().pageHeight = RoundHalfEven(664 * scale);
        data_->Sys().ModuleTitle = "费用报销单";
        auto one = openList<TF_editonelist>(oneModule_);
        click(one.get(), "btn_search");
        // The list takes the page size from the session's metrics.
        QCOMPARE(one->size(), QSize(data_->Metrics().pageWidth, data_->Metrics().pageHeight));
        QVERIFY(one->Rows().recordCount() > 0);
        testsupport::saveShot(one.get(), "editonelist-" + tag);
        one->OpenAdvancedSearch();
        testsupport::saveShot(one.get(), "editonelist-search-" + tag);
        one->CloseAdvancedSearch();
        one->OpenSumSetting();
        testsupport::saveShot(one.get(), "editonelist-sumset-" + tag);

        data_->Sys().ModuleTitle = "销售单";
        auto two = openList<TF_edittwolist>(twoModule_);
        click(two.get(), "btn_search");
        // Opens row 1's lines directly, without a click in the mark column.
        two->Grid()->OpenDetail(1);
        testsupport::waitForRequests();
        QVERIFY(two->Lines().recordCount() > 0);
        testsupport::saveShot(two.get(), "edittwolist-expanded-" + tag);
        QMenu* menu = two->Menu();
        menu->popup(QPoint(0, 0));
        QTest::qWait(50);
        testsupport::saveShot(menu, "edittwolist-menu-" + tag);
        menu->hide();
        QMenu* oneMenu = one->Menu();
        oneMenu->popup(QPoint(0, 0));
        QTest::qWait(50);
        testsupport::saveShot(oneMenu, "editonelist-menu-" + tag);
        oneMenu->hide();
    }
    // The sum setting goes back to "0" once the shots are taken.
    data_->iniWriteString(oneModule_, "sum", "0");
}

QTEST_MAIN(TestListsService)
#include "test_lists_service.moc"
