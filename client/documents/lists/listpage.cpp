/*
 * Builds and runs the document list page shared by the one-part and two-part lists. The page holds
 * a top bar, the head grid and, for two-part lists, the lines grid inside each row's detail panel.
 * Below are paging buttons and a total, plus an advanced search panel, a sum-setting panel and a
 * "more" menu. The constructor places controls at a designed 1220 by 664, lets the resizer capture
 * them, requests the module's template and restores the saved grid layout. Page requests carry the
 * dates, keyword or conditions and sum column, and their replies refill the head record set
 * through its model. Opening a row's panel requests that document's lines; accepted edits search
 * again.
 */
#include "documents/lists/listpage.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/home/editorregistry.h"
#include "core/home/modulepanels.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/shell/icons.h"
#include "core/shell/modal.h"
#include "core/shell/settingsdialog.h"
#include "core/ui/linklabel.h"
#include "core/webrequest.h"
#include "documents/editors/editone.h"
#include "documents/editors/edittwo.h"
#include "documents/excel/excel.h"
#include "documents/excel/oneimport.h"
#include "core/ui/editicons.h"
#include "documents/lists/detailgrid.h"
#include "documents/lists/templatecolumns.h"

#include "core/ui/conditionrows.h"
#include "core/ui/placed.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QToolButton>

using lists::ListKind;
using lists::PageButton;

namespace {
// The head grid's look; the title row's text size goes through the sheet, which would otherwise
// draw the titles in the style's own small size.
QString HeadGridSheet(int titlePixels)
{
    // %1 sets the title text size in pixels; LayoutBars sets it again with the scaled grid font's
    // size.
    return QStringLiteral("QTableView { gridline-color: #DDE4EE; selection-background-color: #CFE3F7;"
                          " selection-color: black; }"
                          "QHeaderView::section { background: #F4F7FB; border: none;"
                          " border-right: 1px solid #DDE4EE; border-bottom: 1px solid #DDE4EE; font-size: %1px; }")
        .arg(titlePixels);
}


// The page is laid out for this size; LayoutBars divides the actual width and height by it to get
// its scale factors.
constexpr int kDesignedWidth = 1220;
constexpr int kDesignedHeight = 664;
constexpr int kRowHeight = 36;
constexpr int kColumnWidth = 100;
constexpr int kAuthorWidth = 150;
// The id column is given a tiny width and then hidden.
constexpr int kIdWidth = 5;
// The most characters a column widens to for its values.
constexpr int kFitCharacters = 20;
// Designed height of a row of the lines grid and of its title row.
constexpr int kLineRowHeight = 30;

// The widths that the keyword box leaves to the other controls of the top bar.
constexpr int kButtonWidth = 84;
constexpr int kDateWidth = 182; // the date whole beside its drop-down arrow at every text size
constexpr int kDateLabelWidth = 96; // "筛选：" whole at the largest text size
constexpr int kTildeWidth = 24;
constexpr int kBarGap = 4;
constexpr int kBarLeft = 8;

namespace lt {
const QString Add = QStringLiteral("增加");
const QString Edit = QStringLiteral("修改");
const QString Delete = QStringLiteral("删除");
const QString Search = QStringLiteral("查询");
const QString More = QStringLiteral("更多");
const QString Filter = QStringLiteral("筛选：");
const QString Tilde = QStringLiteral("~");
const QString KeyHint = QStringLiteral("关键字模糊查询");
const QString First = QStringLiteral("首页");
const QString Previous = QStringLiteral("上一页");
const QString Next = QStringLiteral("下一页");
const QString Last = QStringLiteral("尾页");
const QString PagesBefore = QStringLiteral("共");
const QString PagesAfter = QStringLiteral("页");
const QString SumCaption = QStringLiteral("合计：");
const QString SetSumLink = QStringLiteral("设置合计列>>");
const QString SearchPanel = QStringLiteral("高级组合查询");
const QString ChooseFirst = QStringLiteral("请选择查询条件");
const QString ChooseSecond = QStringLiteral("组合更多查询条件");
const QString Advanced = QStringLiteral("高级查询");
const QString SumPanel = QStringLiteral("默认合计列设置");
const QString NoSum = QStringLiteral("暂时不需要合计");
const QString SaveSettings = QStringLiteral("保存设置");
const QString Author = QStringLiteral("制单人");
const QString NoCaption = QStringLiteral("无");
const QString SaveLayout = QStringLiteral("保存当前表格布局");
const QString Export = QStringLiteral("导出Excel表格");
const QString SettingsOne = QStringLiteral("表格通用设置");
const QString SettingsTwo = QStringLiteral("表格常用设置");
const QString SetSum = QStringLiteral("设置合计列");
const QString Import = QStringLiteral("从Excel文件导入数据");
const QString SearchRefused = QStringLiteral("高级综合查询，请点下面按钮");
const QString NoDeleteOne = QStringLiteral("你没有【删除权限】，请联系您的账本管理员分配权限。");
// The two wordings differ by list kind; DeleteClick chooses by kind_.
const QString NoDeleteTwo = QStringLiteral("你没有【、删除权限】，请联系您的账本管理员分配权限。");
const QString NotOwner = QStringLiteral("只有管理员才能修改、删除他人记账");
const QString NoAdd = QStringLiteral("你没有【增加权限】，请联系您的账本管理员分配权限。");
const QString ConfirmDelete = QStringLiteral("是否确认删除所选记录？");
const QString Deleted = QStringLiteral("删除成功");
const QString SumSaved = QStringLiteral("设置成功！");
const QString LayoutSaved = QStringLiteral("表格布局保存成功");
} // namespace lt

// Creates a paging button at its designed geometry. The object name lets the resizer's capture in
// the constructor pick it up along with every other control.
QPushButton* pageButton(const char* name, const QString& caption, const QRect& r, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: #2B5C8A; background: #F4F7FB; border: 1px solid #C9D6E6; border-radius: 6px; }"
                                    "QPushButton:hover { background: #E4EEF9; }"));
    return b;
}

QLabel* label(const char* name, const QString& caption, const QRect& r, QWidget* parent,
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    l->setAlignment(align);
    return l;
}

