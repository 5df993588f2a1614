/*
 * Builds the frameless main window. Its title bar, left panel, page bar, page area PnlMain_, clock
 * bar and size grip are placed at fixed coordinates of a 1440 x 810 design. fsize_ then captures
 * that layout, and ApplyScale sizes the window to the saved or screen-derived scale, rescaling the
 * controls; later resizes rescale them again. Pages replace one another inside PnlMain_ through
 * ShowPage, and dialogs come from the shell registry or are opened directly. The window registers
 * itself with the session, which also holds the scale and the window metrics that other code
 * reads.
 */
#include "core/shell/mainwindow.h"
#include "core/data.h"
#include "core/formats.h"
#include "core/msgbox.h"
#include "core/shell/calculator.h"
#include "core/shell/icons.h"
#include "core/shell/mobiledialog.h"
#include "core/shell/modal.h"
#include "core/shell/screenarea.h"
#include "core/shell/settingsdialog.h"
#include "core/shell/updateprompt.h"
#include "core/shell/welcomepage.h"
#include "core/ui/linklabel.h"
#include "core/ui/sidebar.h"
#include "core/ui/sizegrip.h"
#include "core/ui/titlebar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kDesignedWidth = 1440;
constexpr int kDesignedHeight = 810;
constexpr double kZoomStep = 0.1;
constexpr int kZoomMaxWidth = 3800;
constexpr int kZoomMinWidth = 1480;
constexpr int kClockMs = 30000;
constexpr double kNoScaleSaved = 999;
constexpr double kMinScale = 0.5;

const QString kCaptionWelcome = QStringLiteral("我的主页");

QWidget* panel(const char* name, const QRect& r, const QString& style, QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    w->setGeometry(r);
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(QLatin1String(name), style));
    return w;
}

