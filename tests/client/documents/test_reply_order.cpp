// Replies that overtake each other: every page that fills itself from a query is asked twice,
// the second reply is handed over first, and the page must show what the second query asked
// for, whatever comes in after it. A relay in front of the real service holds the replies.
#include "core/data.h"
#include "core/helpers.h"
#include "core/home/homepage.h"
#include "core/home/modulepanels.h"
#include "core/msgbox.h"
#include "core/shell/modal.h"
#include "core/webrequest.h"
#include "documents/editors/editone.h"
#include "documents/gallery/moblist.h"
#include "documents/lists/detailgrid.h"
#include "documents/lists/listpage.h"
#include "documents/statistics/statcombo.h"
#include "documents/statistics/statpage.h"
#include "clientrequests.h"
#include "replyrelay.h"
#include "serviceprocess.h"
#include "testsupport.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// One page asked twice. `open` makes the page ready (its own start-up requests answered),
// `first` and `second` each send one query, `shown` reads what the page shows.
struct Probe {
    std::function<std::unique_ptr<QWidget>()> open;
    std::function<void(QWidget*)> first;
    std::function<void(QWidget*)> second;
    std::function<QString(QWidget*)> shown;
};

// Looks a control up by object name and ends the whole run with qFatal if it is missing, so
// callers never receive null and never check for it.
template <typename W>
W* child(QWidget* w, const char* name)
{
    auto* c = w->findChild<W*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

void click(QWidget* w, const char* name) { QTest::mouseClick(child<QPushButton>(w, name), Qt::LeftButton); }

// Sets the start date ("date_s") before the end date ("date_e") on the page's own filter controls;
// the statistics page's bar is filled separately in probe.
void setDates(QWidget* w, const QDate& from, const QDate& to)
{
    child<QDateEdit>(w, "date_s")->setDate(from);
    child<QDateEdit>(w, "date_e")->setDate(to);
}

QString label(QWidget* w, const char* name) { return child<QLabel>(w, name)->text(); }

} // namespace

// The service, the relay in front of it and the client data are built once in initTestCase and
// shared by every data row; each row builds its own page through probe.
class TestReplyOrder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void theNewerQueryWins_data();
    void theNewerQueryWins();

private:
    Probe probe(const QString& name);
    // Gives "ok" when the service answered the insert and an empty string when it did not, so the
    // caller can verify with isEmpty.
    QString insertOne(const QDate& date, const QString& name, const QString& amount);
    void insertTwo(const QDate& date, const QString& customer, int lines);
    // Goes to the service's own address, not the relay's, so setup and seeding calls are never
    // held by the relay.
    std::optional<Json> call(const QStringList& params)
    {
        return testsupport::callService(service_.apiUrl(), params, token_);
    }

    testsupport::ServiceProcess service_;
    // Forwards the pages' traffic to the service; while holding, it keeps replies back until each
    // is released by index.
    std::unique_ptr<testsupport::ReplyRelay> relay_;
    QTemporaryDir dir_;
    std::unique_ptr<Tf_data> data_;
    // Every message box text caught by the interceptor; it is cleared per row and must stay empty.
    QStringList shown_;
    QString token_;
    QString oneModule_, twoModule_;
};

QString TestReplyOrder::insertOne(const QDate& date, const QString& name, const QString& amount)
{
    Json head = Json::object();
    // All 28 head fields are sent as empty strings; only f1, f2 and f6 are then filled.
    for (int i = 1; i <= 28; ++i)
        head["f" + std::to_string(i)] = "";
    head["f1"] = date.toString("yyyy-MM-dd").toStdString();
    head["f2"] = name.toStdString();
    head["f6"] = amount.toStdString();
    const auto saved = call({"s=wdanone.daninsert", "isprint=no", "fjzb=" + oneModule_, "fname=x", "id=0",
                             "jdataf=" + QString::fromStdString(head.dump())});
    return saved ? QStringLiteral("ok") : QString();
}

