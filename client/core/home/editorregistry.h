#pragma once
// Where the document editors plug into the pages that open them: each editor kind registers
// how it is made, and tells, once the reply to its template request has been handled, that
// the opener may show it.
#include <QObject>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace home {

enum class EditorKind { One, Two };

// "one" is a one-part module; every other type is made out in the two-part editor.
EditorKind EditorKindOf(const QString& mtype);

// Makes a new editor for the module in SysMain->ModuleId / EditId, owned by `owner`. The editor
// sends its template request from its constructor and stays hidden.
using EditorFactory = std::function<QDialog*(QWidget* owner)>;
void RegisterEditor(EditorKind kind, EditorFactory factory);
EditorFactory EditorFor(EditorKind kind);

// Called by an editor when the reply to its template request has been handled, successfully
// or not: sets TemplateLoaded and wakes a waiting opener at once. Setting TemplateLoaded
// alone also works; the opener then notices it within a few milliseconds.
void NotifyTemplateLoaded();

// Emits templateLoaded() for every NotifyTemplateLoaded().
class TemplateLoadedSignal : public QObject {
    Q_OBJECT
public:
    static TemplateLoadedSignal* instance();
signals:
    void templateLoaded();
};

// The whole wait of an opener: clears nothing, blocks user input to `opener`'s window, and
// processes events until TemplateLoaded is set or `timeoutMs` has passed. Returns true when
// the template arrived, false on time-out or when `opener` went away meanwhile.
bool WaitForTemplate(QWidget* opener, int timeoutMs);

// How long an opener waits: twice the transfer time-out of a request, since one request that
// hears nothing fails after that time and the editor then reports as well.
int TemplateWaitMs();

} // namespace home
