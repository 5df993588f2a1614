/*
 * Makes the filled blue button: a named, placed push button with a hand cursor, whose style sheet
 * sets its normal, hover and disabled colours.
 */
#include "core/ui/placed.h"

#include <QPushButton>

namespace ui {

QPushButton* BlueButton(const char* name, const QString& caption, const QRect& r, QWidget* parent)
{
    auto* b = Placed<QPushButton>(name, r, parent, caption);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { color: white; background: #2B7CD3; border: none; border-radius: 6px; }"
                                    "QPushButton:hover { background: #3A8DE6; }"
                                    "QPushButton:disabled { background: #A9C4E4; }"));
    return b;
}

} // namespace ui
