#include "core/login.h"
#include "core/accounts/accountdialogs.h"
#include "core/credentials.h"
#include "core/data.h"
#include "core/formats.h"
#include "core/helpers.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/ui/linklabel.h"
#include "core/ui/titlebar.h"
#include "core/webrequest.h"

#include "common/digest.h"

#include <QPointer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <utility>


namespace {

int g_screenWidthOverride = 0;

int screenWidth()
{
    if (g_screenWidthOverride > 0)
        return g_screenWidthOverride;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 1920;
}

// The left-hand picture, drawn here rather than shipped: a blue gradient, lighter towards the
// bottom, with the product name. It is painted straight onto the window whenever the label is
// painted, so the label holds no picture of its own: the hidden one costs nothing, the shown one
// no memory. The gradient runs down the picture, so each row is one colour and fills as fast as
// a plain colour; the name is in the regular weight of the interface font, the one face the
// dialog's other texts load anyway.
class SidePicture : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(0x1E, 0x6F, 0xD9));
        g.setColorAt(1, QColor(0x5C, 0xC6, 0xF2));
        // In bands of a few dozen rows: a fill of a hundred rows and more is handed to Qt's
        // drawing threads, and starting them costs the first paint more than the fill itself.
        constexpr int kBand = 64;
        for (int y = 0; y < height(); y += kBand)
            p.fillRect(QRect(0, y, width(), qMin(kBand, height() - y)), g);
        // A text this large is filled as an outline; blended over the picture, Qt hands such a
        // fill to its drawing threads, while an opaque colour written in place is filled at once.
        // The colour is the near-white that white at nine tenths gives over the gradient.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setPen(QColor(0xF2, 0xF8, 0xFE));
        p.setFont(UiFont(height() / 8));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Corbane"));
    }
};

// A picture label that draws its picture only when it is first shown (the customer-service
// code is shown only on request).
class OnDemandPicture : public QLabel {
public:
    OnDemandPicture(std::function<QPixmap()> draw, QWidget* parent) : QLabel(parent), draw_(std::move(draw)) {}

protected:
    void showEvent(QShowEvent* e) override
    {
        if (draw_) {
            setPixmap(draw_());
            draw_ = nullptr;
        }
        QLabel::showEvent(e);
    }

private:
    std::function<QPixmap()> draw_;
};

QPixmap servicePicture()
{
    QPixmap pm(220, 220);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(QPen(QColor(0x2B, 0x7C, 0xD3), 4));
    p.drawRect(pm.rect().adjusted(2, 2, -3, -3));
    p.setFont(UiFont(24));
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("微信客服"));
    return pm;
}

// Kinds of reply-reading errors, named for the message the user reports to support.
QString errorKind(const std::exception& e)
{
    if (dynamic_cast<const Json::parse_error*>(&e))
        return QStringLiteral("EJSONParserException");
    if (dynamic_cast<const Json::exception*>(&e))
        return QStringLiteral("EJSON");
    return QStringLiteral("Exception");
}

// The boxes are flat, like the sign-in button: square lines, drawn at once, where the default
// rounded frames are smoothed outlines that Qt hands to its drawing threads on the first paint.
QString flatBox(const QString& more = QString())
{
    return QStringLiteral("QLineEdit { background: white; border: 1px solid #B4B4B4; padding: 0 3px; %1 }"
                          "QLineEdit:focus { border-color: #2B7CD3; }")
        .arg(more);
}

class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, std::function<void()> onEnter) : QObject(parent), onEnter_(std::move(onEnter)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                onEnter_();
                return true;
            }
        }
        return false;
    }
    std::function<void()> onEnter_;
};

} // namespace

void Tf_login::SetScreenWidthForTesting(int width) { g_screenWidthOverride = width; }

