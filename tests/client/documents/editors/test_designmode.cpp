// Design mode of both editors: the edge bands and drags, the tab order, the pop-ups' rules, and
// the whole road against the real service — a module laid out, stored and opened again.
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/home/homepage.h"
#include "core/shell/modal.h"
#include "core/webrequest.h"
#include "documents/editors/designmode.h"
#include "documents/editors/editone.h"
#include "documents/editors/edittwo.h"
#include "documents/lists/listpage.h"
#include "documents/print/printbridge.h"
#include "serviceprocess.h"
#include "clientrequests.h"
#include "screencheck.h"
#include "testsupport.h"

#include "common/digest.h"

#include <QAction>
#include <QLabel>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

using design::Zone;
// Registers design::Zone with Qt's meta-type system, so it can serve as a QTest data column and be
// read back with QFETCH in zones() and drags().
Q_DECLARE_METATYPE(design::Zone)

class TestDesignMode : public QObject {
    Q_OBJECT
private slots:
    // Each xxx_data slot supplies the rows for the slot of the same name. QtTest calls
    // initTestCase before any test and init/cleanup around every test, wherever they stand in this
    // list; the other slots run in the order declared.
    void zones_data();
    void zones();
    void drags_data();
    void drags();
    void tabOrder_data();
    void tabOrder();
    void keepOnScreen_data();
    void keepOnScreen();

