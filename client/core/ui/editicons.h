#pragma once
// A style for line edits whose trailing buttons ("…", the search mark) are drawn as large as the
// edit's text: the style's small icon size is 16 pixels whatever the text, and beside a 30-pixel
// text such a mark reads as a speck.
class QStyle;

namespace ui {
// One style for the whole run, owned by the application.
QStyle* FontSizedEditIcons();
} // namespace ui
