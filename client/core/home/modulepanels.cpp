/*
 * Builds the floating panels that the home page and the gallery open over their tiles, and the
 * parameter lists those panels send. FloatingPanel draws the rounded, shadowed frame, masks its
 * corners and centres itself on its parent each time OpenFor binds it to a module id; the three
 * subclasses lay out controls at fixed designed coordinates. Each check method shows its own
 * message and puts the focus back in the box at fault. The *Params methods read the bound id and
 * the boxes at the moment they are called, and end with the time stamp and token.
 */
#include "core/home/modulepanels.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/home/hometexts.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/ui/formresizer.h"
#include "core/webrequest.h"

#include "core/ui/placed.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegion>
#include <QToolButton>

namespace home {
namespace {
// The mask uses half of this, 6.5, as its radius, while the drawn outline uses kCornerRadius, 10.
constexpr double kCornerEllipse = 13;  // the window's cut corners
constexpr double kCornerRadius = 10;   // the drawn outline
constexpr int kShadowInset = 4;        // room for the shadow at the right and bottom
constexpr int kMinPasswordBytes = 6;

QLineEdit* lineEdit(const char* name, const QRect& r, int maxLength, const QString& hint, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(r);
    e->setMaxLength(maxLength);
    e->setPlaceholderText(hint);
    return e;
}
} // namespace

// The list comes by value, so the caller's list stays as it was; the stamp and the token always
// come last.
QStringList WithStampAndToken(const Tf_data& session, QStringList params)
{
    params << QStringLiteral("t=") + ApiTimeStamp() << QStringLiteral("token=") + session.Sys().Token;
    return params;
}

// --- FloatingPanel ------------------------------------------------------------------------

FloatingPanel::FloatingPanel(const QString& name, const QString& closeName, const QRect& designed, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(name);
    setGeometry(designed);
    setAttribute(Qt::WA_TranslucentBackground, false);
    close_ = new QToolButton(this);
    close_->setObjectName(closeName);
    close_->setText(QStringLiteral("×"));
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    // Placed 52 from the right edge: on a 640-wide panel the button covers 588 to 624, clear of
    // the 4-pixel shadow strip.
    close_->setGeometry(designed.width() - 52, 10, 36, 36);
    close_->setStyleSheet(QStringLiteral("QToolButton { border: none; color: #5A6B7D; }"));
    // Closing only hides the panel; the bound id and the typed contents stay until the next
    // OpenFor or a subclass method changes them.
    connect(close_, &QToolButton::clicked, this, &QWidget::hide);
    hide();
}

void FloatingPanel::OpenFor(const QString& id)
{
    // Set before showing, so a panel reopened for another module sends for the new one.
    boundId_ = id;
    if (QWidget* p = parentWidget())
        move(RoundHalfEven((p->width() - width()) * 0.5), RoundHalfEven((p->height() - height()) * 0.5));
    show();
    // Raised so that it is drawn over the tiles and any other siblings created after it.
    raise();
}

QLabel* FloatingPanel::addCaption(const QString& text, const QRect& r)
{
    auto* l = new QLabel(text, this);
    // The count takes in every QLabel below the panel, the new one included; in ModuleCreatePanel
    // the heading comes first, so the first caption is named lab_2_pnl_add.
    l->setObjectName(QStringLiteral("lab_") + QString::number(findChildren<QLabel*>().size()) + QStringLiteral("_")
                     + objectName());
    l->setGeometry(r);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

void FloatingPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The body leaves one pixel at the top and left and five at the right and bottom: a 640×480
    // panel gives a 634×474 rect from (1, 1).
    const QRectF body(1, 1, width() - 1 - kShadowInset - 1, height() - 1 - kShadowInset - 1);
    // A soft shadow: a few widening, fading outlines offset to the bottom right.
    for (int i = kShadowInset; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        // Each copy has alpha 18 and the copies overlap, so the shadow is darkest along the body's
        // edge, where up to four layers stack.
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(body.translated(i, i), kCornerRadius, kCornerRadius);
    }
    // A 2-pixel outline in the palette's highlight colour around a fill in its tooltip base
    // colour, drawn over the shadow.
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawRoundedRect(body, kCornerRadius, kCornerRadius);
}

void FloatingPanel::resizeEvent(QResizeEvent* e)
{
    QFrame::resizeEvent(e);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCornerEllipse / 2, kCornerEllipse / 2);
    // The mask cuts the window to a rounded shape, so nothing outside the corners is drawn or
    // takes clicks; the path becomes an integer polygon because QRegion is built from one.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    // close_ is still null when this runs before the constructor has made it; raising keeps the
    // button above the controls that subclasses add later.
    if (close_)
        close_->raise();
}

// --- ModuleCreatePanel --------------------------------------------------------------------

