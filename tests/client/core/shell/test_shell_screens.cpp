/*
 * Tests that the shell's windows, account dialogs and message boxes show their texts whole at
 * several screen sizes and UI scales. Each test builds a ShellFixture and constructs the windows
 * on its data object. Canned JSON replies are handed straight to the windows' reply handlers. The
 * testsupport helpers then report any clipped or overlapping texts, and for the account dialogs
 * any text not in the form's font. Message boxes are also checked for button captions, pixel font
 * sizes and icon size. Pictures are written only when VELMORA_SHOT_DIR is set.
 */
#include "core/accounts/accountdialogs.h"
#include "core/accounts/subusers.h"
#include "core/msgboxwindow.h"
#include "core/shell/calculator.h"
#include "core/shell/mainwindow.h"
#include "core/shell/mobiledialog.h"
#include "core/shell/settingsdialog.h"
#include "core/shell/updateprompt.h"
#include "core/shell/welcomepage.h"
#include "core/ui/sidebar.h"
#include "screencheck.h"
#include "testsupport.h"

#include <QApplication>
#include "shellfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QStyle>
#include <QTableView>

namespace {
using testsupport::cutTexts;
using testsupport::overlappingTexts;

// Canned reply for the welcome page: four help links with different colours, font offsets and
// boldness, one with an empty URL and one with ishang set, so that inactive links and own-line
// links are laid out too.
QString welcomeLinks()
{
    return QStringLiteral(
        "{\"ret\":200,\"msg\":\"ok\",\"data\":{\"code\":200,\"msg\":\"ok\",\"help\":["
        "{\"atitle\":\"开单\",\"aurl\":\"https://example.com/a\",\"acolor\":\"13395456\",\"fontjia\":2,\"isbold\":true,\"ishang\":false},"
        "{\"atitle\":\"手机版下载\",\"aurl\":\"https://example.com/b\",\"acolor\":\"255\",\"fontjia\":0,\"isbold\":false,\"ishang\":false},"
        "{\"atitle\":\"客服中心\",\"aurl\":\"\",\"acolor\":\"4539717\",\"fontjia\":-2,\"isbold\":false,\"ishang\":true},"
        "{\"atitle\":\"软件升级\",\"aurl\":\"https://example.com/c\",\"acolor\":\"32768\",\"fontjia\":0,\"isbold\":false,\"ishang\":false}]}}");
}

// Writes a PNG of the widget into VELMORA_SHOT_DIR; when the variable is unset or empty nothing is
// written, so ordinary runs leave no files behind. A failed save is recorded as a test failure,
// but QVERIFY returns only from this helper.
void save(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELMORA_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// Shows a window, checks that its texts are whole, in the form's font and apart, and keeps a picture.
void checkWindow(QWidget* w, const QString& name, bool fontCheck = true)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // A desktop hands its font settings to the program once a window is shown (X11 does): what
    // has no font of its own goes back to the application's then.
    const QFont app = QApplication::font();
    QApplication::setFont(QFont(app.family(), 9));
    QApplication::setFont(app);
    // The short wait lets the font change events be handled before any text is measured.
    QTest::qWait(20);
    QVERIFY2(cutTexts(w).isEmpty(), qPrintable(name + ":\n" + cutTexts(w).join("\n")));
    QVERIFY2(overlappingTexts(w).isEmpty(), qPrintable(name + ":\n" + overlappingTexts(w).join("\n")));
    if (fontCheck) {
        // Expected pixel size of form text is the message-box look's font size times its scale,
        // passed through RoundHalfEven; for example 9 × 1.25 = 11.25 gives 11.
        const int formPixels = RoundHalfEven(msgbox::CurrentLook().fontSize * msgbox::CurrentLook().scale);
        const QStringList wrong = testsupport::wrongFonts(w, UiFontFamily(), formPixels);
        QVERIFY2(wrong.isEmpty(), qPrintable(name + ":\n" + wrong.join("\n")));
    }
    // The picture is named after the window and the data row, for example "signup-1920x1080".
    save(w, name + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()));
}

