/*
 * StatPage is the window behind both statistics pages. It has a filter bar per tab (one bar on the
 * one-part page, two in a tab widget on the two-part page), a results tab widget holding the chart
 * and the table, a floating definition editor and a floating advanced-search panel. Construction
 * builds the widgets and then requests the module layout and the stored set. DefinitionsLoaded
 * fills each tab's DefinitionCombo and, on the one-part page, the editor's lists. Saves and
 * deletes change definitions_ locally and then send the whole set. Searches send a chart request,
 * and its reply fills the table first and then the chart.
 */
#include "documents/statistics/statpage.h"
#include "core/ui/editicons.h"
#include "documents/statistics/statchart.h"
#include "documents/statistics/statcombo.h"
#include "documents/statistics/stattexts.h"

#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/shell/entrypoints.h"
#include "core/shell/modal.h"
#include "core/webrequest.h"
#include "documents/excel/excel.h"

#include "core/ui/conditionrows.h"
#include "core/ui/placed.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

using namespace stats;
namespace st = stats::text;

namespace {
// The size the page is laid out for; every geometry below is in these units, and FinishLayout
// scales it to the real size.
constexpr int kDesignedWidth = 1220;
constexpr int kDesignedHeight = 664;
constexpr int kBarHeight = 60;
// The date range opens 90 days before today and ends today.
constexpr int kDateDays = 90;
// The label angle starts at 300 tenths (30 degrees), and each spin step moves it by one degree.
constexpr int kAngleStart = 300;
constexpr int kAngleStep = 10;

QLabel* label(const char* name, const QString& caption, const QRect& r, QWidget* parent)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    l->setStyleSheet(QStringLiteral("color: #33475B;"));
    return l;
}

QToolButton* closeButton(const char* name, const QRect& r, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    b->setText(QStringLiteral("×"));
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton { color: #6B7A8C; border: none; } QToolButton:hover { color: #D9534F; }"));
    return b;
}

// The panel starts hidden. The style sheet selects by object name, so frames inside the panel do
// not take its border.
QFrame* floatingPanel(const char* name, const QRect& r, QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setGeometry(r);
    f->setAutoFillBackground(true);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFFFF; border: 1px solid #B8C7D9; border-radius: 6px; }")
                         .arg(QString::fromLatin1(name)));
    f->hide();
    return f;
}

// The small magnifier on the keyword box's button.
QIcon searchIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2B, 0x7C, 0xD3), 3));
    p.drawEllipse(QRectF(5, 5, 16, 16));
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
    return QIcon(pm);
}

QString dateText(const QDateEdit* d) { return d->date().toString(QStringLiteral("yyyy-MM-dd")); }

// Items can be ticked but not selected, and each carries its expression under UserRole.
// setCheckState emits itemChanged, which callers guard against with syncing_.
void setCandidates(QListWidget* list, const QVector<Candidate>& items)
{
    list->clear();
    for (const Candidate& c : items) {
        auto* item = new QListWidgetItem(c.caption, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(Qt::UserRole, QVariant::fromValue(TMyCombData{c.expr}));
    }
}

// The ticked items in list order: the caption from the text and the expression from UserRole.
QVector<Candidate> ticked(const QListWidget* list)
{
    QVector<Candidate> out;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        if (item->checkState() == Qt::Checked)
            out.push_back({item->text(), item->data(Qt::UserRole).value<TMyCombData>().Value});
    }
    return out;
}

} // namespace

