#pragma once
// Loads a picture from a web address into a picture control without holding up the user
// interface.
#include <QString>

class QLabel;

namespace home {

// Starts the download and returns at once. When the answer is a success with more than ten
// bytes that make a picture, the control shows it (scaled as the control scales its contents);
// anything else leaves the control as it was, without a word. A control that is gone by then
// drops the data. Each call is a download of its own.
void LoadImageAsync(const QString& address, QLabel* control);

// Bodies above this size are not taken; a module picture is far smaller.
inline constexpr qint64 MaxPictureBytes = 16 * 1024 * 1024;

} // namespace home
