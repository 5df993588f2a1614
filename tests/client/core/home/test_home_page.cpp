/*
 * Tests the home page Tf_index by feeding its reply handlers (ListLoaded, OperationDone,
 * InfoLoaded) ready-made okReply or failReply texts and calling its click methods directly.
 * Results are read from the page's tiles, category strip and panels, and from the HomeFixture's
 * messages, pages and dialogs lists. ListLoaded builds one tile per module the user may see and
 * fills the category links. PrepareMenu binds the popup menu, and the copy, delete and publish
 * panels it opens, to one module. Make-out clicks create editors through home::RegisterEditor,
 * which FakeEditors replaces for the lifetime of a test.
 */
#include "core/home/editorregistry.h"
#include "core/home/homepage.h"
#include "core/home/modulepanels.h"
#include "core/home/moduletiles.h"
#include "core/ui/linklabel.h"
#include "homefixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

using home::Tf_index;

namespace {
// Builds one list item in the server's field names. "musers" is a comma-separated member list, and
// "mbtn" becomes the text of the tile's make-out link (lab_onekaidan).
Json module(const char* id, const char* cls, const char* title, const char* type, const char* users, const char* btn = "开单")
{
    return Json{{"musers", users}, {"mclass", cls}, {"mjzb", id}, {"mtype", type}, {"mtitle", title}, {"mbtn", btn}};
}

// The users array becomes page.Members() in the same order, and the tests read boss then alice.
QString listReply(const Json& items, const Json& users = Json::array({{{"suser", "boss"}}, {{"suser", "alice"}}}))
{
    return okReply(Json{{"items", items}, {"users", users}});
}

// Two modules of alice, one of another user, in three categories.
QString standardList()
{
    // Module 13 lists only boss, so it yields no tile for alice but does yield one for the
    // administrator boss.
    return listReply(Json::array({module("11", "销售", "销售单", "two", "boss,alice,"),
                                  module("12", "Office", "报销单", "one", "alice,"),
                                  module("13", "仓库", "入库单", "two", "boss,")}));
}

// Hint() of each tile in page order. The tests compare it with module ids, so it carries the
// item's "mjzb".
QStringList tileIds(const Tf_index& page)
{
    QStringList ids;
    for (auto* t : page.Tiles())
        ids << t->Hint();
    return ids;
}

// Same as tileIds but skips hidden tiles, which is how the category filter is observed.
QStringList visibleIds(const Tf_index& page)
{
    QStringList ids;
    for (auto* t : page.Tiles())
        if (!t->isHidden())
            ids << t->Hint();
    return ids;
}

// An editor stand-in: records what it found when made and reports its template later.
struct FakeEditors {
    // Number of times a registered factory was called, that is, the number of editors created.
    int made = 0;
    QString editId, moduleId, title;
    QStringList users, classes;
    // TemplateLoaded() sampled right after construction. The tests expect false, so a new editor
    // starts without its template.
    bool loadedAtCreation = true;
    // Enabled state of the opener's top-level window, sampled 60 ms after the editor is created,
    // which falls inside the opener's wait.
    bool openerEnabledWhileWaiting = true;
    // Turns null once the editor object is deleted.
    QPointer<home::EditorDialog> last;
    // The editor has its template at once, before the opener waits.
    bool loadedAtOnce = false;
    // What the editor does once its "template reply" arrives.
    std::function<void(home::EditorDialog*)> onTemplate = [](home::EditorDialog* d) { d->MarkTemplateLoaded(); };
    // Optional hook run inside the timer before onTemplate, used to act while the opener is still
    // waiting.
    std::function<void(QDialog*)> duringWait;

    // Registers the same recording factory for both editor kinds. The 60 ms timer has the dialog
    // as its context, so it never fires for a dialog that has already been deleted.
    void install()
    {
        for (auto kind : {home::EditorKind::One, home::EditorKind::Two})
            home::RegisterEditor(kind, [this, kind](Tf_data& session, QWidget* owner, const home::EditorOpening& opening) {
                ++made;
                editId = opening.docNo;
                moduleId = session.Sys().ModuleId;
                title = opening.title;
                users = session.ModuleUsers();
                classes = session.ModuleClasses();
                auto* d = new home::EditorDialog(owner);
                loadedAtCreation = d->TemplateLoaded();
                if (loadedAtOnce)
                    d->MarkTemplateLoaded();
                // The object name lets tests tell which kind the page asked for.
                d->setObjectName(kind == home::EditorKind::One ? "Tf_editone" : "Tf_edittwo");
                last = d;
                QTimer::singleShot(60, d, [this, d] {
                    // Takes the window of the dialog's parent, which is the owner widget passed in
                    // by the page.
                    openerEnabledWhileWaiting = d->parentWidget()->window()->isEnabled();
                    if (duringWait)
                        duringWait(d);
                    onTemplate(d);
                });
                return d;
            });
    }
    // Clears both registrations so later tests never call into this destroyed object.
    ~FakeEditors()
    {
        home::RegisterEditor(home::EditorKind::One, {});
        home::RegisterEditor(home::EditorKind::Two, {});
    }
};
} // namespace

class TestHomePage : public QObject {
    Q_OBJECT
private slots:

