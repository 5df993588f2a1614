/*
 * Drives the gallery page TF_moblist inside a HomeFixture: each test builds a gallery reply from
 * tpl items, hands it to GalleryLoaded, then clicks links or calls the page's click handlers and
 * checks tiles, panels, messages and page switches. Requests the page sends go to a CannedServer,
 * and lastForm parses the last of them back into form fields. Picture requests are pointed at a
 * CannedServer that answers 404, so tiles keep their placeholder. cleanup clears any web opener a
 * test installs so it does not reach later tests.
 */
#include "cannedserver.h"
#include "core/home/modulepanels.h"
#include "core/ui/linklabel.h"
#include "documents/gallery/moblist.h"
#include "homefixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <cmath>

using home::ModuleTile;

namespace {
// One gallery item as the reply carries it; the test items have all five fields, and
// aMalformedItemStopsTheBuildingThere removes one to break an item.
Json tpl(const QString& id, const char* cls, const char* title, const char* url = "", const char* type = "one")
{
    return Json{{"mjzb", id.toStdString()}, {"mtitle", title}, {"mclass", cls}, {"murl", url}, {"mtype", type}};
}

// Wraps items in an ok reply together with the member list (suser) and the category list (fenlei)
// that the create panel fills from; the defaults give two members and one category.
QString galleryReply(const Json& items, const Json& users = Json::array({{{"suser", "boss"}}, {{"suser", "alice"}}}),
                     const Json& fenlei = Json::array({{{"mclass", "我的分类"}}}))
{
    return okReply(Json{{"items", items}, {"users", users}, {"fenlei", fenlei}});
}

// n templates with ids 101 upward: odd i in 销售, even i in 仓库, all with the same title.
Json manyTemplates(int n)
{
    Json items = Json::array();
    for (int i = 1; i <= n; ++i)
        items.push_back(tpl(QString::number(100 + i), i % 2 ? "销售" : "仓库", "模板"));
    return items;
}

// Hints of the tiles not hidden, in flow order; tests compare them with template ids, since a
// tile's hint is its id.
QStringList visibleIds(const TF_moblist& page)
{
    QStringList ids;
    for (ModuleTile* t : page.Flow()->Tiles())
        if (!t->isHidden())
            ids << t->Hint();
    return ids;
}

// The form fields of the last request a canned server received.
QUrlQuery lastForm(const CannedServer& server)
{
    const QByteArray all = server.lastRequest();
    // The body starts after the last blank line that ends the headers; it is URL-encoded key=value
    // pairs.
    const QByteArray body = all.mid(all.lastIndexOf("\r\n\r\n") + 4);
    return QUrlQuery(QString::fromUtf8(body));
}

// Fully decoded, so percent-escaped Chinese text compares as plain text.
QString field(const QUrlQuery& q, const char* key) { return q.queryItemValue(key, QUrl::FullyDecoded); }
} // namespace

class TestGallery : public QObject {
    Q_OBJECT
private slots:
    // A test that installs a web opener leaves it set; clearing it keeps later tests from
    // recording into a list that no longer exists.
    void cleanup() { SetWebOpener({}); }

    void tilesPerRowFollowThePageWidth_data();
    void tilesPerRowFollowThePageWidth();
    void eachTileShowsItsTemplateAndAsksForItsPicture();
    void categoriesAppearOnceEachAndFilterTheTiles_data();
    void categoriesAppearOnceEachAndFilterTheTiles();
    void aMalformedItemStopsTheBuildingThere();
    void introductionButtonShowsOnlyWithAnAddress_data();
    void introductionButtonShowsOnlyWithAnAddress();
    void previewShowsTheLargePictureOfItsTemplate();
    void openingTheCreatePanelTwiceListsEachMemberOnce();
    void createWithoutANameSaysSoAndSendsNothing();
    void previewOneTakeAnotherSendsTheOneTaken();
    void onlyTheNumber200CountsAsCreated_data();
    void onlyTheNumber200CountsAsCreated();
    void publishingButtonsOnlyForTheTemplateAdministrator_data();
    void publishingButtonsOnlyForTheTemplateAdministrator();
    void publishingPanelsStayBoundToTheTemplateTheyOpenedFor();
    void withdrawingActsOnThePreviewedTemplateAndItLeavesTheGallery();
    void screenshotOfTheGallery();
};

