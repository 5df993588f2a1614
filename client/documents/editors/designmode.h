#pragma once
// Design mode of the document editors: the settings area `pnl_set` with its tabs for head
// fields, line-item columns and module settings, the field and column pop-ups, dragging and
// sizing field panels with the mouse, and storing the module with s=Wmoban.updatemob.
#include "documents/editors/designrules.h"
#include "documents/template/moduletemplate.h"

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class FieldPanel;
class TEditorBase;
class Tf_edittwo;

class TDesignMode : public QObject {
    Q_OBJECT
public:
    explicit TDesignMode(TEditorBase* editor);

    bool IsOn() const { return on_; }
    QWidget* Panel() const { return pnl_set_; }
    // The rows' buttons: open the pop-up of a head field or of a line-item column.
    void OpenFieldPopup(const QString& key);
    void OpenColumnPopup(const QString& key);
    void SelectField(const QString& key);
    void SortTabOrder();
    void SaveModuleSettings();
    void ModuleSettingsSaved(const QString& reply);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A designed size at the session's display scale.
    int Scaled(int v) const;
    void BuildPanel();
    QWidget* BuildFieldTab();
    QWidget* BuildColumnTab();
    QWidget* BuildSettingsTab();
    void BuildFieldPopup(QWidget* parent);
    void BuildColumnPopup(QWidget* parent);
    void SwitchOn();
    void SwitchOff();
    void FillSettings();
    void FillRows();
    void ClearSelection();
    void PlacePopup(QWidget* popup, QWidget* row);
    // The working layout's entry of `key`, made when missing.
    Json& Entry(const QString& key);
    void WriteFlag(const QString& key, const char* name, bool value);
    void FieldFlagClicked(QCheckBox* box);
    void FieldMoreClicked();
    void ColumnMoreClicked();
    void FormulaChosen(QComboBox* chosen, QComboBox* other, const char* name);
    void OrderChanged(int value);
    void UpdatePopupNumbers(FieldPanel* field);
    void RefreshColumnMeta();
    // The stored module's last words after a store: the success message, then the editor closes
    // (kind one) or design mode ends (kind two).
    void FinishStore(bool bindingsCarried);
    // Each field's and column's name in the print tables, by key.
    std::map<QString, QString> PrintedNames() const;
    Tf_edittwo* Two() const;
    int ColumnPosition(const QString& key) const;
    void MoveColumn(int from, int to);

    TEditorBase* e_;
    bool on_ = false;
    bool saveWasEnabled_ = true, printWasEnabled_ = true;
    std::map<QString, QString> memoTexts_;
    QString selected_;

    QWidget* pnl_set_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QPushButton* btn_setsave_ = nullptr;
    std::map<QString, QCheckBox*> fieldBoxes_, columnBoxes_;
    std::map<QString, QLineEdit*> fieldEdits_, columnEdits_;

    // Field pop-up
    QWidget* pnl_fpop_ = nullptr;
    QLabel* lab_caption_ = nullptr;
    QSpinBox *edt_left_ = nullptr, *edt_top_ = nullptr, *edt_width_ = nullptr, *edt_height_ = nullptr;
    QCheckBox *ck_fhao_ = nullptr, *ck_ismoref_ = nullptr;
    QListWidget* cklist_moref_ = nullptr;
    QString fpopKey_;

    // Column pop-up
    QWidget* pnl_subpop_ = nullptr;
    QLabel *lab_subtitle_ = nullptr, *lab_tsum_ = nullptr;
    QSpinBox *edt_suborder_ = nullptr, *edt_subwidth_ = nullptr;
    QCheckBox *cklist_subck_ = nullptr, *cklist_subsum_ = nullptr, *cklist_subheji_ = nullptr;
    QListWidget* cklist_subset_ = nullptr;
    QComboBox *com_sub1_ = nullptr, *com_sub2_ = nullptr, *com_sub3_ = nullptr, *com_heji_ = nullptr;
    QString spopKey_;

    // Module settings
    QLineEdit *edt_mobtitle_ = nullptr, *edt_mbtn_ = nullptr;
    QComboBox *edt_mobclass_ = nullptr, *edt_mobadmin_ = nullptr;
    QListWidget* edt_mobuser_ = nullptr;

    // What design mode changes on every part of the field panels, to give back when it ends.
    struct PartState {
        QPointer<QWidget> part;
        bool tracking;
        bool hadCursor;
        QCursor cursor;
    };
    std::vector<PartState> partStates_;

    // Dragging
    QPointer<FieldPanel> dragPanel_;
    design::Zone dragZone_ = design::Zone::Inside;
    QPoint dragStart_;
    QRect dragGeometry_;
    bool savePending_ = false;
    // The names the print tables had when the module was last stored (or design mode first began).
    std::map<QString, QString> printedNames_;
    QPoint designShift_;   // how far switching on moved the window to keep it on its screen
};
