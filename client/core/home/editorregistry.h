#pragma once
// Where the document editors plug into the pages that open them: each editor kind registers
// how it is made, and tells, once the reply to its template request has been handled, that
// the opener may show it.
#include <QDialog>
#include <QString>
#include <functional>

class QWidget;
class Tf_data;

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
};

// An editor as its opener sees it: whether the reply to its template request has been handled
// (successfully or not), and whether design mode stored the module while it was open.
class EditorDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    bool TemplateLoaded() const { return templateLoaded_; }
    bool ModuleSaved() const { return moduleSaved_; }
    // The reply to the template request has been handled: emits templateLoaded().
    void MarkTemplateLoaded();
    void MarkModuleSaved() { moduleSaved_ = true; }
signals:
    void templateLoaded();

private:
    bool templateLoaded_ = false;
    bool moduleSaved_ = false;
};

// Makes a new editor of `session` for the module in its record's ModuleId, owned by `owner`.
// The editor sends its template request from its constructor and stays hidden.
using EditorFactory = std::function<EditorDialog*(Tf_data& session, QWidget* owner, const EditorOpening& opening)>;
void RegisterEditor(EditorKind kind, EditorFactory factory);
EditorFactory EditorFor(EditorKind kind);

// The whole wait of an opener for the editor it made: blocks user input to `opener`'s window
// and processes events until `editor` has handled its template reply or `timeoutMs` has passed.
// Returns true when the template arrived, false on time-out or when `opener` or `editor` went
// away meanwhile.
bool WaitForTemplate(QWidget* opener, EditorDialog* editor, int timeoutMs);

// How long an opener waits: twice the transfer time-out of the session's requests, since one
// request that hears nothing fails after that time and the editor then reports as well.
int TemplateWaitMs(const Tf_data& session);

} // namespace home
