#pragma once
// What the one-part and two-part document lists share: one page of the module's documents
// within a date range, filtered by a keyword or up to two field conditions, with paging, the
// total of one chosen column, deleting, adding and changing documents through the editors,
// the saved column layout and the list's menu.
#include "core/home/editorregistry.h"
#include "core/latestquery.h"
#include "core/recordset.h"
#include "core/recordsetmodel.h"
#include "core/ui/conditionrows.h"
#include "core/ui/formresizer.h"
#include "documents/lists/listrules.h"

#include <QDialog>
#include <QPointer>
#include <QSet>
#include <QWidget>

class Tf_data;

class DetailGrid;
class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class TEditorBase;

namespace home {
class FloatingPanel;
}

class TDocumentList : public QWidget {
    Q_OBJECT

protected:
    Tf_data& session_;

public:
    ~TDocumentList() override;

    lists::ListKind kind() const { return kind_; }

    // --- requests and their replies ---
    void SendTemplateRequest();
    void ApplyTemplate(const QString& reply);
    // Sends the page request for `page`; `withKeyword` false leaves `xlike` out.
    void SendPageRequest(const QString& page, bool withKeyword = true);
    void PageLoaded(const QString& reply);
    void DocumentDeleted(const QString& reply, const QString& fno);
    void LinesLoaded(const QString& reply, const QString& fno);

    // --- actions ---
    void SearchClick();
    void PagingClick(lists::PageButton button);
    void OpenAdvancedSearch();      // the button of `Edt_key`
    void CloseAdvancedSearch();     // `SpeedButton1`
    void AdvancedSearchClick();     // `btn_hight`
    void OpenSumSetting();
    void SaveSumSetting();          // `btn_save` of `pnl_sumset`
    void AddClick();
    void EditClick();
    void DeleteClick();
    void SaveLayoutClick();
    void ExportClick();             // "导出Excel表格"
    void OpenSettingsClick();
    void ShowMenu();                // `btn_more`

    // --- what the list holds ---
    RecordSet& Rows() { return cds_danf_; }
    RecordSet& Lines() { return cds_dans_; }
    DetailGrid* Grid() const { return dbg_danf_; }
    QTableView* LineGrid() const { return dbg_dans_; }
    QStringList FieldKeys() const { return fieldKeys_; }
    QString XKey1() const { return xkey1_; }
    QString XKey2() const { return xkey2_; }
    QMenu* Menu() const { return pop_gridset_; }
    // The lines of the last page request sent, and how many have been sent.
    QStringList LastPageRequest() const { return lastPageRequest_; }
    int PageRequestsSent() const { return pageRequests_; }
    // The editor while add or change waits for it or shows it.
    QDialog* Editor() const { return editor_; }
    // The module's `sum` setting ("0" when absent).
    QString SumSetting() const;
    // Logical grid column of a field ("f3", "fname", "id"), or -1.
    int ColumnOf(const QString& field) const;
    QString GridSection() const;

    static QString SearchRefusedText();

protected:
    TDocumentList(Tf_data& session, lists::ListKind kind, const QString& formName, QWidget* parent);
    // The editor of this kind for what `opening` hands over, hidden, sending its template request.
    virtual TEditorBase* CreateEditor(const home::EditorOpening& opening) = 0;

    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void BuildTopBar();
    void BuildHeadGrid(const QVector<RecordSetModel::Column>& columns);
    void BuildLineGrid();
    void BuildBottomBar();
    void BuildSearchPanel();
    void BuildSumPanel();
    void BuildMenu();
    void LayoutBars();
    // Fits the shown columns of `grid` to their titles and values (see fittedColumns_).
    void FitColumnsToValues(QTableView* grid, QSet<int>& fitted, const QSet<int>& userSized);
    void ShowSumState(bool hasSum);
    void OpenEditor(bool change);
    void SendDelete(const QString& fno);
    void SendLinesRequest(int row);
    void Send(const QStringList& params, std::function<void(const QString&)> handler);
    int CurrentRow() const;
    QString RowText(int row, const QString& field) const;

