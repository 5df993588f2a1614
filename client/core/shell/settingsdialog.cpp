/*
 * Builds the common-settings dialog from two spin boxes and two drop-downs at fixed design
 * coordinates. Each showing fills them from the session's Sys() record. The save button writes
 * them back, first into the record, then as four [myset] keys in the settings file, and reports
 * whether every key was written. The success message says the values take effect only after the
 * program is opened again.
 */
#include "core/shell/settingsdialog.h"
#include "core/data.h"
#include "core/msgbox.h"
#include "core/qtext.h"
#include "core/ui/titlebar.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {
// Returns the label so a caller can go on styling it, as the note at the bottom does.
QLabel* caption(const QString& text, const char* name, const QRect& r, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    return l;
}
} // namespace

TF_sys_set::TF_sys_set(Tf_data& session, QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), session_(session)
{
    setObjectName(QStringLiteral("F_sys_set"));
    setWindowTitle(QStringLiteral("系统常用设置"));
    setStyleSheet(QStringLiteral("TF_sys_set { background: white; border: 1px solid #9DB3CC; }"));
    const QSize designed(468, 521);
    resize(designed);

    title_ = new TitleBar(QStringLiteral("系统常用设置"), this);
    title_->setGeometry(0, 0, 468, 50);
    connect(title_, &TitleBar::closeClicked, this, &QDialog::reject);

    caption(QStringLiteral("界面字体大小设置："), "Label1", QRect(20, 62, 270, 38), this);
    Spin_fontsize_ = new QSpinBox(this);
    Spin_fontsize_->setObjectName(QStringLiteral("Spin_fontsize"));
    // The values set here are overwritten by FillFromSession on each show. QSpinBox clamps, so a
    // stored font size of 120 shows as 100.
    Spin_fontsize_->setRange(8, 100);
    Spin_fontsize_->setValue(28);
    Spin_fontsize_->setGeometry(298, 62, 150, 38);

    caption(QStringLiteral("表格分页显示条数："), "Label2", QRect(20, 108, 270, 38), this);
    Spin_perpage_ = new QSpinBox(this);
    Spin_perpage_->setObjectName(QStringLiteral("Spin_perpage"));
    Spin_perpage_->setRange(10, 99);
    Spin_perpage_->setValue(20);
    Spin_perpage_->setGeometry(298, 108, 150, 38);

    caption(QStringLiteral("表格显示记账排序："), "Label3", QRect(20, 154, 428, 34), this);
    box_sort_ = new QComboBox(this);
    box_sort_->setObjectName(QStringLiteral("box_sort"));
    // The index itself is stored as SortOrder, so this item order is the meaning of the stored
    // numbers: 0 is newest first.
    box_sort_->addItems({QStringLiteral("按日期倒序显示记账"), QStringLiteral("按日期正序显示记账")});
    box_sort_->setGeometry(20, 190, 428, 38);

    caption(QStringLiteral("默认查询显示："), "Label4", QRect(20, 236, 428, 34), this);
    box_dateset_ = new QComboBox(this);
    box_dateset_->setObjectName(QStringLiteral("box_dateset"));
    // DateSet is likewise the index into this list, 0 to 3.
    box_dateset_->addItems({QStringLiteral("最近10天的记账"), QStringLiteral("最近30天的记账"),
                            QStringLiteral("当前本日的记账"), QStringLiteral("当前本月的记账")});
    box_dateset_->setGeometry(20, 272, 428, 38);

    auto* save = new QPushButton(QStringLiteral("保存设置"), this);
    save->setObjectName(QStringLiteral("ColorSpeedButton1"));
    // Without auto-default the button does not become the dialog's default, so Enter in a field
    // does not press it.
    save->setAutoDefault(false);
    save->setGeometry(134, 326, 200, 46);
    // The bool that SaveSettings returns is dropped on this path; the message box is the user's
    // answer.
    connect(save, &QPushButton::clicked, this, &TF_sys_set::SaveSettings);

    QLabel* note = caption(QStringLiteral("注意：表格上面的标题栏也可以拖动拉宽，[更多]按钮里面可以保存表格布局。"), "Label5",
                           QRect(20, 384, 428, 128), this);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setStyleSheet(QStringLiteral("color: #C0392B;"));

    // Runs after every child is created, with the same designed size given to resize above.
    SetupDialog(session_, this, resizer_, designed);
}

QString TF_sys_set::SaveFailedText() const
{
    const QString path = qtext::fromUtf8(session_.Settings().path());
    return QStringLiteral("设置保存失败，无法写入配置文件：") + path;
}

// Filling happens before the base showEvent, so the boxes already hold the record's values when
// the dialog appears. Edits that were not saved are lost on the next showing.
void TF_sys_set::showEvent(QShowEvent* e)
{
    FillFromSession();
    QDialog::showEvent(e);
}

void TF_sys_set::FillFromSession()
{
    box_dateset_->setCurrentIndex(session_.Sys().DateSet);
    box_sort_->setCurrentIndex(session_.Sys().SortOrder);
    Spin_fontsize_->setValue(session_.Sys().FontSize);
    // A rows-per-page text that is no whole number leaves the box as designed.
    bool ok = false;
    // Trimming lets " 30 " give 30. A value such as 5 is raised to the box minimum of 10.
    const int perPage = qtext::trim(session_.Sys().PerPage).toInt(&ok);
    if (ok)
        Spin_perpage_->setValue(perPage);
}

bool TF_sys_set::SaveSettings()
{
    // The record changes before the file is written, so it holds the new values even when writing
    // fails.
    session_.Sys().PerPage = QString::number(Spin_perpage_->value());
    session_.Sys().FontSize = Spin_fontsize_->value();
    session_.Sys().SortOrder = box_sort_->currentIndex();
    session_.Sys().DateSet = box_dateset_->currentIndex();

    // Every key is tried, so that one failure does not keep the others from the file.
    bool written = session_.iniWriteInteger(ini::MySet, QStringLiteral("fontsize"), session_.Sys().FontSize);
    // The write stays left of && so it runs even after an earlier failure; `written && write`
    // would skip it.
    written = session_.iniWriteString(ini::MySet, QStringLiteral("perpage"), session_.Sys().PerPage) && written;
    written = session_.iniWriteInteger(ini::MySet, QStringLiteral("dateset"), session_.Sys().DateSet) && written;
    written = session_.iniWriteInteger(ini::MySet, QStringLiteral("sort"), session_.Sys().SortOrder) && written;

    if (written)
        msgbox::Show(QStringLiteral("设置成功，重新打开软件后生效！"), msgbox::Kind::Info, this);
    else
        msgbox::Show(SaveFailedText(), msgbox::Kind::Warning, this);
    return written;
}
