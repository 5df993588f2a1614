#pragma once
// What every shell test starts from: a settings file of its own, a signed-in session, a
// screen of a chosen size, and the message boxes and modal dialogs caught instead of shown.
#include "core/data.h"
#include "core/msgbox.h"
#include "core/shell/modal.h"
#include "core/shell/screenarea.h"
#include "core/webrequest.h"
#include "testsupport.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

// Runs the program's own event loop until something ends it; 99 when it ran out of time.
inline int runProgramLoop(int timeoutMs = 10000)
{
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(timeoutMs);
    return QCoreApplication::exec();
}

struct ShellFixture {
    QTemporaryDir dir;
    std::unique_ptr<Tf_data> data;
    QStringList messages;
    QStringList dialogsSeen;  // objectName of every dialog that was to run modally
    // Answers a dialog in place of the user; by default it is recorded and not run.
    std::function<std::optional<int>(QDialog*)> onDialog;

    explicit ShellFixture(int screenWidth = 2560, int screenHeight = 1440, int taskBar = 40)
    {
        testsupport::pinFont();
        shell::SetScreenAreaForTests(shell::ScreenArea{QRect(0, 0, screenWidth, screenHeight),
                                                       QRect(0, 0, screenWidth, screenHeight - taskBar)});
        data = std::make_unique<Tf_data>(dir.path());
        // Nothing listens there: the welcome page's own request fails at once and silently.
        data->Sys().ApiUrl = QStringLiteral("http://127.0.0.1:1/api");
        data->Sys().VerMsg = QStringLiteral("0");
        data->Sys().SName = QStringLiteral("张三");
        data->Sys().SUser = QStringLiteral("zhangsan");
        data->SetUiScale(1.0);
        msgbox::SetInterceptor([this](msgbox::Kind, const QString& text) {
            messages << text;
            return true;
        });
        shell::SetDialogHook([this](QDialog* d) -> std::optional<int> {
            dialogsSeen << d->objectName();
            if (onDialog)
                return onDialog(d);
            return QDialog::Rejected;
        });
    }

    ~ShellFixture()
    {
        // Requests still on their way must end before the session record goes.
        QDeadlineTimer deadline(15000);
        while (TSearchThread::Running() > 0 && !deadline.hasExpired())
            QTest::qWait(10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        msgbox::SetInterceptor({});
        shell::SetDialogHook({});
        shell::SetScreenAreaForTests(std::nullopt);
        data.reset();
    }

    QString iniPath() const { return dir.filePath(QStringLiteral("velmora.ini")); }
    QString iniValue(const QString& section, const QString& key) const
    {
        return data->iniReadString(section, key, QStringLiteral("<missing>"));
    }
};
