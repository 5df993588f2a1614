/*
 * Builds four dialogs on AccountDialog: administrator sign-up, administrator password recovery,
 * password and e-mail change, and a customer-service page. Each constructor adds rows at fixed
 * designed y values and ends with FinishLayout. Each click handler checks its fields in a fixed
 * order and stops at the first refusal, mostly with the focus on the field at fault. Only when
 * every check passes does it send key=value lines that end with a time stamp and the session
 * token.
 */
#include "core/accounts/accountdialogs.h"
#include "core/accounts/accountchecks.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/webrequest.h"
#include "core/qtext.h"
#include "core/ui/linklabel.h"

#include <QLabel>
#include <QPainter>

namespace {
QString tokenLine(const Tf_data& session) { return QStringLiteral("token=") + session.Sys().Token; }
QString timeLine() { return QStringLiteral("t=") + ApiTimeStamp(); }
// Length checks measure the trimmed text with qtext::byteLength, so leading and trailing spaces
// never count toward the six-byte minimums.
int bytes(const QString& s) { return qtext::byteLength(qtext::trim(s)); }
} // namespace

// ---------------------------------------------------------------------------

TF_sys_reg::TF_sys_reg(Tf_data& session, QWidget* parent)
    : AccountDialog(session, QStringLiteral("账本管理员用户注册"), QStringLiteral("用户注册-管理员账号注册"), QSize(545, 585), parent)
{
    setObjectName(QStringLiteral("F_sys_reg"));
    edt_user_ = AddField(QStringLiteral("edt_user"), QStringLiteral("管理员用户名："), 75, 30, false,
                         QStringLiteral("仅限英文和数字，不能用汉字"));
    // Lower-cases the name as it is typed; setText would move the cursor to the end, so the old
    // position is put back. setText does not emit textEdited, so this does not run itself again.
    connect(edt_user_, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toLower()) {
            const int pos = edt_user_->cursorPosition();
            edt_user_->setText(t.toLower());
            edt_user_->setCursorPosition(pos);
        }
    });
    edt_pwd_ = AddField(QStringLiteral("edt_pwd"), QStringLiteral("管理员密码："), 130, 30, true);
    edt_pwd2_ = AddField(QStringLiteral("edt_pwd2"), QStringLiteral("密码确认："), 185, 30, true);
    edt_email_ = AddField(QStringLiteral("edt_email"), QStringLiteral("密保邮箱："), 240, 60, false,
                          QStringLiteral("忘记密码时可用该邮箱接收验证码"));
    btn_save_ = AddButton(QStringLiteral("btn_save"), QStringLiteral("确定"), 300);
    connect(btn_save_, &QPushButton::clicked, this, &TF_sys_reg::btn_saveClick);
    AddNotes(QStringLiteral("注册说明"),
             {QStringLiteral("1、从这里注册的用户为账本的管理员超级账户。"),
              QStringLiteral("2、管理员登陆后可创建其它记账成员，为每个成员设置权限。"),
              QStringLiteral("3、账号在电脑端和手机端都可以登陆，数据自动同步。"),
              QStringLiteral("4、本软件是绿色软件，可以装在电脑、U盘，不限电脑登陆。"),
              QStringLiteral("5、填写管理员用户名不能是汉字。")},
             365, 205);
    FinishLayout();
}

void TF_sys_reg::btn_saveClick()
{
    // Runs on the untrimmed text before the empty check: an empty name passes it and gets the next
    // message, while a name with a space anywhere is refused here.
    if (ContainsNonAlnum(edt_user_->text()))
        return Refuse(QStringLiteral("用户名仅限英文和字母,不能用汉字和特殊符号！！"), edt_user_);
    if (qtext::trim(edt_user_->text()).isEmpty())
        return Refuse(QStringLiteral("请输入要注册的管理员用户名！！"), edt_user_);
    if (qtext::trim(edt_pwd_->text()).isEmpty())
        return Refuse(QStringLiteral("请输入管理员密码！！"), edt_pwd_);
    // The two passwords are compared exactly, spaces included, although the length check below
    // trims them.
    if (edt_pwd2_->text() != edt_pwd_->text())
        return Refuse(QStringLiteral("两次密码输入不一致，请重新输入！"), edt_pwd2_);
    if (bytes(edt_user_->text()) < 6)
        return Refuse(QStringLiteral("用户名太短啦，至少要有6位！"), edt_user_);
    if (bytes(edt_pwd_->text()) < 6)
        return Refuse(QStringLiteral("密码，太短啦，至少要有6位！"), edt_pwd_);
    // Sign-up asks only for six bytes in the e-mail field, with no CheckEmail shape check.
    if (bytes(edt_email_->text()) < 6)
        return Refuse(QStringLiteral("密保邮箱格式不正确！！") + QLatin1Char('\r') + QStringLiteral("格式参考！")
                          + EmailExamples(),
                      edt_email_);
    // User name and e-mail go out as typed while the password is sent trimmed; btn_save_ stays
    // disabled until the reply arrives.
    Send({QStringLiteral("u=") + edt_user_->text(), QStringLiteral("p=") + qtext::trim(edt_pwd_->text()),
          QStringLiteral("e=") + edt_email_->text(), QStringLiteral("qd=") + session_.Sys().Channel,
          QStringLiteral("s=wkuser.xreg"), timeLine(), tokenLine(session_)},
         btn_save_);
}

