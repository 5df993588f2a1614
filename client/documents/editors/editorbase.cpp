/*
 * Shared base of the document editors. A derived constructor calls BuildHead, then FinishCreation:
 * this builds title, head fields, choice grid, bottom bar and size grip, scales them, creates
 * design mode and requests the module template. ApplyTemplate hands the reply and the editor to
 * mtpl::ReadModuleTemplate, and the Apply* methods take sizes, layout, captions, geometry, tab
 * order and module texts; FinishTemplate then places the window. Quick input fills sel_gridf_ from
 * a numbered query. Saving sends the derived SaveParams and closes on success. Printing fills the
 * session's print grids for the print library, whose stored template returns through
 * PrintTemplateSaved.
 */
#include "documents/editors/editorbase.h"

#include "core/data.h"
#include "core/helpers.h"
#include "core/home/editorregistry.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/ui/titlebar.h"
#include "core/ui/sizegrip.h"
#include "core/webrequest.h"
#include "documents/editors/designmode.h"
#include "documents/editors/designrules.h"
#include "documents/print/printbridge.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {
// Designed row and title heights of the editor's grids; the form resizer scales them with the
// window and the font, so their texts fit at every scale.
constexpr int kGridRowHeight = 40;
constexpr int kGridTitleHeight = 42;


} // namespace

TEditorBase::TEditorBase(Tf_data& session, mtpl::Kind kind, QSize builtIn, const home::EditorOpening& opening, QWidget* parent)
    : home::EditorDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), session_(session), kind_(kind), opening_(opening), builtIn_(builtIn), fsize_(this)
{
    // A template left by another module must not print this one's documents.
    PrintTemplate().clear();
    // Built-in designed size first; FinishCreation later resizes it by the session's scale.
    resize(builtIn);
    FillBackground(this, QColor(0xF6, 0xF9, 0xFD));
}

TEditorBase::~TEditorBase() = default;

QString& TEditorBase::PrintTemplate()
{
    // Returns a reference to the session's string for this editor kind, so assigning through it
    // changes the session's copy. One- and two-part editors keep separate templates.
    return kind_ == mtpl::Kind::One ? session_.PrintTemplateOne() : session_.PrintTemplateTwo();
}

// Order matters: pnl_main_ and the head area must exist before BuildFields and BuildChoiceGrid
// place widgets in them. pnl_main_ is the space between the 48-pixel title and the 64-pixel bottom
// bar, e.g. 1180×840 in a 1180×952 window.
void TEditorBase::BuildHead()
{
    pnl_frm_ = new QWidget(this);
    pnl_frm_->setObjectName(QStringLiteral("pnl_frm"));
    pnl_frm_->setGeometry(0, 0, builtIn_.width(), builtIn_.height());

    lab_title_ = new TitleBar(QString(), pnl_frm_);
    lab_title_->setObjectName(QStringLiteral("lab_title"));
    lab_title_->CloseButton()->setObjectName(QStringLiteral("cyAdvSpeedButton1"));
    lab_title_->setGeometry(0, 0, builtIn_.width(), 48);
    connect(lab_title_, &TitleBar::closeClicked, this, &QDialog::reject);

    pnl_main_ = new QWidget(pnl_frm_);
    pnl_main_->setObjectName(QStringLiteral("pnl_main"));
    pnl_main_->setGeometry(0, 48, builtIn_.width(), builtIn_.height() - 48 - 64);
    headArea_ = CreateHeadArea(pnl_main_);

    BuildFields();
    BuildChoiceGrid();
    BuildBottomBar();

    Image4_ = new SizeGrip(this);
    Image4_->setGeometry(builtIn_.width() - 24, builtIn_.height() - 24, 24, 24);
    // The size is stored once a drag ends, not on every move.
    connect(Image4_, &SizeGrip::released, this, [this] {
        // Sizes under 200 on either side are not stored.
        if (width() >= 200 && height() >= 200)
            StoreLocalSize();
    });
}