// Menu items of the lists: drawn the lists' way, each at least `itemSize`.
class ListMenuStyle : public PopupMenuStyle {
public:
    // The font size is kept to draw disabled items, which this style paints itself.
    ListMenuStyle(int fontSize, QSize itemSize) : PopupMenuStyle(fontSize), itemSize_(itemSize), fontSize_(fontSize) {}
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override
    {
        // Every non-separator item takes at least itemSize_ in each direction: a natural 120 by 30
        // with an itemSize_ of 160 by 38 becomes 160 by 38. Separators keep their own size.
        QSize s = PopupMenuStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_MenuItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
            if (item && item->menuItemType != QStyleOptionMenuItem::Separator)
                s = s.expandedTo(itemSize_);
        }
        return s;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override
    {
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        // Only disabled, non-separator items are drawn here; all others go to PopupMenuStyle.
        if (element == CE_MenuItem && item && item->menuItemType != QStyleOptionMenuItem::Separator
            && !(item->state & State_Enabled)) {
            // An entry that is not available yet: the item's look with a grey caption.
            painter->fillRect(item->rect, QColor(0xFD, 0xFD, 0xF4));
            QFont f = painter->font();
            f.setPointSize(fontSize_);
            painter->setFont(f);
            painter->setPen(QColor(0xA0, 0xA0, 0xA0));
            // The caption starts 5 pixels in from the left and its baseline lies 5 pixels plus the
            // font's ascent below the item's top.
            painter->drawText(QPoint(item->rect.left() + 5, item->rect.top() + 5 + QFontMetrics(f).ascent()), item->text);
            return;
        }
        PopupMenuStyle::drawControl(element, option, painter, widget);
    }

private:
    QSize itemSize_;
    int fontSize_ = 0;
};

} // namespace

QString TDocumentList::SearchRefusedText() { return lt::SearchRefused; }

TDocumentList::TDocumentList(Tf_data& session, ListKind kind, const QString& formName, QWidget* parent) : QWidget(parent), session_(session), kind_(kind)
{
    setObjectName(formName);
    BeginPage(session_, this, QSize(kDesignedWidth, kDesignedHeight));
    // Number of head fields for this kind; it sets the f-columns of the record set, the grid and
    // the searches.
    const int n = lists::HeadFieldCount(kind);

    // The head record set holds id, author user, author name and document number, then the n
    // template fields.
    cds_danf_.addField(QStringLiteral("id"), RecordSet::FieldType::Integer);
    for (const char* f : {"fuser", "fname", "fno"})
        cds_danf_.addField(QString::fromLatin1(f));
    for (int i = 1; i <= n; ++i)
        cds_danf_.addField(mtpl::FieldKey(i));
    // The line record set holds every template column, whatever the kind.
    for (int i = 1; i <= mtpl::ColumnCount; ++i)
        cds_dans_.addField(mtpl::ColumnKey(i));

    // Designed columns: the hidden id first, the author second (one-part) or last (two-part),
    // every field titled with its own name until the template says otherwise.
    QVector<RecordSetModel::Column> columns{{QStringLiteral("id"), QStringLiteral("id")}};
    if (kind == ListKind::One)
        columns.push_back({QStringLiteral("fname"), lt::Author});
    for (int i = 1; i <= n; ++i)
        columns.push_back({mtpl::FieldKey(i), mtpl::FieldKey(i)});
    if (kind == ListKind::Two)
        columns.push_back({QStringLiteral("fname"), lt::Author});
    // columnFields_ lists the field of each model column in model order, so ColumnOf turns a field
    // into a logical column and gives -1 when it is absent.
    for (const auto& c : columns)
        columnFields_ << c.field;

    BuildTopBar();
    BuildHeadGrid(columns);
    if (kind == ListKind::Two)
        BuildLineGrid();
    BuildBottomBar();
    BuildSearchPanel();
    BuildSumPanel();
    BuildMenu();

    // 1. the resizer records the designed form; the page takes the main window's page size.
    fsize_.DefFontSize = session_.Sys().FontSize;
    fsize_.ResizeFonts = true;
    fsize_.MinFontSize = 8;
    fsize_.MaxFontSize = 48;
    // Must come after every Build call so that each control's designed geometry is recorded. Until
    // then resizeEvent does nothing.
    fsize_.CaptureLayout();
    // The grids keep their own column widths (restored from the saved layout), so the
    // resizer does not hold them; they are placed by LayoutBars.
    dbg_danf_->setObjectName(QStringLiteral("dbg_danf"));
    if (dbg_dans_)
        dbg_dans_->setObjectName(QStringLiteral("dbg_dans"));
    // The page takes the main window's page size only when one is known; otherwise it stays at the
    // designed size.
    if (session_.Metrics().pageWidth > 0 && session_.Metrics().pageHeight > 0)
        resize(session_.Metrics().pageWidth, session_.Metrics().pageHeight);

    // 2. the template; 3. date formats; 4. the total panel; 5. the dates.
    SendTemplateRequest();
    ApplyDateFormats();
    // A sum setting of "0" means no sum column: the invite link shows instead of the total panel.
    ShowSumState(SumSetting() != QLatin1String("0"));
    const QDate today = QDate::currentDate();
    date_s_->setDate(lists::StartDate(session_.Sys().DateSet, today));
    date_e_->setDate(today);
    // 6. the grid's font; 7. the saved layout; 8. everything to the page's size.
    if (kind == ListKind::Two) {
        QFont f = font();
        f.setPixelSize(session_.Sys().FontSize);
        dbg_danf_->setFont(f);
    }
    // Restores the saved layout. SaveLayoutClick makes the same call with false and then marks the
    // layout saved.
    GridLayout(dbg_danf_, GridSection(), true, session_.GridSetFile());
    layoutSaved_ = GridLayoutSaved(GridSection(), session_.GridSetFile());
    // Widths are fitted to values only while no layout is saved, so saved widths are never
    // overwritten. The fit runs on every model reset, that is each page load, and on every title
    // change from the template.
    const auto fitHeads = [this] {
        if (!layoutSaved_)
            FitColumnsToValues(dbg_danf_, fittedColumns_, userSizedColumns_);
    };
    connect(danfModel_, &QAbstractItemModel::modelReset, this, fitHeads);
    connect(danfModel_, &QAbstractItemModel::headerDataChanged, this, fitHeads);
    // sectionResized fires for programmatic resizes too; only a resize with a mouse button held
    // marks the column as user-sized, and FitColumnsToValues then leaves it alone.
    connect(dbg_danf_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical) {
        // Dragged on the titles: the user's width from now on.
        if (QApplication::mouseButtons() != Qt::NoButton)
            userSizedColumns_.insert(logical);
    });
    // Scaling comes first and LayoutBars after it, because LayoutBars overrides the x positions
    // and widths of the top bar and the grid's geometry.
    fsize_.ScaleControls();
    LayoutBars();
}

TDocumentList::~TDocumentList() = default;

