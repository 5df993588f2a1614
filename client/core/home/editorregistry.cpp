/*
 * Keeps one process-wide table of editor factories keyed by editor kind, and runs an opener's
 * blocking wait for the editor it made. RegisterEditor replaces any earlier factory for a kind,
 * and EditorFor returns an empty factory for a kind never registered. The wait ends on whichever
 * comes first: templateLoaded, the editor's destruction, the opener's deletion, or the time-out.
 */
#include "core/home/editorregistry.h"
#include "core/data.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>

namespace home {
namespace {
// A function-local static is built on its first call, so registrations made at any point during
// start-up find the map ready.
std::map<EditorKind, EditorFactory>& factories()
{
    static std::map<EditorKind, EditorFactory> f;
    return f;
}
// How often, in milliseconds, the wait checks whether the opener still exists.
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

void EditorDialog::MarkTemplateLoaded()
{
    templateLoaded_ = true;
    emit templateLoaded();
}

int TemplateWaitMs(const Tf_data& session) { return 2 * session.Requests().transferTimeoutMs; }

bool WaitForTemplate(QWidget* opener, EditorDialog* editor, int timeoutMs)
{
    if (!editor)
        return false;
    if (editor->TemplateLoaded())
        return true;
    // The QPointers turn null when their objects are deleted during the nested loop.
    QPointer<QWidget> window = opener ? opener->window() : nullptr;
    QPointer<QWidget> self = opener;
    QPointer<EditorDialog> watched = editor;
    // A disabled window drops clicks and keys: nothing can open a second editor or take the
    // page away while this one loads.
    const bool wasEnabled = window && window->isEnabled();
    if (window)
        window->setEnabled(false);

    QEventLoop loop;
    QObject::connect(editor, &EditorDialog::templateLoaded, &loop, &QEventLoop::quit);
    QObject::connect(editor, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer poll;
    poll.setInterval(kPollMs);
    // With no opener, self is null from the start; only an opener that existed and was then
    // deleted ends the loop.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, self, hadOpener = opener != nullptr] {
        if (hadOpener && !self)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    limit.start(timeoutMs);
    loop.exec();

    // A window that was already disabled before the wait stays disabled.
    if (window && wasEnabled)
        window->setEnabled(true);
    // If the template arrived but the opener was deleted meanwhile, the result is still false.
    return watched && watched->TemplateLoaded() && (!opener || self);
}

} // namespace home
