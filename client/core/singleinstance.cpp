#include "core/singleinstance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <unistd.h>

QString SingleInstance::DefaultName()
{
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QStringLiteral("corbane-single-") + exe + QLatin1Char('-') + QString::number(::getuid());
}

SingleInstance::SingleInstance(const QString& name) : name_(name) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire()
{
    {
        QLocalSocket probe;
        probe.connectToServer(name_);
        if (probe.waitForConnected(500)) {
            // Nothing is sent: the running copy is not told.
            probe.abort();
            return false;
        }
    }
    // No one answers: a socket file left by a crashed copy must not block this one.
    QLocalServer::removeServer(name_);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name_))
        return false;
    // Connections of later copies are accepted and dropped at once.
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(), [s = server.get()] {
        while (QLocalSocket* c = s->nextPendingConnection()) {
            c->abort();
            c->deleteLater();
        }
    });
    server_ = std::move(server);
    return true;
}