void TEditorBase::BuildFields()
{
    // Field 1 is a 10-character date input, memo keys get MemoLength characters, and all others
    // get 150. tabOrder_ starts in field order and ApplyFieldTabOrder changes it later.
    const int count = mtpl::FieldCount(kind_);
    for (int n = 1; n <= count; ++n) {
        const QString key = mtpl::FieldKey(n);
        FieldPanel::InputKind ik = n == 1 ? FieldPanel::InputKind::Date
                                 : IsMemoKey(n) ? FieldPanel::InputKind::Memo
                                                : FieldPanel::InputKind::Line;
        const int maxLength = ik == FieldPanel::InputKind::Date ? 10 : ik == FieldPanel::InputKind::Memo ? MemoLength() : 150;
        auto* field = new FieldPanel(key, ik, maxLength, headArea_);
        field->setGeometry(BuiltInFieldGeometry(n));
        connect(field, &FieldPanel::quickInputButton, this, [this, field] {
            // The button works only outside design mode, after the focus moved into the field.
            if (ck_design_ && ck_design_->isChecked())
                return;
            field->input()->setFocus();
            QueryHeadChoices(field);
        });
        connect(field, &FieldPanel::quickInputEnter, this, [this, field] { QueryHeadChoices(field); });
        // eventFilter then sees presses on the label and input.
        field->label()->installEventFilter(this);
        field->input()->installEventFilter(this);
        fields_[key] = field;
        tabOrder_[n] = n;
    }
}

void TEditorBase::BuildChoiceGrid()
{
    // On the whole document area, so that the list may reach over the line items below the head.
    sel_gridf_ = new QTableWidget(pnl_main_);
    sel_gridf_->setObjectName(QStringLiteral("sel_gridf"));
    sel_gridf_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sel_gridf_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sel_gridf_->setSelectionMode(QAbstractItemView::SingleSelection);
    sel_gridf_->verticalHeader()->hide();
    sel_gridf_->hide();
    // Copies the clicked row into the fields named by the header items' UserRole keys, then
    // focuses the first column's field. Keys with no field are skipped. The grid hides whether or
    // not copying threw.
    connect(sel_gridf_, &QTableWidget::cellClicked, this, [this](int row, int) {
        try {
            QString firstKey;
            for (int c = 0; c < sel_gridf_->columnCount(); ++c) {
                const QString key = sel_gridf_->horizontalHeaderItem(c)->data(Qt::UserRole).toString();
                if (c == 0)
                    firstKey = key;
                if (FieldPanel* f = Field(key))
                    f->setText(sel_gridf_->item(row, c) ? sel_gridf_->item(row, c)->text() : QString());
            }
            if (FieldPanel* f = Field(firstKey))
                f->input()->setFocus();
        } catch (...) {
        }
        sel_gridf_->hide();
    });
}

void TEditorBase::BuildBottomBar()
{
    pnl_bottom_ = new QWidget(pnl_frm_);
    pnl_bottom_->setObjectName(QStringLiteral("pnl_bottom"));
    pnl_bottom_->setGeometry(0, builtIn_.height() - 64, builtIn_.width(), 64);
    ck_design_ = new QCheckBox(QStringLiteral("开启自定义模式"), pnl_bottom_);
    ck_design_->setObjectName(QStringLiteral("ck_design"));
    ck_design_->setGeometry(20, 12, 260, 40);
    btn_mobprint_ = new QPushButton(QStringLiteral("设计打印模板"), pnl_bottom_);
    btn_mobprint_->setObjectName(QStringLiteral("btn_mobprint"));
    btn_save_ = new QPushButton(QStringLiteral("保存"), pnl_bottom_);
    btn_save_->setObjectName(QStringLiteral("btn_save"));
    btn_print_ = new QPushButton(QStringLiteral("保存并打印"), pnl_bottom_);
    btn_print_->setObjectName(QStringLiteral("btn_print"));
    const int w = builtIn_.width();
    // Built-in places; LayoutChrome later places the buttons from the right edge.
    btn_mobprint_->setGeometry(w - 560, 10, 180, 44);
    btn_save_->setGeometry(w - 370, 10, 150, 44);
    btn_print_->setGeometry(w - 210, 10, 180, 44);
    connect(btn_save_, &QPushButton::clicked, this, [this] { SaveDocument(QStringLiteral("no")); });
    connect(btn_print_, &QPushButton::clicked, this, [this] { SaveDocument(QStringLiteral("yes")); });
    connect(btn_mobprint_, &QPushButton::clicked, this, [this] {
        // Only the module administrator from the template's madmin, or a system administrator, may
        // open template design.
        if (madmin_ != session_.Sys().SUser && !session_.Sys().IsAdmin()) {
            msgbox::ShowMessage(QStringLiteral("你不是该模块管理员，不能自定义设计模块，请联系您的账本管理员分配。"));
            return;
        }
        PrintDocument(QStringLiteral("yes"));
    });
}

