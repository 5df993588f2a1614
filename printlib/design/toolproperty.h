/*
 * Declares the designer's property dialog, which owns a property model. The show* methods put one
 * value struct into the controls, and shownValues and shownColumn read the controls back into
 * those structs. SetInit passes in the scene and its pixel-per-mm scales. The private handlers
 * react to single controls: data source, picture source, fonts and the order of grid columns. The
 * fonts, the picture and the save flag are kept as dialog state between those calls, not read back
 * from controls.
 */
#pragma once
// The designer's property dialog for the selected element: the tabs of the element's kind, filled
// from the first selected element and, on apply, written to every selected element.
#include "propertymodel.h"
#include "scene.h"

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QWidget;

namespace corlith {

class TColorBox;

class TFrmToolProperty : public QDialog {
public:
    using Tab = PropertyTab;
    using enum PropertyTab;

    explicit TFrmToolProperty(QWidget* parent = nullptr);
    ~TFrmToolProperty() override;

    // Prepares the tabs for the first element of the scene's selection and fills them.
    void SetInit(TprintScene& scene, double pixelPerMmX, double pixelPerMmY);

    // The three button handlers are public, so outside code can call them directly without a
    // click.
    void BtnApplyClick();
    void BtnOkClick();
    void BtnCancelClick();

    // Stays false until the dialog sets saveCompleted_, which starts false.
    bool SaveCompleted() const { return saveCompleted_; }
    bool TabShown(Tab tab) const;
    // The picture the picture tab holds now.
    const TPicture& ShownPicture() const { return picture_; }

private:
    void buildWindow();
    QWidget* buildGeneral();
    QWidget* buildLook();
    QWidget* buildPosition();
    QWidget* buildData();
    QWidget* buildConstPanel();
    QWidget* buildTablePanel();
    QWidget* buildSumPanel();
    QWidget* buildConditionPanel();
    QWidget* buildDatePanel();
    QWidget* buildGrid();
    QWidget* buildColumns();
    QWidget* buildBarcode();
    QWidget* buildShape();
    QWidget* buildPicture();

    void FillTableList();
    void FillFromElement();
    void showLook(const LookValues& values);
    void showPosition(const PositionValues& values);
    void showData(const DataValues& values);
    void showGrid(const GridValues& values);
    // row is a row of advGrid_; shownColumn reads the same row back.
    void showColumn(int row, const ColumnValues& column);
    void showBarcode(const BarcodeValues& values);
    void showPictureValues(const PictureValues& values);
    // What the controls hold now.
    PropertyValues shownValues() const;
    ColumnValues shownColumn(int row) const;
    void showError(const PropertyError& error);
    // Two ways to look up a table's field names: by the table's name, or by its position in a
    // table list.
    QStringList fieldsOf(const QString& table) const;
    QStringList fieldsOf(int tableIndex) const;
    void FillFieldList(const QString& table, QComboBox* list);
    void fillConditionFields();

    void CmbTextDataSourceChange();
    void CmbPicSourceChange();
    void ChkWordWrapClick();
    void BtnFontClick();
    void BtnBillHeadFontClick();
    void BtnPicFileClick();
    void SpinEdit1Change();
    void BtnupClick();
    void BtndownClick();
    void FormShow();
    void showPicture();
    void setFontSample();
    void setHeadFontBox();
    // Swaps the values of two rows of the column grid.
    void exchangeRows(int a, int b);
    void setGridRow(int row);

    // Owned by the dialog alone and destroyed with it.
    std::unique_ptr<TToolPropertyModel> model_;
    bool saveCompleted_ = false;
    bool columnWidthsSet_ = false;
    // Font choices kept here and not in controls, because edtFont_ and edtHeadFont_ are plain line
    // edits that cannot hold a whole FontSpec.
    FontSpec font_;
    FontSpec headFont_;
    TPicture picture_;

    QTabWidget* pages_ = nullptr;
    // Nine page widgets, zero-initialised, so any entry that is never built stays null.
    QWidget* tabs_[9] = {};
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnApply_ = nullptr;