    // Starts the service once for the whole run and creates the shared account, the tokens and the
    // two gallery modules that the window tests open.
    void initTestCase();
    void init();
    void cleanup();
    void userWithoutTheRightIsRefusedAndAForgedStoreToo();
    void fieldPopupRules_data();
    void fieldPopupRules();
    void combinationListStartsWithTheOwnKeyAndTheDateHasNone();
    void memoTextsAreKeptAndTheReadOnlyStateComesBack();
    void enterInASettingsInputPressesNoButton_data();
    void enterInASettingsInputPressesNoButton();
    void dragsNearEachEdgeCornerAndTheCentre_data();
    void dragsNearEachEdgeCornerAndTheCentre();
    void widenedEditorStaysOnItsScreen();
    void editorWiderThanItsScreenOpensWithItsLeftEdgeOnIt();
    void typedNumbersAreStoredAsTyped();
    void settingsAreaReadsLikeTheEditor_data();
    void settingsAreaReadsLikeTheEditor();
    void columnPopupRefusesClashesAndTheFixedColumn();
    void twoPartModuleIsLaidOutStoredAndOpenedAgain();
    void onePartModuleIsStoredAndTheEditorCloses();
    void openedFromAListItOffersTheAccountsMembersAndKeepsTheModules();
    void layoutKeepsItsNumbersAtEveryScale_data();
    void layoutKeepsItsNumbersAtEveryScale();
    void pictures_data();
    void pictures();

private:
    // raw gives the service's reply text for one request; call parses it with ReadReply and yields
    // an empty optional when that gives nothing.
    QString raw(const QStringList& params, const QString& token);
    std::optional<Json> call(const QStringList& params, const QString& token);
    // Copies a gallery template of the given type into the shop's account, with shop01 and clerk01
    // as members, and answers the new module's id; initTestCase treats an empty id as failure.
    QString takeTemplate(const QString& type);
    template <typename E>
    std::unique_ptr<E> openEditor(QWidget* opener = nullptr)
    {
        // Opening title is what the module-settings tab shows as the title, as checked in
        // twoPartModuleIsLaidOutStoredAndOpenedAgain.
        home::EditorOpening opening;
        opening.title = "设计测试";
        auto e = std::make_unique<E>(*data_, opener, opening);
        // The spy is made before TemplateLoaded is asked, so a load that ends during the wait
        // still reaches it; a template already loaded in the constructor skips the wait.
        QSignalSpy loaded(e.get(), &TEditorBase::templateLoaded);
        // The result of the 10 s wait is not checked here; a test that needs the template asserts
        // TemplateLoaded itself.
        if (!e->TemplateLoaded())
            loaded.wait(10000);
        // Shown, so that the pop-ups' layouts give their controls a size to click on.
        e->show();
        return e;
    }
    // Blocks until the client's outstanding web requests are answered, so replies and their
    // message boxes have arrived before a test compares shown_.
    static void waitRequests() { testsupport::waitForRequests(); }
    template <typename T>
    static T* child(QWidget* w, const QString& name)
    {
        // A missing object name ends the whole test run through qFatal instead of returning null,
        // so renaming a control in the editors stops here with its name in the output.
        T* c = w->findChild<T*>(name);
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
    // Typing as a user does (QTest::keyClicks takes only ASCII).
    static void typeText(QLineEdit* edit, const QString& text)
    {
        // Selecting first makes the key event's text replace the old content instead of being
        // added to it.
        edit->selectAll();
        // One key press with Key_unknown carries the whole string, so Chinese captions arrive in a
        // single event, as from an input method.
        QKeyEvent ev(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &ev);
    }
    // Each settings row is a line edit whose first action is the mark button that opens that row's
    // pop-up; triggering it is the same as clicking the mark.
    static void clickAction(QLineEdit* row) { row->actions().constFirst()->trigger(); }
    static void mouse(QWidget* w, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // Local and global positions are given separately, so the code under test can work with
        // either of them.
        QMouseEvent ev(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &ev);
    }
    // Drags from `local` on `w` by `delta` with the left button.
    static void drag(QWidget* w, QPoint local, QPoint delta)
    {
        // The global start is fixed; only the delta matters, because local and global positions
        // both move by it.
        const QPoint g(500, 500);
        // A hover move before the press lets the panel pick its zone and cursor, as a real mouse
        // arriving over it would.
        mouse(w, QEvent::MouseMove, local, g, Qt::NoButton, Qt::NoButton);
        mouse(w, QEvent::MouseButtonPress, local, g, Qt::LeftButton, Qt::LeftButton);
        // During the move the left button is held in `buttons` but `button` is NoButton, as Qt
        // reports for a motion event.
        mouse(w, QEvent::MouseMove, local + delta, g + delta, Qt::NoButton, Qt::LeftButton);
        mouse(w, QEvent::MouseButtonRelease, local + delta, g + delta, Qt::LeftButton, Qt::NoButton);
    }
    // Sets the user, token, display name and rights text that the editors read from data_; only
    // shop01 gets the "99" right.
    void signInAs(const QString& user);
    // The editor of the one-part or the two-part module, in design mode.
    std::unique_ptr<TEditorBase> openDesigning(bool twoPart)
    {
        // The editors read the module to open from Sys().ModuleId, so it must be set before
        // construction.
        data_->Sys().ModuleId = twoPart ? twoModule_ : oneModule_;
        std::unique_ptr<TEditorBase> e;
        if (twoPart)
            e = openEditor<Tf_edittwo>();
        else
            e = openEditor<Tf_editone>();
        // Clicking the design check box is the user's way in; a test asserts IsOn afterwards where
        // the rights allow it.
        QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
        return e;
    }

    // The service process under test; its apiUrl is given to every Tf_data and request in this
    // file.
    testsupport::ServiceProcess service_;
    QTemporaryDir dir_;
    // The client's data object for most tests, rooted in dir_;
    // openedFromAListItOffersTheAccountsMembersAndKeepsTheModules makes its own instead.
    std::unique_ptr<Tf_data> data_;
    // Every text a message box would have shown, in order, collected by the interceptor installed
    // in initTestCase.
    QStringList shown_;
    QString adminToken_, clerkToken_;
    // Ids of the gallery copies shared by the tests; tests that store scaled numbers take copies
    // of their own so these keep their layout.
    QString oneModule_, twoModule_;
};

// ---------------------------------------------------------------------------
// Rules without windows

void TestDesignMode::zones_data()
{
    // Each row gives a point on a 200 x 60 panel, the zone expected there and the cursor for that
    // zone.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<Zone>("zone");
    QTest::addColumn<int>("cursor");
    const QSize s(200, 60);
    Q_UNUSED(s);
    // x = 10 still lies in the left band while x = 11 is inside, so the band covers the panel's
    // first 11 columns.
    QTest::newRow("10 px from the left edge sizes") << QPoint(10, 30) << Zone::Left << int(Qt::SizeHorCursor);
    QTest::newRow("11 px from the left edge moves") << QPoint(11, 30) << Zone::Inside << int(Qt::SizeAllCursor);
    QTest::newRow("right band") << QPoint(190, 30) << Zone::Right << int(Qt::SizeHorCursor);
    QTest::newRow("top band") << QPoint(100, 10) << Zone::Top << int(Qt::SizeVerCursor);
    QTest::newRow("bottom band") << QPoint(100, 50) << Zone::Bottom << int(Qt::SizeVerCursor);
    // A point within both a horizontal and a vertical band, such as (3, 3), counts as the corner,
    // not as either edge.
    QTest::newRow("top-left corner") << QPoint(3, 3) << Zone::TopLeft << int(Qt::SizeFDiagCursor);
    QTest::newRow("top-right corner") << QPoint(197, 3) << Zone::TopRight << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-left corner") << QPoint(3, 57) << Zone::BottomLeft << int(Qt::SizeBDiagCursor);
    QTest::newRow("bottom-right corner") << QPoint(197, 57) << Zone::BottomRight << int(Qt::SizeFDiagCursor);
}

void TestDesignMode::zones()
{
    QFETCH(QPoint, at);
    QFETCH(Zone, zone);
    QFETCH(int, cursor);
    // ZoneAt takes the point and the panel's size only; ZoneCursor maps the zone to a shape,
    // compared as int against the int column.
    QCOMPARE(design::ZoneAt(at, QSize(200, 60)), zone);
    QCOMPARE(int(design::ZoneCursor(zone)), cursor);
}

void TestDesignMode::drags_data()
{
    // Every row starts from the panel at (100, 50, 200 x 40) inside a 1400 x 600 head area, both
    // fixed in drags().
    QTest::addColumn<Zone>("zone");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("result");
    const QRect start(100, 50, 200, 40);
    Q_UNUSED(start);
    // Inside moves the whole rectangle: 100 + 30 = 130 and 50 + 20 = 70, size unchanged.
    QTest::newRow("move") << Zone::Inside << QPoint(30, 20) << QRect(130, 70, 200, 40);
    // Clamped to the area: x = 100 − 500 ends at 0, and y = 50 + 900 stops where the bottom meets
    // the area's bottom, 600 − 40 = 560.
    QTest::newRow("move stops at the head area") << Zone::Inside << QPoint(-500, 900) << QRect(0, 560, 200, 40);
    // Left edge 100 − 20 = 80 and width 220, so the right edge stays at 299.
    QTest::newRow("size from the left keeps the right edge") << Zone::Left << QPoint(-20, 0) << QRect(80, 50, 220, 40);
    // A right-edge drag takes only the horizontal part: width 200 + 50 = 250, and dy = 7 is
    // ignored.
    QTest::newRow("size from the right") << Zone::Right << QPoint(50, 7) << QRect(100, 50, 250, 40);
    // 200 − 400 would be negative; the width stops at 1.
    QTest::newRow("width never below 1") << Zone::Right << QPoint(-400, 0) << QRect(100, 50, 1, 40);
    QTest::newRow("size from the bottom-right corner") << Zone::BottomRight << QPoint(10, 10) << QRect(100, 50, 210, 50);
    // The top would go to 50 − 80 = −30; it stops at 0 and the height grows to 90, keeping the
    // bottom at 89.
    QTest::newRow("size from the top stops at the area's top") << Zone::Top << QPoint(0, -80) << QRect(100, 0, 200, 90);
    // 200 + 1500 is cut to 1000 although the right edge, 1099, would still fit the 1400 px area.
    QTest::newRow("width never above 1000") << Zone::Right << QPoint(1500, 0) << QRect(100, 50, 1000, 40);
}

void TestDesignMode::drags()
{
    QFETCH(Zone, zone);
    QFETCH(QPoint, delta);
    QFETCH(QRect, result);
    // DragGeometry takes the zone, the panel's start rectangle, the mouse delta and the head area
    // that bounds it.
    QCOMPARE(design::DragGeometry(zone, QRect(100, 50, 200, 40), delta, QRect(0, 0, 1400, 600)), result);
}

void TestDesignMode::tabOrder_data()
{
    // Panels are rectangles in any order; order is the list of their indexes in tab order.
    QTest::addColumn<QVector<QRect>>("panels");
    QTest::addColumn<QVector<int>>("order");
    // Tops 10 and 25, 15 px apart, count as one row, so the panel further left (index 1) comes
    // first.
    QTest::newRow("tops 10 and 25 go by left") << QVector<QRect>{{300, 10, 50, 20}, {20, 25, 50, 20}} << QVector<int>{1, 0};
    // Tops 10 and 30, 20 px apart, are two rows, so the higher panel leads even though it lies
    // further right.
    QTest::newRow("tops 10 and 30 go by top") << QVector<QRect>{{20, 30, 50, 20}, {300, 10, 50, 20}} << QVector<int>{1, 0};
    QTest::newRow("tops 10 and 30, left already first") << QVector<QRect>{{300, 10, 50, 20}, {20, 30, 50, 20}} << QVector<int>{0, 1};
    // Tops 10 and 12 form the first row, ordered 20 (index 3) then 400 (index 2); tops 80 form the
    // second, ordered 20 (index 1) then 400 (index 0).
    QTest::newRow("rows then columns")
        << QVector<QRect>{{400, 80, 9, 9}, {20, 80, 9, 9}, {400, 10, 9, 9}, {20, 12, 9, 9}} << QVector<int>{3, 2, 1, 0};
}

void TestDesignMode::tabOrder()
{
    QFETCH(QVector<QRect>, panels);
    QFETCH(QVector<int>, order);
    QCOMPARE(design::TabOrder(panels), order);
}

void TestDesignMode::keepOnScreen_data()
{
    // frame is the window's outer rectangle, screen the available area, and at the top-left point
    // KeepOnScreen must answer.
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QPoint>("at");
    const QRect fullHd(0, 0, 1920, 1040);
    // 270 + 1840 passes 1920, so x becomes 1920 − 1840 = 80; y is already on screen and stays 100.
    QTest::newRow("1840 px wide at x=270 on 1920") << QRect(270, 100, 1840, 900) << fullHd << QPoint(80, 100);
    QTest::newRow("on the screen already") << QRect(50, 100, 1840, 900) << fullHd << QPoint(50, 100);
    QTest::newRow("off the left and the top") << QRect(-50, -20, 800, 600) << fullHd << QPoint(0, 0);
    // The bottom would be 1200 on a 1040 px screen, so y becomes 1040 − 600 = 440.
    QTest::newRow("below the bottom") << QRect(10, 600, 800, 600) << fullHd << QPoint(10, 440);
    // A frame wider than the screen cannot fit, and its left edge goes to the screen's left.
    QTest::newRow("wider than the screen starts at its left") << QRect(270, 0, 2100, 900) << fullHd << QPoint(0, 0);
    // The second screen spans x 1920 to 3840; 3840 − 1840 = 2000, so the answer is in that
    // screen's coordinates, not the first's.
    QTest::newRow("on a second screen") << QRect(2100, 0, 1840, 900) << QRect(1920, 0, 1920, 1040) << QPoint(2000, 0);
}

void TestDesignMode::keepOnScreen()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, screen);
    QFETCH(QPoint, at);
    QCOMPARE(design::KeepOnScreen(frame, screen), at);
}

// ---------------------------------------------------------------------------
// Against the service

QString TestDesignMode::raw(const QStringList& params, const QString& token)
{
    return testsupport::serviceReplyText(service_.apiUrl(), params, token);
}

std::optional<Json> TestDesignMode::call(const QStringList& params, const QString& token)
{
    return ReadReply(raw(params, token), true);
}

QString TestDesignMode::takeTemplate(const QString& type)
{
    // The member list "shop01,clerk01," is the musers value later compared in
    // twoPartModuleIsLaidOutStoredAndOpenedAgain and
    // openedFromAListItOffersTheAccountsMembersAndKeepsTheModules.
    return testsupport::copyGalleryTemplate(service_.apiUrl(), adminToken_, type, "shop01,clerk01,");
}

