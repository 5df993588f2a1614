#include "core/accounts/accountdialogs.h"
#include "core/accounts/subusers.h"
#include "core/data.h"
#include "core/login.h"
#include "core/shell/entrypoints.h"
#include "core/shell/mainwindow.h"
#include "core/home/editorregistry.h"
#include "core/startup.h"
#include "common/fontfaces.h"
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
    shell::RegisterDialog(shell::ShellDialog::SubUsers, [](Tf_data& session, QWidget* main) { RunCentred<TF_system_son>(session, main, main); });
    shell::RegisterDialog(shell::ShellDialog::PasswordChange, [](Tf_data& session, QWidget* main) { RunCentred<TF_sys_pwd>(session, nullptr, main); });
    shell::RegisterDialog(shell::ShellDialog::CustomerService, [](Tf_data& session, QWidget* main) { RunCentred<TF_okefu>(session, nullptr, main); });
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The faces of the windows' Chinese texts are the program's own: registered for this process
    // only, before the first text (the print faces when the print library is first used).
    fontfaces::RegisterFaces(fontfaces::FacesFolder(), fontfaces::FaceSet::Interface);
    RegisterAccountDialogs();
    RegisterHomePages();
    RegisterStatisticsPages();
    RegisterDocumentLists();
    home::RegisterEditor(home::EditorKind::One,
                         [](Tf_data& session, QWidget* owner, const home::EditorOpening& opening) {
                             return new Tf_editone(session, owner, opening);
                         });
    home::RegisterEditor(home::EditorKind::Two,
                         [](Tf_data& session, QWidget* owner, const home::EditorOpening& opening) {
                             return new Tf_edittwo(session, owner, opening);
                         });
    StartUp startUp;
    startUp.beforeSignIn = [](Tf_data& session) { session.SetUiScale(TF_main::ScaleSetting(session)); };
    startUp.createMainWindow = [](Tf_data& session) { return new TF_main(session); };
    startUp.showLogin = [](Tf_data& session, bool endRequested) { return !endRequested && ShowLogin(session); };
    return startUp.Run();
}