// Each pair sits on either side of a step in TilesPerRow: past 1000, 1600 and 2000 one more tile
// fits per row.
void TestGallery::tilesPerRowFollowThePageWidth_data()
{
    QTest::addColumn<int>("pageWidth");
    QTest::addColumn<int>("perRow");
    QTest::addRow("1000") << 1000 << 3;
    QTest::addRow("1001") << 1001 << 4;
    QTest::addRow("1600") << 1600 << 4;
    QTest::addRow("1601") << 1601 << 5;
    QTest::addRow("2000") << 2000 << 5;
    QTest::addRow("2001") << 2001 << 6;
}

void TestGallery::tilesPerRowFollowThePageWidth()
{
    QFETCH(int, pageWidth);
    QFETCH(int, perRow);
    HomeFixture f;
    f.data->Metrics().pageWidth = pageWidth;
    f.data->Metrics().pageHeight = 664;
    TF_moblist page(*f.data);
    page.show();
    f.settle();
    QCOMPARE(TF_moblist::TilesPerRow(pageWidth), perRow);
    QCOMPARE(page.width(), pageWidth);
    QVERIFY(page.ScrollBarAllowance() > 0);
    // Thirteen templates fill more than one row at every width tested, so the first-row count is
    // bounded by perRow and not by the tile count.
    page.GalleryLoaded(galleryReply(manyTemplates(13)));
    // Lets the flow lay the tiles out before their geometry is read.
    QTest::qWait(30);
    const auto tiles = page.Flow()->Tiles();
    QCOMPARE(tiles.size(), 13);
    const int scroll = page.Flow()->width();
    // Halves round to even, as everywhere in the program.
    const int w = int(std::nearbyint(double(scroll - page.ScrollBarAllowance()) / perRow)) - 24;
    int firstRow = 0;
    for (ModuleTile* t : tiles) {
        QCOMPARE(t->width(), w);
        QCOMPARE(t->height(), w);
        // Counts the tiles on the same line as the first; exactly perRow fit before the row wraps.
        firstRow += t->y() == tiles.first()->y() ? 1 : 0;
        QVERIFY(t->x() + t->width() <= page.Flow()->viewport()->width());
    }
    QCOMPARE(firstRow, perRow);
}

void TestGallery::eachTileShowsItsTemplateAndAsksForItsPicture()
{
    HomeFixture f;
    CannedServer pictures(CannedServer::http(404, "none"));
    // Pictures are fetched from MobUrl, so swapping /api for /mobimg in the canned server's
    // address sends them to that server.
    f.data->Sys().MobUrl = pictures.url().replace("/api", "/mobimg");
    TF_moblist page(*f.data);
    f.settle();
    // The id holds a space and a slash, to show how it lands both in the object name and in the
    // picture address.
    page.GalleryLoaded(galleryReply(Json::array({tpl("a b/c", "销售", "销售单", "https://example.com/x")})));
    ModuleTile* tile = page.Flow()->Tiles().value(0);
    QVERIFY(tile);
    QCOMPARE(tile->objectName(), QString("pnla b/c"));
    QCOMPARE(tile->Hint(), QString("a b/c"));
    QCOMPARE(tile->ExtStr, QString("销售"));
    QCOMPARE(tile->ExtStr2, QString("销售单"));
    QCOMPARE(tile->Round(), 24);
    const int w = tile->width(), h = tile->height();
    // One text line's height, the page's lab_font label plus 5, sizes the title, the picture's
    // margins and the link row.
    const int line = page.findChild<QLabel*>("lab_font")->height() + 5;
    // Example: a 300-wide tile gives half 150, a take link at QRect(10, h - line, 140, line) and a
    // preview link at QRect(150, h - line, 135, line).
    const int half = qRound(w * 0.5);
    QCOMPARE(tile->findChild<QLabel*>("lab_title")->geometry(), QRect(10, 0, w - 20, line));
    QCOMPARE(tile->findChild<QLabel*>("lab_title")->text(), QString("销售单"));
    auto* picture = tile->findChild<QLabel*>("img_mob");
    QCOMPARE(picture->geometry(), QRect(10, line, w - 20, h - 2 * line));
    QVERIFY(!picture->pixmap().isNull());  // the placeholder until the picture comes
    auto* take = tile->findChild<LinkLabel*>("lab_down");
    QCOMPARE(take->text(), QString("下载模块"));
    QCOMPARE(take->geometry(), QRect(10, h - line, half - 10, line));
    auto* preview = tile->findChild<LinkLabel*>("lab_yulan");
    QCOMPARE(preview->text(), QString("预览模块"));
    // Right-aligned at 15 pixels from the tile's right edge, with room on its left for its text.
    QCOMPARE(preview->geometry(), QRect(half, h - line, half - 15, line));
    // The tile's murl is what the preview's more-introduction button would open.
    QCOMPARE(page.PreviewAddressOf(tile), QString("https://example.com/x"));
    // The id goes into the picture's address percent-encoded.
    QTRY_VERIFY(pictures.lastRequest().contains("GET /mobimg/a%20b%2Fcxiao.jpg "));
    // After the 404 answer the placeholder stays; the picture is not cleared.
    QTest::qWait(50);
    QVERIFY(!picture->pixmap().isNull());
}

