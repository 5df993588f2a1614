/*
 * Drives the main window TF_main, built on a ShellFixture, through its rights checks, zoom steps,
 * update prompts, page switching, sizing and dialogs. Pages and dialogs come from the global
 * registries shell::RegisterPage and shell::RegisterDialog, which outlive each window, so cleanup
 * empties every page index and the three registered dialogs after each case. The fixture catches
 * message boxes into messages and modal dialogs into dialogsSeen, and its onDialog decides each
 * dialog's result. Many checks wait on the event loop, because the window hides an old page at
 * once but frees it only later, and prompts only after it is first shown.
 */
#include "core/shell/entrypoints.h"
#include "core/shell/mainwindow.h"
#include "core/shell/updateprompt.h"
#include "core/ui/sidebar.h"
#include "clientrequests.h"
#include "shellfixture.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {
// Expected texts are compared whole, so a change of wording in the window must be made here as
// well.
const QString kOnlyAdmin = QStringLiteral("【该功能仅限管理员操作】，请联系您的账本管理员。");
const QString kOnlyAdminPassword = QStringLiteral("【该功能仅限管理员操作】，请联系您的账本管理员帮你修改密码。");
const QString kLatest = QStringLiteral("已是最新版本，无须升级");
const QString kForceOffer = QStringLiteral("你可以强制升级，修复软件出现的异常！");
const QString kRepairNotes = QStringLiteral("点击下面[立即强制升级修复]，可以修复软件安装异常带来的问题");

// A page that asks for another page from inside its own handler, then goes on using itself.
class SelfReplacingPage : public QWidget {
public:
    using QWidget::QWidget;
    // Becomes true only if the page could still set and read its own property after asking for a
    // new page.
    bool stillUsable = false;
    void AskForPage(int index)
    {
        // The cast assumes the page sits inside a TF_main, as every registered page here does.
        static_cast<TF_main*>(window())->ShowPageByIndex(index, QStringLiteral("公共模块"));
        setProperty("afterCall", true);  // would touch freed memory if the call had deleted us
        stillUsable = property("afterCall").toBool();
    }
};

template <class T = QWidget>
T* child(QWidget* w, const char* name)
{
    // A missing control gives null and a warning naming it, so a renamed control shows up in the
    // log.
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qWarning("no control %s", name);
    return c;
}

void clickItem(SideBar* bar, int index)
{
    // Hidden items are refused first, since a click on a hidden item's rectangle would test
    // nothing.
    QVERIFY(bar->ItemVisible(index));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->ItemRect(index).center());
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void administratorItemsShowOnlyWithRight99_data();
    void administratorItemsShowOnlyWithRight99();
    void usersWithoutRight99AreRefusedAtEveryAdministratorEntry_data();
    void usersWithoutRight99AreRefusedAtEveryAdministratorEntry();
    void administratorsReachTheRegisteredDialogs();

    void zoomStopsAtItsBoundsAndOtherwiseSavesTheScale_data();
    void zoomStopsAtItsBoundsAndOtherwiseSavesTheScale();
    void zoomMenuHoldsBothSteps();

    void updateLinkSaysLatestThreeTimesThenOffersARepair();
    void updateLinkWithAnOfferedUpdateOpensThePromptAtOnce();
    void offeredUpdateIsPromptedWhenTheWindowFirstShows_data();
    void offeredUpdateIsPromptedWhenTheWindowFirstShows();

    void showPageByIndexIgnoresIndicesWithoutAPage_data();
    void showPageByIndexIgnoresIndicesWithoutAPage();
    void showPageByIndexRemovesTheCallingPageOnlyAfterItsHandler();
    void showPageFreesTheOldPageOnceBackInTheEventLoop();
    void showPageReportsAFailingPage();
    void moduleHomeEntriesOpenTheRegisteredPageOnly();

    void windowSizeFollowsScreenWidthOrSavedScale_data();
    void windowSizeFollowsScreenWidthOrSavedScale();
    void signedInNamesAndClockShowOnFirstShow();
    void maximiseButtonFillsTheScreenAboveTheTaskBarAndRestores();
    void gripResizesTheWindowByTheDistanceMoved();
    void settingsButtonOpensTheSettingsThenShowsTheWelcomePageAnew();
    void controlsKeepTheirPlacesAfterTheSettingsDialog_data();
    void controlsKeepTheirPlacesAfterTheSettingsDialog();
    void dialogsOfTheWindowOpenOverIt_data();
    void dialogsOfTheWindowOpenOverIt();
    void clickedSideBarItemIsTheOnlyTickedOne();
    void closeButtonClearsMainWindowAndEndsTheProgram();
};

