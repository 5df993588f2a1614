#pragma once
// Message boxes of the main program. Every box goes through here so that the whole program
// shows them the same way, and so that tests can read what the user would have seen.
#include <QString>
#include <functional>

class QWidget;

namespace msgbox {

enum class Kind { Info, Warning, Question };

// Shows `text` modally with the application title; returns true for OK/Yes.
// An empty caption means the application title.
bool Show(const QString& text, Kind kind = Kind::Info, QWidget* parent = nullptr, const QString& caption = {});
inline void ShowMessage(const QString& text) { Show(text); }
// OK/Cancel question; true when the user confirms.
inline bool Ask(const QString& text, QWidget* parent = nullptr, const QString& caption = {})
{
    return Show(text, Kind::Question, parent, caption);
}

// How boxes and the standard dialogs look: the interface font size at the designed scale and the
// display scale. The program has one screen look, which the session sets when it applies its
// scale; until then 28 pixels at 1.0.
struct Look {
    int fontSize = 28;
    double scale = 1.0;
};
void SetLook(Look look);
Look CurrentLook();

// Tests replace the modal box: the interceptor receives every text and gives the answer.
using Interceptor = std::function<bool(Kind, const QString&)>;
void SetInterceptor(Interceptor interceptor);

} // namespace msgbox
