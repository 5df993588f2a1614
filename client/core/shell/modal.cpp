#include "core/shell/modal.h"
#include "core/shell/screenarea.h"

#include <QDialog>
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
} // namespace

void SetDialogHook(DialogHook h) { hook() = std::move(h); }

int ExecDialog(QDialog* dialog)
{
    if (hook())
        if (const std::optional<int> answer = hook()(dialog))
            return *answer;
    return dialog->exec();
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