void TestDesignMode::initTestCase()
{
    // Fixes the application font, so the pixel sizes measured in settingsAreaReadsLikeTheEditor
    // and the pictures keep the same size from run to run.
    testsupport::pinFont();
    QVERIFY2(service_.start(), qPrintable(service_.errorText()));
    // Every message box text is appended to shown_, so tests can compare the exact messages and
    // their order.
    msgbox::SetInterceptor([this](msgbox::Kind, const QString& t) { shown_ << t; return true; });
    data_ = std::make_unique<Tf_data>(dir_.path());
    data_->Sys().ApiUrl = service_.apiUrl();
    // Creates the shop's account with shop01 as its administrator and clerk01 as a clerk, and
    // answers shop01's token; clerk01 then signs in with its own password.
    adminToken_ = testsupport::signUpShopWithClerk(service_.apiUrl());
    QVERIFY(!adminToken_.isEmpty());
    clerkToken_ = testsupport::signInToken(service_.apiUrl(), "clerk01", "secret2");
    QVERIFY(!clerkToken_.isEmpty());
    // Both templates are copied once; the tests that store changes to them still find the fields
    // and columns they use.
    oneModule_ = takeTemplate("one");
    twoModule_ = takeTemplate("two");
    QVERIFY(!oneModule_.isEmpty() && !twoModule_.isEmpty());
}

void TestDesignMode::signInAs(const QString& user)
{
    data_->Sys().SUser = user;
    // The shop's rights include "99", which lets it design modules and edit other users'
    // documents; the clerk gets only "0,1".
    if (user == "shop01") {
        data_->Sys().Token = adminToken_;
        data_->Sys().SName = "店主";
        data_->Sys().SetRightsText("99,0,1,2,3,4");
    } else {
        data_->Sys().Token = clerkToken_;
        data_->Sys().SName = "clerk";
        data_->Sys().SetRightsText("0,1");
    }
}

void TestDesignMode::init()
{
    // Each test starts as the shop at scale 1 with no messages, whatever the test before it
    // changed.
    signInAs("shop01");
    data_->SetUiScale(1.0);
    shown_.clear();
    // "clerk0" is a prefix of "clerk01"; twoPartModuleIsLaidOutStoredAndOpenedAgain relies on it
    // to check that membership is not matched by substring.
    data_->SetModuleLists({"shop01", "clerk01", "clerk0"}, {"销售", "财务"});
}

void TestDesignMode::cleanup()
{
    // Some tests set a larger or smaller scale and point the print library at a file that does not
    // exist; both are put back so the next test starts clean.
    data_->SetUiScale(1.0);
    SetPrintLibraryPath(QString());
}

void TestDesignMode::userWithoutTheRightIsRefusedAndAForgedStoreToo()
{
    signInAs("clerk01");
    // Both editors must refuse the clerk the same way.
    for (const QString& module : {oneModule_, twoModule_}) {
        data_->Sys().ModuleId = module;
        std::unique_ptr<TEditorBase> e;
        if (module == oneModule_)
            e = openEditor<Tf_editone>();
        else
            e = openEditor<Tf_edittwo>();
        QVERIFY(e->TemplateLoaded());
        // The width is taken before the click because a refused design mode must not widen the
        // editor by the settings area.
        const int width = e->width();
        shown_.clear();
        auto* box = child<QCheckBox>(e.get(), "ck_design");
        QTest::mouseClick(box, Qt::LeftButton);
        // Exactly one message, saying the user is not the module's administrator, and nothing
        // else.
        QCOMPARE(shown_, QStringList{"你不是该模块管理员，不能自定义设计模块，请联系您的账本管理员分配。"});
        QVERIFY(!box->isChecked());
        QVERIFY(!e->DesignMode()->IsOn());
        QCOMPARE(e->width(), width);
        QVERIFY(child<QWidget>(e.get(), "pnl_set")->isHidden());
    }
    // A store sent by hand with the clerk's token is refused, and the module keeps its title.
    auto before = call({"s=Wmoban.getmob", "mjzb=" + oneModule_}, adminToken_);
    QVERIFY(before);
    mtpl::ModuleSettings m;
    m.mjzb = oneModule_;
    m.mtitle = "被改了";
    m.madmin = "clerk01";
    m.musers = "clerk01,";
    m.token = clerkToken_;
    m.t = ApiTimeStamp();
    m.mwidth = 1000;
    m.mheight = 800;
    QStringList params;
    // UpdateModuleParams builds the parameters the editor would send; the t= and token= entries
    // are dropped, so the only token raw sends is the clerk's.
    for (const QString& l : mtpl::UpdateModuleParams(m, before->at("mjson"), mtpl::Kind::One))
        if (!l.startsWith("t=") && !l.startsWith("token="))
            params << l;
    const QString reply = raw(params, clerkToken_);
    // The service itself must refuse; the check names only the start of its message.
    QVERIFY2(reply.contains("你不是该模块管理员"), qPrintable(reply));
    auto after = call({"s=Wmoban.getmob", "mjzb=" + oneModule_}, adminToken_);
    QVERIFY(after);
    // Read again with the shop's token, the title must still be the one from before, not "被改了".
    QCOMPARE(JsonText(after->at("mtitle")), JsonText(before->at("mtitle")));
}

void TestDesignMode::fieldPopupRules_data()
{
    QTest::addColumn<bool>("twoPart");
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("fhao");
    QTest::addColumn<bool>("ismore");
    // One-part editor: ticking combination, then number, leaves only the number ticked.
    QTest::newRow("one-part: a number unticks combination") << false << "ck_ismoref" << true << false;
    QTest::newRow("one-part: combination unticks the number") << false << "ck_fhao" << false << true;
    // In the two-part editor the two settings do not exclude each other.
    QTest::newRow("two-part: both may be ticked") << true << "ck_ismoref" << true << true;
}

void TestDesignMode::fieldPopupRules()
{
    QFETCH(bool, twoPart);
    QFETCH(QString, first);
    QFETCH(bool, fhao);
    QFETCH(bool, ismore);
    std::unique_ptr<TEditorBase> e = openDesigning(twoPart);
    QVERIFY(e->DesignMode()->IsOn());
    // The row x_f7 opens field f7's pop-up, pnl_fpop.
    clickAction(child<QLineEdit>(e.get(), "x_f7"));
    auto* pop = child<QWidget>(e.get(), "pnl_fpop");
    QVERIFY(pop->isVisible() || !pop->isHidden());
    auto* fhaoBox = child<QCheckBox>(pop, "ck_fhao");
    auto* moreBox = child<QCheckBox>(pop, "ck_ismoref");
    // Untick both first, then tick `first`, then the other one.
    for (QCheckBox* b : {fhaoBox, moreBox})
        if (b->isChecked())
            QTest::mouseClick(b, Qt::LeftButton);
    QTest::mouseClick(child<QCheckBox>(pop, first), Qt::LeftButton);
    QTest::mouseClick(first == "ck_fhao" ? moreBox : fhaoBox, Qt::LeftButton);
    QCOMPARE(fhaoBox->isChecked(), fhao);
    QCOMPARE(moreBox->isChecked(), ismore);
    // The layout changes as the boxes are ticked, before anything is stored.
    const Json& entry = e->Layout().at("f7");
    QCOMPARE(entry.value("ishao", false), fhao);
    QCOMPARE(entry.value("ismore", false), ismore);
}

void TestDesignMode::combinationListStartsWithTheOwnKeyAndTheDateHasNone()
{
    data_->Sys().ModuleId = oneModule_;
    auto e = openEditor<Tf_editone>();
    // Taken before design mode, so the comparison at 493 also covers entering design mode.
    const Json f2Before = e->Layout().at("f2");
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    // Opening the pop-up writes nothing back.
    clickAction(child<QLineEdit>(e.get(), "x_f2"));
    QCOMPARE(e->Layout().at("f2"), f2Before);
    auto* list = child<QListWidget>(e.get(), "cklist_moref");
    QStringList keys;
    // Each list item carries its field key in UserRole, while its text is what the user reads.
    for (int i = 0; i < list->count(); ++i)
        keys << list->item(i)->data(Qt::UserRole).toString();
    // The field's own key, the date f1 and the fields f21 and f28 are not offered as partners.
    QVERIFY(!keys.contains("f2") && !keys.contains("f1") && !keys.contains("f21") && !keys.contains("f28"));
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(Qt::Unchecked);
    // Ticked in the other order: the list's order counts.
    list->item(keys.indexOf("f7"))->setCheckState(Qt::Checked);
    list->item(keys.indexOf("f5"))->setCheckState(Qt::Checked);
    QCOMPARE(QString::fromStdString(e->Layout().at("f2").at("more").get<std::string>()), QStringLiteral("f2^f5^f7"));
    // At scale 1 the width box shows the panel's own pixel width.
    QCOMPARE(child<QSpinBox>(e.get(), "edt_width")->value(), e->Field("f2")->width());

    // Field f1 is the date; its pop-up disables the number, combination and list controls.
    clickAction(child<QLineEdit>(e.get(), "x_f1"));
    for (const char* name : {"ck_fhao", "ck_ismoref", "cklist_moref"}) {
        QVERIFY2(!child<QWidget>(e.get(), name)->isEnabled(), name);
    }
    QVERIFY(!child<QCheckBox>(e.get(), "ck_fhao")->isChecked());
    // The numbers move the field.
    child<QSpinBox>(e.get(), "edt_left")->setValue(333);
    QCOMPARE(e->Field("f1")->x(), 333);
}

