/*
 * The two-part document editor: the head fields from TEditorBase sit in the upper pane of a
 * vertical splitter, and the line grid GM_ sits in the lower one. Each cell is edited through
 * LineCellDelegate. Typed text goes to CellTyped, which runs the row formula and the column
 * totals. Enter or the pick button goes to QueryLineChoices, which shows sel_grid_ under the cell;
 * a click there copies the chosen row into that line. The template reply (ApplyExtra) places the
 * columns and, when it carries isedit "yes", the document's lines. Saving checks each line's first
 * cell and sends the head and the lines as JSON; printing fills the "子单" table.
 */
#include "documents/editors/edittwo.h"

#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/webrequest.h"
#include "documents/editors/lineitems.h"
#include "documents/print/printbridge.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace {
// The line grid's starting row count; stored lines are inserted above these blank rows.
constexpr int kDataRows = 49;
// The line grid's titles: the title of the "txt1" column, which every line must fill, carries a
// red "*" 2 pixels from the cell's right edge and 2 pixels below its top.
class MarkedHeader : public QHeaderView {
public:
    MarkedHeader(const Tf_edittwo* editor, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), editor_(editor)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void paintSection(QPainter* p, const QRect& rect, int logicalIndex) const override
    {
        p->save();
        // The base section is painted inside its own save/restore, so the star starts from an
        // untouched painter.
        QHeaderView::paintSection(p, rect, logicalIndex);
        p->restore();
        // The star follows the key held in the editor's columns_, not a fixed position, so it
        // moves with the "txt1" column once ApplyExtra places the columns.
        if (editor_->ColumnKeyAt(logicalIndex) != QLatin1String("txt1"))
            return;
        const QFontMetrics fm(font());
        const QString star = QStringLiteral("*");
        const int w = fm.horizontalAdvance(star);
        p->save();
        p->setFont(font());
        p->setPen(Qt::red);
        // With rect.right() 199, rect.top() 0 and a star 7 pixels wide, the text box starts at x
        // 190 and y 2 and is 8 pixels wide.
        p->drawText(QRect(rect.right() - 2 - w, rect.top() + 2, w + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop, star);
        p->restore();
    }

private:
    const Tf_edittwo* editor_;
};
} // namespace

// ---------------------------------------------------------------------------

QWidget* LineCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    const int row = index.row(), col = index.column();
    const QString key = editor_->ColumnKeyAt(col);
    QString more;
    // Only columns whose layout entry has a "more" setting get the trailing pick action, which
    // asks for quick input for this same cell.
    if (mtpl::FieldIsMore(editor_->Layout(), key, &more)) {
        QAction* pick = edit->addAction(QIcon::fromTheme(QStringLiteral("document-open")), QLineEdit::TrailingPosition);
        pick->setText(QStringLiteral("…"));
        connect(pick, &QAction::triggered, editor_, [this, row, col] { editor_->QueryLineChoices(col, row); });
    }
    // Every keystroke is written to the item at once through CellTyped, so the formulas and totals
    // follow the typing rather than waiting for the editor to close.
    connect(edit, &QLineEdit::textEdited, editor_, [this, row, col](const QString& t) { editor_->CellTyped(row, col, t); });
    // The row and column ride on the editor as properties because one delegate filters all its
    // cell editors and must tell them apart in eventFilter.
    edit->setProperty("cellRow", row);
    edit->setProperty("cellCol", col);
    edit->installEventFilter(const_cast<LineCellDelegate*>(this));
    return edit;
}

void LineCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* edit = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // CellTyped writes each keystroke back into the item. Replacing the line edit's text with
    // equal text would move the cursor to the end, so text is set only when it differs.
    if (edit->text() != text)
        edit->setText(text);
}

bool LineCellDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter is swallowed: it asks for quick input of the current cell.
            editor_->QueryLineChoices(watched->property("cellCol").toInt(), watched->property("cellRow").toInt());
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

