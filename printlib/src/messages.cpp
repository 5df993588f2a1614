#include "messages.h"

#include "texts.h"

#include <QApplication>
#include <QMessageBox>

namespace corlith {
namespace {
MessageSink& currentSink()
{
    static MessageSink sink;
    return sink;
}
} // namespace

void ShowMessage(const QString& text)
{
    if (const MessageSink& sink = currentSink()) {
        sink(text);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // A plain box with the application's title, like the other programs of the system.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void ShowHint(QWidget* parent, const QString& text)
{
    if (const MessageSink& sink = currentSink()) {
        sink(text);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(texts::kHint), text, QMessageBox::Ok, parent);
    box.exec();
}

ScopedMessageSink::ScopedMessageSink(MessageSink sink) : previous_(std::move(currentSink()))
{
    currentSink() = std::move(sink);
}

ScopedMessageSink::~ScopedMessageSink() { currentSink() = std::move(previous_); }

} // namespace corlith