StatPage::StatPage(Tf_data& session, Kind kind, const QString& name, QWidget* parent) : QWidget(parent), session_(session), kind_(kind)
{
    setObjectName(name);
    BeginPage(session_, this, QSize(kDesignedWidth, kDesignedHeight));
    const bool two = kind_ == Kind::Two;

    // The one-part bar is 60 high and the results start 4 px below it; the two-part tab widget is
    // 112 high and the results start at 116.
    int resultsTop = kBarHeight + 4;
    if (!two) {
        bars_[0] = BuildFilterBar(this, 0);
        bars_[0].panel->setGeometry(0, 0, kDesignedWidth, kBarHeight);
    } else {
        Page_top_ = new QTabWidget(this);
        Page_top_->setObjectName(QStringLiteral("Page_top"));
        Page_top_->setGeometry(0, 0, kDesignedWidth, 112);
        for (int tab = 0; tab < 2; ++tab) {
            auto* page = new QWidget;
            page->setObjectName(tab == 0 ? QStringLiteral("TabSheet1") : QStringLiteral("TabSheet2"));
            Page_top_->addTab(page, tab == 0 ? st::HeadsTab : st::LinesTab);
            // The tab index decides each bar's object names and the scope its handlers use.
            bars_[static_cast<size_t>(tab)] = BuildFilterBar(page, tab);
        }
        connect(Page_top_, &QTabWidget::currentChanged, this, &StatPage::Page_topChange);
        resultsTop = 116;
    }
    BuildResults(resultsTop);
    BuildAdvancedSearch();
    BuildEditor();

    Pop_gridset_ = new QMenu(this);
    Pop_gridset_->setObjectName(QStringLiteral("Pop_gridset"));
    Pop_gridset_->addAction(st::ExportMenu, this, &StatPage::MenuItem1Click)->setObjectName(QStringLiteral("MenuItem1"));
    Pop_gridset_->addAction(st::ShowChartMenu, this, &StatPage::MenuItem2Click)->setObjectName(QStringLiteral("MenuItem2"));
    Pop_gridset_->addAction(st::ShowTableMenu, this, &StatPage::MenuItem3Click)->setObjectName(QStringLiteral("MenuItem3"));
    Pop_gridset_->addAction(st::EditorMenu, this, &StatPage::MenuItem4Click)->setObjectName(QStringLiteral("MenuItem4"));

    // Until the reply arrives the page holds an empty set of its own shape, so saves and deletes
    // always find arrays to change.
    definitions_ = EmptySet(two ? Scope::TwoHeads : Scope::One);
    const QDate today = QDate::currentDate();
    for (int tab = 0; tab < TabCount(); ++tab) {
        bars_[static_cast<size_t>(tab)].date_s->setDate(today.addDays(-kDateDays));
        bars_[static_cast<size_t>(tab)].date_e->setDate(today);
    }
    // Runs once every control is built and the dates are set.
    FinishLayout();
    // Each condition box gets its prompt with the value "0"; ConditionKey treats index 0 as no
    // field, and FillConditionLists rebuilds both boxes later.
    conditions_.akey->addItem(st::ConditionPrompt, QVariant::fromValue(TMyCombData{QStringLiteral("0")}));
    conditions_.bkey->addItem(st::MoreConditionsOne, QVariant::fromValue(TMyCombData{QStringLiteral("0")}));
    // The only request the constructor sends; the boxes show just their prompts until its reply.
    SendDefinitionsRequest();
}