// Canned rights list for the sub-user editor; one entry appears twice, so repeated captions are
// laid out as well.
const char kRights[] =
    R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":["新增单据","（保留）","删除单据","（保留）","Excel数据导入"]}})";
// Canned user list: each sauth holds positions in kRights whose names match that user's xauths,
// for example "0,2" against entries 0 and 2.
const char kUsers[] =
    R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":[)"
    R"({"id":5,"suser":"wangwu01","sname":"王五","sauth":"0,2","xauths":"[新增单据][删除单据]"},)"
    R"({"id":6,"suser":"lisi2024","sname":"李四","sauth":"4","xauths":"[Excel数据导入]"}]}})";
} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void windowsShowTheirTextsUncut_data();
    void windowsShowTheirTextsUncut();
    // Reuses the screen-size rows, so the account dialogs run at the same three sizes.
    void accountDialogsShowTheirTextsWhole_data() { windowsShowTheirTextsUncut_data(); }
    void accountDialogsShowTheirTextsWhole();
    void messageBoxesSpeakChineseInTheProgramFont_data();
    void messageBoxesSpeakChineseInTheProgramFont();
};

// Each row is a separate run with its own fixture built for that screen size.
void TestScreens::windowsShowTheirTextsUncut_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("screenHeight");
    QTest::addRow("1920x1080") << 1920 << 1080;
    QTest::addRow("2560x1440") << 2560 << 1440;
    QTest::addRow("3840x2160") << 3840 << 2160;
}

void TestScreens::windowsShowTheirTextsUncut()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    ShellFixture f(screenWidth, screenHeight);
    f.data->Sys().SetRightsText(QStringLiteral("99"));
    const QString tag = QString::fromLatin1(QTest::currentDataTag());

    TF_main w(*f.data);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The main window opens on the welcome page. Handing it the canned reply fills the link panel
    // before texts are checked, and a failed cast stops the test here.
    auto* page = qobject_cast<TF_welcom*>(w.CurrentPage());
    QVERIFY(page);
    page->HandleReply(welcomeLinks());
    // Gives the page time to lay out the new links.
    QTest::qWait(50);
    QVERIFY2(cutTexts(&w).isEmpty(), qPrintable(cutTexts(&w).join("\n")));
    save(&w, QStringLiteral("main-") + tag);
    // The left bar: its header and items each in a band with room above and below its text,
    // every band inside the bar, the bar above the user's name.
    auto* bar = w.findChild<SideBar*>(QStringLiteral("bar_left"));
    QVERIFY(bar);
    const int line = QFontMetrics(bar->font()).height();
    // Each side-bar band must be at least 4 px taller than a line of its font; for example, a 17
    // px line needs bands of 21 px or more.
    QVERIFY2(bar->ItemHeight() >= line + 4, qPrintable(QStringLiteral("%1 px bands for %2 px text").arg(bar->ItemHeight()).arg(line)));
    for (int i = 0; i < bar->ItemCount(); ++i)
        QVERIFY2(bar->rect().contains(bar->ItemRect(i)), qPrintable(bar->ItemCaption(i)));
    auto* name = w.findChild<QLabel*>(QStringLiteral("lab_fname"));
    QVERIFY(name);
    // The bar's bottom edge, mapped into window coordinates, must not lie below the top of the
    // name label.
    QVERIFY(bar->mapTo(&w, QPoint(0, bar->height())).y() <= name->mapTo(&w, QPoint(0, 0)).y());

    TF_sys_set settings(*f.data);
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    // The settings dialog has a fixed size of 468 × 521 design pixels times the UI scale; at 1.5
    // that is 702 × 782, since 781.5 rounds half to even.
    QCOMPARE(settings.size(), QSize(RoundHalfEven(468 * f.data->UiScale()), RoundHalfEven(521 * f.data->UiScale())));
    QVERIFY2(cutTexts(&settings).isEmpty(), qPrintable(cutTexts(&settings).join("\n")));
    save(&settings, QStringLiteral("settings-") + tag);

    // Multi-line version notes give the update prompt a wrapped message to lay out next to the
    // forced-update confirm caption.
    f.data->Sys().VerMsg = QStringLiteral("1. 新增手机版下载\n2. 修复软件升级");
    TF_up prompt(*f.data);
    prompt.SetConfirmCaption(TF_up::ForcedCaption());
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QVERIFY2(cutTexts(&prompt).isEmpty(), qPrintable(cutTexts(&prompt).join("\n")));
    save(&prompt, QStringLiteral("update-") + tag);

    TF_oshouji mobile(*f.data);
    mobile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mobile));
    QVERIFY2(cutTexts(&mobile).isEmpty(), qPrintable(cutTexts(&mobile).join("\n")));
    save(&mobile, QStringLiteral("mobile-") + tag);

    TCalculatorDialog calculator(*f.data);
    calculator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calculator));
    QVERIFY2(cutTexts(&calculator).isEmpty(), qPrintable(cutTexts(&calculator).join("\n")));
    save(&calculator, QStringLiteral("calculator-") + tag);
}