void TestGallery::categoriesAppearOnceEachAndFilterTheTiles_data()
{
    QTest::addColumn<QStringList>("categories");  // of the templates, in reply order
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QStringList>("shown");
    QTest::addRow("a single template") << QStringList{"销售"} << QStringList{"销售"} << "销售" << QStringList{"1"};
    QTest::addRow("same category twice") << QStringList{"仓库", "销售", "仓库"} << QStringList{"仓库", "销售"} << "仓库"
                                         << QStringList{"1", "3"};
    QTest::addRow("letter case makes another category") << QStringList{"Sales", "sales"} << QStringList{"Sales", "sales"}
                                                        << "sales" << QStringList{"2"};
    // Links are distinct, ordered by code point rather than by reply order, and compared with
    // letter case: B then A lists A then B, and Sales and sales both appear.
    QTest::addRow("all categories") << QStringList{"B", "A"} << QStringList{"A", "B"} << "全部分类" << QStringList{"1", "2"};
}

void TestGallery::categoriesAppearOnceEachAndFilterTheTiles()
{
    QFETCH(QStringList, categories);
    QFETCH(QStringList, links);
    QFETCH(QString, clicked);
    QFETCH(QStringList, shown);
    HomeFixture f;
    TF_moblist page(*f.data);
    f.settle();
    Json items = Json::array();
    for (int i = 0; i < categories.size(); ++i)
        items.push_back(tpl(QString::number(i + 1), categories[i].toUtf8().constData(), "T"));
    page.GalleryLoaded(galleryReply(items));
    // The page's category list and the strip's links must agree.
    QCOMPARE(page.GalleryClasses(), links);
    QCOMPARE(page.Strip()->Categories(), links);
    const auto all = page.Strip()->Links();
    // The all-categories link comes first, ahead of the categories.
    QCOMPARE(all.first()->text(), QString("全部分类"));
    for (LinkLabel* l : all)
        if (l->text() == clicked)
            emit l->clicked();
    // Only tiles of the clicked category stay visible; 全部分类 shows them all.
    QCOMPARE(visibleIds(page), shown);
}

void TestGallery::aMalformedItemStopsTheBuildingThere()
{
    HomeFixture f;
    TF_moblist page(*f.data);
    f.settle();
    // Item 2 lacks murl; the page stops at it, so item 3 is never built.
    Json bad = tpl("2", "B", "T");
    bad.erase("murl");
    page.GalleryLoaded(galleryReply(Json::array({tpl("1", "A", "T"), bad, tpl("3", "C", "T")})));
    QCOMPARE(visibleIds(page), QStringList{"1"});
    // Categories, members and the class list stay empty as well: none of them is filled from a
    // reply whose items fail.
    QVERIFY(page.Strip()->Categories().isEmpty());
    QVERIFY(page.AccountUsers().isEmpty());
    QCOMPARE(page.AddPanel()->edt_mobclass->count(), 0);
    // A malformed item brings no message; only a failed reply does, with the server's text.
    QVERIFY(f.messages.isEmpty());
    page.GalleryLoaded(failReply(401, "登录已失效，请重新打开软件登录"));
    QCOMPARE(f.messages, QStringList{"登录已失效，请重新打开软件登录"});
}