    void onlyModulesTheUserHoldsBecomeTiles_data();
    void onlyModulesTheUserHoldsBecomeTiles();
    void eachTileCarriesItsModule();
    void theArrowsShiftTheCategoryLinksBy49Pixels();
    void tilesGrowWithThePageArea();
    void categoriesDifferingInCaseGiveOneLinkThatShowsBoth();
    void aMalformedItemEndsTheBuildingWithTheTilesSoFar();
    void aFailedListShowsTheServiceMessageAndNoTiles();
    void searchAndStatisticsOpenThePageOfTheModuleType_data();
    void searchAndStatisticsOpenThePageOfTheModuleType();
    void searchAndStatisticsRefuseANonMember();
    void makeOutChecksMembershipThenTheAddRight_data();
    void makeOutChecksMembershipThenTheAddRight();
    void makeOutOpensAnEmptyNewDocumentOnceTheTemplateHasLoaded_data();
    void makeOutOpensAnEmptyNewDocumentOnceTheTemplateHasLoaded();
    void makeOutBlocksTheOpenerWhileTheEditorLoads();
    void makeOutReloadsTheHomePageOnlyWhenTheModuleWasSaved_data();
    void makeOutReloadsTheHomePageOnlyWhenTheModuleWasSaved();
    void thePageGoingAwayDuringTheWaitEndsItQuietly();
    void anEditorThatNeverReportsIsShownAfterTheWaitLimit();
    void publishingItemShowsOnlyForTheTemplateAdministrator_data();
    void publishingItemShowsOnlyForTheTemplateAdministrator();
    void panelsActOnTheModuleWhoseMenuOpenedThem();
    void copyAndDeleteAreForAdministratorsOnly();
    void copyPanelOffersCategoriesAndMembersWithTheUserResponsible();
    void copySendsTheTickedMembersAndTheSourceModule();
    void deletePasswordIsCheckedBeforeAnythingIsSent_data();
    void deletePasswordIsCheckedBeforeAnythingIsSent();
    void publishingDoesNothingWithoutRight88();
    void publishingPasswordMustBeThisSignInsPassword_data();
    void publishingPasswordMustBeThisSignInsPassword();
    void copiedModuleGetsATileAndDeletingItRemovesIt();
    void operationRepliesEmptyBothPasswordBoxes();
    void introductionFillsTheBoxesAndMissingKeysReadEmpty();
    void screenshotOfTheHomePage();
};

// Membership is an exact, case-sensitive match of the user name against one comma-separated entry.
// Blanks are not trimmed, a trailing comma is optional, and an empty list matches nobody. Right 99
// admits the user to any module, while rights 8 and 88 do not.
void TestHomePage::onlyModulesTheUserHoldsBecomeTiles_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("members");
    QTest::addColumn<bool>("tile");
    QTest::addRow("exact member") << "li" << "0" << "lisa01,li," << true;
    QTest::addRow("name only inside a longer name") << "li" << "0" << "lisa01," << false;
    QTest::addRow("longer name holds a shorter") << "lisa01" << "0" << "li," << false;
    QTest::addRow("other letter case") << "Li" << "0" << "li," << false;
    QTest::addRow("blank around the name") << "li" << "0" << "bob, li," << false;
    QTest::addRow("last name without comma") << "li" << "0" << "bob,li" << true;
    QTest::addRow("administrator holds every module") << "boss" << "99" << "alice," << true;
    QTest::addRow("empty member list") << "li" << "0" << "" << false;
    QTest::addRow("right 8 is not 88 or 99") << "li" << "8,88" << "bob," << false;
}

void TestHomePage::onlyModulesTheUserHoldsBecomeTiles()
{
    QFETCH(QString, user);
    QFETCH(QString, rights);
    QFETCH(QString, members);
    QFETCH(bool, tile);
    HomeFixture f(user, rights);
    Tf_index page(*f.data);
    f.settle();
    // One module whose member list is the row's text.
    page.ListLoaded(listReply(Json::array({module("7", "销售", "销售单", "two", members.toUtf8().constData())})));
    QCOMPARE(page.Tiles().size(), tile ? 1 : 0);
    // Categories come only from modules that became tiles.
    QCOMPARE(page.Categories(), tile ? QStringList{"销售"} : QStringList{});
}

void TestHomePage::eachTileCarriesItsModule()
{
    HomeFixture f;
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(standardList());
    // Module 13 belongs only to boss, so the default user gets tiles for 11 and 12 only.
    QCOMPARE(tileIds(page), (QStringList{"11", "12"}));
    auto* tile = page.Tile("12");
    // A tile's object name is "pnl" followed by the module id.
    QCOMPARE(tile->objectName(), QString("pnl12"));
    QCOMPARE(tile->Category(), QString("Office"));
    QCOMPARE(tile->Title(), QString("报销单"));
    QCOMPARE(tile->Type(), QString("one"));
    QCOMPARE(tile->Members(), QString("alice,"));
    QCOMPARE(tile->findChild<QLabel*>("lab_onekaidan")->text(), QString("开单"));
    // The title is also kept in a hidden label.
    auto* hidden = tile->findChild<QLabel*>("lab_mobtitle");
    QCOMPARE(hidden->text(), QString("报销单"));
    QVERIFY(hidden->isHidden());
    QCOMPARE(page.Members(), (QStringList{"boss", "alice"}));
    // The links take the font of "新建模块"; the heading is one pixel smaller.
    const int linkPx = page.Strip()->LinkOne()->font().pixelSize();
    QCOMPARE(linkPx, page.findChild<QLabel*>("lab_new")->font().pixelSize());
    QCOMPARE(tile->findChild<QLabel*>("lab_heading")->font().pixelSize(), linkPx - 1);
}

