// A Qt "generic" plugin that the start-up benchmark loads into the programs it starts
// (QT_QPA_GENERIC_PLUGINS=velmorastartupprobe). When the first window has been exposed and
// painted it writes "<CLOCK_MONOTONIC ns> <process CPU ns> <window name>" to standard output and
// ends the process, so the same measuring point serves our program and the plain dialog it is
// compared with. The CPU time is that of all the process's threads since it was started (the
// dynamic loader's work included), which a busy machine does not inflate as it does the clock.
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QWindow>

#include <ctime>
#include <cstdio>
#include <unistd.h>

namespace {

class Probe : public QObject {
public:
    explicit Probe(QObject* parent) : QObject(parent) { QCoreApplication::instance()->installEventFilter(this); }

    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (fired_ || e->type() != QEvent::Expose)
            return false;
        auto* w = qobject_cast<QWindow*>(o);
        if (!w || !w->isExposed())
            return false;
        fired_ = true;
        const QByteArray name = w->objectName().toUtf8();
        // The window paints while it handles this event; the queued call runs once that is done.
        QMetaObject::invokeMethod(
            this,
            [name] {
                const auto ns = [](clockid_t clock) {
                    timespec ts{};
                    clock_gettime(clock, &ts);
                    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
                };
                std::printf("%lld %lld %s\n", ns(CLOCK_MONOTONIC), ns(CLOCK_PROCESS_CPUTIME_ID), name.constData());
                std::fflush(stdout);
                ::_exit(0);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    bool fired_ = false;
};

} // namespace

class StartupProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "startupprobe.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        if (key.compare(QLatin1String("velmorastartupprobe"), Qt::CaseInsensitive) != 0)
            return nullptr;
        return new Probe(QCoreApplication::instance());
    }
};

#include "startupprobe.moc"