void TDocumentList::BuildTopBar()
{
    // The x of 0 is a placeholder; LayoutBars gives every top-bar control its x and width.
    btn_add_ = ui::BlueButton("btn_add", lt::Add, QRect(0, 12, kButtonWidth, 44), this);
    btn_edit_ = ui::BlueButton("btn_edit", lt::Edit, QRect(0, 12, kButtonWidth, 44), this);
    btn_del_ = ui::BlueButton("btn_del", lt::Delete, QRect(0, 12, kButtonWidth, 44), this);
    lab_s_ = label("Label1", lt::Filter, QRect(0, 12, kDateLabelWidth, 44), this, Qt::AlignRight | Qt::AlignVCenter);
    date_s_ = new QDateEdit(this);
    date_s_->setObjectName(QStringLiteral("date_s"));
    date_s_->setGeometry(0, 12, kDateWidth, 44);
    lab_e_ = label("Label2", lt::Tilde, QRect(0, 12, kTildeWidth, 44), this, Qt::AlignCenter);
    date_e_ = new QDateEdit(this);
    date_e_->setObjectName(QStringLiteral("date_e"));
    date_e_->setGeometry(0, 12, kDateWidth, 44);
    for (QDateEdit* d : {date_s_, date_e_}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    Edt_key_ = new QLineEdit(this);
    Edt_key_->setObjectName(QStringLiteral("Edt_key"));
    Edt_key_->setPlaceholderText(lt::KeyHint);
    Edt_key_->setGeometry(0, 12, 300, 44);
    Edt_key_->setStyle(ui::FontSizedMarks());
    // The trailing action of the keyword box opens the advanced search panel.
    keyButton_ = Edt_key_->addAction(shell::GlyphIcon(shell::Glyph::More, QColor(0x2B, 0x7C, 0xD3)), QLineEdit::TrailingPosition);
    keyButton_->setObjectName(QStringLiteral("Edt_keyButton"));
    keyButton_->setToolTip(lt::SearchPanel);
    btn_search_ = ui::BlueButton("btn_search", lt::Search, QRect(0, 12, kButtonWidth, 44), this);
    btn_more_ = ui::BlueButton("btn_more", lt::More, QRect(0, 12, kButtonWidth, 44), this);

    connect(btn_add_, &QPushButton::clicked, this, &TDocumentList::AddClick);
    connect(btn_edit_, &QPushButton::clicked, this, &TDocumentList::EditClick);
    connect(btn_del_, &QPushButton::clicked, this, &TDocumentList::DeleteClick);
    connect(btn_search_, &QPushButton::clicked, this, &TDocumentList::SearchClick);
    connect(btn_more_, &QPushButton::clicked, this, &TDocumentList::ShowMenu);
    // Enter in the keyword box runs the same search as the search button.
    connect(Edt_key_, &QLineEdit::returnPressed, this, &TDocumentList::SearchClick);
    connect(keyButton_, &QAction::triggered, this, &TDocumentList::OpenAdvancedSearch);
}

void TDocumentList::BuildHeadGrid(const QVector<RecordSetModel::Column>& columns)
{
    dbg_danf_ = new DetailGrid(this);
    // The grid's designed rect has an 8-pixel margin on each side (width 1220 - 16 = 1204) and
    // spans from y 64 down to 604.
    gridDesigned_ = QRect(kBarLeft, 64, kDesignedWidth - 2 * kBarLeft, 540);
    dbg_danf_->setGeometry(gridDesigned_);
    danfModel_ = new RecordSetModel(&cds_danf_, columns, this);
    dbg_danf_->setModel(danfModel_);
    // The designed width of 100 pixels assumes a smaller text than the session's pixel font:
    // a field column starts at least as wide as a date at the grid's font.
    const int fieldWidth = qMax(kColumnWidth, QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000-00-00")) + 16);
    // Recorded as the font size that the starting widths belong to; LayoutBars passes it to
    // ColumnsFollowFont.
    headFontPixels_ = font().pixelSize();
    dbg_danf_->horizontalHeader()->setDefaultSectionSize(fieldWidth);
    for (int c = 0; c < columns.size(); ++c)
        dbg_danf_->setColumnWidth(c, fieldWidth);
    dbg_danf_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    dbg_danf_->horizontalHeader()->setFixedHeight(kRowHeight);
    dbg_danf_->setColumnWidth(0, kIdWidth);
    dbg_danf_->setColumnHidden(0, true);
    // fname is column 1 in the one-part list and the last column in the two-part list.
    dbg_danf_->setColumnWidth(ColumnOf(QStringLiteral("fname")), kAuthorWidth);
    dbg_danf_->setStyleSheet(HeadGridSheet(font().pixelSize()));
    connect(dbg_danf_, &QTableView::doubleClicked, this, [this] {
        // MouseY counts the title row. A double click at 37 or less, about the designed 36-pixel
        // title row, does not open the editor.
        if (dbg_danf_->MouseY() > 37)
            EditClick();
    });
    connect(dbg_danf_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) { cds_danf_.setCurrent(now.isValid() ? now.row() : -1); });
}

void TDocumentList::BuildLineGrid()
{
    dbg_dans_ = new QTableView(this);
    QVector<RecordSetModel::Column> lineColumns;
    for (int i = 1; i <= mtpl::ColumnCount; ++i)
        lineColumns.push_back({mtpl::ColumnKey(i), mtpl::ColumnKey(i)});
    dansModel_ = new RecordSetModel(&cds_dans_, lineColumns, this);
    dbg_dans_->setModel(dansModel_);
    dbg_dans_->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    dbg_dans_->horizontalHeader()->setSectionsMovable(true);
    dbg_dans_->verticalHeader()->hide();
    dbg_dans_->verticalHeader()->setDefaultSectionSize(kLineRowHeight);
    dbg_dans_->horizontalHeader()->setFixedHeight(kLineRowHeight);
    dbg_dans_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbg_dans_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // From here the lines grid belongs to the head grid's viewport and is shown only inside an
    // open panel.
    dbg_danf_->EnableDetails(dbg_dans_);
    // Each opened panel asks for its own document's lines.
    connect(dbg_danf_, &DetailGrid::detailOpened, this, &TDocumentList::SendLinesRequest);
    connect(dbg_dans_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical) {
        // The same rule as for the head grid: only a drag with a button held marks a lines column
        // as user-sized.
        if (QApplication::mouseButtons() != Qt::NoButton)
            userSizedLineColumns_.insert(logical);
    });
}

