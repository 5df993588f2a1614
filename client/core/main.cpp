#include "core/login.h"
#include "core/startup.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    StartUp startUp;
    startUp.showLogin = [](bool endRequested) { return !endRequested && ShowLogin(); };
    return startUp.Run();
}
