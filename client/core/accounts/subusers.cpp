/*
 * Manages the account's sub-users. TF_system_son fills a table from a RecordSet read from the
 * service and opens TF_system_add to add or edit one user, whose permissions CheckGroup shows as
 * two columns of check boxes. The dialogs pass permission codes through session_.SubUsers(): the
 * list writes EditAuth before opening the editor, the editor ticks boxes from it and writes
 * NewAuth and NewAuthNames on save, and after an accepted edit the list copies them into the row.
 * Each dialog fetches its data only on its first show.
 */
#include "core/accounts/subusers.h"
#include "core/accounts/accountchecks.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/recordsetmodel.h"
#include "core/webrequest.h"

#include <QHeaderView>
#include <QPushButton>

// A static hook shared by every list: when set, runEditor calls it with each editor after centring
// and just before exec.
std::function<void(TF_system_add&)> TF_system_son::BeforeEditorRuns;

namespace {
QString tokenLine(const Tf_data& session) { return QStringLiteral("token=") + session.Sys().Token; }
QString timeLine() { return QStringLiteral("t=") + ApiTimeStamp(); }
// Written into both password edits when editing a user, so the non-empty, matching and six-byte
// checks pass unless a new password is typed; it is then sent as p= like any other.
const QString kPlaceholder = QStringLiteral("6.2-8.4");
} // namespace

// ---------------------------------------------------------------------------

CheckGroup::CheckGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void CheckGroup::Clear()
{
    for (QCheckBox* b : boxes_)
        delete b;
    boxes_.clear();
}

void CheckGroup::Add(const QString& caption)
{
    auto* b = new QCheckBox(caption, this);
    // Names follow the box's position, ck_auth_0 upward, and start again at 0 after Clear.
    b->setObjectName(QStringLiteral("ck_auth_%1").arg(boxes_.size()));
    b->setFont(font());
    b->show();
    boxes_.push_back(b);
    place();
}

void CheckGroup::resizeEvent(QResizeEvent* e)
{
    QGroupBox::resizeEvent(e);
    place();
}

void CheckGroup::changeEvent(QEvent* e)
{
    QGroupBox::changeEvent(e);
    // Row height, padding and tick size all come from the font, so a font or style change lays the
    // boxes out again.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        place();
}

void CheckGroup::place()
{
    // Rows start inside the frame, below the title, whatever size the title's text has.
    const QRect inner = contentsRect();
    const int pad = fontMetrics().height() / 2;
    const int rowHeight = qMax(24, fontMetrics().height() + 10);
    // Example: a 540 px inner width and a 20 px font height give pad 10, rowHeight 30 and colWidth
    // 260; box 3 lands in the right column (x = left + 270) of row 1 (y = top + 35). Even indexes
    // fill the left column.
    const int colWidth = qMax(0, (inner.width() - 2 * pad) / 2);
    // The tick box grows with the text beside it.
    const QString indicator =
        QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(qMax(13, fontMetrics().ascent() * 3 / 4));
    for (size_t i = 0; i < boxes_.size(); ++i) {
        // Each pass sets the group's current font, so a font set on the group after the boxes
        // exist still reaches them.
        boxes_[i]->setFont(font());
        boxes_[i]->setStyleSheet(indicator);
        boxes_[i]->setGeometry(inner.left() + pad + int(i % 2) * colWidth, inner.top() + pad / 2 + rowHeight * int(i / 2), colWidth, rowHeight);
    }
}

// ---------------------------------------------------------------------------

TF_system_add::TF_system_add(Tf_data& session, const QString& id, QWidget* parent)
    : AccountDialog(session, QStringLiteral("子用户管理"), QStringLiteral("子用户管理"), QSize(580, 680), parent), id_(id)
{
    setObjectName(QStringLiteral("F_system_add"));
    edt_suser = AddField(QStringLiteral("edt_suser"), QStringLiteral("用户名(登陆用的)："), 75, 30, false, QStringLiteral("仅限英文和数字"));
    edt_sname = AddField(QStringLiteral("edt_sname"), QStringLiteral("用户姓名："), 130, 80);
    edt_spwd = AddField(QStringLiteral("edt_spwd"), QStringLiteral("用户密码："), 185, 30, true);
    edt_pwd2 = AddField(QStringLiteral("edt_pwd2"), QStringLiteral("密码确认："), 240, 30, true);
    ck_auth = new CheckGroup(QStringLiteral("权限分配"), this);
    ck_auth->setObjectName(QStringLiteral("ck_auth"));
    ck_auth->setGeometry(20, 300, 540, 270);
    auto* save = AddButton(QStringLiteral("ColorSpeedButton1"), QStringLiteral("保存"), 600);
    connect(save, &QPushButton::clicked, this, &TF_system_add::ColorSpeedButton1Click);
    ArrangeRows();
    // The group is not among the recorded rows, so ArrangeRows leaves it alone; it is stretched
    // here to the width ArrangeRows may have widened, before SetupDialog records the layout, which
    // is why FinishLayout is not used.
    ck_auth->setGeometry(20, 300, designed_.width() - 40, 270);
    SetupDialog(session_, this, fsize_, designed_);
}

