#pragma once
// Page setup: paper, margins, orientation and label sheet of a scene, and the default printer.
// Filled by SetInit, shown modally; the scene and the settings file change only on "确定(&O)".
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace corlith {

class TprintScene;

class TFrmPageSetup : public QDialog {
public:
    explicit TFrmPageSetup(QWidget* parent = nullptr);

    TprintScene* TempScene = nullptr;
    int ReturnState = 0;
    bool DefaultWay = false;

    // Fills the dialog from the scene. isMain changes nothing here.
    void SetInit(TprintScene* scene, bool isMain, bool isDefaultWay);
    // The first preset (from index 1) of exactly that size, else 0 (custom paper).
    static int FindPaperPreset(double width, double height);
    // Fills the printer list; runs when the dialog is shown.
    void FormShow();
    void BtnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void presetChosen();
    void paperWidthChanged();
    void paperHeightChanged();

    QTabWidget* tabs_;
    QComboBox* cmbPrintName_;
    QComboBox* cmbPaper_;
    QLineEdit* edtPaperWidth_;
    QLineEdit* edtPaperHeight_;
    QLineEdit* edtLeftMargin_;
    QLineEdit* edtRightMargin_;
    QLineEdit* edtTopMargin_;
    QLineEdit* edtBottomMargin_;
    QRadioButton* rdoPortrait_;
    QRadioButton* rdoLandscape_;
    QCheckBox* checkBox1_;
    QCheckBox* chkDefaultWay_;
    QLineEdit* edtWidth_;
    QLineEdit* edtHeight_;
    QLineEdit* edth_;
    QLineEdit* edtz_;
    QLineEdit* edtColCount_;
    QLineEdit* edtRowCount_;
    QCheckBox* chkAuto_;
    QPushButton* btnOk_;
    QPushButton* btnCancel_;
};

// Opens page setup for the scene over the parent; true when the user confirmed. The default-scheme
// flag goes in and, when confirmed, comes back.
bool RunPageSetup(QWidget* parent, TprintScene& scene, bool& isDefaultWay);

} // namespace corlith
