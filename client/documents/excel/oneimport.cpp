/*
 * Reads a spreadsheet into a local record set shown in a grid, checks every row, then sends the
 * rows to the service page by page. The constructor builds the grid with placeholder columns
 * f1..f28 and asks the service for the module's template; ApplyTemplate then rebuilds the model
 * with titles and column placement. OpenFileClick empties the set and fills it from the file.
 * ImportClick turns every row into a JSON object in importRows_ and starts SendPage(0). Each
 * PageSent removes the stored rows from the top of the grid and sends the page the reply names,
 * until the rows run out or StopSending ends the run. While sending_ is set, the buttons are
 * disabled and closing the window only asks the run to stop.
 */
#include "documents/excel/oneimport.h"

#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/recordsetmodel.h"
#include "core/shell/settingsdialog.h"
#include "core/sysmain.h"
#include "core/webrequest.h"
#include "documents/excel/excel.h"
#include "documents/lists/templatecolumns.h"
#include "documents/template/moduletemplate.h"

#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableView>

namespace oneimport {

namespace texts {
const QString Caption = QStringLiteral("从Excel导入数据到软件里面");
const QString OpenFile = QStringLiteral("①打开要导入的Excel文件");
const QString Hint = QStringLiteral("导入的excel需要依据模板格式，不然识别不了");
const QString Template = QStringLiteral("*下载Excel标准格式模板");
const QString Total = QStringLiteral("共：");
const QString Records = QStringLiteral("条记录");
const QString DeleteRow = QStringLiteral("删除选中记录");
const QString Import = QStringLiteral("②确认导入以上数据");
const QString SaveLayout = QStringLiteral("保存当前表格布局");
const QString ExportRows = QStringLiteral("导出Excel表格");
const QString Settings = QStringLiteral("表格通用设置");
const QString ExportTemplate = QStringLiteral("导出模板");
const QString SetSum = QStringLiteral("设置合计列");
const QString ImportData = QStringLiteral("导入数据");
const QString TemplateSuffix = QStringLiteral("标准模板");
const QString ExportTemplateSuffix = QStringLiteral("导出标准模板");
const QString LayoutSaved = QStringLiteral("表格布局保存成功");
const QString AskDelete = QStringLiteral("是否确认删除所选记录？");
const QString NoRight = QStringLiteral("你没有【Excel数据导入权限】，请联系您的账本管理员分配权限。");
const QString TooMany = QStringLiteral("你的网速不给力，一次最多导入500条\r\n请分批导入！");
const QString Done = QStringLiteral("导入成功");
// Our own: the count while sending, and what a stopped import says.
const QString SendingCount = QStringLiteral("已导入 %1 / %2 条");
const QString Stopped = QStringLiteral("导入没有完成：已导入%1条，还有%2条留在表格里，请检查后重新导入");
const QString BadPage = QStringLiteral("服务器的回复里没有下一页的位置");
const QString Stopping = QStringLiteral("本页发完后停止…");
const QString StoppedByUser = QStringLiteral("导入已按您的要求停止");
// Our own: what the rows read leave out of the file, beside their count.
const QString UnusedColumns = QStringLiteral("未导入的列：");
const QString SkippedRows = QStringLiteral("跳过空行：");
} // namespace texts

// Parsing alone is not enough: the round trip also rejects text that parses but is not written in
// the two-digit form, such as "2018-8-18". An impossible date such as "2018-02-30" and empty text
// fail isValid().
bool IsYmdDate(const QString& text)
{
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() && d.toString(QStringLiteral("yyyy-MM-dd")) == text;
}

// `row` is the 1-based row number shown to the user; ImportClick passes r + 1.
QString RowDateMessage(int row, const QString& f1)
{
    return QStringLiteral("第（") + QString::number(row) + QStringLiteral("）行，日期列不是日期格式【") + f1
        + QStringLiteral("】") + QStringLiteral("\r\n")
        + QStringLiteral("正确的日期格式是这样的：2018-08-18,年月日用“-”分割") + QStringLiteral("\r\n")
        + QStringLiteral("请修改后重新导入");
}

// The most characters field number n (1-based) may hold: f21 takes 600, f28 800, f24..f27 250, and
// every other field 200. For example, logical column 23 is field f24 and takes 250.
int FieldSize(int n)
{
    if (n == 21)
        return 600;
    if (n == 28)
        return 800;
    if (n >= 24 && n <= 27)
        return 250;
    return 200;
}

// Reports the 1-based row, the column's header title and the character count against its limit.
QString RowLengthMessage(int row, const QString& title, int length, int most)
{
    return QStringLiteral("第（%1）行，【%2】列的内容太长（%3个字），最多%4个字")
               .arg(QString::number(row), title, QString::number(length), QString::number(most))
        + QStringLiteral("\r\n") + QStringLiteral("请修改后重新导入");
}

} // namespace oneimport