void TestGallery::introductionButtonShowsOnlyWithAnAddress_data()
{
    QTest::addColumn<QString>("murl");
    QTest::addColumn<bool>("button");
    QTest::addColumn<bool>("opened");
    // Blank-only addresses count as none. Any other address shows the button, but only http and
    // https are handed to the opener.
    QTest::addRow("no address") << "" << false << false;
    QTest::addRow("blanks only") << "   " << false << false;
    QTest::addRow("web address") << "https://example.com/about" << true << true;
    QTest::addRow("plain http") << "http://example.com/about" << true << true;
    QTest::addRow("a local file") << "file:///etc/passwd" << true << false;
    QTest::addRow("a script") << "javascript:alert(1)" << true << false;
}

void TestGallery::introductionButtonShowsOnlyWithAnAddress()
{
    QFETCH(QString, murl);
    QFETCH(bool, button);
    QFETCH(bool, opened);
    HomeFixture f;
    QList<QUrl> opens;
    SetWebOpener([&opens](const QUrl& u) { opens << u; });
    TF_moblist page(*f.data);
    f.settle();
    page.GalleryLoaded(galleryReply(Json::array({tpl("7", "A", "T", murl.toUtf8().constData())})));
    // The button belongs to the preview panel, so the template is previewed first.
    page.yulanClick("7");
    QCOMPARE(!page.MoreButton()->isHidden(), button);
    QCOMPARE(page.MoreButton()->text(), QString("查看模块更多介绍"));
    page.btn_xurlClick();
    QCOMPARE(opens.size(), opened ? 1 : 0);
}

void TestGallery::previewShowsTheLargePictureOfItsTemplate()
{
    HomeFixture f;
    CannedServer pictures(CannedServer::http(404, "none"));
    f.data->Sys().MobUrl = pictures.url().replace("/api", "/mobimg");
    TF_moblist page(*f.data);
    // A fixed size, so the preview panel's centred position can be checked.
    page.resize(1220, 664);
    f.settle();
    page.GalleryLoaded(galleryReply(Json::array({tpl("7", "A", "T"), tpl("8", "A", "U")})));
    page.yulanClick("8");
    QCOMPARE(f.data->Sys().ModuleId, QString("8"));
    QVERIFY(!page.PopPanel()->isHidden());
    QCOMPARE(page.PopPanel()->BoundId(), QString("8"));
    // Centred horizontally, the half rounded with qRound.
    QCOMPARE(page.PopPanel()->x(), qRound((page.width() - page.PopPanel()->width()) * 0.5));
    // The previewed template's picture is its id with da.jpg appended, unlike the tile's xiao.jpg.
    QTRY_VERIFY(pictures.lastRequest().contains("GET /mobimg/8da.jpg "));
    page.PopPanel()->CloseButton()->click();
    QVERIFY(page.PopPanel()->isHidden());
}