void TestHomePage::theArrowsShiftTheCategoryLinksBy49Pixels()
{
    HomeFixture f;
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(standardList());
    QWidget* row = page.Strip()->Row();
    const QRect start = row->geometry();
    emit page.findChild<home::ClickPicture*>("Image2")->clicked();
    // Image2 moves the row 49 pixels left and widens it by 49, so its right edge stays put. Image3
    // undoes one such step, so two Image3 clicks from -49 end at +49.
    QCOMPARE(row->geometry(), QRect(start.x() - 49, start.y(), start.width() + 49, start.height()));
    emit page.findChild<home::ClickPicture*>("Image3")->clicked();
    emit page.findChild<home::ClickPicture*>("Image3")->clicked();
    QCOMPARE(row->geometry(), QRect(start.x() + 49, start.y(), start.width() - 49, start.height()));
    // Links added later keep the shifted row where it is.
    page.OperationDone(okReply({{"msg", "add"}, {"item", {{"xclass", "新类"}, {"xjzb", "60"}, {"xtype", "one"}, {"xtitle", "T"}, {"xbtn", "B"}}}}));
    QCOMPARE(row->x(), start.x() + 49);
}

void TestHomePage::tilesGrowWithThePageArea()
{
    HomeFixture f;
    // The metrics are set before the page is built, and the page takes its size from them (see the
    // 1830×996 check below).
    f.data->Metrics().pageWidth = 1830;
    f.data->Metrics().pageHeight = 996;
    Tf_index page(*f.data);
    f.settle();
    QCOMPARE(page.size(), QSize(1830, 996));
    page.ListLoaded(standardList());
    // At 1830×996 a tile is 408×294, and the tile flow fills everything below a 90-pixel top band:
    // 996 - 90 = 906.
    QCOMPARE(page.Tile("11")->size(), QSize(408, 294));
    QCOMPARE(page.Flow()->geometry(), QRect(0, 90, 1830, 906));
}

void TestHomePage::categoriesDifferingInCaseGiveOneLinkThatShowsBoth()
{
    HomeFixture f;
    Tf_index page(*f.data);
    f.settle();
    // "Sales", "sales" and "SALES" differ only in letter case. The expected strip keeps the first
    // spelling, "Sales", with "办公" after it.
    page.ListLoaded(listReply(Json::array({module("1", "Sales", "A", "one", "alice,"), module("2", "sales", "B", "one", "alice,"),
                                           module("3", "办公", "C", "two", "alice,"), module("4", "SALES", "D", "one", "alice,")})));
    QCOMPARE(page.Strip()->Categories(), (QStringList{"Sales", "办公"}));
    // LinkOne is the all-categories link, so the links are: 0 for all, 1 for Sales, 2 for 办公.
    QCOMPARE(page.Strip()->LinkOne()->text(), QString("全部分类"));
    auto links = page.Strip()->Links();
    QCOMPARE(links.size(), 3);
    // Links stand left to right in that order.
    QVERIFY(links[0]->x() < links[1]->x() && links[1]->x() < links[2]->x());
    emit links[1]->clicked();
    // The Sales link shows the tiles of all three spellings, 1, 2 and 4.
    QCOMPARE(visibleIds(page), (QStringList{"1", "2", "4"}));
    emit links[2]->clicked();
    QCOMPARE(visibleIds(page), QStringList{"3"});
    emit links[0]->clicked();
    QCOMPARE(visibleIds(page), (QStringList{"1", "2", "3", "4"}));
}

void TestHomePage::aMalformedItemEndsTheBuildingWithTheTilesSoFar()
{
    HomeFixture f;
    Tf_index page(*f.data);
    f.settle();
    Json bad = module("2", "B", "二", "one", "alice,");
    bad.erase("mtitle");
    // Item 2 lacks "mtitle". The test expects tile 1 to be built and item 3 never reached, with
    // the category strip and member list left empty and no message shown.
    page.ListLoaded(listReply(Json::array({module("1", "A", "一", "one", "alice,"), bad, module("3", "C", "三", "one", "alice,")})));
    QCOMPARE(tileIds(page), QStringList{"1"});
    QVERIFY(page.Strip()->Categories().isEmpty());
    QVERIFY(page.Members().isEmpty());
    QVERIFY(f.messages.isEmpty());
}

void TestHomePage::aFailedListShowsTheServiceMessageAndNoTiles()
{
    HomeFixture f;
    Tf_index page(*f.data);
    f.settle();
    // A failed list reply shows its service message unchanged and builds no tiles.
    page.ListLoaded(failReply(401, "登录已失效，请重新打开软件登录"));
    QVERIFY(page.Tiles().isEmpty());
    QCOMPARE(f.messages, QStringList{"登录已失效，请重新打开软件登录"});
}

