// The document windows as a user reads them at the scales 0.75, 1.0 and 1.5: the editors with
// their grids and choice grids, the import window, the lists, the statistics pages and the
// gallery. Every text whole, in its form's font, and apart from the others.
#include "core/shell/mainwindow.h"
#include "core/msgboxwindow.h"
#include "core/ui/formresizer.h"
#include "documents/editors/editone.h"
#include "documents/editors/edittwo.h"
#include "documents/editors/fieldpanel.h"
#include "documents/excel/oneimport.h"
#include "documents/gallery/moblist.h"
#include "documents/lists/detailgrid.h"
#include "documents/lists/listpage.h"
#include "documents/statistics/statpage.h"
#include "documents/statistics/statchart.h"
#include "clientrequests.h"
#include "screencheck.h"
#include "shellfixture.h"
#include "templatefixture.h"

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QStyleOptionComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTreeView>
#include <QLabel>
#include <QMenu>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>

namespace {
// The interface font at the display scale, as the session made it the program's look.
int formPixels() { return RoundHalfEven(msgbox::CurrentLook().fontSize * msgbox::CurrentLook().scale); }

// Shows a window and reports what a user could not read on it; keeps a picture under VELMORA_SHOTS.
QString readWindow(QWidget* w, const QString& name, int step = 2)
{
    if (!w->isVisible()) {
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return name + QStringLiteral(": never shown");
    }
    // A desktop hands its font settings to the program once a window is shown (X11 does): what
    // has no font of its own goes back to the application's then.
    const QFont app = QApplication::font();
    QApplication::setFont(QFont(app.family(), 9));
    QApplication::setFont(app);
    QTest::qWait(20);
    testsupport::saveShot(w, name + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()));
    // Smaller texts stay in their designed proportion to the form's texts.
    return testsupport::screenFaults(w, name, UiFontFamily(), formPixels(), RoundHalfEven(step * qMax(1.0, msgbox::CurrentLook().scale)));
}

// Words a user reads on a dialog's labels and buttons that are English (no Chinese in them).
QString englishTexts(QWidget* w, const QString& name)
{
    QStringList english;
    auto check = [&](QWidget* c, QString text) {
        text.remove(QLatin1Char('&'));
        if (!c->isVisibleTo(w) || text.isEmpty())
            return;
        bool letters = false;
        for (const QChar ch : text) {
            if (ch.script() == QChar::Script_Han)
                return;
            letters = letters || (ch.isLetter() && ch.unicode() < 0x80);
        }
        if (letters)
            english << QStringLiteral("\"%1\"").arg(text);
    };
    for (auto* l : w->findChildren<QLabel*>())
        check(l, l->text());
    for (auto* b : w->findChildren<QAbstractButton*>())
        check(b, b->text());
    if (english.isEmpty())
        return {};
    return name + QStringLiteral(": English texts ") + english.join(QStringLiteral(", "));
}

// The main window of an administrator working in the module "m1", shown.
bool showAdministratorMain(Tf_data& session, TF_main& main)
{
    session.Sys().SetRightsText(QStringLiteral("99"));
    session.Sys().ModuleId = QStringLiteral("m1");
    main.show();
    return QTest::qWaitForWindowExposed(&main);
}

// The two-part list "销售订单" in an administrator's main window, shown.
TDocumentList* showTwoPartList(Tf_data& session, TF_main& main)
{
    if (!showAdministratorMain(session, main))
        return nullptr;
    main.ShowPage([](Tf_data& s, QWidget* p) { return new TF_edittwolist(s, p); }, QStringLiteral("销售订单"));
    return qobject_cast<TDocumentList*>(main.CurrentPage());
}

// The two-part statistics page of the module "m2" in an administrator's main window, shown.
StatPage* showTwoPartStatistics(Tf_data& session, TF_main& main)
{
    if (!showAdministratorMain(session, main))
        return nullptr;
    session.Sys().ModuleId = QStringLiteral("m2");
    main.ShowPage([](Tf_data& s, QWidget* p) { return new TF_edittwotj(s, p); }, QStringLiteral("统计"));
    return qobject_cast<StatPage*>(main.CurrentPage());
}