void TF_system_add::showEvent(QShowEvent* e)
{
    AccountDialog::showEvent(e);
    // asked_ limits the permission list to one request, sent on the first show; showing the dialog
    // again does not fetch it again.
    if (asked_)
        return;
    asked_ = true;
    session_.Request({QStringLiteral("s=wkuser.getauths"), QStringLiteral("qd=") + session_.Sys().Channel, timeLine(), tokenLine(session_)},
               this, [this](const QString& r) { AuthsReceived(r); });
}

void TF_system_add::AuthsReceived(const QString& reply)
{
    try {
        // A null result ends quietly; any std::exception raised in this block, the out_of_range
        // below included, ends in the one network message.
        const auto data = ReadReplyOrThrow(reply);
        if (!data)
            return;
        const QStringList codes = session_.SubUsers().EditAuth.split(QLatin1Char(','));
        ck_auth->Clear();
        // Boxes are rebuilt in the reply's order, so a permission code is a position in that list.
        for (const Json& name : data->at("items"))
            ck_auth->Add(JsonText(name));
        // Example: EditAuth "1,4" ticks boxes 1 and 4; with only three boxes, code 4 throws after
        // box 1 is already ticked. Codes "x" and empty are skipped, and a code that is not a
        // number counts as 0.
        for (const QString& code : codes) {
            if (code == QLatin1String("x") || code.isEmpty())
                continue;
            bool ok = false;
            int index = code.toInt(&ok);
            if (!ok)
                index = 0;
            if (index < 0 || index >= ck_auth->Count())
                throw std::out_of_range("right code beyond the list");
            ck_auth->Box(index)->setChecked(true);
        }
    } catch (const std::exception&) {
        msgbox::ShowMessage(QStringLiteral("网络开小差啦，请检测网络！"));
    }
}

void TF_system_add::ColorSpeedButton1Click()
{
    if (qtext::trim(edt_suser->text()).isEmpty())
        return Refuse(QStringLiteral("用户登陆名不能为空，请重新输入"), edt_suser);
    if (ContainsNonAlnum(edt_suser->text()))
        return Refuse(QStringLiteral("用户名仅限英文和字母,不能用汉字和特殊符号！！"), edt_suser);
    if (qtext::trim(edt_spwd->text()).isEmpty())
        return Refuse(QStringLiteral("用户密码不能为空，请重新输入"), edt_spwd);
    if (edt_pwd2->text() != edt_spwd->text())
        return Refuse(QStringLiteral("两次密码输入不一致，请重新输入"), edt_spwd);
    if (qtext::byteLength(qtext::trim(edt_suser->text())) < 6)
        return Refuse(QStringLiteral("用户名太短啦，至少要有6位！"), edt_suser);
    if (qtext::byteLength(qtext::trim(edt_spwd->text())) < 6)
        return Refuse(QStringLiteral("密码，太短啦，至少要有6位！"), edt_spwd);

    QString& newAuth = session_.SubUsers().NewAuth;
    QString& newAuthNames = session_.SubUsers().NewAuthNames;
    newAuthNames.clear();
    // Example: ticking boxes 0 and 3 builds "x,0,3", which loses its "x," to become "0,3"; with
    // nothing ticked NewAuth stays "x". Both session values are written before the request,
    // whatever its reply.
    newAuth = QStringLiteral("x");
    for (int i = 0; i < ck_auth->Count(); ++i) {
        if (!ck_auth->Box(i)->isChecked())
            continue;
        newAuth += QLatin1Char(',') + QString::number(i);
        newAuthNames += QLatin1Char('[') + ck_auth->Box(i)->text() + QLatin1Char(']');
    }
    newAuth.remove(QStringLiteral("x,"));

    // An id of "0" selects adding, any other id editing; the id goes out as sid either way.
    const QString method = id_ == QLatin1String("0") ? QStringLiteral("s=wkuser.useradd") : QStringLiteral("s=wkuser.useredit");
    session_.Request({method, QStringLiteral("sid=") + id_, QStringLiteral("u=") + edt_suser->text(),
                QStringLiteral("a=") + newAuth, QStringLiteral("n=") + edt_sname->text(),
                QStringLiteral("p=") + edt_spwd->text(), timeLine(), tokenLine(session_)},
               this, [this](const QString& r) {
                   // Only a good reply closes the editor with OK; the list acts on that result.
                   if (ReadReply(r))
                       accept();
               });
}

