#pragma once
// The start-up sequence of the main program.
#include <QString>
#include <functional>

class QWidget;

struct StartUp {
    // The sign-in step: shows the sign-in dialog modally and answers whether the user signed in.
    // `endRequested` is true when this copy is to end (another copy runs): the dialog must then
    // close at once with a cancel result.
    std::function<bool(bool endRequested)> showLogin;
    // Creates the main window (not shown yet).
    std::function<QWidget*()> createMainWindow;
    // Name of the single-instance channel (tests use their own).
    QString instanceName;
    // Folder of velmora.ini (tests use a temporary one); empty = the executable's folder.
    QString exeDir;

    // Runs steps 2 to 8 on an existing QApplication and returns the exit code.
    int Run();
};