void TestReplyOrder::insertTwo(const QDate& date, const QString& customer, int lines)
{
    Json head = Json::object();
    // The two-part head carries 21 blank fields, and each line gets txt1 = 商品1..商品N plus fixed
    // txt4, txt5 and txt6 values.
    for (int i = 1; i <= 21; ++i)
        head["f" + std::to_string(i)] = "";
    head["f1"] = date.toString("yyyy-MM-dd").toStdString();
    head["f2"] = customer.toStdString();
    Json rows = Json::array();
    for (int l = 1; l <= lines; ++l)
        rows.push_back({{"txt1", "商品" + std::to_string(l)}, {"txt4", "1"}, {"txt5", "10"}, {"txt6", "10"}});
    QVERIFY(call({"s=wdantwo.daninsert", "isprint=no", "fjzb=" + twoModule_, "fname=x", "id=0",
                  "jdataf=" + QString::fromStdString(head.dump()), "jdatas=" + QString::fromStdString(rows.dump())}));
}

void TestReplyOrder::initTestCase()
{
    testsupport::pinFont();
    // The account signs up first; the service names its template administrator when it starts.
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    QVERIFY(!testsupport::signUpShopWithClerk(service_.apiUrl()).isEmpty());
    service_.stop();
    QVERIFY2(service_.start({"--template-admin", "shop01"}), qPrintable(service_.errorText()));
    // The relay is built only after the restart and forwards to the service address current at
    // that point.
    relay_ = std::make_unique<testsupport::ReplyRelay>(service_.apiUrl());
    // Returning true keeps each box from showing while its text is recorded in shown_ for the
    // final check.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) {
        shown_ << t;
        return true;
    });
    // Every dialog is rejected at once, so no modal window can stall a row.
    shell::SetDialogHook([](QDialog*) -> std::optional<int> { return QDialog::Rejected; });
    data_ = std::make_unique<Tf_data>(dir_.path());
    token_ = testsupport::signInToken(service_.apiUrl(), "shop01", "secret1");
    QVERIFY(!token_.isEmpty());
    // Only ApiUrl points at the relay; images still come straight from the service's base URL.
    data_->Sys().ApiUrl = relay_->apiUrl();
    data_->Sys().MobUrl = service_.baseUrl() + "/mobimg";
    data_->Sys().Token = token_;
    data_->Sys().SUser = "shop01";
    data_->Sys().SName = "店主";
    data_->Sys().Password = "secret1";
    data_->Sys().SetRightsText("99,0,1,2,3,4,88");
    data_->Sys().PerPage = "10";
    data_->Sys().SortOrder = 0;  // newest first
    oneModule_ = testsupport::copyGalleryTemplate(service_.apiUrl(), token_, "one", "shop01,");
    twoModule_ = testsupport::copyGalleryTemplate(service_.apiUrl(), token_, "two", "shop01,");
    QVERIFY(!oneModule_.isEmpty() && !twoModule_.isEmpty());
    // 24 one-part documents of March 2024 by 员工1..员工24, one a day from the 2nd.
    for (int i = 1; i <= 24; ++i)
        QVERIFY(!insertOne(QDate(2024, 3, 1 + i), QString("员工%1").arg(i), QString::number(i)).isEmpty());
    // With newest first, row 0 of the two-part list is 乙公司 (March 4, three lines) and row 1 is 甲公司
    // (March 3, two lines).
    insertTwo(QDate(2024, 3, 3), "甲公司", 2);
    insertTwo(QDate(2024, 3, 4), "乙公司", 3);
    // Each module published with an address of its own.
    for (const QString& m : {oneModule_, twoModule_})
        QVERIFY(call({"s=Wmoban.setpublic", "id=" + m, "xtype=set", "u=shop01", "mother=说明",
                      "url=https://example.com/" + m}));
    // A statistics entry on the one-part module: the total by person.
    const QString entry = R"([{"title":"按人","group":{"f2":"报销人"},"sum":{"f6":"金额"},"x":"报销人","y":"金额"}])";
    // The entry groups by f2 and sums f6, so a month-wide query gives one row for each of the 24
    // people.
    QVERIFY(call({"s=Wmoban.updatemselect", "mselect=" + entry, "fmsg=保存成功！", "fjzb=" + oneModule_}));
}

void TestReplyOrder::cleanupTestCase()
{
    // Outstanding requests are allowed to finish before the hooks are removed, so a late reply
    // still meets the interceptor.
    testsupport::waitForRequests();
    msgbox::SetInterceptor({});
    shell::SetDialogHook({});
}