// The grids' row and title heights are fixed before CaptureLayout, so the resizer records them as
// designed values. Scaling then follows, e.g. 1180×952 at scale 1.25 becomes 1475×1190. Design
// mode is created on the scaled widgets, and the template is requested last.
void TEditorBase::FinishCreation()
{
    setFont(UiFont(session_.Sys().FontSize));
    fsize_.ResizeFonts = true;
    fsize_.DefFontSize = session_.Sys().FontSize;
    for (QTableView* grid : findChildren<QTableView*>()) {
        grid->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
        grid->horizontalHeader()->setFixedHeight(kGridTitleHeight);
    }
    fsize_.CaptureLayout();
    resize(RoundHalfEven(builtIn_.width() * session_.UiScale()), RoundHalfEven(builtIn_.height() * session_.UiScale()));
    fsize_.ScaleControls();
    design_ = new TDesignMode(this);
    // Enter belongs to the inputs (quick input, applying a typed number): it never presses a
    // button of the editor or of its settings area.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    LayoutChrome();
    LoadTemplate();
}

FieldPanel* TEditorBase::Field(const QString& key) const
{
    // Returns nullptr for an unknown key. The Apply* methods below use the result directly, so
    // they need keys of existing fields.
    auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : it->second;
}

QStringList TEditorBase::FieldKeys() const
{
    QStringList keys;
    // Keys in field number order, 1 up to the kind's count.
    for (int n = 1; n <= mtpl::FieldCount(kind_); ++n)
        keys << mtpl::FieldKey(n);
    return keys;
}

void TEditorBase::SetStoredValues(const std::map<QString, QString>& values, const QString& author)
{
    // Keys without a field are passed over.
    for (const auto& [key, value] : values)
        if (FieldPanel* f = Field(key))
            f->setText(value);
    // Another user's document, for someone who is not an administrator, cannot be saved: the print
    // button becomes a preview, and SaveDocument recognises it by that text.
    if (author != session_.Sys().SUser && !session_.Sys().IsAdmin()) {
        saveAllowed_ = false;
        btn_save_->setEnabled(false);
        btn_print_->setText(QStringLiteral("预览打印"));
    }
}

Json TEditorBase::HeadObject() const
{
    // Every field's text under its key, both as UTF-8 strings; SaveParams sends it dumped as
    // jdataf.
    Json head = Json::object();
    for (const QString& key : FieldKeys())
        head[qtext::utf8(key)] = qtext::utf8(Field(key)->text());
    return head;
}

void TEditorBase::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    LayoutChrome();
}

void TEditorBase::LayoutChrome()
{
    // Resizes before BuildHead made the widgets are ignored.
    if (!pnl_frm_)
        return;
    // The document area fills the window; title on top, buttons at the bottom, the head
    // area between them. Field panels keep the places the template gave them.
    // In design mode the settings area takes the right of the window.
    const bool designing = pnl_set_ && !pnl_set_->isHidden();
    // With a 1600-wide window and a 400-wide settings area, the document area gets 1200.
    const int w = width() - (designing ? pnl_set_->width() : 0), h = height();
    if (designing)
        pnl_set_->setGeometry(w, 0, pnl_set_->width(), h);
    const int titleH = lab_title_->height();
    const int bottomH = pnl_bottom_->height();
    pnl_frm_->setGeometry(0, 0, w, h);
    lab_title_->setGeometry(0, 0, w, titleH);
    pnl_bottom_->setGeometry(0, h - bottomH, w, bottomH);
    const int bw = pnl_bottom_->width();
    const int gap = RoundHalfEven(10 * session_.UiScale());
    // Buttons go right to left with a scaled gap, leaving 24 pixels for the size grip. At scale 1
    // on a 1180-wide bar with built-in widths: print at 966, save at 806, template design at 616.
    int x = bw - gap - 24;
    for (QPushButton* b : {btn_print_, btn_save_, btn_mobprint_}) {
        x -= b->width();
        b->move(x, b->y());
        x -= gap;
    }
    pnl_main_->setGeometry(0, titleH, w, h - titleH - bottomH);
    Image4_->move(w - Image4_->width(), h - Image4_->height());
    // Raised so the field panels never cover the grip.
    Image4_->raise();
}

