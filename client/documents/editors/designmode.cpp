/*
 * Runs the editor's design mode, in which a module administrator moves and resizes head fields
 * with the mouse and, in a settings area beside the document, shows, renames and configures
 * fields, grid columns (kind two only) and the module's name, class, members and administrator.
 * Each edit changes the visible widget and also writes into the editor's layout JSON (mjson_)
 * through Entry. Saving turns the widgets back into stored layouts at the designed scale and posts
 * them, then carries renamed print names into the print template with a second request. SwitchOn
 * records each panel part's tracking and cursor, the memo texts and the window shift, and
 * SwitchOff puts them back, so the two must run as a pair. Pop-ups are filled under signal
 * blockers, so loading values never writes them back.
 */
#include "documents/editors/designmode.h"

#include "core/data.h"
#include "core/helpers.h"
#include "core/home/modulerules.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/shell/icons.h"
#include "core/webrequest.h"
#include "documents/editors/editorbase.h"
#include "documents/editors/edittwo.h"
#include "documents/print/printbridge.h"
#include "documents/print/templatebindings.h"
#include "core/ui/editicons.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Scaled by the session's UI scale in BuildPanel: at 1.5 the area is 690 pixels wide. SwitchOn
// widens the editor by that width and SwitchOff narrows it again.
constexpr int kPanelWidth = 460;   // at scale 1.0
// The operators offered in com_sub2_. A stored sum2 that is not among them is appended when the
// pop-up opens; the default "*" is not among them, so it is appended too.
const char* const kOperators[] = {"加", "减", "乘", "除"};

// Shown when SwitchOn refuses a user who is neither the module's administrator nor an
// administrator of the system.
QString NoRight() { return QStringLiteral("你不是该模块管理员，不能自定义设计模块，请联系您的账本管理员分配。"); }

// Rounds half to even, so at 1.25 a margin of 6 gives 7.5 and then 8, and a 36-pixel button gives
// 45.
int Scaled(int v, double scale) { return RoundHalfEven(v * scale); }

// A hidden column reads as 0 pixels wide; its width is the one it shows with again.
int ColumnWidth(QTableView* grid, int c)
{
    // A visible column's width is read directly. A hidden one is shown just long enough to read
    // its width, so moving or saving a hidden column keeps the width it had.
    if (!grid->isColumnHidden(c))
        return grid->columnWidth(c);
    grid->setColumnHidden(c, false);
    const int width = grid->columnWidth(c);
    grid->setColumnHidden(c, true);
    return width;
}

// Collects the keys held in UserRole, not the shown texts, of the ticked items, in list order.
// That order decides the order BuildMore receives.
QStringList TickedKeys(const QListWidget* list)
{
    QStringList keys;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            keys << list->item(i)->data(Qt::UserRole).toString();
    return keys;
}

// Sets every item to exactly its membership in `keys`: the others are unticked, and keys with no
// item are ignored.
void TickByKeys(QListWidget* list, const QStringList& keys)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(keys.contains(list->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
}

// The item is checkable but not selectable. The key sits in UserRole apart from the text, so
// captions may repeat or change while the key still names the field or column.
void AddChecked(QListWidget* list, const QString& text, const QString& key)
{
    auto* item = new QListWidgetItem(text, list);
    item->setData(Qt::UserRole, key);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
}

// With keyboard tracking off, valueChanged fires only when the typed value is committed or the
// arrows are used. Typing "120" therefore does not resize the field through 1 and 12 on the way.
QSpinBox* Spin(const char* name, int min, int max, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(min, max);
    s->setKeyboardTracking(false);
    return s;
}

// A framed pop-up panel over the design page: a caption and a close button on its first row.
// Returns its grid for the rows that follow.
QGridLayout* PopupPanel(QWidget* parent, const char* name, const char* captionName, const char* closeName,
                        QWidget*& panel, QLabel*& caption, double scale)
{
    // The frame is a child of the tab page and overlays its rows. The close button only hides it.
    // The caption spans columns 0 to 2 and the close button takes column 3, so the rows added
    // below use the same four columns.
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::Box);
    frame->setAutoFillBackground(true);
    panel = frame;
    auto* g = new QGridLayout(frame);
    g->setContentsMargins(Scaled(8, scale), Scaled(6, scale), Scaled(8, scale), Scaled(8, scale));
    caption = new QLabel(frame);
    caption->setObjectName(QLatin1String(captionName));
    auto* close = new QPushButton(QStringLiteral("X"), frame);
    close->setObjectName(QLatin1String(closeName));
    close->setFixedWidth(Scaled(36, scale));
    QObject::connect(close, &QPushButton::clicked, frame, &QWidget::hide);
    g->addWidget(caption, 0, 0, 1, 3);
    g->addWidget(close, 0, 3);
    return g;
}

// A tab page whose rows scroll; returns the rows' grid, the page in `page`.
QGridLayout* ScrollingRows(const char* name, QWidget*& page, double scale)
{
    // The page is created without a parent and gets one when addTab takes it. The rows widget is
    // resizable inside the scroll area, so the rows follow the page's width.
    page = new QWidget;
    page->setObjectName(QLatin1String(name));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    grid->setContentsMargins(Scaled(6, scale), Scaled(6, scale), Scaled(6, scale), Scaled(6, scale));
    grid->setVerticalSpacing(Scaled(4, scale));
    scroll->setWidget(rows);
    outer->addWidget(scroll);
    return grid;
}

// The three controls of one settings row, returned together by AddSettingRow.
struct SettingRow {
    QCheckBox* shown;
    QLineEdit* caption;
    QAction* open;
};

// One row of a settings tab: a tick box that shows the item, an edit for its caption and a
// button in the edit that opens the item's settings. `suffix` ends the controls' names.
SettingRow AddSettingRow(QGridLayout* grid, int row, const QString& text, const QString& suffix, QObject* filter)
{
    // The scrolled rows widget that ScrollingRows put the grid on; every control of the row is its
    // child.
    QWidget* rows = grid->parentWidget();
    auto* ck = new QCheckBox(text, rows);
    ck->setObjectName(QStringLiteral("ck_") + suffix);
    auto* x = new QLineEdit(rows);
    x->setObjectName(QStringLiteral("x_") + suffix);
    // The filter (TDesignMode::eventFilter) reacts when the edit gains focus: a field's edit
    // selects that field, and a column's edit hides the column pop-up.
    x->installEventFilter(filter);
    x->setStyle(ui::FontSizedMarks());
    // Drawn, not taken from an icon theme, which may have no such picture.
    QAction* open = x->addAction(shell::GlyphIcon(shell::Glyph::More, QColor(0x2B, 0x7C, 0xD3)), QLineEdit::TrailingPosition);
    open->setObjectName(QStringLiteral("btn_x_") + suffix);
    open->setText(QStringLiteral("…"));
    open->setToolTip(QStringLiteral("设置"));
    grid->addWidget(ck, row, 0);
    grid->addWidget(x, row, 1);
    return {ck, x, open};
}

} // namespace

// Reads the session's current scale on each call, so sizes follow the scale in force when the
// widget is built.
int TDesignMode::Scaled(int v) const { return ::Scaled(v, e_->session_.UiScale()); }