Probe TestReplyOrder::probe(const QString& name)
{
    // Wraps a page maker: set the module, build, size and show the page, then wait until its
    // start-up requests are answered.
    const auto page = [this](auto make, const QString& module) {
        return [this, make, module]() -> std::unique_ptr<QWidget> {
            data_->Sys().ModuleId = module;
            std::unique_ptr<QWidget> w = make();
            w->resize(1220, 664);
            w->show();
            testsupport::waitForRequests();
            return w;
        };
    };
    const auto oneList = page([this] { return std::make_unique<TF_editonelist>(*data_); }, oneModule_);
    const QDate march1(2024, 3, 1), march31(2024, 3, 31);
    // The first query covers March 2–3, which holds two documents; the second covers all of March,
    // 24 documents at 10 per page.
    if (name == "list searched again")
        return {oneList,
                [=](QWidget* w) { setDates(w, march1.addDays(1), march1.addDays(2)), click(w, "btn_search"); },
                [=](QWidget* w) { setDates(w, march1, march31), click(w, "btn_search"); },
                [](QWidget* w) {
                    // Combines the count label with the number of rows loaded into the list.
                    return label(w, "lab_count") + "|" + QString::number(static_cast<TDocumentList*>(w)->Rows().recordCount());
                }};
    // Opening already searches all of March; the first query turns to the next page and the second
    // jumps to the last one.
    if (name == "list paged twice")
        return {[=] {
                    auto w = oneList();
                    setDates(w.get(), march1, march31);
                    click(w.get(), "btn_search");
                    testsupport::waitForRequests();
                    return w;
                },
                [](QWidget* w) { click(w, "btn_xiayiye"); }, [](QWidget* w) { click(w, "btn_weiye"); },
                [](QWidget* w) {
                    // Newest first puts 员工24..员工15 on page 1, 员工14..员工5 on page 2 and 员工4..员工1 on
                    // page 3, so row 0 of the last page is 员工4.
                    return label(w, "lab_now") + "|" + static_cast<TDocumentList*>(w)->Rows().value(0, "f2").toString();
                }};
    // The first query opens the lines of row 0 (乙公司, three lines), and the second opens those of
    // row 1 (甲公司, two lines).
    if (name == "lines of two rows")
        return {[=] {
                    auto w = page([this] { return std::make_unique<TF_edittwolist>(*data_); }, twoModule_)();
                    setDates(w.get(), march1, march31);
                    click(w.get(), "btn_search");
                    testsupport::waitForRequests();
                    return w;
                },
                [](QWidget* w) { static_cast<TDocumentList*>(w)->Grid()->OpenDetail(0); },
                [](QWidget* w) { static_cast<TDocumentList*>(w)->Grid()->OpenDetail(1); },
                [](QWidget* w) {
                    auto* list = static_cast<TDocumentList*>(w);
                    return QString::number(list->Grid()->DetailRow()) + "|" + QString::number(list->Lines().recordCount());
                }};
    if (name == "statistics searched again")
        return {[=] {
                    auto w = page([this] { return std::make_unique<TF_editonetj>(*data_); }, oneModule_)();
                    // Picks the second entry of the selector once the page's start-up requests are
                    // done.
                    static_cast<StatPage*>(w.get())->Bar(0).Com_mselect->setCurrentIndex(1);
                    return w;
                },
                [=](QWidget* w) {
                    const StatPage::FilterBar& b = static_cast<StatPage*>(w)->Bar(0);
                    b.date_s->setDate(march1.addDays(1));
                    b.date_e->setDate(march1.addDays(2));
                    QTest::mouseClick(b.btn_search, Qt::LeftButton);
                },
                [=](QWidget* w) {
                    const StatPage::FilterBar& b = static_cast<StatPage*>(w)->Bar(0);
                    b.date_s->setDate(march1);
                    b.date_e->setDate(march31);
                    QTest::mouseClick(b.btn_search, Qt::LeftButton);
                },
                [](QWidget* w) { return QString::number(static_cast<StatPage*>(w)->GridChart()->rowCount()); }};
    // The publishing panel of the home page and of the gallery: the address of the module asked for.
    const auto askInfo = [](const QString& module) {
        return [module](QWidget* w) {
            auto* panel = child<home::PublishPanel>(w, "pnl_pubset");
            panel->OpenFor(module);
            panel->btn_pubset1->click();
        };
    };
    const auto infoShown = [](QWidget* w) { return child<home::PublishPanel>(w, "pnl_pubset")->edt_puburl->text(); };
    if (name == "home page's publishing information")
        return {page([this] { return std::make_unique<home::Tf_index>(*data_); }, oneModule_), askInfo(oneModule_),
                askInfo(twoModule_), infoShown};
    if (name == "gallery's publishing information")
        return {page([this] { return std::make_unique<TF_moblist>(*data_); }, oneModule_), askInfo(oneModule_),
                askInfo(twoModule_), infoShown};
    if (name == "quick input asked again")
        return {[=] {
                    data_->Sys().ModuleId = oneModule_;
                    auto e = std::make_unique<Tf_editone>(*data_);
                    // The spy is made before TemplateLoaded is checked, and the wait is capped at
                    // ten seconds.
                    QSignalSpy loaded(e.get(), &TEditorBase::templateLoaded);
                    if (!e->TemplateLoaded())
                        loaded.wait(10000);
                    e->show();
                    testsupport::waitForRequests();
                    return std::unique_ptr<QWidget>(std::move(e));
                },
                [](QWidget* w) {
                    auto* e = static_cast<TEditorBase*>(w);
                    e->Field("f2")->setText("员工1");
                    // Asks for head choices matching the typed name; "员工1" matches 员工1 and
                    // 员工10..员工19 (11 rows), and "员工2" matches 员工2 and 员工20..员工24 (6 rows).
                    e->QueryHeadChoices(e->Field("f2"));
                },
                [](QWidget* w) {
                    auto* e = static_cast<TEditorBase*>(w);
                    e->Field("f2")->setText("员工2");
                    e->QueryHeadChoices(e->Field("f2"));
                },
                [](QWidget* w) { return QString::number(static_cast<TEditorBase*>(w)->HeadChoiceGrid()->rowCount()); }};
    // An unknown data tag ends the whole run rather than one row.
    qFatal("no probe %s", qPrintable(name));
}