Tf_edittwo::Tf_edittwo(Tf_data& session, QWidget* parent, const home::EditorOpening& opening)
    : TEditorBase(session, mtpl::Kind::Two, QSize(1500, 889), opening, parent)
{
    setObjectName(QStringLiteral("f_edittwo"));
    // pnl_head_ and btn_mobprint_ are used only after BuildHead has built the chrome, and
    // FinishCreation comes last, as the base class requires.
    BuildHead();
    btn_mobprint_->setObjectName(QStringLiteral("SpeedButton2"));
    // A click on the head area's background closes the head choice grid.
    pnl_head_->installEventFilter(this);
    FinishCreation();
}

QWidget* Tf_edittwo::CreateHeadArea(QWidget* pnl_main)
{
    // Returns pnl_head_, so the head fields land in the upper pane while the line grid fills the
    // lower one.
    spl_main_ = new QSplitter(Qt::Vertical, pnl_main);
    spl_main_->setObjectName(QStringLiteral("spl_main"));
    spl_main_->setGeometry(pnl_main->rect());
    // Neither pane can be dragged down to nothing.
    spl_main_->setChildrenCollapsible(false);
    pnl_head_ = new QWidget(spl_main_);
    pnl_head_->setObjectName(QStringLiteral("pnl_head"));
    pnl_grid_ = new QWidget(spl_main_);
    pnl_grid_->setObjectName(QStringLiteral("pnl_grid"));
    spl_main_->addWidget(pnl_head_);
    spl_main_->addWidget(pnl_grid_);

    GM_ = new QTableWidget(kDataRows, mtpl::ColumnCount, pnl_grid_);
    GM_->setObjectName(QStringLiteral("GM"));
    GM_->setHorizontalHeader(new MarkedHeader(this, GM_));
    GM_->setItemDelegate(new LineCellDelegate(this));
    GM_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    GM_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Columns take the widths the layout gives them, however narrow: the header's own minimum
    // follows its font and would widen them (and store the wider width).
    GM_->horizontalHeader()->setMinimumSectionSize(1);
    // columns_ runs parallel to the grid's columns, by position. Each key starts as the default
    // for its position until the template places the columns.
    columns_.resize(mtpl::ColumnCount);
    for (int c = 0; c < mtpl::ColumnCount; ++c) {
        columns_[c].key = mtpl::ColumnKey(c + 1);
        GM_->setHorizontalHeaderItem(c, new QTableWidgetItem(QString()));
        GM_->setColumnWidth(c, 100);
    }
    MarkFirstColumnTitle();
    connect(GM_, &QTableWidget::currentCellChanged, this, [this](int row, int col) {
        sel_grid_->hide();
        // The cell editor is always open: the grid's own trigger has usually opened it already.
        if (row >= 0 && col >= 0 && !GM_->indexWidget(GM_->model()->index(row, col)))
            GM_->editItem(GM_->item(row, col) ? GM_->item(row, col) : (GM_->setItem(row, col, new QTableWidgetItem), GM_->item(row, col)));
    });

    sel_grid_ = new QTableWidget(pnl_grid_);
    sel_grid_->setObjectName(QStringLiteral("sel_grid"));
    sel_grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sel_grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sel_grid_->verticalHeader()->hide();
    sel_grid_->hide();
    // Each choice column's title holds, in UserRole, the line column it fills (−1 when that key is
    // not in the grid, which SetCell ignores). The clicked row's values go into the line
    // remembered in choiceRow_.
    connect(sel_grid_, &QTableWidget::cellClicked, this, [this](int r, int) {
        try {
            if (choiceRow_ >= 0)
                for (int c = 0; c < sel_grid_->columnCount(); ++c) {
                    const int target = sel_grid_->horizontalHeaderItem(c)->data(Qt::UserRole).toInt();
                    SetCell(choiceRow_, target, sel_grid_->item(r, c) ? sel_grid_->item(r, c)->text() : QString());
                }
            // Picked values are written with SetCell, so only the totals are refreshed here; the
            // row formula in CellTyped runs for typed text only.
            UpdateTotals();
        } catch (...) {
        }
        sel_grid_->hide();
    });

    // The sizes are stored once the splitter is let go, not on every move.
    connect(spl_main_, &QSplitter::splitterMoved, this, [this] { splitterDragged_ = true; });
    // Handle 1 is the one between the head and the line area. Its mouse release ends a drag, and
    // eventFilter stores the size then.
    spl_main_->handle(1)->installEventFilter(this);
    return pnl_head_;
}