StatPage::FilterBar StatPage::BuildFilterBar(QWidget* parent, int tab)
{
    FilterBar b;
    const bool lines = tab == 1;
    // Picks the lines-tab name on tab 1, and the base name otherwise.
    auto name = [lines](const char* base, const char* linesName) { return lines ? linesName : base; };
    b.panel = new QWidget(parent);
    b.panel->setObjectName(QString::fromLatin1(name("pnl_top", "pnl_top1")));
    b.panel->setGeometry(0, 0, kDesignedWidth - 6, kBarHeight);
    b.Com_mselect = new DefinitionCombo(b.panel);
    b.Com_mselect->setObjectName(QString::fromLatin1(name("Com_mselect", "Com_mselect1")));
    b.Com_mselect->setGeometry(6, 10, 232, 40);
    // A placeholder prompt; DefinitionsLoaded replaces the box's entries through Fill.
    b.Com_mselect->addItem(st::PickDefinition);
    b.btn_mselect = ui::BlueButton(name("btn_mselect", "btn_mselect1"), st::Settings, QRect(244, 10, 70, 40), b.panel);
    label(name("Label1", "Label11"), st::FilterLabel, QRect(320, 10, 90, 40), b.panel)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    b.date_s = new QDateEdit(b.panel);
    b.date_s->setObjectName(QString::fromLatin1(name("date_s", "date_s1")));
    b.date_s->setGeometry(410, 10, 186, 40);
    label(name("Label2", "Label12"), QStringLiteral("~"), QRect(596, 10, 18, 40), b.panel)->setAlignment(Qt::AlignCenter);
    b.date_e = new QDateEdit(b.panel);
    b.date_e->setObjectName(QString::fromLatin1(name("date_e", "date_e1")));
    b.date_e->setGeometry(614, 10, 186, 40);
    for (QDateEdit* d : {b.date_s, b.date_e}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    b.Edt_key = new QLineEdit(b.panel);
    b.Edt_key->setObjectName(QString::fromLatin1(name("Edt_key", "Edt_key1")));
    b.Edt_key->setGeometry(806, 10, 248, 40);
    b.Edt_key->setPlaceholderText(st::KeywordHint);
    // The keyword is limited to 80 characters.
    b.Edt_key->setMaxLength(80);
    b.Edt_key->setStyle(ui::FontSizedMarks());
    b.keyButton = b.Edt_key->addAction(searchIcon(), QLineEdit::TrailingPosition);
    b.keyButton->setObjectName(QString::fromLatin1(name("Edt_keyButton", "Edt_key1Button")));
    b.btn_search = ui::BlueButton(name("btn_search", "btn_search1"), st::Search, QRect(1060, 10, 72, 40), b.panel);
    b.btn_more = ui::BlueButton(name("btn_more", "btn_more4"), st::More, QRect(1138, 10, 72, 40), b.panel);

    // Each handler captures its tab, so the same member functions serve both bars.
    connect(b.btn_mselect, &QPushButton::clicked, this, [this, tab] { btn_mselectClick(tab); });
    connect(b.btn_search, &QPushButton::clicked, this, [this, tab] { btn_searchClick(tab); });
    connect(b.btn_more, &QPushButton::clicked, this, &StatPage::btn_moreClick);
    connect(b.keyButton, &QAction::triggered, this, [this, tab] { Edt_keyButtonClick(tab); });
    connect(b.Com_mselect, &DefinitionCombo::deleteRequested, this, [this, tab](int index) { DeleteDefinition(tab, index); });
    // Fill and the restore in DefinitionsLoaded block signals, so the stored index changes on user
    // choices and on a deletion that falls back to the prompt, not on loading.
    connect(b.Com_mselect, &QComboBox::currentIndexChanged, this, [this, tab](int index) {
        // The entry chosen last, counting the prompt as 0.
        if (index >= 0)
            session_.iniWriteInteger(session_.Sys().ModuleId, SelectionKey(ScopeOf(tab)), index);
    });
    return b;
}

void StatPage::BuildResults(int top)
{
    const bool two = kind_ == Kind::Two;
    // The results fill the rest of the designed height: 664 - 64 = 600 on the one-part page and
    // 664 - 116 = 548 on the two-part page.
    const int height = kDesignedHeight - top;
    PageControl1_ = new QTabWidget(this);
    PageControl1_->setObjectName(QStringLiteral("PageControl1"));
    PageControl1_->setGeometry(0, top, kDesignedWidth, height);
    auto* chartSheet = new QWidget;
    chartSheet->setObjectName(QStringLiteral("TabChart"));
    auto* tableSheet = new QWidget;
    tableSheet->setObjectName(QStringLiteral("TabTable"));
    PageControl1_->addTab(chartSheet, two ? st::ChartTabTwo : st::ChartTabOne);
    PageControl1_->addTab(tableSheet, two ? st::TableTabTwo : st::TableTabOne);

    // The sheets are the tab widget's height less its tab row.
    const int sheet = height - 52;
    Chart1_ = new StatChart(chartSheet);
    Chart1_->setObjectName(QStringLiteral("Chart1"));
    // The chart leaves 54 px below it for the angle row. On the one-part page the sheet is 548, so
    // the chart is 494 high and the row starts at 500.
    Chart1_->setGeometry(0, 0, kDesignedWidth - 6, sheet - 54);
    Chart1_->ScrollBar()->setObjectName(QStringLiteral("ChartNavScrollBar2"));
    const int row = sheet - 48;
    lab_sx_ = label("lab_sx", st::AngleLabel, QRect(10, row, 344, 40), chartSheet);
    SpinEdit1_ = new QSpinBox(chartSheet);
    SpinEdit1_->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1_->setGeometry(358, row, 110, 40);
    // -90 to +90 degrees, in tenths.
    SpinEdit1_->setRange(-900, 900);
    SpinEdit1_->setSingleStep(kAngleStep);
    SpinEdit1_->setValue(kAngleStart);
    connect(SpinEdit1_, &QSpinBox::valueChanged, this, &StatPage::SpinEdit1Change);
    // "Narrow" adds one bar to the visible window, which makes each bar narrower; "Widen" removes
    // one.
    auto* narrow = ui::BlueButton("btn_more1", st::Narrow, QRect(484, row, 80, 40), chartSheet);
    auto* widen = ui::BlueButton("btn_more2", st::Widen, QRect(574, row, 80, 40), chartSheet);
    auto* save = ui::BlueButton("btn_more3", st::SaveChart, QRect(664, row, 230, 40), chartSheet);
    connect(narrow, &QPushButton::clicked, this, &StatPage::btn_more1Click);
    connect(widen, &QPushButton::clicked, this, &StatPage::btn_more2Click);
    connect(save, &QPushButton::clicked, this, &StatPage::btn_more3Click);

    grid_chart_ = new QTableWidget(tableSheet);
    grid_chart_->setObjectName(QStringLiteral("grid_chart"));
    grid_chart_->setGeometry(0, 0, kDesignedWidth - 6, sheet);
    // The table is read-only and selects whole rows, one at a time.
    grid_chart_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_chart_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_chart_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_chart_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_chart_->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_chart_->verticalHeader()->setDefaultSectionSize(40);
    grid_chart_->horizontalHeader()->setFixedHeight(42);
    grid_chart_->verticalHeader()->hide();

    // The one-part page opens on the table, the two-part page on the chart.
    PageControl1_->setCurrentIndex(two ? 0 : 1);
}

void StatPage::BuildEditor()
{
    pnl_ext_ = floatingPanel("pnl_ext", QRect(690, 60, 524, 572), this);
    label("Label5", st::GroupHeading, QRect(16, 8, 236, 34), pnl_ext_);
    label("Label6", st::SumHeading, QRect(268, 8, 200, 34), pnl_ext_);
    ck_group_ = new QListWidget(pnl_ext_);
    ck_group_->setObjectName(QStringLiteral("ck_group"));
    ck_group_->setGeometry(16, 44, 240, 250);
    ck_sum_ = new QListWidget(pnl_ext_);
    ck_sum_->setObjectName(QStringLiteral("ck_sum"));
    ck_sum_->setGeometry(268, 44, 240, 250);
    label("Label7", st::ChartXHeading, QRect(16, 300, 492, 36), pnl_ext_);
    com_chartx_ = ui::Placed<QComboBox>("com_chartx", QRect(16, 336, 492, 40), pnl_ext_);
    label("Label8", st::ChartYHeading, QRect(16, 380, 492, 36), pnl_ext_);
    com_charty_ = ui::Placed<QComboBox>("com_charty", QRect(16, 416, 492, 40), pnl_ext_);
    com_chartx_->addItem(st::ChartXPrompt);
    com_charty_->addItem(st::ChartYPrompt);
    edt_mseltitle_ = new QLineEdit(pnl_ext_);
    edt_mseltitle_->setObjectName(QStringLiteral("edt_mseltitle"));
    edt_mseltitle_->setGeometry(16, 466, 492, 40);
    edt_mseltitle_->setPlaceholderText(st::TitleHint);
    auto* preview = ui::BlueButton("SpeedButton2", st::Preview, QRect(16, 516, 240, 44), pnl_ext_);
    auto* save = ui::BlueButton("SpeedButton3", st::SaveDefinition, QRect(268, 516, 240, 44), pnl_ext_);
    auto* close = closeButton("SpeedButton4", QRect(476, 6, 36, 36), pnl_ext_);
    connect(preview, &QPushButton::clicked, this, &StatPage::SpeedButton2Click);
    connect(save, &QPushButton::clicked, this, &StatPage::SpeedButton3Click);
    connect(close, &QToolButton::clicked, this, &StatPage::SpeedButton4Click);
    // Ticking in either list unticks the same caption in the other, and then rebuilds the chart
    // boxes.
    connect(ck_group_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemTicked(ck_group_, ck_sum_, item); });
    connect(ck_sum_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { ItemTicked(ck_sum_, ck_group_, item); });
}