void TestMainWindow::cleanup()
{
    // A test program never quits its application, so nothing aborts a request still in flight at
    // the end (the welcome page asks for its texts when shown): each case waits for its requests.
    testsupport::waitForRequests();
    // Clears every page index from first to last, so no factory from one case reaches the next.
    for (int i = shell::FirstPageIndex; i <= shell::LastPageIndex; ++i)
        shell::RegisterPage(i, {});
    shell::RegisterDialog(shell::ShellDialog::SubUsers, {});
    shell::RegisterDialog(shell::ShellDialog::PasswordChange, {});
    shell::RegisterDialog(shell::ShellDialog::CustomerService, {});
}

void TestMainWindow::administratorItemsShowOnlyWithRight99_data()
{
    QTest::addColumn<QString>("sauth");
    QTest::addColumn<bool>("shown");
    QTest::addRow("make out and delete") << "0,2" << false;
    // Only an entry exactly equal to 99 counts; 8, 88, 990 and 9 all contain nines but are no
    // administrator right.
    QTest::addRow("codes that contain 9s") << "8,88,990,9" << false;
    QTest::addRow("administrator") << "99" << true;
    // Blanks around an entry are ignored, so " 99 " still counts.
    QTest::addRow("administrator among others, blanks") << "0, 99 ,4" << true;
}

void TestMainWindow::administratorItemsShowOnlyWithRight99()
{
    QFETCH(QString, sauth);
    QFETCH(bool, shown);
    ShellFixture f;
    f.data->Sys().SetRightsText(sauth);
    TF_main w(*f.data);
    auto* bar = child<SideBar>(&w, "bar_left");
    // Before show the item is hidden whatever the rights: they are applied when the window shows.
    QVERIFY(!bar->ItemVisible(TF_main::ItemSubUsers));
    w.show();
    QCOMPARE(bar->ItemVisible(TF_main::ItemSubUsers), shown);
    QCOMPARE(bar->ItemVisible(TF_main::ItemPassword), shown);
    // These three items show for every right.
    QVERIFY(bar->ItemVisible(TF_main::ItemMobile));
    QVERIFY(bar->ItemVisible(TF_main::ItemUpdate));
    QVERIFY(bar->ItemVisible(TF_main::ItemService));
}

void TestMainWindow::usersWithoutRight99AreRefusedAtEveryAdministratorEntry_data()
{
    // Rows with a button name use item -1; rows with an empty button click the side-bar item
    // instead.
    QTest::addColumn<QString>("button");  // empty: the side-bar item
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("message");
    QTest::addRow("sub-users button") << "btn_people" << -1 << kOnlyAdmin;
    QTest::addRow("password button") << "btn_pwd" << -1 << kOnlyAdminPassword;
    QTest::addRow("sub-users item") << "" << int(TF_main::ItemSubUsers) << kOnlyAdmin;
    QTest::addRow("password item") << "" << int(TF_main::ItemPassword) << kOnlyAdminPassword;
}

void TestMainWindow::usersWithoutRight99AreRefusedAtEveryAdministratorEntry()
{
    QFETCH(QString, button);
    QFETCH(int, item);
    QFETCH(QString, message);
    ShellFixture f;
    f.data->Sys().SetRightsText(QStringLiteral("0,2,4,88"));
    bool opened = false;
    shell::RegisterDialog(shell::ShellDialog::SubUsers, [&](Tf_data&, QWidget*) { opened = true; });
    shell::RegisterDialog(shell::ShellDialog::PasswordChange, [&](Tf_data&, QWidget*) { opened = true; });
    TF_main w(*f.data);
    w.show();
    if (!button.isEmpty()) {
        QTest::mouseClick(child<QToolButton>(&w, qPrintable(button)), Qt::LeftButton);
    } else {
        // Hidden items are only a convenience: the right is checked again when one is used.
        auto* bar = child<SideBar>(&w, "bar_left");
        // The item is made visible by hand so the click reaches its handler, which must refuse on
        // its own.
        bar->SetItemVisible(item, true);
        clickItem(bar, item);
    }
    // Exactly one refusal text, and the registered opener never ran.
    QCOMPARE(f.messages, QStringList{message});
    QVERIFY(!opened);
}

void TestMainWindow::administratorsReachTheRegisteredDialogs()
{
    ShellFixture f;
    f.data->Sys().SetRightsText(QStringLiteral("99"));
    QList<QWidget*> openers;
    QStringList order;
    shell::RegisterDialog(shell::ShellDialog::SubUsers, [&](Tf_data&, QWidget* m) { openers << m; order << "son"; });
    shell::RegisterDialog(shell::ShellDialog::PasswordChange, [&](Tf_data&, QWidget* m) { openers << m; order << "pwd"; });
    shell::RegisterDialog(shell::ShellDialog::CustomerService, [&](Tf_data&, QWidget* m) { openers << m; order << "kefu"; });
    TF_main w(*f.data);
    w.show();
    auto* bar = child<SideBar>(&w, "bar_left");
    QTest::mouseClick(child<QToolButton>(&w, "btn_people"), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>(&w, "btn_pwd"), Qt::LeftButton);
    clickItem(bar, TF_main::ItemSubUsers);
    clickItem(bar, TF_main::ItemPassword);
    clickItem(bar, TF_main::ItemService);
    QTest::mouseClick(child<QToolButton>(&w, "SpeedButton7"), Qt::LeftButton);
    // Each of the six clicks called its opener once: the toolbar buttons and the side-bar items
    // lead to the same registered dialogs, and SpeedButton7 to customer service.
    QCOMPARE(order, (QStringList{"son", "pwd", "son", "pwd", "kefu", "kefu"}));
    QVERIFY(f.messages.isEmpty());
    // Every opener got the main window itself as its parent.
    for (QWidget* m : openers)
        QCOMPARE(m, &w);
}

