/*
 * Edits a scene's page in a two-tab modal dialog. The first tab holds paper size with a preset
 * list, margins, orientation and the printer; the second holds the label sheet: label size, gaps,
 * and counts across and down. SetInit copies the scene into the boxes as text. While the user
 * types, signal handlers keep the paper boxes, the preset list and the label size in step.
 * BtnOkClick derives the values left open, refuses paper the chosen printer cannot take, writes
 * every box back to the scene, stores the printer and sets ReturnState to 1, which RunPageSetup
 * reads after exec returns.
 */
#include "frmpagesetup.h"
#include "common/fontfaces.h"

#include "messages.h"
#include "placing.h"
#include "printer.h"
#include "printtexts.h"
#include "scene.h"
#include "settings.h"
#include "texts.h"
#include "units.h"
#include "windowscale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>

namespace corlith {

namespace {
using placing::label;
using placing::placed;
using placing::TWideRadio;
using placing::u8;

// Numbers as the user's locale writes them.
QString withLocalePoint(QString text)
{
    // QString::number always writes a dot, so in a locale whose decimal point is a comma, 12.50
    // becomes 12,50.
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}
QString fixed2(double value) { return withLocalePoint(QString::number(value, 'f', 2)); }
// Fifteen significant digits keep a computed width such as 125 or 123.456 without the trailing
// zeros that fixed2 would add.
QString general(double value) { return withLocalePoint(QString::number(value, 'g', 15)); }

// Width and height of a preset: the entry text between its first and second blank, "W×H".
QSizeF presetSize(const char* entry)
{
    // If the entry has no second word, or that word does not split into exactly two parts at
    // printtexts::kTimes, this returns an invalid QSizeF (-1 by -1), which no real paper size
    // matches. A second word of 210, kTimes, 297 gives 210 by 297.
    const QStringList parts = u8(entry).split(QLatin1Char(' '));
    if (parts.size() < 2)
        return {};
    const QStringList wh = parts.at(1).split(u8(printtexts::kTimes));
    if (wh.size() != 2)
        return {};
    return {wh.at(0).toDouble(), wh.at(1).toDouble()};
}

// One row of two numbers with their unit: label, edit, "毫米", twice.
QLineEdit* numberEdit(QWidget* parent, const char* name, const char* caption, int x, int y, bool unit)
{
    // The caption sits one pixel lower than the 24-pixel edit so their text lines up. The unit
    // label is left out for the two count boxes.
    label(parent, nullptr, caption, x, y + 1, 74);
    auto* edit = placed(new QLineEdit(parent), name, x + 78, y, 90, 24);
    if (unit)
        label(parent, nullptr, printtexts::kMillimetre, x + 174, y + 1, 36);
    return edit;
}
} // namespace

// Builds a fixed 543 by 397 layout in unscaled pixels and hands the finished window to ScaleWindow
// as the last step.
TFrmPageSetup::TFrmPageSetup(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmPageSetup"));
    setWindowTitle(u8(printtexts::kPageSetupCaption));
    QFont face = fontfaces::Font(u8(texts::kDefaultFace));
    face.setPixelSize(12);
    setFont(face);
    setFixedSize(543, 397);

    tabs_ = placed(new QTabWidget(this), "PageControl1", 8, 8, 527, 340);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto* labels = new QWidget;
    labels->setObjectName(QStringLiteral("TabSheet2"));
    tabs_->addTab(page, u8(printtexts::kPageTab));
    tabs_->addTab(labels, u8(printtexts::kLabelTab));

    label(page, "Label13", printtexts::kDefaultPrinter, 16, 14, 84);
    cmbPrintName_ = placed(new QComboBox(page), "CmbPrintName", 104, 12, 300, 24);
    label(page, "Label2", printtexts::kChoosePaper, 16, 46, 84);
    cmbPaper_ = placed(new QComboBox(page), "CmbPaper", 104, 44, 300, 24);
    // Entry 0 is custom paper, so preset i of printtexts::kPaperPresets sits at list index i + 1.
    // FindPaperPreset and presetChosen both rely on this offset.
    cmbPaper_->addItem(u8(printtexts::kCustomPaper));
    for (const char* preset : printtexts::kPaperPresets)
        cmbPaper_->addItem(u8(preset));

    auto* size = placed(new QGroupBox(u8(printtexts::kPageSizeGroup), page), "GroupBox4", 12, 80, 496, 132);
    edtPaperWidth_ = numberEdit(size, "EdtPaperWidth", printtexts::kPaperWidth, 16, 26, true);
    edtPaperHeight_ = numberEdit(size, "EdtPaperHeight", printtexts::kPaperHeight, 256, 26, true);
    edtLeftMargin_ = numberEdit(size, "EdtLeftMargin", printtexts::kLeftMargin, 16, 62, true);
    edtRightMargin_ = numberEdit(size, "EdtRightMargin", printtexts::kRightMargin, 256, 62, true);
    edtTopMargin_ = numberEdit(size, "EdtTopMargin", printtexts::kTopMargin, 16, 98, true);
    edtBottomMargin_ = numberEdit(size, "EdtBottomMargin", printtexts::kBottomMargin, 256, 98, true);

    auto* orientation = placed(new QGroupBox(u8(printtexts::kOrientation), page), "RadOrientation", 12, 222, 240, 60);
    rdoPortrait_ = placed(new TWideRadio(u8(printtexts::kPortrait), orientation), "RadPortrait", 16, 26, 80, 22);
    rdoLandscape_ = placed(new TWideRadio(u8(printtexts::kLandscape), orientation), "RadLandscape", 110, 26, 80, 22);
    rdoPortrait_->setChecked(true);
    checkBox1_ = placed(new QCheckBox(u8(printtexts::kZeroPrint), page), "CheckBox1", 270, 230, 160, 22);
    chkDefaultWay_ = placed(new QCheckBox(u8(printtexts::kDefaultWay), page), "ChkDefaultWay", 270, 256, 160, 22);

    auto* labelSize = placed(new QGroupBox(u8(printtexts::kLabelSizeGroup), labels), "GroupBox1", 12, 12, 496, 64);
    edtWidth_ = numberEdit(labelSize, "EdtWidth", printtexts::kLabelWidth, 16, 28, true);
    edtHeight_ = numberEdit(labelSize, "EdtHeight", printtexts::kLabelHeight, 256, 28, true);
    auto* gaps = placed(new QGroupBox(u8(printtexts::kGapGroup), labels), "GroupBox2", 12, 86, 496, 64);
    edth_ = numberEdit(gaps, "Edth", printtexts::kGapAcross, 16, 28, true);
    edtz_ = numberEdit(gaps, "Edtz", printtexts::kGapDown, 256, 28, true);
    auto* counts = placed(new QGroupBox(u8(printtexts::kCountGroup), labels), "GroupBox3", 12, 160, 496, 64);
    edtColCount_ = numberEdit(counts, "EdtColCount", printtexts::kCountAcross, 16, 28, false);
    edtRowCount_ = numberEdit(counts, "EdtRowCount", printtexts::kCountDown, 256, 28, false);
    chkAuto_ = placed(new QCheckBox(u8(printtexts::kAutoSize), labels), "chkAuto", 16, 238, 240, 22);

    btnOk_ = placed(new QPushButton(u8(printtexts::kOk), this), "BtnOk", 340, 358, 90, 28);
    btnCancel_ = placed(new QPushButton(u8(printtexts::kCancel), this), "BtnCancel", 440, 358, 90, 28);
    // Enter moves on to the next box; only a click confirms.
    for (QPushButton* b : {btnOk_, btnCancel_}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    // Wraps a slot so that any exception it throws stops there instead of reaching Qt's event
    // loop. The inner lambda takes and ignores whatever arguments the signal carries, so one
    // wrapper fits both activated(int) and textChanged(QString).
    const auto guarded = [](auto action) {
        return [action](auto&&...) {
            try {
                action();
            } catch (...) {
            }
        };
    };
    // A choice from the list, not any change of its index: typing a preset's size selects the preset
    // without rewriting the box being typed in.
    connect(cmbPaper_, &QComboBox::activated, this, guarded([this] { presetChosen(); }));
    // Picking a printer also reapplies the selected preset, overwriting a typed size. With custom
    // paper selected, nothing changes.
    connect(cmbPrintName_, &QComboBox::activated, this, guarded([this] { presetChosen(); }));
    // Each change to a paper box reselects the preset and, unless chkAuto_ is set, copies the
    // value into the matching label box.
    connect(edtPaperWidth_, &QLineEdit::textChanged, this, guarded([this] { paperWidthChanged(); }));
    connect(edtPaperHeight_, &QLineEdit::textChanged, this, guarded([this] { paperHeightChanged(); }));
    connect(btnOk_, &QPushButton::clicked, this, guarded([this] { BtnOkClick(); }));
    // Cancel leaves ReturnState at 0 and the scene untouched.
    connect(btnCancel_, &QPushButton::clicked, this, [this] { reject(); });
    ScaleWindow(this);
}

// Counts from 1 to match the list, whose entry 0 is custom paper. The first equal preset wins, so
// a later preset with the same size is never selected.
int TFrmPageSetup::FindPaperPreset(double width, double height)
{
    int index = 1;
    for (const char* preset : printtexts::kPaperPresets) {
        const QSizeF size = presetSize(preset);
        if (size.width() == width && size.height() == height)
            return index;
        ++index;
    }
    return 0;
}

void TFrmPageSetup::SetInit(TprintScene* scene, bool isMain, bool isDefaultWay)
{
    (void)isMain;
    // A null scene is kept as well; confirming then writes no scene but still stores the printer
    // and sets ReturnState.
    TempScene = scene;
    if (!scene)
        return;
    // Paper size must go in before the label sizes. Each setText fires paperWidthChanged or
    // paperHeightChanged, which copy the paper size into the label boxes. The scene's own label
    // values, written below, then replace those copies.
    edtPaperWidth_->setText(fixed2(scene->Width));
    edtPaperHeight_->setText(fixed2(scene->Height));
    // Selects the preset from the text just written. A 210 by 297 scene shows a preset of exactly
    // that size if one exists, and custom paper otherwise.
    cmbPaper_->setCurrentIndex(FindPaperPreset(SafeStrToFloat(edtPaperWidth_->text()),
                                               SafeStrToFloat(edtPaperHeight_->text())));
    edtLeftMargin_->setText(fixed2(scene->LeftMargin));
    edtRightMargin_->setText(fixed2(scene->RightMargin));
    edtTopMargin_->setText(fixed2(scene->TopMargin));
    edtBottomMargin_->setText(fixed2(scene->BottomMargin));
    edtWidth_->setText(fixed2(scene->LbWidth));
    edtHeight_->setText(fixed2(scene->LbHeight));
    edth_->setText(fixed2(scene->LbLandscape));
    edtz_->setText(fixed2(scene->Lbportrait));
    edtColCount_->setText(QString::number(scene->LbColCount));
    edtRowCount_->setText(QString::number(scene->LbRowCount));
    (scene->Orientation == poLandscape ? rdoLandscape_ : rdoPortrait_)->setChecked(true);
    chkDefaultWay_->setChecked(isDefaultWay);
    // The dialog always opens on the page tab.
    tabs_->setCurrentIndex(0);
}

void TFrmPageSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example after a restore. The printer
    // list is refilled and the window recentred only when the program itself shows the dialog.
    if (!event->spontaneous()) {
        FormShow();
        // Placed over the middle of the window it belongs to.
        if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr; owner && owner->isVisible())
            move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    }
}