void TDocumentList::BuildBottomBar()
{
    // All bottom-bar controls share this designed y, just under the grid.
    const int y = 612;
    btn_shouye_ = pageButton("btn_shouye", lt::First, QRect(8, y, 84, 44), this);
    btn_shangyiye_ = pageButton("btn_shangyiye", lt::Previous, QRect(98, y, 100, 44), this);
    btn_xiayiye_ = pageButton("btn_xiayiye", lt::Next, QRect(204, y, 100, 44), this);
    btn_weiye_ = pageButton("btn_weiye", lt::Last, QRect(310, y, 84, 44), this);
    // The current page and the page count start at "1"; PageLoaded replaces them from each reply.
    lab_now_ = label("lab_now", QStringLiteral("1"), QRect(404, y, 56, 44), this, Qt::AlignCenter);
    lab_gong_ = label("Label3", lt::PagesBefore, QRect(462, y, 32, 44), this, Qt::AlignCenter);
    lab_count_ = label("lab_count", QStringLiteral("1"), QRect(494, y, 56, 44), this, Qt::AlignCenter);
    lab_ye_ = label("Label4", lt::PagesAfter, QRect(550, y, 32, 44), this, Qt::AlignCenter);
    connect(btn_shouye_, &QPushButton::clicked, this, [this] { PagingClick(PageButton::First); });
    connect(btn_shangyiye_, &QPushButton::clicked, this, [this] { PagingClick(PageButton::Previous); });
    connect(btn_xiayiye_, &QPushButton::clicked, this, [this] { PagingClick(PageButton::Next); });
    connect(btn_weiye_, &QPushButton::clicked, this, [this] { PagingClick(PageButton::Last); });

    pnl_issum_ = new QWidget(this);
    pnl_issum_->setObjectName(QStringLiteral("pnl_issum"));
    // The total panel sits at the right of the bottom bar; ShowSumState shows it or the invite
    // link, never both.
    pnl_issum_->setGeometry(800, 606, 412, 56);
    InstallRoundPanelPainter(pnl_issum_);
    auto* sumCaption = new LinkLabel(lt::SumCaption, pnl_issum_);
    sumCaption->setObjectName(QStringLiteral("labxxx"));
    sumCaption->setGeometry(14, 8, 90, 36);
    auto* sumValue = new LinkLabel(QStringLiteral("0"), pnl_issum_);
    sumValue->setObjectName(QStringLiteral("lab_sum"));
    sumValue->setGeometry(104, 8, 290, 36);
    sumValue->setStyleSheet(QStringLiteral("color: #C0392B;"));
    labxxx_ = sumCaption;
    lab_sum_ = sumValue;
    if (kind_ == ListKind::One) {
        // Only the one-part list opens the sum setting from the total itself.
        sumCaption->SetActive(true);
        sumValue->SetActive(true);
        connect(sumCaption, &LinkLabel::clicked, this, &TDocumentList::OpenSumSetting);
        connect(sumValue, &LinkLabel::clicked, this, &TDocumentList::OpenSumSetting);
    }
    // The invite link stands where the total would be and shows when no sum column is set.
    auto* invite = new LinkLabel(lt::SetSumLink, this);
    invite->setObjectName(QStringLiteral("lab_issum"));
    invite->setGeometry(900, 612, 300, 44);
    invite->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    invite->setStyleSheet(QStringLiteral("color: #2B7CD3;"));
    invite->SetActive(true);
    connect(invite, &LinkLabel::clicked, this, &TDocumentList::OpenSumSetting);
    lab_issum_ = invite;
}

void TDocumentList::BuildSearchPanel()
{
    Group_search_ = new home::FloatingPanel(QStringLiteral("Group_search"), QStringLiteral("SpeedButton1"),
                                            QRect(548, 62, 664, 200), this);
    auto* title = label("lab_search", lt::SearchPanel, QRect(20, 10, 400, 40), Group_search_);
    title->setStyleSheet(QStringLiteral("color: #2B5C8A; font-weight: bold;"));
    // Two rows of key, operator and value; AdvancedSearchClick reads the a-row and the b-row.
    conditions_ = ui::BuildConditionRows(
        Group_search_, {.left = 20, .top = 60, .step = 56, .height = 44, .gap = 6, .keyWidth = 262, .opWidth = 80, .valueWidth = 148});
    btn_hight_ = ui::BlueButton("btn_hight", lt::Advanced, QRect(532, 86, 120, 48), Group_search_);
    connect(btn_hight_, &QPushButton::clicked, this, &TDocumentList::AdvancedSearchClick);
    // The close button makes the keyword box writable again as it hides the panel.
    connect(Group_search_->CloseButton(), &QToolButton::clicked, this, &TDocumentList::CloseAdvancedSearch);
}

void TDocumentList::BuildSumPanel()
{
    // Placed at 0,0 here; OpenSumSetting moves it near the centre each time it opens.
    pnl_sumset_ = new home::FloatingPanel(QStringLiteral("pnl_sumset"), QStringLiteral("SpeedButton2"),
                                          QRect(0, 0, 520, 240), this);
    auto* title = label("lab_sumset", lt::SumPanel, QRect(24, 10, 400, 40), pnl_sumset_);
    title->setStyleSheet(QStringLiteral("color: #2B5C8A; font-weight: bold;"));
    Com_sum_ = ui::Placed<QComboBox>("Com_sum", QRect(24, 76, 460, 44), pnl_sumset_);
    btn_save_ = ui::BlueButton("btn_save", lt::SaveSettings, QRect(174, 150, 160, 48), pnl_sumset_);
    connect(btn_save_, &QPushButton::clicked, this, &TDocumentList::SaveSumSetting);
}