void TestGallery::openingTheCreatePanelTwiceListsEachMemberOnce()
{
    // Logged in as alice, who becomes the default administrator in the create panel.
    HomeFixture f("alice");
    TF_moblist page(*f.data);
    f.settle();
    // boss appears twice in the member list, and two categories are offered.
    page.GalleryLoaded(galleryReply(Json::array({tpl("7", "A", "T")}),
                                    Json::array({{{"suser", "boss"}}, {{"suser", "alice"}}, {{"suser", "boss"}}}),
                                    Json::array({{{"mclass", "进货"}}, {{"mclass", "出货"}}})));
    // Opening the panel again must not add the members again: two members, not four.
    page.downClick("7");
    page.downClick("7");
    auto* panel = page.AddPanel();
    QVERIFY(!panel->isHidden());
    QCOMPARE(panel->lab_heading->text(), QString("模块设置"));
    QCOMPARE(panel->btn_head->text(), QString("保存模块"));
    QCOMPARE(panel->edt_mobuser->count(), 2);
    QCOMPARE(panel->edt_mobadmin->count(), 2);
    QCOMPARE(panel->edt_mobadmin->currentText(), QString("alice"));
    QCOMPARE(panel->TickedMembers(), QString());
    // Categories keep reply order: 出货 stays second, though by code point it would come first.
    QCOMPARE(panel->edt_mobclass->count(), 2);
    QCOMPARE(panel->edt_mobclass->itemText(1), QString("出货"));
    QCOMPARE(panel->edt_mobtitle->text(), QString());
}

void TestGallery::createWithoutANameSaysSoAndSendsNothing()
{
    HomeFixture f;
    // ret and code both 200, so any request sent would show the success message.
    CannedServer service(CannedServer::http(200, R"({"ret":200,"msg":"ok","data":{"code":200,"msg":"ok"}})"));
    f.data->Sys().ApiUrl = service.url();
    TF_moblist page(*f.data);
    f.settle();
    page.GalleryLoaded(galleryReply(Json::array({tpl("7", "A", "T")})));
    // The last request before the click; if it is unchanged afterwards, nothing was sent.
    const QByteArray before = service.lastRequest();
    page.downClick("7");
    // Spaces and a tab only: the name counts as empty.
    page.AddPanel()->edt_mobtitle->setText(QString::fromUtf8(" \t "));
    page.btn_headClick();
    waitRequests();
    QCOMPARE(f.messages, QStringList{"请填写模块名称！"});
    QCOMPARE(service.lastRequest(), before);
    // A full-width space is text.
    page.AddPanel()->edt_mobtitle->setText(QStringLiteral("\u3000"));
    page.btn_headClick();
    waitRequests();
    QCOMPARE(f.messages.size(), 2);
    QCOMPARE(f.messages.last(), QString("模块创建成功！你可以从开单里面找到它"));
}

void TestGallery::previewOneTakeAnotherSendsTheOneTaken()
{
    HomeFixture f("alice");
    CannedServer service(CannedServer::http(200, R"({"ret":200,"msg":"ok","data":{"code":200,"msg":"ok"}})"));
    f.data->Sys().ApiUrl = service.url();
    TF_moblist page(*f.data);
    f.settle();
    page.GalleryLoaded(galleryReply(Json::array({tpl("7", "A", "T"), tpl("8", "A", "U")})));
    // Previewing 7 and then taking 8: the taken template is the one sent.
    page.yulanClick("7");
    page.downClick("8");
    QCOMPARE(f.data->Sys().ModuleId, QString("8"));
    auto* panel = page.AddPanel();
    panel->edt_mobtitle->setText("我的进货单");
    panel->edt_mobclass->setEditText("进货");
    panel->btn_head->click();
    // Disabled while the request is in flight, and enabled again once it is answered.
    QVERIFY(!panel->btn_head->isEnabled());
    waitRequests();
    const QUrlQuery form = lastForm(service);
    // rold carries the taken template's id; rusers is sent even when no member is ticked, and
    // rtype is not sent at all.
    QCOMPARE(field(form, "s"), QString("Wmoban.insertmob"));
    QCOMPARE(field(form, "rold"), QString("8"));
    QCOMPARE(field(form, "rtitle"), QString("我的进货单"));
    QCOMPARE(field(form, "rclass"), QString("进货"));
    QCOMPARE(field(form, "radmin"), QString("alice"));
    QVERIFY(form.hasQueryItem("rusers"));
    QCOMPARE(field(form, "rusers"), QString());
    QVERIFY(!form.hasQueryItem("rtype"));
    QCOMPARE(field(form, "token"), QString("tok"));
    QVERIFY(panel->btn_head->isEnabled());
    QVERIFY(panel->isHidden());
    QCOMPARE(f.messages, QStringList{"模块创建成功！你可以从开单里面找到它"});
    // Success hides the panel, tells the user where to find the module and switches to page 5, 开单.
    QCOMPARE(f.pages, (QList<QPair<int, QString>>{{5, "开单"}}));
}