Tf_login::Tf_login(Tf_data& session, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), session_(session), fsize_(this)
{
    setObjectName(QStringLiteral("f_login"));
    setWindowTitle(QStringLiteral("Corbane"));
    resize(1440, 810);
    FillBackground(this, Qt::white);

    title_ = new TitleBar(QStringLiteral("Corbane"), this);
    title_->setGeometry(0, 0, 1440, 56);
    connect(title_, &TitleBar::closeClicked, this, &QDialog::reject);

    img2560_ = new SidePicture(this);
    img2560_->setObjectName(QStringLiteral("img_2560"));
    img2560_->setGeometry(0, 56, 720, 754);
    img3840_ = new SidePicture(this);
    img3840_->setObjectName(QStringLiteral("img_3840"));
    img3840_->setGeometry(0, 56, 720, 754);
    auto* label4 = new QLabel(QStringLiteral("欢迎使用Corbane"), this);
    label4->setObjectName(QStringLiteral("Label4"));
    label4->setGeometry(840, 140, 520, 70);

    s_user_ = new QLineEdit(this);
    s_user_->setObjectName(QStringLiteral("s_user"));
    s_user_->setGeometry(840, 240, 520, 56);
    s_user_->setMaxLength(20);
    s_user_->setPlaceholderText(QStringLiteral("请输入用户名"));
    s_user_->setStyleSheet(flatBox());
    connect(s_user_, &QLineEdit::textEdited, this, [this](const QString& t) {
        const QString lower = t.toLower();
        if (lower != t) {
            const int pos = s_user_->cursorPosition();
            s_user_->setText(lower);
            s_user_->setCursorPosition(pos);
        }
    });
    s_user_->installEventFilter(new EnterFilter(s_user_, [this] { s_pwd_->setFocus(); }));

    s_pwd_ = new QLineEdit(this);
    s_pwd_->setObjectName(QStringLiteral("s_pwd"));
    s_pwd_->setGeometry(840, 320, 520, 56);
    s_pwd_->setMaxLength(20);
    s_pwd_->setEchoMode(QLineEdit::Password);
    s_pwd_->setStyleSheet(flatBox(QStringLiteral("lineedit-password-character: 42;")));
    s_pwd_->installEventFilter(new EnterFilter(s_pwd_, [this] { SignIn(); }));

    ck_ispwd_ = new QCheckBox(QStringLiteral("记住用户名和密码"), this);
    ck_ispwd_->setObjectName(QStringLiteral("ck_ispwd"));
    ck_ispwd_->setGeometry(840, 400, 330, 40);

    lab_wmima_ = new LinkLabel(QStringLiteral("忘记密码？"), this);
    lab_wmima_->setObjectName(QStringLiteral("lab_wmima"));
    lab_wmima_->setGeometry(1200, 400, 160, 40);
    lab_wmima_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(lab_wmima_, &LinkLabel::clicked, this, [this] { RunCentred<TF_sys_lost>(session_, this, session_.MainWindow() ? session_.MainWindow() : this); });

    btn_save_ = new QPushButton(QStringLiteral("软件登录"), this);
    btn_save_->setObjectName(QStringLiteral("btn_save"));
    btn_save_->setGeometry(840, 470, 520, 64);
    btn_save_->setStyleSheet(QStringLiteral("QPushButton { background: #2B7CD3; color: white; border-radius: 6px; }"
                                            "QPushButton:disabled { background: #9DB8D8; }"));
    connect(btn_save_, &QPushButton::clicked, this, &Tf_login::SignIn);

    btn_save1_ = new QPushButton(QStringLiteral("新用户注册"), this);
    btn_save1_->setObjectName(QStringLiteral("btn_save1"));
    btn_save1_->setGeometry(840, 550, 520, 56);
    btn_save1_->setStyleSheet(QStringLiteral("QPushButton { background: #F4F4F4; border: 1px solid #B4B4B4; border-radius: 6px; }"
                                             "QPushButton:hover { background: #E8F0FA; }"));
    connect(btn_save1_, &QPushButton::clicked, this, [this] { RunCentred<TF_sys_reg>(session_, this, session_.MainWindow() ? session_.MainWindow() : this); });

    BuildContacts();

    // 1. fonts and the recorded layout
    setFont(UiFont(session_.Sys().FontSize));
    fsize_.ResizeFonts = true;
    fsize_.MinFontSize = 6;
    fsize_.MaxFontSize = 48;
    fsize_.DefFontSize = session_.Sys().FontSize;
    fsize_.CaptureLayout();
    // 2. picture and size by screen width
    if (screenWidth() < 2801) {
        img2560_->show();
        img3840_->hide();
    } else {
        const int w = RoundHalfEven(width() * 1.3);
        resize(w, RoundHalfEven(w * 810.0 / 1440.0));
        img2560_->hide();
        img3840_->show();
    }
    // 3. fit, and the check box takes the user box's font size
    fsize_.ScaleControls();
    ck_ispwd_->setFont(s_user_->font());
    label4->setFont(UiFont(label4->font().pixelSize() + 6));
    s_user_->setFocus();
}

