#include "core/startup.h"
#include "core/data.h"
#include "core/helpers.h"
#include "core/msgboxwindow.h"
#include "core/singleinstance.h"
#include "core/ui/formresizer.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

int StartUp::Run()
{
    ApplyDateFormats();
    QApplication::setApplicationDisplayName(QStringLiteral("Corbane"));
    QApplication::setApplicationName(QStringLiteral("Corbane"));
    msgbox::LoadStandardTranslations();
    // Texts without a font of their own (a line box lays out its text once before it takes its
    // window's font) are drawn in the interface family too, so no second family is ever loaded.
    QFont appFont = QApplication::font();
    appFont.setFamilies(UiFontFamilies());
    QApplication::setFont(appFont);

    SingleInstance instance(instanceName.isEmpty() ? SingleInstance::DefaultName() : instanceName);
    const bool endRequested = !instance.Acquire();

    Tf_data data(exeDir);

    if (beforeSignIn)
        beforeSignIn(data);

    const bool signedIn = !endRequested && showLogin && showLogin(data, endRequested);
    if (!signedIn || endRequested)
        return 0;
    QWidget* mainWindow = createMainWindow ? createMainWindow(data) : nullptr;
    if (!mainWindow)
        return 0;
    mainWindow->show();
    const int rc = QApplication::exec();
    delete mainWindow;
    return rc;
}