void StatPage::BuildAdvancedSearch()
{
    Group_search_ = floatingPanel("Group_search", QRect(250, 60, 660, 222), this);
    label("Label9", st::AdvancedHeading, QRect(16, 8, 400, 36), Group_search_);
    auto* close = closeButton("SpeedButton1", QRect(612, 6, 36, 36), Group_search_);
    conditions_ = ui::BuildConditionRows(
        Group_search_, {.left = 16, .top = 52, .step = 52, .height = 40, .gap = 10, .keyWidth = 260, .opWidth = 90, .valueWidth = 258});
    auto* run = ui::BlueButton("btn_hight", st::AdvancedSearch, QRect(454, 160, 190, 46), Group_search_);
    connect(run, &QPushButton::clicked, this, &StatPage::btn_hightClick);
    connect(close, &QToolButton::clicked, this, &StatPage::SpeedButton1Click);
}

void StatPage::FinishLayout()
{
    // The resizer scales fonts from the page's pixel size as it was when built.
    resizer_.DefFontSize = font().pixelSize();
    resizer_.ResizeFonts = true;
    // The form resizer gives every combo box its own row-height delegate; the definition boxes
    // keep the one that draws the delete mark.
    // The chart's scroll bar is named, so the resizer places it too: the chart puts it back.
    resizer_.OnPostResize = [this](TFormResizer*, QWidget* control, double, double) {
        if (auto* box = qobject_cast<DefinitionCombo*>(control))
            box->UseMarkDelegate(qMax(1, box->height() - 6));
        else if (control == Chart1_ || control == Chart1_->ScrollBar())
            Chart1_->Relayout();
    };
    // The layout is captured at the designed size, the page takes the session's saved size when
    // both dimensions are set, and then the controls are scaled to it.
    resizer_.CaptureLayout();
    if (session_.Metrics().pageWidth > 0 && session_.Metrics().pageHeight > 0)
        resize(session_.Metrics().pageWidth, session_.Metrics().pageHeight);
    resizer_.ScaleControls();
}

void StatPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    resizer_.ScaleControls();
    // Table columns are rescaled from the font size they were fitted at (tableFontPixels_) to the
    // table's present font size.
    if (grid_chart_)
        ColumnsFollowFont(grid_chart_, tableFontPixels_, grid_chart_->font().pixelSize());
    if (Chart1_ && lab_sx_) {
        QFont labels = lab_sx_->font();
        // Bar labels scale with the page height: 20 px at 664 high and 30 px at 996 high, never
        // below 6 px.
        labels.setPixelSize(qMax(6, RoundHalfEven(20.0 * height() / kDesignedHeight)));
        QFont values = lab_sx_->font();
        // One point smaller than the label beside the angle box.
        values.setPixelSize(qMax(6, lab_sx_->font().pixelSize() - 1));
        Chart1_->SetFonts(labels, values);
    }
    // The pop-up menu is a window of its own and takes no font from the page.
    if (Pop_gridset_ && lab_sx_) {
        Pop_gridset_->setFont(lab_sx_->font());
        // The style measures a menu item a little narrower than it draws it, which cut the widest
        // caption ("自定…设置"): the menu is as wide as its widest caption plus the room that the
        // style keeps beside the text, with a text height to spare.
        const QFontMetrics fm(Pop_gridset_->font());
        int widest = 0;
        for (const QAction* a : Pop_gridset_->actions())
            widest = qMax(widest, fm.horizontalAdvance(a->text()));
        // For example, a widest caption of 120 px in a font 20 px high gives a minimum width of
        // 180 px.
        Pop_gridset_->setMinimumWidth(widest + 3 * fm.height());
    }
}

// The one-part page, which has no tab widget, and any tab other than 1 count as tab 0.
int StatPage::ActiveTab() const { return Page_top_ && Page_top_->currentIndex() == 1 ? 1 : 0; }

Scope StatPage::ScopeOf(int tab) const { return ScopeOfTab(kind_ == Kind::Two, tab); }

// ------------------------------------------------------------------ requests

void StatPage::SendDefinitionsRequest()
{
    session_.Request(DefinitionsRequestLines(session_.Sys().ModuleId, session_.Sys().Token, ApiTimeStamp()), this, [this](const QString& r) { DefinitionsLoaded(r); });
}

void StatPage::SendStore(const QString& report)
{
    // Sends all of definitions_ after the local change; the reply only yields a message and never
    // reloads the set.
    session_.Request(StoreRequestLines(definitions_, report, session_.Sys().ModuleId, session_.Sys().Token, ApiTimeStamp()), this, [this](const QString& r) { DefinitionsSaved(r); });
}

void StatPage::SendChart(int tab, const Json& definition, bool advanced)
{
    // The captions are kept because ChartLoaded reads the reply's rows by them.
    chartX_ = DefinitionText(definition, "x");
    chartY_ = DefinitionText(definition, "y");
    const FilterBar& b = Bar(tab);
    ChartRequest r;
    r.scope = ScopeOf(tab);
    r.definition = definition;
    r.sdate = dateText(b.date_s);
    r.edate = dateText(b.date_e);
    r.module = session_.Sys().ModuleId;
    r.advanced = advanced;
    r.keyword = b.Edt_key->text();
    // The keys from the last advanced search; they only travel when `advanced` is true, and a
    // preview clears them.
    r.xkey1 = xkey1_;
    r.xkey2 = xkey2_;
    session_.Request(ChartParams(r, session_.Sys().Token, ApiTimeStamp()), this,
               chartQuery_.Numbered([this](const QString& reply) { ChartLoaded(reply); }));
}

// ------------------------------------------------------------------ replies

void StatPage::DefinitionsLoaded(const QString& reply)
{
    HandleReply(reply, [this](const Json& data) {
        // The page scope is tab 0's (One or TwoHeads), and it decides the set's shape.
        const Scope pageScope = ScopeOfTab(kind_ == Kind::Two, 0);
        const Json& layout = data.at("mjson");
        // Each reply replaces the set and the layout, keeping the previous ones when the reply's
        // member has the wrong shape.
        definitions_ = SetFrom(pageScope, data.at("mselect"), definitions_);
        layout_ = LayoutFrom(pageScope, layout, layout_);
        for (int tab = 0; tab < TabCount(); ++tab) {
            DefinitionCombo* box = Bar(tab).Com_mselect;
            box->Fill(st::PickDefinition, DefinitionsOf(definitions_, ScopeOf(tab)));
            const int stored = session_.iniReadInteger(session_.Sys().ModuleId, SelectionKey(ScopeOf(tab)), 0);
            // Brings back the entry chosen last in this scope. Signals are blocked so that
            // restoring does not rewrite the stored index.
            if (const auto choice = SavedChoice(stored, box->DefinitionCount())) {
                const QSignalBlocker block(box);
                box->setCurrentIndex(*choice);
            }
        }
        if (kind_ == Kind::One) {
            // The one-part page builds its lists once, here.
            const Candidates c = BuildCandidates(layout_, Scope::One);
            FillCandidates(c);
            // Kept so that ConditionKey can map a chosen caption back to its key on the one-part
            // page.
            conditionFields_ = c.conditions;
            FillConditionLists(c.conditions, st::MoreConditionsOne);
        }
    });
}