void TestDesignMode::memoTextsAreKeptAndTheReadOnlyStateComesBack()
{
    data_->Sys().ModuleId = oneModule_;
    auto e = openEditor<Tf_editone>();
    // The values belong to clerk01, yet the shop may edit them with its "99" right, so the fields
    // stay editable.
    e->SetStoredValues({{"f21", "出差北京"}, {"f2", "张三"}}, "clerk01");   // another user's, but "99" may edit
    // f28 is typed but not stored, so its text must come back from the editor itself.
    e->Field("f28")->setText("第二行备注");
    auto* save = child<QPushButton>(e.get(), "btn_save");
    save->setEnabled(false);   // as an opener leaves a read-only document
    const int width = e->width();
    auto* box = child<QCheckBox>(e.get(), "ck_design");
    QTest::mouseClick(box, Qt::LeftButton);
    // In design mode the memo shows a long-text label and the line field a short-text placeholder
    // in place of their values.
    QCOMPARE(e->Field("f21")->text(), QStringLiteral("长文本组件"));
    QCOMPARE(static_cast<QLineEdit*>(e->Field("f2")->input())->placeholderText(), QStringLiteral("短文本组件"));
    QVERIFY(!child<QPushButton>(e.get(), "btn_print")->isEnabled());
    // Design mode widens the editor by exactly the settings area's width, and leaving it takes
    // that width away again.
    QCOMPARE(e->width(), width + e->DesignMode()->Panel()->width());
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(e->width(), width);
    QCOMPARE(e->Field("f21")->text(), QStringLiteral("出差北京"));
    QCOMPARE(e->Field("f28")->text(), QStringLiteral("第二行备注"));
    QCOMPARE(static_cast<QLineEdit*>(e->Field("f2")->input())->placeholderText(), QString());
    // The save button comes back as the opener left it, disabled, not simply enabled again.
    QVERIFY(!save->isEnabled());
    // Printing is off only during design mode and comes back afterwards.
    QVERIFY(child<QPushButton>(e.get(), "btn_print")->isEnabled());
}

void TestDesignMode::enterInASettingsInputPressesNoButton_data()
{
    QTest::addColumn<bool>("twoPart");
    QTest::addColumn<int>("tab");          // -1: the last tab, "基础设置"
    QTest::addColumn<QString>("opener");   // the row whose button opens the pop-up holding the input
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("typed");
    // An empty opener means the input is the row itself, where a caption is typed.
    QTest::newRow("caption of a head field") << false << 0 << "" << "x_f3" << "经手人";
    QTest::newRow("caption of a column") << true << 1 << "" << "x_s2" << "规格";
    // x_f4 opens field f4's pop-up, which holds the left, width and other spin boxes.
    QTest::newRow("左边距") << false << 0 << "x_f4" << "edt_left" << "150";
    QTest::newRow("宽度") << false << 0 << "x_f4" << "edt_width" << "250";
    QTest::newRow("排序号") << true << 1 << "x_s4" << "edt_suborder" << "3";
    QTest::newRow("列宽度") << true << 1 << "x_s4" << "edt_subwidth" << "150";
    // Tab −1 is the last tab, the module settings.
    QTest::newRow("模块名称") << false << -1 << "" << "edt_mobtitle" << "送货单";
    QTest::newRow("模块分类") << true << -1 << "" << "edt_mobclass" << "批发";
}

// Enter applies what was typed and nothing else: no button of the editor or of its settings
// area is pressed by it (the designer, the store, a pop-up's close).
void TestDesignMode::enterInASettingsInputPressesNoButton()
{
    QFETCH(bool, twoPart);
    QFETCH(int, tab);
    QFETCH(QString, opener);
    QFETCH(QString, input);
    QFETCH(QString, typed);
    // A designer opened by mistake says so instead of coming up.
    SetPrintLibraryPath(dir_.filePath("no-library.so"));
    std::unique_ptr<TEditorBase> e = openDesigning(twoPart);
    QVERIFY(e->DesignMode()->IsOn());
    auto* tabs = child<QTabWidget>(e.get(), "pag_set");
    // −1 is turned into the last tab's index.
    tabs->setCurrentIndex(tab < 0 ? tabs->count() - 1 : tab);
    if (!opener.isEmpty())
        clickAction(child<QLineEdit>(e.get(), opener));
    QStringList pressed;
    // Every push button of the editor is watched before typing starts, so any button that Enter
    // presses is recorded by its object name.
    for (QPushButton* b : e->findChildren<QPushButton*>())
        connect(b, &QPushButton::clicked, this, [&pressed, b] { pressed << b->objectName(); });
    shown_.clear();
    QWidget* target = child<QWidget>(e.get(), input);
    // Spin boxes take only digits, which keyClicks can type.
    if (auto* spin = qobject_cast<QSpinBox*>(target)) {
        spin->selectAll();
        QTest::keyClicks(spin, typed);
    } else {
        // An editable combo box is typed into through its own line edit.
        if (auto* box = qobject_cast<QComboBox*>(target))
            target = box->lineEdit();
        typeText(static_cast<QLineEdit*>(target), typed);
    }
    QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(pressed, QStringList());
    // No message at all: a press of the designer button would have added one, the print library
    // set above being absent.
    QCOMPARE(shown_, QStringList());
    // The input is looked up again by name because target may now be a combo box's line edit.
    if (auto* spin = qobject_cast<QSpinBox*>(child<QWidget>(e.get(), input)))
        QCOMPARE(spin->value(), typed.toInt());
    else
        QCOMPARE(static_cast<QLineEdit*>(target)->text(), typed);
    // Enter must not have closed the editor either.
    QVERIFY(e->isVisible());
}

void TestDesignMode::dragsNearEachEdgeCornerAndTheCentre_data()
{
    QTest::addColumn<int>("kind"); // FieldPanel::InputKind of the field dragged
    QTest::addColumn<double>("scale");
    const struct {
        const char* name;
        FieldPanel::InputKind kind;
    } kinds[] = {{"line", FieldPanel::InputKind::Line}, {"memo", FieldPanel::InputKind::Memo}, {"date", FieldPanel::InputKind::Date}};
    // Three kinds at three scales make nine rows, named like "memo at 0.75".
    for (const auto& k : kinds)
        for (const double scale : {0.75, 1.0, 1.5})
            QTest::addRow("%s at %g", k.name, scale) << int(k.kind) << scale;
}