    lists::ListKind kind_;
    RecordSet cds_danf_;
    RecordSet cds_dans_;
    RecordSetModel* danfModel_ = nullptr;
    RecordSetModel* dansModel_ = nullptr;
    QStringList columnFields_;

    QPushButton* btn_add_ = nullptr;
    QPushButton* btn_edit_ = nullptr;
    QPushButton* btn_del_ = nullptr;
    QPushButton* btn_search_ = nullptr;
    QPushButton* btn_more_ = nullptr;
    QLabel* lab_s_ = nullptr;
    QLabel* lab_e_ = nullptr;
    QDateEdit* date_s_ = nullptr;
    QDateEdit* date_e_ = nullptr;
    QLineEdit* Edt_key_ = nullptr;
    QAction* keyButton_ = nullptr;
    DetailGrid* dbg_danf_ = nullptr;
    QTableView* dbg_dans_ = nullptr;
    QPushButton* btn_shouye_ = nullptr;
    QPushButton* btn_shangyiye_ = nullptr;
    QPushButton* btn_xiayiye_ = nullptr;
    QPushButton* btn_weiye_ = nullptr;
    QLabel* lab_now_ = nullptr;
    QLabel* lab_gong_ = nullptr;
    QLabel* lab_count_ = nullptr;
    QLabel* lab_ye_ = nullptr;
    QWidget* pnl_issum_ = nullptr;
    QLabel* labxxx_ = nullptr;
    QLabel* lab_sum_ = nullptr;
    QLabel* lab_issum_ = nullptr;
    home::FloatingPanel* Group_search_ = nullptr;
    ui::ConditionRows conditions_;
    QPushButton* btn_hight_ = nullptr;
    home::FloatingPanel* pnl_sumset_ = nullptr;
    QComboBox* Com_sum_ = nullptr;
    QPushButton* btn_save_ = nullptr;
    QMenu* pop_gridset_ = nullptr;

    lists::Paging paging_;
    QStringList fieldKeys_;
    QString xkey1_, xkey2_;
    QStringList lastPageRequest_;
    int pageRequests_ = 0;
    // Only the latest page query fills the grid and the labels, the latest lines query the panel.
    LatestQuery pageQuery_;
    LatestQuery linesQuery_;
    QPointer<QDialog> editor_;
    bool editorOpen_ = false;
    bool searchedOnShow_ = false;
    QRect gridDesigned_;
    // The text sizes the grids' column widths were last set for: widths follow the text.
    int headFontPixels_ = 0;
    // Columns take the width of their longest value when the first rows arrive, and grow for
    // longer ones later; a saved layout's widths and a width the user dragged stay as they are.
    bool layoutSaved_ = false;
    QSet<int> fittedColumns_;
    QSet<int> userSizedColumns_;
    // The same for the line grid of the two-part list's detail panel.
    QSet<int> fittedLineColumns_;
    QSet<int> userSizedLineColumns_;
    int lineFontPixels_ = 0;
    TFormResizer fsize_{this};
};

// `TF_editonelist`: page 1 of the main window, the one-part documents of the module.
class TF_editonelist : public TDocumentList {
    Q_OBJECT
public:
    explicit TF_editonelist(Tf_data& session, QWidget* parent = nullptr);

protected:
    TEditorBase* CreateEditor(const home::EditorOpening& opening) override;
};

// `TF_edittwolist`: page 2 of the main window, the two-part documents with their lines.
class TF_edittwolist : public TDocumentList {
    Q_OBJECT
public:
    explicit TF_edittwolist(Tf_data& session, QWidget* parent = nullptr);

protected:
    TEditorBase* CreateEditor(const home::EditorOpening& opening) override;
};

// Puts both lists into the main window's page registry (pages 1 and 2).
void RegisterDocumentLists();