bool TEditorBase::eventFilter(QObject* watched, QEvent* event)
{
    // A press in any watched object that carries a fieldKey property hides the choice grid. The
    // event still goes on to the target.
    if (event->type() == QEvent::MouseButtonPress && watched != sel_gridf_ && watched->property("fieldKey").isValid())
        sel_gridf_->hide();
    return QDialog::eventFilter(watched, event);
}

QSize TEditorBase::DesignedFrameSize() const
{
    // The last designed size applied is passed to mtpl::ToDesigned; nothing is passed when none
    // was applied yet.
    const auto stored = [this](int v) { return designedSize_.isValid() ? std::optional<int>(v) : std::nullopt; };
    return QSize(mtpl::ToDesigned(pnl_frm_->width(), session_.UiScale(), stored(designedSize_.width())),
                 mtpl::ToDesigned(pnl_frm_->height(), session_.UiScale(), stored(designedSize_.height())));
}

void TEditorBase::StoreLocalSize()
{
    const QSize size = DesignedFrameSize();
    // Stored in the settings under the module id, and read back by ApplyTemplate.
    session_.iniWriteInteger(session_.Sys().ModuleId, QStringLiteral("width"), size.width());
    session_.iniWriteInteger(session_.Sys().ModuleId, QStringLiteral("height"), size.height());
}

// ---------------------------------------------------------------------------
// The template

void TEditorBase::LoadTemplate()
{
    // The reply arrives asynchronously in ApplyTemplate.
    session_.Request({ParamLine("t", ApiTimeStamp()), ParamLine("mjzb", session_.Sys().ModuleId), ParamLine("token", session_.Sys().Token),
                QStringLiteral("s=Wmoban.getmob")},
               this, [this](const QString& r) { ApplyTemplate(r); });
}

void TEditorBase::ApplyTemplate(const QString& reply)
{
    // Reset so the code can tell whether this reply applied any size.
    sizeApplied_ = false;
    if (auto data = ReadReply(reply)) {
        // Local defaults are 1000×800 with gmheight 800. mtpl::LocalWindowSize decides whether the
        // template's size or the stored one is used.
        const int localWidth = session_.iniReadInteger(session_.Sys().ModuleId, QStringLiteral("width"), 1000);
        const mtpl::WindowSize size = mtpl::LocalWindowSize(
            localWidth, session_.iniReadInteger(session_.Sys().ModuleId, QStringLiteral("height"), 800),
            session_.iniReadInteger(session_.Sys().ModuleId, QStringLiteral("gmheight"), 800));
        if (!size.fromTemplate)
            ApplyStoredSize(size.width, size.height, size.gmheight);
        templateApplied_ = mtpl::ReadModuleTemplate(*data, kind_, size.fromTemplate, *this);
    }
    // The opener shrank the window while it waited: a failure reply, or one that broke off
    // before its size, leaves the editor at its built-in size.
    if (!sizeApplied_)
        TEditorBase::ApplyStoredSize(builtIn_.width(), builtIn_.height(), 0);
    TemplateSizeSettled();
    FinishTemplate();
}

void TEditorBase::FinishTemplate()
{
    // Centred over the main window, or over its screen when there is no main window; the window
    // stays where it is if neither exists.
    QScreen* s = session_.MainWindow() ? session_.MainWindow()->screen() : QGuiApplication::primaryScreen();
    QPoint at = pos();
    if (session_.MainWindow())
        at = session_.MainWindow()->frameGeometry().center() - rect().center();
    else if (s)
        at = s->availableGeometry().center() - rect().center();
    // An editor wider or taller than its screen keeps its left and top edges on it, with the title
    // bar that moves it, as design mode's wider window does.
    if (s)
        at = design::KeepOnScreen(QRect(at, frameGeometry().size()), s->availableGeometry());
    move(at);
    MarkTemplateLoaded(); // wakes the waiting opener
}