void TestReplyOrder::theNewerQueryWins_data()
{
    QTest::addColumn<QString>("expected");  // what the page shows after the second query alone
    QTest::newRow("list searched again") << "3|10";          // three pages of March, ten rows
    QTest::newRow("list paged twice") << "3|员工4";          // the last page, newest first
    QTest::newRow("lines of two rows") << "1|2";              // 甲公司's two lines, newest first
    QTest::newRow("statistics searched again") << "24";       // one row a person in March
    // twoModule_ is already filled here because initTestCase runs before the data function.
    QTest::newRow("home page's publishing information") << "https://example.com/" + twoModule_;
    QTest::newRow("gallery's publishing information") << "https://example.com/" + twoModule_;
    QTest::newRow("quick input asked again") << "6";          // 员工2, 员工20..员工24
}

void TestReplyOrder::theNewerQueryWins()
{
    QFETCH(QString, expected);
    // The data tag doubles as the probe's name, so each row's tag must match a name handled in
    // probe.
    const Probe p = probe(QString::fromUtf8(QTest::currentDataTag()));
    shown_.clear();
    // In order: the first query alone shows something else, the second what is expected.
    std::unique_ptr<QWidget> page = p.open();
    QVERIFY(page);
    p.first(page.get());
    testsupport::waitForRequests();
    const QString firstAlone = p.shown(page.get());
    p.second(page.get());
    testsupport::waitForRequests();
    QCOMPARE(p.shown(page.get()), expected);
    // If the first query alone already showed the expected value, the overtaking half could not
    // tell the replies apart.
    QVERIFY2(firstAlone != expected, qPrintable(firstAlone));
    page.reset();

    // A fresh page, so nothing from the in-order half carries over.
    page = p.open();
    // The second reply overtakes the first.
    relay_->setHolding(true);
    p.first(page.get());
    // Waiting until the first request is held before sending the second fixes the held order as
    // first, then second.
    QVERIFY(relay_->waitForHeld(1));
    p.second(page.get());
    QVERIFY(relay_->waitForHeld(2));
    relay_->setHolding(false);
    // Releasing from the last held index down to 0 hands over the second reply first and the older
    // one after it.
    for (int i = relay_->held() - 1; i >= 0; --i) {
        // After each release, the loop waits until one search thread has finished, so the page has
        // handled that reply before it is read.
        const int running = TSearchThread::Running();
        relay_->release(i);
        QTRY_VERIFY(TSearchThread::Running() < running);
        // Checked after the newer reply and again after the stale one, which must not replace what
        // is shown.
        QCOMPARE(p.shown(page.get()), expected);
    }
    // Neither half may have raised any message box.
    QCOMPARE(shown_, QStringList{});
}

QTEST_MAIN(TestReplyOrder)
#include "test_reply_order.moc"