void TestMainWindow::zoomStopsAtItsBoundsAndOtherwiseSavesTheScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("savedBei");  // empty: refused, nothing written
    QTest::addColumn<int>("width");
    // Round(2.7 x 1440) = 3888 > 3800 and Round(1.0 x 1440) = 1440 < 1480.
    QTest::addRow("larger from 2.6 refused") << 2.6 << "放大一些" << "" << 0;
    // Steps are 0.1 and the window width is the scale times 1440: 2.6 gives 3744.
    QTest::addRow("larger from 2.5 to 2.6") << 2.5 << "放大一些" << "2.6" << 3744;
    QTest::addRow("smaller from 1.1 refused") << 1.1 << "缩小一些" << "" << 0;
    QTest::addRow("smaller from 1.2 to 1.1") << 1.2 << "缩小一些" << "1.1" << 1584;
    // 0.85 x 1440 is 1224, below the minimum width, so the window stays 1440 wide though 0.85 is
    // saved.
    QTest::addRow("larger from the screen's 0.75") << 0.75 << "放大一些" << "0.85" << 1440;
}

void TestMainWindow::zoomStopsAtItsBoundsAndOtherwiseSavesTheScale()
{
    QFETCH(double, scale);
    QFETCH(QString, action);
    QFETCH(QString, savedBei);
    QFETCH(int, width);
    ShellFixture f(1920, 1080);
    TF_main w(*f.data);
    w.show();
    // Set after construction, so the zoom steps from this scale and not from the one the window
    // opened with.
    f.data->SetUiScale(scale);
    const QSize before = w.size();
    // The guarded pointer turns null once the page is deleted, which shows whether the zoom
    // replaced it.
    QPointer<QWidget> page = w.CurrentPage();
    QVERIFY(page);
    QAction* a = nullptr;
    for (QAction* candidate : child<QMenu>(&w, "pop_max")->actions())
        if (candidate->text() == action)
            a = candidate;
    QVERIFY(a);
    a->trigger();
    if (savedBei.isEmpty()) {
        // A refused step writes nothing and leaves scale, size and page as they were.
        QCOMPARE(f.iniValue("myset", "bei"), QStringLiteral("<missing>"));
        QCOMPARE(f.data->UiScale(), scale);
        QCOMPARE(w.size(), before);
        QCOMPARE(w.CurrentPage(), page.data());
    } else {
        QCOMPARE(f.iniValue("myset", "bei"), savedBei);
        QCOMPARE(w.width(), width);
        // The height keeps the 810/1440 ratio: a width of 3744 gives 2106.
        QCOMPARE(w.height(), RoundHalfEven(width * 810.0 / 1440));
        QCOMPARE(f.data->Metrics().mainWidth, width);
        // The page is freed later through the event loop, hence the retrying check.
        QTRY_VERIFY(!page);  // the welcome page was made anew for the new size
        QVERIFY(w.CurrentPage());
        QCOMPARE(w.CurrentPage()->size(), QSize(f.data->Metrics().pageWidth, f.data->Metrics().pageHeight));
    }
    QVERIFY(f.messages.isEmpty());
}

void TestMainWindow::zoomMenuHoldsBothSteps()
{
    ShellFixture f;
    TF_main w(*f.data);
    w.show();
    QMenu* menu = child<QMenu>(&w, "pop_max");
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << a->text();
    QCOMPARE(captions, (QStringList{"放大一些", "缩小一些"}));
    auto* big = child<QToolButton>(&w, "btn_max");
    QCOMPARE(big->text(), QStringLiteral("大"));
    QTest::mouseClick(big, Qt::LeftButton);
    QTRY_VERIFY(menu->isVisible());
    // Just below the button (the off-screen platform's real screen is too narrow to check x).
    QCOMPARE(menu->pos().y(), big->mapToGlobal(QPoint(0, big->height())).y());
    menu->close();
}