void TestHomePage::searchAndStatisticsOpenThePageOfTheModuleType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("statistics");
    QTest::addColumn<int>("index");
    // The page index depends on the type and the link: search is 1 for "one" and 2 for "two",
    // statistics is 3 and 4. f.pages records pairs of (index, module title).
    QTest::addRow("search one-part") << "one" << false << 1;
    QTest::addRow("search two-part") << "two" << false << 2;
    QTest::addRow("statistics one-part") << "one" << true << 3;
    QTest::addRow("statistics two-part") << "two" << true << 4;
}

void TestHomePage::searchAndStatisticsOpenThePageOfTheModuleType()
{
    QFETCH(QString, type);
    QFETCH(bool, statistics);
    QFETCH(int, index);
    HomeFixture f;
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(listReply(Json::array({module("31", "A", "进货单", type.toUtf8().constData(), "alice,")})));
    auto* tile = page.Tile("31");
    // "Lab_tongji" is the statistics link and "lab_search" the search link.
    auto* link = tile->findChild<LinkLabel*>(statistics ? "Lab_tongji" : "lab_search");
    emit link->clicked();
    QCOMPARE(f.pages, (QList<QPair<int, QString>>{{index, "进货单"}}));
    // The click also sets the session's module id and title to this tile's values.
    QCOMPARE(f.data->Sys().ModuleId, QString("31"));
    QCOMPARE(f.data->Sys().ModuleTitle, QString("进货单"));
}

void TestHomePage::searchAndStatisticsRefuseANonMember()
{
    HomeFixture f;
    Tf_index page(*f.data);
    f.settle();
    // A tile made by the copy reply carries no members: only administrators reach it.
    page.OperationDone(okReply({{"msg", "add"}, {"item", {{"xclass", "A"}, {"xjzb", "40"}, {"xtype", "one"}, {"xtitle", "新"}, {"xbtn", "开"}}}}));
    // The add reply itself shows a success message, so the list is cleared before the checks.
    f.messages.clear();
    page.SearchClick("40");
    page.StatisticsClick("40");
    QCOMPARE(f.messages, (QStringList{"你不是该模块成员，请联系您的账本管理员分配。", "你不是该模块成员，请联系您的账本管理员分配。"}));
    QVERIFY(f.pages.isEmpty());
    // A refused click leaves the session's module id at its previous value "sys".
    QCOMPARE(f.data->Sys().ModuleId, QString("sys"));
}

void TestHomePage::makeOutChecksMembershipThenTheAddRight_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("opens");
    // Membership is checked first and the add right (right 0) second, and the administrator with
    // right 99 passes both checks without being a member.
    QTest::addRow("member with right 0") << "alice" << "0,2" << "" << true;
    QTest::addRow("member without right 0") << "alice" << "2,4" << "你没有【增加权限】，请联系您的账本管理员分配权限。" << false;
    QTest::addRow("not a member, with right 0") << "ali" << "0" << "你不是该模块成员，请联系您的账本管理员分配。" << false;
    QTest::addRow("administrator, no member, no 0") << "boss" << "99" << "" << true;
}

void TestHomePage::makeOutChecksMembershipThenTheAddRight()
{
    QFETCH(QString, user);
    QFETCH(QString, rights);
    QFETCH(QString, message);
    QFETCH(bool, opens);
    HomeFixture f(user, rights);
    FakeEditors editors;
    editors.install();
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(listReply(Json::array({module("5", "A", "单", "one", "alice,")})));
    // A non-member gets no tile from the list, so the add reply supplies one for the click to act
    // on.
    if (!page.Tile("5"))
        page.OperationDone(okReply({{"msg", "add"}, {"item", {{"xclass", "A"}, {"xjzb", "5"}, {"xtype", "one"}, {"xtitle", "单"}, {"xbtn", "开"}}}}));
    // Non-members see no tile from the list; the check still guards a tile that is there.
    f.messages.clear();
    page.MakeOutClick("5");
    QCOMPARE(f.messages, message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(editors.made, opens ? 1 : 0);
    // f.dialogs counts dialogs the page handed over to be shown, so no dialog means the editor was
    // never shown.
    QCOMPARE(f.dialogs.size(), opens ? 1 : 0);
}

void TestHomePage::makeOutOpensAnEmptyNewDocumentOnceTheTemplateHasLoaded_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("notify");  // false: the editor has its template before the opener waits
    QTest::addColumn<QString>("editorName");
    QTest::addRow("one-part, notified") << "one" << true << "Tf_editone";
    QTest::addRow("two-part, loaded at once") << "two" << false << "Tf_edittwo";
    // Any type other than "one" goes to the two-part editor.
    QTest::addRow("unknown type goes to the two-part editor") << "three" << true << "Tf_edittwo";
}