// The settings area is built first, because the filters and the design tick box's handler below
// use its members. Filters are installed on each field panel and on the descendants it has now, so
// a press on a caption or an input also reaches eventFilter.
TDesignMode::TDesignMode(TEditorBase* editor) : QObject(editor), e_(editor)
{
    BuildPanel();
    for (const QString& key : e_->FieldKeys()) {
        FieldPanel* f = e_->Field(key);
        // Caption and input cover the panel: the mouse is watched on every part of it.
        f->installEventFilter(this);
        for (QWidget* part : f->findChildren<QWidget*>())
            part->installEventFilter(this);
    }
    // The check against on_ matters because SwitchOn refusing and SwitchOff both reset the box
    // under a signal blocker. A toggle that already matches the mode does nothing.
    connect(e_->ck_design_, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked != on_) {
            if (checked)
                SwitchOn();
            else
                SwitchOff();
        }
    });
}

// The static cast rests only on the editor's kind. For every other kind the result is null, and
// callers test it.
Tf_edittwo* TDesignMode::Two() const
{
    return e_->kind() == mtpl::Kind::Two ? static_cast<Tf_edittwo*>(e_) : nullptr;
}

// ---------------------------------------------------------------------------
// Building the settings area

void TDesignMode::BuildPanel()
{
    // Hidden until SwitchOn. It starts as tall as the editor and is also handed to the editor
    // through its pnl_set_ member.
    pnl_set_ = new QWidget(e_);
    pnl_set_->setObjectName(QStringLiteral("pnl_set"));
    pnl_set_->setFont(UiFont(Scaled(e_->session_.Sys().FontSize)));
    pnl_set_->setAutoFillBackground(true);
    pnl_set_->resize(Scaled(kPanelWidth), e_->height());
    pnl_set_->hide();
    e_->pnl_set_ = pnl_set_;

    auto* box = new QVBoxLayout(pnl_set_);
    box->setContentsMargins(Scaled(8), Scaled(8), Scaled(8), Scaled(8));
    auto* title = new QLabel(QStringLiteral("自定义设置"), pnl_set_);
    title->setObjectName(QStringLiteral("lab_settitle"));
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    box->addWidget(title);
    tabs_ = new QTabWidget(pnl_set_);
    tabs_->setObjectName(QStringLiteral("pag_set"));
    // The column tab exists only for kind two. For other kinds pnl_subpop_ stays null, which is
    // why the hides below and in SwitchOff test it first.
    tabs_->addTab(BuildFieldTab(), QStringLiteral("主单设置"));
    if (e_->kind() == mtpl::Kind::Two)
        tabs_->addTab(BuildColumnTab(), QStringLiteral("子单设置"));
    tabs_->addTab(BuildSettingsTab(), QStringLiteral("基础设置"));
    box->addWidget(tabs_, 1);
    btn_setsave_ = new QPushButton(QStringLiteral("保存设置"), pnl_set_);
    btn_setsave_->setObjectName(QStringLiteral("btn_setsave"));
    btn_setsave_->setMinimumHeight(Scaled(44));
    box->addWidget(btn_setsave_);
    // Tab order is recomputed from the fields' current positions first, so the taborder values
    // SaveModuleSettings writes match the layout being saved.
    connect(btn_setsave_, &QPushButton::clicked, this, [this] {
        SortTabOrder();
        SaveModuleSettings();
    });
    // Any change of tab closes both pop-ups, so a pop-up never stays over a page its key is not
    // on.
    connect(tabs_, &QTabWidget::currentChanged, this, [this] {
        pnl_fpop_->hide();
        if (pnl_subpop_)
            pnl_subpop_->hide();
    });
    // Under a window with a style sheet (the main window) the parts would keep the application's
    // small font instead of following the area's: each gets it in so many words.
    // The tick boxes grow with the text beside them, as in the sub-user dialog; so do the arrows
    // of the drop-down boxes and the tick boxes of the lists' items (the members, the combined
    // input's fields), which the editor's resizer never reaches here.
    const QString indicator = QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }")
                                  .arg(qMax(13, QFontMetrics(pnl_set_->font()).ascent() * 3 / 4));
    // Runs once, after every tab and pop-up has been built, so all their parts get the area's
    // font, keeping their own boldness. The indicator size is the larger of 13 and three quarters
    // of the font's ascent: an ascent of 24 gives 18-pixel tick boxes.
    for (QWidget* part : pnl_set_->findChildren<QWidget*>()) {
        QFont f = pnl_set_->font();
        f.setBold(part->font().bold());
        part->setFont(f);
        if (qobject_cast<QCheckBox*>(part))
            part->setStyleSheet(indicator);
        else if (qobject_cast<QComboBox*>(part) || qobject_cast<QAbstractItemView*>(part))
            part->setStyle(ui::FontSizedMarks());
    }
}

// One row per field key, with the key itself as the tick box's text. The fieldKey property on the
// edit is what eventFilter uses to recognise the row on focus.
QWidget* TDesignMode::BuildFieldTab()
{
    QWidget* page = nullptr;
    QGridLayout* grid = ScrollingRows("tab_main", page, e_->session_.UiScale());
    int r = 0;
    for (const QString& key : e_->FieldKeys()) {
        const auto [ck, x, open] = AddSettingRow(grid, r++, key, key, this);
        ck->setProperty("fieldKey", key);
        x->setProperty("fieldKey", key);
        fieldBoxes_[key] = ck;
        fieldEdits_[key] = x;
        // Only `clicked` is handled, and setChecked does not emit it, so FillRows can set the
        // boxes without hiding or showing any field. Outside design mode a click only closes the
        // pop-up.
        connect(ck, &QCheckBox::clicked, this, [this, key](bool checked) {
            pnl_fpop_->hide();
            if (!on_)
                return;
            SelectField(key);
            e_->Field(key)->setVisible(checked);
        });
        // textEdited is not emitted by setText, so FillRows filling the caption does not rename
        // anything; only typing renames the panel.
        connect(x, &QLineEdit::textEdited, this, [this, key](const QString& t) {
            if (on_)
                e_->Field(key)->setCaption(t);
        });
        connect(open, &QAction::triggered, this, [this, key] { OpenFieldPopup(key); });
    }
    // The stretch row after the last field keeps the rows packed at the top of the scrolled area.
    grid->setRowStretch(r, 1);
    BuildFieldPopup(page);
    return page;
}