// The mouse goes to whatever part of the field lies under it, as a user's mouse does: caption and
// input move the panel right up to their edges; the band around them sizes it from its edge or
// corner.
void TestDesignMode::dragsNearEachEdgeCornerAndTheCentre()
{
    QFETCH(int, kind);
    QFETCH(double, scale);
    data_->SetUiScale(scale);
    data_->Sys().ModuleId = oneModule_;
    auto e = openEditor<Tf_editone>();
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    QVERIFY(e->DesignMode()->IsOn());
    FieldPanel* panel = nullptr;
    // The first visible panel of the asked kind other than f2 is taken.
    for (const QString& key : e->FieldKeys())
        if (!panel && key != "f2" && e->Field(key)->isVisible() && int(e->Field(key)->kind()) == kind)
            panel = e->Field(key);
    QVERIFY(panel);
    // A panel wider than a field may be (a template's full-width memo) would be narrowed to the
    // limit by any sizing; away from the head area's edges, so that no drag is stopped there.
    panel->setGeometry(40, 40, qMin(panel->width(), 600), panel->height());
    const QRect start = panel->geometry();
    // Both parts of the delta are negative, so left and top sizing grows the panel and right and
    // bottom sizing shrinks it.
    const QPoint delta(-12, -6);
    // Faults are gathered rather than asserted one by one, so a single run reports every failing
    // point.
    QStringList faults;
    // Drags from `at` (panel coordinates) and answers where the panel went and the cursor shown
    // there before the press; the panel is put back afterwards.
    const auto dragAt = [&](QPoint at, QRect& went, int& cursor) {
        // childAt gives the deepest widget under the point, which is the one a real press reaches;
        // the panel itself gets it only where no child lies.
        QWidget* under = panel->childAt(at) ? panel->childAt(at) : panel;
        drag(under, under->mapFrom(panel, at), delta);
        went = panel->geometry();
        // The cursor is read from the widget that received the press.
        cursor = int(under->cursor().shape());
        // Putting the panel back means each point is tested from the same start.
        panel->setGeometry(start);
    };
    for (QWidget* part : {static_cast<QWidget*>(panel->label()), panel->input()}) {
        const QRect r = part->geometry();
        const QString name = part == panel->label() ? "caption" : "input";
        const struct {
            const char* edge;
            QPoint at;
        } presses[] = {{"left", {r.left() + 5, r.center().y()}},
                       {"right", {r.right() - 5, r.center().y()}},
                       {"top", {r.center().x(), r.top() + 5}},
                       {"bottom", {r.center().x(), r.bottom() - 5}}};
        for (const auto& p : presses) {
            QRect went;
            int cursor = 0;
            dragAt(p.at, went, cursor);
            // Pressed anywhere on caption or input, the panel must move by (−12, −6) at unchanged
            // size with the move cursor.
            if (went != start.translated(delta) || cursor != int(Qt::SizeAllCursor))
                faults << QString("%1, 5 px inside its %2 edge: went to %3,%4 %5x%6 with cursor %7")
                              .arg(name, p.edge).arg(went.x()).arg(went.y()).arg(went.width()).arg(went.height()).arg(cursor);
        }
    }
    // The band: 5 px from the panel's left and right edges, halfway between the top and bottom
    // edges and the caption or input (a low field keeps its line of text there, with less band).
    const int w = start.width(), h = start.height();
    // The union of caption and input; the band is whatever of the panel lies outside it.
    const QRect parts = panel->label()->geometry() | panel->input()->geometry();
    // At least two rows above and three below, so the midpoints taken next fall in the band and
    // not on the parts.
    QVERIFY2(parts.top() >= 2 && parts.bottom() <= h - 3, qPrintable(QString("%1..%2 of %3").arg(parts.top()).arg(parts.bottom()).arg(h)));
    // Example: h = 40 and parts spanning rows 8..31 give aboveY = 4 and belowY = (31 + 40) / 2 =
    // 35.
    const int aboveY = parts.top() / 2, belowY = (parts.bottom() + h) / 2;
    const struct {
        const char* where;
        int across, down; // -1 the left or top edge, 0 the middle, 1 the right or bottom edge
        Qt::CursorShape cursor;
    } band[] = {{"top-left corner", -1, -1, Qt::SizeFDiagCursor}, {"top edge", 0, -1, Qt::SizeVerCursor},
                {"top-right corner", 1, -1, Qt::SizeBDiagCursor}, {"left edge", -1, 0, Qt::SizeHorCursor},
                {"right edge", 1, 0, Qt::SizeHorCursor},          {"bottom-left corner", -1, 1, Qt::SizeBDiagCursor},
                {"bottom edge", 0, 1, Qt::SizeVerCursor},         {"bottom-right corner", 1, 1, Qt::SizeFDiagCursor}};
    for (const auto& b : band) {
        // x is 5 px in from the left, 5 px in from the last column (w − 6), or the middle; y is
        // one of the midpoints above or below the parts, or the middle.
        const QPoint at(b.across < 0 ? 5 : b.across > 0 ? w - 6 : w / 2, b.down < 0 ? aboveY : b.down > 0 ? belowY : h / 2);
        // A band point that falls on a child cannot test the band; it is reported and skipped.
        if (panel->childAt(at)) {
            faults << QString("band, %1: lies on %2").arg(b.where, panel->childAt(at)->objectName());
            continue;
        }
        // The expected rectangle moves only the pressed edges by the delta: a left edge drag gives
        // left − 12 and 12 px more width, a bottom edge drag gives 6 px less height, and a corner
        // does both.
        QRect expected = start;
        if (b.across < 0)
            expected.setLeft(start.left() + delta.x());
        if (b.across > 0)
            expected.setRight(start.right() + delta.x());
        if (b.down < 0)
            expected.setTop(start.top() + delta.y());
        if (b.down > 0)
            expected.setBottom(start.bottom() + delta.y());
        QRect went;
        int cursor = 0;
        dragAt(at, went, cursor);
        if (went != expected || cursor != int(b.cursor))
            faults << QString("band, %1: went to %2,%3 %4x%5 with cursor %6, not %7,%8 %9x%10 with %11")
                          .arg(b.where).arg(went.x()).arg(went.y()).arg(went.width()).arg(went.height()).arg(cursor)
                          .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height()).arg(int(b.cursor));
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // The band's last pixel and the caption's first, 10 and 11 px from the left edge.
    const int y = panel->label()->geometry().center().y();
    QRect went;
    int cursor = 0;
    // Row y is the caption's centre: x = 10 must be band, x = 11 the caption, matching zones'
    // 10/11 rule.
    QVERIFY(!panel->childAt(QPoint(10, y)));
    dragAt(QPoint(10, y), went, cursor);
    // From the band only the left edge moves, 12 px left, so the panel widens by 12.
    QCOMPARE(went, start.adjusted(delta.x(), 0, 0, 0));
    QCOMPARE(panel->childAt(QPoint(11, y)), panel->label());
    dragAt(QPoint(11, y), went, cursor);
    // From the caption the whole panel moves.
    QCOMPARE(went, start.translated(delta));
    // Out of design mode caption and input take the whole panel again.
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    // Design mode keeps caption and input off the band; without it they fill the panel from column
    // 0 to its last column.
    QCOMPARE(panel->label()->geometry().left(), 0);
    QCOMPARE(panel->input()->geometry().right(), panel->width() - 1);
}

void TestDesignMode::widenedEditorStaysOnItsScreen()
{
    // Small enough for the widened editor to fit the test's screen.
    data_->SetUiScale(0.4);
    data_->Sys().ModuleId = oneModule_;
    auto e = openEditor<Tf_editone>();
    const QRect screen = e->screen()->availableGeometry();
    // As far right as the narrow editor fits.
    const QPoint place(qMax(screen.left(), screen.left() + screen.width() - e->width() - 10), screen.top() + 10);
    e->move(place);
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    QVERIFY(e->DesignMode()->IsOn());
    const QRect wide = e->frameGeometry();
    // The widened frame must fit and lie wholly on the screen, so it was moved left instead of
    // overflowing.
    QVERIFY(wide.width() <= screen.width());
    QVERIFY2(screen.contains(wide), qPrintable(QString("%1 px wide at x=%2 on %3 px").arg(wide.width()).arg(wide.x()).arg(screen.width())));
    // Only the horizontal position may change when widening.
    QCOMPARE(wide.top(), place.y());
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    // Leaving design mode puts the editor back where it was before.
    QCOMPARE(e->pos(), place);
}

void TestDesignMode::editorWiderThanItsScreenOpensWithItsLeftEdgeOnIt()
{
    data_->SetUiScale(1.5);
    data_->Sys().ModuleId = oneModule_;
    auto e = openEditor<Tf_editone>();
    const QRect screen = e->screen()->availableGeometry();
    const QRect frame = e->frameGeometry();
    // A precondition: at 1.5 the editor must be wider than the screen, or the check below would
    // prove nothing.
    QVERIFY2(frame.width() > screen.width(), "the editor must be wider than the test's screen");
    // Centred, it would start left of the screen, its title bar and first inputs out of reach.
    QCOMPARE(frame.left(), screen.left());
    QVERIFY(frame.top() >= screen.top());
}