// ---------------------------------------------------------------------------

TF_sys_lost::TF_sys_lost(Tf_data& session, QWidget* parent)
    : AccountDialog(session, QStringLiteral("找回管理员密码"), QStringLiteral("管理员账号找回密码"), QSize(522, 525), parent)
{
    setObjectName(QStringLiteral("F_sys_lost"));
    edt_user_ = AddField(QStringLiteral("edt_user"), QStringLiteral("登陆用户名："), 80, 30, false, QStringLiteral("请输入用户名"));
    edt_email_ = AddField(QStringLiteral("edt_email"), QStringLiteral("密保邮箱："), 140, 60, false, QStringLiteral("请输入密保邮箱"));
    auto* ok = AddButton(QStringLiteral("btn_ok1"), QStringLiteral("确定"), 210);
    connect(ok, &QPushButton::clicked, this, &TF_sys_lost::btn_ok1Click);
    QGroupBox* notes = AddNotes(QStringLiteral("注册说明"),
                                {QStringLiteral("1、此功能仅供账本管理员找回密码。"),
                                 QStringLiteral("2、记账成员的密码，可以通过账本管理员进行修改。"),
                                 QStringLiteral("3、找回密码成功后，会自动发送到注册时你填的密保邮箱。"),
                                 QStringLiteral("4、找回密码成功后，请登陆自己的邮箱查看密码。")},
                                285, 220);
    FinishLayout();
    // Runs after FinishLayout, so the note heights were measured at the form's font and the notes,
    // drawn 2 px smaller, sit inside that room; qMax keeps the size at 1 px or more.
    for (QLabel* l : notes->findChildren<QLabel*>()) {
        QFont f = l->font();
        f.setPixelSize(qMax(1, f.pixelSize() - 2));
        l->setFont(f);
    }
}

void TF_sys_lost::btn_ok1Click()
{
    if (qtext::trim(edt_user_->text()).isEmpty())
        return Refuse(QStringLiteral("请填写登陆用户名"), edt_user_);
    if (bytes(edt_user_->text()) < 6)
        return Refuse(QStringLiteral("用户名太短啦，至少要有6位！"), edt_user_);
    if (bytes(edt_email_->text()) < 6)
        return Refuse(QStringLiteral("邮箱填写不正确，请重新输入！"), edt_email_);
    // No button is passed, so OK stays enabled while the request is pending.
    Send({QStringLiteral("s=Wkuser.lost"), QStringLiteral("u=") + edt_user_->text(),
          QStringLiteral("e=") + edt_email_->text(), timeLine(), tokenLine(session_)});
}

// ---------------------------------------------------------------------------

TF_sys_pwd::TF_sys_pwd(Tf_data& session, QWidget* parent)
    : AccountDialog(session, QStringLiteral("管理员密码和密保邮箱修改"), QStringLiteral("管理员密码和密保修改"), QSize(530, 420), parent)
{
    setObjectName(QStringLiteral("F_sys_pwd"));
    edt_sys_pwdold_ = AddField(QStringLiteral("edt_sys_pwdold"), QStringLiteral("原密码确认："), 75, 30, true);
    edt_sys_pwd1_ = AddField(QStringLiteral("edt_sys_pwd1"), QStringLiteral("设置新密码："), 130, 30, true);
    edt_sys_pwd2_ = AddField(QStringLiteral("edt_sys_pwd2"), QStringLiteral("新密码确认："), 185, 30, true);
    edt_email_ = AddField(QStringLiteral("edt_email"), QStringLiteral("密保邮箱："), 240, 60, false,
                          QStringLiteral("忘记密码时可用该邮箱接收验证码"));
    // The e-mail edit starts with the address the session holds, so it can be left as it is.
    edt_email_->setText(session_.Sys().Email);
    auto* ok = AddButton(QStringLiteral("btn_ok1"), QStringLiteral("确定"), 310);
    connect(ok, &QPushButton::clicked, this, &TF_sys_pwd::btn_ok1Click);
    FinishLayout();
}