QToolButton* toolButton(const char* name, const QRect& r, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(r);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TF_main::TF_main(Tf_data& session, QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), session_(session)
{
    setObjectName(QStringLiteral("F_main"));
    setWindowTitle(QStringLiteral("Corbane"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#F_main { background: white; }"));
    // The design size is also the minimum, so ApplyScale can never make the window smaller than
    // 1440 x 810.
    setMinimumSize(kDesignedWidth, kDesignedHeight);
    resize(kDesignedWidth, kDesignedHeight);
    const int fontSize = session_.Sys().FontSize;
    setFont(UiFont(fontSize));

    BuildTitleBar();
    BuildLeftPanel();
    BuildPageBar();

    PnlMain_ = new QWidget(this);
    PnlMain_->setObjectName(QStringLiteral("PnlMain"));
    PnlMain_->setGeometry(220, 106, 1220, 664);
    // Lets eventFilter keep the current page filling the area whenever the area is resized.
    PnlMain_->installEventFilter(this);

    QWidget* bottom = panel("pnl_bottom", QRect(220, 770, 1220, 40),
                            QStringLiteral("background: #F3F7FC; border-top: 1px solid #DDE4EE;"), this);
    lab_time_ = new QLabel(bottom);
    lab_time_->setObjectName(QStringLiteral("lab_time"));
    lab_time_->setGeometry(14, 0, 800, 40);
    lab_time_->setStyleSheet(QStringLiteral("color: #5A6675;"));

    Image4_ = new SizeGrip(this);
    Image4_->setGeometry(1416, 786, 24, 24);
    Image4_->raise();

    Timer1_.setObjectName(QStringLiteral("Timer1"));
    Timer1_.setParent(this);
    Timer1_.setInterval(kClockMs);
    // Refreshes the clock every 30 seconds; the text shows minutes only.
    connect(&Timer1_, &QTimer::timeout, this, [this] { lab_time_->setText(ClockText()); });
    Timer1_.start();

    fsize_.DefFontSize = fontSize;
    fsize_.ResizeFonts = true;
    fsize_.MinFontSize = 6;
    fsize_.MaxFontSize = 60;
    // The layout is captured only after every child exists. resizeEvent skips scaling until then,
    // so the resize made earlier in the constructor rescales nothing.
    fsize_.CaptureLayout();
    ApplyScale();
    const shell::ScreenArea screen = shell::ScreenAreaOf(this);
    QRect r = frameGeometry();
    // Centres the window on the whole screen.
    r.moveCenter(screen.full.center());
    move(r.topLeft());
    session_.SetMainWindow(this);
    lab_time_->setText(ClockText());
}

// Clears the session's pointer only if it still names this window, so a window registered later is
// left alone.
TF_main::~TF_main()
{
    if (session_.MainWindow() == this)
        session_.SetMainWindow(nullptr);
}

void TF_main::BuildTitleBar()
{
    title_ = new TitleBar(QStringLiteral("Corbane"), this);
    title_->setGeometry(0, 0, kDesignedWidth, 56);
    connect(title_, &TitleBar::closeClicked, this, &QWidget::close);

    const QString style = QStringLiteral("QToolButton { color: white; border: none; background: transparent; }"
                                         " QToolButton:hover { background: rgba(255, 255, 255, 50); }");
    QToolButton* settings = toolButton("SpeedButton1", QRect(1160, 0, 56, 56), title_);
    settings->setText(QStringLiteral("字"));
    settings->setStyleSheet(style);
    connect(settings, &QToolButton::clicked, this, &TF_main::OpenSettings);

    btn_max_ = toolButton("btn_max", QRect(1216, 0, 56, 56), title_);
    btn_max_->setText(QStringLiteral("大"));
    btn_max_->setStyleSheet(style);
    pop_max_ = new QMenu(this);
    pop_max_->setObjectName(QStringLiteral("pop_max"));
    QAction* bigger = pop_max_->addAction(QStringLiteral("放大一些"));
    bigger->setObjectName(QStringLiteral("mi_bigger"));
    connect(bigger, &QAction::triggered, this, [this] { Zoom(kZoomStep); });
    QAction* smaller = pop_max_->addAction(QStringLiteral("缩小一些"));
    smaller->setObjectName(QStringLiteral("mi_smaller"));
    connect(smaller, &QAction::triggered, this, [this] { Zoom(-kZoomStep); });
    // The menu font is set on each opening, because the settings dialog can change the font size.
    connect(btn_max_, &QToolButton::clicked, this, [this] {
        pop_max_->setFont(UiFont(session_.Sys().FontSize));
        pop_max_->popup(btn_max_->mapToGlobal(QPoint(0, btn_max_->height())));
    });

    QToolButton* mini = toolButton("fmini", QRect(1272, 0, 56, 56), title_);
    mini->setText(QStringLiteral("—"));
    mini->setStyleSheet(style);
    connect(mini, &QToolButton::clicked, this, &QWidget::showMinimized);

    QToolButton* max = toolButton("fmax", QRect(1328, 0, 56, 56), title_);
    max->setText(QStringLiteral("□"));
    max->setStyleSheet(style);
    connect(max, &QToolButton::clicked, this, &TF_main::ToggleMaximised);
}

void TF_main::BuildLeftPanel()
{
    QWidget* left = panel("pnl_left", QRect(0, 56, 220, 754),
                          QStringLiteral("background: #F3F7FC; border-right: 1px solid #DDE4EE;"), this);
    bar_left_ = new SideBar(QStringLiteral("系统设置"), left);
    bar_left_->setObjectName(QStringLiteral("bar_left"));
    const int fontSize = session_.Sys().FontSize;
    bar_left_->SetMetrics(fontSize + 6, UiFont(fontSize));
    // Room for the header and the five items at their text's height, and a little more, as the
    // rows round differently at other scales; what follows stands below it.
    const int barHeight = 6 * bar_left_->ItemHeight() + 8;
    // Shifts everything below the side bar by however much its height differs from 204: an item
    // height of 34 gives 212, so everything moves down 8.
    const int below = barHeight - 204;
    bar_left_->setGeometry(0, 0, 219, barHeight);
    bar_left_->AddItem(QStringLiteral("子用户管理"), QStringLiteral("item_son"));
    bar_left_->AddItem(QStringLiteral("密码修改"), QStringLiteral("item_pwd"));
    bar_left_->AddItem(QStringLiteral("手机版下载"), QStringLiteral("item_shouji"));
    bar_left_->AddItem(QStringLiteral("软件升级"), QStringLiteral("item_up"));
    bar_left_->AddItem(QStringLiteral("客服中心"), QStringLiteral("item_kefu"));
    // Shown on sign-in to administrators only; each item checks the right again when used.
    bar_left_->SetItemVisible(ItemSubUsers, false);
    bar_left_->SetItemVisible(ItemPassword, false);
    connect(bar_left_, &SideBar::itemClicked, this, &TF_main::BarItemClicked);

    lab_fname_ = new QLabel(left);
    lab_fname_->setObjectName(QStringLiteral("lab_fname"));
    lab_fname_->setGeometry(16, 216 + below, 196, 38);
    lab_fname_->setStyleSheet(QStringLiteral("color: #1E3A5F;"));
    lab_fuser_ = new QLabel(left);
    lab_fuser_->setObjectName(QStringLiteral("lab_fuser"));
    lab_fuser_->setGeometry(16, 256 + below, 196, 38);
    lab_fuser_->setStyleSheet(QStringLiteral("color: #6B7A8C;"));

    QWidget* kaidan = panel("pnl_kaidan", QRect(16, 316 + below, 188, 236),
                            QStringLiteral("background: white; border: 1px solid #DDE4EE; border-radius: 6px;"), left);
    auto* header = new QLabel(QStringLiteral("开单中心"), kaidan);
    header->setObjectName(QStringLiteral("lab_kdzx"));
    header->setGeometry(1, 1, 186, 44);
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(QStringLiteral("color: white; background: #2B7CD3; border: none;"
                                         " border-top-left-radius: 6px; border-top-right-radius: 6px;"));
    // The picture and its caption both open the module home page.
    QToolButton* picture = toolButton("btn_kaidan", QRect(39, 56, 110, 110), kaidan);
    picture->setIcon(shell::GlyphIcon(shell::Glyph::Document, QColor(0x2B, 0x7C, 0xD3)));
    picture->setIconSize(QSize(96, 96));
    picture->setCursor(Qt::PointingHandCursor);
    picture->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(picture, &QToolButton::clicked, this, &TF_main::OpenModuleHome);
    auto* caption = new LinkLabel(QStringLiteral("开单"), kaidan);
    caption->setObjectName(QStringLiteral("Label1"));
    caption->setGeometry(1, 174, 186, 48);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("color: #2B7CD3; border: none;"));
    connect(caption, &LinkLabel::clicked, this, &TF_main::OpenModuleHome);
}

void TF_main::BuildPageBar()
{
    QWidget* bar = panel("pnl_top", QRect(220, 56, 1220, 50),
                         QStringLiteral("background: white; border-bottom: 1px solid #DDE4EE;"), this);
    auto* picture = new QLabel(bar);
    picture->setObjectName(QStringLiteral("img_title"));
    picture->setGeometry(14, 9, 32, 32);
    picture->setScaledContents(true);
    picture->setPixmap(shell::GlyphIcon(shell::Glyph::PageTitle, QColor(0x2B, 0x7C, 0xD3)).pixmap(128, 128));
    picture->setStyleSheet(QStringLiteral("border: none;"));
    MakeWindowDragHandle(picture);

    lab_title_ = new QLabel(kCaptionWelcome, bar);
    lab_title_->setObjectName(QStringLiteral("lab_title"));
    lab_title_->setGeometry(56, 1, 700, 48);
    lab_title_->setStyleSheet(QStringLiteral("color: #1E3A5F; border: none;"));

    struct Tool {
        const char* name;
        shell::Glyph glyph;
        QString hint;
        void (TF_main::*action)();
    };
    const Tool tools[] = {
        {"btn_index", shell::Glyph::Home, QStringLiteral("主页"), &TF_main::ShowWelcomePage},
        {"btn_jsq", shell::Glyph::Calculator, QStringLiteral("计算器"), &TF_main::OpenCalculator},
        {"btn_people", shell::Glyph::People, QStringLiteral("子用户管理"), &TF_main::OpenSubUsers},
        {"btn_pwd", shell::Glyph::Key, QStringLiteral("管理员密码修改"), &TF_main::OpenPasswordChange},
        {"SpeedButton7", shell::Glyph::Service, QStringLiteral("在线客服"), &TF_main::OpenCustomerService},
    };
    // Five 48-wide buttons placed 54 apart from x = 940 end at 1210, inside the 1220-wide bar.
    int x = 940;
    for (const Tool& t : tools) {
        QToolButton* b = toolButton(t.name, QRect(x, 3, 48, 44), bar);
        b->setIcon(shell::GlyphIcon(t.glyph, QColor(0x3A, 0x4B, 0x60)));
        b->setIconSize(QSize(34, 34));
        b->setToolTip(t.hint);
        b->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"
                                        " QToolButton:hover { background: #E8F1FB; border-radius: 4px; }"));
        connect(b, &QToolButton::clicked, this, t.action);
        x += 54;
    }
}