void TDesignMode::BuildFieldPopup(QWidget* parent)
{
    QGridLayout* g = PopupPanel(parent, "pnl_fpop", "lab_caption", "btn_fpopclose", pnl_fpop_, lab_caption_, e_->session_.UiScale());
    // Left and top hold any place in the head area; sizes stay in 1..1000.
    edt_left_ = Spin("edt_left", 0, 9999, pnl_fpop_);
    edt_top_ = Spin("edt_top", 0, 9999, pnl_fpop_);
    edt_width_ = Spin("edt_width", design::kMinSize, design::kMaxSize, pnl_fpop_);
    edt_height_ = Spin("edt_height", design::kMinSize, design::kMaxSize, pnl_fpop_);
    g->addWidget(new QLabel(QStringLiteral("左边距"), pnl_fpop_), 1, 0);
    g->addWidget(edt_left_, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("上边距"), pnl_fpop_), 1, 2);
    g->addWidget(edt_top_, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("宽度"), pnl_fpop_), 2, 0);
    g->addWidget(edt_width_, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("高度"), pnl_fpop_), 2, 2);
    g->addWidget(edt_height_, 2, 3);
    // Any of the four spin boxes rebuilds the whole rectangle from all four values and stores all
    // four numbers. With no field open, or a key with no panel, nothing changes.
    for (QSpinBox* s : {edt_left_, edt_top_, edt_width_, edt_height_})
        connect(s, &QSpinBox::valueChanged, this, [this] {
            FieldPanel* f = e_->Field(fpopKey_);
            if (!f)
                return;
            // The typed numbers are at the designed scale. ToScreen converts them for the widget,
            // while the JSON keeps them as typed.
            const QRect typed(edt_left_->value(), edt_top_->value(), edt_width_->value(), edt_height_->value());
            f->setGeometry(mtpl::ToScreen(typed, e_->session_.UiScale()));
            // The numbers as typed are the ones stored: at another scale than 1 the screen's
            // whole pixels would give back a neighbouring number.
            Json& entry = Entry(fpopKey_);
            entry["left"] = typed.x();
            entry["top"] = typed.y();
            entry["width"] = typed.width();
            entry["height"] = typed.height();
        });
    ck_fhao_ = new QCheckBox(QStringLiteral("自动生成填充单号"), pnl_fpop_);
    ck_fhao_->setObjectName(QStringLiteral("ck_fhao"));
    ck_ismoref_ = new QCheckBox(QStringLiteral("开启组合便捷输入"), pnl_fpop_);
    ck_ismoref_->setObjectName(QStringLiteral("ck_ismoref"));
    g->addWidget(ck_fhao_, 3, 0, 1, 4);
    g->addWidget(ck_ismoref_, 4, 0, 1, 4);
    connect(ck_fhao_, &QCheckBox::clicked, this, [this] { FieldFlagClicked(ck_fhao_); });
    connect(ck_ismoref_, &QCheckBox::clicked, this, [this] { FieldFlagClicked(ck_ismoref_); });
    // itemChanged fires for every tick change, including those made while the pop-up is being
    // filled, which is why OpenFieldPopup blocks this list's signals.
    cklist_moref_ = new QListWidget(pnl_fpop_);
    cklist_moref_->setObjectName(QStringLiteral("cklist_moref"));
    cklist_moref_->setMinimumHeight(Scaled(180));
    g->addWidget(cklist_moref_, 5, 0, 1, 4);
    connect(cklist_moref_, &QListWidget::itemChanged, this, [this] { FieldMoreClicked(); });
    pnl_fpop_->hide();
}

// Rows follow the ColumnKey numbering, and the control names end in s1..sN. Handlers look up the
// column's current position by key each time, because MoveColumn reorders the grid under them.
QWidget* TDesignMode::BuildColumnTab()
{
    QWidget* page = nullptr;
    QGridLayout* grid = ScrollingRows("tab_sub", page, e_->session_.UiScale());
    for (int n = 1; n <= mtpl::ColumnCount; ++n) {
        const QString key = mtpl::ColumnKey(n);
        const auto [ck, x, open] = AddSettingRow(grid, n - 1, key, QStringLiteral("s") + QString::number(n), this);
        x->setProperty("columnKey", key);
        columnBoxes_[key] = ck;
        columnEdits_[key] = x;
        // Hides or shows the column at its current position. A key whose position is negative is
        // ignored, and so is any click outside design mode.
        connect(ck, &QCheckBox::clicked, this, [this, key](bool checked) {
            pnl_subpop_->hide();
            const int p = ColumnPosition(key);
            if (on_ && p >= 0)
                Two()->GM_->setColumnHidden(p, !checked);
        });
        // The title is kept in UserRole + 1 as well as shown. Saving and PrintedNames read it from
        // there. Position 0 is marked again after each change.
        connect(x, &QLineEdit::textEdited, this, [this, key](const QString& t) {
            const int p = ColumnPosition(key);
            if (!on_ || p < 0)
                return;
            QTableWidgetItem* title = Two()->GM_->horizontalHeaderItem(p);
            title->setData(Qt::UserRole + 1, t);
            title->setText(t);
            if (p == 0)
                Two()->MarkFirstColumnTitle();
        });
        connect(open, &QAction::triggered, this, [this, key] { OpenColumnPopup(key); });
    }
    grid->setRowStretch(mtpl::ColumnCount, 1);
    BuildColumnPopup(page);
    return page;
}

void TDesignMode::BuildColumnPopup(QWidget* parent)
{
    QGridLayout* g = PopupPanel(parent, "pnl_subpop", "lab_subtitle", "btn_subpopclose", pnl_subpop_, lab_subtitle_, e_->session_.UiScale());
    // Position 0 belongs to the fixed first column, so the order box starts at 1. OpenColumnPopup
    // lowers the minimum to 0 only for txt1, the one column that sits there.
    edt_suborder_ = Spin("edt_suborder", 1, mtpl::ColumnCount - 1, pnl_subpop_);
    edt_subwidth_ = Spin("edt_subwidth", 1, 500, pnl_subpop_);
    g->addWidget(new QLabel(QStringLiteral("排序号"), pnl_subpop_), 1, 0);
    g->addWidget(edt_suborder_, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("列宽度"), pnl_subpop_), 1, 2);
    g->addWidget(edt_subwidth_, 1, 3);
    connect(edt_suborder_, &QSpinBox::valueChanged, this, &TDesignMode::OrderChanged);
    // The width is typed at the designed scale and converted for the screen. A column with no
    // position is left alone.
    connect(edt_subwidth_, &QSpinBox::valueChanged, this, [this](int w) {
        const int p = ColumnPosition(spopKey_);
        if (p < 0)
            return;
        Two()->GM_->setColumnWidth(p, mtpl::ToScreen(w, e_->session_.UiScale()));
        // Stored as typed, whatever the scale makes of it on screen.
        Entry(spopKey_)["width"] = w;
    });
    cklist_subck_ = new QCheckBox(QStringLiteral("开启组合便捷输入"), pnl_subpop_);
    cklist_subck_->setObjectName(QStringLiteral("cklist_subck"));
    g->addWidget(cklist_subck_, 2, 0, 1, 4);
    connect(cklist_subck_, &QCheckBox::clicked, this, [this](bool c) { WriteFlag(spopKey_, "ismore", c); });
    cklist_subset_ = new QListWidget(pnl_subpop_);
    cklist_subset_->setObjectName(QStringLiteral("cklist_subset"));
    cklist_subset_->setMinimumHeight(Scaled(130));
    g->addWidget(cklist_subset_, 3, 0, 1, 4);
    connect(cklist_subset_, &QListWidget::itemChanged, this, [this] { ColumnMoreClicked(); });
    cklist_subsum_ = new QCheckBox(QStringLiteral("开启自定义公式"), pnl_subpop_);
    cklist_subsum_->setObjectName(QStringLiteral("cklist_subsum"));
    g->addWidget(cklist_subsum_, 4, 0, 1, 4);
    connect(cklist_subsum_, &QCheckBox::clicked, this, [this](bool c) { WriteFlag(spopKey_, "issum", c); });
    lab_tsum_ = new QLabel(pnl_subpop_);
    lab_tsum_->setObjectName(QStringLiteral("lab_tsum"));
    com_sub1_ = new QComboBox(pnl_subpop_);
    com_sub1_->setObjectName(QStringLiteral("com_sub1"));
    com_sub2_ = new QComboBox(pnl_subpop_);
    com_sub2_->setObjectName(QStringLiteral("com_sub2"));
    com_sub3_ = new QComboBox(pnl_subpop_);
    com_sub3_->setObjectName(QStringLiteral("com_sub3"));
    // The formula row reads: this column's title, the operator box, one column box, "=", and the
    // other column box. sum1 and sum3 store column keys, and sum2 stores the operator's text.
    auto* formula = new QHBoxLayout;
    formula->addWidget(lab_tsum_);
    formula->addWidget(com_sub2_);
    formula->addWidget(com_sub1_, 1);
    formula->addWidget(new QLabel(QStringLiteral("="), pnl_subpop_));
    formula->addWidget(com_sub3_, 1);
    g->addLayout(formula, 5, 0, 1, 4);
    // Each column box is checked against the other one, so the same title can never be stored on
    // both sides.
    connect(com_sub1_, &QComboBox::activated, this, [this] { FormulaChosen(com_sub1_, com_sub3_, "sum1"); });
    connect(com_sub3_, &QComboBox::activated, this, [this] { FormulaChosen(com_sub3_, com_sub1_, "sum3"); });
    connect(com_sub2_, &QComboBox::activated, this, [this] {
        Entry(spopKey_)["sum2"] = qtext::utf8(com_sub2_->currentText());
    });
    cklist_subheji_ = new QCheckBox(QStringLiteral("开启该列自动求和"), pnl_subpop_);
    cklist_subheji_->setObjectName(QStringLiteral("cklist_subheji"));
    g->addWidget(cklist_subheji_, 6, 0, 1, 4);
    connect(cklist_subheji_, &QCheckBox::clicked, this, [this](bool c) { WriteFlag(spopKey_, "isheji", c); });
    com_heji_ = new QComboBox(pnl_subpop_);
    com_heji_->setObjectName(QStringLiteral("com_heji"));
    g->addWidget(com_heji_, 7, 0, 1, 4);
    // Stores the item's data, not its text: a field key, or "0" for the first item, which means no
    // position has been chosen.
    connect(com_heji_, &QComboBox::activated, this, [this](int i) {
        Entry(spopKey_)["heji"] = qtext::utf8(com_heji_->itemData(i).toString());
    });
    pnl_subpop_->hide();
}