// A window reads well, and nothing of it runs out of the area that shows it.
QString readWhole(QWidget* w, const QString& name, int step = 2)
{
    QString faults = readWindow(w, name, step);
    const QStringList clipped = testsupport::clippedTexts(w);
    if (!clipped.isEmpty())
        faults += (faults.isEmpty() ? name + QStringLiteral(":") : QString()) + QStringLiteral("\n  ") + clipped.join(QStringLiteral("\n  "));
    return faults;
}

// A choice grid reads well and shows its values whole.
QString readChoices(QTableView* grid, const QString& name)
{
    QString faults = testsupport::screenFaults(grid, name, UiFontFamily(), formPixels());
    const QStringList elided = testsupport::elidedCells(grid);
    if (!elided.isEmpty())
        faults += (faults.isEmpty() ? name + QStringLiteral(":") : QString()) + QStringLiteral("\n  ") + elided.join(QStringLiteral("\n  "));
    return faults;
}

const char kHeadChoices[] = R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","xkey":"f2^f4","items":[)"
                            R"({"f2":"北京市海淀区甲公司","f4":"北京"},{"f2":"乙公司","f4":"上海"}]}})";
const char kLineChoices[] = R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","xkey":"txt1^txt3","items":[)"
                            R"({"txt1":"红富士苹果","txt3":"2.5"},{"txt1":"香梨","txt3":"3"}]}})";
} // namespace

class TestDocumentScreens : public QObject {
    Q_OBJECT
private slots:
    void screens_data();
    void editorsReadWell_data() { screens_data(); }
    void editorsReadWell();
    void pagesReadWell_data() { screens_data(); }
    void pagesReadWell();
    void standardDialogsReadWell_data() { screens_data(); }
    void standardDialogsReadWell();
    void listCellsStayWholeWhenTheWindowGrows_data() { screens_data(); }
    void listCellsStayWholeWhenTheWindowGrows();
    void statisticsMenuShowsItsCaptionsWhole_data() { screens_data(); }
    void statisticsMenuShowsItsCaptionsWhole();
    void statisticsReadWellWhenTheWindowGrows_data() { screens_data(); }
    void statisticsReadWellWhenTheWindowGrows();
    void listColumnsTakeTheWidthOfTheirValues_data() { screens_data(); }
    void listColumnsTakeTheWidthOfTheirValues();
    void chartValuesStayApartAtManyBars_data() { screens_data(); }
    void chartValuesStayApartAtManyBars();
};

void TestDocumentScreens::screens_data()
{
    QTest::addColumn<int>("screenWidth");
    QTest::addColumn<int>("screenHeight");
    QTest::addRow("0.75") << 1920 << 1080;
    QTest::addRow("1.0") << 2560 << 1440;
    QTest::addRow("1.5") << 3840 << 2160;
}