void TestHomePage::makeOutOpensAnEmptyNewDocumentOnceTheTemplateHasLoaded()
{
    QFETCH(QString, type);
    QFETCH(bool, notify);
    QFETCH(QString, editorName);
    HomeFixture f;
    FakeEditors editors;
    editors.loadedAtOnce = !notify;
    editors.install();
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(listReply(Json::array({module("9", "销售", "销售单", type.toUtf8().constData(), "boss,alice,"),
                                           module("8", "办公", "报销单", "one", "alice,")})));
    bool hiddenWhenShown = false, loadedWhenShown = false;
    // Replaces running the dialog. It records whether the dialog was still hidden and already had
    // its template at the moment the page handed it over, then answers Accepted.
    f.onDialog = [&](QDialog* d) {
        hiddenWhenShown = d->isHidden();
        auto* editor = qobject_cast<home::EditorDialog*>(d);
        loadedWhenShown = editor && editor->TemplateLoaded();
        return int(QDialog::Accepted);
    };
    page.MakeOutClick("9");
    QCOMPARE(editors.made, 1);
    QVERIFY(!editors.loadedAtCreation);
    // An empty document number means the editor opens a new, empty document.
    QCOMPARE(editors.editId, QString());
    QCOMPARE(editors.moduleId, QString("9"));
    QCOMPARE(editors.title, QString("销售单"));
    QCOMPARE(editors.users, (QStringList{"boss", "alice"}));
    // The classes come from every module in the list, and "办公" comes before "销售" although the list
    // gives them in the opposite order.
    QCOMPARE(editors.classes, (QStringList{"办公", "销售"}));
    QCOMPARE(f.dialogs.size(), 1);
    QCOMPARE(f.dialogs.first()->objectName(), editorName);
    QVERIFY(hiddenWhenShown);
    QVERIFY(loadedWhenShown);
    // The editor is freed once control is back in the event loop.
    QVERIFY(editors.last);
    // Flushes deferred deletions. The editor disappearing here shows it was freed with deleteLater
    // after the dialog closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!editors.last);
    QVERIFY(page.isEnabled());
}

void TestHomePage::makeOutBlocksTheOpenerWhileTheEditorLoads()
{
    HomeFixture f;
    FakeEditors editors;
    Tf_index* pagePtr = nullptr;
    // While it waits, the page takes no input, and a second "开一单" opens nothing.
    editors.duringWait = [&](QDialog*) { pagePtr->MakeOutClick("9"); };
    editors.install();
    Tf_index page(*f.data);
    pagePtr = &page;
    // The page is shown so that its window's enabled state is meaningful.
    page.show();
    f.settle();
    page.ListLoaded(listReply(Json::array({module("9", "销售", "销售单", "one", "alice,")})));
    page.MakeOutClick("9");
    QVERIFY(!editors.openerEnabledWhileWaiting);
    // One editor only: the second click, made during the wait, created nothing.
    QCOMPARE(editors.made, 1);
    QCOMPARE(f.dialogs.size(), 1);
    QVERIFY(page.isEnabled());
    // And once it is over, the next "开一单" works again.
    page.MakeOutClick("9");
    QCOMPARE(editors.made, 2);
}

void TestHomePage::makeOutReloadsTheHomePageOnlyWhenTheModuleWasSaved_data()
{
    QTest::addColumn<bool>("saved");
    QTest::addRow("layout saved") << true;
    QTest::addRow("nothing saved") << false;
}

void TestHomePage::makeOutReloadsTheHomePageOnlyWhenTheModuleWasSaved()
{
    QFETCH(bool, saved);
    HomeFixture f;
    FakeEditors editors;
    editors.install();
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(listReply(Json::array({module("9", "销售", "销售单", "two", "alice,")})));
    f.onDialog = [saved](QDialog* d) {
        if (saved)
            qobject_cast<home::EditorDialog*>(d)->MarkModuleSaved();
        return int(QDialog::Accepted);
    };
    page.MakeOutClick("9");
    using Pages = QList<QPair<int, QString>>;
    // Only a module saved in the editor makes the page request the home page again, as page 5
    // titled "主页".
    const Pages expected = saved ? Pages{{5, "主页"}} : Pages{};
    QCOMPARE(f.pages, expected);
}

void TestHomePage::thePageGoingAwayDuringTheWaitEndsItQuietly()
{
    HomeFixture f;
    FakeEditors editors;
    auto* page = new Tf_index(*f.data);
    QPointer<Tf_index> guard = page;
    // Deletes the page instead of marking the template loaded, so the wait ends with its opener
    // gone.
    editors.onTemplate = [page](home::EditorDialog*) {
        // The main window replaced the page while the template was on its way.
        delete page;
    };
    editors.install();
    f.settle();
    page->ListLoaded(listReply(Json::array({module("9", "销售", "销售单", "one", "alice,")})));
    page->MakeOutClick("9");
    // The test expects the page and the editor both to be gone and no dialog ever to be shown.
    QVERIFY(!guard);
    QVERIFY(!editors.last);
    QVERIFY(f.dialogs.isEmpty());
}

void TestHomePage::anEditorThatNeverReportsIsShownAfterTheWaitLimit()
{
    HomeFixture f;
    FakeEditors editors;
    // The editor never reports its template.
    editors.onTemplate = [](home::EditorDialog*) {};
    editors.install();
    // With a 150 ms transfer timeout the test expects a wait of at least 295 ms (just under 2 ×
    // 150) and well under 5 s, after which the editor is shown anyway and the page is enabled
    // again.
    f.data->Requests().transferTimeoutMs = 150;
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(listReply(Json::array({module("9", "销售", "销售单", "one", "alice,")})));
    QElapsedTimer clock;
    clock.start();
    page.MakeOutClick("9");
    const qint64 waited = clock.elapsed();
    QVERIFY2(waited >= 295 && waited < 5000, qPrintable(QString::number(waited)));
    QCOMPARE(f.dialogs.size(), 1);
    QVERIFY(page.isEnabled());
}

