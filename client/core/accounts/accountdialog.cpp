/*
 * Holds the frame shared by the account dialogs. AddField, AddButton and AddNotes create their
 * widgets without placing them and record each one's designed y. ArrangeRows later sizes captions,
 * edits and notes to the form's font, widening or lengthening the window where texts need it.
 * FinishLayout then hands the final designed size to SetupDialog, so every Add call must come
 * before it. Send greys out an optional button while its request runs and closes the dialog with
 * OK after a good reply.
 */
#include "core/accounts/accountdialog.h"
#include "core/data.h"
#include "core/msgbox.h"
#include "core/sysmain.h"
#include "core/ui/titlebar.h"
#include "core/webrequest.h"

#include <QLabel>
#include <QPointer>

AccountDialog::AccountDialog(Tf_data& session, const QString& windowCaption, const QString& titleCaption, QSize designed, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), session_(session), designed_(designed), fsize_(this)
{
    setWindowTitle(windowCaption);
    resize(designed);
    FillBackground(this, Qt::white);
    title_ = new TitleBar(titleCaption, this);
    // Placed at the designed width for now; ArrangeRows stretches it again once the window may
    // have grown.
    title_->setGeometry(0, 0, designed.width(), 50);
    connect(title_, &TitleBar::closeClicked, this, &QDialog::reject);
}

QLineEdit* AccountDialog::AddField(const QString& name, const QString& caption, int y, int maxLength, bool masked,
                                   const QString& hint)
{
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("lab_") + name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    // Only recorded here: ArrangeRows later gives the label and the edit their geometry from this
    // y.
    fields_.append({label, edit, y});
    edit->setMaxLength(maxLength);
    if (masked) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    }
    edit->setPlaceholderText(hint);
    return edit;
}

QPushButton* AccountDialog::AddButton(const QString& name, const QString& caption, int y)
{
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    buttons_.append({b, y});
    b->setStyleSheet(QStringLiteral("QPushButton { background: #2B7CD3; color: white; border-radius: 5px; }"
                                    "QPushButton:disabled { background: #9DB8D8; }"));
    return b;
}

QGroupBox* AccountDialog::AddNotes(const QString& title, const QStringList& notes, int y, int height)
{
    auto* box = new QGroupBox(title, this);
    box->setObjectName(QStringLiteral("grp_notes"));
    notes_.box = box;
    notes_.y = y;
    // Example: sign-up is 585 high with notes at 365 and 205 high, so 585 - 365 - 205 = 15 px stay
    // under the box; anything below 10, negative included, becomes 10.
    notes_.bottomMargin = qMax(10, designed_.height() - y - height);
    for (int i = 0; i < notes.size(); ++i) {
        auto* l = new QLabel(notes[i], box);
        l->setObjectName(QStringLiteral("lab_note%1").arg(i + 1));
        l->setWordWrap(true);
        notes_.lines << l;
    }
    return box;
}

QFontMetrics AccountDialog::FormMetrics() const { return QFontMetrics(UiFont(session_.Sys().FontSize)); }

void AccountDialog::FinishLayout()
{
    ArrangeRows();
    SetupDialog(session_, this, fsize_, designed_);
}

void AccountDialog::ArrangeRows()
{
    const QFont font = UiFont(session_.Sys().FontSize);
    const QFontMetrics fm(font);
    // Captions take the room their longest text needs; edits take the widest hint.
    int captionWidth = 170;
    int editWidth = designed_.width() - 225;
    for (const Field& f : fields_) {
        captionWidth = qMax(captionWidth, fm.horizontalAdvance(f.caption->text()) + 12);
        editWidth = qMax(editWidth, fm.horizontalAdvance(f.edit->placeholderText()) + 24);
    }
    // Example: a 545-wide window whose captions fit in 170 px gives editLeft 195 and edits 320
    // wide, and 195 + 320 + 30 = 545 leaves the width as designed; a longer caption or hint widens
    // the window instead of clipping.
    const int editLeft = 20 + captionWidth + 5;
    // A dialog with no fields and no buttons keeps its designed width here.
    if (!fields_.isEmpty() || !buttons_.isEmpty())
        designed_.setWidth(qMax(designed_.width(), editLeft + editWidth + 30));
    editWidth = designed_.width() - editLeft - 30;
    const int rowHeight = qMax(40, fm.height() + 6);
    for (const Field& f : fields_) {
        f.caption->setGeometry(20, f.y, captionWidth, rowHeight);
        f.edit->setGeometry(editLeft, f.y, editWidth, rowHeight);
    }
    for (const auto& [b, y] : buttons_)
        b->setGeometry(editLeft, y, editWidth, qMax(46, fm.height() + 8));

    if (notes_.box) {
        // Each note gets the lines it wraps to, measured a tenth narrower than it is drawn so that
        // the rounding of scaled fonts never pushes a word onto a line that is not there.
        const int lineWidth = designed_.width() - 64;
        // The first note starts a font height plus 4 below the box's top edge, under its title.
        int y = fm.height() + 4;
        for (QLabel* l : std::as_const(notes_.lines)) {
            l->setFont(font);
            const int h = l->heightForWidth(lineWidth * 9 / 10) + fm.descent();
            l->setGeometry(12, y, lineWidth, h);
            y += h;
        }
        const int boxHeight = y + 10;
        notes_.box->setGeometry(20, notes_.y, designed_.width() - 40, boxHeight);
        // The box can end up taller than designed, so the window grows downward to keep the
        // recorded bottom margin.
        designed_.setHeight(qMax(designed_.height(), notes_.y + boxHeight + notes_.bottomMargin));
    }
    title_->setGeometry(0, 0, designed_.width(), 50);
}

void AccountDialog::Refuse(const QString& message, QWidget* focus)
{
    msgbox::ShowMessage(message);
    if (focus)
        focus->setFocus();
}

void AccountDialog::Send(const QStringList& params, QPushButton* disableWhilePending)
{
    if (disableWhilePending)
        disableWhilePending->setEnabled(false);
    // A QPointer reads as null once the button is destroyed, so the callback never touches a
    // button that is gone when the reply arrives.
    QPointer<QPushButton> button = disableWhilePending;
    session_.Request(params, this, [this, button](const QString& reply) {
        if (button)
            button->setEnabled(true);
        // On a failed reply the dialog stays open with the button usable again, so the user can
        // correct the fields and resend.
        if (ReadReply(reply)) {
            msgbox::ShowMessage(QStringLiteral("操作成功"));
            accept();
        }
    });
}