void TestDocumentScreens::editorsReadWell()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    ShellFixture f(screenWidth, screenHeight);
    f.data->SetUiScale(screenWidth / 2560.0);
    f.data->Sys().ModuleId = QStringLiteral("m1");
    f.data->Sys().SetRightsText(QStringLiteral("99"));
    QStringList faults;

    // The editors as a new module shows them: the built-in layout, scaled with the window.
    Tf_editone one(*f.data);
    testsupport::waitForRequests();
    one.Field("f2")->setText(QStringLiteral("甲公司"));
    one.Field("f4")->setText(QStringLiteral("北京"));
    faults << readWhole(&one, QStringLiteral("editone"));

    f.data->Sys().ModuleId = QStringLiteral("m2");
    Tf_edittwo two(*f.data);
    testsupport::waitForRequests();
    const QStringList names{QStringLiteral("红富士苹果"), QStringLiteral("香梨"), QStringLiteral("赣南脐橙")};
    for (int r = 0; r < names.size(); ++r) {
        two.CellTyped(r, 0, names[r]);
        two.CellTyped(r, 1, QString::number(r + 2));
        two.CellTyped(r, 2, QStringLiteral("2.5"));
    }
    faults << readWhole(&two, QStringLiteral("edittwo"));

    // With a module's own layout, filled, and its choice grids open under a field and a cell.
    // The layout is one a user made at the designed scale, with room for every field.
    Json one_ = fixture::moduleOne();
    one_["mheight"] = 840;
    Tf_editone laidOut(*f.data);
    testsupport::waitForRequests();
    laidOut.ApplyTemplate(QString::fromStdString(fixture::envelope(one_)));
    laidOut.Field("f2")->setText(QStringLiteral("甲公司"));
    laidOut.Field("f21")->setText(QStringLiteral("送货上门"));
    faults << readWhole(&laidOut, QStringLiteral("editone-layout"));
    laidOut.QueryHeadChoices(laidOut.Field("f2"));
    laidOut.HeadChoicesReceived(QString::fromUtf8(kHeadChoices));
    QVERIFY(laidOut.HeadChoiceGrid()->isVisible());
    faults << readChoices(laidOut.HeadChoiceGrid(), QStringLiteral("editone-choices"));
    testsupport::saveShot(&laidOut, QStringLiteral("editone-choices-") + QString::fromLatin1(QTest::currentDataTag()));

    Tf_edittwo lines(*f.data);
    testsupport::waitForRequests();
    lines.ApplyTemplate(QString::fromStdString(fixture::envelope(fixture::moduleTwo())));
    for (int r = 0; r < names.size(); ++r) {
        lines.CellTyped(r, 0, names[r]);
        lines.CellTyped(r, 1, QString::number(r + 2));
        lines.CellTyped(r, 2, QStringLiteral("2.5"));
    }
    faults << readWhole(&lines, QStringLiteral("edittwo-layout"));
    lines.QueryLineChoices(0, 3);
    lines.LineChoicesReceived(QString::fromUtf8(kLineChoices));
    QVERIFY(lines.LineChoiceGrid()->isVisible());
    faults << testsupport::screenFaults(lines.LineGrid(), QStringLiteral("edittwo-lines"), UiFontFamily(), formPixels())
           << readChoices(lines.LineChoiceGrid(), QStringLiteral("edittwo-choices"));
    testsupport::saveShot(&lines, QStringLiteral("edittwo-choices-") + QString::fromLatin1(QTest::currentDataTag()));

    faults.removeAll(QString());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The keyword box's trailing mark ("…" or the search glass) is drawn as large as the box's text,
// not at the style's 16 pixels.
static QString keywordMarkFault(QWidget* page, const QString& where)
{
    auto* edit = page->findChild<QLineEdit*>(QStringLiteral("Edt_key"));
    if (!edit)
        return where + QStringLiteral(": no keyword box");
    const auto buttons = edit->findChildren<QToolButton*>();
    const int text = QFontMetrics(edit->font()).height();
    for (QToolButton* b : buttons)
        if (b->isVisible() && b->height() < text * 6 / 10)
            return QStringLiteral("%1: a %2 px keyword mark beside %3 px text").arg(where).arg(b->height()).arg(text);
    return {};
}