// ---------------------------------------------------------------------------

TF_system_son::TF_system_son(Tf_data& session, QWidget* parent)
    : AccountDialog(session, QStringLiteral("子用户管理"), QStringLiteral("子用户管理"), QSize(997, 630), parent)
{
    setObjectName(QStringLiteral("F_system_son"));
    cds_user_.addField(QStringLiteral("id"), RecordSet::FieldType::Integer);
    cds_user_.addField(QStringLiteral("suser"));
    cds_user_.addField(QStringLiteral("sname"));
    cds_user_.addField(QStringLiteral("sauth"));
    cds_user_.addField(QStringLiteral("xauths"));

    // Made here rather than with AddButton, so ArrangeRows leaves them at these fixed positions;
    // the connections below find them by their object names.
    const struct { const char* name; QString caption; int x; } buttons[] = {
        {"btn_add", QStringLiteral("增加"), 20}, {"btn_edit", QStringLiteral("修改"), 140},
        {"btn_del", QStringLiteral("删除"), 260}, {"btn_more", QStringLiteral("更多"), 380}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.caption, this);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setGeometry(b.x, 65, 110, 42);
    }
    connect(findChild<QPushButton*>(QStringLiteral("btn_add")), &QPushButton::clicked, this, &TF_system_son::btn_addClick);
    connect(findChild<QPushButton*>(QStringLiteral("btn_edit")), &QPushButton::clicked, this, &TF_system_son::btn_editClick);
    connect(findChild<QPushButton*>(QStringLiteral("btn_del")), &QPushButton::clicked, this, &TF_system_son::btn_delClick);

    DBG_user_ = new QTableView(this);
    DBG_user_->setObjectName(QStringLiteral("DBG_user"));
    DBG_user_->setGeometry(20, 120, 957, 490);
    model_ = new RecordSetModel(&cds_user_,
                                {{QStringLiteral("id"), QStringLiteral("id")},
                                 {QStringLiteral("sname"), QStringLiteral("姓名")},
                                 {QStringLiteral("suser"), QStringLiteral("用户名")},
                                 {QStringLiteral("xauths"), QStringLiteral("用户权限")}},
                                this);
    DBG_user_->setModel(model_);
    DBG_user_->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBG_user_->setSelectionMode(QAbstractItemView::SingleSelection);
    DBG_user_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBG_user_->verticalHeader()->hide();
    DBG_user_->horizontalHeader()->setSectionsMovable(true);
    // Column 0 holds the id and is hidden; the widths go to name, user name and permissions in
    // that order.
    DBG_user_->setColumnHidden(0, true);
    DBG_user_->setColumnWidth(1, 200);
    DBG_user_->setColumnWidth(2, 150);
    DBG_user_->setColumnWidth(3, 600);
    // A header click sets titleClicked_ and a cell click clears it; a double-click opens the
    // editor only while the flag is clear.
    connect(DBG_user_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { titleClicked_ = true; });
    connect(DBG_user_, &QTableView::clicked, this, [this] { titleClicked_ = false; });
    connect(DBG_user_, &QTableView::doubleClicked, this, [this] {
        if (!titleClicked_)
            btn_editClick();
    });
    FinishLayout();
}

void TF_system_son::showEvent(QShowEvent* e)
{
    AccountDialog::showEvent(e);
    if (!asked_) {
        asked_ = true;
        LoadUsers();
    }
}

void TF_system_son::LoadUsers()
{
    session_.Request({QStringLiteral("xtime=") + ApiTimeStamp(), QStringLiteral("s=wkuser.getusers"), timeLine(), tokenLine(session_)},
               this, [this](const QString& r) { UsersReceived(r); });
}

