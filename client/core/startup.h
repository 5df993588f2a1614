#pragma once
// The start-up sequence of the main program.
#include <QString>
#include <functional>

class QWidget;
class Tf_data;

struct StartUp {
    // The sign-in step: shows the sign-in dialog modally and answers whether the user signed in.
    // `endRequested` is true when this copy is to end (another copy runs): the dialog must then
    // close at once with a cancel result.
    std::function<bool(Tf_data& session, bool endRequested)> showLogin;
    // Creates the main window of the session (not shown yet). It is built once the user has signed in: the
    // sign-in dialog needs nothing of it, and a user who cancels never waits for it.
    std::function<QWidget*(Tf_data& session)> createMainWindow;
    // Runs before the sign-in step with the session in place: sets what the main window's
    // creation would have set and the sign-in step relies on (the display scale of dialogs and
    // message boxes).
    std::function<void(Tf_data& session)> beforeSignIn;
    // Name of the single-instance channel (tests use their own).
    QString instanceName;
    // Folder of velmora.ini (tests use a temporary one); empty = the executable's folder.
    QString exeDir;

    // Runs steps 2 to 8 on an existing QApplication and returns the exit code.
    int Run();
};
