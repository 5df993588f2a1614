#pragma once
// Controls that stand at a fixed place of a designed form, named as the form names them.
#include <QRect>
#include <QString>

#include <utility>

class QPushButton;
class QWidget;

namespace ui {

// A control of type W made with `args` and the parent, named `name`, at `r`.
template <class W, class... Args>
W* Placed(const char* name, const QRect& r, QWidget* parent, Args&&... args)
{
    auto* w = new W(std::forward<Args>(args)..., parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(r);
    return w;
}

// The program's filled blue action button (white caption, paler when disabled).
QPushButton* BlueButton(const char* name, const QString& caption, const QRect& r, QWidget* parent);

} // namespace ui
