#pragma once
// One style for the marks drawn beside a control's text: an edit's trailing buttons ("…", the
// search mark), tick boxes and round buttons, the drop-down arrow of combo boxes and date boxes,
// and a message box's icon. The style's own sizes are for a 12-pixel text, whatever the text:
// beside a 30-pixel text such a mark reads as a speck. Here each grows with its control's text.
class QStyle;

namespace ui {
// One style for the whole run, owned by the application.
QStyle* FontSizedMarks();
} // namespace ui