void TF_sys_pwd::btn_ok1Click()
{
    // The e-mail shape is checked first and its refusal moves the focus nowhere; the length check
    // on the same field comes only after the passwords.
    const EmailVerdict verdict = CheckEmail(edt_email_->text());
    if (!verdict.ok)
        return Refuse(QStringLiteral("EMail地址输入错误") + QLatin1Char('\r') + QStringLiteral("提示: ") + verdict.message, nullptr);
    if (bytes(edt_sys_pwdold_->text()) < 6)
        return Refuse(QStringLiteral("密码太短啦，至少要有6位！"), edt_sys_pwdold_);
    if (qtext::trim(edt_sys_pwd1_->text()).isEmpty())
        return Refuse(QStringLiteral("密码不能为空！"), edt_sys_pwd1_);
    if (bytes(edt_sys_pwd1_->text()) < 6)
        return Refuse(QStringLiteral("密码，太短啦，至少要有6位！"), edt_sys_pwd1_);
    if (edt_sys_pwd2_->text() != edt_sys_pwd1_->text())
        return Refuse(QStringLiteral("两次密码输入不一致，请重新输入！"), edt_sys_pwd2_);
    if (bytes(edt_email_->text()) < 6)
        return Refuse(QStringLiteral("请输入正确的密保邮箱 如") + EmailExamples() + QStringLiteral("！"), edt_email_);
    const QString newPassword = edt_sys_pwd1_->text();
    // Sent through session_.Request rather than Send so the reply can update the session;
    // newPassword is captured when the request is made, so edits to the field while it is pending
    // do not change what gets stored.
    session_.Request({QStringLiteral("s=wkuser.repwd"), QStringLiteral("suser=") + session_.Sys().SUser,
                QStringLiteral("pwdold=") + edt_sys_pwdold_->text(), QStringLiteral("pwdnew=") + newPassword,
                QStringLiteral("semail=") + edt_email_->text(), timeLine(), tokenLine(session_)},
               this, [this, newPassword](const QString& reply) {
                   if (ReadReply(reply)) {
                       // The publishing panels compare with this sign-in's password: keep it current.
                       session_.Sys().Password = qtext::trim(newPassword);
                       msgbox::ShowMessage(QStringLiteral("操作成功"));
                       accept();
                   }
               });
}

// ---------------------------------------------------------------------------

TF_okefu::TF_okefu(Tf_data& session, QWidget* parent)
    : AccountDialog(session, QStringLiteral("在线客服"), QStringLiteral("在线客服"), QSize(790, 570), parent)
{
    setObjectName(QStringLiteral("F_okefu"));
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("img_weixin"));

    picture->setStyleSheet(QStringLiteral("border: 4px solid #2AAE67; background: white;"));
    auto* pictureCaption = new QLabel(QStringLiteral("微信【扫一扫】联系微信客服"), this);
    pictureCaption->setObjectName(QStringLiteral("lab_weixin"));
    // The caption under the picture and the link beside it are as wide as their texts.
    const QFontMetrics fm = FormMetrics();
    // Example: a caption needing at most 284 px gives captionWidth 300, so the 220 px picture
    // starts at 20 + 40 = 60 and sits centred over the caption spanning 20 to 320.
    const int captionWidth = qMax(300, fm.horizontalAdvance(pictureCaption->text()) + 16);
    picture->setGeometry(20 + (captionWidth - 220) / 2, 80, 220, 220);
    pictureCaption->setGeometry(20, 310, captionWidth, qMax(40, fm.height() + 2));
    pictureCaption->setAlignment(Qt::AlignCenter);

    const QString qq = session_.iniReadString(QStringLiteral("kefu"), QStringLiteral("qq"));
    const QString qqUrl = session_.iniReadString(QStringLiteral("kefu"), QStringLiteral("qqurl"));
    auto* link = new LinkLabel(QStringLiteral("在线QQ客服：") + qq, this);
    link->setObjectName(QStringLiteral("ATLabelLink1"));
    const int linkLeft = 20 + captionWidth + 20;
    const int linkWidth = qMax(420, fm.horizontalAdvance(link->text()) + 16);
    link->setGeometry(linkLeft, 120, linkWidth, qMax(40, fm.height() + 2));
    // With a 300 px caption the link starts at 340, and 340 + 420 + 30 = 790 matches the designed
    // width; a longer QQ text widens the window, and FinishLayout below then sizes the notes box
    // to it.
    designed_.setWidth(qMax(designed_.width(), linkLeft + linkWidth + 30));
    link->setToolTip(qqUrl);
    link->setStyleSheet(QStringLiteral("QLabel { color: blue; } QLabel:hover { color: red; }"));
    // The address is captured by value, so a click opens the one read from the ini file at
    // construction.
    connect(link, &LinkLabel::clicked, this, [qqUrl] { OpenWebAddress(qqUrl); });

    // The complaint address from the same ini section goes on its own line at the end of the third
    // note.
    const QString mail = session_.iniReadString(QStringLiteral("kefu"), QStringLiteral("mail"));
    AddNotes(QStringLiteral("服务说明"),
             {QStringLiteral("1、通过我们多年的客户服务经验总结，把你遇到的问题，【拍照或截图】，发给客服，是最便捷高效的沟通解决问题方式。"),
              QStringLiteral("2、如果你需要，【远程协助】帮你解决问题，请加QQ好友。"),
              QStringLiteral("3、如果你对我们客服的服务不满意，请牢记投诉邮箱") + QLatin1Char('\n') + mail},
             360, 190);
    FinishLayout();
}