ModuleCreatePanel::ModuleCreatePanel(const QString& heading, const QString& saveCaption, const QString& closeName,
                                     QWidget* parent)
    : FloatingPanel(QStringLiteral("pnl_add"), closeName, QRect(0, 0, 640, 480), parent)
{
    lab_heading = new QLabel(heading, this);
    lab_heading->setObjectName(QStringLiteral("lab_addhead"));
    lab_heading->setGeometry(24, 12, 400, 40);
    // One point smaller than the panel's text.
    QFont hf = parent ? parent->font() : font();
    // pixelSize() is -1 for a font sized in points, so such a heading is only made bold, and a
    // size of 1 pixel is kept as it is.
    if (hf.pixelSize() > 1)
        hf.setPixelSize(hf.pixelSize() - 1);
    hf.setBold(true);
    lab_heading->setFont(hf);

    addCaption(text::ModuleName, QRect(20, 70, 190, 42));
    edt_mobtitle = lineEdit("edt_mobtitle", QRect(216, 70, 390, 42), 80, text::ModuleNameHint, this);

    addCaption(text::ModuleClass, QRect(20, 126, 190, 42));
    edt_mobclass = new QComboBox(this);
    edt_mobclass->setObjectName(QStringLiteral("edt_mobclass"));
    edt_mobclass->setGeometry(216, 126, 390, 42);
    edt_mobclass->setEditable(true);
    // NoInsert keeps typed categories out of the list; Category() still returns the typed text.
    edt_mobclass->setInsertPolicy(QComboBox::NoInsert);
    edt_mobclass->lineEdit()->setPlaceholderText(text::ModuleClassHint);

    addCaption(text::ModuleUsers, QRect(20, 182, 190, 42));
    edt_mobuser = new QListWidget(this);
    edt_mobuser->setObjectName(QStringLiteral("edt_mobuser"));
    edt_mobuser->setGeometry(216, 182, 390, 130);

    addCaption(text::ModuleAdmin, QRect(20, 326, 190, 42));
    edt_mobadmin = new QComboBox(this);
    edt_mobadmin->setObjectName(QStringLiteral("edt_mobadmin"));
    edt_mobadmin->setGeometry(216, 326, 390, 42);

    btn_head = ui::BlueButton("btn_head", saveCaption, QRect(216, 392, 180, 48), this);
}