// The labels are right-aligned beside their controls. Row 3, the member list, takes all the spare
// height.
QWidget* TDesignMode::BuildSettingsTab()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tab_base"));
    auto* g = new QGridLayout(page);
    g->setContentsMargins(Scaled(8), Scaled(10), Scaled(8), Scaled(8));
    g->setVerticalSpacing(Scaled(10));
    edt_mobtitle_ = new QLineEdit(page);
    edt_mobtitle_->setObjectName(QStringLiteral("edt_mobtitle"));
    edt_mobtitle_->setPlaceholderText(QStringLiteral("请输入模块名称"));
    edt_mobclass_ = new QComboBox(page);
    edt_mobclass_->setObjectName(QStringLiteral("edt_mobclass"));
    edt_mobclass_->setEditable(true);
    edt_mobclass_->lineEdit()->setPlaceholderText(QStringLiteral("输入或选择分类"));
    edt_mbtn_ = new QLineEdit(page);
    edt_mbtn_->setObjectName(QStringLiteral("edt_mbtn"));
    edt_mbtn_->setPlaceholderText(QStringLiteral("请输入显示按钮名称"));
    edt_mobuser_ = new QListWidget(page);
    edt_mobuser_->setObjectName(QStringLiteral("edt_mobuser"));
    edt_mobadmin_ = new QComboBox(page);
    edt_mobadmin_->setObjectName(QStringLiteral("edt_mobadmin"));
    const std::pair<const char*, QWidget*> rows[] = {{"模块名称：", edt_mobtitle_}, {"模块分类：", edt_mobclass_},
                                                     {"显示按钮名称：", edt_mbtn_}, {"模块成员：", edt_mobuser_},
                                                     {"模块负责人：", edt_mobadmin_}};
    int r = 0;
    for (const auto& [text, w] : rows) {
        auto* lab = new QLabel(QString::fromUtf8(text), page);
        g->addWidget(lab, r, 0, Qt::AlignRight | Qt::AlignTop);
        g->addWidget(w, r, 1);
        ++r;
    }
    g->setRowStretch(3, 1);
    return page;
}

// ---------------------------------------------------------------------------
// Switching

void TDesignMode::SwitchOn()
{
    // Only the module's administrator, or an administrator of the system, may design. Anyone else
    // sees the message, and the box is unticked under a blocker so the toggle handler does not run
    // again.
    if (e_->madmin_ != e_->session_.Sys().SUser && !e_->session_.Sys().IsAdmin()) {
        msgbox::ShowMessage(NoRight());
        const QSignalBlocker block(e_->ck_design_);
        e_->ck_design_->setChecked(false);
        return;
    }
    on_ = true;
    // Names change only here: what the print template was last seen to bind by.
    if (printedNames_.empty())
        printedNames_ = PrintedNames();
    // The earlier print-name snapshot is only taken while empty, so it survives a switch off and
    // on. Renames made without a successful save are still compared against the names the template
    // last bound.
    pnl_fpop_->hide();
    // The enabled states are remembered before both buttons are disabled, so SwitchOff restores
    // them instead of enabling them.
    saveWasEnabled_ = e_->btn_save_->isEnabled();
    printWasEnabled_ = e_->btn_print_->isEnabled();
    e_->btn_save_->setEnabled(false);
    e_->btn_print_->setEnabled(false);
    for (const QString& key : e_->FieldKeys()) {
        FieldPanel* f = e_->Field(key);
        // Every part of the panel follows the mouse with the cursor of its zone; what each part
        // had before comes back when design mode ends.
        QList<QWidget*> parts = f->findChildren<QWidget*>();
        parts.prepend(f);
        for (QWidget* part : parts) {
            // For each part the state records whether it tracked the mouse, whether it had a
            // cursor of its own (WA_SetCursor) and which cursor it had, so SwitchOff can undo
            // exactly what is changed below.
            partStates_.push_back({part, part->hasMouseTracking(), part->testAttribute(Qt::WA_SetCursor), part->cursor()});
            part->setMouseTracking(true);
            part->setCursor(Qt::SizeAllCursor);
        }
        // Caption and input step inside the edge bands, which stay the panel's to size it by.
        f->setEdgeBand(design::kEdgeBand);
        if (f->kind() == FieldPanel::InputKind::Memo) {
            // What was typed is kept and comes back when design mode ends.
            memoTexts_[key] = f->text();
            f->setText(QStringLiteral("长文本组件"));
        } else if (auto* edit = qobject_cast<QLineEdit*>(f->input())) {
            edit->setPlaceholderText(QStringLiteral("短文本组件"));
        }
    }
    FillRows();
    FillSettings();
    pnl_set_->show();
    pnl_set_->raise();
    // The editor grows by the area's width before its parts are laid out again. SwitchOff shrinks
    // it by the same width.
    e_->resize(e_->width() + pnl_set_->width(), e_->height());
    e_->LayoutChrome();
    // The wider window stays on its screen; it goes back when design mode ends.
    designShift_ = QPoint();
    // KeepOnScreen gives the top-left at which the widened frame fits the available area. Only the
    // difference is kept, so SwitchOff can move the window back by it.
    if (QScreen* screen = e_->screen()) {
        const QRect frame = e_->frameGeometry();
        designShift_ = design::KeepOnScreen(frame, screen->availableGeometry()) - frame.topLeft();
        e_->move(e_->pos() + designShift_);
    }
}

