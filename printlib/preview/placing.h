#pragma once
// Controls of the print and page-setup dialogs, each at its designed place.
#include <QLabel>
#include <QLatin1String>
#include <QString>

namespace corlith::placing {

inline QString u8(const char* text) { return QString::fromUtf8(text); }

// Names `widget` (when a name is given) and puts it at its place.
template <typename W>
W* placed(W* widget, const char* name, int x, int y, int w, int h)
{
    if (name)
        widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

// A one-line caption, 22 pixels high.
inline QLabel* label(QWidget* parent, const char* name, const char* text, int x, int y, int w)
{
    return placed(new QLabel(u8(text), parent), name, x, y, w, 22);
}

} // namespace corlith::placing