void Tf_edittwo::LayoutChrome()
{
    TEditorBase::LayoutChrome();
    // spl_main_ is still null when the base lays out before CreateHeadArea has run.
    if (!spl_main_)
        return;
    // The line area's height is read before the splitter is resized and set again afterwards. A
    // window resize thus keeps the line area's height and gives the change to the head pane.
    const int gm = LineAreaHeight();
    spl_main_->setGeometry(pnl_main_->rect());
    GM_->setGeometry(pnl_grid_->rect());
    if (gm > 0)
        SetLineAreaHeight(gm);
}

int Tf_edittwo::LineAreaHeight() const { return pnl_grid_ ? pnl_grid_->height() : 0; }

int Tf_edittwo::DesignedLineAreaHeight() const { return mtpl::ToDesigned(LineAreaHeight(), session_.UiScale(), designedGm_); }

void Tf_edittwo::SetLineAreaHeight(int h)
{
    const int total = spl_main_->height();
    // The head pane gets the rest after the handle, never below 0. For example, a splitter 800
    // tall with a 5-pixel handle and h 300 gives sizes {495, 300}.
    spl_main_->setSizes({qMax(0, total - h - spl_main_->handleWidth()), h});
    GM_->setGeometry(0, 0, pnl_grid_->width(), h);
}

QRect Tf_edittwo::BuiltInFieldGeometry(int n) const
{
    if (n == 21)
        return QRect(20, 20 + 5 * 56, 1460, 80);
    // Fields 1–20 sit four to a row, 368 pixels apart across and 56 pixels apart down. Field 6 is
    // slot 5, column 1, row 1, giving (388, 76, 352, 44). Field 21 spans the width below the fifth
    // row, at y 300.
    const int slot = n - 1, col = slot % 4, row = slot / 4;
    return QRect(20 + col * 368, 20 + row * 56, 352, 44);
}

QString Tf_edittwo::ColumnKeyAt(int col) const
{
    // Negative or out-of-range positions give an empty key.
    return col >= 0 && col < columns_.size() ? columns_[col].key : QString();
}

int Tf_edittwo::PositionOfKey(const QString& key) const
{
    // The first column with the key wins; −1 means no column has it.
    for (int c = 0; c < columns_.size(); ++c)
        if (columns_[c].key == key)
            return c;
    return -1;
}

void Tf_edittwo::MarkFirstColumnTitle()
{
    // The title turns red here; MarkedHeader draws the "*".
    const int marked = qMax(0, PositionOfKey(QStringLiteral("txt1")));
    for (int c = 0; c < GM_->columnCount(); ++c)
        if (QTableWidgetItem* title = GM_->horizontalHeaderItem(c))
            title->setData(Qt::ForegroundRole, c == marked ? QVariant(QBrush(Qt::red)) : QVariant());
}

void Tf_edittwo::LoadTemplate()
{
    if (DocNo().isEmpty()) {
        TEditorBase::LoadTemplate();
        return;
    }
    // A stored document asks with its fno and isedit=yes, so the reply can carry the document's
    // lines for ApplyExtra.
    session_.Request({ParamLine("t", ApiTimeStamp()), ParamLine("fjzb", session_.Sys().ModuleId), ParamLine("fno", DocNo()), QStringLiteral("isedit=yes"),
                ParamLine("token", session_.Sys().Token), QStringLiteral("s=Wdantwo.getdansitem")},
               this, [this](const QString& r) { ApplyTemplate(r); });
}

void Tf_edittwo::TemplateSizeSettled()
{
    // Whatever came, for new and stored documents alike, the line area keeps a usable height.
    const int gm = LineAreaHeight();
    // Below 75 designed pixels, the line area gets 150. When it leaves the head less than 100
    // (both at the display scale), it gets half the window height, rounded half to even.
    if (gm < mtpl::ToScreen(75, session_.UiScale()))
        SetLineAreaHeight(mtpl::ToScreen(150, session_.UiScale()));
    else if (gm > height() - mtpl::ToScreen(100, session_.UiScale()))
        SetLineAreaHeight(RoundHalfEven(height() / 2.0));
}