void TDesignMode::SwitchOff()
{
    // on_ is cleared first, so any handler triggered by the steps below no longer edits the
    // layout.
    on_ = false;
    pnl_fpop_->hide();
    if (pnl_subpop_)
        pnl_subpop_->hide();
    // The width is read before hiding, and it is the same width SwitchOn added.
    const int w = pnl_set_->width();
    pnl_set_->hide();
    e_->resize(e_->width() - w, e_->height());
    e_->LayoutChrome();
    // The window moves back by the shift it was given. The result is clamped to the screen again,
    // in case the window was dragged meanwhile.
    if (!designShift_.isNull()) {
        QPoint back = e_->pos() - designShift_;
        if (QScreen* screen = e_->screen())
            back = design::KeepOnScreen(QRect(back, e_->frameGeometry().size()), screen->availableGeometry());
        e_->move(back);
        designShift_ = QPoint();
    }
    // The buttons come back as they were: a read-only document stays read-only.
    e_->btn_save_->setEnabled(saveWasEnabled_);
    e_->btn_print_->setEnabled(printWasEnabled_);
    // A part that no longer exists is skipped. A part that had no cursor of its own has the cursor
    // unset rather than set to the recorded one.
    for (const PartState& state : partStates_) {
        if (!state.part)
            continue;
        state.part->setMouseTracking(state.tracking);
        if (state.hadCursor)
            state.part->setCursor(state.cursor);
        else
            state.part->unsetCursor();
    }
    partStates_.clear();
    // Edge bands are removed and memo texts come back. A memo with no saved text becomes empty.
    for (const QString& key : e_->FieldKeys()) {
        FieldPanel* f = e_->Field(key);
        f->setEdgeBand(0);
        if (f->kind() == FieldPanel::InputKind::Memo) {
            auto it = memoTexts_.find(key);
            f->setText(it != memoTexts_.end() ? it->second : QString());
        } else if (auto* edit = qobject_cast<QLineEdit*>(f->input())) {
            edit->setPlaceholderText(QString());
        }
    }
    memoTexts_.clear();
    ClearSelection();
    // When SwitchOff comes from the box, the box is already unticked. After a save (FinishStore)
    // it is unticked here, silently, so SwitchOff does not run a second time.
    if (e_->ck_design_->isChecked()) {
        const QSignalBlocker block(e_->ck_design_);
        e_->ck_design_->setChecked(false);
    }
}

void TDesignMode::FillRows()
{
    // The field rows take their tick from each panel's own hidden flag and their text from its
    // caption. Neither setter emits the signals the rows react to.
    for (const QString& key : e_->FieldKeys()) {
        FieldPanel* f = e_->Field(key);
        fieldBoxes_[key]->setChecked(!f->isHidden());
        fieldEdits_[key]->setText(f->caption());
    }
    if (Tf_edittwo* two = Two())
        for (const auto& [key, box] : columnBoxes_) {
            const int p = ColumnPosition(key);
            // A column key with no position shows as unticked with an empty caption. Otherwise the
            // title comes from UserRole + 1, not from the header's shown text.
            box->setChecked(p >= 0 && !two->GM_->isColumnHidden(p));
            columnEdits_[key]->setText(p >= 0 ? two->GM_->horizontalHeaderItem(p)->data(Qt::UserRole + 1).toString() : QString());
        }
}

void TDesignMode::FillSettings()
{
    // All three lists are cleared first, so switching on again does not repeat their entries.
    edt_mobclass_->clear();
    edt_mobadmin_->clear();
    edt_mobuser_->clear();
    edt_mobtitle_->setText(e_->OpeningTitle());
    edt_mobclass_->addItems(e_->session_.ModuleClasses());
    for (const QString& user : e_->session_.ModuleUsers()) {
        edt_mobadmin_->addItem(user);
        AddChecked(edt_mobuser_, user, user);
        // Whole names: "bo" is no member because "bob" is.
        if (home::ListHoldsUser(e_->musers_, user))
            edt_mobuser_->item(edt_mobuser_->count() - 1)->setCheckState(Qt::Checked);
    }
    // The class combo is editable, so a class that is not in the list still shows as its text.
    edt_mobclass_->setCurrentText(e_->mclass_);
    // An administrator who is not among the module's users is appended, so the current
    // administrator can be shown and saved back unchanged.
    if (edt_mobadmin_->findText(e_->madmin_) < 0 && !e_->madmin_.isEmpty())
        edt_mobadmin_->addItem(e_->madmin_);
    edt_mobadmin_->setCurrentText(e_->madmin_);
    edt_mbtn_->setText(e_->mbtn_);
}

// ---------------------------------------------------------------------------
// Selecting and dragging fields

void TDesignMode::ClearSelection()
{
    // Removes the frame and the filled background from every field. The yellow palette SelectField
    // set stays, but it is no longer drawn.
    for (const QString& key : e_->FieldKeys()) {
        FieldPanel* f = e_->Field(key);
        f->setFrameShape(QFrame::NoFrame);
        f->setAutoFillBackground(false);
    }
    selected_.clear();
}

void TDesignMode::SelectField(const QString& key)
{
    // The editor's sel_gridf_ is hidden on every call, even outside design mode.
    e_->sel_gridf_->hide();
    if (!on_)
        return;
    // In kind one, selecting another field closes the field pop-up. In kind two it stays open.
    if (e_->kind() == mtpl::Kind::One && key != fpopKey_)
        pnl_fpop_->hide();
    ClearSelection();
    FieldPanel* f = e_->Field(key);
    if (!f)
        return;
    selected_ = key;
    // The selected field is boxed and filled yellow through its palette's Window colour and
    // autoFillBackground.
    f->setFrameShape(QFrame::Box);
    QPalette pal = f->palette();
    pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0x00));
    f->setPalette(pal);
    f->setAutoFillBackground(true);
}

bool TDesignMode::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Focus is handled whether or not design mode is on, and false lets the edit take focus as
    // usual. The identity check matters because the pop-up frame also carries a fieldKey property.
    if (type == QEvent::FocusIn) {
        if (auto* x = qobject_cast<QLineEdit*>(watched)) {
            if (x->property("fieldKey").isValid() && fieldEdits_.count(x->property("fieldKey").toString())
                && fieldEdits_[x->property("fieldKey").toString()] == x) {
                pnl_fpop_->hide();
                SelectField(x->property("fieldKey").toString());
            } else if (x->property("columnKey").isValid() && pnl_subpop_) {
                pnl_subpop_->hide();
            }
        }
        return false;
    }
    // Apart from focus, only the four mouse events are handled, and only in design mode.
    if (!on_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
                 && type != QEvent::MouseButtonDblClick))
        return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // The panel the event belongs to: the panel itself, or the panel a part of it lies in (the
    // caption, the input, an input's viewport or button).
    FieldPanel* panel = nullptr;
    // Walks up from the widget that got the event to its field panel, and stops at a window.
    // Events from outside any panel pass through.
    for (QWidget* p = w; p && !panel; p = p->isWindow() ? nullptr : p->parentWidget())
        panel = qobject_cast<FieldPanel*>(p);
    if (!panel)
        return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint global = me->globalPosition().toPoint();
    // Caption and input move the panel; its own surface, the band around them, picks a zone.
    const design::Zone zone = w == panel ? design::ZoneAt(me->position().toPoint(), panel->size()) : design::Zone::Inside;
    // The press is consumed, so a caption or input never takes the click in design mode. A drag
    // starts only when the left button alone is down, and it records the panel, zone, press point
    // and geometry.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        SelectField(panel->key());
        if (me->button() == Qt::LeftButton && me->buttons() == Qt::LeftButton) {
            dragPanel_ = panel;
            dragZone_ = zone;
            dragStart_ = global;
            dragGeometry_ = panel->geometry();
        }
        return true;
    }
    if (type == QEvent::MouseButtonRelease) {
        dragPanel_ = nullptr;
        return true;
    }
    // Mouse move: the cursor follows the zone; the drag runs while the left button alone is held.
    if (!dragPanel_) {
        // Hover with no drag only sets the cursor. It is consumed on parts but passed on for the
        // panel's own surface.
        w->setCursor(design::ZoneCursor(zone));
        return w != panel;
    }
    // Any other button combination during a move ends the drag; releases outside the panel would
    // otherwise leave it running.
    if (me->buttons() != Qt::LeftButton) {
        dragPanel_ = nullptr;
        return true;
    }
    // Each move computes the new geometry from the geometry at press and the whole offset since
    // press, limited to the parent's area.
    const QRect bounds(QPoint(0, 0), dragPanel_->parentWidget()->size());
    dragPanel_->setGeometry(design::DragGeometry(dragZone_, dragGeometry_, global - dragStart_, bounds));
    // The open pop-up's numbers follow the drag, but only for the field it shows.
    if (fpopKey_ == dragPanel_->key() && pnl_fpop_->isVisible())
        UpdatePopupNumbers(dragPanel_);
    return true;
}