// At a scale other than 1 the numbers typed into the pop-ups are the ones stored, not what the
// screen's whole pixels give back (150 came back as 149 at 0.75).
void TestDesignMode::typedNumbersAreStoredAsTyped()
{
    data_->SetUiScale(0.75);
    // A print library that does not exist, so any designer opened by mistake leaves a message, and
    // shown_ must then hold only the save message.
    SetPrintLibraryPath(dir_.filePath("no-library.so"));
    // A copy of its own, so the shared two-part module keeps its numbers for the other tests.
    const QString module = takeTemplate("two");
    QVERIFY(!module.isEmpty());
    data_->Sys().ModuleId = module;
    auto e = openEditor<Tf_edittwo>();
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    QVERIFY(e->DesignMode()->IsOn());
    // Each number is typed, confirmed with Enter, and checked to stay in its box before the next.
    const auto type = [&](const char* name, int value) {
        auto* spin = child<QSpinBox>(e.get(), name);
        spin->selectAll();
        QTest::keyClicks(spin, QString::number(value));
        QTest::keyClick(spin, Qt::Key_Return);
        QCOMPARE(spin->value(), value);
    };
    clickAction(child<QLineEdit>(e.get(), "x_f2"));
    type("edt_left", 150);
    type("edt_top", 70);
    type("edt_width", 250);
    type("edt_height", 42);
    child<QTabWidget>(e.get(), "pag_set")->setCurrentIndex(1);
    clickAction(child<QLineEdit>(e.get(), "x_s2"));
    type("edt_subwidth", 150);
    // btn_setsave stores the module to the service; the editor stays open here, as the message at
    // 778 shows.
    QTest::mouseClick(child<QPushButton>(e.get(), "btn_setsave"), Qt::LeftButton);
    waitRequests();
    QCOMPARE(shown_, QStringList{"保存成功"});
    const auto stored = call({"s=Wmoban.getmob", "mjzb=" + module}, adminToken_);
    QVERIFY(stored);
    const Json& f2 = stored->at("mjson").at("f2");
    // The stored numbers are exactly those typed, with no rounding through the 0.75 scale.
    QCOMPARE(QRect(f2.at("left").get<int>(), f2.at("top").get<int>(), f2.at("width").get<int>(), f2.at("height").get<int>()),
             QRect(150, 70, 250, 42));
    QCOMPARE(stored->at("mjson").at("txt2").at("width").get<int>(), 150);
}

// Supplies the "scale" column read by settingsAreaReadsLikeTheEditor, one row per scale.
void TestDesignMode::settingsAreaReadsLikeTheEditor_data() { testsupport::addScaleRows(); }

// The settings area is read beside the document: its texts are as large as the field captions,
// and each caption row shows the mark of the button that opens its settings.
void TestDesignMode::settingsAreaReadsLikeTheEditor()
{
    QFETCH(double, scale);
    data_->SetUiScale(scale);
    data_->Sys().ModuleId = twoModule_;
    // Opened from a page under the main window, which has a style sheet.
    QWidget page;
    page.setObjectName("F_main");
    page.setStyleSheet("#F_main { background: white; }");
    auto e = openEditor<Tf_edittwo>(&page);
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    QVERIFY(e->DesignMode()->IsOn());
    // The caption's pixel size at this scale is the measure for every text in the settings area.
    const int captionPixels = QFontInfo(e->Field("f2")->label()->font()).pixelSize();
    QWidget* area = e->DesignMode()->Panel();
    for (QWidget* w : area->findChildren<QWidget*>()) {
        // Only labels, buttons and line edits carry text that is read; other widgets are skipped.
        if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLineEdit*>(w))
            continue;
        // At least 80 %, in integer steps: a 15 px caption asks for 15 · 8 / 10 = 12 px.
        QVERIFY2(QFontInfo(w->font()).pixelSize() >= captionPixels * 8 / 10,
                 qPrintable(QString("%1: %2 px beside %3 px captions").arg(w->objectName()).arg(QFontInfo(w->font()).pixelSize()).arg(captionPixels)));
    }
    // The tick boxes grow with the text beside them.
    for (QCheckBox* ck : area->findChildren<QCheckBox*>()) {
        QStyleOptionButton option;
        option.initFrom(ck);
        // The style's indicator rectangle for this box is compared with 60 % of the font's ascent,
        // for example 8 px beside an ascent of 14.
        const int side = ck->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, ck).height();
        QVERIFY2(side >= QFontMetrics(ck->font()).ascent() * 6 / 10,
                 qPrintable(QString("%1: a %2 px tick box beside %3 px text").arg(ck->objectName()).arg(side).arg(QFontInfo(ck->font()).pixelSize())));
    }
    for (const char* row : {"x_f2", "x_s2"}) {
        QAction* open = child<QLineEdit>(e.get(), row)->actions().constFirst();
        // The row's mark is drawn at 32 x 32 and its pixels with alpha above 128 are counted; more
        // than 20 means a mark is really drawn.
        const QImage mark = open->icon().pixmap(32, 32).toImage();
        int ink = 0;
        for (int y = 0; y < mark.height(); ++y)
            for (int x = 0; x < mark.width(); ++x)
                ink += mark.pixelColor(x, y).alpha() > 128;
        QVERIFY2(ink > 20, row);
        // Drawn as large as the caption's text, not at the style's 16 pixels, on the tab that shows it.
        QLineEdit* edit = child<QLineEdit>(e.get(), row);
        // The tab that holds the row is made current, so the row is laid out and its button has a
        // real size.
        for (QTabWidget* tabs : area->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i)->isAncestorOf(edit))
                    tabs->setCurrentIndex(i);
        // Lets the tab switch and the layout run before the button's height is read.
        QApplication::processEvents();
        const auto buttons = edit->findChildren<QToolButton*>();
        // The action added to the line edit is its only tool button.
        QCOMPARE(buttons.size(), 1);
        const int text = QFontMetrics(edit->font()).height();
        // The mark must be at least 60 % of the text line's height.
        QVERIFY2(buttons.first()->height() >= text * 6 / 10,
                 qPrintable(QString("%1: a %2 px mark beside %3 px text").arg(row).arg(buttons.first()->height()).arg(text)));
    }
    // The module settings: the arrows of the category and owner boxes and the members' tick boxes
    // as large as their text, like the editor's own.
    auto* tabs = child<QTabWidget>(e.get(), "pag_set");
    tabs->setCurrentWidget(child<QWidget>(e.get(), "tab_base"));
    QApplication::processEvents();
    // An empty answer means every drop-down arrow in the area passed; otherwise the text describes
    // what failed.
    const QString arrows = testsupport::dropDownArrowFaults(area, QString("design-settings-%1").arg(scale));
    QVERIFY2(arrows.isEmpty(), qPrintable(arrows));
    auto* members = child<QListWidget>(e.get(), "edt_mobuser");
    QVERIFY(members->count() > 0);
    // A view-item option with a check indicator on the first member's rectangle, so the style
    // answers the tick box size the list really draws.
    QStyleOptionViewItem item;
    item.initFrom(members);
    item.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    item.rect = members->visualItemRect(members->item(0));
    const int tick = members->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, members).height();
    QVERIFY2(tick >= QFontMetrics(members->font()).ascent() * 6 / 10,
             qPrintable(QString("a %1 px member tick box beside %2 px text").arg(tick).arg(QFontInfo(members->font()).pixelSize())));
    // The file name holds the scale in hundredths, for example 75 for 0.75.
    testsupport::saveShot(e.get(), QString("design-settings-%1").arg(int(scale * 100)));
}

void TestDesignMode::columnPopupRefusesClashesAndTheFixedColumn()
{
    data_->Sys().ModuleId = twoModule_;
    auto e = openEditor<Tf_edittwo>();
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    // x_s4 opens the pop-up of the column holding the 单价 × … → 金额 formula.
    clickAction(child<QLineEdit>(e.get(), "x_s4"));
    auto* sub1 = child<QComboBox>(e.get(), "com_sub1");
    auto* sub3 = child<QComboBox>(e.get(), "com_sub3");
    QCOMPARE(sub1->currentText(), QStringLiteral("单价"));
    QCOMPARE(sub3->currentText(), QStringLiteral("金额"));
    QCOMPARE(child<QComboBox>(e.get(), "com_sub2")->currentText(), QStringLiteral("乘"));
    QCOMPARE(child<QComboBox>(e.get(), "com_heji")->itemText(0), QStringLiteral("选择求和显示位置"));
    // Operand = result: the message, and sum1 stays.
    sub1->setCurrentIndex(sub1->findText("金额"));
    // setCurrentIndex does not emit activated, which comes only from a user's choice, so it is
    // emitted by hand as a user's choice would.
    emit sub1->activated(sub1->currentIndex());
    QCOMPARE(shown_, QStringList{"计算结果列不能和参与计算的列重复,请重新选择"});
    // The layout keeps its former operand key, and the combo box goes back to its former entry.
    QCOMPARE(QString::fromStdString(e->Layout().at("txt4").at("sum1").get<std::string>()), QStringLiteral("txt5"));
    QCOMPARE(sub1->currentText(), QStringLiteral("单价"));

    // The first column stays first.
    shown_.clear();
    clickAction(child<QLineEdit>(e.get(), "x_s1"));
    auto* order = child<QSpinBox>(e.get(), "edt_suborder");
    // x_s1 is the first, fixed column, at order 0.
    QCOMPARE(order->value(), 0);
    order->setValue(3);
    // Setting it to 3 brings the fixed-column message and the box springs back to 0.
    QCOMPARE(shown_, QStringList{"第一列是[固定列]不能移动位置，其它列可以排序移动位置"});
    QCOMPARE(order->value(), 0);
    QCOMPARE(e->ColumnKeyAt(0), QStringLiteral("txt1"));
    // Another column moves; the ones between shift by one.
    clickAction(child<QLineEdit>(e.get(), "x_s7"));
    // x_s7 is at order 6.
    QCOMPARE(order->value(), 6);
    // Moving it to 2 gives txt1, txt2, txt7, txt3, txt4, txt5, txt6: the columns from order 2 to 5
    // each shift one place right.
    order->setValue(2);
    QCOMPARE(e->ColumnKeyAt(2), QStringLiteral("txt7"));
    QCOMPARE(e->ColumnKeyAt(3), QStringLiteral("txt3"));
    QCOMPARE(e->ColumnKeyAt(6), QStringLiteral("txt6"));
}

