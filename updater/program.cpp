/*
 * Starts the updater on the existing application: it names the application, loads the Chinese
 * standard button texts, and refuses to run as root or in a folder it cannot write, reporting why
 * on stderr and in a warning box with exit code 1. Otherwise it builds the update window for the
 * address from the arguments, centres it on the primary screen, shows it, hands it to `shown`, and
 * runs the event loop until the window closes.
 */
#include "program.h"

#include "core/msgbox.h"
#include "core/msgboxwindow.h"
#include "updatecore.h"
#include "updatewindow.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <cstdio>
#include <unistd.h>

namespace tarnhold {

int RunUpdater(const std::function<void(Tf_update&)>& shown)
{
    QApplication::setApplicationName(QStringLiteral("tarnhold"));
    QApplication::setApplicationDisplayName(QStringLiteral("软件升级和修复工具"));
    const QString appDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    // The boxes' buttons speak Chinese, as the main program's do ("确定", not "OK").
    msgbox::LoadStandardTranslations();

    if (auto why = StartRefusal(appDir, ::geteuid())) {
        std::fprintf(stderr, "tarnhold: %s\n", why->toUtf8().constData());
        msgbox::Show(*why, msgbox::Kind::Warning);
        return 1;
    }

    QStringList arguments = QCoreApplication::arguments();
    // The program's own path is dropped, so only user arguments can become the address.
    arguments.removeFirst();
    Tf_update window(appDir, AddressFromArguments(arguments, QStringLiteral(TARNHOLD_DEFAULT_URL)));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = window.frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        window.move(r.topLeft());
    }
    window.show();
    if (shown)
        shown(window);
    return QApplication::exec();
}

} // namespace tarnhold
