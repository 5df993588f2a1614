#pragma once
// Where the library's message boxes go. Windows show them to the user; tests put a recorder in
// place, since a modal box would wait for a click that never comes.
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace corlith {

using MessageSink = std::function<void(const QString& text)>;

// Shows the text in a message box, or hands it to the installed sink.
void ShowMessage(const QString& text);

// Shows the text in an information box titled "提示" above the parent, or hands it to the installed
// sink.
void ShowHint(QWidget* parent, const QString& text);

// Qt's own dialogs (colour, font and file choice) as the library's windows show them: drawn by Qt
// rather than by the desktop, in the face of the window that opens them.
void DressStandardDialog(QDialog* dialog, const QWidget* owner);

// Installs a sink for as long as the guard lives.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink sink);
    ~ScopedMessageSink();
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink previous_;
};

} // namespace corlith