void StatPage::DefinitionsSaved(const QString& reply)
{
    // A reply that is not JSON, or that lacks a member, is dropped without a message.
    const std::optional<StoreOutcome> outcome = ReadStoreReply(reply);
    if (!outcome)
        return;
    // Only the two-part page clears the title after a successful store.
    if (kind_ == Kind::Two && outcome->stored)
        edt_mseltitle_->clear();
    msgbox::ShowMessage(outcome->message);
}

void StatPage::ChartLoaded(const QString& reply)
{
    // The chart is cleared whatever the reply holds, while the table is only rebuilt inside the
    // handler.
    Chart1_->Clear();
    HandleReply(reply, [this](const Json& data) {
        const Json& rows = data.at("items");
        // The table first, so that a row the chart cannot use never keeps it from showing.
        ShowTable(rows);
        Chart1_->SetPoints(ChartPointsFromRows(rows, chartX_, chartY_));
    });
}

void StatPage::ShowTable(const Json& rows)
{
    // grid_ is also what MenuItem1Click exports.
    grid_.clear();
    grid_.setFont(grid_chart_->font());
    grid_chart_->clear();
    grid_chart_->setRowCount(0);
    grid_chart_->setColumnCount(0);
    // An empty result empties the table too, so that it never shows an older result.
    JsonToStringGrid(grid_, rows);
    AutoSizeGridColumns(grid_);
    if (grid_.rowCount() == 0)
        return;
    grid_chart_->setColumnCount(grid_.colCount());
    // Row 0 of grid_ holds the column titles, which become the headers, so the table has one row
    // fewer than grid_.
    grid_chart_->setRowCount(grid_.rowCount() - 1);
    QStringList titles;
    for (int c = 0; c < grid_.colCount(); ++c)
        titles << grid_.cell(0, c);
    grid_chart_->setHorizontalHeaderLabels(titles);
    for (int r = 1; r < grid_.rowCount(); ++r)
        for (int c = 0; c < grid_.colCount(); ++c)
            grid_chart_->setItem(r - 1, c, new QTableWidgetItem(grid_.cell(r, c)));
    for (int c = 0; c < grid_.colCount(); ++c)
        grid_chart_->setColumnWidth(c, grid_.column(c).width);
    // The font size the columns were fitted at, for resizeEvent to scale from.
    tableFontPixels_ = grid_chart_->font().pixelSize();
}

// ------------------------------------------------------------------ editor

void StatPage::FillCandidates(const Candidates& c)
{
    // Filling the lists emits itemChanged for every item; the flag keeps ItemTicked from reacting
    // to it.
    syncing_ = true;
    setCandidates(ck_group_, c.groups);
    setCandidates(ck_sum_, c.sums);
    syncing_ = false;
}

void StatPage::FillConditionLists(const QVector<Candidate>& conditions, const QString& morePrompt)
{
    // Both boxes are rebuilt the same way: a prompt with the value "0" at index 0, then one entry
    // per condition, each carrying its key.
    conditions_.akey->clear();
    conditions_.bkey->clear();
    conditions_.akey->addItem(st::ConditionPrompt, QVariant::fromValue(TMyCombData{QStringLiteral("0")}));
    conditions_.bkey->addItem(morePrompt, QVariant::fromValue(TMyCombData{QStringLiteral("0")}));
    for (const Candidate& k : conditions) {
        conditions_.akey->addItem(k.caption, QVariant::fromValue(TMyCombData{k.expr}));
        conditions_.bkey->addItem(k.caption, QVariant::fromValue(TMyCombData{k.expr}));
    }
    conditions_.akey->setCurrentIndex(0);
    conditions_.bkey->setCurrentIndex(0);
}

void StatPage::btn_mselectClick(int tab)
{
    // The one-part page only shows the editor, whose lists were filled at load and keep their
    // ticks. The two-part page rebuilds the lists and toggles the panel.
    if (kind_ == Kind::One) {
        pnl_ext_->show();
        pnl_ext_->raise();
        return;
    }
    // The two-part page builds the lists for the tab whose button was pressed.
    FillCandidates(BuildCandidates(layout_, ScopeOf(tab)));
    // The lists were just refilled unticked, so the chart boxes are left with only their prompts.
    RebuildChartBoxes();
    pnl_ext_->setVisible(!pnl_ext_->isVisible());
    pnl_ext_->raise();
}

void StatPage::ItemTicked(QListWidget* list, QListWidget* other, QListWidgetItem* item)
{
    // The flag also stops the recursion: unticking in the other list emits itemChanged there.
    if (syncing_ || !item)
        return;
    syncing_ = true;
    // A column is never grouped and summed at once.
    for (int i = 0; i < other->count(); ++i)
        if (other->item(i)->text() == item->text()) {
            other->item(i)->setCheckState(Qt::Unchecked);
            break;
        }
    syncing_ = false;
    Q_UNUSED(list);
    // Runs on every tick change, so the chosen x and y fall back to their prompts.
    RebuildChartBoxes();
}