// ---------------------------------------------------------------------------
// Field pop-up

void TDesignMode::PlacePopup(QWidget* popup, QWidget* row)
{
    // The pop-up spans the page less 8 scaled pixels and sits under the row's bottom edge, clamped
    // to stay on the page. On a page 600 high, a pop-up 300 high under a row ending at 450 goes to
    // 300.
    QWidget* page = popup->parentWidget();
    const int w = page->width() - Scaled(8);
    popup->resize(w, popup->sizeHint().height());
    int top = row->mapTo(page, QPoint(0, row->height())).y();
    top = qBound(0, top, qMax(0, page->height() - popup->height()));
    popup->move(Scaled(4), top);
}

void TDesignMode::UpdatePopupNumbers(FieldPanel* f)
{
    // The spin boxes are blocked so that showing the numbers does not run their handler, which
    // would set the geometry and store numbers taken back from the screen.
    const QSignalBlocker b1(edt_left_), b2(edt_top_), b3(edt_width_), b4(edt_height_);
    // The numbers are the layout's, at the designed scale.
    const QRect r = mtpl::ToDesigned(f->geometry(), e_->session_.UiScale());
    edt_width_->setValue(r.width());
    edt_height_->setValue(r.height());
    edt_left_->setValue(r.x());
    edt_top_->setValue(r.y());
}

void TDesignMode::OpenFieldPopup(const QString& key)
{
    // Unknown keys open nothing. Any exception while reading the stored entry ends the filling
    // early, and the pop-up is still placed and shown with what was filled.
    FieldPanel* f = e_->Field(key);
    if (!f)
        return;
    // Filling the pop-up must never write back: every control is quiet meanwhile.
    const QSignalBlocker b1(ck_fhao_), b2(ck_ismoref_), b3(cklist_moref_);
    try {
        fpopKey_ = key;
        pnl_fpop_->setProperty("fieldKey", key);
        lab_caption_->setText(fieldEdits_[key]->text());
        UpdatePopupNumbers(f);
        // For the key f1 (the code's `date`) all three flag controls are disabled and shown
        // unticked, whatever is stored.
        const bool date = key == QLatin1String("f1");
        for (QWidget* c : std::initializer_list<QWidget*>{ck_fhao_, ck_ismoref_, cklist_moref_})
            c->setEnabled(!date);
        // Entry creates an empty object for a key with no stored one, so just opening the pop-up
        // adds that key to mjson_.
        const Json& entry = Entry(key);
        ck_fhao_->setChecked(!date && mtpl::OptionalFlag(entry, "ishao"));
        ck_ismoref_->setChecked(!date && mtpl::OptionalFlag(entry, "ismore"));
        SelectField(key);
        cklist_moref_->clear();
        // Only the other fields with a Line input are offered for combined input, listed by
        // caption with the key as data.
        for (const QString& other : e_->FieldKeys()) {
            FieldPanel* o = e_->Field(other);
            if (other != key && o->kind() == FieldPanel::InputKind::Line)
                AddChecked(cklist_moref_, o->caption(), other);
        }
        // Ticks the fields named in the stored "more" text. Keys that are no longer offered are
        // dropped from the ticks.
        TickByKeys(cklist_moref_, design::MoreKeys(mtpl::OptionalText(entry, "more")));
    } catch (const std::exception&) {
    }
    PlacePopup(pnl_fpop_, fieldEdits_[key]);
    pnl_fpop_->show();
    pnl_fpop_->raise();
}

void TDesignMode::FieldFlagClicked(QCheckBox* box)
{
    if (fpopKey_.isEmpty())
        return;
    WriteFlag(fpopKey_, box == ck_fhao_ ? "ishao" : "ismore", box->isChecked());
    // In a one-part module a field gets either a number or combination input, not both.
    if (e_->kind() == mtpl::Kind::One && box->isChecked()) {
        // Only in kind one, and only when a box is ticked: the other box is cleared silently and
        // its flag stored as false. In kind two both may be on.
        QCheckBox* other = box == ck_fhao_ ? ck_ismoref_ : ck_fhao_;
        const QSignalBlocker block(other);
        other->setChecked(false);
        WriteFlag(fpopKey_, other == ck_fhao_ ? "ishao" : "ismore", false);
    }
}

void TDesignMode::FieldMoreClicked()
{
    // Rebuilds the whole "more" text from the current ticks on every change, in list order.
    if (!fpopKey_.isEmpty())
        Entry(fpopKey_)["more"] = qtext::utf8(design::BuildMore(fpopKey_, TickedKeys(cklist_moref_)));
}

// ---------------------------------------------------------------------------
// Column pop-up

int TDesignMode::ColumnPosition(const QString& key) const
{
    // Outside kind two this is -1. Callers treat any negative position as a column not in the
    // grid.
    Tf_edittwo* two = Two();
    return two ? two->PositionOfKey(key) : -1;
}

