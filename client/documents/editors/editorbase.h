#pragma once
// What the one-part and two-part editors share: the borderless window with its title bar,
// the head fields laid out from the module's template, quick input for head fields, saving,
// the resize grip and the contract with the page that opens the editor.
#include "core/home/editorregistry.h"
#include "core/latestquery.h"
#include "core/stringgrid.h"
#include "core/ui/formresizer.h"
#include "documents/editors/fieldpanel.h"
#include "documents/template/moduletemplate.h"

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <map>

class Tf_data;

class SizeGrip;
class TitleBar;
class TDesignMode;

class TEditorBase : public home::EditorDialog, protected mtpl::TemplateSink {
    Q_OBJECT
    friend class TDesignMode;

protected:
    Tf_data& session_;

public:
    ~TEditorBase() override;

    mtpl::Kind kind() const { return kind_; }
    // The stored document this editor changes (its `fno`), as the opener handed it over; empty
    // for a new document.
    QString DocNo() const { return opening_.docNo; }
    // The title the opener knows the module by; empty when it named none.
    QString OpeningTitle() const { return opening_.title; }
    FieldPanel* Field(const QString& key) const;
    QStringList FieldKeys() const;

    // For a stored document: the opener hands over the head values and the author's login
    // name; another user's document opens read-only unless the user holds "99".
    void SetStoredValues(const std::map<QString, QString>& values, const QString& author);

    // The working layout and module settings as the template gave them.
    const Json& Layout() const { return mjson_; }
    QString ModuleAdmin() const { return madmin_; }
    QString ModuleMembers() const { return musers_; }
    QString& PrintTemplate();
    // The document area's size at the designed scale, as the template and the local settings
    // keep it (the layout's sizes are designed pixels, shown at the display scale).
    QSize DesignedFrameSize() const;

    // Head values as the document's JSON object, keys f1..fN in order.
    Json HeadObject() const;

    void SaveDocument(const QString& isPrint);
    void DocumentSaved(const QString& reply);
    void ApplyTemplate(const QString& reply);
    // Each query sets the choice grid up for its field; only the reply to the latest query fills it.
    void QueryHeadChoices(FieldPanel* field);
    void HeadChoicesReceived(const QString& reply);
    // Print bridge: "print" previews, anything else opens the designer.
    void PrintDocument(const QString& what);
    // Fills "主单" (and for two-part documents "子单") from what the editor shows.
    void FillPrintTables(StringGrid& mainGrid, StringGrid& subGrid) const;
    // The library's save handler: `context` is the editor, `utf8Json` the whole template.
    static void PrintTemplateSaved(void* context, const char* utf8Json);

    // Tests and the print bridge reach the quick-input grid.
    QTableWidget* HeadChoiceGrid() const { return sel_gridf_; }
    TDesignMode* DesignMode() const { return design_; }


protected:
    TEditorBase(Tf_data& session, mtpl::Kind kind, QSize builtIn, const home::EditorOpening& opening, QWidget* parent);
    // Builds the fields and the chrome; the subclass calls it, then adds its own parts, then
    // FinishCreation().
    void BuildHead();
    void FinishCreation();
    virtual QRect BuiltInFieldGeometry(int n) const = 0;
    virtual int MemoLength() const = 0;
    virtual bool IsMemoKey(int n) const = 0;
    // The save request's lines for this kind.
    virtual QStringList SaveParams(const QString& isPrint) = 0;
    virtual QString ChoiceMethod() const = 0;
    virtual void FillLineTable(StringGrid&) const {}
    // Appends a quick-input reply's items to a choice grid, by the reply's keys.
    static void AppendChoiceRows(QTableWidget* grid, const Json& data);
    virtual void LoadTemplate();
    // The parent of the head fields: the head area itself, or a part of it.
    virtual QWidget* CreateHeadArea(QWidget* pnl_main) { return pnl_main; }
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void LayoutChrome();

    // TemplateSink
    void ApplyStoredSize(int width, int height, int gmheight) override;
    void ApplyLayout(const Json& mjson) override;
    void ApplyPrintTemplate(const QString& mprint) override;
    void ApplyFieldTabOrder(const QString& key, int order) override;
    void ApplyFieldCaption(const QString& key, const QString& caption) override;
    void ApplyFieldGeometry(const QString& key, const QRect& r) override;
    void ApplyFieldVisible(const QString& key, bool visible) override;
    void ApplyFieldNumber(const QString& key) override;
    void ApplyModuleText(const char* key, const QString& value) override;

    virtual void StoreLocalSize();
    // A kind's own checks after the date check; false stops the save.
    virtual bool CheckBeforeSave() { return true; }
    void FinishTemplate();
    // After the template's size (or the built-in one) is in place, before the opener shows the editor.
    virtual void TemplateSizeSettled() {}
    void SetSavePending(bool pending);

    mtpl::Kind kind_;
    const home::EditorOpening opening_;
    QSize builtIn_;
    Json mjson_ = Json::object();
    QString mbtn_, musers_, mclass_, madmin_, mtitle_;
    bool templateApplied_ = false;
    bool sizeApplied_ = false;      // the template reply gave a window size
    QSize designedSize_;            // the size last read, at the designed scale

    TitleBar* lab_title_ = nullptr;
    QWidget* pnl_frm_ = nullptr;
    QWidget* pnl_main_ = nullptr;
    QWidget* headArea_ = nullptr;
    QWidget* pnl_bottom_ = nullptr;
    QTableWidget* sel_gridf_ = nullptr;
    LatestQuery headChoiceQuery_;
    QCheckBox* ck_design_ = nullptr;
    QPushButton* btn_save_ = nullptr;
    QPushButton* btn_print_ = nullptr;
    QPushButton* btn_mobprint_ = nullptr;
    SizeGrip* Image4_ = nullptr;
    QWidget* pnl_set_ = nullptr;   // design mode's settings area, at the right while shown
    TDesignMode* design_ = nullptr;
    std::map<QString, FieldPanel*> fields_;
    std::map<int, int> tabOrder_;   // field number -> tab position
    TFormResizer fsize_;
    bool savePending_ = false;
    bool saveAllowed_ = true;   // false for another user's document

private:
    // The parts of BuildHead: the head fields in their built-in places, the quick-input choice
    // list, and the bottom bar with the design tick box and the save and print buttons.
    void BuildFields();
    void BuildChoiceGrid();
    void BuildBottomBar();
};
