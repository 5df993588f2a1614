/*
 * The print dialog's window: the constructor places every control at its designed spot, each show
 * from code refills them from the caller's values, and OK checks the choices before handing them
 * back. A show calls FormShow, which sizes the dialog for the way panel, centres it, lists the
 * installed printers and picks one. The range radios enable or disable the page boxes. BtnOkClick
 * checks the printer, copies, scale, page range and paper in turn, and only when all pass fills
 * the result fields, sets ReturnState to 1 and accepts; Cancel sets 0.
 */
#include "frmprint.h"
#include "common/fontfaces.h"

#include "messages.h"
#include "printer.h"
#include "printtexts.h"
#include "settings.h"
#include "texts.h"
#include "placing.h"
#include "units.h"
#include "windowscale.h"

#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <utility>

namespace corlith {

namespace {
using placing::label;
using placing::placed;
using placing::TRangeSpin;
using placing::TWideRadio;
using placing::u8;

constexpr int kWidth = 568;
constexpr int kHeight = 434;
// How much shorter the dialog is without the way panel, and how far the body moves down while the
// panel shows.
constexpr int kWayShrink = 68;
constexpr int kBodyTop = 72;
} // namespace

TFrmPrint::TFrmPrint(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmPrint"));
    setWindowTitle(u8(printtexts::kPrintCaption));
    QFont face = fontfaces::Font(u8(texts::kDefaultFace));
    face.setPixelSize(12);
    setFont(face);
    setFixedSize(kWidth, kHeight);

    groupPrinter_ = placed(new QGroupBox(u8(printtexts::kPrinterGroup), this), "GroupBox5", 10, 8, 548, 60);
    QLabel* nameLabel = label(groupPrinter_, "Label7", printtexts::kPrinterName, 16, 24, 76);
    cmbPrintName_ = placed(new QComboBox(groupPrinter_), "CmbPrintName", 96, 24, 436, 24);
    nameLabel->setBuddy(cmbPrintName_);

    // The way panel has no controls of its own; the rest of the dialog sits below it while shown.
    pnlWay_ = placed(new QWidget(this), "PnlWay", 0, kBodyTop, kWidth, 85);
    pnlWay_->hide();

    // The body is 434 - 72 - 68 = 294 high, enough for the buttons that end at 246 + 30 = 276.
    auto* body = placed(new QWidget(this), "PnlBody", 0, kBodyTop, kWidth, kHeight - kBodyTop - kWayShrink);
    auto* range = placed(new QGroupBox(u8(printtexts::kRangeGroup), body), "GroupBox1", 10, 0, 274, 150);
    rdoAll_ = placed(new TWideRadio(u8(printtexts::kRangeAll), range), "RdoAll", 16, 24, 200, 22);
    rdoCur_ = placed(new TWideRadio(u8(printtexts::kRangeCurrent), range), "RdoCur", 16, 52, 200, 22);
    rdoGroup_ = placed(new TWideRadio(u8(printtexts::kRangePages), range), "RdoGroup", 16, 80, 200, 22);
    label(range, "Label1", printtexts::kFrom, 36, 112, 18);
    edtFrom_ = placed(new QLineEdit(range), "EdtFrom", 58, 112, 76, 24);
    label(range, "Label2", printtexts::kTo, 146, 112, 18);
    edtTo_ = placed(new QLineEdit(range), "EdtTo", 168, 112, 76, 24);
    // Digits only: other keys are dropped.
    for (QLineEdit* edit : {edtFrom_, edtTo_}) {
        // The pattern also accepts an empty box, so the range check in BtnOkClick still has to
        // judge what SafeStrToInt makes of it.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setEnabled(false);
    }
    rdoAll_->setChecked(true);
    // A change of choice fires toggled for both the old and the new button; rangeChosen reads only
    // the checked state, so the second call changes nothing.
    for (QRadioButton* radio : {rdoAll_, rdoCur_, rdoGroup_})
        connect(radio, &QRadioButton::toggled, this, [this] { rangeChosen(); });

    auto* copies = placed(new QGroupBox(u8(printtexts::kCopiesGroup), body), "GroupBox2", 294, 0, 264, 70);
    QLabel* copiesLabel = label(copies, "Label3", printtexts::kCopies, 16, 28, 84);
    // TRangeSpin leaves a typed number outside 1 to 100 on show; BtnOkClick refuses it through
    // InRange.
    edtCopies_ = placed(new TRangeSpin(copies, 1, 100), "EdtCopies", 104, 28, 100, 24);
    copiesLabel->setBuddy(edtCopies_);

    auto* scale = placed(new QGroupBox(u8(printtexts::kScaleGroup), body), "GroupBox3", 294, 80, 264, 70);
    QLabel* scaleLabel = label(scale, "Label4", printtexts::kScale, 16, 28, 104);
    edtScale_ = placed(new TRangeSpin(scale, 10, 500), "EdtScale", 124, 28, 90, 24);
    edtScale_->setSingleStep(10);
    edtScale_->setValue(100);
    scaleLabel->setBuddy(edtScale_);
    label(scale, "Label5", printtexts::kPercent, 220, 28, 20);

    auto* content = placed(new QGroupBox(u8(printtexts::kContentGroup), body), "GroupBox4", 10, 160, 548, 70);
    QLabel* contentLabel = label(content, "Label6", printtexts::kContent, 16, 28, 76);
    cmbPrint_ = placed(new QComboBox(content), "CmbPrint", 96, 28, 200, 24);
    cmbPrint_->addItems({u8(printtexts::kContentAll), u8(printtexts::kContentOdd), u8(printtexts::kContentEven)});
    contentLabel->setBuddy(cmbPrint_);

    btnOk_ = placed(new QPushButton(u8(printtexts::kOk), body), "BtnOk", 370, 246, 86, 30);
    btnCancel_ = placed(new QPushButton(u8(printtexts::kCancel), body), "BtnCancel", 468, 246, 86, 30);
    btnOk_->setDefault(true);
    connect(btnOk_, &QPushButton::clicked, this, [this] {
        // An exception from the checks is swallowed here instead of passing out through Qt's
        // signal dispatch.
        try {
            BtnOkClick();
        } catch (...) {
        }
    });
    connect(btnCancel_, &QPushButton::clicked, this, [this] {
        ReturnState = 0;
        reject();
    });
    ScaleWindow(this);
}

void TFrmPrint::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as a restore after minimising; only a
    // show from code refills the controls, so the user's choices survive those.
    if (!event->spontaneous())
        FormShow();
}