void TestDocumentScreens::pagesReadWell()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    ShellFixture f(screenWidth, screenHeight);
    TF_main main(*f.data);
    QVERIFY(showAdministratorMain(*f.data, main));
    QStringList faults;

    // The import window takes the size of the main window's page area, as the program opens it.
    {
        TF_editoneimp import(*f.data);
        Json module = fixture::moduleOne();
        module["mjson"]["f2"]["caption"] = "费用类别"; // four characters, as the gallery's templates have
        import.ApplyTemplate(QString::fromStdString(fixture::envelope(module)));
        QCOMPARE(import.size(), QSize(f.data->Metrics().pageWidth, f.data->Metrics().pageHeight));
        faults << readWindow(&import, QStringLiteral("import"));
        import.show();
        QVERIFY(QTest::qWaitForWindowExposed(&import));
        const QStringList titles = testsupport::elidedCells(import.findChild<QTableView*>(QStringLiteral("dbg_danf")));
        if (!titles.isEmpty())
            faults << QStringLiteral("import:\n  ") + titles.join(QStringLiteral("\n  "));
    }

    main.ShowPage([](Tf_data& s, QWidget* p) { return new TF_editonelist(s, p); }, QStringLiteral("销售单"));
    auto* list = qobject_cast<TDocumentList*>(main.CurrentPage());
    QVERIFY(list);
    list->ApplyTemplate(QString::fromStdString(fixture::envelope(fixture::moduleOne())));
    list->PageLoaded(QStringLiteral(
        R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","page":"1","xsum":"1","xnum":"2","items":[)"
        R"({"id":"1","fno":"D0001","f1":"2026-12-01","f2":"甲公司","f3":"D0001","fname":"张三"},)"
        R"({"id":"2","fno":"D0002","f1":"2026-12-02","f2":"乙公司","f3":"D0002","fname":"李四"}]}})"));
    faults << readWhole(&main, QStringLiteral("list-one"), 8);
    faults << keywordMarkFault(list, QStringLiteral("list-one"));
    faults << testsupport::dropDownArrowFaults(list, QStringLiteral("list-one"));

    f.data->Sys().ModuleId = QStringLiteral("m2");
    main.ShowPage([](Tf_data& s, QWidget* p) { return new TF_edittwolist(s, p); }, QStringLiteral("销售订单"));
    QVERIFY(qobject_cast<TDocumentList*>(main.CurrentPage()));
    qobject_cast<TDocumentList*>(main.CurrentPage())
        ->ApplyTemplate(QString::fromStdString(fixture::envelope(fixture::moduleTwo())));
    faults << readWhole(&main, QStringLiteral("list-two"), 8);

    f.data->Sys().ModuleId = QStringLiteral("m1");
    main.ShowPage([](Tf_data& s, QWidget* p) { return new TF_editonetj(s, p); }, QStringLiteral("统计"));
    faults << readWindow(&main, QStringLiteral("statistics-one"), 8);
    faults << keywordMarkFault(main.CurrentPage(), QStringLiteral("statistics-one"));
    faults << testsupport::dropDownArrowFaults(main.CurrentPage(), QStringLiteral("statistics-one"));
    // The definition editor with its tick lists, and the advanced search; each stands over the
    // page and is read on its own.
    auto* stat = qobject_cast<StatPage*>(main.CurrentPage());
    QVERIFY(stat);
    stat->DefinitionsLoaded(QStringLiteral(R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","mjson":%1,"mselect":[]}})")
                                .arg(QString::fromStdString(fixture::moduleOne()["mjson"].dump())));
    stat->btn_mselectClick(0);
    QVERIFY(stat->Editor()->isVisible());
    testsupport::saveShot(&main, QStringLiteral("statistics-editor-") + QString::fromLatin1(QTest::currentDataTag()));
    faults << testsupport::screenFaults(stat->Editor(), QStringLiteral("statistics-editor"), UiFontFamily(), formPixels(), 8);
    stat->SpeedButton4Click();
    stat->Edt_keyButtonClick(0);
    QVERIFY(stat->AdvancedSearch()->isVisible());
    testsupport::saveShot(&main, QStringLiteral("statistics-search-") + QString::fromLatin1(QTest::currentDataTag()));
    faults << testsupport::screenFaults(stat->AdvancedSearch(), QStringLiteral("statistics-search"), UiFontFamily(), formPixels(), 8);
    stat->SpeedButton1Click();

    main.ShowPage([](Tf_data& s, QWidget* p) { return new TF_edittwotj(s, p); }, QStringLiteral("统计"));
    faults << readWindow(&main, QStringLiteral("statistics-two"), 8);

    main.ShowPage([](Tf_data& s, QWidget* p) { return new TF_moblist(s, p); }, QStringLiteral("公共模块"));
    auto* gallery = qobject_cast<TF_moblist*>(main.CurrentPage());
    QVERIFY(gallery);
    gallery->GalleryLoaded(QStringLiteral(
        R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":[)"
        R"({"mjzb":"7","mclass":"销售","mtitle":"销售单","murl":""},{"mjzb":"8","mclass":"采购","mtitle":"采购入库单","murl":""}],)"
        R"("users":[{"suser":"zhangsan"}],"fenlei":[{"mclass":"销售"},{"mclass":"采购"}]}})"));
    const QString galleryFaults = readWindow(&main, QStringLiteral("gallery"), 8);
    QVERIFY2(galleryFaults.isEmpty(), qPrintable(galleryFaults));
    // Two tiles fit without scrolling: no empty scroll bar beside them.
    auto* scroller = gallery->findChild<QAbstractScrollArea*>(QStringLiteral("scr_mob"));
    QVERIFY(scroller);
    QVERIFY(!scroller->verticalScrollBar()->isVisible());
    // The module panel: its category combo shows its hint in the panel's font.
    gallery->downClick(QStringLiteral("7"));
    auto* category = gallery->findChild<QComboBox*>(QStringLiteral("edt_mobclass"));
    QVERIFY(category && category->isVisible());
    category->setCurrentIndex(-1);
    category->clearEditText();
    QCOMPARE(category->lineEdit()->font(), category->font());
    // The panel stands over the page: what it covers is not read, so it is read on its own.
    QWidget* panel = category->parentWidget();
    testsupport::saveShot(&main, QStringLiteral("gallery-module-") + QString::fromLatin1(QTest::currentDataTag()));
    faults << testsupport::screenFaults(panel, QStringLiteral("gallery-module"), UiFontFamily(), formPixels(), 8);

    faults.removeAll(QString());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// Qt's own dialogs as the program opens them: Chinese, in the program's font, nothing cut.