void TDocumentList::BuildMenu()
{
    pop_gridset_ = new QMenu(this);
    pop_gridset_->setObjectName(QStringLiteral("Pop_gridset"));
    const int fontSize = session_.Sys().FontSize;
    // Items are drawn in points: the menu's text a little smaller than the page's.
    const int points = qMax(8, RoundHalfEven((fontSize - 4) * 0.75));
    QFont f = UiFont(qMax(8, fontSize - 4));
    f.setPointSize(points);
    pop_gridset_->setFont(f);
    const QFontMetrics fm(f);
    // One-part items are as large as their longest caption; two-part ones 160 by 38, both
    // at least as large as the captions they draw.
    const int longest = fm.horizontalAdvance(kind_ == ListKind::One ? lt::Import : lt::SaveLayout) + 30;
    const QSize item = kind_ == ListKind::One ? QSize(longest, fm.height() + 14)
                                              : QSize(qMax(160, longest), qMax(38, fm.height() + 14));
    auto* style = new ListMenuStyle(points, item);
    // Parenting the style to the menu deletes it along with the menu.
    style->setParent(pop_gridset_);
    pop_gridset_->setStyle(style);

    auto add = [this](const char* name, const QString& caption) {
        QAction* a = pop_gridset_->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    connect(add("Mgridset", lt::SaveLayout), &QAction::triggered, this, &TDocumentList::SaveLayoutClick);
    connect(add("MenuItem1", lt::Export), &QAction::triggered, this, &TDocumentList::ExportClick);
    connect(add("MenuItem3", kind_ == ListKind::One ? lt::SettingsOne : lt::SettingsTwo), &QAction::triggered, this,
            &TDocumentList::OpenSettingsClick);
    // The object name depends on the kind, because in the one-part menu MenuItem4 is the import
    // item.
    connect(add(kind_ == ListKind::One ? "Menu_sum" : "MenuItem4", lt::SetSum), &QAction::triggered, this,
            &TDocumentList::OpenSumSetting);
    if (kind_ == ListKind::One) {
        pop_gridset_->addSeparator();
        connect(add("MenuItem4", lt::Import), &QAction::triggered, this, [this] { ShowOneImport(session_); });
    }
}

// Widens each visible, non-user-sized column to fit its title and its values, up to a cap. The
// first time a column has rows it is set exactly, which can also shrink it. After that it only
// grows.
void TDocumentList::FitColumnsToValues(QTableView* grid, QSet<int>& fitted, const QSet<int>& userSized)
{
    QHeaderView* header = grid->horizontalHeader();
    QAbstractItemModel* model = grid->model();
    const QFontMetrics metrics(grid->font());
    // The room a cell gives its text (the focus frame's margin and a pixel either side), and a
    // little air.
    const int inset = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) +
                      metrics.height() / 2;
    // A long customer name or address does not take the whole page: it stops at this many characters.
    const int widest = metrics.height() * kFitCharacters;
    const QFontMetrics titleMetrics(header->font());
    const int rows = model->rowCount();
    for (int c = 0; c < header->count(); ++c) {
        if (grid->isColumnHidden(c) || userSized.contains(c))
            continue;
        // A title keeps the same air as a value, so that the titles of empty columns do not run together.
        const int titleNeed = qMax(header->sectionSizeHint(c),
                                   titleMetrics.horizontalAdvance(
                                       model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + inset);
        int need = titleNeed;
        for (int r = 0; r < rows; ++r)
            need = qMax(need, metrics.horizontalAdvance(model->index(r, c).data().toString()) + inset);
        // Values stop at the cap, but a title wider than the cap still fits. A need of 600, a cap
        // of 400 and a title need of 120 give 400.
        need = qMin(need, qMax(widest, titleNeed));
        // A page with no rows never marks a column as fitted, so the first page with rows still
        // sets exact widths.
        if (rows > 0 && !fitted.contains(c)) {
            fitted.insert(c);
            header->resizeSection(c, need);
        } else if (header->sectionSize(c) < need) {
            header->resizeSection(c, need);
        }
    }
}

void TDocumentList::LayoutBars()
{
    // Separate factors: widths of the bar scale with sx, the grid's height and the font with sy.
    const double sx = double(width()) / kDesignedWidth;
    const double sy = double(height()) / kDesignedHeight;
    auto w = [sx](int designed) { return RoundHalfEven(designed * sx); };
    // The keyword box takes what the other controls of the bar leave, less 50 designed pixels
    // (the bar's left margin, its gaps and a little room on the right, which grow with the page).
    const int others = 5 * w(kButtonWidth) + 2 * w(kDateWidth) + w(kDateLabelWidth) + w(kTildeWidth);
    const int keyWidth = qMax(40, width() - others - w(50));
    int x = RoundHalfEven(kBarLeft * sx);
    // The gap never drops below one pixel, so controls never touch.
    const int gap = qMax(1, RoundHalfEven(kBarGap * sx));
    // Controls are placed left to right in this order; each keeps the y and height it already has
    // and gets a new x and width.
    for (QWidget* c : std::initializer_list<QWidget*>{btn_add_, btn_edit_, btn_del_, lab_s_, date_s_, lab_e_, date_e_,
                                                      Edt_key_, btn_search_, btn_more_}) {
        int cw = c == Edt_key_ ? keyWidth
            : c == lab_s_      ? w(kDateLabelWidth)
            : c == lab_e_      ? w(kTildeWidth)
            : (c == date_s_ || c == date_e_) ? w(kDateWidth)
                                             : w(kButtonWidth);
        c->setGeometry(x, c->y(), cw, c->height());
        x += cw + gap;
    }
    // The grid is placed from its designed rect rather than its current geometry, so repeated
    // resizes do not pile up rounding.
    dbg_danf_->setGeometry(RoundHalfEven(gridDesigned_.x() * sx), RoundHalfEven(gridDesigned_.y() * sy),
                           RoundHalfEven(gridDesigned_.width() * sx), RoundHalfEven(gridDesigned_.height() * sy));
    // The grid's text follows the page's scale like every other text of the page.
    QFont gridFont = font();
    // Example: a font size of 14 at sy 1.5 gives 21 pixels; the result is never below 8.
    gridFont.setPixelSize(qMax(8, RoundHalfEven(session_.Sys().FontSize * sy)));
    dbg_danf_->setFont(gridFont);
    // Titles and row numbers are drawn with their viewport's font.
    for (QHeaderView* header : {dbg_danf_->horizontalHeader(), dbg_danf_->verticalHeader()}) {
        header->setFont(gridFont);
        header->viewport()->setFont(gridFont);
    }
    dbg_danf_->setStyleSheet(HeadGridSheet(gridFont.pixelSize()));
    ColumnsFollowFont(dbg_danf_, headFontPixels_, gridFont.pixelSize());
    // Sizes after the font, which would otherwise set its own row height.
    const int rowH = qMax(RoundHalfEven(kRowHeight * sy), QFontMetrics(gridFont).height() + 4);
    dbg_danf_->verticalHeader()->setDefaultSectionSize(rowH);
    dbg_danf_->horizontalHeader()->setFixedHeight(rowH);
    if (dbg_dans_) {
        // The lines are a little smaller than the heads, each row tall enough for its text.
        QFont lineFont = gridFont;
        // Lines use 0.8 of the head font: 21 becomes 16.8, rounded to 17.
        lineFont.setPixelSize(qMax(8, RoundHalfEven(gridFont.pixelSize() * 0.8)));
        const int lineH = qMax(RoundHalfEven(kLineRowHeight * sy), QFontMetrics(lineFont).height() + 6);
        dbg_dans_->setFont(lineFont);
        // The base size for the lines grid's widths is set once, from the session font, on the
        // first layout.
        if (lineFontPixels_ == 0)
            lineFontPixels_ = RoundHalfEven(session_.Sys().FontSize * 0.8);
        ColumnsFollowFont(dbg_dans_, lineFontPixels_, lineFont.pixelSize());
        // The title row's text size goes through the sheet, which would otherwise keep its own.
        dbg_dans_->setStyleSheet(QStringLiteral("QTableView { background: #FBFCF0; gridline-color: #E2E6D0; border: 1px solid #C9D6E6; }"
                                                "QHeaderView::section { background: #EEF2DC; border: none;"
                                                " border-right: 1px solid #E2E6D0; font-size: %1px; }")
                                     .arg(lineFont.pixelSize()));
        dbg_dans_->verticalHeader()->setDefaultSectionSize(lineH);
        dbg_dans_->horizontalHeader()->setFixedHeight(lineH);
        // BaseRowHeight may have changed with the new row height, so the open row is resized and
        // its panel placed again at the same detail height.
        if (dbg_danf_->DetailRow() >= 0)
            dbg_danf_->SetDetailHeight(dbg_danf_->DetailHeight());
    }
}

void TDocumentList::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Resizes during construction, before the layout is captured, are ignored.
    if (!fsize_.Captured())
        return;
    fsize_.ScaleControls();
    LayoutBars();
}

