// The home page against the real web service: a new account takes a public template, finds
// it as a tile, copies it and deletes the copy; a sub-user who is no member is refused.
#include "core/home/editorregistry.h"
#include "core/home/homepage.h"
#include "core/home/modulepanels.h"
#include "homefixture.h"
#include "clientrequests.h"
#include "serviceprocess.h"

#include "common/digest.h"
#include "core/helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using home::Tf_index;

// Test functions run in declared order after initTestCase and share one service: the last data row
// relies on clerk01, who is created only by the sub-user test before it.
class TestHomeService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aNewAccountCopiesATakenTemplateAndDeletesTheCopy();
    void aSubUserWhoIsNoMemberIsRefusedByPageAndService();
    void aPageWithoutModulesSaysWhy_data();
    void aPageWithoutModulesSaysWhy();

private:
    // Runs one request; the whole reply envelope, or nothing when no answer came.
    std::optional<Json> call(const QStringList& params, const QString& token = {});
    // Returns the session token, or an empty string when no reply came or ret is not "200";
    // rights, when given, receives data.sauth.
    QString login(const QString& user, const QString& password, QString* rights = nullptr);

    // One service process serves every test in this class; the accounts and the module made in
    // initTestCase stay in it for the later tests.
    testsupport::ServiceProcess service_;
    QTemporaryDir dataDir_;
    std::unique_ptr<Tf_data> data_;
    // Filled by initTestCase and used later for service calls made outside any page.
    QString adminToken_;
    QString moduleId_;  // the account's module taken from the gallery
};

std::optional<Json> TestHomeService::call(const QStringList& params, const QString& token)
{
    return testsupport::serviceEnvelope(service_.apiUrl(), params, token);
}

QString TestHomeService::login(const QString& user, const QString& password, QString* rights)
{
    // The password goes out only as its MD5 hex digest, next to the fixed ver=5.
    auto r = call({"s=wkuser.login", "ver=5", "u=" + user, "p=" + QString::fromStdString(digest::md5Hex(password.toStdString()))});
    if (!r || JsonText(r->at("ret")) != "200")
        return {};
    if (rights)
        *rights = JsonText(r->at("data").at("sauth"));
    return JsonText(r->at("data").at("token"));
}

void TestHomeService::initTestCase()
{
    testsupport::pinFont();
    // The service must be up before anything else, since every step below talks to it.
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    data_ = std::make_unique<Tf_data>(dataDir_.path());
    // Only that the service answered is checked here; the login right after shows whether the
    // account exists.
    QVERIFY(call({"s=wkuser.xreg", "u=boss01", "p=secret1", "e=boss01@example.com", "qd=pc"}));
    adminToken_ = login("boss01", "secret1");
    QVERIFY(!adminToken_.isEmpty());
    const auto list = call({"s=Wmoban.getlist"}, adminToken_);
    QVERIFY(list);
    QCOMPARE(JsonText(list->at("ret")), QString("200"));
    // Take a two-part public template, as the gallery does.
    const auto gallery = call({"s=Wmoban.getmobpublic", "mselect=mtitle,mclass,mjzb,mtype,murl"}, adminToken_);
    QVERIFY(gallery && JsonText(gallery->at("ret")) == "200");
    QString templateId;
    // The loop keeps overwriting templateId, so with several two-part templates the last one
    // listed is taken.
    for (const Json& item : gallery->at("data").at("items"))
        if (JsonText(item.at("mtype")) == "two")
            templateId = JsonText(item.at("mjzb"));
    QVERIFY2(!templateId.isEmpty(), "the seed has a two-part public template");
    // The module is made from the chosen template via rold, with boss01 as admin and sole member,
    // so the later tests see its tile for boss01 and find clerk01 outside it.
    const auto made = call({"s=Wmoban.insertmob", "rtitle=销售单", "rclass=销售", "radmin=boss01", "rusers=boss01,",
                            "rold=" + templateId},
                           adminToken_);
    QVERIFY(made);
    QCOMPARE(JsonText(made->at("ret")), QString("200"));
    // The new module's id is read from data.item.xjzb; tiles and service calls below name the
    // module by it.
    moduleId_ = JsonText(made->at("data").at("item").at("xjzb"));
}