void Tf_edittwo::ApplyStoredSize(int width, int height, int gmheight)
{
    TEditorBase::ApplyStoredSize(width, height, gmheight);
    // The designed height is kept so DesignedLineAreaHeight can convert back with it when the size
    // is stored.
    designedGm_ = gmheight;
    SetLineAreaHeight(mtpl::ToScreen(gmheight, session_.UiScale()));
}

void Tf_edittwo::ApplyExtra(const Json& data)
{
    const auto placed = mtpl::PlaceColumns(Layout());
    for (int p = 0; p < mtpl::ColumnCount; ++p) {
        // Positions the layout does not claim keep their default key, width and title.
        if (!placed[p].claimed)
            continue;
        const mtpl::ColumnLayout& c = placed[p].column;
        columns_[p] = {c.key, true, c};
        QTableWidgetItem* title = GM_->horizontalHeaderItem(p);
        // The caption is also kept in UserRole + 1, where the snapshot and the print table read
        // it.
        title->setData(Qt::UserRole + 1, c.caption);
        title->setText(c.caption);
        GM_->setColumnWidth(p, mtpl::ToScreen(c.width, session_.UiScale()));
        GM_->setColumnHidden(p, !c.visible);
    }
    // The keys may have moved, so the red title is marked again.
    MarkFirstColumnTitle();
    const auto isedit = data.find("isedit");
    if (isedit != data.end() && isedit->is_string() && isedit->get<std::string>() == "yes") {
        const auto items = data.find("items");
        if (items != data.end() && items->is_array()) {
            int row = 0;
            for (const Json& item : *items) {
                // Each stored item is inserted at the next row from the top, ahead of the blank
                // rows, and filled by column key from the item's member of that name.
                GM_->insertRow(row);
                for (int c = 0; c < columns_.size(); ++c)
                    SetCell(row, c, MemberText(item, qtext::utf8(columns_[c].key).c_str()));
                ++row;
            }
        }
    }
    UpdateTotals();
}

void Tf_edittwo::SetCell(int row, int col, const QString& text)
{
    // Out-of-range cells, such as a −1 from PositionOfKey, are ignored.
    if (row < 0 || col < 0 || row >= GM_->rowCount() || col >= GM_->columnCount())
        return;
    // writing_ is raised only while the item's text changes.
    writing_ = true;
    if (QTableWidgetItem* it = GM_->item(row, col))
        it->setText(text);
    else
        GM_->setItem(row, col, new QTableWidgetItem(text));
    writing_ = false;
}

void Tf_edittwo::CellTyped(int row, int col, const QString& text)
{
    SetCell(row, col, text);
    try {
        // An out-of-range column gives a default meta, so the formula is skipped.
        const ColumnMeta& meta = columns_.value(col);
        if (meta.hasEntry && meta.layout.issum) {
            const QString first = GM_->item(row, 0) ? GM_->item(row, 0)->text() : QString();
            const int operandCol = PositionOfKey(meta.layout.sum1);
            const int targetCol = PositionOfKey(meta.layout.sum3);
            // The formula runs only on a line whose first cell is filled and whose sum1 and sum3
            // columns both exist. It applies sum2 to the typed text and the sum1 cell, and writes
            // any result into the sum3 column.
            if (!qtext::trim(first).isEmpty() && operandCol >= 0 && targetCol >= 0) {
                const QString operand = GM_->item(row, operandCol) ? GM_->item(row, operandCol)->text() : QString();
                if (auto result = calc::RowFormula(meta.layout.sum2, text, operand))
                    SetCell(row, targetCol, *result);
            }
        }
    } catch (...) {
    }
    UpdateTotals();
}