void TDocumentList::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Only the first showing runs a search; later showings keep the rows already loaded.
    if (!searchedOnShow_) {
        searchedOnShow_ = true;
        SearchClick();
    }
}

// ------------------------------------------------------------------ requests

void TDocumentList::Send(const QStringList& params, std::function<void(const QString&)> handler)
{
    // Replies arrive later through the handler; every request of the page goes through here.
    session_.Request(params, this, std::move(handler));
}

QString TDocumentList::SumSetting() const
{
    // Reads the module's "sum" entry, which defaults to "0" (no sum), and passes it through
    // SumKey.
    return lists::SumKey(session_.iniReadString(session_.Sys().ModuleId, QStringLiteral("sum"), QStringLiteral("0")));
}

// Each module keeps its grid layout in its own section.
QString TDocumentList::GridSection() const { return QStringLiteral("list") + session_.Sys().ModuleId; }

int TDocumentList::ColumnOf(const QString& field) const { return int(columnFields_.indexOf(field)); }

void TDocumentList::SendTemplateRequest()
{
    Send(lists::TemplateRequestLines(session_.Sys().ModuleId, session_.Sys().Token, ApiTimeStamp()), [this](const QString& r) { ApplyTemplate(r); });
}

void TDocumentList::ApplyTemplate(const QString& reply)
{
    const std::optional<Json> data = ReadReply(reply);
    if (data) {
        const Json mjson = lists::TemplateLayout(*data);
        // Head columns come from the template's "f" entries ordered by taborder, line columns from
        // its "txt" entries ordered by gorder.
        lists::PlaceTemplateColumns(dbg_danf_, danfModel_,
                                    lists::TemplateColumnRules(mjson, QStringLiteral("f"), lists::HeadFieldCount(kind_), "taborder"),
                                    columnFields_);
        if (dbg_dans_) {
            QStringList lineFields;
            for (int i = 1; i <= mtpl::ColumnCount; ++i)
                lineFields << mtpl::ColumnKey(i);
            lists::PlaceTemplateColumns(dbg_dans_, dansModel_,
                                        lists::TemplateColumnRules(mjson, QStringLiteral("txt"), mtpl::ColumnCount, "gorder"),
                                        lineFields);
        }
        // A layout the user saved wins over the template's order, which would otherwise undo it
        // every time the list opens; the template still decides what shows and the titles.
        GridLayout(dbg_danf_, GridSection(), true, session_.GridSetFile());
    }
    // The page is shown once the template is in, provided its parent is visible.
    if (!isVisible() && parentWidget() && parentWidget()->isVisible())
        show();
}

void TDocumentList::SendPageRequest(const QString& page, bool withKeyword)
{
    lists::PageQuery q;
    q.kind = kind_;
    q.page = page;
    q.perPage = session_.Sys().PerPage;
    q.sdate = date_s_->date().toString(QStringLiteral("yyyy-MM-dd"));
    q.edate = date_e_->date().toString(QStringLiteral("yyyy-MM-dd"));
    q.module = session_.Sys().ModuleId;
    // The keyword is sent only for a plain search; advanced searches send their conditions
    // instead.
    if (withKeyword)
        q.xlike = qtext::trim(Edt_key_->text());
    q.xkey1 = xkey1_;
    q.xkey2 = xkey2_;
    q.sortOrder = session_.Sys().SortOrder;
    q.xsum = SumSetting();
    // The request lines are kept in lastPageRequest_ and each request is counted in pageRequests_.
    lastPageRequest_ = lists::PageRequestLines(q, session_.Sys().Token, ApiTimeStamp());
    ++pageRequests_;
    Send(lastPageRequest_, pageQuery_.Numbered([this](const QString& r) { PageLoaded(r); }));
}

void TDocumentList::PageLoaded(const QString& reply)
{
    const std::optional<Json> data = ReadReply(reply);
    if (!data)
        return;
    // PagingAfter combines the previous paging state with the reply, giving the current page, page
    // count and total shown below.
    paging_ = lists::PagingAfter(paging_, *data);
    lab_now_->setText(paging_.now);
    lab_count_->setText(paging_.count);
    lab_sum_->setText(paging_.sum);
    // The panel closes before the rows are replaced, since its row index would otherwise point
    // into the new rows.
    dbg_danf_->OpenDetail(-1);
    // beginChange and endChange bracket the refill so that the grid takes in the replaced rows.
    danfModel_->beginChange();
    JsonToDataSet(cds_danf_, lists::ReplyRows(*data));
    danfModel_->endChange();
    if (cds_danf_.recordCount() > 0)
        dbg_danf_->selectRow(0);
    // The first row becomes current, or -1 on an empty page.
    cds_danf_.setCurrent(cds_danf_.recordCount() > 0 ? 0 : -1);
}

// ------------------------------------------------------------------ search and paging

void TDocumentList::SearchClick()
{
    // A plain search is refused while the advanced panel is open.
    if (Group_search_->isVisible()) {
        msgbox::ShowMessage(lt::SearchRefused);
        return;
    }
    // Clearing the conditions keeps an earlier advanced search from narrowing this keyword search.
    xkey1_.clear();
    xkey2_.clear();
    SendPageRequest(QStringLiteral("1"));
}