void TestDocumentScreens::standardDialogsReadWell()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    ShellFixture f(screenWidth, screenHeight);
    QVERIFY(msgbox::LoadStandardTranslations());
    TF_main main(*f.data);
    QVERIFY(showAdministratorMain(*f.data, main));
    QStringList faults;
    QStringList seen;
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("报表")));
    f.onDialog = [&](QDialog* d) -> std::optional<int> {
        const QString name = d->objectName() + QLatin1Char('-') + QString::number(seen.size());
        seen << name;
        if (auto* files = qobject_cast<QFileDialog*>(d)) {
            // A folder of known content, shown with its details: the kinds read in Chinese.
            files->setDirectory(folder.path());
            files->setViewMode(QFileDialog::Detail);
            auto* tree = files->findChild<QTreeView*>(QStringLiteral("treeView"));
            if (!tree || !QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) > 0; }, 10000))
                faults << name + QStringLiteral(": the folder's content never showed");
            else if (const QString kind = tree->model()->index(0, 2, tree->rootIndex()).data().toString(); kind != QStringLiteral("文件夹"))
                faults << name + QStringLiteral(": a folder's kind reads \"%1\"").arg(kind);
            // Its date in Chinese, whatever the machine's locale ("17 Dec 2026" on C.UTF-8).
            const QDateTime modified = QFileInfo(QDir(folder.path()).filePath(QStringLiteral("报表"))).lastModified();
            const QString date = QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat);
            if (const QString shown = tree->model()->index(0, 3, tree->rootIndex()).data().toString(); shown != date)
                faults << name + QStringLiteral(": a folder's date reads \"%1\", not \"%2\"").arg(shown, date);
        }
        faults << readWindow(d, name);
        faults << englishTexts(d, name);
        faults << testsupport::dropDownArrowFaults(d, name);
        return QDialog::Rejected;
    };

    // The spreadsheet routines: the import window's file choice and its template export.
    TF_editoneimp import(*f.data);
    import.ApplyTemplate(QString::fromStdString(fixture::envelope(fixture::moduleOne())));
    import.OpenFileClick();
    import.TemplateClick();
    // The statistics chart saved as a picture.
    main.ShowPage([](Tf_data& s, QWidget* p) { return new TF_editonetj(s, p); }, QStringLiteral("统计"));
    auto* stat = qobject_cast<StatPage*>(main.CurrentPage());
    QVERIFY(stat);
    stat->btn_more3Click();
    QCOMPARE(seen.size(), 3);

    faults.removeAll(QString());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestDocumentScreens::listCellsStayWholeWhenTheWindowGrows()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    ShellFixture f(screenWidth, screenHeight);
    TF_main main(*f.data);
    TDocumentList* list = showTwoPartList(*f.data, main);
    QVERIFY(list);
    list->ApplyTemplate(QString::fromStdString(fixture::envelope(fixture::moduleTwo())));
    list->PageLoaded(QStringLiteral(
        R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","page":"1","xsum":"1","xnum":"1","items":[)"
        R"({"id":"1","fno":"2612171123549","f1":"2026-12-17","f2":"甲公司","f3":"2612171123549","fname":"张三"}]}})"));
    auto* grid = list->findChild<QTableView*>(QStringLiteral("dbg_danf"));
    QVERIFY(grid);
    auto dates = [grid] {
        QStringList elided;
        for (const QString& e : testsupport::elidedCells(grid))
            if (e.contains(QStringLiteral("2026-12-17")))
                elided << e;
        return elided;
    };
    QCOMPARE(dates(), QStringList{});
    // Maximised: every text of the page grows, the columns with it.
    const int before = list->width();
    main.resize(screenWidth, screenHeight);
    QTRY_VERIFY(list->width() > before);
    QCOMPARE(dates(), QStringList{});
}