void StatPage::RebuildChartBoxes()
{
    com_chartx_->clear();
    com_charty_->clear();
    com_chartx_->addItem(st::ChartXPrompt);
    com_charty_->addItem(st::ChartYPrompt);
    for (const Candidate& c : ticked(ck_group_))
        com_chartx_->addItem(c.caption);
    for (const Candidate& c : ticked(ck_sum_))
        com_charty_->addItem(c.caption);
    com_chartx_->setCurrentIndex(0);
    com_charty_->setCurrentIndex(0);
}

bool StatPage::BuildEditorDefinition(Json& definition)
{
    const QVector<Candidate> groups = ticked(ck_group_);
    // At least one grouping is needed; sums, title and the chart boxes may be left as they are.
    if (groups.isEmpty()) {
        msgbox::ShowMessage(st::NeedGroup);
        return false;
    }
    definition = BuildDefinition(edt_mseltitle_->text(), groups, ticked(ck_sum_), com_chartx_->currentText(),
                                 com_charty_->currentText());
    return true;
}

void StatPage::SpeedButton2Click()
{
    Json definition;
    if (!BuildEditorDefinition(definition))
        return;
    // A preview is a plain search on the active tab with its keyword, so the advanced keys are
    // dropped.
    xkey1_.clear();
    xkey2_.clear();
    SendChart(ActiveTab(), definition, false);
}

void StatPage::SpeedButton3Click()
{
    // Only the one-part page requires a title; the two-part page saves untitled definitions too.
    if (kind_ == Kind::One && qtext::trim(edt_mseltitle_->text()).isEmpty()) {
        msgbox::ShowMessage(st::NeedTitle);
        edt_mseltitle_->setFocus();
        return;
    }
    Json definition;
    if (!BuildEditorDefinition(definition))
        return;
    const int tab = ActiveTab();
    // The definition is appended to the set and to the box at once, before the store reply, which
    // only shows its message.
    DefinitionsOf(definitions_, ScopeOf(tab)).push_back(definition);
    Bar(tab).Com_mselect->AddDefinition(definition);
    SendStore(st::Saved);
    pnl_ext_->hide();
    Bar(tab).Com_mselect->setFocus();
}

void StatPage::SpeedButton4Click() { pnl_ext_->hide(); }

void StatPage::DeleteDefinition(int tab, int index)
{
    DefinitionCombo* box = Bar(tab).Com_mselect;
    // The entry's position, not its title: titles may repeat.
    if (!RemoveDefinitionAt(DefinitionsOf(definitions_, ScopeOf(tab)), index - 1))
        return;
    SendStore(st::Deleted);
    // Checked before removal, because removeItem shifts the indexes after the removed entry.
    const bool wasChosen = box->currentIndex() == index;
    box->removeItem(index);
    if (wasChosen)
        box->setCurrentIndex(0);
    box->update();
}

// ------------------------------------------------------------------ searching

bool StatPage::ChosenDefinition(int tab, Json& definition)
{
    DefinitionCombo* box = Bar(tab).Com_mselect;
    // The prompt, or nothing, is chosen. When the box holds only its prompt (count below 2), the
    // editor opens as well.
    if (box->currentIndex() < 1) {
        msgbox::ShowMessage(st::ChooseDefinition);
        box->setFocus();
        if (box->count() < 2)
            btn_mselectClick(tab);
        return false;
    }
    definition = box->DefinitionAt(box->currentIndex());
    return true;
}

void StatPage::btn_searchClick(int tab)
{
    // While the advanced panel is open, the plain search is refused.
    if (Group_search_->isVisible()) {
        msgbox::ShowMessage(st::UseAdvancedButton);
        return;
    }
    Json definition;
    if (!ChosenDefinition(tab, definition))
        return;
    SendChart(tab, definition, false);
}

QString StatPage::ConditionKey(QComboBox* fieldBox) const
{
    // The prompt, or nothing chosen, gives an empty key, and ConditionWire turns that into an
    // empty condition.
    if (fieldBox->currentIndex() < 1)
        return {};
    // The two-part page reads the key from the entry's item data.
    if (kind_ == Kind::Two)
        return fieldBox->currentData().value<TMyCombData>().Value;
    // The one-part page looks the caption up in its conditions: the first with it.
    return KeyOfCaption(conditionFields_, fieldBox->currentText());
}

