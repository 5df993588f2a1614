// The updater program as the user would run it, with the user's two clicks made for them: it
// presses "下载升级文件" once the window is up, prints every message it shows ("message: ...")
// with the buttons of its box ("buttons: ...") and closes its window once the download has ended.
#include "core/msgbox.h"
#include "core/msgboxwindow.h"
#include "program.h"
#include "updatewindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    msgbox::SetInterceptor([](msgbox::Kind kind, const QString& text) {
        std::printf("message: %s\n", text.toUtf8().constData());
        const std::unique_ptr<QMessageBox> box(msgbox::Build(text, kind));
        QStringList buttons;
        for (const QAbstractButton* b : box->buttons())
            buttons << b->text();
        std::printf("buttons: %s\n", buttons.join(QLatin1Char(' ')).toUtf8().constData());
        std::fflush(stdout);
        return true;
    });
    // With PROBE_CLICK_WHEN set, the probe says "shown" once its window is up and clicks only
    // once the file it names exists, so that a test can change the folder in between.
    const QString clickWhen = qEnvironmentVariable("PROBE_CLICK_WHEN");
    return tarnhold::RunUpdater([clickWhen](Tf_update& w) {
        QObject::connect(&w, &Tf_update::downloadEnded, &w, [&w] { w.close(); });
        const auto click = [&w] { w.findChild<QPushButton*>(QStringLiteral("Button2"))->click(); };
        if (clickWhen.isEmpty()) {
            QTimer::singleShot(0, &w, click);
            return;
        }
        std::printf("shown\n");
        std::fflush(stdout);
        auto* poll = new QTimer(&w);
        QObject::connect(poll, &QTimer::timeout, &w, [poll, clickWhen, click] {
            if (QFile::exists(clickWhen)) {
                poll->stop();
                click();
            }
        });
        poll->start(20);
    });
}