void TestMainWindow::updateLinkSaysLatestThreeTimesThenOffersARepair()
{
    ShellFixture f;
    QStringList captions, memos;
    QList<QWidget*> parents;
    f.onDialog = [&](QDialog* d) -> std::optional<int> {
        captions << d->findChild<QPushButton*>("btn_save")->text();
        memos << d->findChild<QPlainTextEdit*>("meo_msg")->toPlainText();
        parents << d->parentWidget();
        return QDialog::Rejected;
    };
    TF_main w(*f.data);
    w.show();
    auto* bar = child<SideBar>(&w, "bar_left");
    // The first three clicks only show the latest-version message and open no dialog.
    for (int click = 1; click <= 3; ++click)
        clickItem(bar, TF_main::ItemUpdate);
    QCOMPARE(f.messages, (QStringList{kLatest, kLatest, kLatest}));
    QVERIFY(f.dialogsSeen.isEmpty());

    // The fourth click replaces VerMsg with the repair notes and opens the update prompt with its
    // forced caption, parented to the window.
    clickItem(bar, TF_main::ItemUpdate);
    QCOMPARE(f.messages.size(), 4);
    QCOMPARE(f.messages.last(), kForceOffer);
    QCOMPARE(f.data->Sys().VerMsg, kRepairNotes);
    QCOMPARE(f.dialogsSeen, QStringList{"F_up"});
    QCOMPARE(captions, QStringList{TF_up::ForcedCaption()});
    QCOMPARE(TF_up::ForcedCaption(), QStringLiteral("立即强制升级修复"));
    QCOMPARE(memos, QStringList{kRepairNotes});
    QCOMPARE(parents, QList<QWidget*>{&w});

    // The repair stays offered: the fifth click goes straight to the prompt.
    clickItem(bar, TF_main::ItemUpdate);
    QCOMPARE(f.messages.size(), 4);
    QCOMPARE(captions.size(), 2);
    QCOMPARE(captions.last(), TF_up::ForcedCaption());
    // UpdateClicks counts every click, including the one that went straight to the prompt.
    QCOMPARE(w.UpdateClicks(), 5);
}

void TestMainWindow::updateLinkWithAnOfferedUpdateOpensThePromptAtOnce()
{
    ShellFixture f;
    TF_main w(*f.data);
    w.show();
    // Set after show, so the offer is picked up by the click and not by the first-show prompt; the
    // fixture's "0" means no update.
    f.data->Sys().VerMsg = QStringLiteral("5.1: faster lists");
    QStringList captions, memos;
    f.onDialog = [&](QDialog* d) -> std::optional<int> {
        captions << d->findChild<QPushButton*>("btn_save")->text();
        memos << d->findChild<QPlainTextEdit*>("meo_msg")->toPlainText();
        return QDialog::Rejected;
    };
    clickItem(child<SideBar>(&w, "bar_left"), TF_main::ItemUpdate);
    QVERIFY(f.messages.isEmpty());
    // An ordinary offered update gets its own caption, not the forced one, and the notes come from
    // VerMsg as they are.
    QCOMPARE(captions, QStringList{"马上升级新版本"});
    QCOMPARE(memos, QStringList{"5.1: faster lists"});
}

void TestMainWindow::offeredUpdateIsPromptedWhenTheWindowFirstShows_data()
{
    QTest::addColumn<QString>("verMsg");
    QTest::addColumn<bool>("prompted");
    QTest::addRow("no update") << "0" << false;
    QTest::addRow("update notes") << "5.1 is out" << true;
}

void TestMainWindow::offeredUpdateIsPromptedWhenTheWindowFirstShows()
{
    QFETCH(QString, verMsg);
    QFETCH(bool, prompted);
    ShellFixture f;
    f.data->Sys().VerMsg = verMsg;
    f.data->Sys().SetRightsText(QStringLiteral("99"));
    bool adminItemsDuringPrompt = true;
    TF_main w(*f.data);
    auto* bar = child<SideBar>(&w, "bar_left");
    f.onDialog = [&](QDialog*) -> std::optional<int> {
        // Records whether the administrator items were already visible while the prompt ran.
        adminItemsDuringPrompt = bar->ItemVisible(TF_main::ItemSubUsers);
        return QDialog::Rejected;
    };
    w.show();
    QVERIFY(w.CurrentPage());  // the welcome page comes first
    QTest::qWait(50);
    QCOMPARE(f.dialogsSeen, prompted ? QStringList{"F_up"} : QStringList{});
    if (prompted)
        QVERIFY(!adminItemsDuringPrompt);  // the administrator items follow the prompt
    // The administrator items appear after the prompt, possibly only once the event loop has run
    // again.
    QTRY_VERIFY(bar->ItemVisible(TF_main::ItemSubUsers));
    // Showing again (after a minimise) prompts no more.
    w.hide();
    w.show();
    QTest::qWait(50);
    QCOMPARE(f.dialogsSeen.size(), prompted ? 1 : 0);
}

void TestMainWindow::showPageByIndexIgnoresIndicesWithoutAPage_data()
{
    QTest::addColumn<int>("index");
    QTest::addRow("negative") << -1;
    // 6 and 7 lie outside the page range, so the page registered at 6 is never used.
    QTest::addRow("six") << 6;
    QTest::addRow("seven") << 7;
    QTest::addRow("known index, no page registered yet") << int(shell::PageOnePartStatistics);
}

