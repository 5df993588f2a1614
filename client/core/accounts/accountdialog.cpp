#include "core/accounts/accountdialog.h"
#include "core/data.h"
#include "core/msgbox.h"
#include "core/ui/titlebar.h"
#include "core/webrequest.h"

#include <QLabel>
#include <QPointer>

AccountDialog::AccountDialog(const QString& windowCaption, const QString& titleCaption, QSize designed, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), designed_(designed), fsize_(this)
{
    setWindowTitle(windowCaption);
    resize(designed);
    FillBackground(this, Qt::white);
    title_ = new TitleBar(titleCaption, this);
    title_->setGeometry(0, 0, designed.width(), 50);
    connect(title_, &TitleBar::closeClicked, this, &QDialog::reject);
}

QLineEdit* AccountDialog::AddField(const QString& name, const QString& caption, int y, int maxLength, bool masked,
                                   const QString& hint)
{
    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("lab_") + name);
    label->setGeometry(20, y, 170, 40);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setGeometry(195, y, designed_.width() - 225, 40);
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
    b->setGeometry(195, y, designed_.width() - 225, 46);
    b->setStyleSheet(QStringLiteral("QPushButton { background: #2B7CD3; color: white; border-radius: 5px; }"
                                    "QPushButton:disabled { background: #9DB8D8; }"));
    return b;
}

QGroupBox* AccountDialog::AddNotes(const QString& title, const QStringList& notes, int y, int height)
{
    auto* box = new QGroupBox(title, this);
    box->setObjectName(QStringLiteral("grp_notes"));
    box->setGeometry(20, y, designed_.width() - 40, height);
    const int row = (height - 30) / qMax(1, int(notes.size()));
    for (int i = 0; i < notes.size(); ++i) {
        auto* l = new QLabel(notes[i], box);
        l->setObjectName(QStringLiteral("lab_note%1").arg(i + 1));
        l->setWordWrap(true);
        l->setGeometry(12, 26 + i * row, designed_.width() - 64, row);
    }
    return box;
}

void AccountDialog::FinishLayout()
{
    SetupDialog(this, fsize_, designed_);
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
    QPointer<QPushButton> button = disableWhilePending;
    WebRequest(SysMain->ApiUrl, {}, params, this, [this, button](const QString& reply) {
        if (button)
            button->setEnabled(true);
        if (ReadReply(reply)) {
            msgbox::ShowMessage(QStringLiteral("操作成功"));
            accept();
        }
    });
}
