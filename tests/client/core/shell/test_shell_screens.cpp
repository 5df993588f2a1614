#include "core/shell/calculator.h"
#include "core/shell/mainwindow.h"
#include "core/shell/mobiledialog.h"
#include "core/shell/settingsdialog.h"
#include "core/shell/updateprompt.h"
#include "core/shell/welcomepage.h"
#include "shellfixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QSpinBox>

namespace {
// Texts that the window draws must fit the controls they are drawn in.
QStringList cutTexts(QWidget* root)
{
    QStringList cut;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->objectName().isEmpty() || w->objectName().startsWith("qt_"))
            continue;
        const QFontMetrics fm(w->font());
        QString text;
        int room = w->width();
        int roomHeight = w->height();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (l->text().isEmpty() || !l->pixmap().isNull())
                continue;
            if (l->wordWrap()) {
                if (l->heightForWidth(l->width()) > l->height())
                    cut << QStringLiteral("%1 needs %2 lines' height %3, has %4")
                               .arg(w->objectName())
                               .arg(l->heightForWidth(l->width()) / fm.lineSpacing())
                               .arg(l->heightForWidth(l->width()))
                               .arg(l->height());
                continue;
            }
            text = l->text();
            const QMargins m = l->contentsMargins();
            room -= m.left() + m.right();
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            room -= 8;
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            text = c->currentText();
            room -= 30;  // the arrow
        } else {
            continue;
        }
        if (text.isEmpty())
            continue;
        if (fm.horizontalAdvance(text) > room || fm.ascent() + fm.descent() > roomHeight + 12)
            cut << QStringLiteral("%1 \"%2\" needs %3x%4, has %5x%6")
                       .arg(w->objectName(), text)
                       .arg(fm.horizontalAdvance(text))
                       .arg(fm.height())
                       .arg(room)
                       .arg(roomHeight);
    }
    return cut;
}

QString welcomeLinks()
{
    return QStringLiteral(
        "{\"ret\":200,\"msg\":\"ok\",\"data\":{\"code\":200,\"msg\":\"ok\",\"help\":["
        "{\"atitle\":\"开单\",\"aurl\":\"https://example.com/a\",\"acolor\":\"13395456\",\"fontjia\":2,\"isbold\":true,\"ishang\":false},"
        "{\"atitle\":\"手机版下载\",\"aurl\":\"https://example.com/b\",\"acolor\":\"255\",\"fontjia\":0,\"isbold\":false,\"ishang\":false},"
        "{\"atitle\":\"客服中心\",\"aurl\":\"\",\"acolor\":\"4539717\",\"fontjia\":-2,\"isbold\":false,\"ishang\":true},"
        "{\"atitle\":\"软件升级\",\"aurl\":\"https://example.com/c\",\"acolor\":\"32768\",\"fontjia\":0,\"isbold\":false,\"ishang\":false}]}}");
}

void save(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("VELMORA_SHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}
} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void windowsShowTheirTextsUncut_data();
    void windowsShowTheirTextsUncut();
};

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
    SysMain->SetRightsText(QStringLiteral("99"));
    const QString tag = QString::fromLatin1(QTest::currentDataTag());

    TF_main w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* page = qobject_cast<TF_welcom*>(w.CurrentPage());
    QVERIFY(page);
    page->HandleReply(welcomeLinks());
    QTest::qWait(50);
    QVERIFY2(cutTexts(&w).isEmpty(), qPrintable(cutTexts(&w).join("\n")));
    save(&w, QStringLiteral("main-") + tag);

    TF_sys_set settings;
    settings.show();
    QVERIFY(QTest::qWaitForWindowExposed(&settings));
    QCOMPARE(settings.size(), QSize(RoundHalfEven(468 * UiScale), RoundHalfEven(521 * UiScale)));
    QVERIFY2(cutTexts(&settings).isEmpty(), qPrintable(cutTexts(&settings).join("\n")));
    save(&settings, QStringLiteral("settings-") + tag);

    SysMain->VerMsg = QStringLiteral("1. 新增手机版下载\n2. 修复软件升级");
    TF_up prompt;
    prompt.SetConfirmCaption(TF_up::ForcedCaption());
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QVERIFY2(cutTexts(&prompt).isEmpty(), qPrintable(cutTexts(&prompt).join("\n")));
    save(&prompt, QStringLiteral("update-") + tag);

    TF_oshouji mobile;
    mobile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mobile));
    QVERIFY2(cutTexts(&mobile).isEmpty(), qPrintable(cutTexts(&mobile).join("\n")));
    save(&mobile, QStringLiteral("mobile-") + tag);

    TCalculatorDialog calculator;
    calculator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&calculator));
    QVERIFY2(cutTexts(&calculator).isEmpty(), qPrintable(cutTexts(&calculator).join("\n")));
    save(&calculator, QStringLiteral("calculator-") + tag);
}

QTEST_MAIN(TestScreens)
#include "test_shell_screens.moc"