void TDesignMode::OpenColumnPopup(const QString& key)
{
    Tf_edittwo* two = Two();
    if (!two)
        return;
    // Every control is blocked while the pop-up is filled, so setting values here never reorders,
    // resizes or stores anything.
    const QSignalBlocker b1(edt_suborder_), b2(edt_subwidth_), b3(cklist_subck_), b4(cklist_subset_), b5(cklist_subsum_),
        b6(com_sub1_), b7(com_sub2_), b8(com_sub3_), b9(cklist_subheji_), b10(com_heji_);
    try {
        spopKey_ = key;
        pnl_subpop_->setProperty("columnKey", key);
        lab_subtitle_->setText(columnEdits_[key]->text());
        lab_tsum_->setText(columnEdits_[key]->text());
        const int p = ColumnPosition(key);
        // txt1 is the fixed first column, and its order box may show 0. Other columns show at
        // least 1; position -1 shows as the minimum.
        edt_suborder_->setMinimum(key == QLatin1String("txt1") ? 0 : 1);
        edt_suborder_->setValue(qMax(p, edt_suborder_->minimum()));
        // Shows the designed width of the column's screen width, read even when the column is
        // hidden. An unknown position shows 100.
        edt_subwidth_->setValue(p >= 0 ? mtpl::ToDesigned(ColumnWidth(two->GM_, p), e_->session_.UiScale()) : 100);
        const Json& entry = Entry(key);
        cklist_subck_->setChecked(mtpl::OptionalFlag(entry, "ismore"));
        cklist_subset_->clear();
        com_sub1_->clear();
        com_sub3_->clear();
        com_heji_->clear();
        // The first choice carries "0", meaning no place for the total. After it come the head
        // fields f2 through f20 by caption.
        com_heji_->addItem(QStringLiteral("选择求和显示位置"), QStringLiteral("0"));
        for (int n = 2; n <= 20; ++n) {
            const QString fk = mtpl::FieldKey(n);
            com_heji_->addItem(e_->Field(fk)->caption(), fk);
        }
        const QString heji = mtpl::OptionalText(entry, "heji");
        // An empty or "0" heji picks the first item. A key not in the list gives -1 from findData,
        // which qMax also turns into the first item.
        com_heji_->setCurrentIndex(qMax(0, heji.isEmpty() || heji == QLatin1String("0") ? 0 : com_heji_->findData(heji)));
        // Every other column, in its current grid order and by its stored title, feeds the
        // combined-input list and both formula boxes. The column being edited is left out.
        for (int c = 0; c < mtpl::ColumnCount; ++c) {
            const QString ck = two->ColumnKeyAt(c);
            if (ck == key)
                continue;
            const QString title = two->GM_->horizontalHeaderItem(c)->data(Qt::UserRole + 1).toString();
            AddChecked(cklist_subset_, title, ck);
            com_sub1_->addItem(title, ck);
            com_sub3_->addItem(title, ck);
        }
        // A stored key that is not offered gives index -1, so the box shows no choice.
        com_sub1_->setCurrentIndex(com_sub1_->findData(mtpl::OptionalText(entry, "sum1")));
        com_sub3_->setCurrentIndex(com_sub3_->findData(mtpl::OptionalText(entry, "sum3")));
        com_sub2_->clear();
        for (const char* op : kOperators)
            com_sub2_->addItem(QString::fromUtf8(op));
        const QString sum2 = mtpl::OptionalText(entry, "sum2", QStringLiteral("*"));
        if (com_sub2_->findText(sum2) < 0)
            com_sub2_->addItem(sum2);
        com_sub2_->setCurrentText(sum2);
        cklist_subsum_->setChecked(mtpl::OptionalFlag(entry, "issum"));
        cklist_subheji_->setChecked(mtpl::OptionalFlag(entry, "isheji"));
        TickByKeys(cklist_subset_, design::MoreKeys(mtpl::OptionalText(entry, "more")));
    } catch (const std::exception&) {
    }
    PlacePopup(pnl_subpop_, columnEdits_[key]);
    pnl_subpop_->show();
    pnl_subpop_->raise();
}

void TDesignMode::OrderChanged(int value)
{
    // The fixed column cannot move. The box goes back to 0 silently, and nothing is reordered.
    if (spopKey_ == QLatin1String("txt1")) {
        msgbox::ShowMessage(QStringLiteral("第一列是[固定列]不能移动位置，其它列可以排序移动位置"));
        const QSignalBlocker block(edt_suborder_);
        edt_suborder_->setValue(0);
        return;
    }
    // A move happens only when the column is in the grid and the target is a real position other
    // than its own, from 1 up to ColumnCount - 1.
    const int from = ColumnPosition(spopKey_);
    // Position 0 holds the fixed first column.
    if (from >= 0 && value >= 1 && value < mtpl::ColumnCount && value != from)
        MoveColumn(from, value);
}

void TDesignMode::MoveColumn(int from, int to)
{
    // Moves the column at `from` to `to` and shifts the columns between by one step. With from = 2
    // and to = 4, column 3 goes to 2, column 4 goes to 3, and the taken column lands at 4.
    Tf_edittwo* two = Two();
    QTableWidget* gm = two->GM_;
    const int rows = gm->rowCount();
    // Take the column out with its cells, title, width and visibility; the ones between shift by one.
    QVector<QTableWidgetItem*> cells(rows);
    // The cells are taken out of the table rather than copied, so each item keeps its identity and
    // moves with its column.
    for (int r = 0; r < rows; ++r)
        cells[r] = gm->takeItem(r, from);
    QTableWidgetItem* title = gm->takeHorizontalHeaderItem(from);
    const int width = ColumnWidth(gm, from);
    const bool hidden = gm->isColumnHidden(from);
    // The column's metadata is kept in columns_ and moves the same way, so key lookups by position
    // stay in step with the grid.
    const auto meta = two->columns_[from];
    // The step is +1 when moving right and -1 when moving left. Each column between copies its
    // cells, title, width, hidden flag and metadata from its neighbour on the `to` side.
    const int step = to > from ? 1 : -1;
    for (int c = from; c != to; c += step) {
        for (int r = 0; r < rows; ++r)
            gm->setItem(r, c, gm->takeItem(r, c + step));
        gm->setHorizontalHeaderItem(c, gm->takeHorizontalHeaderItem(c + step));
        gm->setColumnWidth(c, ColumnWidth(gm, c + step));
        gm->setColumnHidden(c, gm->isColumnHidden(c + step));
        two->columns_[c] = two->columns_[c + step];
    }
    // The saved column fills the gap at `to`, with its own width and hidden flag.
    for (int r = 0; r < rows; ++r)
        gm->setItem(r, to, cells[r]);
    gm->setHorizontalHeaderItem(to, title);
    gm->setColumnWidth(to, width);
    gm->setColumnHidden(to, hidden);
    two->columns_[to] = meta;
}

void TDesignMode::ColumnMoreClicked()
{
    // Rebuilds the column's "more" text from the ticked columns, in the list's order.
    if (!spopKey_.isEmpty())
        Entry(spopKey_)["more"] = qtext::utf8(design::BuildMore(spopKey_, TickedKeys(cklist_subset_)));
}

void TDesignMode::FormulaChosen(QComboBox* chosen, QComboBox* other, const char* name)
{
    if (spopKey_.isEmpty())
        return;
    // The two boxes are compared by their shown titles, so two different columns with the same
    // title are also refused.
    if (chosen->currentText() == other->currentText()) {
        msgbox::ShowMessage(QStringLiteral("计算结果列不能和参与计算的列重复,请重新选择"));
        // Nothing is stored: the box shows the stored choice again.
        const QSignalBlocker block(chosen);
        chosen->setCurrentIndex(chosen->findData(mtpl::OptionalText(Entry(spopKey_), name)));
        return;
    }
    Entry(spopKey_)[name] = qtext::utf8(chosen->currentData().toString());
}

Json& TDesignMode::Entry(const QString& key)
{
    // mjson_ is indexed by the key in UTF-8. A missing key is created, and a value that is not an
    // object is replaced by an empty one, dropping whatever it held.
    Json& e = e_->mjson_[qtext::utf8(key)];
    if (!e.is_object())
        e = Json::object();
    return e;
}

void TDesignMode::WriteFlag(const QString& key, const char* name, bool value)
{
    // With no pop-up key, nothing is written.
    if (!key.isEmpty())
        Entry(key)[name] = value;
}

// ---------------------------------------------------------------------------
// Storing

void TDesignMode::SortTabOrder()
{
    // The field rectangles are gathered in FieldKeys order, so each index in TabOrder's answer
    // maps back to a key.
    QVector<QRect> rects;
    const QStringList keys = e_->FieldKeys();
    for (const QString& key : keys)
        rects << e_->Field(key)->geometry();
    const QVector<int> order = design::TabOrder(rects);
    // Ranks start at 1. An order of {2, 0, 1} gives the third key rank 1, the first rank 2 and the
    // second rank 3.
    for (int i = 0; i < order.size(); ++i)
        e_->ApplyFieldTabOrder(keys[order[i]], i + 1);
}

