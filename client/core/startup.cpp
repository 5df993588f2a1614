#include "core/startup.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgboxwindow.h"
#include "core/singleinstance.h"

#include <QApplication>
#include <QWidget>

int StartUp::Run()
{
    ApplyDateFormats();
    QApplication::setApplicationDisplayName(QStringLiteral("Corbane"));
    QApplication::setApplicationName(QStringLiteral("Corbane"));
    msgbox::LoadStandardTranslations();

    SingleInstance instance(instanceName.isEmpty() ? SingleInstance::DefaultName() : instanceName);
    const bool endRequested = !instance.Acquire();

    Tf_data data(exeDir);

    if (beforeSignIn)
        beforeSignIn();

    const bool signedIn = !endRequested && showLogin && showLogin(endRequested);
    if (!signedIn || endRequested)
        return 0;
    QWidget* mainWindow = createMainWindow ? createMainWindow() : nullptr;
    if (!mainWindow)
        return 0;
    mainWindow->show();
    const int rc = QApplication::exec();
    delete mainWindow;
    return rc;
}