void TestMainWindow::showPageByIndexIgnoresIndicesWithoutAPage()
{
    QFETCH(int, index);
    ShellFixture f;
    shell::RegisterPage(6, [](Tf_data&, QWidget* p) { return new QWidget(p); });  // out of range: not kept
    TF_main w(*f.data);
    w.show();
    QPointer<QWidget> page = w.CurrentPage();
    // An index without a page must leave the current page, its visibility and the title as they
    // were.
    w.ShowPageByIndex(index, QStringLiteral("公共模块"));
    QTest::qWait(10);
    QVERIFY(page);
    QCOMPARE(w.CurrentPage(), page.data());
    QVERIFY(page->isVisible());
    QCOMPARE(child<QLabel>(&w, "lab_title")->text(), QStringLiteral("我的主页"));
    QVERIFY(f.messages.isEmpty());
}

void TestMainWindow::showPageByIndexRemovesTheCallingPageOnlyAfterItsHandler()
{
    ShellFixture f;
    shell::RegisterPage(shell::PageTemplateGallery, [](Tf_data&, QWidget* p) {
        auto* page = new SelfReplacingPage(p);
        page->setObjectName("gallery");
        return page;
    });
    TF_main w(*f.data);
    w.show();
    w.ShowPageByIndex(shell::PageTemplateGallery, QStringLiteral("公共模块"));
    QPointer<QWidget> firstPage = w.CurrentPage();
    QCOMPARE(firstPage->objectName(), QStringLiteral("gallery"));
    auto* self = static_cast<SelfReplacingPage*>(firstPage.data());
    // The page asks for a new page from inside its own code; the window must hide it but not
    // delete it yet.
    self->AskForPage(shell::PageTemplateGallery);
    QVERIFY(self->stillUsable);
    QVERIFY(firstPage);                 // still there while its handler runs
    QVERIFY(!firstPage->isVisible());   // but out of sight
    QVERIFY(w.CurrentPage() != firstPage.data());
    // The new page fills the page host PnlMain.
    QCOMPARE(w.CurrentPage()->geometry(), child(&w, "PnlMain")->rect());
    QTRY_VERIFY(!firstPage);            // gone once the event loop has run
}

void TestMainWindow::showPageFreesTheOldPageOnceBackInTheEventLoop()
{
    ShellFixture f;
    TF_main w(*f.data);
    w.show();
    QPointer<QWidget> welcome = w.CurrentPage();
    QVERIFY(welcome);
    QCOMPARE(welcome->objectName(), QStringLiteral("F_welcom"));
    QCOMPARE(welcome->parentWidget(), child(&w, "PnlMain"));
    QCOMPARE(welcome->geometry(), child(&w, "PnlMain")->rect());
    // ShowPage takes a factory, given the session and the page host as parent, and a title that
    // goes to lab_title.
    w.ShowPage([](Tf_data&, QWidget* p) { return new QWidget(p); }, QStringLiteral("开单"));
    // Hidden at once, freed once the event loop has run: the page may be the one asking.
    QVERIFY(welcome && !welcome->isVisible());
    QTRY_VERIFY(!welcome);
    QCOMPARE(child<QLabel>(&w, "lab_title")->text(), QStringLiteral("开单"));
    QVERIFY(w.CurrentPage()->isVisible());
    // The page host follows the window, and the page fills it.
    w.resize(1600, 900);
    QCOMPARE(w.CurrentPage()->size(), child(&w, "PnlMain")->size());
}

void TestMainWindow::showPageReportsAFailingPage()
{
    ShellFixture f;
    TF_main w(*f.data);
    w.show();
    QPointer<QWidget> welcome = w.CurrentPage();
    // The factory's exception is caught and shown as a message with its what() text appended; the
    // old page is still freed and no page is current.
    w.ShowPage([](Tf_data&, QWidget*) -> QWidget* { throw std::runtime_error("no template"); }, QStringLiteral("开单"));
    QCOMPARE(f.messages, QStringList{"捕获到异常2: no template"});
    QTRY_VERIFY(!welcome);
    QVERIFY(!w.CurrentPage());

    // The same for a page asked for by index: the failure is shown, nothing escapes.
    shell::RegisterPage(shell::PageOnePartList, [](Tf_data&, QWidget*) -> QWidget* { throw std::runtime_error("no module"); });
    // A current page is restored first, so the check below shows the failure by index clears it
    // again.
    w.ShowWelcomePage();
    w.ShowPageByIndex(shell::PageOnePartList, QStringLiteral("销售单"));
    QCOMPARE(f.messages.last(), QStringLiteral("捕获到异常2: no module"));
    QVERIFY(!w.CurrentPage());
}