void TFrmPageSetup::FormShow()
{
    TPrinterObject& printer = PrinterObject();
    const QStringList printers = printer.Printers();
    cmbPrintName_->clear();
    cmbPrintName_->addItems(printers);
    // With no printer installed, the box stays empty and its current text is empty.
    if (printers.isEmpty())
        return;
    // indexOf gives -1 when the current printer is not in the list, and max turns that into the
    // first entry. A stored default that is still installed then takes precedence.
    cmbPrintName_->setCurrentIndex(std::max(0, static_cast<int>(printers.indexOf(printer.Current()))));
    const QString stored = ReadSetting(QLatin1String(kPrintSection), QLatin1String(kDefaultPrintKey), QString());
    if (printers.contains(stored))
        cmbPrintName_->setCurrentIndex(static_cast<int>(printers.indexOf(stored)));
}

void TFrmPageSetup::presetChosen()
{
    const int index = cmbPaper_->currentIndex();
    // Index 0 (custom paper) and any index past the last preset leave the boxes as typed.
    if (index < 1 || index > static_cast<int>(std::size(printtexts::kPaperPresets)))
        return;
    const QSizeF size = presetSize(printtexts::kPaperPresets[index - 1]);
    // Setting the width fires paperWidthChanged while the height box still holds the old value, so
    // the list may briefly show custom paper. Setting the height restores the preset.
    // setCurrentIndex does not emit activated, so this never runs presetChosen again.
    edtPaperWidth_->setText(fixed2(size.width()));
    edtPaperHeight_->setText(fixed2(size.height()));
}