void TestDocumentScreens::statisticsMenuShowsItsCaptionsWhole()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    ShellFixture f(screenWidth, screenHeight);
    TF_main main(*f.data);
    QVERIFY(showAdministratorMain(*f.data, main));
    main.ShowPage([](Tf_data& s, QWidget* p) { return new TF_editonetj(s, p); }, QStringLiteral("统计"));
    auto* menu = main.CurrentPage()->findChild<QMenu*>(QStringLiteral("Pop_gridset"));
    QVERIFY(menu);
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // A caption drawn whole looks the same in a menu with room to spare; a shortened one does not.
    const QImage shown = menu->grab().toImage();
    menu->hide();
    const int width = menu->width();
    menu->setMinimumWidth(width + 200);
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTRY_VERIFY(menu->width() > width);
    const QImage roomy = menu->grab().toImage();
    menu->hide();
    const QRect texts(0, 0, width - 12, shown.height());
    QVERIFY2(shown.copy(texts) == roomy.copy(texts), "a caption of the statistics menu is cut");
}

void TestDocumentScreens::statisticsReadWellWhenTheWindowGrows()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    ShellFixture f(screenWidth, screenHeight);
    TF_main main(*f.data);
    StatPage* stat = showTwoPartStatistics(*f.data, main);
    QVERIFY(stat);
    stat->ChartLoaded(QStringLiteral(R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":[)"
                                     R"({"客户名称":"北京市海淀区甲公司","合计金额":"12345.5"},{"客户名称":"乙公司","合计金额":"88"}]}})"));
    QCOMPARE(stat->GridChart()->rowCount(), 2);
    auto read = [&] {
        QStringList faults = testsupport::elidedCells(stat->GridChart());
        const QString window = readWindow(&main, QStringLiteral("statistics-grown"), 8);
        if (!window.isEmpty())
            faults << window;
        for (QTabBar* bar : stat->findChildren<QTabBar*>())
            for (int i = 0; i < bar->count(); ++i)
                if (bar->tabRect(i).height() < QFontMetrics(bar->font()).height())
                    faults << QStringLiteral("tab \"%1\" lower than its text").arg(bar->tabText(i));
        return faults;
    };
    QCOMPARE(read(), QStringList{});
    // Maximised: every text of the page grows, the table's columns and the tabs with it.
    const int before = stat->width();
    main.resize(screenWidth, screenHeight);
    QTRY_VERIFY(stat->width() > before);
    QCOMPARE(read(), QStringList{});
}

