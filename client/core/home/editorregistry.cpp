#include "core/home/editorregistry.h"
#include "core/data.h"
#include "core/webrequest.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>

namespace home {
namespace {
std::map<EditorKind, EditorFactory>& factories()
{
    static std::map<EditorKind, EditorFactory> f;
    return f;
}
constexpr int kPollMs = 20;
} // namespace

EditorKind EditorKindOf(const QString& mtype)
{
    return mtype == QLatin1String("one") ? EditorKind::One : EditorKind::Two;
}

void RegisterEditor(EditorKind kind, EditorFactory factory) { factories()[kind] = std::move(factory); }

EditorFactory EditorFor(EditorKind kind)
{
    const auto it = factories().find(kind);
    return it == factories().end() ? EditorFactory{} : it->second;
}

TemplateLoadedSignal* TemplateLoadedSignal::instance()
{
    static TemplateLoadedSignal s;
    return &s;
}

void NotifyTemplateLoaded()
{
    TemplateLoaded = true;
    emit TemplateLoadedSignal::instance()->templateLoaded();
}

int TemplateWaitMs() { return 2 * TSearchThread::TransferTimeoutMs(); }

bool WaitForTemplate(QWidget* opener, int timeoutMs)
{
    if (TemplateLoaded)
        return true;
    QPointer<QWidget> window = opener ? opener->window() : nullptr;
    QPointer<QWidget> self = opener;
    // A disabled window drops clicks and keys: nothing can open a second editor or take the
    // page away while this one loads.
    const bool wasEnabled = window && window->isEnabled();
    if (window)
        window->setEnabled(false);

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(kPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, self, hadOpener = opener != nullptr] {
        if (TemplateLoaded || (hadOpener && !self))
            loop.quit();
    });
    QObject::connect(TemplateLoadedSignal::instance(), &TemplateLoadedSignal::templateLoaded, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    limit.start(timeoutMs);
    loop.exec();

    if (window && wasEnabled)
        window->setEnabled(true);
    return TemplateLoaded && (!opener || self);
}

} // namespace home
