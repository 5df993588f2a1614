// The designer driven through libcorlith.so's exports, as velmora calls them: SetInit, tables,
// ShowDesign; the modal window is driven by its controls' object names, its message boxes are
// answered and recorded, and what it saves comes back through the host's callback.
#include "corlith/corlith.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QPainter>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace {

// The designer's texts, as the user sees them.
const QString kSaved = QString::fromUtf8("模板保存成功！");
// Shown with the caption kHint when a double click lands on one of several selected elements; the
// selection survives it.
const QString kSelectOne = QString::fromUtf8("请先选择1个项目!");
// The caption of both kSelectOne and kBadTemplate, unlike the save confirmation, whose caption is
// the application's display name.
const QString kHint = QString::fromUtf8("提示");
const QString kBadTemplate = QString::fromUtf8("模板格式错误");
// The caption a new text element gets, and the one the first saved item of the round-trip test
// must carry.
const QString kNewText = QString::fromUtf8("文字abc");
const QString kNewBarcode = QString::fromUtf8("01234567");
// Window titles of the property dialog: Answerer records them in properties, and onProperty
// scripts branch on them to know which controls to fill.
const QString kTextProperties = QString::fromUtf8("项目属性-[文字]");
const QString kGridProperties = QString::fromUtf8("项目属性-[表格]");
// The popup's items in the order expected, separators left out; index 4 is the item the popup test
// picks, and it must arm the grid tool.
const QStringList kPopupItems = {QString::fromUtf8("打印预览"), QString::fromUtf8("保存当前模板"),
                                 QString::fromUtf8("页面设置..."), QString::fromUtf8("插入文字"),
                                 QString::fromUtf8("插入表格"), QString::fromUtf8("插入图片"),
                                 QString::fromUtf8("插入条码")};

// initTestCase fails early with this path if the library is not there.
QString libraryPath() { return testsupport::binDir() + QStringLiteral("/libcorlith.so"); }

// Collects, in order, every template text the library hands back; one save appends exactly one
// entry, so a count of 2 means two saves.
struct Saved {
    std::vector<std::string> texts;
};

// The context is the Saved passed to SetInit. The text is copied into a std::string at once, so it
// outlives the buffer and the library after unloading.
void onSaved(void* context, const char* json) { static_cast<Saved*>(context)->texts.emplace_back(json); }

// Answers every message box and records "caption|text"; closes popup menus after recording their
// items, triggering the one asked for.
class Answerer {
public:
    // Every 5 ms the timer looks at the active modal and popup widgets. Because it fires inside
    // whatever nested event loop the library is running, dialogs the library opens are handled
    // without the test getting control back.
    Answerer()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A preview window is counted, saved as an image if previewShot is set, and closed, so
            // that ShowPreview or the preview button returns.
            if (modal && modal->objectName() == QLatin1String("FrmPreview")) {
                ++previews;
                if (!previewShot.isEmpty())
                    modal->grab().save(previewShot);
                modal->close();
            }
            // The property dialog: its caption is recorded, then the script fills it in, or it is
            // cancelled. Deep copies: the library's texts go away when it is unloaded.
            if (modal && modal->objectName() == QLatin1String("TFrmToolProperty")) {
                auto* dialog = qobject_cast<QDialog*>(modal);
                properties << QString::fromUtf8(dialog->windowTitle().toUtf8());
                // A script that accepts the dialog, e.g. by clicking BtnOk, leaves it hidden, and
                // the reject below is then skipped.
                if (onProperty)
                    onProperty(*dialog);
                // With no script, or one that only reads values, the dialog is cancelled, so
                // nothing it shows is applied.
                if (dialog->isVisible())
                    dialog->reject();
            }
            // The box is answered with Ok; "caption|text" is what the tests compare, e.g. kHint +
            // '|' + kSelectOne.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->windowTitle() + QLatin1Char('|') + box->text();
                box->done(QMessageBox::Ok);
            }
            // Popups are not modal, so they are looked for separately. Only the last popup's items
            // are kept, because the list is cleared each time.
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                menuItems.clear();
                QAction* wanted = nullptr;
                for (QAction* a : menu->actions()) {
                    if (a->isSeparator())
                        continue;
                    menuItems << a->text();
                    if (a->text() == menuChoice)
                        wanted = a;
                }
                // The menu is closed before the wanted action fires, as if the user had picked it;
                // an empty or unmatched menuChoice only closes it.
                menu->close();
                if (wanted)
                    wanted->trigger();
            }
        });
        // Runs until the Answerer is destroyed at the end of each test function; the timer is a
        // member, so it stops with it.
        timer_.start();
    }
    QStringList messages;
    // How many preview windows were closed; each test checks it against 1 where a preview is
    // expected.
    int previews = 0;
    // Empty means no image is saved of the preview.
    QString previewShot;
    QStringList properties;
    // Called with the property dialog before the reject above; it may fill the dialog in and
    // accept it.
    std::function<void(QDialog&)> onProperty;
    QStringList menuItems;
    // The popup item text to trigger; compared by exact text with each action.
    QString menuChoice;

private:
    QTimer timer_;
};

// The library entry points a run needs, each resolved by its exported name; all stay null until
// resolved.
struct Exports {
    CorlithSetInitFn setInit = nullptr;
    CorlithAddGridFn addGrid = nullptr;
    CorlithSetGridCellsFn setGridCells = nullptr;
    CorlithShowDesignFn showDesign = nullptr;
};

// Null until ShowDesign has shown the window and again once it has closed; the visibility check
// skips a hidden window left over with that name.
QDialog* findDesigner()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("TFrmDesignMain") && w->isVisible())
            return qobject_cast<QDialog*>(w);
    return nullptr;
}

using Tables = std::function<void(const Exports&)>;

// The tables used when a test passes none. Head gets the cells fno and A-001; Lines is declared
// but given no cells.
void defaultTables(const Exports& e)
{
    e.addGrid(u"Head", 2, 2);
    e.setGridCells(u"Head", 0, 0, u"fno");
    e.setGridCells(u"Head", 0, 1, u"A-001");
    e.addGrid(u"Lines", 3, 2);
}