using namespace oneimport;
using Json = nlohmann::ordered_json;

namespace {
// The size of the main window's page area at the designed scale, which the window takes.
constexpr QSize kDesigned(1220, 664);
// Field columns take logical indexes 0..27 (f1..f28); indexes 28 and 29 are the two fieldless
// columns, kept hidden.
constexpr int kFieldCount = 28;

} // namespace

TF_editoneimp::TF_editoneimp(Tf_data& session, QWidget* parent) : QDialog(parent), session_(session)
{
    setObjectName(QStringLiteral("F_editoneimp"));
    setWindowTitle(texts::Caption);
    setModal(true);
    setFont(UiFont(session_.Sys().FontSize));
    // Every widget below is placed in designed coordinates; CaptureLayout later records them at
    // this size as the base for scaling.
    resize(kDesigned);

    auto button = [this](const char* name, const QString& text, QRect r) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(r);
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    auto label = [this](const char* name, const QString& text, QRect r) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(r);
        return l;
    };
    btn_search_ = button("btn_search", texts::OpenFile, QRect(12, 12, 340, 44));
    btn_mob_ = button("btn_mob", texts::Template, QRect(364, 12, 330, 44));
    btn_mob_->setStyleSheet(QStringLiteral("color: #FF0000;"));
    Label1_ = label("Label1", texts::Hint, QRect(590, 64, 618, 40));
    Label1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1_->setStyleSheet(QStringLiteral("color: #808080;"));
    lab_gong_ = label("lab_gong", texts::Total, QRect(12, 64, 60, 40));
    lab_sum_ = label("lab_sum", QStringLiteral("0"), QRect(72, 64, 100, 40));
    lab_sum_->setAlignment(Qt::AlignCenter);
    lab_tiao_ = label("lab_tiao", texts::Records, QRect(172, 64, 96, 40));
    lab_send_ = label("lab_send", QString(), QRect(280, 64, 300, 40));
    // Beside the count, where the sending count goes while sending, which hides it; the hint
    // makes way for it, as what it says is the hint made concrete.
    lab_leftout_ = label("lab_leftout", QString(), QRect(280, 64, 928, 40));
    lab_leftout_->setStyleSheet(QStringLiteral("color: #FF0000;"));
    btn_weiye1_ = button("btn_weiye1", texts::DeleteRow, QRect(706, 12, 200, 44));
    btn_weiye_ = button("btn_weiye", texts::Import, QRect(918, 12, 290, 44));
    lab_font_ = label("lab_font", texts::ExportTemplate, QRect(20, 0, 120, 30));
    lab_font_->hide();

    // f1..f28, then two columns without a field, hidden.
    for (int i = 1; i <= kFieldCount; ++i)
        cds_danf_.addField(mtpl::FieldKey(i));
    cds_danf_.close();  // no file read yet
    dbg_danf_ = new QTableView(this);
    dbg_danf_->setObjectName(QStringLiteral("dbg_danf"));
    dbg_danf_->setGeometry(12, 116, 1196, 536);
    dbg_danf_->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbg_danf_->setSelectionMode(QAbstractItemView::SingleSelection);
    dbg_danf_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbg_danf_->horizontalHeader()->setSectionsMovable(true);
    dbg_danf_->verticalHeader()->setVisible(true);  // record numbers
    QVector<RecordSetModel::Column> columns;
    for (int i = 1; i <= kFieldCount; ++i)
        columns.push_back({mtpl::FieldKey(i), mtpl::FieldKey(i)});
    columns.push_back({QString(), QString()});
    columns.push_back({QString(), QString()});
    // Until the template reply arrives, the titles are the field keys themselves.
    SetModel(columns);
    dbg_danf_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(dbg_danf_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pop_gridset_->exec(dbg_danf_->viewport()->mapToGlobal(p)); });
    BuildMenu();

    connect(btn_search_, &QPushButton::clicked, this, &TF_editoneimp::OpenFileClick);
    connect(btn_mob_, &QPushButton::clicked, this, &TF_editoneimp::TemplateClick);
    connect(btn_weiye1_, &QPushButton::clicked, this, &TF_editoneimp::DeleteRowClick);
    connect(btn_weiye_, &QPushButton::clicked, this, &TF_editoneimp::ImportClick);

    fsize_.ResizeFonts = true;
    fsize_.MinFontSize = 8;
    fsize_.MaxFontSize = 48;
    fsize_.DefFontSize = session_.Sys().FontSize;
    // Captured after every widget is placed at the designed size and before the resize to the
    // session's page size, so resizeEvent scales from the designed geometry.
    fsize_.CaptureLayout();
    if (session_.Metrics().pageWidth > 0 && session_.Metrics().pageHeight > 0)
        resize(session_.Metrics().pageWidth, session_.Metrics().pageHeight);
    // The request is asynchronous; ApplyTemplate replaces the model when the reply comes.
    LoadTemplate();
    ApplyDateFormats();
}

