#include "core/msgbox.h"
#include "core/busypopup.h"

#include <QApplication>
#include <QMessageBox>

namespace msgbox {
namespace {
Interceptor& interceptor()
{
    static Interceptor i;
    return i;
}
} // namespace

void SetInterceptor(Interceptor i) { interceptor() = std::move(i); }

bool Show(const QString& text, Kind kind, QWidget* parent, const QString& caption)
{
    // The busy indicator never stands over a box the user has to answer.
    TF_pop::Suspended busyHidden;
    if (interceptor())
        return interceptor()(kind, text);
    const QString title = caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
    switch (kind) {
    case Kind::Info:
        QMessageBox::information(parent, title, text);
        return true;
    case Kind::Warning:
        QMessageBox::warning(parent, title, text);
        return true;
    case Kind::Question:
        return QMessageBox::question(parent, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    }
    return false;
}
} // namespace msgbox