// One ShowDesign call of a host job; the script runs once the designer is the modal window.
bool runDesigner(const QString& templateText, Saved& saved, const std::function<void(QDialog&)>& script,
                 const Tables& tables = defaultTables)
{
    // The library is loaded fresh for every run and unloaded at the end, so each run starts from
    // the library's initial state.
    QLibrary lib(libraryPath());
    if (!lib.load())
        return false;
    Exports e;
    e.setInit = reinterpret_cast<CorlithSetInitFn>(lib.resolve("SetInit"));
    e.addGrid = reinterpret_cast<CorlithAddGridFn>(lib.resolve("AddGrid"));
    e.setGridCells = reinterpret_cast<CorlithSetGridCellsFn>(lib.resolve("SetGridCells"));
    e.showDesign = reinterpret_cast<CorlithShowDesignFn>(lib.resolve("ShowDesign"));
    if (!e.setInit || !e.addGrid || !e.setGridCells || !e.showDesign)
        return false;
    // The starter polls until the designer is the active modal widget, which happens only inside
    // ShowDesign's own loop.
    bool ran = false;
    QTimer starter;
    starter.setInterval(5);
    QObject::connect(&starter, &QTimer::timeout, [&] {
        QDialog* d = findDesigner();
        if (!d || QApplication::activeModalWidget() != d)
            return;
        // Stopped before the script runs: the script opens modal boxes with their own loops, and
        // in those the timer would fire again and run the script twice.
        starter.stop();
        ran = true;
        script(*d);
        // Closing ends ShowDesign's modal loop, which is what lets the call below return.
        d->close();
    });
    starter.start();
    // Kept in a local so the pointer given to SetInit stays valid until ShowDesign returns. An
    // empty template opens a blank designer titled "Title-[]".
    const std::u16string text = templateText.toStdU16String();
    e.setInit(0, u"Title", text.c_str(), onSaved, &saved);
    // Tables are handed over after SetInit and before ShowDesign, the order the host uses.
    tables(e);
    // Blocks until the script's close; if the designer never became modal, the starter never stops
    // it.
    e.showDesign();
    // Needed when the script never ran, so the timer does not outlive the run.
    starter.stop();
    // The unload is evaluated first, so it happens even when the script never ran; the run fails
    // if either part fails.
    return lib.unload() && ran;
}

// One ShowPreview call of a host job with the template and tables.
bool runPreview(const QString& templateText, const Tables& tables)
{
    // The same load and resolve as runDesigner, but with no script: ShowPreview returns once
    // Answerer closes the preview window. The callback target is local because nothing here checks
    // saves.
    QLibrary lib(libraryPath());
    if (!lib.load())
        return false;
    Exports e;
    e.setInit = reinterpret_cast<CorlithSetInitFn>(lib.resolve("SetInit"));
    e.addGrid = reinterpret_cast<CorlithAddGridFn>(lib.resolve("AddGrid"));
    e.setGridCells = reinterpret_cast<CorlithSetGridCellsFn>(lib.resolve("SetGridCells"));
    auto showPreview = reinterpret_cast<CorlithShowPreviewFn>(lib.resolve("ShowPreview"));
    if (!e.setInit || !e.addGrid || !e.setGridCells || !showPreview)
        return false;
    Saved saved;
    const std::u16string text = templateText.toStdU16String();
    e.setInit(0, u"Title", text.c_str(), onSaved, &saved);
    tables(e);
    showPreview();
    return lib.unload();
}

// The designer's page; elements are its direct children named "tool", and page clicks and drags go
// to it.
QWidget* page(QDialog& d) { return d.findChild<QWidget*>(QStringLiteral("pagePanel")); }