// The new model is set on the view before the old one is deleted, so the view never holds a
// deleted model. Column widths and the two hidden columns are set again on each call, because a
// new model resets them.
void TF_editoneimp::SetModel(const QVector<RecordSetModel::Column>& columns)
{
    auto* old = model_;
    model_ = new RecordSetModel(&cds_danf_, columns, this);
    dbg_danf_->setModel(model_);
    delete old;
    // As in the document list: the designed 100 pixels assume a smaller text than the session's
    // pixel font, so a field column starts at least as wide as a date at the grid's font.
    const int fieldWidth = qMax(100, QFontMetrics(dbg_danf_->font()).horizontalAdvance(QStringLiteral("0000-00-00")) + 16);
    for (int c = 0; c < kFieldCount; ++c)
        dbg_danf_->setColumnWidth(c, fieldWidth);
    dbg_danf_->setColumnHidden(kFieldCount, true);
    dbg_danf_->setColumnHidden(kFieldCount + 1, true);
}

void TF_editoneimp::BuildMenu()
{
    pop_gridset_ = new QMenu(this);
    pop_gridset_->setObjectName(QStringLiteral("Pop_gridset"));
    // Four points smaller than the window's font, but never below 8: a font size of 14 gives 10,
    // and 10 gives 8.
    const int fontSize = qMax(8, session_.Sys().FontSize - 4);
    pop_gridset_->setFont(UiFont(fontSize));
    auto* style = new PopupMenuStyle(fontSize);
    style->setParent(pop_gridset_);
    pop_gridset_->setStyle(style);
    auto add = [this](const char* name, const QString& text) {
        QAction* a = pop_gridset_->addAction(text);
        if (name)
            a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    connect(add("Mgridset", texts::SaveLayout), &QAction::triggered, this, &TF_editoneimp::SaveLayoutClick);
    connect(add("MenuItem1", texts::ExportRows), &QAction::triggered, this, &TF_editoneimp::ExportRowsClick);
    connect(add("MenuItem3", texts::Settings), &QAction::triggered, this, [this] {
        TF_sys_set dialog(session_, this);
        dialog.exec();
    });
    connect(add("MenuItem2", texts::ExportTemplate), &QAction::triggered, this, &TF_editoneimp::ExportTemplateClick);
    add(nullptr, texts::SetSum);      // no action
    add(nullptr, texts::ImportData);  // no action
}

void TF_editoneimp::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    // ShowLeftOut runs after scaling because the label's width, and with it the elided text,
    // changes with the window's size.
    if (fsize_.Captured())
        fsize_.ScaleControls();
    ShowLeftOut();
}

void TF_editoneimp::LoadTemplate()
{
    const QStringList params{QStringLiteral("t=") + ApiTimeStamp(), QStringLiteral("mjzb=") + session_.Sys().ModuleId,
                             QStringLiteral("token=") + session_.Sys().Token, QStringLiteral("s=Wmoban.getmob")};
    session_.Request(params, this, [this](const QString& r) { ApplyTemplate(r); });
}

