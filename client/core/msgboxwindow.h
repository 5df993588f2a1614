#pragma once
// The window behind msgbox::Show, and the standard texts it speaks.
#include "core/msgbox.h"

class QMessageBox;

namespace msgbox {

// The box Show would run, not yet shown: the program's font at the window scale, Chinese buttons
// once the standard translations are loaded.
QMessageBox* Build(const QString& text, Kind kind, QWidget* parent = nullptr, const QString& caption = {});

// Loads Qt's own Simplified Chinese texts (standard buttons, file and colour dialogs) into the
// application and makes Chinese its locale (month and day names, the file dialog's dates);
// false when the translation file is missing.
bool LoadStandardTranslations();

} // namespace msgbox