void TestGallery::onlyTheNumber200CountsAsCreated_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("created");
    // ret must be the number 200; the string "200" does not count, even with code 200 inside.
    QTest::addRow("number 200") << R"({"ret":200,"msg":"ok","data":{"code":200}})" << true;
    QTest::addRow("text 200") << R"({"ret":"200","msg":"ok","data":{"code":200}})" << false;
    QTest::addRow("refused") << R"({"ret":403,"msg":"x","data":{"code":403,"msg":"x"}})" << false;
    // A network failure envelope and a body that is not JSON are both handled as a failed
    // creation.
    QTest::addRow("network failure") << QString::fromUtf8(kNetworkFailureEnvelope) << false;
    QTest::addRow("not JSON") << "<html>" << false;
}

void TestGallery::onlyTheNumber200CountsAsCreated()
{
    QFETCH(QString, reply);
    QFETCH(bool, created);
    HomeFixture f;
    TF_moblist page(*f.data);
    f.settle();
    page.GalleryLoaded(galleryReply(Json::array({tpl("7", "A", "T")})));
    page.downClick("7");
    page.ModuleCreated(reply);
    // On failure the panel stays open, with no message and no page switch.
    QCOMPARE(page.AddPanel()->isHidden(), created);
    QCOMPARE(f.messages, created ? QStringList{"模块创建成功！你可以从开单里面找到它"} : QStringList{});
    QCOMPARE(f.pages.size(), created ? 1 : 0);
}

void TestGallery::publishingButtonsOnlyForTheTemplateAdministrator_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("shown");
    // The account must equal the tadmin setting exactly, letter case included; with no setting no
    // account qualifies.
    QTest::addRow("the administrator") << "tpladmin" << "tpladmin" << true;
    QTest::addRow("other letter case") << "tpladmin" << "TplAdmin" << false;
    QTest::addRow("another account") << "tpladmin" << "alice" << false;
    QTest::addRow("no setting") << "" << "alice" << false;
}

void TestGallery::publishingButtonsOnlyForTheTemplateAdministrator()
{
    QFETCH(QString, setting);
    QFETCH(QString, user);
    QFETCH(bool, shown);
    HomeFixture f(user, "99");
    // The setting is written to the fixture's ini before the page is made.
    if (!setting.isEmpty())
        f.data->iniWriteString("sys", "tadmin", setting);
    TF_moblist page(*f.data);
    f.settle();
    const auto buttons = page.AdminButtons();
    // Three buttons, shown or hidden together; the first is 删, the last 设.
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons[0]->text(), QString("删"));
    QCOMPARE(buttons[2]->text(), QString("设"));
    for (QPushButton* b : buttons)
        QCOMPARE(!b->isHidden(), shown);
}

void TestGallery::publishingPanelsStayBoundToTheTemplateTheyOpenedFor()
{
    HomeFixture f("tpladmin", "99");
    f.data->iniWriteString("sys", "tadmin", "tpladmin");
    CannedServer service(CannedServer::http(200, R"({"ret":200,"msg":"ok","data":{"code":200,"msg":"pub"}})"));
    f.data->Sys().ApiUrl = service.url();
    TF_moblist page(*f.data);
    f.settle();
    page.GalleryLoaded(galleryReply(Json::array({tpl("7", "A", "T"), tpl("8", "A", "U")})));
    // The publishing panel takes the previewed template's id when it opens: taking another
    // template meanwhile changes the current module, not what the panel publishes.
    page.yulanClick("7");
    // Opens the publishing panel for the template previewed at that moment.
    page.btn_setClick();
    page.downClick("8");
    // Copies the panel's template id, still 7 after 8 was taken.
    page.btn_idClick();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("7"));
    auto* pub = page.PubPanel();
    QVERIFY(!pub->isHidden());
    // A wrong password stops at a message.
    pub->edt_pubpwd->setText("wrong1");
    page.btn_pubsetClick();
    QCOMPARE(f.messages, QStringList{"管理员密码不正确！"});
    pub->edt_pubpwd->setText("secret1");
    pub->edt_mohter->setPlainText("介绍");
    // Blanks around the address are trimmed before sending.
    pub->edt_puburl->setText(" https://example.com/7 ");
    page.btn_pubsetClick();
    waitRequests();
    const QUrlQuery form = lastForm(service);
    QCOMPARE(field(form, "s"), QString("Wmoban.setpublic"));
    QCOMPARE(field(form, "id"), QString("7"));
    QCOMPARE(field(form, "xtype"), QString("set"));
    QCOMPARE(field(form, "u"), QString("tpladmin"));
    QCOMPARE(field(form, "mother"), QString("介绍"));
    QCOMPARE(field(form, "url"), QString("https://example.com/7"));
    // The password itself does not appear in the request.
    QVERIFY(!service.lastRequest().contains("secret1"));
    QCOMPARE(f.messages.last(), QString("设置成功"));
}

