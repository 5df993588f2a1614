/*
 * Checks the system settings dialog TF_sys_set against a ShellFixture session. It verifies that
 * the controls carry their designed ranges and items, and that showing the dialog copies the
 * session's font size, rows per page, sort order and date set into them. It also verifies that
 * saving writes those four values to the [myset] section of the settings file and back into the
 * session. Controls are looked up by object name each time a test needs them. Messages the dialog
 * shows are read back from f.messages.
 */
#include "core/shell/settingsdialog.h"
#include "shellfixture.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>

namespace {
// Finds the dialog's controls by object name. Any control that is absent stays null, which the
// first test checks before the others rely on them.
struct Controls {
    QSpinBox* fontSize;
    QSpinBox* perPage;
    QComboBox* sort;
    QComboBox* dateSet;
    QPushButton* save;
    explicit Controls(QWidget* d)
        : fontSize(d->findChild<QSpinBox*>("Spin_fontsize")), perPage(d->findChild<QSpinBox*>("Spin_perpage")),
          sort(d->findChild<QComboBox*>("box_sort")), dateSet(d->findChild<QComboBox*>("box_dateset")),
          save(d->findChild<QPushButton*>("ColorSpeedButton1"))
    {
    }
};

// The message a successful save shows. Tests compare against it to tell success from the failure
// text.
const QString kSaved = QStringLiteral("设置成功，重新打开软件后生效！");
} // namespace

class TestSettingsDialog : public QObject {
    Q_OBJECT
private slots:
    void controlsOfferTheirRangesAndItems();
    void showingFillsTheControlsFromTheSession_data();
    void showingFillsTheControlsFromTheSession();
    void savingUnchangedWritesAllFourKeys();
    void savingChangedValuesUpdatesSessionAndFile();
    void aTooSmallRowCountIsClampedAndSavedClamped();
    void aFailedWriteIsReportedAsAFailure();
    void dialogIsScaledLikeEveryDialog();
};

void TestSettingsDialog::controlsOfferTheirRangesAndItems()
{
    ShellFixture f;
    TF_sys_set d(*f.data);
    Controls c(&d);
    QVERIFY(c.fontSize && c.perPage && c.sort && c.dateSet && c.save);
    QCOMPARE(d.windowTitle(), QStringLiteral("系统常用设置"));
    QCOMPARE(c.fontSize->minimum(), 8);
    QCOMPARE(c.fontSize->maximum(), 100);
    QCOMPARE(c.perPage->minimum(), 10);
    QCOMPARE(c.perPage->maximum(), 99);
    QCOMPARE(c.sort->count(), 2);
    QCOMPARE(c.sort->itemText(0), QStringLiteral("按日期倒序显示记账"));
    QCOMPARE(c.sort->itemText(1), QStringLiteral("按日期正序显示记账"));
    QCOMPARE(c.dateSet->count(), 4);
    QCOMPARE(c.dateSet->itemText(0), QStringLiteral("最近10天的记账"));
    QCOMPARE(c.dateSet->itemText(3), QStringLiteral("当前本月的记账"));
    QCOMPARE(c.save->text(), QStringLiteral("保存设置"));
}

void TestSettingsDialog::showingFillsTheControlsFromTheSession_data()
{
    QTest::addColumn<QString>("perPage");
    QTest::addColumn<int>("shownPerPage");
    QTest::addRow("a number") << "35" << 35;
    QTest::addRow("blanks around it") << " 40 " << 40;
    // The designed value is 20, the same rows-per-page value an unchanged save writes back. Text
    // that is not a number leaves it untouched instead of setting 0.
    QTest::addRow("not a number: the designed value stays") << "abc" << 20;
    QTest::addRow("empty: the designed value stays") << "" << 20;
    // Out-of-range text is clamped by the spin box: 5 shows as its minimum 10, and 500 as its
    // maximum 99.
    QTest::addRow("below the range") << "5" << 10;
    QTest::addRow("above the range") << "500" << 99;
}

void TestSettingsDialog::showingFillsTheControlsFromTheSession()
{
    QFETCH(QString, perPage);
    QFETCH(int, shownPerPage);
    ShellFixture f;
    f.data->Sys().PerPage = perPage;
    f.data->Sys().FontSize = 30;
    f.data->Sys().SortOrder = 1;
    f.data->Sys().DateSet = 3;
    TF_sys_set d(*f.data);
    // The controls are filled when the dialog is shown, so their values are read only after
    // show().
    d.show();
    Controls c(&d);
    QCOMPARE(c.perPage->value(), shownPerPage);
    QCOMPARE(c.fontSize->value(), 30);
    QCOMPARE(c.sort->currentIndex(), 1);
    QCOMPARE(c.dateSet->currentIndex(), 3);
    QVERIFY(f.messages.isEmpty());
}

