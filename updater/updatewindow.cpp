/*
 * Builds the updater's fixed-size borderless window and turns the UpdateJob's signals into what
 * the user sees. A click on the download button starts one job with the address resolved from the
 * settings file or the given one, and the button stays disabled until the job's finished signal
 * arrives. Progress moves the bar, which becomes a busy bar while the size is unknown. A failed
 * result is logged, every result is shown in a message box chosen by its outcome, and then the
 * button is enabled again and downloadEnded is emitted.
 */
#include "updatewindow.h"

#include "core/msgbox.h"
#include "core/ui/formresizer.h"
#include "core/ui/titlebar.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include <climits>

namespace {

// The picture of the title bar: a blue band the whole width of the window.
QPixmap TitlePicture(QSize size)
{
    // The gradient runs across the full width and fillRect covers the whole pixmap, so none of its
    // uninitialised content shows.
    QPixmap pm(size);
    QPainter p(&pm);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(0x1E, 0x6F, 0xD9));
    g.setColorAt(1, QColor(0x4F, 0xA8, 0xF0));
    p.fillRect(pm.rect(), g);
    return pm;
}

// The label is a child of `parent`, which owns and deletes it; the caller adds colours or style
// afterwards.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& r, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(r);
    l->setFont(font);
    return l;
}

} // namespace