void TestGallery::withdrawingActsOnThePreviewedTemplateAndItLeavesTheGallery()
{
    HomeFixture f("tpladmin", "99");
    f.data->iniWriteString("sys", "tadmin", "tpladmin");
    CannedServer service(CannedServer::http(200, R"({"ret":200,"msg":"ok","data":{"code":200,"msg":"unpub"}})"));
    f.data->Sys().ApiUrl = service.url();
    TF_moblist page(*f.data);
    f.settle();
    page.GalleryLoaded(galleryReply(Json::array({tpl("7", "A", "T"), tpl("8", "A", "U")})));
    page.yulanClick("7");
    // Taking another template while the preview is open does not change what is withdrawn.
    page.downClick("8");
    // Withdraws the previewed template, 7.
    page.btn_delsetClick();
    waitRequests();
    const QUrlQuery form = lastForm(service);
    QCOMPARE(field(form, "xtype"), QString("del"));
    QCOMPARE(field(form, "id"), QString("7"));
    QCOMPARE(f.messages, QStringList{"删除成功！"});
    // Runs pending deferred deletions before the tiles are listed, so a tile removed with
    // deleteLater is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Template 7 has left the gallery, and the preview panel is closed.
    QCOMPARE(visibleIds(page), QStringList{"8"});
    QVERIFY(page.PopPanel()->isHidden());
}

void TestGallery::screenshotOfTheGallery()
{
    // As the template administrator, so the publishing buttons appear in the shots.
    HomeFixture f("tpladmin", "99");
    f.data->iniWriteString("sys", "tadmin", "tpladmin");
    TF_moblist page(*f.data);
    page.show();
    f.settle();
    // Seven templates in five categories, one of them with an introduction address.
    page.GalleryLoaded(galleryReply(Json::array({tpl("1", "销售", "销售单", "https://example.com"), tpl("2", "仓库", "入库单"),
                                                 tpl("3", "仓库", "出库单"), tpl("4", "财务", "收款单"), tpl("5", "财务", "付款单"),
                                                 tpl("6", "办公", "报销单"), tpl("7", "Office", "Purchase")})));
    QTest::qWait(50);
    QCOMPARE(visibleIds(page), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));
    // Saved after the layout wait, so the tiles are in place.
    testsupport::saveShot(&page, "gallery-tiles");
    page.yulanClick("1");
    QTest::qWait(20);
    QVERIFY(!page.PopPanel()->isHidden());
    QCOMPARE(page.PopPanel()->BoundId(), QString("1"));
    // Each panel must lie inside the page for the shot.
    QVERIFY(page.rect().contains(page.PopPanel()->geometry()));
    testsupport::saveShot(&page, "gallery-preview");
    page.PopPanel()->hide();
    page.downClick("2");
    QTest::qWait(20);
    QVERIFY(!page.AddPanel()->isHidden());
    QCOMPARE(page.AddPanel()->lab_heading->text(), QString("模块设置"));
    QVERIFY(page.rect().contains(page.AddPanel()->geometry()));
    testsupport::saveShot(&page, "gallery-take");
}

QTEST_MAIN(TestGallery)
#include "test_gallery.moc"