void TestSettingsDialog::savingUnchangedWritesAllFourKeys()
{
    ShellFixture f;
    // No settings file exists yet, so every key read afterwards must have been written by this one
    // save.
    QVERIFY(!QFile::exists(f.iniPath()));
    TF_sys_set d(*f.data);
    d.show();
    QTest::mouseClick(Controls(&d).save, Qt::LeftButton);
    QCOMPARE(f.messages, QStringList{kSaved});
    // With nothing changed, the saved values are the session defaults: font size 28, 20 rows, the
    // first date set and the first sort order.
    QCOMPARE(f.iniValue("myset", "fontsize"), QStringLiteral("28"));
    QCOMPARE(f.iniValue("myset", "perpage"), QStringLiteral("20"));
    QCOMPARE(f.iniValue("myset", "dateset"), QStringLiteral("0"));
    QCOMPARE(f.iniValue("myset", "sort"), QStringLiteral("0"));
    QVERIFY(d.isVisible());  // the dialog stays open
}

void TestSettingsDialog::savingChangedValuesUpdatesSessionAndFile()
{
    ShellFixture f;
    TF_sys_set d(*f.data);
    d.show();
    Controls c(&d);
    c.fontSize->setValue(32);
    c.perPage->setValue(50);
    c.sort->setCurrentIndex(1);
    c.dateSet->setCurrentIndex(2);
    // SaveSettings returns true on success. It is called directly here instead of through the
    // button.
    QVERIFY(d.SaveSettings());
    QCOMPARE(f.data->Sys().FontSize, 32);
    QCOMPARE(f.data->Sys().PerPage, QStringLiteral("50"));
    QCOMPARE(f.data->Sys().SortOrder, 1);
    QCOMPARE(f.data->Sys().DateSet, 2);
    // Another start reads what was saved.
    Tf_data again(f.dir.path());
    QCOMPARE(again.Sys().FontSize, 32);
    QCOMPARE(again.Sys().PerPage, QStringLiteral("50"));
    QCOMPARE(again.Sys().SortOrder, 1);
    QCOMPARE(again.Sys().DateSet, 2);
}

void TestSettingsDialog::aTooSmallRowCountIsClampedAndSavedClamped()
{
    ShellFixture f;
    // Writes the raw text 5 straight to the file. The fresh Tf_data below keeps it as 5, so
    // clamping happens only in the dialog.
    QVERIFY(f.data->iniWriteString("myset", "perpage", "5"));
    Tf_data reread(f.dir.path());
    QCOMPARE(reread.Sys().PerPage, QStringLiteral("5"));
    TF_sys_set d(reread);
    d.show();
    // 5 is below the spin box minimum, so the control shows 10. Saving then stores that 10 in both
    // the file and the session.
    QCOMPARE(Controls(&d).perPage->value(), 10);
    QVERIFY(d.SaveSettings());
    QCOMPARE(reread.iniReadString("myset", "perpage"), QStringLiteral("10"));
    QCOMPARE(reread.Sys().PerPage, QStringLiteral("10"));
}

void TestSettingsDialog::aFailedWriteIsReportedAsAFailure()
{
    ShellFixture f;
    // The settings file lives in a folder that does not exist: nothing can be written.
    Tf_data unwritable(f.dir.filePath(QStringLiteral("no/such/folder")));
    TF_sys_set d(unwritable);
    d.show();
    // The write fails, so SaveSettings returns false and shows exactly one message: the failure
    // text, naming the file path it tried.
    QVERIFY(!d.SaveSettings());
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages[0] != kSaved);
    QCOMPARE(f.messages[0], d.SaveFailedText());
    QVERIFY(f.messages[0].contains(QStringLiteral("no/such/folder/velmora.ini")));
}

void TestSettingsDialog::dialogIsScaledLikeEveryDialog()
{
    ShellFixture f;
    f.data->SetUiScale(0.75);
    TF_sys_set d(*f.data);
    // 468 by 521 at scale 0.75 gives 351 by 390.75, which becomes 391.
    QCOMPARE(d.size(), QSize(351, 391));  // 468 x 521 x 0.75, halves to even
    QVERIFY(d.windowFlags() & Qt::FramelessWindowHint);
}

QTEST_MAIN(TestSettingsDialog)
#include "test_shell_settingsdialog.moc"