void ModuleCreatePanel::FillMembers(const QStringList& members, const QString& admin)
{
    edt_mobuser->clear();
    edt_mobadmin->clear();
    // Duplicates are dropped case-sensitively and the first order is kept: a, b, a gives two rows.
    QStringList once;
    for (const QString& m : members)
        if (!once.contains(m))
            once << m;
    for (const QString& m : once) {
        auto* item = new QListWidgetItem(m, edt_mobuser);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        edt_mobadmin->addItem(m);
    }
    // findText gives -1 when admin is no member, which leaves no responsible user chosen and
    // Admin() empty.
    edt_mobadmin->setCurrentIndex(edt_mobadmin->findText(admin, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void ModuleCreatePanel::SetCategoryEntries(const QStringList& categories)
{
    // clear() also empties the edit text of an editable combo box, so the typed category is saved
    // first and put back after.
    const QString typed = edt_mobclass->currentText();
    edt_mobclass->clear();
    edt_mobclass->addItems(categories);
    edt_mobclass->setEditText(typed);
}

void ModuleCreatePanel::AddCategoryEntries(const QStringList& categories)
{
    const QString typed = edt_mobclass->currentText();
    // Existing entries stay; adding to an empty list selects its first entry, which the restore
    // below undoes.
    edt_mobclass->addItems(categories);
    edt_mobclass->setEditText(typed);
}

void ModuleCreatePanel::ClearTitleAndCategory()
{
    edt_mobtitle->clear();
    edt_mobclass->setEditText(QString());
}

bool ModuleCreatePanel::CheckTitle()
{
    // A title of spaces counts as blank, but Title() returns the text untrimmed.
    if (!qtext::trim(edt_mobtitle->text()).isEmpty())
        return true;
    msgbox::ShowMessage(text::EnterTitle);
    edt_mobtitle->setFocus();
    return false;
}

QString ModuleCreatePanel::Title() const { return edt_mobtitle->text(); }
QString ModuleCreatePanel::Category() const { return edt_mobclass->currentText(); }
QString ModuleCreatePanel::Admin() const { return edt_mobadmin->currentText(); }

QString ModuleCreatePanel::TickedMembers() const
{
    QString out;
    for (int i = 0; i < edt_mobuser->count(); ++i)
        if (edt_mobuser->item(i)->checkState() == Qt::Checked)
            out += edt_mobuser->item(i)->text() + QLatin1Char(',');
    return out;
}

// --- PublishPanel -------------------------------------------------------------------------

PublishPanel::PublishPanel(Tf_data& session, const QString& closeName, QWidget* parent)
    : FloatingPanel(QStringLiteral("pnl_pubset"), closeName, QRect(0, 0, 640, 480), parent), session_(session)
{
    addCaption(text::PubPassword, QRect(20, 60, 190, 42));
    edt_pubpwd = lineEdit("edt_pubpwd", QRect(216, 60, 390, 42), 60, text::PasswordHint, this);
    edt_pubpwd->setEchoMode(QLineEdit::Password);

    addCaption(text::PubUrl, QRect(20, 116, 190, 42));
    edt_puburl = lineEdit("edt_puburl", QRect(216, 116, 390, 42), 80, QStringLiteral("https://"), this);

    // The introduction box has no caption; its placeholder stands in for one.
    edt_mohter = new QPlainTextEdit(this);
    edt_mohter->setObjectName(QStringLiteral("edt_mohter"));
    edt_mohter->setGeometry(36, 172, 570, 200);
    edt_mohter->setPlaceholderText(text::PubAbout);

    btn_pubset1 = ui::BlueButton("btn_pubset1", text::GetInfo, QRect(216, 392, 180, 48), this);
    btn_pubset = ui::BlueButton("btn_pubset", text::Set, QRect(426, 392, 180, 48), this);
}

bool PublishPanel::CheckPassword()
{
    const QString typed = qtext::trim(edt_pubpwd->text());
    if (typed.isEmpty()) {
        msgbox::ShowMessage(text::EnterPassword);
        edt_pubpwd->setFocus();
        return false;
    }
    // Compared after trimming, exactly and case-sensitively, with the password of this sign-in.
    if (typed != session_.Sys().Password) {
        msgbox::ShowMessage(text::WrongPassword);
        edt_pubpwd->setFocus();
        return false;
    }
    return true;
}

QStringList PublishPanel::InfoParams() const
{
    return WithStampAndToken(session_, {QStringLiteral("s=Wmoban.getsetinfo"), QStringLiteral("id=") + BoundId()});
}

QStringList PublishPanel::SetPublicParams() const
{
    // The introduction is sent untrimmed and the address trimmed, together with the signed-in
    // user.
    return WithStampAndToken(session_, {QStringLiteral("s=Wmoban.setpublic"), QStringLiteral("id=") + BoundId(),
                              QStringLiteral("xtype=set"), QStringLiteral("u=") + session_.Sys().SUser,
                              QStringLiteral("mother=") + edt_mohter->toPlainText(),
                              QStringLiteral("url=") + qtext::trim(edt_puburl->text())});
}

void PublishPanel::InfoLoaded(const QString& reply)
{
    const auto data = ReadReply(reply);
    // When ReadReply yields nothing, both boxes keep what they held.
    if (!data)
        return;
    edt_mohter->setPlainText(MemberText(*data, "mother"));
    edt_puburl->setText(MemberText(*data, "murl"));
}

// --- DeletePanel --------------------------------------------------------------------------

DeletePanel::DeletePanel(Tf_data& session, QWidget* parent) : FloatingPanel(QStringLiteral("pnl_del"), QStringLiteral("btn_delclose"), QRect(0, 0, 640, 330), parent), session_(session)
{
    auto* title = new QLabel(text::DeleteWarnTitle, this);
    title->setObjectName(QStringLiteral("lab_deltitle"));
    title->setGeometry(24, 14, 400, 40);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    auto* warn = new QLabel(text::DeleteWarn, this);
    warn->setObjectName(QStringLiteral("lab_delwarn"));
    warn->setGeometry(36, 62, 570, 80);
    warn->setWordWrap(true);
    warn->setStyleSheet(QStringLiteral("color: #C0392B;"));

    addCaption(text::AdminPassword, QRect(20, 160, 190, 42));
    edt_pwd = lineEdit("edt_pwd", QRect(216, 160, 390, 42), 60, text::PasswordHint, this);
    edt_pwd->setEchoMode(QLineEdit::Password);
    btn_del = ui::BlueButton("btn_del", text::Delete, QRect(216, 236, 180, 48), this);
    // Replaces the blue style with a red one, so the delete button stands apart.
    btn_del->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #D0453A; border: none; border-radius: 6px; }"
                                          "QPushButton:hover { background: #E0554A; }"));
}

bool DeletePanel::CheckPassword()
{
    const QString typed = qtext::trim(edt_pwd->text());
    if (typed.isEmpty()) {
        msgbox::ShowMessage(text::EnterPassword);
        edt_pwd->setFocus();
        return false;
    }
    // Only the length is checked here: "12345" is five bytes and gets the wrong-password message
    // without being compared with anything.
    if (qtext::byteLength(typed) < kMinPasswordBytes) {
        msgbox::ShowMessage(text::WrongPassword);
        edt_pwd->setFocus();
        return false;
    }
    return true;
}

QStringList DeletePanel::DeleteParams() const
{
    return WithStampAndToken(session_, {QStringLiteral("s=Wmoban.deletemob"), QStringLiteral("id=") + BoundId(),
                              QStringLiteral("pwd=") + qtext::trim(edt_pwd->text())});
}

} // namespace home