void TFrmPageSetup::paperWidthChanged()
{
    cmbPaper_->setCurrentIndex(
        FindPaperPreset(SafeStrToFloat(edtPaperWidth_->text()), SafeStrToFloat(edtPaperHeight_->text())));
    // With chkAuto_ set, the paper size is derived from the label sheet on confirm, so the label
    // width is left alone here.
    if (!chkAuto_->isChecked())
        edtWidth_->setText(edtPaperWidth_->text());
}

void TFrmPageSetup::paperHeightChanged()
{
    cmbPaper_->setCurrentIndex(
        FindPaperPreset(SafeStrToFloat(edtPaperWidth_->text()), SafeStrToFloat(edtPaperHeight_->text())));
    if (!chkAuto_->isChecked())
        edtHeight_->setText(edtPaperHeight_->text());
}

void TFrmPageSetup::BtnOkClick()
{
    // A count below 1 means one label filling the paper in that direction, so the label takes the
    // paper's height (here) or width (below).
    if (SafeStrToInt(edtRowCount_->text()) < 1)
        edtHeight_->setText(edtPaperHeight_->text());
    if (SafeStrToInt(edtColCount_->text()) < 1)
        edtWidth_->setText(edtPaperWidth_->text());
    const int across = SafeStrToInt(edtColCount_->text());
    const int down = SafeStrToInt(edtRowCount_->text());
    // The paper width needed for the sheet is the labels across, plus the gaps between them, plus
    // both margins. Two labels of 50 with a 5 gap and margins of 10 and 10 give 100 + 5 + 20 =
    // 125. The result is used only with chkAuto_ set, and writing it fires paperWidthChanged,
    // which reselects the preset.
    const double w = SafeStrToFloat(edtWidth_->text()) * across + (across - 1.0) * SafeStrToFloat(edth_->text()) +
                     SafeStrToFloat(edtLeftMargin_->text()) + SafeStrToFloat(edtRightMargin_->text());
    if (chkAuto_->isChecked())
        edtPaperWidth_->setText(general(w));
    const double h = SafeStrToFloat(edtHeight_->text()) * down + (down - 1.0) * SafeStrToFloat(edtz_->text()) +
                     SafeStrToFloat(edtTopMargin_->text()) + SafeStrToFloat(edtBottomMargin_->text());
    if (chkAuto_->isChecked())
        edtPaperHeight_->setText(general(h));

    // Paper the chosen printer cannot take would be printed on whatever it has, or not at all.
    if (const QString refusal = PaperRefusal(PrinterObject(), cmbPrintName_->currentText(),
                                             SafeStrToFloat(edtPaperWidth_->text()), SafeStrToFloat(edtPaperHeight_->text()));
        !refusal.isEmpty()) {
        // The dialog stays open and the scene unchanged. Focus goes to the selected paper width on
        // the first tab so the user can correct it.
        ShowHint(this, refusal);
        tabs_->setCurrentIndex(0);
        edtPaperWidth_->setFocus();
        edtPaperWidth_->selectAll();
        return;
    }

    if (TprintScene* scene = TempScene) {
        scene->Width = SafeStrToFloat(edtPaperWidth_->text());
        scene->Height = SafeStrToFloat(edtPaperHeight_->text());
        scene->LeftMargin = SafeStrToFloat(edtLeftMargin_->text());
        scene->RightMargin = SafeStrToFloat(edtRightMargin_->text());
        scene->TopMargin = SafeStrToFloat(edtTopMargin_->text());
        scene->BottomMargin = SafeStrToFloat(edtBottomMargin_->text());
        scene->LbWidth = SafeStrToFloat(edtWidth_->text());
        scene->LbHeight = SafeStrToFloat(edtHeight_->text());
        // Counts are stored as entered; paging treats a count below 1 as one label.
        scene->LbRowCount = down;
        scene->LbColCount = across;
        scene->LbLandscape = SafeStrToFloat(edth_->text());
        scene->Lbportrait = SafeStrToFloat(edtz_->text());
        scene->Orientation = rdoLandscape_->isChecked() ? poLandscape : poPortrait;
        // Takes the printer name as shown, which is empty when no printer is installed.
        scene->DefaultPrint = cmbPrintName_->currentText();
    }
    DefaultWay = chkDefaultWay_->isChecked();
    ReturnState = 1;
    // Stored under the same section and key that FormShow reads, so the next opening preselects
    // this printer.
    WriteSetting(QLatin1String(kPrintSection), QLatin1String(kDefaultPrintKey), cmbPrintName_->currentText());
    accept();
}

void TFrmPageSetup::keyPressEvent(QKeyEvent* event)
{
    // Enter, Return and Down step to the next field and Up to the previous one, so the keyboard
    // walks through the form. Escape cancels, and every other key goes to QDialog.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        focusNextChild();
        return;
    case Qt::Key_Up:
        focusPreviousChild();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

bool RunPageSetup(QWidget* parent, TprintScene& scene, bool& isDefaultWay)
{
    // The dialog lives only for this call. SetInit runs before exec, so the boxes are filled
    // before showEvent lists the printers. isDefaultWay keeps its value when the user cancels.
    TFrmPageSetup dialog(parent);
    dialog.SetInit(&scene, true, isDefaultWay);
    dialog.exec();
    if (dialog.ReturnState != 1)
        return false;
    isDefaultWay = dialog.DefaultWay;
    return true;
}

} // namespace corlith