void TestHomePage::publishingItemShowsOnlyForTheTemplateAdministrator_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("visible");
    // The "tadmin" setting must equal the user name exactly, letter case included. No setting
    // matches nobody, even an empty user name.
    QTest::addRow("same name") << "tpladmin" << "tpladmin" << true;
    QTest::addRow("other letter case") << "TplAdmin" << "tpladmin" << false;
    QTest::addRow("another user") << "tpladmin" << "alice" << false;
    QTest::addRow("no setting") << "" << "alice" << false;
    QTest::addRow("no setting, no user") << "" << "" << false;
}

void TestHomePage::publishingItemShowsOnlyForTheTemplateAdministrator()
{
    QFETCH(QString, setting);
    QFETCH(QString, user);
    QFETCH(bool, visible);
    HomeFixture f(user, "99");
    // The setting is written before the page is built.
    if (!setting.isEmpty())
        f.data->iniWriteString("sys", "tadmin", setting);
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(listReply(Json::array({module("9", "销售", "销售单", "one", "alice,")})));
    // PrepareMenu returns the "Pop_mobset" menu and also sets the session's module id and the
    // menu's module type to the tile's values.
    QMenu* menu = page.PrepareMenu("9");
    QVERIFY(menu);
    QCOMPARE(menu->objectName(), QString("Pop_mobset"));
    QCOMPARE(page.PublishAction()->isVisible(), visible);
    QCOMPARE(f.data->Sys().ModuleId, QString("9"));
    QCOMPARE(page.MenuModuleType(), QString("one"));
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << (a->isSeparator() ? "-" : a->text());
    // The publish action stays among the menu's four entries (separator included) whether or not
    // it is visible.
    QCOMPARE(captions, (QStringList{"复制并创建一个同样模块", "-", "删除此模块", "设置公共"}));
}

void TestHomePage::panelsActOnTheModuleWhoseMenuOpenedThem()
{
    HomeFixture f("boss", "99,88");
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(listReply(Json::array({module("1", "A", "一", "one", "boss,"), module("2", "B", "二", "two", "boss,")})));
    page.PrepareMenu("1");
    page.DeleteClick();
    page.PrepareMenu("1");
    page.CopyClick();
    page.PrepareMenu("1");
    page.PublishClick();
    // The user opens another tile's menu (and a make-out) while the panels stay open.
    page.PrepareMenu("2");
    f.data->Sys().ModuleId = "2";
    page.DelPanel()->edt_pwd->setText("secret1");
    const QStringList del = page.DelPanel()->DeleteParams();
    QVERIFY(del.contains("id=1"));
    QVERIFY(del.contains("pwd=secret1"));
    QVERIFY(page.PubPanel()->SetPublicParams().contains("id=1"));
    QVERIFY(page.PubPanel()->InfoParams().contains("id=1"));
    QCOMPARE(page.AddPanel()->BoundId(), QString("1"));
    QCOMPARE(page.AddPanel()->BoundType(), QString("one"));
}

void TestHomePage::copyAndDeleteAreForAdministratorsOnly()
{
    // alice holds right 88 but not 99. Copy and delete require the administrator right, refuse
    // with a message, and leave both panels hidden.
    HomeFixture f("alice", "0,2,88");
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(standardList());
    page.PrepareMenu("11");
    page.CopyClick();
    page.DeleteClick();
    QCOMPARE(f.messages, (QStringList{"你不是管理员，不能操作此功能。", "你不是管理员，不能操作此功能。"}));
    QVERIFY(page.AddPanel()->isHidden());
    QVERIFY(page.DelPanel()->isHidden());
}

void TestHomePage::copyPanelOffersCategoriesAndMembersWithTheUserResponsible()
{
    HomeFixture f("alice", "99");
    Tf_index page(*f.data);
    // The size is set before the panel opens, so centring uses a width of 1220.
    page.resize(1220, 664);
    f.settle();
    page.ListLoaded(standardList());
    auto* panel = page.AddPanel();
    panel->edt_mobtitle->setText("旧的");
    // The panel is opened twice. Each opening must reset it: the title is cleared, the standard
    // list's three categories and two members are offered, the current user is preselected as
    // responsible, and no member is ticked.
    for (int round = 0; round < 2; ++round) {
        page.PrepareMenu("12");
        page.CopyClick();
    }
    QVERIFY(!panel->isHidden());
    QCOMPARE(panel->lab_heading->text(), QString("复制模块"));
    QCOMPARE(panel->edt_mobtitle->text(), QString());
    QCOMPARE(panel->edt_mobtitle->maxLength(), 80);
    QCOMPARE(panel->edt_mobclass->count(), 3);
    QCOMPARE(panel->edt_mobuser->count(), 2);
    QCOMPARE(panel->edt_mobadmin->currentText(), QString("alice"));
    QCOMPARE(panel->TickedMembers(), QString());
    // Centred on the page.
    QCOMPARE(panel->x(), (page.width() - panel->width()) / 2);
}