QString TF_main::ClockText()
{
    return QStringLiteral("电脑时间:") + formats::formatDateTime(QDateTime::currentDateTime(), QStringLiteral("yyyy-MM-dd HH:mm"))
        + QLatin1Char(' ');
}

// The default kNoScaleSaved marks a missing setting. A non-finite or non-positive value is treated
// the same way and replaced by the screen width / 2560, so a 1920-wide screen gives 0.75. The
// result is clamped to 0.5 .. 3800 / 1440 (about 2.64).
double TF_main::ScaleSetting(const Tf_data& session, const QWidget* window)
{
    const double bei = session.iniReadFloat(ini::MySet, QStringLiteral("bei"), kNoScaleSaved);
    double scale = bei;
    if (bei == kNoScaleSaved || !std::isfinite(bei) || bei <= 0)
        scale = shell::ScreenAreaOf(window).full.width() / 2560.0;
    // A hand-edited settings file cannot make the windows absurdly small or large.
    return std::clamp(scale, kMinScale, double(kZoomMaxWidth) / kDesignedWidth);
}

void TF_main::ApplyScale()
{
    session_.SetUiScale(ScaleSetting(session_, this));
    // The height follows the width that the window really took, which its minimum may hold up.
    const int width = qMax(RoundHalfEven(session_.UiScale() * kDesignedWidth), minimumWidth());
    resize(width, RoundHalfEven(width * double(kDesignedHeight) / kDesignedWidth));
    fsize_.ScaleControls();
    // Publishes the window and page sizes for other code; ToggleMaximised restores to these.
    WindowMetrics& m = session_.Metrics();
    m.mainWidth = this->width();
    m.mainHeight = this->height();
    m.pageWidth = PnlMain_->width();
    m.pageHeight = PnlMain_->height();
}