StringGrid Tf_edittwo::LineGridSnapshot() const
{
    StringGrid g;
    g.setColCount(GM_->columnCount());
    // Row 0 holds the captions, so grid row r becomes snapshot row r + 1; cells without an item
    // stay empty.
    g.setRowCount(GM_->rowCount() + 1);
    for (int c = 0; c < GM_->columnCount(); ++c) {
        g.column(c).key = columns_[c].key;
        g.column(c).visible = !GM_->isColumnHidden(c);
        g.column(c).title = GM_->horizontalHeaderItem(c)->data(Qt::UserRole + 1).toString();
        g.setCell(0, c, g.column(c).title);
        for (int r = 0; r < GM_->rowCount(); ++r)
            if (QTableWidgetItem* it = GM_->item(r, c))
                g.setCell(r + 1, c, it->text());
    }
    return g;
}

void Tf_edittwo::UpdateTotals()
{
    const StringGrid g = LineGridSnapshot();
    for (int c = 0; c < columns_.size(); ++c) {
        const ColumnMeta& meta = columns_[c];
        if (!meta.hasEntry || !meta.layout.isheji)
            continue;
        const QString& heji = meta.layout.heji;
        // Empty or "0" means the column totals into no head field.
        if (heji.isEmpty() || heji == QLatin1String("0"))
            continue;
        if (FieldPanel* f = Field(heji))
            f->setText(calc::ColumnTotal(g, c));
    }
}

bool Tf_edittwo::CheckBeforeSave()
{
    for (int r = 0; r < GM_->rowCount(); ++r) {
        bool any = false;
        // Rows that are blank in every cell are skipped; a row with any text needs its first grid
        // column filled.
        for (int c = 0; c < GM_->columnCount() && !any; ++c)
            if (QTableWidgetItem* it = GM_->item(r, c))
                any = !qtext::trim(it->text()).isEmpty();
        const QString first = GM_->item(r, 0) ? GM_->item(r, 0)->text() : QString();
        if (any && qtext::trim(first).isEmpty()) {
            // The first column is made at least usable and shown before the message, so the cursor
            // can land on the cell that needs filling.
            if (GM_->columnWidth(0) < mtpl::ToScreen(30, session_.UiScale()))
                GM_->setColumnWidth(0, mtpl::ToScreen(100, session_.UiScale()));
            msgbox::ShowMessage(QStringLiteral("当本行其它单元格有数据时，此处要填写，不能空白"));
            GM_->setColumnHidden(0, false);
            GM_->setCurrentCell(r, 0);
            return false;
        }
    }
    return true;
}

QStringList Tf_edittwo::SaveParams(const QString& isPrint)
{
    return {ParamLine("t", ApiTimeStamp()),
            ParamLine("fjzb", session_.Sys().ModuleId),
            ParamLine("fname", session_.Sys().SName),
            ParamLine("isprint", isPrint),
            ParamLine("jdataf", QString::fromStdString(HeadObject().dump())),
            ParamLine("jdatas", QString::fromStdString(calc::LineItemsJson(LineGridSnapshot()).dump())),
            ParamLine("token", session_.Sys().Token),
            DocNo().isEmpty() ? QStringLiteral("s=wdantwo.daninsert") : QStringLiteral("s=wdantwo.danupdate"),
            ParamLine("id", DocNo().isEmpty() ? QStringLiteral("0") : DocNo())};
}

void Tf_edittwo::StoreLocalSize()
{
    TEditorBase::StoreLocalSize();
    // The line area's height is stored in designed pixels under the module id, next to the base's
    // size.
    session_.iniWriteInteger(session_.Sys().ModuleId, QStringLiteral("gmheight"), DesignedLineAreaHeight());
}