void TestHomePage::copySendsTheTickedMembersAndTheSourceModule()
{
    HomeFixture f("boss", "99");
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(standardList());
    page.PrepareMenu("12");
    page.CopyClick();
    auto* panel = page.AddPanel();
    // With an empty title the button only shows a message, and no other message follows.
    panel->btn_head->click();
    QCOMPARE(f.messages, QStringList{"请填写模块名称！"});
    panel->edt_mobtitle->setText("  报销单二  ");
    panel->edt_mobclass->setEditText("Office");
    // Item 1 is ticked before item 0, yet the result follows list order, each name followed by a
    // comma.
    panel->edt_mobuser->item(1)->setCheckState(Qt::Checked);
    panel->edt_mobuser->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(panel->TickedMembers(), QString("boss,alice,"));
    panel->btn_head->click();
    // Waiting for the answer, the button takes no second click.
    QVERIFY(!panel->btn_head->isEnabled());
    waitRequests();
    QVERIFY(panel->btn_head->isEnabled());
}

void TestHomePage::deletePasswordIsCheckedBeforeAnythingIsSent_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    // The password is trimmed and then counted in UTF-8 bytes, and fewer than six bytes is
    // refused. "12345" is 5 bytes and fails, while "密码" is 2 characters of 3 bytes each, so 6
    // bytes, and passes.
    QTest::addRow("empty") << "" << "请输入管理员密码！";
    QTest::addRow("blanks only") << "   " << "请输入管理员密码！";
    QTest::addRow("five bytes") << "12345" << "管理员密码不正确！";
    QTest::addRow("five bytes inside blanks") << " 12345 " << "管理员密码不正确！";
    QTest::addRow("two Chinese characters are six bytes") << "密码" << "";
}

void TestHomePage::deletePasswordIsCheckedBeforeAnythingIsSent()
{
    QFETCH(QString, password);
    QFETCH(QString, message);
    HomeFixture f("boss", "99");
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(standardList());
    page.PrepareMenu("11");
    page.DeleteClick();
    QVERIFY(!page.DelPanel()->isHidden());
    page.DelPanel()->edt_pwd->setText(password);
    // CheckPassword succeeds exactly when no message is shown.
    QCOMPARE(page.DelPanel()->CheckPassword(), message.isEmpty());
    QCOMPARE(f.messages, message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(page.DelPanel()->edt_pwd->echoMode(), QLineEdit::Password);
    QCOMPARE(page.DelPanel()->edt_pwd->maxLength(), 60);
}

void TestHomePage::publishingDoesNothingWithoutRight88()
{
    HomeFixture f("tpladmin", "99");
    f.data->iniWriteString("sys", "tadmin", "tpladmin");
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(standardList());
    page.PrepareMenu("11");
    QVERIFY(page.PublishAction()->isVisible());
    // The template administrator sees the item, but without right 88 triggering it opens no panel
    // and shows no message. Once rights read "99,88" the same trigger opens the panel.
    page.PublishAction()->trigger();
    QVERIFY(page.PubPanel()->isHidden());
    QVERIFY(f.messages.isEmpty());
    f.data->Sys().SetRightsText("99,88");
    page.PublishAction()->trigger();
    QVERIFY(!page.PubPanel()->isHidden());
}

void TestHomePage::publishingPasswordMustBeThisSignInsPassword_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // The typed password is trimmed and compared case-sensitively with this sign-in's password.
    QTest::addRow("empty") << "" << "请输入管理员密码！";
    QTest::addRow("another password") << "secret2" << "管理员密码不正确！";
    QTest::addRow("other letter case") << "Secret1" << "管理员密码不正确！";
    QTest::addRow("this sign-in's password, blanks around") << " secret1 " << "";
}

void TestHomePage::publishingPasswordMustBeThisSignInsPassword()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    HomeFixture f("boss", "99,88");
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(standardList());
    page.PrepareMenu("11");
    page.PublishClick();
    auto* panel = page.PubPanel();
    panel->edt_pubpwd->setText(typed);
    panel->edt_puburl->setText("  https://example.com/a  ");
    panel->edt_mohter->setPlainText("第一行\n第二行");
    QCOMPARE(panel->CheckPassword(), message.isEmpty());
    QCOMPARE(f.messages, message.isEmpty() ? QStringList{} : QStringList{message});
    const QStringList params = panel->SetPublicParams();
    // The first six parameters come in a fixed order. The URL is trimmed, and the introduction
    // text keeps its newline.
    QCOMPARE(params.mid(0, 6), (QStringList{"s=Wmoban.setpublic", "id=11", "xtype=set", "u=boss", "mother=第一行\n第二行",
                                            "url=https://example.com/a"}));
    // The password never leaves the client.
    for (const QString& p : params)
        QVERIFY(!p.contains("secret"));
}