void TDesignMode::RefreshColumnMeta()
{
    Tf_edittwo* two = Two();
    if (!two)
        return;
    // A column whose entry cannot be read keeps its old layout and hasEntry flag.
    for (auto& meta : two->columns_) {
        try {
            meta.layout = mtpl::ReadColumn(e_->mjson_, meta.key);
            meta.hasEntry = true;
        } catch (const std::exception&) {
        }
    }
}

void TDesignMode::SaveModuleSettings()
{
    // While a save or the template update is in flight, a second press does nothing.
    if (savePending_)
        return;
    for (const QString& key : e_->FieldKeys()) {
        FieldPanel* f = e_->Field(key);
        mtpl::FieldLayout fl;
        fl.key = key;
        fl.caption = f->caption();
        fl.visible = fieldBoxes_[key]->isChecked();
        // Sizes go back at the designed scale; a field left where it was keeps its stored numbers.
        std::optional<QRect> stored;
        // A field with no readable stored geometry has none passed on, and ToDesigned converts its
        // screen geometry alone.
        try {
            stored = mtpl::ReadField(e_->mjson_, key).geometry;
        } catch (const std::exception&) {
        }
        fl.geometry = mtpl::ToDesigned(f->geometry(), e_->session_.UiScale(), stored);
        // The tab order is indexed by the number after the key's first character: "f7" reads
        // tabOrder_[7].
        fl.taborder = e_->tabOrder_[key.mid(1).toInt()];
        mtpl::WriteField(e_->mjson_, fl);
    }
    int gmheight = 0;
    if (Tf_edittwo* two = Two()) {
        // Columns are written in their screen order, and gorder records each one's position.
        for (int p = 0; p < mtpl::ColumnCount; ++p) {
            mtpl::ColumnLayout cl;
            cl.key = two->ColumnKeyAt(p);
            cl.caption = two->GM_->horizontalHeaderItem(p)->data(Qt::UserRole + 1).toString();
            cl.visible = !two->GM_->isColumnHidden(p);
            std::optional<int> storedWidth;
            // The stored width is looked up with find instead of Entry, so saving does not create
            // entries for columns that have none.
            if (const auto e = e_->mjson_.find(qtext::utf8(cl.key)); e != e_->mjson_.end())
                storedWidth = mtpl::OptionalNumber(*e, "width");
            cl.width = mtpl::ToDesigned(ColumnWidth(two->GM_, p), e_->session_.UiScale(), storedWidth);
            cl.gorder = p;
            mtpl::WriteColumn(e_->mjson_, cl);
        }
        gmheight = two->DesignedLineAreaHeight();
    }
    // Members are taken by the ticked items' texts. BuildMembers combines them with the chosen
    // administrator for this kind.
    QStringList ticked;
    for (int i = 0; i < edt_mobuser_->count(); ++i)
        if (edt_mobuser_->item(i)->checkState() == Qt::Checked)
            ticked << edt_mobuser_->item(i)->text();
    mtpl::ModuleSettings m;
    m.mjzb = e_->session_.Sys().ModuleId;
    m.mtitle = edt_mobtitle_->text();
    m.mclass = edt_mobclass_->currentText();
    m.madmin = edt_mobadmin_->currentText();
    m.mbtn = edt_mbtn_->text();
    m.musers = mtpl::BuildMembers(ticked, m.madmin, e_->kind());
    m.fname = e_->session_.Sys().SName;
    m.token = e_->session_.Sys().Token;
    m.t = ApiTimeStamp();
    m.mwidth = e_->DesignedFrameSize().width();
    m.mheight = e_->DesignedFrameSize().height();
    m.gmheight = gmheight;
    const QStringList params = mtpl::UpdateModuleParams(m, e_->mjson_, e_->kind());
    // Kind two keeps its line area's height with the size, or the next opening would take the
    // default line height and squeeze the head fields away.
    if (e_->width() >= 200 && e_->height() >= 200)
        e_->StoreLocalSize();
    // The button stays disabled until the reply arrives.
    savePending_ = true;
    btn_setsave_->setEnabled(false);
    // The reply handler runs only while this object lives, because it is the request's context.
    e_->session_.Request(params, this, [this](const QString& r) { ModuleSettingsSaved(r); });
}

void TDesignMode::ModuleSettingsSaved(const QString& reply)
{
    // The save is no longer pending, whatever the reply says.
    savePending_ = false;
    btn_setsave_->setEnabled(true);
    e_->raise();
    auto data = ReadReply(reply);
    // ReadReply has already shown the service's message for a refused reply. Text that is not JSON
    // is dropped without one.
    if (!data) {
        // Design mode stays on and nothing in the editor is lost.
        e_->raise();
        return;
    }
    // Column metadata is reread from the saved JSON, so hasEntry becomes true for every column
    // with a readable entry.
    e_->MarkModuleSaved();
    RefreshColumnMeta();
    // The print template finds its fields by their names: a renamed field would print empty.
    const std::map<QString, QString> before = printedNames_;
    // The names are compared key by key with the last snapshot. Only a changed name is carried:
    // txt keys into the sub-document group and the others into the main group, for instance f3
    // from A to B as main A→B.
    printedNames_ = PrintedNames();
    printbind::Renames renames;
    for (const auto& [key, name] : printedNames_) {
        const auto old = before.find(key);
        if (old != before.end() && old->second != name)
            renames[key.startsWith(QLatin1String("txt")) ? QStringLiteral("子单") : QStringLiteral("主单")].emplace(old->second, name);
    }
    // When CarryRenames gives nothing back, the template is left alone and no second request is
    // sent.
    const auto carried = printbind::CarryRenames(e_->PrintTemplate(), renames);
    if (!carried) {
        FinishStore(false);
        return;
    }
    e_->PrintTemplate() = *carried;
    // The second request, the print template update, blocks saving again until it answers.
    savePending_ = true;
    btn_setsave_->setEnabled(false);
    Tf_data& session = e_->session_;
    session.Request({QStringLiteral("s=Wmoban.updateprint"), ParamLine("fjzb", session.Sys().ModuleId), ParamLine("mprint", *carried),
                     ParamLine("token", session.Sys().Token), ParamLine("t", ApiTimeStamp())},
                    this, [this](const QString& r) {
                        savePending_ = false;
                        btn_setsave_->setEnabled(true);
                        // A failure shows the service's message; the module itself is stored.
                        FinishStore(ReadReply(r).has_value());
                    });
}

void TDesignMode::FinishStore(bool bindingsCarried)
{
    // The note about renamed template fields is added only when the template update succeeded.
    const QString carried = bindingsCarried ? QStringLiteral("\n打印模板中的字段已随之改名") : QString();
    // Kind one closes the editor with accept after the message. Kind two stays open and leaves
    // design mode.
    if (e_->kind() == mtpl::Kind::One) {
        msgbox::ShowMessage(QStringLiteral("自定义设置保存成功") + carried);
        e_->accept();
        return;
    }
    msgbox::ShowMessage(QStringLiteral("保存成功") + carried);
    SwitchOff();
}

std::map<QString, QString> TDesignMode::PrintedNames() const
{
    // Names are keyed by field key and by column key at its current position, so a moved or
    // renamed column is still compared under its own key.
    std::map<QString, QString> names;
    for (const QString& key : e_->FieldKeys())
        names[key] = PrintFieldName(e_->Field(key)->caption());
    if (Tf_edittwo* two = Two())
        for (int p = 0; p < mtpl::ColumnCount; ++p)
            names[two->ColumnKeyAt(p)] = PrintFieldName(two->GM_->horizontalHeaderItem(p)->data(Qt::UserRole + 1).toString());
    return names;
}