// A page of documents with long numbers, phone numbers and names: every value whole and the
// author's column, the last, on the screen; a name beyond what a column widens to is cut.
void TestDocumentScreens::listColumnsTakeTheWidthOfTheirValues()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    ShellFixture f(screenWidth, screenHeight);
    TF_main main(*f.data);
    TDocumentList* list = showTwoPartList(*f.data, main);
    QVERIFY(list);
    Json module = fixture::moduleTwo();
    // The last column stays empty: its title alone decides its width.
    const char* captions[] = {"日期", "客户名称", "单号", "电话", "支付方式"};
    for (int n = 1; n <= 21; ++n) {
        Json& entry = module["mjson"]["f" + std::to_string(n)];
        entry["visible"] = n <= 5;
        if (n <= 5)
            entry["caption"] = captions[n - 1];
    }
    list->ApplyTemplate(QString::fromStdString(fixture::envelope(module)));
    list->PageLoaded(QStringLiteral(
        R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","page":"1","xsum":"1","xnum":"2","items":[)"
        R"({"id":"1","fno":"2612171123549","f1":"2026-12-17","f2":"北京市海淀区甲公司","f3":"2612171123549",)"
        R"("f4":"13912345678","fname":"欧阳建国"},)"
        R"({"id":"2","fno":"2612171123550","f1":"2026-12-17","f2":"乙公司","f3":"2612171123550","f4":"010-62345678",)"
        R"("fname":"李四"}]}})"));
    // The next page brings a name longer than a column widens to.
    const QString endless = QString(40, QChar(0x957F)); // 40 x "长"
    auto* grid = list->findChild<QTableView*>(QStringLiteral("dbg_danf"));
    QVERIFY(grid);
    const auto faults = [&] {
        QStringList out;
        for (const QString& e : testsupport::elidedCells(grid))
            if (!e.contains(endless))
                out << e;
        // Titles keep some air on both sides, so that neighbouring titles never read as one.
        const QFontMetrics titleMetrics(grid->horizontalHeader()->font());
        for (int c = 0; c < grid->model()->columnCount(); ++c) {
            const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
            if (!grid->isColumnHidden(c) && grid->columnWidth(c) < titleMetrics.horizontalAdvance(title) + titleMetrics.height() / 2)
                out << QStringLiteral("title %1 has %2 of %3").arg(title).arg(grid->columnWidth(c)).arg(titleMetrics.horizontalAdvance(title));
        }
        const int author = list->ColumnOf(QStringLiteral("fname"));
        const int right = grid->columnViewportPosition(author) + grid->columnWidth(author);
        if (right > grid->viewport()->width()) {
            QStringList widths;
            for (int c = 0; c < grid->model()->columnCount(); ++c)
                if (!grid->isColumnHidden(c))
                    widths << grid->model()->headerData(c, Qt::Horizontal).toString() + QLatin1Char(' ') +
                                  QString::number(grid->columnWidth(c));
            out << QStringLiteral("制单人 ends at %1 of %2: %3").arg(right).arg(grid->viewport()->width()).arg(widths.join(", "));
        }
        return out;
    };
    // The first document's lines, opened under its row, fit their values the same way.
    auto* lines = list->findChild<QTableView*>(QStringLiteral("dbg_dans"));
    QVERIFY(lines);
    list->Grid()->OpenDetail(0);
    list->LinesLoaded(QStringLiteral(
        R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","items":[)"
        R"({"txt1":"今麦郎方便面","txt2":"24","txt3":"3.5","txt4":"84"},)"
        R"({"txt1":"农夫山泉饮用天然水","txt2":"120","txt3":"1.5","txt4":"180"}]}})"),
        QStringLiteral("2612171123549"));
    QCOMPARE(lines->model()->rowCount(), 2);
    QCOMPARE(testsupport::elidedCells(lines).join(QLatin1Char('\n')), QString());
    testsupport::saveShot(&main, QStringLiteral("list-fitted-") + QString::fromLatin1(QTest::currentDataTag()));
    QCOMPARE(faults().join(QLatin1Char('\n')), QString());
    // Maximised: the fitted widths grow with the text.
    const int before = list->width();
    main.resize(screenWidth, screenHeight);
    QTRY_VERIFY(list->width() > before);
    QCOMPARE(faults().join(QLatin1Char('\n')), QString());
    QCOMPARE(testsupport::elidedCells(lines).join(QLatin1Char('\n')), QString());
    list->PageLoaded(QStringLiteral(
        R"({"ret":200,"msg":"","data":{"code":200,"msg":"ok","page":"2","items":[)"
        R"({"id":"3","fno":"2612171123551","f1":"2026-12-18","f2":"%1","f3":"2612171123551","f4":"13912345678",)"
        R"("fname":"李四"}]}})").arg(endless));
    const int f2 = list->ColumnOf(QStringLiteral("f2"));
    QVERIFY2(grid->columnWidth(f2) <= QFontMetrics(grid->font()).height() * 20 + 1, qPrintable(QString::number(grid->columnWidth(f2))));
    QVERIFY(grid->columnWidth(f2) > QFontMetrics(grid->font()).height() * 10);
}