// Every dialog is checked through checkWindow. Because a failed QVERIFY there only leaves the
// helper, the test checks currentTestFailed itself and stops at the first failing dialog.
void TestScreens::accountDialogsShowTheirTextsWhole()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    ShellFixture f(screenWidth, screenHeight);
    f.data->Sys().SetRightsText(QStringLiteral("99"));
    // The email and the service contact entries give the dialogs that show them real text to lay
    // out.
    f.data->Sys().Email = QStringLiteral("zhangsan@example.com");
    f.data->iniWriteString(QStringLiteral("kefu"), QStringLiteral("qq"), QStringLiteral("8008208820"));
    f.data->iniWriteString(QStringLiteral("kefu"), QStringLiteral("mail"), QStringLiteral("service@example.com"));
    // Scales the UI by screen width against 2560: 1920 gives 0.75 and 3840 gives 1.5.
    f.data->SetUiScale(screenWidth / 2560.0);

    TF_sys_reg signUp(*f.data);
    checkWindow(&signUp, QStringLiteral("signup"));
    if (QTest::currentTestFailed())
        return;
    TF_sys_lost recovery(*f.data);
    if (QTest::currentTestFailed())
        return;
    checkWindow(&recovery, QStringLiteral("recovery"));
    TF_sys_pwd change(*f.data);
    if (QTest::currentTestFailed())
        return;
    checkWindow(&change, QStringLiteral("password"));
    TF_okefu service(*f.data);
    if (QTest::currentTestFailed())
        return;
    checkWindow(&service, QStringLiteral("service"));
    // The rights reply arrives before the editor is shown, so the list of rights is part of the
    // checked layout.
    TF_system_add editor(*f.data, "0");
    editor.AuthsReceived(QString::fromUtf8(kRights));
    if (QTest::currentTestFailed())
        return;
    checkWindow(&editor, QStringLiteral("subuser-editor"));
    TF_system_son list(*f.data);
    // The list is checked empty and again after the users arrive; both pictures share a name, so
    // the second overwrites the first.
    checkWindow(&list, QStringLiteral("subuser-list"));
    list.UsersReceived(QString::fromUtf8(kUsers));
    checkWindow(&list, QStringLiteral("subuser-list"));
}

void TestScreens::messageBoxesSpeakChineseInTheProgramFont_data()
{
    // The shared rows supply the "scale" column fetched below.
    testsupport::addScaleRows();
}

