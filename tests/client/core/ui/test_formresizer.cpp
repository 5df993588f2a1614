/*
 * Checks TFormResizer on a small designed form. CaptureLayout records each child's bounds and font
 * at the form's current size. Each later ScaleControls call rescales bounds by the ratios of the
 * current width and height to that size, and scales text pixel size by the height ratio. Form sets
 * DefFontSize and ResizeFonts before it captures. The cases cover round-trips to the designed
 * size, half pixels rounding to even, combo items six pixels shorter than the box, a child deleted
 * after capture, and SetupDialog scaling a dialog by the session's UI scale.
 */
#include "core/data.h"
#include "core/ui/formresizer.h"
#include "testsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

// A small form designed at 400x300 with a label, an edit in a panel, and a combo box.
struct Form {
    QWidget form;
    QLabel* label;
    QWidget* panel;
    QLineEdit* edit;
    QComboBox* combo;
    // Built with the form as owner, and declared after form so the form already exists when the
    // resizer is made.
    TFormResizer resizer{&form};

    explicit Form(int fontSize)
    {
        form.resize(400, 300);
        form.setFont(UiFont(fontSize));
        label = new QLabel("名称", &form);
        label->setObjectName("lab_name");
        label->setGeometry(10, 10, 121, 30);
        panel = new QWidget(&form);
        panel->setObjectName("pnl_f2");
        panel->setGeometry(100, 100, 201, 61);
        edit = new QLineEdit(panel);
        edit->setObjectName("edt_f2");
        edit->setGeometry(5, 5, 93, 25);
        combo = new QComboBox(&form);
        combo->setObjectName("box_sort");
        combo->setGeometry(10, 200, 100, 20);
        combo->addItems({"a", "b"});
        resizer.DefFontSize = fontSize;
        resizer.ResizeFonts = true;
        // Capture comes last, after every child has its bounds and the font settings are in place.
        resizer.CaptureLayout();
    }
};

class TestFormResizer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::pinFont(); }
    void designedSizeRestoresBoundsAndFonts();
    void doubleHeightDoublesEveryText();
    void textsAreInTheProgramsOwnSansFace();
    void boundsScaleWithHalvesToEven();
    void comboItemsAreSixPixelsShorterThanTheBox();
    void deletedControlIsSkipped();
    void dialogSetUpScalesByUiScale();
    void ownerIsRequired();
};

void TestFormResizer::designedSizeRestoresBoundsAndFonts()
{
    Form f(28);
    // Scaling up and then back to 400x300 must return every bound and font exactly to the captured
    // values, with no rounding drift.
    f.form.resize(800, 600);
    f.resizer.ScaleControls();
    f.form.resize(400, 300);
    f.resizer.ScaleControls();
    QCOMPARE(f.label->geometry(), QRect(10, 10, 121, 30));
    QCOMPARE(f.edit->geometry(), QRect(5, 5, 93, 25));
    QCOMPARE(f.label->font().pixelSize(), 28);
    QCOMPARE(f.edit->font().pixelSize(), 28);
}

void TestFormResizer::doubleHeightDoublesEveryText()
{
    Form f(20);
    // Height doubles (300 to 600) while width grows only 1.25 times, and every text goes from 20
    // to 40, so font size follows the height.
    f.form.resize(500, 600);
    f.resizer.ScaleControls();
    for (QWidget* w : {static_cast<QWidget*>(f.label), static_cast<QWidget*>(f.edit), static_cast<QWidget*>(f.combo)})
        QCOMPARE(w->font().pixelSize(), 40);
    QCOMPARE(f.label->font().family(), UiFontFamily());
}

// The interface face is the sans face of the faces table, drawn by the face the program made and
// registered (the same glyphs as Noto Sans CJK SC), at the designed size and at any other.
void TestFormResizer::textsAreInTheProgramsOwnSansFace()
{
    Form f(20);
    const QString sans = QStringLiteral("Velmora Hei SC");
    QCOMPARE(QFontInfo(f.label->font()).family(), sans);
    f.form.resize(500, 600);
    f.resizer.ScaleControls();
    for (QWidget* w : {static_cast<QWidget*>(f.label), static_cast<QWidget*>(f.edit), static_cast<QWidget*>(f.combo)})
        QCOMPARE(QFontInfo(w->font()).family(), sans);
}

void TestFormResizer::boundsScaleWithHalvesToEven()
{
    Form f(28);
    // x 1.5 / y 2: 121*1.5 = 181.5 -> 182 (even), 93*1.5 = 139.5 -> 140, 5*1.5 = 7.5 -> 8, 201*1.5 = 301.5 -> 302
    f.form.resize(600, 600);
    f.resizer.ScaleControls();
    QCOMPARE(f.label->geometry(), QRect(15, 20, 182, 60));
    QCOMPARE(f.panel->geometry(), QRect(150, 200, 302, 122));
    QCOMPARE(f.edit->geometry(), QRect(8, 10, 140, 50));
}

void TestFormResizer::comboItemsAreSixPixelsShorterThanTheBox()
{
    Form f(28);
    f.form.resize(400, 600); // combo 20 -> 40 high
    f.resizer.ScaleControls();
    QCOMPARE(f.combo->height(), 40);
    QStyleOptionViewItem opt;
    // A default option is enough; the item height comes from the scaled box, 40 less 6.
    QCOMPARE(f.combo->itemDelegate()->sizeHint(opt, f.combo->model()->index(0, 0)).height(), 34);
}

void TestFormResizer::deletedControlIsSkipped()
{
    Form f(28);
    delete f.edit;
    f.form.resize(800, 600);
    f.resizer.ScaleControls(); // must not touch the freed edit
    // The label doubles both ways: 10,10,121,30 becomes 20,20,242,60.
    QCOMPARE(f.label->geometry(), QRect(20, 20, 242, 60));
}

void TestFormResizer::dialogSetUpScalesByUiScale()
{
    QTemporaryDir dir;
    Tf_data data(dir.path());
    data.Sys().FontSize = 24;
    // At scale 0.75, the 468x521 design size and every child bound shrink by that factor, so label
    // 40,40,200,40 becomes 30,30,150,30, and font size 24 becomes 18.
    data.SetUiScale(0.75);
    QWidget dialog;
    auto* label = new QLabel("x", &dialog);
    label->setObjectName("lab_x");
    label->setGeometry(40, 40, 200, 40);
    TFormResizer resizer(&dialog);
    SetupDialog(data, &dialog, resizer, QSize(468, 521));
    QCOMPARE(dialog.size(), QSize(351, 391)); // 390.75 -> 391
    QCOMPARE(label->geometry(), QRect(30, 30, 150, 30));
    QCOMPARE(label->font().pixelSize(), 18);
    data.SetUiScale(1.0);
}

void TestFormResizer::ownerIsRequired()
{
    QVERIFY_THROWS_EXCEPTION(EResizerException, TFormResizer(nullptr));
}

QTEST_MAIN(TestFormResizer)
#include "test_formresizer.moc"
