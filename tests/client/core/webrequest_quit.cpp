// Helper of test_webrequest: a program that quits while its requests still wait for an answer.
// It must end on its own with exit code 0, no handler called, and nothing for the sanitizers.
#include "core/data.h"
#include "core/webrequest.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QTemporaryDir dir;
    Tf_data data(dir.path());
    data.Requests().transferTimeoutMs = 60000;
    int calls = 0;
    auto window = std::make_unique<QObject>();
    data.Sys().ApiUrl = QString::fromLocal8Bit(argv[1]);
    for (int i = 0; i < 4; ++i)
        data.Request({QStringLiteral("s=a"), QStringLiteral("n=%1").arg(i)}, i % 2 ? window.get() : nullptr,
                     [&calls](const QString&) { ++calls; });
    QTimer::singleShot(300, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    const bool running = TSearchThread::Running() != 0;
    return rc == 0 && calls == 0 && !running ? 0 : 3;
}