void TF_main::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Resizes that arrive before the layout is captured are ignored.
    if (!fsize_.Captured())
        return;
    fsize_.ScaleControls();
    session_.Metrics().pageWidth = PnlMain_->width();
    session_.Metrics().pageHeight = PnlMain_->height();
}

void TF_main::HighlightBarItem(int index) { bar_left_->SetChecked(index); }

void TF_main::BarItemClicked(int index)
{
    HighlightBarItem(index);
    switch (index) {
    case ItemSubUsers: OpenSubUsers(); break;
    case ItemPassword: OpenPasswordChange(); break;
    case ItemMobile: OpenMobileDialog(); break;
    case ItemUpdate: UpdateLink(); break;
    case ItemService: OpenCustomerService(); break;
    default: break;
    }
}

// Resetting the window flags makes a page created as a top-level window a child of the page area,
// where it fills the area.
void TF_main::PlacePage(QWidget* page)
{
    page->setParent(PnlMain_);
    page->setWindowFlags(Qt::Widget);
    page->setGeometry(PnlMain_->rect());
    page_ = page;
    page->setVisible(true);
    page->show();
}

void TF_main::ShowPage(const shell::PageFactory& factory, const QString& caption)
{
    // A throwing factory is reported in a message box. By then the old page is already gone and
    // the caption already changed, so the area stays empty.
    try {
        // The page replaced may be the one whose handler asked for the new page: it goes only
        // once control is back in the event loop, whoever asked.
        if (QWidget* old = page_.data()) {
            page_ = nullptr;
            old->hide();
            old->deleteLater();
        }
        lab_title_->setText(caption);
        // An empty factory, or one returning null, leaves the area empty under the new caption.
        if (QWidget* page = factory ? factory(session_, PnlMain_) : nullptr)
            PlacePage(page);
    } catch (const std::exception& e) {
        msgbox::ShowMessage(QStringLiteral("捕获到异常2: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        msgbox::ShowMessage(QStringLiteral("捕获到异常2: "));
    }
}

void TF_main::ShowPageByIndex(int index, const QString& caption)
{
    // An index with no registered page does nothing, and the current page stays.
    if (const shell::PageFactory factory = shell::PageAt(index))
        ShowPage(factory, caption);
}

void TF_main::ShowWelcomePage()
{
    ShowPage([](Tf_data& session, QWidget* parent) { return new TF_welcom(session, parent); }, kCaptionWelcome);
}

void TF_main::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // showEvent also fires when the window comes back from being minimised; shown_ limits the
    // first-show work to once.
    if (shown_)
        return;
    shown_ = true;
    FirstShow();
}

void TF_main::FirstShow()
{
    lab_fname_->setText(session_.Sys().SName);
    lab_fuser_->setText(session_.Sys().SUser);
    lab_time_->setText(ClockText());
    ShowWelcomePage();
    auto adminItems = [this] {
        if (session_.Sys().IsAdmin()) {
            bar_left_->SetItemVisible(ItemSubUsers, true);
            bar_left_->SetItemVisible(ItemPassword, true);
        }
    };
    // The update prompt is offered when VerMsg is anything other than "0". The administrator items
    // appear only after ShowUpdatePrompt returns.
    if (session_.Sys().VerMsg != QLatin1String("0")) {
        // Offered once the window is up and the event loop runs, not from inside its showing.
        QTimer::singleShot(0, this, [this, adminItems] {
            ShowUpdatePrompt(false);
            adminItems();
        });
    } else {
        adminItems();
    }
}

void TF_main::ShowUpdatePrompt(bool forced)
{
    TF_up prompt(session_, this);
    if (forced)
        prompt.SetConfirmCaption(TF_up::ForcedCaption());
    shell::ExecDialog(&prompt);
}

// Clicks are counted for the life of the window. With VerMsg at "0", clicks 1 to 3 only report the
// latest version. The fourth click replaces VerMsg and opens the forced prompt, and every later
// click opens it again. If VerMsg was not "0" to begin with, clicks 1 to 3 open the normal prompt.
void TF_main::UpdateLink()
{
    ++updateClicks_;
    if (session_.Sys().VerMsg == QLatin1String("0")) {
        if (updateClicks_ <= 3) {
            msgbox::ShowMessage(QStringLiteral("已是最新版本，无须升级"));
            return;
        }
        msgbox::ShowMessage(QStringLiteral("你可以强制升级，修复软件出现的异常！"));
        session_.Sys().VerMsg = QStringLiteral("点击下面[立即强制升级修复]，可以修复软件安装异常带来的问题");
    }
    ShowUpdatePrompt(updateClicks_ > 3);
}

// Trace from scale 1.0: adding 0.1 asks for 1584 and is accepted. Growing stops past 3800 wide.
// Shrinking is refused below 1480, so going from 1.1 to 1.0 (1440) is refused.
void TF_main::Zoom(double step)
{
    const double x = session_.UiScale() + step;
    const int width = RoundHalfEven(x * kDesignedWidth);
    if (step > 0 ? width > kZoomMaxWidth : width < kZoomMinWidth)
        return;
    session_.SetUiScale(x);
    // Saved before ApplyScale because ApplyScale rereads the scale from the settings file through
    // ScaleSetting.
    session_.iniWriteFloat(ini::MySet, QStringLiteral("bei"), x);
    ApplyScale();
    // The welcome page is rebuilt at the new size, replacing whatever page was showing.
    ShowWelcomePage();
}

// The dialog may change the font size or the scale, so both are applied again afterwards and the
// welcome page is rebuilt.
void TF_main::OpenSettings()
{
    TF_sys_set dialog(session_);
    shell::CentreOn(&dialog, this);
    shell::ExecDialog(&dialog);
    setFont(UiFont(session_.Sys().FontSize));
    ApplyScale();
    ShowWelcomePage();
}

// Non-administrators get a message; with no registered opener, nothing happens.
void TF_main::OpenSubUsers()
{
    if (!session_.Sys().IsAdmin()) {
        msgbox::ShowMessage(QStringLiteral("【该功能仅限管理员操作】，请联系您的账本管理员。"));
        return;
    }
    if (const shell::DialogOpener open = shell::DialogAt(shell::ShellDialog::SubUsers))
        open(session_, this);
}

void TF_main::OpenPasswordChange()
{
    if (!session_.Sys().IsAdmin()) {
        msgbox::ShowMessage(QStringLiteral("【该功能仅限管理员操作】，请联系您的账本管理员帮你修改密码。"));
        return;
    }
    if (const shell::DialogOpener open = shell::DialogAt(shell::ShellDialog::PasswordChange))
        open(session_, this);
}

void TF_main::OpenCustomerService()
{
    if (const shell::DialogOpener open = shell::DialogAt(shell::ShellDialog::CustomerService))
        open(session_, this);
}

void TF_main::OpenMobileDialog()
{
    TF_oshouji dialog(session_, this);
    shell::ExecDialog(&dialog);
}

void TF_main::OpenCalculator()
{
    TCalculatorDialog dialog(session_, this);
    shell::ExecDialog(&dialog);
}

void TF_main::OpenModuleHome()
{
    if (const shell::PageFactory factory = shell::PageAt(shell::PageModuleHome))
        ShowPage(factory, QStringLiteral("开单"));
}

// A window already as wide as the screen is restored to the size last set by ApplyScale and
// centred. Otherwise it fills the screen minus the height outside the available area: a full
// height of 1080 with 1040 available gives a height of 1040.
void TF_main::ToggleMaximised()
{
    const shell::ScreenArea screen = shell::ScreenAreaOf(this);
    if (width() == screen.full.width()) {
        if (screen.full.width() < kDesignedWidth)
            resize(screen.full.width(), screen.full.height() - 50);
        else
            resize(session_.Metrics().mainWidth, session_.Metrics().mainHeight);
        QRect r = frameGeometry();
        r.moveCenter(screen.full.center());
        move(r.topLeft());
    } else {
        const int taskBar = screen.full.height() - screen.available.height();
        setGeometry(screen.full.left(), screen.full.top(), screen.full.width(), screen.full.height() - taskBar);
    }
}

// Closing the main window ends the application.
void TF_main::closeEvent(QCloseEvent* e)
{
    if (session_.MainWindow() == this)
        session_.SetMainWindow(nullptr);
    QWidget::closeEvent(e);
    QCoreApplication::quit();
}

// Keeps the current page filling the page area when ScaleControls or a resize changes the area's
// size.
bool TF_main::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == PnlMain_ && e->type() == QEvent::Resize) {
        if (page_)
            page_->setGeometry(PnlMain_->rect());
    }
    return QWidget::eventFilter(watched, e);
}