void TF_editoneimp::ApplyTemplate(const QString& reply)
{
    // A reply that cannot be read leaves the placeholder columns in place; the window is still
    // re-centred and templateApplied still fires.
    const std::optional<Json> data = ReadReply(reply);
    if (data) {
        const QVector<lists::ColumnRule> rules =
            lists::TemplateColumnRules(lists::TemplateLayout(*data), QStringLiteral("f"), kFieldCount, "taborder");
        // Titles first: a new model for them, then every column placed and shown or hidden.
        QVector<RecordSetModel::Column> columns;
        QStringList fields;
        for (const lists::ColumnRule& r : rules) {
            columns.push_back({r.key, r.caption});
            fields << r.key;
        }
        columns.push_back({QString(), QString()});
        columns.push_back({QString(), QString()});
        SetModel(columns);
        lists::PlaceTemplateColumns(dbg_danf_, model_, rules, fields);
        // The layout the user saved in the list of this module.
        GridLayout(dbg_danf_, QStringLiteral("list") + session_.Sys().ModuleId, true, session_.GridSetFile());
    }
    // Only a window already on screen is moved here; before it is shown, ShowOneImport centres it.
    if (session_.MainWindow() && isVisible())
        move(session_.MainWindow()->geometry().center() - rect().center());
    emit templateApplied();
}

// Shows the number of rows still in the grid, which drops as pages are stored.
void TF_editoneimp::ShowCount() { lab_sum_->setText(QString::number(cds_danf_.recordCount())); }

// Cut to the label's width at its present font; the whole text is its tip.
void TF_editoneimp::ShowLeftOut()
{
    // Guards against calls made before the label exists.
    if (!lab_leftout_)
        return;
    const QFontMetrics metrics(lab_leftout_->font());
    lab_leftout_->setText(metrics.elidedText(leftOut_, Qt::ElideRight, lab_leftout_->width()));
    lab_leftout_->setToolTip(leftOut_);
    // The label shares its place with the sending count, so it is hidden while sending and when
    // there is nothing to say; the grey hint shows whenever it is hidden.
    const bool shown = !sending_ && !leftOut_.isEmpty();
    lab_leftout_->setVisible(shown);
    Label1_->setVisible(!shown);
}

void TF_editoneimp::OpenFileClick()
{
    // Rows prepared for an earlier import are dropped along with the grid's rows.
    importRows_ = Json::array();
    // The set is closed inside beginChange/endChange so the view drops the old rows; the import
    // reopens it when it is closed.
    model_->beginChange();
    cds_danf_.close();
    model_->endChange();
    excel::ImportNotes notes;
    const bool read = ImportExcelToDBGrid(dbg_danf_, cds_danf_, &notes) >= 0;
    ShowCount();
    // Said before anything is sent: columns of the file that no field takes and rows with
    // something in them that are skipped would otherwise go unnoticed.
    QStringList said;
    // The notes are only used when a file was actually read (a result of 0 or more); a cancelled
    // dialog leaves the label empty.
    if (read && !notes.unusedColumns.isEmpty())
        said << texts::UnusedColumns + notes.unusedColumns.join(QStringLiteral("、"));
    if (read && notes.skippedRows > 0)
        said << texts::SkippedRows + QString::number(notes.skippedRows);
    leftOut_ = said.join(QStringLiteral("　"));
    ShowLeftOut();
    // Columns too narrow for what was read widen to it (a saved wider layout stays).
    for (int c = 0; c < kFieldCount; ++c) {
        if (dbg_danf_->isColumnHidden(c))
            continue;
        const int now = dbg_danf_->columnWidth(c);
        dbg_danf_->resizeColumnToContents(c);
        // The column keeps its width if it is already wide enough and never grows past 400: a
        // width of 120 with content needing 520 becomes 400; with content needing 80 it stays 120.
        dbg_danf_->setColumnWidth(c, qMax(now, qMin(400, dbg_danf_->columnWidth(c))));
    }
}

void TF_editoneimp::TemplateClick()
{
    // The exports refuse a closed set, and the set is closed until a file is read, so it is opened
    // first to let the template be written even with no file.
    cds_danf_.open();
    ExportDBGridHeaderToExcel(dbg_danf_, session_.Sys().ModuleTitle + texts::TemplateSuffix);
}