void TestMainWindow::moduleHomeEntriesOpenTheRegisteredPageOnly()
{
    ShellFixture f;
    TF_main w(*f.data);
    w.show();
    QPointer<QWidget> welcome = w.CurrentPage();
    QTest::mouseClick(child<QToolButton>(&w, "btn_kaidan"), Qt::LeftButton);
    // With nothing registered for module home, btn_kaidan changes nothing.
    QCOMPARE(w.CurrentPage(), welcome.data());  // no page registered yet: nothing happens
    shell::RegisterPage(shell::PageModuleHome, [](Tf_data&, QWidget* p) {
        auto* page = new QWidget(p);
        page->setObjectName("f_index");
        return page;
    });
    QTest::mouseClick(child<QToolButton>(&w, "btn_kaidan"), Qt::LeftButton);
    QTRY_VERIFY(!welcome);
    QCOMPARE(w.CurrentPage()->objectName(), QStringLiteral("f_index"));
    QCOMPARE(child<QLabel>(&w, "lab_title")->text(), QStringLiteral("开单"));
    w.ShowWelcomePage();
    // Label1 on the welcome page opens the same registered module-home page as btn_kaidan.
    auto* label = child<QLabel>(&w, "Label1");
    QCOMPARE(label->text(), QStringLiteral("开单"));
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(w.CurrentPage()->objectName(), QStringLiteral("f_index"));
}

void TestMainWindow::windowSizeFollowsScreenWidthOrSavedScale_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<QString>("bei");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("size");
    // With nothing saved the scale is screen width / 2560: 1920 gives 0.75, whose 1080 x 608 is
    // held at the 1440 x 810 minimum.
    QTest::addRow("1920 screen, window held at its minimum") << 1920 << "" << 0.75 << QSize(1440, 810);
    QTest::addRow("2560 screen") << 2560 << "" << 1.0 << QSize(1440, 810);
    QTest::addRow("3840 screen") << 3840 << "" << 1.5 << QSize(2160, 1215);
    // A saved 1.2 gives 1440 x 1.2 = 1728 by 810 x 1.2 = 972.
    QTest::addRow("saved scale wins over the screen") << 1920 << "1.2" << 1.2 << QSize(1728, 972);
    QTest::addRow("999 means not saved") << 3840 << "999" << 1.5 << QSize(2160, 1215);
    // A hand-edited file: no scale beyond the largest zoom, none at or below zero.
    QTest::addRow("huge saved scale") << 1920 << "1e300" << 3800 / 1440.0 << QSize(3800, 2138);
    // A scale at or below zero is ignored and the screen's scale is used.
    QTest::addRow("negative saved scale") << 3840 << "-3" << 1.5 << QSize(2160, 1215);
    // 0.01 is raised to 0.5, and the window is then held at its minimum size.
    QTest::addRow("tiny saved scale") << 2560 << "0.01" << 0.5 << QSize(1440, 810);
}

void TestMainWindow::windowSizeFollowsScreenWidthOrSavedScale()
{
    QFETCH(int, screenWidth);
    QFETCH(QString, bei);
    QFETCH(double, scale);
    QFETCH(QSize, size);
    // The screen height is 16:9 to its width.
    ShellFixture f(screenWidth, screenWidth * 9 / 16);
    if (!bei.isEmpty())
        QVERIFY(f.data->iniWriteString("myset", "bei", bei));
    TF_main w(*f.data);
    QCOMPARE(f.data->UiScale(), scale);
    QCOMPARE(w.size(), size);
    QCOMPARE(w.minimumSize(), QSize(1440, 810));
    QCOMPARE(QSize(f.data->Metrics().mainWidth, f.data->Metrics().mainHeight), size);
    auto* host = child(&w, "PnlMain");
    QCOMPARE(QSize(f.data->Metrics().pageWidth, f.data->Metrics().pageHeight), host->size());
    // The host is 1220/1440 of the window's width: 2160 gives 1830.
    QCOMPARE(host->width(), RoundHalfEven(1220 * size.width() / 1440.0));
    // Building the window registers it in the session.
    QCOMPARE(f.data->MainWindow(), &w);
    // Applying the scale writes nothing.
    QCOMPARE(f.iniValue("myset", "bei"), bei.isEmpty() ? QStringLiteral("<missing>") : bei);
}

