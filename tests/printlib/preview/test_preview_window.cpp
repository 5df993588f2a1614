// The preview window: paging, zoom, status texts, picture export; and opened through the exports.
#include "corlith/corlith.h"
#include "frmpreview.h"
#include "messages.h"
#include "previewtexts.h"
#include "scenefixture.h"
#include "testsupport.h"
#include "units.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibrary>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace corlith;

namespace {

// Builds the expected status text from the prefix, page count, middle, page index and suffix. The
// count comes before the index.
QString pagesStatus(int count, int index)
{
    return QString::fromUtf8(previewtexts::kPagesPrefix) + QString::number(count) +
           QString::fromUtf8(previewtexts::kPagesMiddle) + QString::number(index) +
           QString::fromUtf8(previewtexts::kPagesSuffix);
}

// `percent` is passed exactly as the panel shows it, with two decimals, for example "100.00".
QString zoomStatus(const QString& percent) { return QString::fromUtf8(previewtexts::kZoomStatus) + percent + "%"; }

// The label is found by its object name, so these checks rely on the form's panel names.
QString statusText(QWidget* preview, const char* panel)
{
    return preview->findChild<QLabel*>(QLatin1String(panel))->text();
}

void click(QWidget* preview, const char* name) { preview->findChild<QPushButton*>(QLatin1String(name))->click(); }

// `setCurrentIndex` alone does not emit `activated`, which Qt sends only for user choices. The
// signal is emitted here so the preview reacts as if a user had picked the entry.
void chooseZoom(QWidget* preview, int index)
{
    auto* zoom = preview->findChild<QComboBox*>(QStringLiteral("CmbXsbl"));
    zoom->setCurrentIndex(index);
    emit zoom->activated(index);
}

// Counts the paint events a widget receives, and which page was shown at each.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* w, const TFrmPreview* preview) : preview_(preview) { w->installEventFilter(this); }
    QList<int> pages;

protected:
    // Records the page shown at each paint and returns false, so the widget still paints normally.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            pages << preview_->PageIndex();
        return false;
    }

private:
    const TFrmPreview* preview_;
};

// Fills the item table with `rows` rows and places a grid plus a "%p/%P" page text. The tests
// below show 16 rows give 3 pages and 3 rows give 1 page.
std::unique_ptr<TprintScene> documentScene(int rows)
{
    fixture::addItems(rows);
    auto scene = fixture::newScene();
    TptGrid* grid = fixture::addGrid(*scene, 10, true, true, true, false);
    fixture::place(*grid, 10, 30, 190, 110);
    TptText* page = fixture::addText(*scene, tsConst, QStringLiteral("%p/%P"));
    fixture::place(*page, 150, 10, 50, 10);
    return scene;
}