void TestHomeService::aNewAccountCopiesATakenTemplateAndDeletesTheCopy()
{
    // Rights "99" are the administrator rights used across these tests, so the page offers copy
    // and delete.
    HomeFixture f("boss01", "99");
    f.data->Sys().ApiUrl = service_.apiUrl();
    f.data->Sys().Token = adminToken_;
    f.data->Sys().Password = "secret1";
    Tf_index page(*f.data);
    // The page loads its tiles by request, so the checks below wait until those requests have
    // ended.
    waitRequests();
    QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join('|')));
    QVERIFY(page.Tile(moduleId_));
    QCOMPARE(page.Tile(moduleId_)->Type(), QString("two"));
    QVERIFY(page.Members().contains("boss01"));

    // PrepareMenu picks the tile that CopyClick then acts on; the copy opens the add panel filled
    // from that module.
    page.PrepareMenu(moduleId_);
    page.CopyClick();
    auto* add = page.AddPanel();
    add->edt_mobtitle->setText("销售单二");
    add->edt_mobclass->setEditText("批发");
    add->edt_mobuser->item(0)->setCheckState(Qt::Checked);
    // Submits the add panel; the copy keeps the source's type and appears as the last tile with a
    // new id taken from its Hint.
    add->btn_head->click();
    waitRequests();
    QCOMPARE(f.messages, QStringList{"创建成功！"});
    QCOMPARE(page.Tiles().size(), 2);
    const QString copyId = page.Tiles().last()->Hint();
    QVERIFY(copyId != moduleId_);
    QCOMPARE(page.Tiles().last()->Type(), QString("two"));
    // The edited class becomes a category of its own in the strip.
    QVERIFY(page.Strip()->Categories().contains("批发"));
    page.show();
    QTest::qWait(50);
    testsupport::saveShot(&page, "home-service");

    // A wrong password is refused by the service and the tile stays.
    page.PrepareMenu(copyId);
    page.DeleteClick();
    page.DelPanel()->edt_pwd->setText("secret9");
    page.DelPanel()->btn_del->click();
    waitRequests();
    QCOMPARE(f.messages.last(), QString("管理员密码不正确！"));
    QVERIFY(page.Tile(copyId));
    page.DelPanel()->edt_pwd->setText("secret1");
    page.DelPanel()->btn_del->click();
    waitRequests();
    QCOMPARE(f.messages.last(), QString("删除成功！"));
    // The deleted tile goes only through deferred deletion, so those events are flushed before
    // Tile(copyId) can report it gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!page.Tile(copyId));
    QVERIFY(page.Tile(moduleId_));
}

void TestHomeService::aSubUserWhoIsNoMemberIsRefusedByPageAndService()
{
    // The new sub-user is added with a=0 and is never put in the module's rusers.
    const auto added = call({"s=wkuser.useradd", "u=clerk01", "p=secret2", "a=0", "n=店员"}, adminToken_);
    QVERIFY(added && JsonText(added->at("ret")) == "200");
    QString rights;
    const QString token = login("clerk01", "secret2", &rights);
    QVERIFY(!token.isEmpty());
    // The fixture gets the rights the service returned at login, not administrator rights.
    HomeFixture f("clerk01", rights);
    f.data->Sys().ApiUrl = service_.apiUrl();
    f.data->Sys().Token = token;
    Tf_index page(*f.data);
    waitRequests();
    // The service lists no module of which the clerk is no member...
    QVERIFY(page.Tiles().isEmpty());
    // ...and refuses the module's template to the clerk as well.
    const auto refused = call({"s=Wmoban.getmob", "mjzb=" + moduleId_}, token);
    QVERIFY(refused);
    QCOMPARE(JsonText(refused->at("ret")), QString("403"));
    QCOMPARE(JsonText(refused->at("msg")), QString("你不是该模块成员，请联系您的账本管理员分配。"));
}

void TestHomeService::aPageWithoutModulesSaysWhy_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // Rows with a note expect no tiles and that note; rows without one expect tiles and a hidden
    // label.
    QTest::addColumn<QString>("note");  // empty: no note
    QTest::newRow("administrator with a module") << "boss01" << "secret1" << QString();
    QTest::newRow("sub-user of no module") << "clerk01" << "secret2" << "你还不是任何模块的成员，请联系您的账本管理员把你加入模块。";
    // boss02 is registered inside the test function, so this account has no module at all.
    QTest::newRow("administrator of a new account") << "boss02" << "secret3" << "还没有模块，请点右上角的“新建模块”，从公共模块里下载一个。";
}

void TestHomeService::aPageWithoutModulesSaysWhy()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, note);
    // Only boss02 is registered here; boss01 comes from initTestCase and clerk01 from the earlier
    // test.
    if (user == "boss02")
        QVERIFY(call({"s=wkuser.xreg", "u=boss02", "p=" + password, "e=boss02@example.com", "qd=pc"}));
    QString rights;
    const QString token = login(user, password, &rights);
    QVERIFY(!token.isEmpty());
    HomeFixture f(user, rights);
    f.data->Sys().ApiUrl = service_.apiUrl();
    f.data->Sys().Token = token;
    // A fresh page is built at each scale with its size scaled from 1220 x 664 and rounded
    // half-even: 0.75 gives 915 x 498, 1.5 gives 1830 x 996.
    for (const double scale : {0.75, 1.0, 1.5}) {
        f.data->SetUiScale(scale);
        f.data->Metrics().pageWidth = RoundHalfEven(1220 * scale);
        f.data->Metrics().pageHeight = RoundHalfEven(664 * scale);
        Tf_index page(*f.data);
        waitRequests();
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.messages.join('|')));
        // Tiles are empty exactly when a note is expected, and the label is hidden exactly when
        // none is.
        QCOMPARE(page.Tiles().isEmpty(), !note.isEmpty());
        QLabel* line = page.NoModuleNote();
        QCOMPARE(line->isHidden(), note.isEmpty());
        if (note.isEmpty())
            continue;
        QCOMPARE(line->text(), note);
        // One line, whole, as large as the page's other texts.
        QVERIFY(line->fontMetrics().horizontalAdvance(note) <= line->width());
        QVERIFY(line->fontMetrics().height() <= line->height());
        page.show();
        QTest::qWait(20);
        testsupport::saveShot(&page, QString("home-nomodule-%1-%2").arg(user).arg(int(scale * 100)));
    }
    // The loop ends at 1.5, so the scale is put back to 1.0.
    f.data->SetUiScale(1.0);
}

QTEST_MAIN(TestHomeService)
#include "test_home_service.moc"