void TestMainWindow::signedInNamesAndClockShowOnFirstShow()
{
    ShellFixture f;
    TF_main w(*f.data);
    QVERIFY(child<QLabel>(&w, "lab_fname")->text().isEmpty());
    w.show();
    QCOMPARE(child<QLabel>(&w, "lab_fname")->text(), QStringLiteral("张三"));
    QCOMPARE(child<QLabel>(&w, "lab_fuser")->text(), QStringLiteral("zhangsan"));
    const QString clock = child<QLabel>(&w, "lab_time")->text();
    // The clock shows date and minutes and ends in a space.
    QVERIFY2(QRegularExpression(QStringLiteral("^电脑时间:\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2} $")).match(clock).hasMatch(),
             qPrintable(clock));
    QVERIFY(clock.contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    auto* timer = w.findChild<QTimer*>(QStringLiteral("Timer1"));
    QVERIFY(timer && timer->isActive());
    // The clock refreshes every 30 seconds.
    QCOMPARE(timer->interval(), 30000);
    QCOMPARE(child<QLabel>(&w, "lab_title")->text(), QStringLiteral("我的主页"));
}

void TestMainWindow::maximiseButtonFillsTheScreenAboveTheTaskBarAndRestores()
{
    ShellFixture f(1920, 1080, 48);
    TF_main w(*f.data);
    w.show();
    auto* fmax = child<QToolButton>(&w, "fmax");
    QTest::mouseClick(fmax, Qt::LeftButton);
    // Maximising fills the screen minus the 48-pixel task bar: 1920 x 1032.
    QCOMPARE(w.geometry(), QRect(0, 0, 1920, 1080 - 48));
    // 1220 x 1920 / 1440 is 1626.67, so the host is 1627 wide.
    QCOMPARE(child(&w, "PnlMain")->width(), RoundHalfEven(1220 * 1920 / 1440.0));
    QTest::mouseClick(fmax, Qt::LeftButton);
    QCOMPARE(w.size(), QSize(f.data->Metrics().mainWidth, f.data->Metrics().mainHeight));
    // Restoring brings back the scaled size, centred on the whole screen.
    QCOMPARE(w.frameGeometry().center(), QRect(0, 0, 1920, 1080).center());
}

void TestMainWindow::gripResizesTheWindowByTheDistanceMoved()
{
    ShellFixture f;
    TF_main w(*f.data);
    w.show();
    // The window must be exposed before mouse events on the grip are delivered.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* grip = child(&w, "Image4");
    const QSize before = w.size();
    const QPoint start(5, 5);
    QTest::mousePress(grip, Qt::LeftButton, {}, start);
    QTest::mouseMove(grip, start + QPoint(120, 60));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, start + QPoint(120, 60));
    QCOMPARE(w.size(), before + QSize(120, 60));
    // After resizing, the grip is again placed at the window's bottom-right corner.
    QCOMPARE(grip->geometry().bottomRight(), w.rect().bottomRight());
}

void TestMainWindow::settingsButtonOpensTheSettingsThenShowsTheWelcomePageAnew()
{
    ShellFixture f;
    // A value no real call leaves, so a parent never written cannot pass for nullptr.
    QWidget* dialogParent = reinterpret_cast<QWidget*>(1);
    f.onDialog = [&](QDialog* d) -> std::optional<int> {
        dialogParent = d->parentWidget();
        return QDialog::Accepted;
    };
    TF_main w(*f.data);
    w.show();
    QPointer<QWidget> welcome = w.CurrentPage();
    auto* button = child<QToolButton>(&w, "SpeedButton1");
    QCOMPARE(button->text(), QStringLiteral("字"));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(f.dialogsSeen, QStringList{"F_sys_set"});
    // The settings dialog opens without a parent.
    QCOMPARE(dialogParent, nullptr);
    // Accepting the settings rebuilds the welcome page, so the old one is freed.
    QTRY_VERIFY(!welcome);
    QCOMPARE(w.CurrentPage()->objectName(), QStringLiteral("F_welcom"));
    QCOMPARE(child<QLabel>(&w, "lab_title")->text(), QStringLiteral("我的主页"));
}

void TestMainWindow::controlsKeepTheirPlacesAfterTheSettingsDialog_data()
{
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<QString>("bei");
    QTest::addRow("font 20, 75 %%") << 20 << "0.75";
    QTest::addRow("font 36, 75 %%") << 36 << "0.75";
    QTest::addRow("font 20, designed size") << 20 << "1";
    QTest::addRow("font 36, designed size") << 36 << "1";
    QTest::addRow("font 20, 125 %%") << 20 << "1.25";
    QTest::addRow("font 36, 125 %%") << 36 << "1.25";
}