void TDocumentList::PagingClick(PageButton button)
{
    // When Target gives no page for the button, nothing is sent.
    if (const auto target = paging_.Target(button))
        SendPageRequest(*target);
}

void TDocumentList::OpenAdvancedSearch()
{
    // The choices are rebuilt from the grid's current titles each time the panel is opened.
    conditions_.akey->clear();
    conditions_.bkey->clear();
    conditions_.akey->addItem(lt::ChooseFirst);
    conditions_.bkey->addItem(lt::ChooseSecond);
    // f1, the date, is covered by the date range and never offered.
    for (int i = 2; i <= lists::HeadFieldCount(kind_); ++i) {
        const int logical = ColumnOf(mtpl::FieldKey(i));
        // Columns that the template hid, or that are absent, are not offered.
        if (logical < 0 || dbg_danf_->isColumnHidden(logical))
            continue;
        const QString title = danfModel_->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
        // Each "title=key" pair lets KeyOfTitle turn the chosen title back into its field.
        fieldKeys_ << title + QStringLiteral("=") + mtpl::FieldKey(i);
        conditions_.akey->addItem(title);
        conditions_.bkey->addItem(title);
    }
    fieldKeys_ << lt::Author + QStringLiteral("=fname");
    conditions_.akey->addItem(lt::Author);
    conditions_.bkey->addItem(lt::Author);
    conditions_.akey->setCurrentIndex(0);
    conditions_.bkey->setCurrentIndex(0);
    Edt_key_->clear();
    // Toggles the panel: a second click on the search mark hides it again.
    Group_search_->setVisible(!Group_search_->isVisible());
    Group_search_->raise();
    // The keyword box stays locked, and its mark disabled, until CloseAdvancedSearch.
    Edt_key_->setReadOnly(true);
    keyButton_->setEnabled(false);
}

void TDocumentList::CloseAdvancedSearch()
{
    Edt_key_->setReadOnly(false);
    keyButton_->setEnabled(true);
    Group_search_->hide();
}

void TDocumentList::AdvancedSearchClick()
{
    auto wire = [this](QComboBox* key, QComboBox* op, QLineEdit* value) {
        // A combo with nothing chosen passes an empty field.
        const QString field = key->currentIndex() < 0 ? QString() : lists::KeyOfTitle(fieldKeys_, key->currentText());
        return lists::ConditionWire(kind_, key->currentIndex(), field, op->currentText(), value->text());
    };
    xkey1_ = wire(conditions_.akey, conditions_.atype, conditions_.avalue);
    xkey2_ = wire(conditions_.bkey, conditions_.btype, conditions_.bvalue);
    // Starts at page 1 and leaves out the keyword, which OpenAdvancedSearch cleared.
    SendPageRequest(QStringLiteral("1"), false);
}

// ------------------------------------------------------------------ the total

void TDocumentList::ShowSumState(bool hasSum)
{
    pnl_issum_->setVisible(hasSum);
    lab_issum_->setVisible(!hasSum);
}

void TDocumentList::OpenSumSetting()
{
    Com_sum_->clear();
    Com_sum_->addItem(lt::NoSum, QStringLiteral("0"));
    QHeaderView* header = dbg_danf_->horizontalHeader();
    // Visual positions from 1 up to the head field count, and no further than the last column;
    // position 0 is skipped.
    const int last = qMin(lists::HeadFieldCount(kind_), header->count() - 1);
    for (int pos = 1; pos <= last; ++pos) {
        // Positions map to logical columns, so the choices follow the order shown on screen.
        const int logical = header->logicalIndex(pos);
        if (logical < 0 || dbg_danf_->isColumnHidden(logical))
            continue;
        Com_sum_->addItem(danfModel_->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(),
                          columnFields_.value(logical));
    }
    const QString setting = SumSetting();
    // A key not found among the items gives -1, which falls back to the "no sum" item.
    const int at = setting == QLatin1String("0") ? 0 : Com_sum_->findData(setting);
    Com_sum_->setCurrentIndex(qMax(0, at));
    pnl_sumset_->move(RoundHalfEven((width() - pnl_sumset_->width()) * 0.5),
                      RoundHalfEven((height() - pnl_sumset_->height()) / 2.1));
    pnl_sumset_->show();
    pnl_sumset_->raise();
}

void TDocumentList::SaveSumSetting()
{
    // With nothing chosen the setting becomes "0", no sum.
    const QString key = Com_sum_->currentIndex() < 0 ? QStringLiteral("0") : Com_sum_->currentData().toString();
    ShowSumState(key != QLatin1String("0"));
    session_.iniWriteString(session_.Sys().ModuleId, QStringLiteral("sum"), key);
    msgbox::ShowMessage(lt::SumSaved);
    // Only the two-part list hides the panel after saving.
    if (kind_ == ListKind::Two)
        pnl_sumset_->hide();
    // A fresh search, so that the total reflects the new sum column.
    SearchClick();
}

// ------------------------------------------------------------------ rows

int TDocumentList::CurrentRow() const
{
    const int row = cds_danf_.current();
    // An out-of-range current row falls back to row 0 when there are rows, and to -1 otherwise.
    return row >= 0 && row < cds_danf_.recordCount() ? row : (cds_danf_.recordCount() > 0 ? 0 : -1);
}

QString TDocumentList::RowText(int row, const QString& field) const
{
    return cds_danf_.value(row, field).toString();
}

void TDocumentList::DeleteClick()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    if (!session_.Sys().HasRight(RightCode::Delete)) {
        msgbox::ShowMessage(kind_ == ListKind::One ? lt::NoDeleteOne : lt::NoDeleteTwo);
        return;
    }
    // Users who are not administrators may delete only rows whose fuser matches their own user.
    if (!session_.Sys().IsAdmin() && RowText(row, QStringLiteral("fuser")) != session_.Sys().SUser) {
        msgbox::ShowMessage(lt::NotOwner);
        return;
    }
    // The number is read before the question, since a page reply during the dialog could replace
    // the rows.
    const QString fno = RowText(row, QStringLiteral("fno"));
    if (!msgbox::Ask(lt::ConfirmDelete, this))
        return;
    SendDelete(fno);
}

void TDocumentList::SendDelete(const QString& fno)
{
    Send(lists::DeleteRequestLines(kind_, session_.Sys().ModuleId, fno, session_.Sys().Token, ApiTimeStamp()), [this, fno](const QString& r) { DocumentDeleted(r, fno); });
}