// A template as the host passes it: a page number and the line-item table.
const char16_t* kTemplate =
    u"{\"v_module\":\"m\",\"v_name\":\"t\",\"kovra_scene\":{\"v_Orientation\":\"0\",\"v_PageWidth\":\"210\","
    u"\"v_PageHeight\":\"297\",\"v_LbWidth\":\"210\",\"v_LbHeight\":\"297\",\"v_LbRowCount\":\"1\",\"v_LbColCount\":\"1\"},"
    u"\"kovra_item\":[{\"v_itemtype\":1,\"v_itemvisable\":1,\"v_Alignment\":4,\"v_BackColor\":16777215,\"v_Transparent\":1,"
    u"\"v_Left\":150,\"v_Top\":10,\"v_Width\":50,\"v_Height\":10,\"v_textDataSource\":0,\"v_textCaption\":\"%p/%P\"},"
    u"{\"v_itemtype\":2,\"v_itemvisable\":1,\"v_ShowBorder\":1,\"v_BorderWidth\":0.3,\"v_BackColor\":16777215,"
    u"\"v_Transparent\":1,\"v_Left\":10,\"v_Top\":30,\"v_Width\":190,\"v_Height\":110,\"v_gridTable\":\"items\","
    u"\"v_gridRowCount\":10,\"v_gridColCount\":2,\"v_gridShowHead\":1,\"v_gridShowSum\":1,\"v_gridSumText\":\"S\","
    u"\"v_gridShowTotal\":1,\"v_gridTotalText\":\"T\",\"v_gridSumCol\":1,\"v_gridHeadRow\":1,\"v_gridHeadheight\":8,"
    u"\"kovra_gridcol\":[{\"v_field\":\"No\",\"v_caption\":\"No\",\"v_width\":\"30\",\"v_headAlign\":\"4\","
    u"\"v_dataAlign\":\"1\",\"v_precision\":\"-1\",\"v_sum\":\"0\"},{\"v_field\":\"Amount\",\"v_caption\":\"Amount\","
    u"\"v_width\":\"60\",\"v_headAlign\":\"4\",\"v_dataAlign\":\"7\",\"v_precision\":\"2\",\"v_sum\":\"1\"}]}]}";

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { testsupport::pinFont(); }
    void init() { GridList().Clear(); }
    void cleanup() { GridList().Clear(); }

    // 16 rows give 3 pages. `btn8` on the first page stays at 1 and `btn9` stops at the last page,
    // so three presses from page 1 end on 3.
    void pageButtonsMoveWithinThePagesAndTheStatusFollows()
    {
        auto scene = documentScene(16);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        QCOMPARE(statusText(&preview, "RzStatusBarPanel0"), pagesStatus(3, 1));
        QCOMPARE(statusText(&preview, "RzStatusBarPanel1"), zoomStatus("100.00"));
        click(&preview, "btn8");
        QCOMPARE(preview.PageIndex(), 1);
        click(&preview, "btn9");
        click(&preview, "btn9");
        click(&preview, "btn9");
        QCOMPARE(preview.PageIndex(), 3);
        QCOMPARE(statusText(&preview, "RzStatusBarPanel0"), pagesStatus(3, 3));
        click(&preview, "btn8");
        QCOMPARE(statusText(&preview, "RzStatusBarPanel0"), pagesStatus(3, 2));
        QCOMPARE(preview.windowTitle(), QString::fromUtf8(previewtexts::kCaption) + "-[]");
    }

    // A page turn, a zoom and a fresh read of the template each draw the page once, the new one;
    // a page drawn twice per change costs the turn twice its work.
    void eachChangeDrawsThePageOnce()
    {
        auto scene = documentScene(16);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        // The window is shown and its first paints are flushed before counting starts. Otherwise
        // the opening paints would be counted with the first change.
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCoreApplication::processEvents();
        PaintCounter paints(preview.findChild<QWidget*>(QStringLiteral("PntBx")), &preview);
        const auto pagesDrawnBy = [&](const std::function<void()>& change) {
            paints.pages.clear();
            change();
            // Delivers the queued repaint, so each list holds exactly the paints caused by
            // `change`.
            QCoreApplication::processEvents();
            return paints.pages;
        };
        QCOMPARE(pagesDrawnBy([&] { click(&preview, "btn9"); }), QList<int>{2});
        testsupport::saveShot(&preview, QStringLiteral("preview-page2"));
        QCOMPARE(pagesDrawnBy([&] { click(&preview, "btn9"); }), QList<int>{3});
        QCOMPARE(pagesDrawnBy([&] { click(&preview, "btn8"); }), QList<int>{2});
        // A zoom redraws the current page (2), while `RefreshPreview` returns to page 1.
        QCOMPARE(pagesDrawnBy([&] { chooseZoom(&preview, 4); }), QList<int>{2});
        testsupport::saveShot(&preview, QStringLiteral("preview-page2-75"));
        QCOMPARE(pagesDrawnBy([&] { preview.RefreshPreview(); }), QList<int>{1});
        testsupport::saveShot(&preview, QStringLiteral("preview-page1-75"));
    }

    // A constant text alone yields one page, and `btn9` cannot move past it.
    void aSceneWithoutBoundElementsHasOnePage()
    {
        auto scene = fixture::newScene();
        fixture::addText(*scene, tsConst, QStringLiteral("x"));
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        click(&preview, "btn9");
        QCOMPARE(preview.PageIndex(), 1);
        QCOMPARE(statusText(&preview, "RzStatusBarPanel0"), pagesStatus(1, 1));
    }

    void zoomScalesThePagePanel_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("percent");
        // `QTest::addRow` takes a printf-style format, so `%%` puts a single `%` in the row name.
        QTest::addRow("300%%") << 0 << 3.0 << "300.00";
        QTest::addRow("75%%") << 4 << 0.75 << "75.00";
        QTest::addRow("50%%") << 5 << 0.5 << "50.00";
        QTest::addRow("25%%") << 6 << 0.25 << "25.00";
    }
    void zoomScalesThePagePanel()
    {
        QFETCH(int, entry);
        QFETCH(double, scale);
        QFETCH(QString, percent);
        auto scene = documentScene(3);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        auto* paintBox = preview.findChild<QWidget*>(QStringLiteral("PntBx"));
        const QSize full = paintBox->size();
        chooseZoom(&preview, entry);
        QCOMPARE(preview.PrintScale(), scale);
        QCOMPARE(statusText(&preview, "RzStatusBarPanel1"), zoomStatus(percent));
        // The paint box is the page in millimetres times pixels per millimetre times the zoom,
        // truncated. For example, 210 mm at 0.5 is half the full width.
        QCOMPARE(paintBox->width(), TruncToInt(210 * PixelsPerMm(*paintBox, true) * scale));
        QCOMPARE(paintBox->height(), TruncToInt(297 * PixelsPerMm(*paintBox, false) * scale));
        // The zoomed width and the full width are each truncated on their own, so they may differ
        // from a plain product by up to scale + 1 pixels.
        QVERIFY(std::abs(paintBox->width() - full.width() * scale) <= scale + 1);
    }

    void landscapePagesAreShownWhole()
    {
        auto scene = documentScene(3);
        // A landscape page swaps the sides: 297 mm across and 210 mm down.
        scene->Orientation = poLandscape;
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        auto* panel = preview.findChild<QWidget*>(QStringLiteral("PnlMain"));
        auto* paintBox = preview.findChild<QWidget*>(QStringLiteral("PntBx"));
        QVERIFY(panel->width() > panel->height());
        const double ppm = PixelsPerMm(*paintBox, false);
        QCOMPARE(paintBox->height(), TruncToInt(210 * ppm));
        QCOMPARE(paintBox->width(), TruncToInt(297 * PixelsPerMm(*paintBox, true)));
    }

    void copyPutsThePageOnTheClipboardAndSaysSo()
    {
        auto scene = documentScene(13);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        // Zooming to 50% first shows that the copy does not depend on the zoom.
        chooseZoom(&preview, 5);
        QStringList messages;
        ScopedMessageSink sink([&](const QString& text) { messages << text; });
        click(&preview, "btn1");
        QCOMPARE(messages, QStringList{QString::fromUtf8(previewtexts::kCopied)});
        const QImage copied = QApplication::clipboard()->image();
        // At 100 % whatever the zoom, which stays as it was.
        QCOMPARE(copied.size(), preview.PageBitmap().size());
        QVERIFY(copied.width() > preview.findChild<QWidget*>(QStringLiteral("PntBx"))->width());
        QCOMPARE(preview.PrintScale(), 0.5);
    }

    void saveAsPictureWritesABitmapWhereTheUserChose()
    {
        auto scene = documentScene(13);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        preview.show();
        click(&preview, "btn9");
        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("page2"));
        QString title;
        // The file dialog runs its own modal loop inside `click`. The zero-delay timer fires
        // inside that loop, then fills in and accepts the dialog.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            title = dialog->windowTitle();
            dialog->selectFile(chosen);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        click(&preview, "btn2");
        QCOMPARE(title, QString::fromUtf8(previewtexts::kSaveTitle));
        QImage saved;
        // The name was chosen without an extension, and `.bmp` is appended to it.
        QVERIFY(saved.load(chosen + QStringLiteral(".bmp"), "BMP"));
        QCOMPARE(saved.size(), preview.PageBitmap().size());
        // Both images are converted to RGB32 because a loaded BMP may come back in another pixel
        // format.
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), preview.PageBitmap().convertToFormat(QImage::Format_RGB32));

        // Cancelled: nothing is written.
        QTimer::singleShot(0, this, [] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
        click(&preview, "btn2");
        // The first save is still the only file in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);

        // A place that cannot be written: the user is told.
        QStringList messages;
        ScopedMessageSink sink([&](const QString& text) { messages << text; });
        QTimer::singleShot(0, this, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                // The folder does not exist, so writing fails and a message must be sent.
                dialog->selectFile(dir.filePath(QStringLiteral("no-such-folder/page.bmp")));
                QMetaObject::invokeMethod(dialog, "accept");
            }
        });
        click(&preview, "btn2");
        QCOMPARE(messages, QStringList{QString::fromUtf8(previewtexts::kSavePictureFailed)});
    }

    void showPreviewThroughTheExportsOpensThePagedTemplate()
    {
        // The library is loaded from the test binaries' folder and its exports are resolved by
        // name. A missing export leaves a null pointer, which is checked below.
        QLibrary lib(testsupport::binDir() + QStringLiteral("/libcorlith.so"));
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        const auto setInit = reinterpret_cast<CorlithSetInitFn>(lib.resolve("SetInit"));
        const auto addGrid = reinterpret_cast<CorlithAddGridFn>(lib.resolve("AddGrid"));
        const auto setCell = reinterpret_cast<CorlithSetGridCellsFn>(lib.resolve("SetGridCells"));
        const auto showPreview = reinterpret_cast<CorlithShowPreviewFn>(lib.resolve("ShowPreview"));
        QVERIFY(setInit && addGrid && setCell && showPreview);

        // The window named by the handle owns the preview, whichever window is active.
        QWidget host;
        host.show();
        QWidget other;
        other.show();
        other.activateWindow();
        setInit(uintptr_t(host.winId()), u"Title", kTemplate, nullptr, nullptr);
        // 17 rows: row 0 holds the headers and rows 1 to 16 the data. The cells are set by table,
        // column, row and text. With 10 rows a page, 16 data rows give 3 pages.
        addGrid(u"items", 17, 2);
        setCell(u"items", 0, 0, u"No");
        setCell(u"items", 1, 0, u"Amount");
        for (int row = 1; row <= 16; ++row) {
            // `no` lives until the end of the iteration, so `c_str()` stays valid for both calls.
            const std::u16string no = QString::number(row).toStdU16String();
            setCell(u"items", 0, row, no.c_str());
            setCell(u"items", 1, row, no.c_str());
        }
        QStringList seen;
        // `showPreview` blocks in the modal preview. The timer fires inside it, records what the
        // window shows, and closes it so `showPreview` returns.
        QTimer::singleShot(0, this, [&] {
            QWidget* preview = QApplication::activeModalWidget();
            QVERIFY(preview && preview->objectName() == QLatin1String("FrmPreview"));
            seen << (preview->parentWidget() == &host ? "owned by the host" : "another owner");
            seen << preview->windowTitle() << statusText(preview, "RzStatusBarPanel0");
            click(preview, "btn9");
            seen << statusText(preview, "RzStatusBarPanel0");
            click(preview, "btn9");
            chooseZoom(preview, 5);
            seen << statusText(preview, "RzStatusBarPanel1");
            testsupport::saveShot(preview, QStringLiteral("preview-window-page3-50"));
            click(preview, "btn8");
            chooseZoom(preview, 3);
            testsupport::saveShot(preview, QStringLiteral("preview-window-page2"));
            preview->close();
        });
        showPreview();
        QCOMPARE(seen, (QStringList{"owned by the host", QString::fromUtf8(previewtexts::kCaption) + "-[]", pagesStatus(3, 1),
                                    pagesStatus(3, 2), zoomStatus("50.00")}));
        // Closing the preview ends its modal loop, and the library is unloaded only once no window
        // of it is left open.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(lib.unload());
    }

    void printingThroughTheExportsBelongsToTheHostWindow()
    {
        QLibrary lib(testsupport::binDir() + QStringLiteral("/libcorlith.so"));
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        const auto setInit = reinterpret_cast<CorlithSetInitFn>(lib.resolve("SetInit"));
        const auto showPrint = reinterpret_cast<CorlithShowPrintFn>(lib.resolve("ShowPrint"));
        QVERIFY(setInit && showPrint);

        // Another window is active; the print dialog's preview and the bad-template hint still
        // belong to the window named by the handle.
        QWidget host;
        host.show();
        QWidget other;
        other.show();
        other.activateWindow();
        QStringList seen;
        // A repeating timer answers every modal that `showPrint` opens: one for a readable
        // template, then a hint and another for one that doesn't read. Each is closed once its
        // name and owner are recorded.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            QWidget* owner = modal->parentWidget();
            // For FrmPrint the host is looked for one parent further up.
            if (modal->objectName() == QLatin1String("FrmPrint") && owner)
                owner = owner->parentWidget();
            const QString name = qobject_cast<QMessageBox*>(modal) ? QStringLiteral("hint") : modal->objectName();
            seen << name + (owner == &host ? " owned by the host" : " another owner");
            modal->close();
        });
        answer.start(20);
        setInit(uintptr_t(host.winId()), u"Title", kTemplate, nullptr, nullptr);
        // A template that reads opens only FrmPrint. The second template does not read, so the
        // hint comes first, then FrmPrint.
        showPrint(1);
        setInit(uintptr_t(host.winId()), u"Title", u"{\"kovra_item\":[{\"v_itemtype\":1,\"v_Left\":\"x\"}]",
                nullptr, nullptr);
        showPrint(1);
        answer.stop();
        QCOMPARE(seen, (QStringList{"FrmPrint owned by the host", "hint owned by the host", "FrmPrint owned by the host"}));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(lib.unload());
    }

    void aThreeLineDocumentIsOnePageWithItsTotal()
    {
        // Three rows fit on one page with the total, so `btn9` cannot move on.
        auto scene = documentScene(3);
        TFrmPreview preview(fixture::kPpm, fixture::kPpm);
        preview.SetInit(scene.get());
        QCOMPARE(preview.PageCount(), 1);
        QCOMPARE(statusText(&preview, "RzStatusBarPanel0"), pagesStatus(1, 1));
        click(&preview, "btn9");
        QCOMPARE(preview.PageIndex(), 1);
    }

    void unreadableTemplateIsReportedBeforePreviewAndPrint()
    {
        QLibrary lib(testsupport::binDir() + QStringLiteral("/libcorlith.so"));
        QVERIFY2(lib.load(), qPrintable(lib.errorString()));
        const auto setInit = reinterpret_cast<CorlithSetInitFn>(lib.resolve("SetInit"));
        const auto showPreview = reinterpret_cast<CorlithShowPreviewFn>(lib.resolve("ShowPreview"));
        const auto showPrint = reinterpret_cast<CorlithShowPrintFn>(lib.resolve("ShowPrint"));
        QVERIFY(setInit && showPreview && showPrint);
        QStringList seen;
        QTimer answer;
        // Message boxes are recorded as title and text joined by '|', and other modals by object
        // name. Each is closed so the blocking export call can return.
        connect(&answer, &QTimer::timeout, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                seen << box->windowTitle() + '|' + box->text();
                box->close();
            } else if (modal) {
                seen << modal->objectName();
                modal->close();
            }
        });
        answer.start(20);
        // The box's expected title and text, joined the same way.
        const QString hint = QString::fromUtf8("提示|模板格式错误");
        setInit(0, u"Title", u"{\"kovra_item\":[{\"v_itemtype\":1,\"v_Left\":\"x\"}]", nullptr, nullptr);
        showPreview();
        // The hint is shown first, and the preview still opens after it.
        QCOMPARE(seen, (QStringList{hint, QStringLiteral("FrmPreview")}));
        seen.clear();
        setInit(0, u"Title", u"{\"kovra_item\":[{\"v_itemtype\":1,\"v_Left\":\"x\"}]", nullptr, nullptr);
        showPrint(0);
        // Only the first entry is checked, since closing the print window may open more.
        QCOMPARE(seen.value(0), hint);
        // A template that reads says nothing.
        seen.clear();
        setInit(0, u"Title", kTemplate, nullptr, nullptr);
        showPreview();
        // A template that reads opens the preview with no hint before it.
        QCOMPARE(seen, QStringList{QStringLiteral("FrmPreview")});
        answer.stop();
        QVERIFY(lib.unload());
    }
};

QTEST_MAIN(WindowTest)
#include "test_preview_window.moc"
