#pragma once
// The two-part document editor: 21 head fields and the line-item grid `GM` with row formulas,
// column totals shown in head fields, and quick input for line cells.
#include "core/latestquery.h"
#include "core/stringgrid.h"
#include "documents/editors/editorbase.h"

#include <QSplitter>
#include <optional>
#include <QStyledItemDelegate>

class Tf_edittwo : public TEditorBase {
    Q_OBJECT
    friend class TDesignMode;
public:
    explicit Tf_edittwo(Tf_data& session, QWidget* parent = nullptr, const home::EditorOpening& opening = {});

    QTableWidget* LineGrid() const { return GM_; }
    QTableWidget* LineChoiceGrid() const { return sel_grid_; }
    int LineAreaHeight() const;
    // The line area's height at the designed scale, as the template and local settings keep it.
    int DesignedLineAreaHeight() const;
    // The line grid as a plain grid: row 0 the titles, keys and visibility per column.
    StringGrid LineGridSnapshot() const;
    // The key of the column at grid position `col`.
    QString ColumnKeyAt(int col) const;

    // The user typed `text` into a cell: store it, run the row formula, update the totals.
    void CellTyped(int row, int col, const QString& text);
    void QueryLineChoices(int col, int row);
    void LineChoicesReceived(const QString& reply);

protected:
    QRect BuiltInFieldGeometry(int n) const override;
    int MemoLength() const override { return 1000; }
    bool IsMemoKey(int n) const override { return n == 21; }
    QStringList SaveParams(const QString& isPrint) override;
    QString ChoiceMethod() const override { return QStringLiteral("Wdantwo.getquitdanf"); }
    void FillLineTable(StringGrid& subGrid) const override;
    void LoadTemplate() override;
    QWidget* CreateHeadArea(QWidget* pnl_main) override;
    void LayoutChrome() override;
    bool CheckBeforeSave() override;
    void StoreLocalSize() override;
    void ApplyStoredSize(int width, int height, int gmheight) override;
    void TemplateSizeSettled() override;
    void ApplyExtra(const Json& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ColumnMeta {
        QString key;
        bool hasEntry = false;
        mtpl::ColumnLayout layout;
    };
    void SetLineAreaHeight(int h);
    void UpdateTotals();
    void SetCell(int row, int col, const QString& text);
    int PositionOfKey(const QString& key) const;
    void MarkFirstColumnTitle();

    QSplitter* spl_main_ = nullptr;
    QWidget* pnl_head_ = nullptr;
    QWidget* pnl_grid_ = nullptr;
    QTableWidget* GM_ = nullptr;
    QTableWidget* sel_grid_ = nullptr;
    QVector<ColumnMeta> columns_;
    int choiceRow_ = -1;
    LatestQuery lineChoiceQuery_;
    bool splitterDragged_ = false;
    bool writing_ = false;
    std::optional<int> designedGm_;   // the line area's height last read, at the designed scale
};

// The always-open cell editor of the line grid: Enter asks for quick input, a column with
// combination input shows a "…" button.
class LineCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit LineCellDelegate(Tf_edittwo* editor) : QStyledItemDelegate(editor), editor_(editor) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Tf_edittwo* editor_;
};
