#pragma once
// The print dialog: printer, page range, copies, scale and odd or even pages of one print job.
// The caller sets the first five values, shows the dialog modally and reads the results when
// ReturnState is 1.
#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace corlith {

namespace placing {
class TRangeSpin;
}

class TFrmPrint : public QDialog {
public:
    explicit TFrmPrint(QWidget* parent = nullptr);

    // Set by the caller.
    bool SelectWay = false;
    QString DefaultWayName;
    QString ModuleName;
    int CountPages = 1;
    int CurPage = 1;
    // The job's paper in millimetres; the chosen printer must take it (0 and 0: not checked).
    double PaperWidth = 0;
    double PaperHeight = 0;

    // Results.
    int FromPage = 0;
    int ToPage = 0;
    int Copies = 1;
    int Content = 0;
    double Scale = 100;
    QString PrintName;
    QString WayName;
    int ReturnState = 0;

    // Fills the controls from the values above; runs when the dialog is shown.
    void FormShow();
    void BtnOkClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rangeChosen();

    QGroupBox* groupPrinter_;
    QComboBox* cmbPrintName_;
    QWidget* pnlWay_;
    QRadioButton* rdoAll_;
    QRadioButton* rdoCur_;
    QRadioButton* rdoGroup_;
    QLineEdit* edtFrom_;
    QLineEdit* edtTo_;
    placing::TRangeSpin* edtCopies_;
    placing::TRangeSpin* edtScale_;
    QComboBox* cmbPrint_;
    QPushButton* btnOk_;
    QPushButton* btnCancel_;
    QStringList printers_;
};

} // namespace corlith