void TDocumentList::DocumentDeleted(const QString& reply, const QString& fno)
{
    const std::optional<Json> data = ReadReply(reply);
    // A failed reply, or one not reporting the deletion as done, leaves the rows as they are and
    // shows nothing.
    if (!data || !lists::DeleteDone(*data))
        return;
    // The row whose number was sent goes, wherever the selection has moved since.
    for (int r = 0; r < cds_danf_.recordCount(); ++r) {
        if (RowText(r, QStringLiteral("fno")) != fno)
            continue;
        // The current row from before the removal lets CurrentAfterRemoval choose the row that
        // becomes current afterwards.
        const int keep = cds_danf_.current();
        dbg_danf_->OpenDetail(-1);
        danfModel_->beginChange();
        cds_danf_.removeRecord(r);
        danfModel_->endChange();
        const int now = lists::CurrentAfterRemoval(keep, r, cds_danf_.recordCount());
        cds_danf_.setCurrent(now);
        if (now >= 0)
            dbg_danf_->selectRow(now);
        break;
    }
    msgbox::ShowMessage(lt::Deleted);
}

void TDocumentList::SendLinesRequest(int row)
{
    // A row outside the loaded rows requests nothing.
    if (row < 0 || row >= cds_danf_.recordCount())
        return;
    dansModel_->beginChange();
    // The previous document's lines are cleared at once, so the panel never shows them under this
    // row.
    cds_dans_.clearRecords();
    dansModel_->endChange();
    const QString fno = RowText(row, QStringLiteral("fno"));
    Send(lists::LinesRequestLines(session_.Sys().ModuleId, fno, session_.Sys().Token, ApiTimeStamp()), linesQuery_.Numbered([this, fno](const QString& r) { LinesLoaded(r, fno); }));
}

void TDocumentList::LinesLoaded(const QString& reply, const QString& fno)
{
    const std::optional<Json> data = ReadReply(reply);
    if (!data || !dbg_dans_)
        return;
    // A reply for a panel that was closed or moved to another row meanwhile is dropped.
    const int row = dbg_danf_->DetailRow();
    // The reply must match the document of the row whose panel is open now.
    if (row < 0 || RowText(row, QStringLiteral("fno")) != fno)
        return;
    dansModel_->beginChange();
    JsonToDataSet(cds_dans_, lists::ReplyRows(*data));
    dansModel_->endChange();
    FitColumnsToValues(dbg_dans_, fittedLineColumns_, userSizedLineColumns_);
    // Room for the lines plus three rows. Four lines at 30 pixels give (4 + 3) × (30 + 5) = 245.
    dbg_danf_->SetDetailHeight((cds_dans_.recordCount() + 3) * (dbg_dans_->verticalHeader()->defaultSectionSize() + 5));
}

// ------------------------------------------------------------------ editors

void TDocumentList::AddClick()
{
    if (!session_.Sys().HasRight(RightCode::MakeOut)) {
        msgbox::ShowMessage(lt::NoAdd);
        return;
    }
    OpenEditor(false);
}

void TDocumentList::EditClick()
{
    if (CurrentRow() < 0)
        return;
    OpenEditor(true);
}

void TDocumentList::OpenEditor(bool change)
{
    // One editor at a time; clicks while one is loading or open are ignored.
    if (editorOpen_)
        return;
    // The row is read now: a page reply that comes in during the wait must not change it.
    const int row = CurrentRow();
    if (change && row < 0)
        return;
    std::map<QString, QString> values;
    QString author;
    home::EditorOpening opening;
    opening.title = session_.Sys().ModuleTitle;
    if (change) {
        opening.docNo = RowText(row, QStringLiteral("fno"));
        author = RowText(row, QStringLiteral("fuser"));
        for (int i = 1; i <= lists::HeadFieldCount(kind_); ++i)
            values[mtpl::FieldKey(i)] = RowText(row, mtpl::FieldKey(i));
    }
    editorOpen_ = true;
    // The page can be destroyed during the wait or the dialog; the guards below return without
    // touching members when it is.
    QPointer<TDocumentList> self = this;
    QPointer<TEditorBase> editor = CreateEditor(opening);
    editor_ = editor.data();
    if (editor) {
        if (!editor->TemplateLoaded())
            editor->resize(1, 1);
        editor->hide();
        // The page takes no input while the editor loads its template.
        home::WaitForTemplate(this, editor, home::TemplateWaitMs(session_));
    }
    if (!self)
        return;
    int result = QDialog::Rejected;
    if (editor) {
        if (change)
            editor->SetStoredValues(values, author);
        result = shell::ExecDialog(editor);
    }
    if (!self)
        return;
    editorOpen_ = false;
    editor_ = nullptr;
    // deleteLater rather than delete, so the editor's pending events can finish first.
    if (editor)
        editor->deleteLater();
    // Only an accepted editor refreshes the list.
    if (result == QDialog::Accepted)
        SearchClick();
}

// ------------------------------------------------------------------ menu

void TDocumentList::ShowMenu() { pop_gridset_->popup(btn_more_->mapToGlobal(QPoint(0, btn_more_->height()))); }

void TDocumentList::SaveLayoutClick()
{
    // Writes the current layout; layoutSaved_ then stops automatic fitting of head columns.
    GridLayout(dbg_danf_, GridSection(), false, session_.GridSetFile());
    layoutSaved_ = true;
    msgbox::ShowMessage(lt::LayoutSaved);
}

void TDocumentList::ExportClick()
{
    // The rows of this page, the visible columns in the order shown, the module's title first
    // in the file's name.
    ExportDBGridToExcel(dbg_danf_, session_.Sys().ModuleTitle);
}

void TDocumentList::OpenSettingsClick()
{
    TF_sys_set dialog(session_);
    // Centred on the main window when the session has one, otherwise on this page's window.
    shell::CentreOn(&dialog, session_.MainWindow() ? session_.MainWindow() : window());
    shell::ExecDialog(&dialog);
}

// ------------------------------------------------------------------ the two lists

TF_editonelist::TF_editonelist(Tf_data& session, QWidget* parent) : TDocumentList(session, ListKind::One, QStringLiteral("F_editonelist"), parent) {}

// Each list kind supplies its own editor, which OpenEditor runs as a dialog.
TEditorBase* TF_editonelist::CreateEditor(const home::EditorOpening& opening) { return new Tf_editone(session_, this, opening); }

TF_edittwolist::TF_edittwolist(Tf_data& session, QWidget* parent) : TDocumentList(session, ListKind::Two, QStringLiteral("F_edittwolist"), parent) {}

TEditorBase* TF_edittwolist::CreateEditor(const home::EditorOpening& opening) { return new Tf_edittwo(session_, this, opening); }