// Sorted by top, then left, so indexes follow the layout, not the insertion order. Example: text
// at (40,30), barcode at (480,30) and grid at (40,120) come out as text, barcode, grid.
QList<QWidget*> tools(QDialog& d)
{
    QList<QWidget*> list = page(d)->findChildren<QWidget*>(QStringLiteral("tool"), Qt::FindDirectChildrenOnly);
    std::sort(list.begin(), list.end(), [](QWidget* a, QWidget* b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    return list;
}

// QVERIFY2 in a helper returns from the helper only: a missing button records the failure, nothing
// is clicked, and the script goes on.
void click(QDialog& d, const char* button)
{
    auto* b = d.findChild<QAbstractButton*>(QString::fromLatin1(button));
    QVERIFY2(b, button);
    b->click();
}

// The event is sent synchronously with both local and global positions, so no real cursor or mouse
// grab is needed and the widget's state is updated when this returns.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, mods);
    QApplication::sendEvent(w, &event);
}

// A press, moves in a few steps and a release, all sent to the pressed widget as its mouse grab
// would; `to` is in the coordinates of the widget's parent.
void drag(QWidget* w, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier, int steps = 3)
{
    // Each step is worked out in parent coordinates and turned back into local ones with the
    // widget's position at that moment, because earlier steps may already have moved it.
    const QPoint start = w->mapToParent(from);
    mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
    for (int i = 1; i <= steps; ++i) {
        // Example: the text at (40,30) dragged from local (100,30) to (155,75) starts at (140,60);
        // with 3 steps the first move goes to (145,65), local (105,35). That leaves it at (55,45).
        const QPoint at = start + (to - start) * i / steps;
        mouse(w, QEvent::MouseMove, at - w->pos(), Qt::NoButton, Qt::LeftButton, mods);
    }
    mouse(w, QEvent::MouseButtonRelease, to - w->pos(), Qt::LeftButton, Qt::NoButton, mods);
}

// A press and a release with no move between them; tests that want a double click send the
// MouseButtonDblClick and a second release after this, in the order Qt uses.
void clickAt(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    mouse(w, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
}

// Half the size, rounded down: a 100 by 40 element gives (50,20).
QPoint middle(QWidget* w) { return QPoint(w->width() / 2, w->height() / 2); }

// Page drags never start on an element: the page widget gets the events itself.
QWidget* insert(QDialog& d, const char* button, const QRect& box)
{
    // The button arms the tool, then one press, move and release on the page draws the box.
    click(d, button);
    // The element the drag made is found by comparing the tools list before and after. Null if the
    // drag made none.
    const QList<QWidget*> before = tools(d);
    QWidget* p = page(d);
    mouse(p, QEvent::MouseButtonPress, box.topLeft(), Qt::LeftButton, Qt::LeftButton);
    // topLeft plus the size is used instead of bottomRight, which Qt puts one pixel short of the
    // edge. The box (40,30,200,60) is therefore drawn from (40,30) to (240,90).
    mouse(p, QEvent::MouseMove, box.topLeft() + QPoint(box.width(), box.height()), Qt::NoButton, Qt::LeftButton);
    mouse(p, QEvent::MouseButtonRelease, box.topLeft() + QPoint(box.width(), box.height()), Qt::LeftButton,
          Qt::NoButton);
    for (QWidget* t : tools(d))
        if (!before.contains(t))
            return t;
    return nullptr;
}

// The first element gets a plain click and the rest Shift clicks. The arranging data shows the
// first one stays put while the others line up with it, so the order matters.
void selectInOrder(const QList<QWidget*>& list)
{
    for (int i = 0; i < list.size(); ++i)
        clickAt(list[i], middle(list[i]), i == 0 ? Qt::NoModifier : Qt::ShiftModifier);
}

// In these tests 0 means not selected, 1 the only selected element, and 2 one of several.
int selectedState(QWidget* tool) { return tool->property("selected").toInt(); }

// nlohmann's parse and at throw on text that is not JSON or on a missing key; either ends the test
// function with an exception.
Json items(const std::string& text) { return Json::parse(text).at("kovra_item"); }

// The image is encoded in memory at quality 95 and base64-encoded so it fits in a template string.
// JPEG is lossy, so the colours come back only close to the originals.
QString jpegBase64(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

class DesignerTest : public QObject {
    Q_OBJECT

private slots:
    // Every case loads this library, so a missing file stops the run here with the path in the
    // message.
    void initTestCase()
    {
        testsupport::pinFont();
        QVERIFY2(QFile::exists(libraryPath()), qPrintable(libraryPath()));
    }

    // Insert by drag sets the boxes exactly. A click with the image tool gives a default 121 by
    // 121 at the click point. Saving twice must give identical texts.
    void elementsInsertedMovedResizedAndSavedTwiceReadBackAsTheSameScene()
    {
        Answerer answers;
        Saved saved;
        QRect textBox, gridBox, barcodeBox, imageBox;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Title-[]"));
            QWidget* text = insert(d, "btnInsertText", QRect(40, 30, 200, 60));
            QWidget* grid = insert(d, "btnInsertGrid", QRect(40, 120, 400, 200));
            QWidget* barcode = insert(d, "btnInsertBarcode", QRect(480, 30, 240, 120));
            click(d, "btnInsertImage");
            clickAt(page(d), QPoint(480, 200));
            QCOMPARE(tools(d).size(), 4);
            QWidget* image = page(d)->childAt(QPoint(500, 220));
            QVERIFY(image && image->property("toolType").toInt() == 5);
            QCOMPARE(image->geometry(), QRect(480, 200, 121, 121));

            // A press inside the element moves it by the drag's offset (15,15) and keeps its size.
            drag(text, QPoint(100, 30), QPoint(55, 45) + QPoint(100, 30));  // the inside moves it
            QCOMPARE(text->geometry(), QRect(55, 45, 200, 60));
            drag(barcode, QPoint(239, 60), QPoint(480 + 300, 90));           // the right handle widens it
            QCOMPARE(barcode->geometry(), QRect(480, 30, 300, 120));
            // Ctrl+Right moves the grid one pixel right and Shift+Down adds one pixel of height,
            // so (40,120,400,200) becomes (41,120,400,201).
            clickAt(grid, middle(grid));
            QTest::keyClick(&d, Qt::Key_Right, Qt::ControlModifier);
            QTest::keyClick(&d, Qt::Key_Down, Qt::ShiftModifier);
            QCOMPARE(grid->geometry(), QRect(41, 120, 400, 201));
            textBox = text->geometry();
            gridBox = grid->geometry();
            barcodeBox = barcode->geometry();
            imageBox = image->geometry();

            click(d, "btnSave");
            click(d, "btnSave");
        }));
        // Each save confirms with a box whose caption is the application's display name; two saves
        // give two boxes.
        QCOMPARE(answers.messages, QStringList({QApplication::applicationDisplayName() + '|' + kSaved,
                                                QApplication::applicationDisplayName() + '|' + kSaved}));
        QCOMPARE(saved.texts.size(), size_t(2));
        QCOMPARE(saved.texts[0], saved.texts[1]);
        const Json list = items(saved.texts[0]);
        // Saved items come in insertion order, not in tools() order: text 1, grid 2, barcode 4,
        // image 5.
        QCOMPARE(list.size(), size_t(4));
        QCOMPARE(list[0].at("v_itemtype").get<int>(), 1);
        QCOMPARE(QString::fromStdString(list[0].at("v_textCaption").get<std::string>()), kNewText);
        QCOMPARE(list[1].at("v_itemtype").get<int>(), 2);
        QCOMPARE(list[1].at("v_gridHeadRow").get<int>(), 1);
        QCOMPARE(list[1].at("v_gridHeadheight").get<int>(), 8);
        QCOMPARE(list[1].at("v_ShowBorder").get<int>(), 1);
        QCOMPARE(list[2].at("v_itemtype").get<int>(), 4);
        QCOMPARE(QString::fromStdString(list[2].at("v_textCaption").get<std::string>()), kNewBarcode);
        QCOMPARE(list[3].at("v_itemtype").get<int>(), 5);

        // Opened again from what was saved, the designer shows the same boxes and saves the same text.
        Saved again;
        // The boxes are compared as a set because tools() orders them by position; the new save
        // must match the first one byte for byte.
        QVERIFY(runDesigner(QString::fromStdString(saved.texts[0]), again, [&](QDialog& d) {
            const QList<QWidget*> shown = tools(d);
            QCOMPARE(shown.size(), 4);
            QList<QRect> boxes;
            for (QWidget* t : shown)
                boxes << t->geometry();
            QVERIFY(boxes.contains(textBox));
            QVERIFY(boxes.contains(gridBox));
            QVERIFY(boxes.contains(barcodeBox));
            QVERIFY(boxes.contains(imageBox));
            click(d, "btnSave");
        }));
        QCOMPARE(again.texts.size(), size_t(1));
        QCOMPARE(again.texts[0], saved.texts[0]);
    }

    void clickInsertsADefaultTextAndDragInsertsOneOfTheDraggedSize()
    {
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            click(d, "btnInsertText");
            // The pointing hand shows the tool is armed; a click creates the element and puts the
            // arrow back.
            QCOMPARE(page(d)->cursor().shape(), Qt::PointingHandCursor);
            clickAt(page(d), QPoint(40, 50));
            QCOMPARE(page(d)->cursor().shape(), Qt::ArrowCursor);
            QCOMPARE(tools(d).size(), 1);
            // A click with no drag gives the default text size, 121 by 38, placed at the click
            // point, and selects the element alone.
            QCOMPARE(tools(d)[0]->geometry(), QRect(40, 50, 121, 38));
            QCOMPARE(selectedState(tools(d)[0]), 1);
            // Creating disarms: the next click on the page only empties the selection.
            clickAt(page(d), QPoint(400, 400));
            QCOMPARE(tools(d).size(), 1);
            QCOMPARE(selectedState(tools(d)[0]), 0);
            QWidget* dragged = insert(d, "btnInsertText", QRect(100, 200, 200, 60));
            QVERIFY(dragged);
            QCOMPARE(dragged->geometry(), QRect(100, 200, 200, 60));
        }));
        QVERIFY(answers.messages.isEmpty());
        // Only the click opened the property dialog.
        QCOMPARE(answers.properties, QStringList{kTextProperties});
    }

    void bandSelectsTheSameElementsFromEitherCorner_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        // Each row goes from a different corner to the opposite one of the same area, (10,10) to
        // (320,70). It holds a (20 to 120, 20 to 60) and b (200 to 300, 20 to 60) but not c, which
        // starts at y 300.
        QTest::addRow("left to right") << QPoint(10, 10) << QPoint(320, 70);
        QTest::addRow("right to left") << QPoint(320, 70) << QPoint(10, 10);
        QTest::addRow("bottom left to top right") << QPoint(10, 70) << QPoint(320, 10);
    }
    void bandSelectsTheSameElementsFromEitherCorner()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            QWidget* a = insert(d, "btnInsertText", QRect(20, 20, 100, 40));
            QWidget* b = insert(d, "btnInsertText", QRect(200, 20, 100, 40));
            QWidget* c = insert(d, "btnInsertText", QRect(20, 300, 100, 40));
            QWidget* p = page(d);
            mouse(p, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            mouse(p, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
            // The band widget shows only while the button is held; the release hides it and
            // applies the selection.
            QVERIFY(p->findChild<QWidget*>(QStringLiteral("band"))->isVisible());
            mouse(p, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
            QVERIFY(!p->findChild<QWidget*>(QStringLiteral("band"))->isVisible());
            QCOMPARE(selectedState(a), 2);
            QCOMPARE(selectedState(b), 2);
            QCOMPARE(selectedState(c), 0);
            // Delete removes every selected element and nothing else.
            QTest::keyClick(&d, Qt::Key_Delete);
            QCOMPARE(tools(d).size(), 1);
            QCOMPARE(selectedState(tools(d)[0]), 0);
        }));
    }

    void shiftClickThenDragMovesBothAndLeavesThemMultiSelected()
    {
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            QWidget* a = insert(d, "btnInsertText", QRect(20, 20, 100, 40));
            QWidget* b = insert(d, "btnInsertText", QRect(200, 20, 100, 40));
            // Both are selected, so dragging one moves the other by the same offset.
            selectInOrder({a, b});
            QCOMPARE(selectedState(a), 2);
            QCOMPARE(selectedState(b), 2);
            // Several steps: the follower must end where the element it follows ends.
            drag(a, middle(a), a->mapToParent(middle(a)) + QPoint(37, 15), Qt::NoModifier, 5);
            QCOMPARE(a->geometry(), QRect(57, 35, 100, 40));
            QCOMPARE(b->geometry(), QRect(237, 35, 100, 40));
            QCOMPARE(selectedState(a), 2);
            QCOMPARE(selectedState(b), 2);
            // Shift with a click takes one out again.
            clickAt(b, middle(b), Qt::ShiftModifier);
            QCOMPARE(selectedState(b), 0);
            // With b taken out, a is left as the only selected element, so its state drops from 2
            // to 1.
            QCOMPARE(selectedState(a), 1);
        }));
    }

    void arrangingCommandsLineUpAndSpaceTheSelection_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QList<QRect>>("boxes");
        QTest::addColumn<QList<QRect>>("after");
        // Horizontal spacing: the outer boxes stay put. The gap between a's right edge (60) and
        // c's left (180), less b's width 30, is 90; half of it puts b at x 105.
        const QList<QRect> three = {QRect(10, 400, 50, 40), QRect(100, 460, 30, 60), QRect(180, 540, 20, 20)};
        QTest::addRow("horizontal spacing") << QByteArray("btnSpaceHorizontal") << three
                                            << QList<QRect>{QRect(10, 400, 50, 40), QRect(105, 460, 30, 60), QRect(180, 540, 20, 20)};
        // The same sum on the vertical axis: 180 − 60 − 30 = 90, so b's top goes to 60 + 45 = 105.
        const QList<QRect> column = {QRect(300, 10, 40, 50), QRect(360, 100, 60, 30), QRect(440, 180, 20, 20)};
        QTest::addRow("vertical spacing") << QByteArray("btnSpaceVertical") << column
                                          << QList<QRect>{QRect(300, 10, 40, 50), QRect(360, 105, 60, 30), QRect(440, 180, 20, 20)};
        const QList<QRect> two = {QRect(10, 100, 100, 100), QRect(50, 300, 30, 30)};
        QTest::addRow("left") << QByteArray("btnAlignLeft") << two
                              << QList<QRect>{QRect(10, 100, 100, 100), QRect(10, 300, 30, 30)};
        // The first box's right edge is 110, so the 30 wide box moves to x 80. The bottom case
        // below gives the same 80 for y.
        QTest::addRow("right edges") << QByteArray("btnAlignRight") << two
                                     << QList<QRect>{QRect(10, 100, 100, 100), QRect(80, 300, 30, 30)};
        const QList<QRect> side = {QRect(100, 10, 100, 100), QRect(300, 50, 30, 30)};
        QTest::addRow("top") << QByteArray("btnAlignTop") << side
                             << QList<QRect>{QRect(100, 10, 100, 100), QRect(300, 10, 30, 30)};
        QTest::addRow("bottom edges") << QByteArray("btnAlignBottom") << side
                                      << QList<QRect>{QRect(100, 10, 100, 100), QRect(300, 80, 30, 30)};
        // Same width and height copy the first box's 100; only the second box changes.
        QTest::addRow("same width") << QByteArray("btnSameWidth") << side
                                    << QList<QRect>{QRect(100, 10, 100, 100), QRect(300, 50, 100, 30)};
        QTest::addRow("same height") << QByteArray("btnSameHeight") << side
                                     << QList<QRect>{QRect(100, 10, 100, 100), QRect(300, 50, 30, 100)};
        // These two buttons are expected to leave both boxes as they were.
        QTest::addRow("wider does nothing") << QByteArray("btnWidthGrow") << side << side;
        QTest::addRow("lower does nothing") << QByteArray("btnHeightShrink") << side << side;
    }
    void arrangingCommandsLineUpAndSpaceTheSelection()
    {
        QFETCH(QByteArray, button);
        QFETCH(QList<QRect>, boxes);
        QFETCH(QList<QRect>, after);
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            QList<QWidget*> made;
            // The boxes are chosen so that none overlaps an earlier one, since insert must start
            // its drag on bare page.
            for (const QRect& box : boxes)
                made << insert(d, "btnInsertText", box);
            selectInOrder(made);
            click(d, button.constData());
            for (int i = 0; i < made.size(); ++i)
                QCOMPARE(made[i]->geometry(), after[i]);
        }));
    }

    void doubleClickOnOneOfSeveralAsksForOneElementAndKeepsThemSelected()
    {
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            QWidget* a = insert(d, "btnInsertText", QRect(20, 20, 100, 40));
            QWidget* b = insert(d, "btnInsertText", QRect(200, 20, 100, 40));
            selectInOrder({a, b});
            // A plain click on an element that is already selected keeps both selected, so the
            // double click that follows lands on a multi-selection.
            clickAt(a, middle(a));
            mouse(a, QEvent::MouseButtonDblClick, middle(a), Qt::LeftButton, Qt::LeftButton);
            mouse(a, QEvent::MouseButtonRelease, middle(a), Qt::LeftButton, Qt::NoButton);
            QCOMPARE(selectedState(a), 2);
            QCOMPARE(selectedState(b), 2);
            // An element that is not selected becomes the only one, and the question does not come.
            clickAt(page(d), QPoint(500, 500));
            clickAt(a, middle(a));
            mouse(a, QEvent::MouseButtonDblClick, middle(a), Qt::LeftButton, Qt::LeftButton);
            mouse(a, QEvent::MouseButtonRelease, middle(a), Qt::LeftButton, Qt::NoButton);
            QCOMPARE(selectedState(a), 1);
        }));
        // Exactly one question box came, from the first double click. Exactly one property dialog
        // came, from the second.
        QCOMPARE(answers.messages, QStringList{kHint + '|' + kSelectOne});
        QCOMPARE(answers.properties, QStringList{kTextProperties});
    }

    void zoomDoublesUpToEightAndHalvesDownToOne()
    {
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            // The example numbers below use this box as it stands at zoom 1.
            QWidget* text = insert(d, "btnInsertText", QRect(93, 93, 121, 30));
            const int width = page(d)->width();
            // The fourth zoom-in must leave the factor at 8. The tolerance of one pixel per factor
            // allows for rounding of the page width.
            const QList<int> inSteps = {2, 4, 8, 8};
            for (int factor : inSteps) {
                click(d, "btnZoomIn");
                QVERIFY(std::abs(page(d)->width() - width * factor) <= factor);
            }
            // The top ruler follows the page width at every zoom.
            QCOMPARE(d.findChild<QWidget*>(QStringLiteral("rulerTop"))->width(), page(d)->width());
            // Elements scale with the page: (93, 93, 121, 30) at 8 times.
            QCOMPARE(text->geometry(), QRect(793, 793, 870, 142));
            // Four zoom-outs from 8 pass 4, 2 and 1; the width matches zoom 1 only if the fourth
            // one stays at 1.
            for (int i = 0; i < 4; ++i)
                click(d, "btnZoomOut");
            QCOMPARE(page(d)->width(), width);
            QCOMPARE(text->geometry(), QRect(93, 93, 121, 30));
            click(d, "btnZoomIn");
            click(d, "btnSave");
        }));
        // Saved at 200 % the template still holds the box at 100 %.
        Saved plain;
        // The save happened at zoom 2, and at that zoom the box shows as (193,193,228,46); read
        // back, it opens at zoom 1 as (93,93,121,30).
        QVERIFY(runDesigner(QString::fromStdString(saved.texts.at(0)), plain, [&](QDialog& d) {
            QCOMPARE(tools(d).at(0)->geometry(), QRect(93, 93, 121, 30));
        }));
    }

    void keysMoveAndResizeTheSelectionWithShiftOrControlOnly()
    {
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            QWidget* a = insert(d, "btnInsertText", QRect(100, 100, 121, 38));
            QWidget* b = insert(d, "btnInsertText", QRect(300, 100, 121, 38));
            selectInOrder({a, b});
            // The first keys go to the scroll area, the later ones to the dialog itself; both
            // routes must reach the selection.
            QWidget* focus = d.findChild<QWidget*>(QStringLiteral("scrollBox"));
            QTest::keyClick(focus, Qt::Key_Right, Qt::ControlModifier);
            QTest::keyClick(focus, Qt::Key_Down, Qt::ControlModifier);
            QTest::keyClick(focus, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(focus, Qt::Key_Up, Qt::ShiftModifier);
            // Ctrl moves and Shift resizes: +1 x, +1 y, +1 width and −1 height turn
            // (100,100,121,38) into (101,101,122,37), and b changes the same way.
            QCOMPARE(a->geometry(), QRect(101, 101, 122, 37));
            QCOMPARE(b->geometry(), QRect(301, 101, 122, 37));
            // 200 Shift+Left presses would go far below zero; the width must stop at 14.
            for (int i = 0; i < 200; ++i)
                QTest::keyClick(&d, Qt::Key_Left, Qt::ShiftModifier);
            QCOMPARE(a->width(), 14);
            // Left without a modifier and Shift+Delete must change nothing: neither box moves and
            // both stay.
            QTest::keyClick(&d, Qt::Key_Left);
            QTest::keyClick(&d, Qt::Key_Delete, Qt::ShiftModifier);
            QCOMPARE(a->geometry(), QRect(101, 101, 14, 37));
            QCOMPARE(tools(d).size(), 2);
        }));
    }

    void tableColumnEdgeDragChangesTheColumnWidthOnly()
    {
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            QWidget* grid = insert(d, "btnInsertGrid", QRect(20, 20, 400, 200));
            // Pixels per millimetre at the grid's logical DPI; at 96 dpi that is about 3.78, so
            // the edge lands at int(6 + 37.8) = 43.
            const double mm = grid->logicalDpiX() / 25.4;
            const int edge = int(6 + 10 * mm);
            // The grid itself must keep its box; only the column under the pointer changes.
            drag(grid, QPoint(edge, 100), grid->mapToParent(QPoint(edge + 40, 100)));
            QCOMPARE(grid->geometry(), QRect(20, 20, 400, 200));
            // A drag past the column's own start leaves the width alone.
            drag(grid, QPoint(edge + 40, 100),
                 grid->mapToParent(QPoint(-200, 100)));
            click(d, "btnSave");
        }));
        const Json cols = items(saved.texts.at(0))[0].at("kovra_gridcol");
        const double width = std::stod(cols[0].at("v_width").get<std::string>());
        // The saved width must show the first 40 pixel drag (about 10.6 mm at 96 dpi) and no
        // change from the second drag.
        QVERIFY2(width > 20 && width < 21.2, qPrintable(QString::number(width)));
    }

    void rightClickOnThePageOffersThePopupWhoseInsertItemsArmTheTool()
    {
        Answerer answers;
        // Answerer triggers this item when the popup shows; by the popup test's rule it arms the
        // grid tool.
        answers.menuChoice = kPopupItems[4];
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            QWidget* p = page(d);
            mouse(p, QEvent::MouseButtonPress, QPoint(50, 50), Qt::RightButton, Qt::RightButton);
            mouse(p, QEvent::MouseButtonRelease, QPoint(50, 50), Qt::RightButton, Qt::NoButton);
            // Picking the item only arms the tool; no element exists until the next page click.
            QCOMPARE(tools(d).size(), 0);
            clickAt(p, QPoint(60, 70));
            QCOMPARE(tools(d).size(), 1);
            QCOMPARE(tools(d)[0]->property("toolType").toInt(), 2);
            // A click with the grid tool gives a default grid, 280 by 200, at the click point.
            QCOMPARE(tools(d)[0]->geometry(), QRect(60, 70, 280, 200));
        }));
        // The whole popup was recorded, so every item and its order is checked, separators left
        // out.
        QCOMPARE(answers.menuItems, kPopupItems);
    }

    void stackingCommandsNumberTheSelectedElementsAboveOrBelowTheRest()
    {
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            QWidget* a = insert(d, "btnInsertText", QRect(20, 20, 100, 40));
            // The two overlap: (80,50) is inside both a (20 to 120, 20 to 60) and b (60 to 160, 30
            // to 70). b, inserted later, starts out on top there.
            QWidget* b = insert(d, "btnInsertText", QRect(60, 30, 100, 40));
            // Local (15,20) is page point (35,40), a part of a that b does not cover, so the click
            // selects a.
            clickAt(a, QPoint(15, 20));
            click(d, "btnBringForward");
            QCOMPARE(page(d)->childAt(QPoint(80, 50)), a);
            // Local (70,25) is page point (90,45); a is on top there after the bring-forward, so a
            // is selected again.
            clickAt(a, QPoint(70, 25));
            click(d, "btnSendBackward");
            QCOMPARE(page(d)->childAt(QPoint(80, 50)), b);
            click(d, "btnSave");
        }));
        const Json list = items(saved.texts.at(0));
        // Items are saved in insertion order, so a is list[0]; sent backward it saves order −1,
        // and b keeps 0.
        QCOMPARE(list[0].at("v_order").get<int>(), -1);
        QCOMPARE(list[1].at("v_order").get<int>(), 0);
    }

    void unreadableTemplateIsReportedAndABlankDesignerOpens()
    {
        Answerer answers;
        Saved saved;
        // The text ends without its closing brace, and the one item gives its left as a string.
        QVERIFY(runDesigner(QStringLiteral("{\"kovra_item\":[{\"v_itemtype\":1,\"v_Left\":\"x\"}]"), saved,
                            [&](QDialog& d) {
                                QCOMPARE(tools(d).size(), 0);
                                QCOMPARE(d.windowTitle(), QStringLiteral("Title-[]"));
                            }));
        QCOMPARE(answers.messages, QStringList{kHint + '|' + kBadTemplate});
    }

    void escapeDoesNotCloseTheDesigner()
    {
        Answerer answers;
        Saved saved;
        bool openAfterEscape = false;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            insert(d, "btnInsertText", QRect(93, 93, 121, 30));
            QTest::keyClick(&d, Qt::Key_Escape);
            // Escape is sent both to the dialog and to the page, and queued events are processed,
            // so a close caused by either would already have happened.
            QTest::keyClick(page(d), Qt::Key_Escape);
            QCoreApplication::processEvents();
            openAfterEscape = d.isVisible() && tools(d).size() == 1;
        }));
        QVERIFY(openAfterEscape);
    }

    void previewShowsTheSceneAndLeavesTheDesignerAtFullSize()
    {
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            QWidget* text = insert(d, "btnInsertText", QRect(93, 93, 121, 30));
            const int width = page(d)->width();
            click(d, "btnZoomIn");
            // At zoom 2 the box shows as (193,193,228,46). After the preview, both the page and
            // the box must be back at zoom 1.
            QCOMPARE(text->geometry(), QRect(193, 193, 228, 46));
            click(d, "btnPreview");
            QCOMPARE(answers.previews, 1);
            QCOMPARE(page(d)->width(), width);
            QCOMPARE(text->geometry(), QRect(93, 93, 121, 30));
        }));
    }

    void boxesAtTheEndsOfTheIntRangeOpenZoomAndSave()
    {
        Answerer answers;
        Saved saved;
        const QString text = QStringLiteral(
            "{\"kovra_item\":[{\"v_itemtype\":1,\"v_Left\":1e12,\"v_Top\":-1e12,\"v_Width\":1e12,\"v_Height\":5},"
            "{\"v_itemtype\":2,\"v_Left\":-1e12,\"v_Top\":10,\"v_Width\":1e12,\"v_Height\":1e12}]}");
        QVERIFY(runDesigner(text, saved, [&](QDialog& d) {
            QCOMPARE(tools(d).size(), 2);
            QWidget* p = page(d);
            // The band is drawn from bottom right to top left across the visible page.
            mouse(p, QEvent::MouseButtonPress, QPoint(700, 1000), Qt::LeftButton, Qt::LeftButton);
            mouse(p, QEvent::MouseMove, QPoint(0, 0), Qt::NoButton, Qt::LeftButton);
            mouse(p, QEvent::MouseButtonRelease, QPoint(0, 0), Qt::LeftButton, Qt::NoButton);
            QTest::keyClick(&d, Qt::Key_Right, Qt::ControlModifier);
            QTest::keyClick(&d, Qt::Key_Right, Qt::ShiftModifier);
            click(d, "btnZoomIn");
            click(d, "btnZoomIn");
            // The grab forces a paint at zoom 4 with both boxes.
            d.grab();
            click(d, "btnSave");
        }));
        QCOMPARE(saved.texts.size(), size_t(1));
        QCOMPARE(items(saved.texts[0]).size(), size_t(2));
    }

    void closingTheDesignerLeavesNothingBehind()
    {
        Answerer answers;
        // Baselines are taken after the Answerer exists; its timer has no parent, so it is not
        // among qApp's children.
        const QWidgetList before = QApplication::topLevelWidgets();
        const int children = int(qApp->children().size());
        const QFont font = QApplication::font();
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            insert(d, "btnInsertBarcode", QRect(20, 20, 240, 120));
            click(d, "btnZoomIn");
        }));
        // After the run there must be no extra or missing top-level window, no new application
        // child, and the application font must be unchanged.
        QCOMPARE(QApplication::topLevelWidgets(), before);
        QCOMPARE(int(qApp->children().size()), children);
        QCOMPARE(QApplication::font(), font);
    }

    void propertiesSetInTheDialogAreSavedReadBackAndPreviewed()
    {
        // A document head with its customer and three lines, as a two-part editor hands them over.
        const Tables document = [](const Exports& e) {
            // Cells set here: the first index with 0 holds the field names and rows 1 to 3 of 子单
            // hold the lines, as the loop below fills them.
            e.addGrid(u"主单", 2, 2);
            e.setGridCells(u"主单", 0, 0, u"fno");
            e.setGridCells(u"主单", 1, 0, u"customer");
            e.setGridCells(u"主单", 0, 1, u"A-001");
            e.setGridCells(u"主单", 1, 1, u"丙公司");
            e.addGrid(u"子单", 4, 3);
            e.setGridCells(u"子单", 0, 0, u"name");
            e.setGridCells(u"子单", 1, 0, u"qty");
            e.setGridCells(u"子单", 2, 0, u"amount");
            const char16_t* lines[3][3] = {{u"苹果", u"2", u"5"}, {u"梨", u"3", u"7.5"}, {u"桃", u"4", u"10.125"}};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    e.setGridCells(u"子单", c, r + 1, lines[r][c]);
        };
        Answerer answers;
        // Runs inside the property dialog. It fills the controls the saved keys below check, then
        // accepts with BtnOk, so Answerer's reject is skipped.
        answers.onProperty = [](QDialog& p) {
            const auto combo = [&](const char* name) { return p.findChild<QComboBox*>(QString::fromLatin1(name)); };
            if (p.windowTitle() == kTextProperties) {
                // Index 1 of the data source combo is what saves v_textDataSource as 1.
                combo("CmbTextDataSource")->setCurrentIndex(1);
                combo("CmbTextTable")->setCurrentText(QString::fromUtf8("主单"));
                combo("CmbTextField")->setCurrentText(QStringLiteral("customer"));
                p.findChild<QLineEdit*>(QStringLiteral("EdtWidth"))->setText(QStringLiteral("60"));
            } else if (p.windowTitle() == kGridProperties) {
                combo("CmbGridTable")->setCurrentText(QString::fromUtf8("子单"));
                p.findChild<QSpinBox*>(QStringLiteral("SpinEdit1"))->setValue(3);
                p.findChild<QAbstractButton*>(QStringLiteral("ChkGridShowSum"))->click();
                p.findChild<QSpinBox*>(QStringLiteral("SpinSumCol"))->setValue(2);
                auto* grid = p.findChild<QTableWidget*>(QStringLiteral("AdvGrid"));
                const QStringList fields = {QStringLiteral("name"), QStringLiteral("qty"), QStringLiteral("amount")};
                // For each of the three column rows, columns 1 and 2 get the field name and column
                // 3 gets 40. Row 2's column 6 comes back as v_precision "2", and its column 7
                // checkbox as v_sum "1".
                for (int r = 0; r < 3; ++r) {
                    grid->item(r, 1)->setText(fields[r]);
                    grid->item(r, 2)->setText(fields[r]);
                    grid->item(r, 3)->setText(QStringLiteral("40"));
                }
                grid->item(2, 6)->setText(QStringLiteral("2"));
                grid->item(2, 7)->setCheckState(Qt::Checked);
            }
            p.findChild<QAbstractButton*>(QStringLiteral("BtnOk"))->click();
        };
        Saved saved;
        QVERIFY(runDesigner(QString(), saved, [&](QDialog& d) {
            click(d, "btnInsertText");
            // A click insert opens the text property dialog at once. The grid is drawn by a drag,
            // which opens none, so its dialog needs the double click below.
            clickAt(page(d), QPoint(40, 40));
            QWidget* grid = insert(d, "btnInsertGrid", QRect(40, 120, 500, 200));
            clickAt(grid, middle(grid));
            mouse(grid, QEvent::MouseButtonDblClick, middle(grid), Qt::LeftButton, Qt::LeftButton);
            mouse(grid, QEvent::MouseButtonRelease, middle(grid), Qt::LeftButton, Qt::NoButton);
            click(d, "btnSave");
        }, document));
        // The dialogs must have opened in this order, text first, one each.
        QCOMPARE(answers.properties, (QStringList{kTextProperties, kGridProperties}));
        QCOMPARE(saved.texts.size(), size_t(1));
        const Json list = items(saved.texts[0]);
        QCOMPARE(list[0].at("v_textDataSource").get<int>(), 1);
        QCOMPARE(QString::fromStdString(list[0].at("v_textTable").get<std::string>()), QString::fromUtf8("主单"));
        QCOMPARE(list[0].at("v_textField").get<std::string>(), std::string("customer"));
        QCOMPARE(QString::fromStdString(list[1].at("v_gridTable").get<std::string>()), QString::fromUtf8("子单"));
        QCOMPARE(list[1].at("v_gridShowSum").get<int>(), 1);
        const Json cols = list[1].at("kovra_gridcol");
        QCOMPARE(cols.size(), size_t(3));
        QCOMPARE(cols[2].at("v_field").get<std::string>(), std::string("amount"));
        // Column values are saved as strings, so they are compared as strings.
        QCOMPARE(cols[2].at("v_precision").get<std::string>(), std::string("2"));
        QCOMPARE(cols[2].at("v_sum").get<std::string>(), std::string("1"));

        // Read back, the dialog shows the binding again; the preview shows the document.
        QString shownField;
        // This time the dialog is only read and then rejected by Answerer, so the reopened
        // template stays unchanged.
        answers.onProperty = [&](QDialog& p) {
            shownField = p.findChild<QComboBox*>(QStringLiteral("CmbTextField"))->currentText();
        };
        Saved unchanged;
        QVERIFY(runDesigner(QString::fromStdString(saved.texts[0]), unchanged, [&](QDialog& d) {
            QWidget* text = tools(d).at(0);
            clickAt(text, middle(text));
            mouse(text, QEvent::MouseButtonDblClick, middle(text), Qt::LeftButton, Qt::LeftButton);
            mouse(text, QEvent::MouseButtonRelease, middle(text), Qt::LeftButton, Qt::NoButton);
        }, document));
        QCOMPARE(shownField, QStringLiteral("customer"));
        const QString dir = QStringLiteral("/tmp/shots-design");
        QDir().mkpath(dir);
        // Set before the preview, so Answerer saves the preview window's image when it appears.
        answers.previewShot = dir + QStringLiteral("/property_round_trip_preview.png");
        QVERIFY(runPreview(QString::fromStdString(saved.texts[0]), document));
        QCOMPARE(answers.previews, 1);
    }

    void screenshotsShowEveryElementKindAtZoomOneAndTwo()
    {
        QFile fixture(testsupport::sourcePath(QStringLiteral("tests/printlib/fixtures/three_elements.json")));
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        Json root = Json::parse(fixture.readAll().toStdString());
        // A whole A4 label, so that the elements inserted below lie on the page.
        root["kovra_scene"]["v_Orientation"] = "0";
        root["kovra_scene"]["v_LbWidth"] = "210";
        root["kovra_scene"]["v_LbHeight"] = "297";
        // Every fixture item is made visible so it appears in the shots.
        for (Json& item : root["kovra_item"])
            item["v_itemvisable"] = 1;
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(40, 120, 200));
        QPainter(&picture).fillRect(8, 8, 24, 16, QColor(250, 200, 40));
        // A copy of the first fixture item, turned into an image item; every key set here
        // overrides the copy.
        Json image = root["kovra_item"][0];
        image["v_itemtype"] = 5;
        image["v_Left"] = 110;
        image["v_Top"] = 10;
        image["v_Width"] = 40;
        image["v_Height"] = 30;
        image["v_Angle"] = 0;
        image["v_ShowBorder"] = 0;
        image["v_imageSource"] = 0;
        image["v_image"] = jpegBase64(picture).toStdString();
        root["kovra_item"].push_back(image);
        const QString dir = QStringLiteral("/tmp/shots-design");
        QDir().mkpath(dir);
        Answerer answers;
        Saved saved;
        QVERIFY(runDesigner(QString::fromStdString(root.dump()), saved, [&](QDialog& d) {
            // The fixture's items plus the added image must all have opened.
            QCOMPARE(tools(d).size(), 4);
            insert(d, "btnInsertText", QRect(400, 250, 160, 50));
            QWidget* grid = insert(d, "btnInsertGrid", QRect(400, 330, 300, 160));
            QVERIFY(grid);
            insert(d, "btnInsertBarcode", QRect(420, 520, 240, 120));
            QVERIFY(d.grab().save(dir + QStringLiteral("/designer_zoom1.png")));
            click(d, "btnZoomIn");
            QVERIFY(d.grab().save(dir + QStringLiteral("/designer_zoom2.png")));
            // No message box came during loading, inserting or zooming.
            QVERIFY(answers.messages.isEmpty());
        }));
    }
};

// Creates the QApplication the designer needs and runs every private slot in declaration order;
// each _data slot feeds the test of the same name.
QTEST_MAIN(DesignerTest)
#include "test_design_window.moc"