void Tf_edittwo::QueryLineChoices(int col, int row)
{
    const ColumnMeta& meta = columns_.value(col);
    if (!meta.hasEntry || !meta.layout.ismore)
        return;
    // choiceRow_ remembers which line a click in the list will fill.
    choiceRow_ = row;
    const QRect cell = GM_->visualItemRect(GM_->item(row, col) ? GM_->item(row, col) : nullptr);
    const QPoint at = GM_->viewport()->mapTo(pnl_grid_, QPoint(cell.left(), cell.bottom())) + QPoint(4, 4);
    // The list opens 4 pixels right of and below the cell's bottom-left corner. Its width is 300
    // designed pixels or twice the column's width, whichever is larger, and its height is half the
    // grid's.
    sel_grid_->setGeometry(at.x(), at.y(), qMax(mtpl::ToScreen(300, session_.UiScale()), GM_->columnWidth(col) * 2), GM_->height() / 2);
    // The list is emptied before the query, so rows from an earlier cell never show under this
    // one.
    sel_grid_->clear();
    sel_grid_->setRowCount(0);
    // The "more" setting lists the column keys joined by "^"; each key becomes a choice column,
    // with its caption taken from the layout when it has an entry.
    const QStringList keys = meta.layout.more.split(QLatin1Char('^'));
    sel_grid_->setColumnCount(int(keys.size()));
    for (int c = 0; c < keys.size(); ++c) {
        QString caption;
        int position = PositionOfKey(keys[c]);
        if (Layout().contains(qtext::utf8(keys[c])))
            caption = mtpl::OptionalText(Layout().at(qtext::utf8(keys[c])), "caption");
        auto* item = new QTableWidgetItem(caption);
        item->setData(Qt::UserRole, position);
        sel_grid_->setHorizontalHeaderItem(c, item);
    }
    sel_grid_->show();
    sel_grid_->raise();
    const QString like = GM_->item(row, col) ? GM_->item(row, col)->text() : QString();
    // Only the reply to the latest query fills the grid, which is set up for that cell.
    session_.Request({QStringLiteral("s=Wdantwo.getquitdans"), ParamLine("xkey", meta.layout.more), ParamLine("xlike", like),
                ParamLine("fjzb", session_.Sys().ModuleId), ParamLine("token", session_.Sys().Token), ParamLine("t", ApiTimeStamp())},
               this, lineChoiceQuery_.Numbered([this](const QString& r) { LineChoicesReceived(r); }));
}

void Tf_edittwo::LineChoicesReceived(const QString& reply)
{
    auto data = ReadReply(reply);
    if (!data)
        return;
    AppendChoiceRows(sel_grid_, *data);
    // The columns are not fitted to the grid, but each is wide enough for its values, and the
    // list grows to show them, as far as the line area reaches.
    const int need = KeepColumnTextsWhole(sel_grid_);
    if (need > sel_grid_->width())
        sel_grid_->resize(qMin(need, pnl_grid_->width() - sel_grid_->x()), sel_grid_->height());
}

bool Tf_edittwo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == spl_main_->handle(1) && event->type() == QEvent::MouseButtonRelease && splitterDragged_) {
        splitterDragged_ = false;
        const int gm = LineAreaHeight();
        // The height is stored only after a drag, and only when both panes keep at least 30
        // pixels.
        if (gm >= 30 && gm <= height() - 30)
            StoreLocalSize();
    }
    if (watched == pnl_head_ && event->type() == QEvent::MouseButtonPress)
        sel_gridf_->hide();
    return TEditorBase::eventFilter(watched, event);
}

void Tf_edittwo::FillLineTable(StringGrid& sub) const
{
    sub.setHint(QStringLiteral("子单"));
    // Column 0 is the line number, followed by every grid column, hidden ones included, titled
    // from the stored captions.
    sub.setColCount(mtpl::ColumnCount + 1);
    sub.setRowCount(1);
    sub.setCell(0, 0, QStringLiteral("序号"));
    for (int c = 0; c < mtpl::ColumnCount; ++c)
        sub.setCell(0, c + 1, PrintFieldName(GM_->horizontalHeaderItem(c)->data(Qt::UserRole + 1).toString()));
    // Lines are the rows whose first cell is filled; blank rows between them close up.
    int number = 0;
    // For example, with rows 0 and 2 filled and row 1's first cell blank, the lines print as
    // numbers 1 and 2.
    for (int r = 0; r < GM_->rowCount(); ++r) {
        const QString first = GM_->item(r, 0) ? GM_->item(r, 0)->text() : QString();
        if (qtext::trim(first).isEmpty())
            continue;
        ++number;
        sub.setCell(number, 0, QString::number(number));
        for (int c = 0; c < mtpl::ColumnCount; ++c)
            sub.setCell(number, c + 1, GM_->item(r, c) ? GM_->item(r, c)->text() : QString());
    }
}
