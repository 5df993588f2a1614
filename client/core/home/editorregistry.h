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

// What an opener hands to the editor it makes, and all that passes between them: each editor
// keeps its own copy, so that no other window can change the document it saves.
struct EditorOpening {
    // The stored document being changed (its `fno`); empty for a new document.
    QString docNo;
    // The title the opener knows the module by; empty keeps the template's.
    QString title;
    // Called when design mode stored the module itself (the home page then reloads).
    std::function<void()> moduleSaved;
};

// Makes a new editor for the module in SysMain->ModuleId, owned by `owner`. The editor sends
// its template request from its constructor and stays hidden.
using EditorFactory = std::function<QDialog*(QWidget* owner, const EditorOpening& opening)>;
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