void TestMainWindow::controlsKeepTheirPlacesAfterTheSettingsDialog()
{
    QFETCH(int, fontSize);
    QFETCH(QString, bei);
    ShellFixture f;
    QVERIFY(f.data->iniWriteString("myset", "bei", bei));
    f.onDialog = [&](QDialog*) -> std::optional<int> {
        // Stands in for the settings dialog by storing the new font size and accepting.
        f.data->Sys().FontSize = fontSize;  // what "确定" in the settings dialog stores
        return QDialog::Accepted;
    };
    // The font size the window was built with; the scaled text sizes below come from it, not from
    // the new size.
    const int createdWith = f.data->Sys().FontSize;
    TF_main w(*f.data);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* host = child(&w, "PnlMain");
    // The window's own controls (the page in the page area is made anew).
    const auto places = [&] {
        QMap<QString, QRect> m;
        for (QWidget* c : w.findChildren<QWidget*>()) {
            // Unnamed controls, internal "qt_" ones and anything inside the page host are left
            // out, since the page is built anew.
            if (c->objectName().isEmpty() || c->objectName().startsWith("qt_") || host->isAncestorOf(c))
                continue;
            m[c->parentWidget()->objectName() + '/' + c->objectName()] = c->geometry();
        }
        return m;
    };
    const QMap<QString, QRect> before = places();
    QTest::mouseClick(child<QToolButton>(&w, "SpeedButton1"), Qt::LeftButton);
    QCOMPARE(f.dialogsSeen, QStringList{"F_sys_set"});
    const QMap<QString, QRect> after = places();
    for (auto it = before.begin(); it != before.end(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));

    // The caption at the left, the close button a square at the right end of the bar.
    auto* title = child(&w, "title");
    auto* caption = child<QLabel>(&w, "title_caption");
    auto* close = child<QToolButton>(&w, "fclose");
    const int h = title->height();
    // The close button is a square as high as the title bar, and the caption starts a third of
    // that height in.
    QCOMPARE(close->geometry(), QRect(title->width() - h, 0, h, h));
    QCOMPARE(caption->geometry(), QRect(h / 3, 0, title->width() - h - h / 3, h));
    QCOMPARE(caption->text(), QStringLiteral("Corbane"));
    // Scaled, the caption is three pixels larger than the window's other texts.
    if (w.height() != 810) {
        const int F = RoundHalfEven(createdWith * w.height() / 810.0);
        QCOMPARE(caption->font().pixelSize(), F + 3);
        QCOMPARE(child<QLabel>(&w, "lab_fname")->font().pixelSize(), F);
    }
    testsupport::saveShot(&w, QStringLiteral("main-after-settings-font%1-%2").arg(fontSize).arg(bei));
}

void TestMainWindow::dialogsOfTheWindowOpenOverIt_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("title");
    QTest::addRow("calculator") << "btn_jsq" << -1 << "jisuanqi" << "Corbane方便计算器";
    // The mobile side-bar item opens its dialog just as the calculator button opens its own.
    QTest::addRow("mobile versions") << "" << int(TF_main::ItemMobile) << "F_oshouji" << "手机版下载说明";
}

void TestMainWindow::dialogsOfTheWindowOpenOverIt()
{
    QFETCH(QString, button);
    QFETCH(int, item);
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    ShellFixture f;
    QString seenTitle;
    QWidget* parent = nullptr;
    f.onDialog = [&](QDialog* d) -> std::optional<int> {
        seenTitle = d->windowTitle();
        parent = d->parentWidget();
        return QDialog::Rejected;
    };
    TF_main w(*f.data);
    w.show();
    if (!button.isEmpty())
        QTest::mouseClick(child<QToolButton>(&w, qPrintable(button)), Qt::LeftButton);
    else
        clickItem(child<SideBar>(&w, "bar_left"), item);
    QCOMPARE(f.dialogsSeen, QStringList{dialog});
    QCOMPARE(seenTitle, title);
    // Each dialog gets the window as its parent.
    QCOMPARE(parent, &w);
}

void TestMainWindow::clickedSideBarItemIsTheOnlyTickedOne()
{
    ShellFixture f;
    TF_main w(*f.data);
    w.show();
    auto* bar = child<SideBar>(&w, "bar_left");
    clickItem(bar, TF_main::ItemMobile);
    QCOMPARE(bar->Checked(), int(TF_main::ItemMobile));
    clickItem(bar, TF_main::ItemUpdate);
    QCOMPARE(bar->Checked(), int(TF_main::ItemUpdate));
    // Ticking by code moves the single tick just as a click does.
    w.HighlightBarItem(TF_main::ItemService);
    QCOMPARE(bar->Checked(), int(TF_main::ItemService));
}

void TestMainWindow::closeButtonClearsMainWindowAndEndsTheProgram()
{
    ShellFixture f;
    // Made on the heap so the test deletes it itself, once the program loop has ended.
    auto* w = new TF_main(*f.data);
    w->show();
    QCOMPARE(f.data->MainWindow(), w);
    QWidget* close = child(w, "fclose");
    QVERIFY(close);
    // The click is queued so it runs inside runProgramLoop's event loop.
    QTimer::singleShot(0, close, [close] { QTest::mouseClick(static_cast<QAbstractButton*>(close), Qt::LeftButton); });
    // The close button must end the loop with 0; 99 would mean the watchdog ended it.
    QCOMPARE(runProgramLoop(), 0);  // the program's loop ended
    // Closing clears the session's main-window pointer and hides the window without deleting it.
    QVERIFY(!f.data->MainWindow());
    QVERIFY(!w->isVisible());
    delete w;
}

QTEST_MAIN(TestMainWindow)
#include "test_shell_mainwindow.moc"