void StatPage::btn_hightClick()
{
    // Each row is built on its own, and a row without a field or value sends an empty xkey. The
    // keys are stored even when no definition turns out to be chosen.
    xkey1_ = ConditionWire(ConditionKey(conditions_.akey), conditions_.atype->currentText(), conditions_.avalue->text());
    xkey2_ = ConditionWire(ConditionKey(conditions_.bkey), conditions_.btype->currentText(), conditions_.bvalue->text());
    const int tab = ActiveTab();
    Json definition;
    if (!ChosenDefinition(tab, definition))
        return;
    SendChart(tab, definition, true);
}

void StatPage::Edt_keyButtonClick(int tab)
{
    const FilterBar& b = Bar(tab);
    // The two-part page refills both condition boxes for this tab's scope and clears the values
    // typed before.
    if (kind_ == Kind::Two) {
        conditions_.avalue->clear();
        conditions_.bvalue->clear();
        FillConditionLists(BuildCandidates(layout_, ScopeOf(tab)).conditions, st::MoreConditionsTwo);
    }
    b.Edt_key->clear();
    // Toggles the keyword box to read-only and disables its button, so the panel opened here is
    // closed with its × button (SpeedButton1Click), which restores both bars.
    const bool readOnly = !b.Edt_key->isReadOnly();
    b.Edt_key->setReadOnly(readOnly);
    b.keyButton->setEnabled(!readOnly);
    Group_search_->setVisible(!Group_search_->isVisible());
    Group_search_->raise();
}

void StatPage::SpeedButton1Click()
{
    Group_search_->hide();
    for (int tab = 0; tab < TabCount(); ++tab) {
        Bar(tab).Edt_key->setReadOnly(false);
        Bar(tab).keyButton->setEnabled(true);
    }
}

void StatPage::Page_topChange(int)
{
    // Switching tabs resets both bars and closes both panels, so lists built for one tab are never
    // used on the other.
    for (int tab = 0; tab < 2; ++tab) {
        Bar(tab).Edt_key->setReadOnly(false);
        Bar(tab).keyButton->setEnabled(true);
    }
    pnl_ext_->hide();
    Group_search_->hide();
}

// ------------------------------------------------------------------ chart tools and menu

void StatPage::SpinEdit1Change(int tenths) { Chart1_->SetLabelAngle(tenths); }
// "Narrow" shows one bar more; "Widen" (btn_more2Click) shows one fewer.
void StatPage::btn_more1Click() { Chart1_->SetWindow(Chart1_->Window() + 1); }
void StatPage::btn_more2Click() { Chart1_->SetWindow(Chart1_->Window() - 1); }

void StatPage::btn_more3Click()
{
    QFileDialog dialog(this, st::ChartDialogTitle);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Only the part of ChartFilter before the first '|' is used as the filter; "bmp" is added to a
    // name typed without a suffix.
    dialog.setNameFilter(st::ChartFilter.section(QLatin1Char('|'), 0, 0));
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    // The offered name comes from the current local time.
    dialog.selectFile(ChartFileName(QDateTime::currentDateTime()));
    shell::DressStandardDialog(&dialog);
    // A cancelled dialog, or one with no file, saves nothing.
    if (shell::ExecDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    Chart1_->SaveBitmap(dialog.selectedFiles().constFirst());
}

void StatPage::btn_moreClick()
{
    const FilterBar& b = Bar(ActiveTab());
    // The menu opens just under the "More" button of the active tab.
    Pop_gridset_->popup(b.btn_more->mapToGlobal(QPoint(0, b.btn_more->height())));
}

void StatPage::MenuItem1Click()
{
    const QString title = session_.Sys().ModuleTitle;
    // Exports grid_, the last result shown, named after the module title with a suffix for the
    // page kind.
    ExportGridToExcel(grid_, title + (kind_ == Kind::Two ? st::ExportSuffixTwo : st::ExportSuffixOne), this);
}

// Tab 0 holds the chart and tab 1 the table.
void StatPage::MenuItem2Click() { PageControl1_->setCurrentIndex(0); }
void StatPage::MenuItem3Click() { PageControl1_->setCurrentIndex(1); }

void StatPage::MenuItem4Click()
{
    pnl_ext_->show();
    pnl_ext_->raise();
}

// ------------------------------------------------------------------ the two pages

TF_editonetj::TF_editonetj(Tf_data& session, QWidget* parent) : StatPage(session, Kind::One, QStringLiteral("F_editonetj"), parent) {}
TF_edittwotj::TF_edittwotj(Tf_data& session, QWidget* parent) : StatPage(session, Kind::Two, QStringLiteral("F_edittwotj"), parent) {}

// Ties each shell page id to a factory that builds the matching page for a session and parent.
void RegisterStatisticsPages()
{
    shell::RegisterPage(shell::PageOnePartStatistics, [](Tf_data& session, QWidget* parent) { return new TF_editonetj(session, parent); });
    shell::RegisterPage(shell::PageTwoPartStatistics, [](Tf_data& session, QWidget* parent) { return new TF_edittwotj(session, parent); });
}