void Tf_login::BuildContacts()
{
    image2_ = new OnDemandPicture(servicePicture, this);
    image2_->setObjectName(QStringLiteral("Image2"));
    image2_->setGeometry(1100, 420, 220, 220);
    image2_->setScaledContents(true);
    image2_->hide();

    auto* image3 = new QLabel(this);
    image3->setObjectName(QStringLiteral("Image3"));
    image3->setGeometry(840, 652, 32, 32);
    image3->setStyleSheet(QStringLiteral("background: #2AAE67; border-radius: 6px;"));
    auto* label5 = new LinkLabel(QStringLiteral("微信客服"), this);
    label5->setObjectName(QStringLiteral("Label5"));
    label5->setGeometry(880, 646, 160, 44);
    connect(label5, &LinkLabel::clicked, this, [this] { image2_->setVisible(!image2_->isVisible()); image2_->raise(); });
    auto* image2Closer = new LinkLabel(QString(), image2_);
    image2Closer->setGeometry(0, 0, 220, 220);
    connect(image2Closer, &LinkLabel::clicked, image2_, &QWidget::hide);

    const QString qq = session_.iniReadString(QStringLiteral("kefu"), QStringLiteral("qq"));
    auto* kLink = new LinkLabel(QStringLiteral("QQ客服：") + qq, this);
    kLink->setObjectName(QStringLiteral("KLinkLabel3"));
    kLink->setGeometry(1060, 646, 300, 44);
    connect(kLink, &LinkLabel::clicked, this, [this] { OpenWebAddress(session_.iniReadString(QStringLiteral("kefu"), QStringLiteral("qqurl"))); });

    auto* label6 = new QLabel(QStringLiteral("我们一直在努力，做简单实用软件！"), this);
    label6->setObjectName(QStringLiteral("Label6"));
    label6->setGeometry(840, 730, 520, 44);
}

void Tf_login::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!filled_) {
        filled_ = true;
        FillRemembered();
        if (QScreen* s = QGuiApplication::primaryScreen())
            move(s->geometry().center() - rect().center());
    }
}

void Tf_login::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    if (!keyringUser_.isEmpty())
        QTimer::singleShot(0, this, [this, user = std::exchange(keyringUser_, QString())] { AskKeyring(user); });
}

void Tf_login::AskKeyring(const QString& user)
{
    // The keyring answers when it can (perhaps after asking the user to unlock it); a password
    // typed meanwhile stays.
    QPointer<QLineEdit> box = s_pwd_;
    Credentials().Load(user, this, [box](const std::optional<QString>& stored) {
        if (box && stored && box->text().isEmpty())
            box->setText(*stored);
    });
}

void Tf_login::FillRemembered()
{
    try {
        if (!session_.iniReadInteger(QString::fromLatin1(ini::Login), QStringLiteral("ispwd"), 0))
            return;
        const QString user = QString::fromUtf8(QByteArray::fromBase64(session_.iniReadString(ini::Login, QStringLiteral("u")).toLatin1()));
        s_user_->setText(user);
        const QString legacy = session_.iniReadString(ini::Login, QStringLiteral("p"));
        if (!legacy.isEmpty()) {
            // Earlier versions kept the password as Base64 of its plain text. Take it once,
            // put it in the keyring, and leave nothing readable behind.
            const QString password = QString::fromUtf8(QByteArray::fromBase64(legacy.toLatin1()));
            Credentials().Save(user, password);
            session_.iniWriteString(ini::Login, QStringLiteral("p"), QString());
            s_pwd_->setText(password);
        } else {
            // Asked once the dialog has been drawn: the keyring's library is loaded on first
            // use, and the dialog should not wait for it.
            keyringUser_ = user;
        }
        ck_ispwd_->setChecked(true);
    } catch (...) {
        // A damaged [login] section leaves the boxes as they are.
    }
}