void TFrmPrint::FormShow()
{
    // The scale goes back to 100 on every show, while the copies box keeps its last value.
    edtScale_->setValue(100);
    // Without the way panel the dialog is shorter by the panel's place.
    const int height = SelectWay ? kHeight : kHeight - kWayShrink;
    setFixedSize(Scaled(kWidth), Scaled(height));
    pnlWay_->setVisible(SelectWay);
    // With the way panel shown the body starts at 72 + 68 = 140 design pixels, just below the
    // panel.
    findChild<QWidget*>(QStringLiteral("PnlBody"))->move(0, Scaled(SelectWay ? kBodyTop + kWayShrink : kBodyTop));
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        // Centred on the work area of the dialog's own screen, or of the primary screen when it
        // has none yet.
        move(work.left() + (work.width() - width()) / 2, work.top() + (work.height() - this->height()) / 2);
    }
    setWindowTitle(u8(printtexts::kPrintCaption) + ModuleName + u8(printtexts::kWayOpen) + DefaultWayName +
                   u8(printtexts::kWayClose));
    edtFrom_->setText(QStringLiteral("1"));
    edtTo_->setText(QString::number(CountPages));
    cmbPrint_->setCurrentIndex(0);

    TPrinterObject& printer = PrinterObject();
    printers_ = printer.Printers();
    cmbPrintName_->clear();
    cmbPrintName_->addItems(printers_);
    if (!printers_.isEmpty()) {
        // indexOf gives -1 when the current printer is not in the list; max then picks the first
        // entry.
        cmbPrintName_->setCurrentIndex(std::max(0, static_cast<int>(printers_.indexOf(printer.Current()))));
        const QString stored = ReadSetting(QLatin1String(kPrintSection), QLatin1String(kDefaultPrintKey), QString());
        // A default printer stored in the settings wins over the current one, but only while it is
        // still installed.
        if (printers_.contains(stored))
            cmbPrintName_->setCurrentIndex(static_cast<int>(printers_.indexOf(stored)));
    }
    // Reset here so that closing the window without OK reads as 0.
    ReturnState = 0;
}

void TFrmPrint::rangeChosen()
{
    const bool pages = rdoGroup_->isChecked();
    edtFrom_->setEnabled(pages);
    edtTo_->setEnabled(pages);
}

void TFrmPrint::BtnOkClick()
{
    // With no printer installed there is nothing to print on.
    const int printerIndex = cmbPrintName_->currentIndex();
    // The index is -1 when the list of printers is empty.
    if (printerIndex < 0 || printerIndex >= printers_.size()) {
        ShowHint(this, u8(printtexts::kNoPrinter));
        return;
    }
    // A box left at a number outside its range would otherwise be used at its last value.
    for (auto [box, text] : {std::pair{edtCopies_, printtexts::kCopiesRange}, std::pair{edtScale_, printtexts::kScaleRange}}) {
        if (!box->InRange()) {
            ShowHint(this, u8(text).arg(box->Lowest()).arg(box->Highest()));
            box->setFocus();
            box->selectAll();
            return;
        }
    }
    int fromPage = 0;
    int toPage = 0;
    if (rdoGroup_->isChecked()) {
        const int from = SafeStrToInt(edtFrom_->text());
        const int to = SafeStrToInt(edtTo_->text());
        // With CountPages 5, the range 2 to 7 is refused, and so are 0 to 3 and 4 to 2.
        if (!(from > 0 && to <= CountPages && to >= from)) {
            ShowHint(this, u8(printtexts::kRangeMessageStart) + QStringLiteral("1") + u8(printtexts::kRangeMessageDash) +
                               QString::number(CountPages) + u8(printtexts::kRangeMessageEnd));
            return;
        }
        fromPage = from;
        toPage = to;
    } else if (rdoCur_->isChecked()) {
        // With "all pages" chosen both stay 0, which PrintPages reads as every page.
        fromPage = CurPage;
        toPage = CurPage;
    }
    const int content = cmbPrint_->currentIndex();
    // Odd pages of a range of one even page, say: the job would print nothing.
    if (PagesToPrint(fromPage, toPage, CountPages, content).empty()) {
        ShowHint(this, u8(printtexts::kNoPages));
        return;
    }
    // A non-empty text means the chosen printer cannot take the job's paper; the text is shown as
    // it comes.
    if (const QString refusal = PaperRefusal(PrinterObject(), printers_.at(printerIndex), PaperWidth, PaperHeight);
        !refusal.isEmpty()) {
        ShowHint(this, refusal);
        cmbPrintName_->setFocus();
        return;
    }
    // The results are written only after every check has passed, so a caller that sees ReturnState
    // 1 always reads a checked set.
    FromPage = fromPage;
    ToPage = toPage;
    Copies = edtCopies_->value();
    Content = content;
    Scale = edtScale_->value();
    PrintName = printers_.at(printerIndex);
    ReturnState = 1;
    accept();
}

} // namespace corlith