// The job is built from the member appDir_, not the moved-from parameter; this holds only because
// appDir_ is declared before job_ in the class. The job's parent is the window, so it is deleted
// with it.
Tf_update::Tf_update(QString appDir, QString downloadUrl, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      appDir_(std::move(appDir)),
      downloadUrl_(std::move(downloadUrl)),
      job_(new tarnhold::UpdateJob(appDir_, this))
{
    setObjectName(QStringLiteral("f_update"));
    setWindowTitle(QStringLiteral("H627收支记账软件在线升级"));
    setFixedSize(DesignedSize());
    setFont(UiFont(16));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Title bar: picture and caption both move the window.
    img_title_ = new QLabel(this);
    img_title_->setObjectName(QStringLiteral("img_title"));
    img_title_->setGeometry(0, 0, 761, 56);
    // The pixmap takes the label's size, so setGeometry must come first; an unsized label would
    // get a picture that does not fill the bar.
    img_title_->setPixmap(TitlePicture(img_title_->size()));
    MakeWindowDragHandle(img_title_);
    l_title_ = MakeLabel(this, "l_title", QStringLiteral("Corbane在线升级工具"), QRect(20, 0, 600, 56), UiFont(22, true));
    l_title_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    MakeWindowDragHandle(l_title_);
    cySkinButton1_ = new QToolButton(this);
    cySkinButton1_->setObjectName(QStringLiteral("cySkinButton1"));
    cySkinButton1_->setGeometry(705, 0, 56, 56);
    cySkinButton1_->setText(QStringLiteral("✕"));
    cySkinButton1_->setFont(UiFont(22));
    cySkinButton1_->setAutoRaise(true);
    cySkinButton1_->setStyleSheet(
        QStringLiteral("QToolButton { color: white; border: none; background: transparent; } QToolButton:hover { background: #E81123; }"));
    connect(cySkinButton1_, &QToolButton::clicked, this, &QWidget::close);

    Label1_ = MakeLabel(this, "Label1", QStringLiteral("升级说明："), QRect(48, 86, 300, 30), UiFont(18, true));
    const QFont red = UiFont(20, true);
    lbl1_ = MakeLabel(this, "lbl1", QStringLiteral("请确认Corbane已关闭，点击下面的【下载升级文件】"), QRect(48, 132, 680, 34), red);
    lbl2_ = MakeLabel(this, "lbl2", QStringLiteral("按钮进行升级，升级成功后，关闭本窗口。"), QRect(48, 172, 680, 34), red);
    for (QLabel* l : {lbl1_, lbl2_})
        l->setStyleSheet(QStringLiteral("color: #E00000;"));

    Label2_ = MakeLabel(this, "Label2", QStringLiteral("当前下载进度："), QRect(48, 238, 300, 30), UiFont(18));
    ProgressBar1_ = new QProgressBar(this);
    ProgressBar1_->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1_->setGeometry(48, 276, 665, 32);
    ProgressBar1_->setRange(0, 100);
    ProgressBar1_->setValue(0);

    Button2_ = new QPushButton(QStringLiteral("下载升级文件"), this);
    Button2_->setObjectName(QStringLiteral("Button2"));
    Button2_->setGeometry(170, 360, 200, 52);
    Button2_->setFont(UiFont(18));
    connect(Button2_, &QPushButton::clicked, this, &Tf_update::Button2Click);
    Button3_ = new QPushButton(QStringLiteral("关闭"), this);
    Button3_->setObjectName(QStringLiteral("Button3"));
    Button3_->setGeometry(391, 360, 200, 52);
    Button3_->setFont(UiFont(18));
    connect(Button3_, &QPushButton::clicked, this, &QWidget::close);

    StatusBar1_ = new QStatusBar(this);
    StatusBar1_->setObjectName(QStringLiteral("StatusBar1"));
    // Placed by hand: y 469 plus height 29 ends at 498, and x 1 with width 759 ends at 760,
    // leaving the outer pixel of the 761 by 499 window free for the edge paintEvent draws.
    StatusBar1_->setGeometry(1, 469, 759, 29);
    StatusBar1_->setSizeGripEnabled(false);
    StatusBar1_->setFont(UiFont(15));
    StatusBar1_->setStyleSheet(QStringLiteral("QStatusBar { background: #F0F0F0; border-top: 1px solid #C8C8C8; }"));
    StatusBar1_->showMessage(tarnhold::text::Ready());

    connect(job_, &tarnhold::UpdateJob::progress, this, &Tf_update::OnProgress);
    connect(job_, &tarnhold::UpdateJob::finished, this, &Tf_update::OnFinished);
}

void Tf_update::paintEvent(QPaintEvent*)
{
    // A borderless window still needs an edge against a white desktop.
    QPainter p(this);
    p.setPen(QColor(0x9D, 0xB3, 0xCC));
    // The rectangle is shrunk by one because a one-pixel pen on rect() would put its right and
    // bottom lines outside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void Tf_update::Button2Click()
{
    // The button is already disabled while a job runs; this keeps a second start away in any case.
    if (job_->running())
        return;
    StatusBar1_->showMessage(tarnhold::text::Downloading());
    Button2_->setEnabled(false);
    // The settings file is read on every click, so a changed durl takes effect on the next
    // download.
    job_->start(tarnhold::AddressForDownload(appDir_, downloadUrl_));
}

void Tf_update::OnProgress(qint64 received, qint64 total)
{
    if (total < 0) {
        ProgressBar1_->setRange(0, 0);  // size unknown: a busy bar
        return;
    }
    // QProgressBar takes int, so a size of 3000000000 bytes is clamped to 2147483647 and received
    // to the same limit.
    const int max = static_cast<int>(std::min<qint64>(total, INT_MAX));
    // Setting the range only when it changes also leaves busy mode once a size is known.
    if (ProgressBar1_->maximum() != max || ProgressBar1_->minimum() != 0)
        ProgressBar1_->setRange(0, max);
    ProgressBar1_->setValue(static_cast<int>(std::min<qint64>(received, max)));
}

void Tf_update::OnFinished(const tarnhold::Result& result)
{
    using tarnhold::Outcome;
    namespace text = tarnhold::text;
    if (result.outcome != Outcome::Installed)
        qWarning("tarnhold: update failed: %s", qPrintable(result.detail));
    // A busy bar left running would look like work still going on.
    if (ProgressBar1_->maximum() == 0) {
        ProgressBar1_->setRange(0, 100);
        ProgressBar1_->setValue(result.outcome == Outcome::Installed ? 100 : 0);
    }
    switch (result.outcome) {
    case Outcome::Installed:
        msgbox::Show(text::Success(), msgbox::Kind::Info, this);
        break;
    case Outcome::NetworkFailure:
        // For outcomes where nothing was installed, the bar goes back to 0 before the message.
        ProgressBar1_->setValue(0);
        msgbox::Show(text::NetworkError(), msgbox::Kind::Info, this);
        msgbox::Show(text::ConnectionError(), msgbox::Kind::Info, this);
        break;
    case Outcome::BadDownload:
        msgbox::Show(text::BadDownload(), msgbox::Kind::Info, this);
        break;
    case Outcome::Busy:
        ProgressBar1_->setValue(0);
        msgbox::Show(text::Busy(), msgbox::Kind::Warning, this);
        break;
    case Outcome::FolderClosed:
        ProgressBar1_->setValue(0);
        msgbox::Show(text::FolderNotWritable().arg(QDir::toNativeSeparators(result.path)), msgbox::Kind::Warning, this);
        break;
    case Outcome::NameTaken:
        ProgressBar1_->setValue(0);
        msgbox::Show(text::NameTaken().arg(QDir::toNativeSeparators(result.path)), msgbox::Kind::Warning, this);
        break;
    case Outcome::ReplaceFailed:
        msgbox::Show(text::ReplaceFailed(), msgbox::Kind::Warning, this);
        break;
    }
    // The button comes back only after the message boxes close, and listeners hear of the outcome
    // last.
    Button2_->setEnabled(true);
    emit downloadEnded(result.outcome);
}