void TEditorBase::ApplyStoredSize(int width, int height, int)
{
    // Records the designed size that DesignedFrameSize later starts from. The third argument is
    // not used here.
    sizeApplied_ = true;
    designedSize_ = QSize(width, height);
    resize(mtpl::ToScreen(width, session_.UiScale()), mtpl::ToScreen(height, session_.UiScale()));
}

void TEditorBase::ApplyLayout(const Json& mjson) { mjson_ = mjson; }

void TEditorBase::ApplyPrintTemplate(const QString& mprint) { PrintTemplate() = mprint; }

void TEditorBase::ApplyFieldTabOrder(const QString& key, int order)
{
    // "f12" gives 12. Pairs sort by position, and equal positions fall back to field number. With
    // f1→1, f2→3, f3→2 the chain becomes f1, f3, f2. Each call re-chains all inputs.
    tabOrder_[key.mid(1).toInt()] = order;
    // Re-chain the panels' inputs by tab position.
    std::vector<std::pair<int, int>> order_;
    for (const auto& [n, pos] : tabOrder_)
        order_.push_back({pos, n});
    std::stable_sort(order_.begin(), order_.end());
    QWidget* previous = nullptr;
    for (const auto& [pos, n] : order_) {
        QWidget* input = Field(mtpl::FieldKey(n))->input();
        if (previous)
            QWidget::setTabOrder(previous, input);
        previous = input;
    }
}

void TEditorBase::ApplyFieldCaption(const QString& key, const QString& caption)
{
    Field(key)->setCaption(caption);
}

void TEditorBase::ApplyFieldGeometry(const QString& key, const QRect& r) { Field(key)->setGeometry(mtpl::ToScreen(r, session_.UiScale())); }

void TEditorBase::ApplyFieldVisible(const QString& key, bool visible) { Field(key)->setVisible(visible); }

void TEditorBase::ApplyFieldNumber(const QString& key)
{
    FieldPanel* f = Field(key);
    // Only a new document with no number gets a fresh number, and only in a single-line field;
    // date and memo fields keep their text.
    if (DocNo().isEmpty() && f->kind() == FieldPanel::InputKind::Line)
        f->setText(NewDocNo());
}

void TEditorBase::ApplyModuleText(const char* key, const QString& value)
{
    // Unknown keys are ignored. mtitle also sets the title bar caption.
    const QByteArray k(key);
    if (k == "mbtn")
        mbtn_ = value;
    else if (k == "musers")
        musers_ = value;
    else if (k == "mclass")
        mclass_ = value;
    else if (k == "madmin")
        madmin_ = value;
    else if (k == "mtitle") {
        mtitle_ = value;
        lab_title_->SetCaption(value);
    }
}

// ---------------------------------------------------------------------------
// Quick input for head fields