// Twelve to fourteen bars of seven-digit amounts: no value runs into its neighbour or out of the chart.
void TestDocumentScreens::chartValuesStayApartAtManyBars()
{
    QFETCH(int, screenWidth);
    QFETCH(int, screenHeight);
    ShellFixture f(screenWidth, screenHeight);
    TF_main main(*f.data);
    StatPage* stat = showTwoPartStatistics(*f.data, main);
    QVERIFY(stat);
    // The bars as the page draws them from a result of 14 rows.
    QStringList values;
    QVector<stats::ChartPoint> points;
    for (int i = 0; i < 14; ++i) {
        values << QStringLiteral("%1.81").arg(1234567 + 1111 * i);
        points.push_back({double(i), values.last().toDouble(), QStringLiteral("客户%1").arg(i + 1)});
    }
    StatChart* chart = stat->Chart();
    chart->SetPoints(points);
    auto* view = chart->findChild<QGraphicsView*>();
    QVERIFY(view && view->scene());
    for (int bars : {12, 13, 14}) {
        chart->SetWindow(bars);
        QTest::qWait(20);
        // The first bars are in view; the chart's plot clips the values of the others.
        const QStringList shown = values.mid(0, bars);
        const QRectF area = view->mapToScene(view->viewport()->rect()).boundingRect();
        QVector<QRectF> boxes;
        QStringList texts;
        for (QGraphicsItem* item : view->scene()->items()) {
            auto* text = dynamic_cast<QGraphicsTextItem*>(item);
            if (text && text->isVisible() && shown.contains(text->toPlainText())) {
                boxes << text->sceneBoundingRect();
                texts << text->toPlainText();
            }
        }
        testsupport::saveShot(&main, QStringLiteral("chart-%1-bars-").arg(bars) + QString::fromLatin1(QTest::currentDataTag()));
        QCOMPARE(boxes.size(), bars);
        for (int i = 0; i < boxes.size(); ++i) {
            QVERIFY2(area.contains(boxes[i]), qPrintable(QStringLiteral("%1 bars: %2 leaves the chart").arg(bars).arg(texts[i])));
            for (int j = i + 1; j < boxes.size(); ++j)
                QVERIFY2(!boxes[i].intersects(boxes[j]),
                         qPrintable(QStringLiteral("%1 bars: %2 touches %3").arg(bars).arg(texts[i], texts[j])));
        }
    }
}

QTEST_MAIN(TestDocumentScreens)
#include "test_document_screens.moc"