void TestHomePage::copiedModuleGetsATileAndDeletingItRemovesIt()
{
    HomeFixture f("boss", "99");
    Tf_index page(*f.data);
    f.settle();
    page.ListLoaded(standardList());
    // The strip lists the list's categories with "Office" first, which is not the order of the
    // list itself.
    QCOMPARE(page.Strip()->Categories(), (QStringList{"Office", "仓库", "销售"}));
    page.PrepareMenu("12");
    page.CopyClick();
    // The add reply trims the blanks around the new category, shows a success message, closes the
    // copy panel and appends the new tile and its link at the end.
    page.OperationDone(okReply({{"msg", "add"}, {"item", {{"xclass", " 财务 "}, {"xjzb", "50"}, {"xtype", "one"}, {"xtitle", "报销单2"}, {"xbtn", "报销"}}}}));
    QCOMPARE(f.messages, QStringList{"创建成功！"});
    QVERIFY(page.AddPanel()->isHidden());
    QCOMPARE(tileIds(page), (QStringList{"11", "12", "13", "50"}));
    QCOMPARE(page.Tile("50")->findChild<QLabel*>("lab_onekaidan")->text(), QString("报销"));
    QCOMPARE(page.Strip()->Categories(), (QStringList{"Office", "仓库", "销售", "财务"}));
    // A category already there in another letter case gets no second link.
    page.OperationDone(okReply({{"msg", "add"}, {"item", {{"xclass", "OFFICE"}, {"xjzb", "51"}, {"xtype", "two"}, {"xtitle", "X"}, {"xbtn", "开"}}}}));
    QCOMPARE(page.Strip()->Categories().size(), 4);

    page.PrepareMenu("50");
    page.DeleteClick();
    // The del reply removes the tile whose id it names and hides the delete panel.
    page.OperationDone(okReply({{"msg", "del"}, {"id", "50"}}));
    QCOMPARE(f.messages.last(), QString("删除成功！"));
    QVERIFY(page.DelPanel()->isHidden());
    QCOMPARE(tileIds(page), (QStringList{"11", "12", "13", "51"}));
    page.OperationDone(okReply({{"msg", "pub"}}));
    QCOMPARE(f.messages.last(), QString("设置成功"));
}

void TestHomePage::operationRepliesEmptyBothPasswordBoxes()
{
    HomeFixture f("boss", "99,88");
    Tf_index page(*f.data);
    f.settle();
    // Any operation reply, even a failed one, empties both password boxes, and a failure's message
    // is shown.
    page.DelPanel()->edt_pwd->setText("secret1");
    page.PubPanel()->edt_pubpwd->setText("secret1");
    page.OperationDone(failReply(403, "管理员密码不正确！"));
    QCOMPARE(page.DelPanel()->edt_pwd->text(), QString());
    QCOMPARE(page.PubPanel()->edt_pubpwd->text(), QString());
    QCOMPARE(f.messages, QStringList{"管理员密码不正确！"});
}

void TestHomePage::introductionFillsTheBoxesAndMissingKeysReadEmpty()
{
    HomeFixture f("boss", "99,88");
    Tf_index page(*f.data);
    f.settle();
    auto* panel = page.PubPanel();
    // The introduction reply fills the text box from "mother" and the URL box from "murl". A key
    // that is absent reads as empty text.
    page.InfoLoaded(okReply({{"mother", "说明"}, {"murl", "https://example.com/m"}}));
    QCOMPARE(panel->edt_mohter->toPlainText(), QString("说明"));
    QCOMPARE(panel->edt_puburl->text(), QString("https://example.com/m"));
    // A number reads as its digits, as every member the client reads as text.
    page.InfoLoaded(okReply({{"mother", 5}}));
    QCOMPARE(panel->edt_mohter->toPlainText(), QString("5"));
    QCOMPARE(panel->edt_puburl->text(), QString());
    panel->edt_puburl->setText("keep");
    // A failed reply shows its message and leaves the boxes as they were.
    page.InfoLoaded(failReply(403, "你没有设置公共模块的权限"));
    QCOMPARE(panel->edt_puburl->text(), QString("keep"));
    QCOMPARE(f.messages, QStringList{"你没有设置公共模块的权限"});
}

void TestHomePage::screenshotOfTheHomePage()
{
    HomeFixture f("boss", "99");
    Tf_index page(*f.data);
    page.show();
    f.settle();
    // Six modules held by the administrator, so every one becomes a tile.
    page.ListLoaded(listReply(Json::array({module("1", "销售", "销售单", "two", "boss,", "开销售单"),
                                           module("2", "办公", "报销单", "one", "boss,", "报销"),
                                           module("3", "仓库", "入库单", "two", "boss,", "入库"),
                                           module("4", "仓库", "出库单", "two", "boss,", "出库"),
                                           module("5", "财务", "收款单", "one", "boss,", "收款"),
                                           module("6", "Office", "Purchase order", "two", "boss,", "Order")})));
    QTest::qWait(50);
    // Six tiles of 272 pixels: four to a row at the designed size.
    const auto tiles = page.Tiles();
    // Tiles 0 to 3 share the first row, tile 4 starts the next row, and no tile extends past the
    // viewport's width.
    QCOMPARE(tiles[0]->y(), tiles[3]->y());
    QVERIFY(tiles[4]->y() > tiles[3]->y());
    for (auto* t : tiles)
        QVERIFY(t->x() + t->width() <= page.Flow()->viewport()->width());
    // Saves screenshots of the tile page and then of the copy panel open over it.
    testsupport::saveShot(&page, "home-tiles");
    page.PrepareMenu("2");
    page.CopyClick();
    QTest::qWait(20);
    testsupport::saveShot(&page, "home-copy-panel");
}

QTEST_MAIN(TestHomePage)
#include "test_home_page.moc"