void TEditorBase::QueryHeadChoices(FieldPanel* field)
{
    const QString key = field->key();
    // Without a layout entry the field offers no choices.
    if (!mjson_.is_object() || !mjson_.contains(qtext::utf8(key)))
        return;
    sel_gridf_->clear();
    sel_gridf_->setRowCount(0);
    sel_gridf_->setToolTip(key);
    QStringList keys{key};
    QString more;
    QString xkey = key;
    if (mtpl::FieldIsMore(mjson_, key, &more)) {
        keys = more.split(QLatin1Char('^'));
        xkey = more;
    }
    sel_gridf_->setColumnCount(int(keys.size()));
    for (int c = 0; c < keys.size(); ++c) {
        QString caption;
        const Json& entry = mjson_.contains(qtext::utf8(keys[c])) ? mjson_.at(qtext::utf8(keys[c])) : Json::object();
        caption = mtpl::OptionalText(entry, "caption");
        auto* item = new QTableWidgetItem(caption);
        item->setData(Qt::UserRole, keys[c]);
        sel_gridf_->setHorizontalHeaderItem(c, item);
    }
    // The field lies in the head area while the grid is a child of pnl_main_, so its corner is
    // mapped across. The list opens below the field, at least 200 designed pixels wide and a third
    // of the window high.
    const QRect pr(field->parentWidget()->mapTo(pnl_main_, field->geometry().topLeft()), field->size());
    sel_gridf_->setGeometry(pr.left(), pr.bottom() + 1, qMax(pr.width(), mtpl::ToScreen(200, session_.UiScale())), height() / 3);
    sel_gridf_->show();
    sel_gridf_->raise();
    // A reply to an earlier query (another field, or the same field asked again) is dropped: the
    // grid is no longer set up for it.
    session_.Request({QStringLiteral("s=") + ChoiceMethod(), ParamLine("xkey", xkey), ParamLine("xlike", field->text()),
                ParamLine("fjzb", session_.Sys().ModuleId), ParamLine("token", session_.Sys().Token), ParamLine("t", ApiTimeStamp())},
               this, headChoiceQuery_.Numbered([this](const QString& r) { HeadChoicesReceived(r); }));
}

void TEditorBase::AppendChoiceRows(QTableWidget* grid, const Json& data)
{
    try {
        // The columns follow the reply's own xkey, not the request. A reply missing xkey or items
        // throws; rows added before that stay.
        const QStringList keys = JsonText(data.at("xkey")).split(QLatin1Char('^'));
        const std::string first = qtext::utf8(keys.value(0));
        for (const Json& item : data.at("items")) {
            // An item without the first key ends the list; an empty first value is passed over.
            if (!item.is_object() || !item.contains(first))
                break;
            if (MemberText(item, first.c_str()).isEmpty())
                continue;
            const int row = grid->rowCount();
            grid->insertRow(row);
            for (int c = 0; c < keys.size() && c < grid->columnCount(); ++c) {
                grid->setItem(row, c, new QTableWidgetItem(MemberText(item, qtext::utf8(keys[c]).c_str())));
            }
        }
    } catch (const std::exception&) {
    }
}

void TEditorBase::HeadChoicesReceived(const QString& reply)
{
    // A failed reply leaves the grid shown but empty.
    raise();
    auto data = ReadReply(reply);
    if (!data)
        return;
    AppendChoiceRows(sel_gridf_, *data);
    // Column widths as the shared fitting rule says, measured on a plain copy of the grid.
    StringGrid g;
    g.setFont(sel_gridf_->font());
    g.setWidth(sel_gridf_->viewport()->width());
    g.setColCount(sel_gridf_->columnCount());
    // Row 0 holds the titles, so data rows go in at r + 1.
    g.setRowCount(sel_gridf_->rowCount() + 1);
    for (int c = 0; c < sel_gridf_->columnCount(); ++c) {
        g.column(c).title = sel_gridf_->horizontalHeaderItem(c)->text();
        g.column(c).width = sel_gridf_->columnWidth(c);
        for (int r = 0; r < sel_gridf_->rowCount(); ++r)
            g.setCell(r + 1, c, sel_gridf_->item(r, c) ? sel_gridf_->item(r, c)->text() : QString());
    }
    FitGridColumns(g);
    for (int c = 0; c < g.colCount(); ++c)
        sel_gridf_->setColumnWidth(c, g.column(c).width);
    // The rule counts a plainer grid's few pixels around a text: values stay whole, and the list
    // grows to show them, as far as the head area reaches.
    const int need = KeepColumnTextsWhole(sel_gridf_);
    // For example, when 700 pixels are needed, the grid is at x 400 and pnl_main_ is 1000 wide,
    // the grid widens to 600.
    if (need > sel_gridf_->width())
        sel_gridf_->resize(qMin(need, pnl_main_->width() - sel_gridf_->x()), sel_gridf_->height());
}

// ---------------------------------------------------------------------------
// Saving

void TEditorBase::SetSavePending(bool pending)
{
    // Documents the user may not save keep the save button disabled after the save.
    savePending_ = pending;
    // A second click while the first save is on its way would store the document twice.
    btn_save_->setEnabled(!pending && saveAllowed_);
    btn_print_->setEnabled(!pending);
}