void Tf_login::SignIn()
{
    if (!btn_save_->isEnabled())
        return;
    const QString user = qtext::trim(s_user_->text());
    const QString pwd = qtext::trim(s_pwd_->text());
    if (user.isEmpty()) {
        msgbox::ShowMessage(QStringLiteral("请输入用户名！"));
        s_user_->setFocus();
        return;
    }
    if (pwd.isEmpty()) {
        msgbox::ShowMessage(QStringLiteral("密码不能为空！"));
        s_pwd_->setFocus();
        return;
    }
    if (qtext::byteLength(user) < 6) {
        msgbox::ShowMessage(QStringLiteral("用户名太短啦，至少要有6位！"));
        s_user_->setFocus();
        return;
    }
    if (qtext::byteLength(pwd) < 6) {
        msgbox::ShowMessage(QStringLiteral("密码，太短啦，至少要有6位！"));
        s_pwd_->setFocus();
        return;
    }
    session_.Sys().Password = pwd;
    btn_save_->setEnabled(false);
    const QStringList params{
        QStringLiteral("s=wkuser.login"),
        QStringLiteral("ver=5"),
        QStringLiteral("u=") + s_user_->text(),
        QStringLiteral("p=") + QString::fromLatin1(digest::md5Hex(s_pwd_->text().toUtf8().toStdString())),
        QStringLiteral("t=") + ApiTimeStamp(),
    };
    session_.Request(params, this, [this](const QString& r) { LoginResult(r); });
}

void Tf_login::LoginResult(const QString& reply)
{
    raise();
    activateWindow();
    btn_save_->setEnabled(true);
    try {
        const auto reply_ = ReadReplyOrThrow(reply);
        if (!reply_)
            return;
        const Json& data = *reply_;
        const QString sname = JsonText(data.at("sname"));
        const QString suser = JsonText(data.at("suser"));
        const QString token = JsonText(data.at("token"));
        const QString vermsg = JsonText(data.at("svermsg"));
        const QString xdate = JsonText(data.at("xdate"));
        const QString email = JsonText(data.at("email"));
        const QString sauth = JsonText(data.at("sauth"));
        session_.Sys().SName = sname;
        session_.Sys().SUser = suser;
        session_.Sys().Token = token;
        session_.Sys().VerMsg = vermsg;
        session_.Sys().ServerDate = xdate;
        session_.Sys().Email = email;
        session_.Sys().SetRightsText(sauth);
        if (formats::formatDateTime(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd")) != session_.Sys().ServerDate)
            msgbox::ShowMessage(QStringLiteral("您的电脑日期不准确，请尽快调整电脑日期！"));
        Remember();
        accept();
    } catch (const std::exception& e) {
        msgbox::ShowMessage(QStringLiteral("用户登陆异常，有问题请联系客服") + QLatin1Char('\n') + errorKind(e)
                            + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void Tf_login::Remember()
{
    const QString user = s_user_->text();
    if (ck_ispwd_->isChecked()) {
        session_.iniWriteString(ini::Login, QStringLiteral("ispwd"), QStringLiteral("1"));
        session_.iniWriteString(ini::Login, QStringLiteral("u"), QString::fromLatin1(user.toUtf8().toBase64()));
        Credentials().Save(user, s_pwd_->text());
        session_.iniWriteString(ini::Login, QStringLiteral("p"), QString());
    } else {
        session_.iniWriteString(ini::Login, QStringLiteral("ispwd"), QStringLiteral("0"));
        session_.iniWriteString(ini::Login, QStringLiteral("p"), QString());
        Credentials().Remove(user);
    }
}

bool ShowLogin(Tf_data& session)
{
    Tf_login dialog(session, nullptr);
    return dialog.exec() == QDialog::Accepted;
}