void TF_editoneimp::ExportTemplateClick()
{
    ExportDBGridHeaderToExcel(dbg_danf_, session_.Sys().ModuleTitle + texts::ExportTemplateSuffix);
}

void TF_editoneimp::ExportRowsClick()
{
    ExportDBGridToExcel(dbg_danf_, session_.Sys().ModuleTitle);
}

void TF_editoneimp::SaveLayoutClick()
{
    GridLayout(dbg_danf_, QStringLiteral("list") + session_.Sys().ModuleId, false, session_.GridSetFile());
    msgbox::Show(texts::LayoutSaved, msgbox::Kind::Info, this);
}

// Refused while sending, because PageSent removes stored rows from the top by position and a
// deletion would shift them.
void TF_editoneimp::DeleteRowClick()
{
    if (sending_ || cds_danf_.recordCount() == 0)
        return;
    if (!msgbox::Ask(texts::AskDelete, this))
        return;
    const QModelIndex current = dbg_danf_->currentIndex();
    // Falls back to the set's own current row when the view has no current index.
    const int row = current.isValid() ? current.row() : cds_danf_.current();
    if (row < 0 || row >= cds_danf_.recordCount())
        return;
    model_->beginChange();
    cds_danf_.removeRecord(row);
    model_->endChange();
    if (cds_danf_.recordCount() > 0)
        dbg_danf_->selectRow(qMin(row, cds_danf_.recordCount() - 1));
    ShowCount();
}

void TF_editoneimp::ImportClick()
{
    if (sending_)
        return;
    if (!session_.Sys().HasRight(RightCode::Import)) {
        msgbox::Show(texts::NoRight, msgbox::Kind::Info, this);
        return;
    }
    const int rows = cds_danf_.recordCount();
    if (rows > kMaxRows) {
        msgbox::Show(texts::TooMany, msgbox::Kind::Info, this);
        return;
    }
    // One object per row: the visible columns' fields in grid order, then the module and user.
    QVector<int> visible;
    const QHeaderView* header = dbg_danf_->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical < kFieldCount && !dbg_danf_->isColumnHidden(logical))
            visible.push_back(logical);
    }
    importRows_ = Json::array();
    // A refused row is named and made current; nothing is sent.
    auto refuse = [this](int r, const QString& message) {
        importRows_ = Json::array();
        msgbox::Show(message, msgbox::Kind::Info, this);
        cds_danf_.setCurrent(r);
        dbg_danf_->selectRow(r);
    };
    // Every row is checked before anything is sent, and the first bad row refuses the whole
    // import. f1 must hold a date even when its column is hidden.
    for (int r = 0; r < rows; ++r) {
        const QString f1 = cds_danf_.value(r, QStringLiteral("f1")).toString();
        if (!IsYmdDate(f1))
            return refuse(r, RowDateMessage(r + 1, f1));
        Json row = Json::object();
        for (int logical : visible) {
            const QString key = mtpl::FieldKey(logical + 1);
            const QString text = cds_danf_.value(r, key).toString();
            // Characters as the service counts them: a pair of surrogates is one.
            const int length = static_cast<int>(text.toUcs4().size());
            // For example, 201 characters in a 200-character field refuse the row, and the message
            // names the column by its header title.
            if (length > FieldSize(logical + 1))
                return refuse(r, RowLengthMessage(r + 1, model_->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(), length,
                                                  FieldSize(logical + 1)));
            row[qtext::utf8(key)] = qtext::utf8(text);
        }
        row["fjzb"] = qtext::utf8(session_.Sys().ModuleId);
        row["fname"] = qtext::utf8(session_.Sys().SName);
        importRows_.push_back(std::move(row));
    }
    // stored_ counts rows the service has accepted during this run; the count label and the stop
    // message use it.
    stored_ = 0;
    SetBusy(true);
    SendPage(0);
}

// While sending, closing the window only records the request; PageSent honours it after the
// current page's reply, so no page is left half-handled.
void TF_editoneimp::reject()
{
    if (!sending_) {
        QDialog::reject();
        return;
    }
    stopAsked_ = true;
    lab_send_->setText(texts::Stopping);
}

