#include "core/accounts/accountdialogs.h"
#include "core/accounts/subusers.h"
#include "core/data.h"
#include "core/login.h"
#include "core/shell/entrypoints.h"
#include "core/shell/mainwindow.h"
#include "core/home/editorregistry.h"
#include "core/startup.h"
#include "documents/editors/editone.h"
#include "documents/editors/edittwo.h"
#include "documents/gallery/homepages.h"
#include "documents/statistics/statpage.h"
#include "documents/lists/listpage.h"

#include <QApplication>

namespace {
// Dialogs of the administrator and service entries, centred on the main window.
void RegisterAccountDialogs()
{
    shell::RegisterDialog(shell::ShellDialog::SubUsers, [](QWidget* main) { RunCentred<TF_system_son>(main, main); });
    shell::RegisterDialog(shell::ShellDialog::PasswordChange, [](QWidget* main) { RunCentred<TF_sys_pwd>(nullptr, main); });
    shell::RegisterDialog(shell::ShellDialog::CustomerService, [](QWidget* main) { RunCentred<TF_okefu>(nullptr, main); });
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    RegisterAccountDialogs();
    RegisterHomePages();
    RegisterStatisticsPages();
    RegisterDocumentLists();
    home::RegisterEditor(home::EditorKind::One,
                         [](QWidget* owner, const home::EditorOpening& opening) { return new Tf_editone(owner, opening); });
    home::RegisterEditor(home::EditorKind::Two,
                         [](QWidget* owner, const home::EditorOpening& opening) { return new Tf_edittwo(owner, opening); });
    StartUp startUp;
    startUp.beforeSignIn = [] { UiScale = TF_main::ScaleSetting(); };
    startUp.createMainWindow = [] { return new TF_main; };
    startUp.showLogin = [](bool endRequested) { return !endRequested && ShowLogin(); };
    return startUp.Run();
}
