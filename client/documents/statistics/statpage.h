#pragma once
// The statistics pages of the main window: the documents of the current module totalled by the
// web service, shown as a table and as a bar chart. A page picks a saved definition (which
// columns to group by and to sum, and what the chart shows), a date range and a keyword or up
// to two conditions. The definition editor builds, previews and saves definitions; they are
// kept per module on the service, and the one chosen last is remembered in the settings file.
//
// TF_editonetj totals one-part documents. TF_edittwotj totals two-part documents on two tabs,
// the heads ("主单统计") and the lines joined to their heads ("子单统计"), each with its own
// filter bar and definitions, sharing the editor, the advanced search and the result area.
#include "core/latestquery.h"
#include "core/stringgrid.h"
#include "core/ui/conditionrows.h"
#include "core/ui/formresizer.h"
#include "documents/statistics/statlogic.h"

#include <QStringList>
#include <QWidget>
#include <array>

class Tf_data;

class DefinitionCombo;
class QAction;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class StatChart;

class StatPage : public QWidget {
    Q_OBJECT

protected:
    Tf_data& session_;

public:
    enum class Kind { One, Two };

    // One filter bar: the one-part page has one, the two-part page one per tab.
    struct FilterBar {
        QWidget* panel = nullptr;
        DefinitionCombo* Com_mselect = nullptr;
        QPushButton* btn_mselect = nullptr;
        QDateEdit* date_s = nullptr;
        QDateEdit* date_e = nullptr;
        QLineEdit* Edt_key = nullptr;
        QAction* keyButton = nullptr;
        QPushButton* btn_search = nullptr;
        QPushButton* btn_more = nullptr;
    };

    // --- reply handlers ---
    void DefinitionsLoaded(const QString& reply);
    void DefinitionsSaved(const QString& reply);
    void ChartLoaded(const QString& reply);

    // --- actions; `tab` 0 is the one-part bar or the heads tab, 1 the line-items tab ---
    void btn_searchClick(int tab);
    void btn_hightClick();
    void btn_mselectClick(int tab);
    void Edt_keyButtonClick(int tab);
    void DeleteDefinition(int tab, int index);
    void SpeedButton1Click();  // closes the advanced search
    void SpeedButton2Click();  // "预览统计设置"
    void SpeedButton3Click();  // "保存统计设置"
    void SpeedButton4Click();  // closes the editor
    void SpinEdit1Change(int tenths);
    void btn_more1Click();     // "缩小"
    void btn_more2Click();     // "放大"
    void btn_more3Click();     // "图表另存为图片"
    void btn_moreClick();
    void MenuItem1Click();     // "导出Excel表格": the table as it stands
    void MenuItem2Click();
    void MenuItem3Click();
    void MenuItem4Click();
    void Page_topChange(int index);

    // --- what the page holds (tests read these) ---
    Kind PageKind() const { return kind_; }
    const FilterBar& Bar(int tab) const { return bars_[static_cast<size_t>(tab)]; }
    int ActiveTab() const;
    const Json& StatDefinitions() const { return definitions_; }
    QString ChartXCaption() const { return chartX_; }
    QString ChartYCaption() const { return chartY_; }
    QString XKey1() const { return xkey1_; }
    QString XKey2() const { return xkey2_; }
    const StringGrid& ResultGrid() const { return grid_; }
    QTableWidget* GridChart() const { return grid_chart_; }
    StatChart* Chart() const { return Chart1_; }
    QFrame* Editor() const { return pnl_ext_; }
    QFrame* AdvancedSearch() const { return Group_search_; }
    QListWidget* GroupList() const { return ck_group_; }
    QListWidget* SumList() const { return ck_sum_; }
    QTabWidget* ResultTabs() const { return PageControl1_; }
    QTabWidget* TopTabs() const { return Page_top_; }
    QMenu* MoreMenu() const { return Pop_gridset_; }

protected:
    StatPage(Tf_data& session, Kind kind, const QString& name, QWidget* parent);
    void resizeEvent(QResizeEvent* e) override;

private:
    FilterBar BuildFilterBar(QWidget* parent, int tab);
    void BuildEditor();
    void BuildAdvancedSearch();
    void BuildResults(int top);
    void FinishLayout();

    stats::Scope ScopeOf(int tab) const;
    int TabCount() const { return kind_ == Kind::Two ? 2 : 1; }
    void SendDefinitionsRequest();
    void SendStore(const QString& report);
    void SendChart(int tab, const Json& definition, bool advanced);
    // The definition chosen in a tab's box; false (with the message) when the prompt shows.
    bool ChosenDefinition(int tab, Json& definition);
    bool BuildEditorDefinition(Json& definition);
    void FillCandidates(const stats::Candidates& c);
    void FillConditionLists(const QVector<stats::Candidate>& conditions, const QString& morePrompt);
    void ItemTicked(QListWidget* list, QListWidget* other, QListWidgetItem* item);
    void RebuildChartBoxes();
    void ShowTable(const Json& rows);
    QString ConditionKey(QComboBox* fieldBox) const;

    Kind kind_;
    std::array<FilterBar, 2> bars_{};
    QTabWidget* Page_top_ = nullptr;
    QFrame* pnl_ext_ = nullptr;
    QListWidget* ck_group_ = nullptr;
    QListWidget* ck_sum_ = nullptr;
    QComboBox* com_chartx_ = nullptr;
    QComboBox* com_charty_ = nullptr;
    QLineEdit* edt_mseltitle_ = nullptr;
    QFrame* Group_search_ = nullptr;
    ui::ConditionRows conditions_;
    QTabWidget* PageControl1_ = nullptr;
    QTableWidget* grid_chart_ = nullptr;
    int tableFontPixels_ = 0; // the text size the result table's widths were measured for
    StatChart* Chart1_ = nullptr;
    QLabel* lab_sx_ = nullptr;
    QSpinBox* SpinEdit1_ = nullptr;
    QMenu* Pop_gridset_ = nullptr;

    Json definitions_;
    Json layout_ = Json::object();
    QVector<stats::Candidate> conditionFields_;  // the one-part page's condition fields
    QString chartX_, chartY_;
    // Only the latest chart query fills the table and the chart.
    LatestQuery chartQuery_;
    QString xkey1_, xkey2_;
    StringGrid grid_;
    bool syncing_ = false;
    TFormResizer resizer_{this};
};

class TF_editonetj : public StatPage {
    Q_OBJECT
public:
    explicit TF_editonetj(Tf_data& session, QWidget* parent = nullptr);
};

class TF_edittwotj : public StatPage {
    Q_OBJECT
public:
    explicit TF_edittwotj(Tf_data& session, QWidget* parent = nullptr);
};

// Puts both pages into the main window's page registry (indices 3 and 4).
void RegisterStatisticsPages();