void TestDesignMode::twoPartModuleIsLaidOutStoredAndOpenedAgain()
{
    data_->Sys().ModuleId = twoModule_;
    // Writes a width of 1000 for this module into the client's local ini before the editor opens.
    data_->iniWriteInteger(twoModule_, "width", 1000);
    auto e = openEditor<Tf_edittwo>();
    e->show();
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    QVERIFY(e->DesignMode()->IsOn());
    // Save is disabled for as long as design mode is on.
    QVERIFY(!child<QPushButton>(e.get(), "btn_save")->isEnabled());
    // Rename f2, hide f3.
    auto* x2 = child<QLineEdit>(e.get(), "x_f2");
    typeText(x2, "客户");
    QCOMPARE(e->Field("f2")->caption(), QStringLiteral("客户"));
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_f3"), Qt::LeftButton);
    QVERIFY(e->Field("f3")->isHidden());
    // Move f7 by its label, size f4 from its right edge.
    const QRect f7 = e->Field("f7")->geometry();
    // By its label, which moves the panel wherever it is pressed.
    drag(e->Field("f7")->label(), e->Field("f7")->label()->rect().center(), QPoint(40, 30));
    QCOMPARE(e->Field("f7")->geometry(), f7.translated(40, 30));
    FieldPanel* f4 = e->Field("f4");
    const QRect r4 = f4->geometry();
    // Pressed 3 px from the right edge, in the right band, so only the width changes, by 50.
    drag(f4, QPoint(f4->width() - 3, f4->height() / 2), QPoint(-50, 0));
    QCOMPARE(f4->geometry(), QRect(r4.topLeft(), QSize(r4.width() - 50, r4.height())));
    // The cursor set by the band is still shown after the drag.
    QCOMPARE(f4->cursor().shape(), Qt::SizeHorCursor);
    // Quantity: add instead of multiply; the amount totals into f7 instead of f6.
    clickAction(child<QLineEdit>(e.get(), "x_s4"));
    auto* op = child<QComboBox>(e.get(), "com_sub2");
    op->setCurrentIndex(op->findText("加"));
    emit op->activated(op->currentIndex());
    clickAction(child<QLineEdit>(e.get(), "x_s6"));
    auto* heji = child<QComboBox>(e.get(), "com_heji");
    // The total's items carry the target field key as their data, so f7 is found by key and not by
    // caption.
    heji->setCurrentIndex(heji->findData("f7"));
    emit heji->activated(heji->currentIndex());
    // Module settings.
    auto* tabs = child<QTabWidget>(e.get(), "pag_set");
    tabs->setCurrentIndex(2);
    auto* title = child<QLineEdit>(e.get(), "edt_mobtitle");
    // The title box shows the opening's title given in openEditor.
    QCOMPARE(title->text(), QStringLiteral("设计测试"));
    auto* members = child<QListWidget>(e.get(), "edt_mobuser");
    // "clerk0" is not a member because "clerk01" is.
    QCOMPARE(members->item(2)->checkState(), Qt::Unchecked);
    QCOMPARE(members->item(1)->checkState(), Qt::Checked);
    title->setText("送货单");
    // Taken before storing, to check that the editor narrows by the settings area once it leaves
    // design mode.
    const int width = e->width();
    QTest::mouseClick(child<QPushButton>(e.get(), "btn_setsave"), Qt::LeftButton);
    waitRequests();
    // The gallery's print template binds 客户名称, which now prints as 客户.
    QCOMPARE(shown_, QStringList{"保存成功\n打印模板中的字段已随之改名"});
    QVERIFY(e->ModuleSaved());
    QVERIFY(!e->DesignMode()->IsOn());
    QCOMPARE(e->width(), width - e->DesignMode()->Panel()->width());
    QVERIFY(child<QPushButton>(e.get(), "btn_save")->isEnabled());
    const QRect moved = e->Field("f7")->geometry(), sized = f4->geometry();
    // The editor is closed before the module is read and opened again, so the reopened editor
    // reads the stored template.
    e.reset();

    auto stored = call({"s=Wmoban.getmob", "mjzb=" + twoModule_}, adminToken_);
    QVERIFY(stored);
    QCOMPARE(JsonText(stored->at("mtitle")), QStringLiteral("送货单"));
    // The member list is stored as the shop had it, clerk01 included and clerk0 left out.
    QCOMPARE(JsonText(stored->at("musers")), QStringLiteral("shop01,clerk01,"));

    auto again = openEditor<Tf_edittwo>();
    QCOMPARE(again->Field("f2")->caption(), QStringLiteral("客户"));
    QVERIFY(again->Field("f3")->isHidden());
    QCOMPARE(again->Field("f7")->geometry(), moved);
    QCOMPARE(again->Field("f4")->geometry(), sized);
    // Typing quantity with price 3: 2 + 3 = 5 in the amount, totalled into f7.
    again->CellTyped(0, 0, "苹果");
    again->CellTyped(0, 4, "3");
    again->CellTyped(0, 3, "2");
    QCOMPARE(again->LineGrid()->item(0, 5)->text().toDouble(), 5.0);
    QCOMPARE(again->Field("f7")->text().toDouble(), 5.0);
}

void TestDesignMode::onePartModuleIsStoredAndTheEditorCloses()
{
    data_->Sys().ModuleId = oneModule_;
    auto e = openEditor<Tf_editone>();
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    auto* x9 = child<QLineEdit>(e.get(), "x_f9");
    typeText(x9, "审核人");
    QTest::mouseClick(child<QPushButton>(e.get(), "btn_setsave"), Qt::LeftButton);
    waitRequests();
    // The gallery's print template binds 经手人, which now prints as 审核人.
    QCOMPARE(shown_, QStringList{"自定义设置保存成功\n打印模板中的字段已随之改名"});
    // A one-part module stored successfully closes the editor with Accepted.
    QCOMPARE(e->result(), int(QDialog::Accepted));
    QVERIFY(e->ModuleSaved());
    auto again = openEditor<Tf_editone>();
    QCOMPARE(again->Field("f9")->caption(), QStringLiteral("审核人"));
    // Tab positions were given from the places on the form: f1 sits top left.
    QCOMPARE(again->Layout().at("f1").at("taborder").get<int>(), 1);
}