void TF_editoneimp::SetBusy(bool busy)
{
    sending_ = busy;
    // Reset both when a run starts and when it ends, so a stop request never carries over into the
    // next run.
    stopAsked_ = false;
    for (QWidget* w : {static_cast<QWidget*>(btn_search_), static_cast<QWidget*>(btn_weiye1_),
                       static_cast<QWidget*>(btn_weiye_), static_cast<QWidget*>(btn_mob_)})
        w->setEnabled(!busy);
    if (!busy)
        lab_send_->clear();
    ShowLeftOut();
}

// `start` indexes importRows_. Reaching the end of the rows is the only way a run succeeds: the
// window then reports success and closes with accept().
void TF_editoneimp::SendPage(int start)
{
    const int total = static_cast<int>(importRows_.size());
    if (start >= total) {
        SetBusy(false);
        emit sendingEnded();
        msgbox::Show(texts::Done, msgbox::Kind::Info, this);
        accept();
        return;
    }
    lab_send_->setText(texts::SendingCount.arg(stored_).arg(total));
    const int count = qMin(kPageSize, total - start);
    Json page = Json::array();
    for (int i = start; i < start + count; ++i)
        page.push_back(importRows_[static_cast<size_t>(i)]);
    // The page parameter is where the following page would begin (start + kPageSize); the reply's
    // "page" value decides where sending actually continues.
    sentPages_ << QString::number(start + kPageSize);
    lastPage_ = qtext::fromUtf8(page.dump());
    const QStringList params{QStringLiteral("s=wdanone.danexcel"), QStringLiteral("t=") + ApiTimeStamp(),
                             QStringLiteral("page=") + sentPages_.last(), QStringLiteral("token=") + session_.Sys().Token,
                             QStringLiteral("jdata=") + lastPage_};
    session_.Request(params, this,
               [this, start, count](const QString& r) { PageSent(r, start, count); });
}

// Any reply that is unreadable or lacks msg "addok" stops the run, and the rows not yet stored
// stay in the grid.
void TF_editoneimp::PageSent(const QString& reply, int start, int count)
{
    // A failing reply has shown the service's message already.
    const std::optional<Json> data = ReadReply(reply);
    if (!data) {
        StopSending({});
        return;
    }
    const auto msg = data->find("msg");
    if (msg == data->end() || JsonText(*msg) != QLatin1String("addok")) {
        StopSending({});
        return;
    }
    // The page is stored: its rows, at the top of the grid, leave it now.
    model_->beginChange();
    // The grid's first rows are the ones this page carried, since earlier pages were removed the
    // same way. The loop is bounded by recordCount so it never removes from an empty set.
    for (int i = 0; i < count && cds_danf_.recordCount() > 0; ++i)
        cds_danf_.removeRecord(0);
    model_->endChange();
    stored_ += count;
    ShowCount();
    // A stop request is only honoured when rows remain; after the last page the run goes on and
    // ends as a success.
    if (stopAsked_ && start + count < static_cast<int>(importRows_.size())) {
        StopSending(texts::StoppedByUser);
        return;
    }
    const auto next = data->find("page");
    // The next start must lie past the current one, so a reply cannot make the run repeat a page
    // or loop.
    if (next == data->end() || !next->is_number_integer() || next->get<long long>() <= start) {
        StopSending(texts::BadPage);
        return;
    }
    // Clamped before the conversion to int; a value at or past the end of the rows finishes the
    // run in SendPage.
    SendPage(static_cast<int>(qMin<long long>(next->get<long long>(), 999999)));
}

void TF_editoneimp::StopSending(const QString& reason)
{
    // Read before anything else: the rows left in the grid are exactly the ones not stored, and
    // they stay there for the user to check and import again.
    const int left = cds_danf_.recordCount();
    SetBusy(false);
    importRows_ = Json::array();
    emit sendingEnded();
    const QString text = texts::Stopped.arg(stored_).arg(left);
    // With a reason, it comes before the counts, e.g. stored 100 and left 40 gives the reason
    // followed by "已导入100条，还有40条…".
    msgbox::Show(reason.isEmpty() ? text : reason + QStringLiteral("\r\n") + text, msgbox::Kind::Warning, this);
}

// The window lives on the stack for the length of exec(); it is centred on the main window before
// it is shown.
void ShowOneImport(Tf_data& session)
{
    TF_editoneimp window(session);
    if (session.MainWindow())
        window.move(session.MainWindow()->geometry().center() - window.rect().center());
    window.exec();
}
