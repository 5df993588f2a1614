// The updater program as the user would run it, with the user's two clicks made for them: it
// presses "下载升级文件" once the window is up, prints every message it shows ("message: ...")
// and closes its window once the download has ended.
#include "core/msgbox.h"
#include "program.h"
#include "updatewindow.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    msgbox::SetInterceptor([](msgbox::Kind, const QString& text) {
        std::printf("message: %s\n", text.toUtf8().constData());
        std::fflush(stdout);
        return true;
    });
    return tarnhold::RunUpdater([](Tf_update& w) {
        QObject::connect(&w, &Tf_update::downloadEnded, &w, [&w] { w.close(); });
        QTimer::singleShot(0, &w, [&w] { w.findChild<QPushButton*>(QStringLiteral("Button2"))->click(); });
    });
}