void TEditorBase::SaveDocument(const QString& isPrint)
{
    if (savePending_)
        return;
    // In preview-only mode "save and print" only previews; nothing is stored.
    if (isPrint == QLatin1String("yes") && btn_print_->text() == QStringLiteral("预览打印")) {
        PrintDocument(QStringLiteral("print"));
        return;
    }
    // Field f1, the date field, must not be blank; the focus goes to it.
    if (qtext::trim(Field(QStringLiteral("f1"))->text()).isEmpty()) {
        msgbox::ShowMessage(QStringLiteral("这个是必填项，请不要空白"));
        Field(QStringLiteral("f1"))->input()->setFocus();
        return;
    }
    // A hook for the derived editor to refuse the save.
    if (!CheckBeforeSave())
        return;
    SetSavePending(true);
    session_.Request(SaveParams(isPrint), this, [this](const QString& r) { DocumentSaved(r); });
}

void TEditorBase::DocumentSaved(const QString& reply)
{
    // The buttons come back first, whatever the reply holds.
    SetSavePending(false);
    raise();
    auto data = ReadReply(reply);
    if (!data) {
        raise();
        return;
    }
    bool saved = false;
    try {
        const QString msg = JsonText(data->at("msg"));
        // addok and editok are the two success replies. Only on them does the dialog close through
        // accept; a reply without msg ends quietly and leaves the editor open.
        if (msg == QLatin1String("addok") || msg == QLatin1String("editok")) {
            msgbox::ShowMessage(QStringLiteral("保存成功"));
            saved = true;
        }
        // The reply's own isprint yes opens the print preview before the editor closes.
        const auto printFlag = data->find("isprint");
        if (printFlag != data->end() && JsonText(*printFlag) == QLatin1String("yes"))
            PrintDocument(QStringLiteral("print"));
    } catch (const std::exception&) {
    }
    if (saved)
        accept();
}

void TEditorBase::FillPrintTables(StringGrid& mainGrid, StringGrid& subGrid) const
{
    const int count = mtpl::FieldCount(kind_);
    // Column n − 1 holds field n: row 0 has its print name from the caption, row 1 its text.
    mainGrid.clear();
    mainGrid.setHint(QStringLiteral("主单"));
    mainGrid.setColCount(count);
    mainGrid.setRowCount(2);
    for (int n = 1; n <= count; ++n) {
        const FieldPanel* f = Field(mtpl::FieldKey(n));
        mainGrid.setCell(0, n - 1, PrintFieldName(f->caption()));
        mainGrid.setCell(1, n - 1, f->text());
    }
    subGrid.clear();
    FillLineTable(subGrid);
}

void TEditorBase::PrintDocument(const QString& what)
{
    FillPrintTables(session_.PrintMainGrid(), session_.PrintSubGrid());
    // "print" opens a preview. Any other value, such as the "yes" of the template design button,
    // opens the designer. The editor goes along as the callback's context.
    PrintWithLibrary(uintptr_t(winId()), PrintTemplate(), &session_.PrintMainGrid(), session_.PrintSubGrid(), QStringLiteral("模板设计"),
                     what == QLatin1String("print") ? pmPreview : pmDesign, &TEditorBase::PrintTemplateSaved, this,
                     session_.UiScale());
}

void TEditorBase::PrintTemplateSaved(void* context, const char* utf8Json)
{
    auto* editor = static_cast<TEditorBase*>(context);
    if (!editor || !utf8Json)
        return;
    const QString json = QString::fromUtf8(utf8Json);
    // The session keeps the new template at once, before the upload's reply arrives.
    editor->PrintTemplate() = json;
    // A failed upload must not pass for a stored template: the service's message is shown.
    Tf_data& session = editor->session_;
    session.Request({QStringLiteral("s=Wmoban.updateprint"), ParamLine("fjzb", session.Sys().ModuleId), ParamLine("mprint", json),
                     ParamLine("token", session.Sys().Token), ParamLine("t", ApiTimeStamp())},
                    editor, [](const QString& reply) { ReadReply(reply); });
}