void TestScreens::messageBoxesSpeakChineseInTheProgramFont()
{
    QFETCH(double, scale);
    ShellFixture f;
    f.data->SetUiScale(scale);
    QVERIFY(msgbox::LoadStandardTranslations());
    // Expected pixel size: the system font size times the row's scale, rounded half to even.
    const int fontSize = RoundHalfEven(f.data->Sys().FontSize * scale);

    // One message-box kind and the button captions it must show.
    struct Case {
        msgbox::Kind kind;
        QStringList buttons;
    };
    // Info and Warning boxes expect one button; the Question box expects two.
    const QList<Case> cases{{msgbox::Kind::Info, {QStringLiteral("确定")}},
                            {msgbox::Kind::Warning, {QStringLiteral("确定")}},
                            {msgbox::Kind::Question, {QStringLiteral("确定"), QStringLiteral("取消")}}};
    for (const Case& c : cases) {
        std::unique_ptr<QMessageBox> box(msgbox::Build(QStringLiteral("设置成功，重新打开软件后生效！"), c.kind));
        QStringList texts;
        for (QAbstractButton* b : box->buttons()) {
            texts << b->text();
            QCOMPARE(b->font().pixelSize(), fontSize);
        }
        // Both lists are sorted, so the buttons' order in the box does not matter.
        texts.sort();
        QStringList expected = c.buttons;
        expected.sort();
        QCOMPARE(texts, expected);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // The icon grows with the text: a line and a half of it, not the style's 32 pixels.
        auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        QVERIFY(icon);
        // Integer maths: with a 20 px line the icon must be at least 30 px high.
        QVERIFY2(icon->pixmap().deviceIndependentSize().height() >= QFontMetrics(box->font()).height() * 3 / 2,
                 qPrintable(QStringLiteral("a %1 px icon beside %2 px text")
                                .arg(icon->pixmap().deviceIndependentSize().height())
                                .arg(QFontMetrics(box->font()).height())));
        // Question and Warning map to their own QMessageBox icons; any other kind must show
        // Information.
        QCOMPARE(box->icon(), c.kind == msgbox::Kind::Question ? QMessageBox::Question
                             : c.kind == msgbox::Kind::Warning ? QMessageBox::Warning
                                                               : QMessageBox::Information);
        // Every non-empty label must use the program's pixel size and fit its box. A wrapped label
        // needs its height-for-width within its height; any other label needs its text advance
        // within its width.
        for (QLabel* l : box->findChildren<QLabel*>()) {
            if (l->text().isEmpty())
                continue;
            QCOMPARE(l->font().pixelSize(), fontSize);
            if (l->wordWrap())
                QVERIFY2(l->heightForWidth(l->width()) <= l->height(), qPrintable(l->text()));
            else
                QVERIFY2(QFontMetrics(l->font()).horizontalAdvance(l->text()) <= l->width(), qPrintable(l->text()));
        }
        // Only the Question box is saved, giving one picture per scale row.
        if (c.kind == msgbox::Kind::Question)
            save(box.get(), QStringLiteral("msgbox-") + QString::fromLatin1(QTest::currentDataTag()));
    }
    // Over a window that styles its own controls (the settings dialog, a list page) the box's
    // buttons keep the program's font as well.
    TF_sys_set styled(*f.data);
    styled.show();
    QVERIFY(QTest::qWaitForWindowExposed(&styled));
    // The box is parented to the styled dialog, so any style the dialog applies could reach the
    // box's children.
    std::unique_ptr<QMessageBox> over(msgbox::Build(QStringLiteral("是否确认删除所选记录？"), msgbox::Kind::Question, &styled));
    over->show();
    QVERIFY(QTest::qWaitForWindowExposed(over.get()));
    for (QAbstractButton* b : over->buttons())
        QCOMPARE(b->font().pixelSize(), fontSize);
    for (QLabel* l : over->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            QCOMPARE(l->font().pixelSize(), fontSize);
    // The standard buttons Yes/No of Qt's own dialogs speak Chinese as well.
    QMessageBox yesNo(QMessageBox::Question, QStringLiteral("Corbane"), QStringLiteral("是否删除？"),
                      QMessageBox::Yes | QMessageBox::No);
    // Qt's own texts carry their keyboard mnemonic: "是(&Y)", "否(&N)".
    QVERIFY(yesNo.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")));
    QVERIFY(yesNo.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
}

// Builds main: it creates the application object and runs every TestScreens slot along with its
// data rows.
QTEST_MAIN(TestScreens)
#include "test_shell_screens.moc"
