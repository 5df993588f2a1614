#pragma once
// Modal showing of the shell's dialogs, with a seam through which tests see each dialog
// before it runs and may answer it in place of a user.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace shell {

// Receives every dialog before it is shown modally. Returning a result skips the modal run
// and stands for the dialog's result; returning nothing lets the dialog run.
using DialogHook = std::function<std::optional<int>(QDialog*)>;
void SetDialogHook(DialogHook hook);

// Shows `dialog` modally (through the hook) and returns its result.
int ExecDialog(QDialog* dialog);

// Qt's own file and colour dialogs as the program shows them: drawn by Qt rather than by the
// desktop, in the program's font at the current scale, and as large as their texts need.
void DressStandardDialog(QDialog* dialog);

// Places a top-level window centred over another window (or the screen when `over` is null).
void CentreOn(QWidget* window, const QWidget* over);

// Starts a program detached from this one; false when it could not be started.
using ProgramStarter = std::function<bool(const QString& program, const QStringList& args)>;
void SetProgramStarter(ProgramStarter starter);  // tests; an empty one restores QProcess
bool StartProgram(const QString& program, const QStringList& args);

} // namespace shell