    // Each control pointer below starts null.
    QCheckBox* chkVisible_ = nullptr;

    QLineEdit* edtFont_ = nullptr;
    QLabel* pnlFontSample_ = nullptr;
    QComboBox* cmbAlign_ = nullptr;
    QCheckBox* chkShowBorder_ = nullptr;
    QComboBox* cmbPenStyle_ = nullptr;
    QSpinBox* spinPenWidth_ = nullptr;
    TColorBox* cmbPenColor_ = nullptr;
    TColorBox* cmbBrushColor_ = nullptr;
    QCheckBox* chkTransparent_ = nullptr;
    QCheckBox* chkWordWrap_ = nullptr;
    QCheckBox* chkAutoSpace_ = nullptr;

    QLineEdit* edtLeft_ = nullptr;
    QLineEdit* edtTop_ = nullptr;
    QLineEdit* edtWidth_ = nullptr;
    QLineEdit* edtHeight_ = nullptr;
    QComboBox* cmbAngle_ = nullptr;

    QComboBox* cmbTextDataSource_ = nullptr;
    QStackedWidget* pnlData_ = nullptr;
    QPlainTextEdit* memoCaption_ = nullptr;
    QComboBox* cmbTextTable_ = nullptr;
    QComboBox* cmbTextField_ = nullptr;
    QComboBox* cmbDisplayMode_ = nullptr;
    QComboBox* cmbSumTable_ = nullptr;
    QComboBox* cmbSumField_ = nullptr;
    QComboBox* cmbSumType_ = nullptr;
    QLineEdit* edtPageRows_ = nullptr;
    QComboBox* cmbConditionTable_ = nullptr;
    QPlainTextEdit* memoCondition_ = nullptr;
    QPlainTextEdit* memoFields_ = nullptr;
    QComboBox* cmbDateFormat_ = nullptr;

    QComboBox* cmbGridTable_ = nullptr;
    QSpinBox* spinRowCount_ = nullptr;
    QSpinBox* spinColCount_ = nullptr;
    QCheckBox* chkShowHead_ = nullptr;
    QLineEdit* edtHeadFont_ = nullptr;
    QLineEdit* edtHeadHeight_ = nullptr;
    QCheckBox* chkFullnull_ = nullptr;
    QCheckBox* chkShowSum_ = nullptr;
    QLineEdit* edtSumText_ = nullptr;
    QSpinBox* spinSumCol_ = nullptr;
    QCheckBox* chkShowTotal_ = nullptr;
    QLineEdit* edtTotalText_ = nullptr;
    QLineEdit* edtHeadRow_ = nullptr;

    // One row per grid column, matching the row numbers passed to showColumn and shownColumn.
    QTableWidget* advGrid_ = nullptr;

    QComboBox* cmbBarType_ = nullptr;
    QComboBox* cmbModul_ = nullptr;
    TColorBox* cmbLineColor_ = nullptr;
    QCheckBox* chkShowText_ = nullptr;
    QCheckBox* chkBarCheck_ = nullptr;

    QComboBox* cmbShape_ = nullptr;

    QComboBox* cmbPicSource_ = nullptr;
    QComboBox* cmbPicShowType_ = nullptr;
    QWidget* pnlPicFile_ = nullptr;
    QWidget* pnlPicData_ = nullptr;
    QLineEdit* edtPicFile_ = nullptr;
    QScrollArea* scrollPicture_ = nullptr;
    QLabel* imgPicture_ = nullptr;
    QComboBox* cmbPicDataTable_ = nullptr;
    QComboBox* cmbPicDataField_ = nullptr;
    QLineEdit* edtPicTable_ = nullptr;
    QLineEdit* edtPicField_ = nullptr;
    QLineEdit* edtKeyField_ = nullptr;
    QLineEdit* edtPicCondition_ = nullptr;

protected:
    // The only protected member; the dialog's other helpers are private.
    void showEvent(QShowEvent* event) override;
};

// Opens the dialog for the scene's one selected element, modally above the parent.
void ShowToolProperty(QWidget* parent, TprintScene& scene, double pixelPerMmX, double pixelPerMmY);

} // namespace corlith
