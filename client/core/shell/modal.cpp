#include "core/shell/modal.h"
#include "core/msgbox.h"
#include "core/shell/screenarea.h"
#include "core/ui/editicons.h"
#include "core/ui/formresizer.h"

#include "common/filedates.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QProcess>
#include <QWidget>

namespace shell {
namespace {
DialogHook& hook()
{
    static DialogHook h;
    return h;
}

ProgramStarter& starter()
{
    static ProgramStarter s;
    return s;
}

// The file dialog sizes its columns, its side bar and its icons once, for the font it had then:
// size them again for the program's font.
void FitFileDialogParts(QFileDialog* dialog, const QFont& font)
{
    const QFontMetrics fm(font);
    const int icon = fm.ascent();
    const int pad = fm.height() / 2;
    for (auto* button : dialog->findChildren<QToolButton*>())
        button->setIconSize(QSize(icon, icon));
    for (auto* view : dialog->findChildren<QAbstractItemView*>())
        view->setIconSize(QSize(icon, icon));
    const int side = fm.horizontalAdvance(QStringLiteral("计算机计算机")) + icon + pad;
    if (auto* splitter = dialog->findChild<QSplitter*>(QStringLiteral("splitter")); splitter && splitter->count() == 2)
        splitter->setSizes({side, qMax(side, dialog->width() - side)});
    if (auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView")); tree && tree->header()->count() >= 4) {
        QHeaderView* titles = tree->header();
        const int size = fm.horizontalAdvance(QStringLiteral("999.9 KiB")) + pad;
        const int kind = fm.horizontalAdvance(QStringLiteral("Excel 文件")) + pad;
        // Dates as the view writes them, in the program's short format.
        const QDateTime late(QDate(2026, 12, 31), QTime(23, 59, 59));
        const int date = fm.horizontalAdvance(QLocale().toString(late, QLocale::ShortFormat)) + pad;
        const int room = dialog->width() - side - 4 * pad;
        titles->resizeSection(0, qMax(fm.horizontalAdvance(QString(8, QLatin1Char('M'))), room - size - kind - date));
        titles->resizeSection(1, size);
        titles->resizeSection(2, kind);
        titles->resizeSection(3, date);
    }
}
} // namespace

void SetDialogHook(DialogHook h) { hook() = std::move(h); }

int ExecDialog(QDialog* dialog)
{
    if (hook())
        if (const std::optional<int> answer = hook()(dialog))
            return *answer;
    return dialog->exec();
}

void DressStandardDialog(QDialog* dialog)
{
    // The designed size of a file dialog at the program's 28-pixel texts.
    constexpr QSize kFileDialog(1200, 760);
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        files->setOption(QFileDialog::DontUseNativeDialog);
        files->setProxyModel(filedates::LocalDatesModel(files));
    }
    if (auto* colours = qobject_cast<QColorDialog*>(dialog))
        colours->setOption(QColorDialog::DontUseNativeDialog);
    const msgbox::Look look = msgbox::CurrentLook();
    const QFont font = UiFont(RoundHalfEven(look.fontSize * look.scale));
    dialog->setFont(font);
    // Parts made already do not always follow (a style sheet above the dialog holds their font).
    // The drop-down arrows of its boxes grow with the text, as those of the program's windows.
    for (QWidget* part : dialog->findChildren<QWidget*>()) {
        part->setFont(font);
        if (qobject_cast<QComboBox*>(part))
            part->setStyle(ui::FontSizedMarks());
    }
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        dialog->resize(RoundHalfEven(kFileDialog.width() * look.scale), RoundHalfEven(kFileDialog.height() * look.scale));
        FitFileDialogParts(files, font);
    } else {
        dialog->adjustSize();
    }
}

void CentreOn(QWidget* window, const QWidget* over)
{
    const QRect area = over ? over->frameGeometry() : ScreenAreaOf(window).full;
    QRect r = window->frameGeometry();
    r.moveCenter(area.center());
    window->move(r.topLeft());
}

void SetProgramStarter(ProgramStarter s) { starter() = std::move(s); }

bool StartProgram(const QString& program, const QStringList& args)
{
    if (starter())
        return starter()(program, args);
    return QProcess::startDetached(program, args);
}

} // namespace shell