void TestDesignMode::openedFromAListItOffersTheAccountsMembersAndKeepsTheModules()
{
    // A run of its own: the user opens the module home page, goes to a module's document list
    // and opens design mode from there, with no document made out on the home page.
    QTemporaryDir dir;
    // A separate data object in its own directory, with no module lists preset, so the members
    // offered come only from the account.
    Tf_data session(dir.path());
    session.Sys().ApiUrl = service_.apiUrl();
    session.Sys().SUser = "shop01";
    session.Sys().SName = "店主";
    session.Sys().Token = adminToken_;
    session.Sys().SetRightsText("99,0,1,2,3,4");
    {
        // The home page lives only inside this block; it is destroyed once its requests are
        // answered.
        home::Tf_index home(session);
        home.show();
        waitRequests();
    }
    const auto before = call({"s=Wmoban.getmob", "mjzb=" + twoModule_}, adminToken_);
    QVERIFY(before);
    const QString members = JsonText(before->at("musers"));
    QVERIFY(members.contains("clerk01"));

    session.Sys().ModuleId = twoModule_;
    QStringList offered, ticked;
    // Every dialog the shell would open goes through this hook; anything but an editor is rejected
    // at once.
    shell::SetDialogHook([&](QDialog* d) -> std::optional<int> {
        auto* e = qobject_cast<TEditorBase*>(d);
        if (!e)
            return QDialog::Rejected;
        e->show();
        // Design mode is entered in the editor the list opened, and the members list is read as
        // offered there.
        QTest::mouseClick(child<QCheckBox>(e, "ck_design"), Qt::LeftButton);
        auto* list = child<QListWidget>(e, "edt_mobuser");
        for (int i = 0; i < list->count(); ++i) {
            offered << list->item(i)->text();
            if (list->item(i)->checkState() == Qt::Checked)
                ticked << list->item(i)->text();
        }
        // The module is stored unchanged, then the dialog is rejected, so the list goes on as if
        // the user had closed it.
        QTest::mouseClick(child<QPushButton>(e, "btn_setsave"), Qt::LeftButton);
        waitRequests();
        return QDialog::Rejected;
    });
    TF_edittwolist list(session);
    list.show();
    waitRequests();
    // btn_add opens a new document's editor through the hook above.
    QTest::mouseClick(child<QPushButton>(&list, "btn_add"), Qt::LeftButton);
    waitRequests();
    // The hook is cleared so that later dialogs open normally.
    shell::SetDialogHook({});
    // Only the account's two users are offered, not the clerk0 that init sets for data_.
    QCOMPARE(offered, (QStringList{"shop01", "clerk01"}));
    // The ticks match the stored members: "shop01,clerk01" plus a comma gives "shop01,clerk01,".
    QCOMPARE(ticked.join(',') + ',', members);
    const auto after = call({"s=Wmoban.getmob", "mjzb=" + twoModule_}, adminToken_);
    QVERIFY(after);
    // Storing from the list changed nothing in the members.
    QCOMPARE(JsonText(after->at("musers")), members);
}

void TestDesignMode::layoutKeepsItsNumbersAtEveryScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("0.75") << 0.75;
    QTest::newRow("1.5") << 1.5;
}

// A layout is shown at the user's scale like every other designed size; stored again from
// another scale, what the user left alone keeps its numbers and a move is stored at the
// designed scale.
void TestDesignMode::layoutKeepsItsNumbersAtEveryScale()
{
    QFETCH(double, scale);
    data_->SetUiScale(scale);
    const QString module = takeTemplate("two");
    QVERIFY(!module.isEmpty());
    data_->Sys().ModuleId = module;
    const auto before = call({"s=Wmoban.getmob", "mjzb=" + module}, adminToken_);
    QVERIFY(before);
    const Json& layout = before->at("mjson");
    // The rectangle stored in the layout, in designed units.
    const auto designed = [&](const char* key) {
        const Json& f = layout.at(key);
        return QRect(f.at("left").get<int>(), f.at("top").get<int>(), f.at("width").get<int>(), f.at("height").get<int>());
    };
    auto e = openEditor<Tf_edittwo>();
    // The screen geometry is the stored geometry scaled by ToScreen, and the window size and first
    // column width follow the same rule.
    QCOMPARE(e->Field("f2")->geometry(), mtpl::ToScreen(designed("f2"), scale));
    QCOMPARE(e->size(), QSize(mtpl::ToScreen(before->at("mwidth").get<int>(), scale), mtpl::ToScreen(before->at("mheight").get<int>(), scale)));
    QCOMPARE(e->LineGrid()->columnWidth(0), mtpl::ToScreen(layout.at("txt1").at("width").get<int>(), scale));
    // Every caption whole beside its input.
    for (const QString& key : e->FieldKeys()) {
        FieldPanel* f = e->Field(key);
        // At every scale each visible line field's caption fits its label without being cut.
        if (f->isVisible() && f->kind() == FieldPanel::InputKind::Line)
            QVERIFY2(f->label()->fontMetrics().horizontalAdvance(f->caption()) <= f->label()->width(), qPrintable(key));
    }

    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    QVERIFY(e->DesignMode()->IsOn());
    // The label drag is 30 x 15 screen pixels.
    drag(e->Field("f7")->label(), e->Field("f7")->label()->rect().center(), QPoint(30, 15));
    QTest::mouseClick(child<QPushButton>(e.get(), "btn_setsave"), Qt::LeftButton);
    waitRequests();
    QCOMPARE(shown_, QStringList{"保存成功"});
    e.reset();

    const auto after = call({"s=Wmoban.getmob", "mjzb=" + module}, adminToken_);
    QVERIFY(after);
    // The module's sizes are stored unchanged when nothing touched them.
    for (const char* key : {"mwidth", "mheight", "gmheight"})
        QCOMPARE(after->at(key).get<int>(), before->at(key).get<int>());
    for (int n = 1; n <= 21; ++n) {
        const std::string f = "f" + std::to_string(n);
        const Json& was = layout.at(f);
        const Json& now = after->at("mjson").at(f);
        // The move is stored in designed units: at 0.75, 30 / 0.75 = 40 and 15 / 0.75 = 20; at
        // 1.5, 20 and 10. Every other field keeps its numbers.
        const int dx = n == 7 ? RoundHalfEven(30 / scale) : 0, dy = n == 7 ? RoundHalfEven(15 / scale) : 0;
        QCOMPARE(now.at("left").get<int>(), was.at("left").get<int>() + dx);
        QCOMPARE(now.at("top").get<int>(), was.at("top").get<int>() + dy);
        QCOMPARE(now.at("width").get<int>(), was.at("width").get<int>());
        QCOMPARE(now.at("height").get<int>(), was.at("height").get<int>());
    }
    for (int n = 1; n <= 21; ++n) {
        const std::string c = "txt" + std::to_string(n);
        // Column widths that were not touched keep their stored values at any scale.
        QCOMPARE(after->at("mjson").at(c).at("width").get<int>(), layout.at(c).at("width").get<int>());
    }
}

void TestDesignMode::pictures_data()
{
    QTest::addColumn<bool>("twoPart");
    QTest::addColumn<double>("scale");
    // Four rows: both editors at 0.75 and at 1.0.
    for (double s : {0.75, 1.0}) {
        QTest::addRow("one-part at %.2f", s) << false << s;
        QTest::addRow("two-part at %.2f", s) << true << s;
    }
}

void TestDesignMode::pictures()
{
    QFETCH(bool, twoPart);
    QFETCH(double, scale);
    data_->SetUiScale(scale);
    data_->Sys().ModuleId = twoPart ? twoModule_ : oneModule_;
    std::unique_ptr<TEditorBase> e;
    if (twoPart)
        e = openEditor<Tf_edittwo>();
    else
        e = openEditor<Tf_editone>();
    e->show();
    QTest::mouseClick(child<QCheckBox>(e.get(), "ck_design"), Qt::LeftButton);
    QVERIFY(e->DesignMode()->IsOn());
    const QString base = QString("design-%1-%2").arg(twoPart ? "two" : "one").arg(int(scale * 100));
    auto* tabs = child<QTabWidget>(e.get(), "pag_set");
    // f2 is selected before the first picture, so it shows a selected field.
    e->DesignMode()->SelectField("f2");
    testsupport::saveShot(e.get(), base + "-fields");
    clickAction(child<QLineEdit>(e.get(), "x_f2"));
    testsupport::saveShot(e.get(), base + "-fieldpopup");
    // The field pop-up must be visible after its row's mark is clicked.
    QVERIFY(child<QWidget>(e.get(), "pnl_fpop")->isVisible());
    if (twoPart) {
        tabs->setCurrentIndex(1);
        testsupport::saveShot(e.get(), base + "-columns");
        clickAction(child<QLineEdit>(e.get(), "x_s4"));
        QVERIFY(child<QWidget>(e.get(), "pnl_subpop")->isVisible());
        testsupport::saveShot(e.get(), base + "-columnpopup");
    }
    tabs->setCurrentIndex(tabs->count() - 1);
    testsupport::saveShot(e.get(), base + "-settings");
    // The settings area fits beside the document area.
    QCOMPARE(e->DesignMode()->Panel()->geometry().right(), e->width() - 1);
}

// Creates the application QtTest needs for widgets and runs the slots in the order described at
// the class.
QTEST_MAIN(TestDesignMode)
#include "test_designmode.moc"