void TF_system_son::UsersReceived(const QString& reply)
{
    // This list stays silent on a refused code.
    HandleReply(
        reply,
        [this](const Json& data) {
            // The reload is bracketed by beginChange and endChange on the model; the first row is
            // then selected when the list is not empty.
            model_->beginChange();
            JsonToDataSet(cds_user_, data.at("items"));
            model_->endChange();
            if (cds_user_.recordCount() > 0)
                DBG_user_->selectRow(0);
        },
        false);
}

int TF_system_son::currentRow() const
{
    const QModelIndex i = DBG_user_->currentIndex();
    // With no current index the first row is used when rows exist; -1 stands for an empty list and
    // makes edit and delete return at once.
    return i.isValid() ? i.row() : (cds_user_.recordCount() > 0 ? 0 : -1);
}

bool TF_system_son::runEditor(TF_system_add& editor)
{
    if (session_.MainWindow())
        editor.move(session_.MainWindow()->frameGeometry().center() - editor.rect().center());
    if (BeforeEditorRuns)
        BeforeEditorRuns(editor);
    return editor.exec() == QDialog::Accepted;
}

void TF_system_son::btn_addClick()
{
    TF_system_add editor(session_, QStringLiteral("0"), this);
    if (runEditor(editor)) {
        // The add reply names no id, so the list is read again to have one for later changes.
        LoadUsers();
    }
}

void TF_system_son::btn_editClick()
{
    const int row = currentRow();
    if (row < 0)
        return;
    const QString id = cds_user_.value(row, QStringLiteral("id")).toString();
    TF_system_add editor(session_, id, this);
    editor.edt_suser->setText(cds_user_.value(row, QStringLiteral("suser")).toString());
    // The login name cannot change while editing, so after an accepted edit the row keeps its user
    // name.
    editor.edt_suser->setEnabled(false);
    editor.edt_sname->setText(cds_user_.value(row, QStringLiteral("sname")).toString());
    // Must be set before runEditor: the editor reads EditAuth when its permission list arrives
    // after its first show.
    session_.SubUsers().EditAuth = cds_user_.value(row, QStringLiteral("sauth")).toString();
    editor.edt_spwd->setText(kPlaceholder);
    editor.edt_pwd2->setText(kPlaceholder);
    if (runEditor(editor)) {
        // The list may have been read again while the editor was open: the user's row is found
        // again by id, and a user no longer listed changes nothing.
        int at = -1;
        for (int i = 0; i < cds_user_.recordCount() && at < 0; ++i)
            if (cds_user_.value(i, QStringLiteral("id")).toString() == id)
                at = i;
        if (at < 0)
            return;
        model_->beginChange();
        // The row is updated from the editor's name and the session's new codes and names, without
        // reading the list again.
        cds_user_.setValue(at, cds_user_.fieldIndex(QStringLiteral("sname")), editor.edt_sname->text());
        cds_user_.setValue(at, cds_user_.fieldIndex(QStringLiteral("sauth")), session_.SubUsers().NewAuth);
        cds_user_.setValue(at, cds_user_.fieldIndex(QStringLiteral("xauths")), session_.SubUsers().NewAuthNames);
        model_->endChange();
        DBG_user_->selectRow(at);
    }
}

void TF_system_son::btn_delClick()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // The user is taken before asking: the list may be read again while the question is up.
    const QString user = cds_user_.value(row, QStringLiteral("suser")).toString();
    if (!msgbox::Ask(QStringLiteral("是否确认删除所选用户？"), this, QStringLiteral("删除提醒")))
        return;
    session_.Request({QStringLiteral("u=") + user, QStringLiteral("s=wkuser.userdelete"), timeLine(), tokenLine(session_)}, this,
               [this, user](const QString& r) {
                   auto data = ReadReply(r);
                   // Only a good reply whose msg is "del" removes a row; a missing msg reads as
                   // empty, so any other reply leaves the list as it is.
                   if (!data || JsonText(data->value("msg", Json(""))) != QLatin1String("del"))
                       return;
                   // The row of the user that was sent, wherever the selection is now.
                   for (int i = 0; i < cds_user_.recordCount(); ++i)
                       if (cds_user_.value(i, QStringLiteral("suser")).toString() == user) {
                           model_->beginChange();
                           cds_user_.removeRecord(i);
                           model_->endChange();
                           break;
                       }
                   msgbox::ShowMessage(QStringLiteral("删除成功"));
               });
}
