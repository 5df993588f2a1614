#pragma once
// What a user reads on a window: every text whole in its control, drawn in the font its form gives
// it, and apart from every other text. Tests run these over each window at each scale.
#include <QString>
#include <QStringList>

class QTableView;
class QWidget;

namespace testsupport {

// Texts drawn in a control too small for them (labels, buttons, combos; wrapped labels by height).
QStringList cutTexts(QWidget* root);

// Text controls (labels, buttons, combos, edits, grids and their titles) drawn in another family
// than `family` or smaller than `formPixels` − `step` pixels; grid rows and titles lower than their text.
QStringList wrongFonts(QWidget* root, const QString& family, int formPixels, int step = 2);

// Pairs of visible texts drawn over each other (each text's own rectangle, not its control's).
QStringList overlappingTexts(QWidget* root);

// Texts cut off by the area that shows them (a field below its head area, under a bottom bar).
// Controls inside a scrolled area are left out: scrolling brings them into view.
QStringList clippedTexts(QWidget* root);

// Values and titles of a grid drawn shortened ("红富…"): a list the user picks from shows them whole.
QStringList elidedCells(QTableView* grid);

// The cut, font and overlap checks, each finding on its own line prefixed by `name`; empty when
// the window reads well.
// `formPixels` 0 leaves the font check out.
QString screenFaults(QWidget* root, const QString& name, const QString& family, int formPixels, int step = 2);

// Drop-down arrows of date boxes and combo boxes drawn smaller than two fifths of their text's
// ascent, date boxes that cut their date, and calendars in smaller text than their box; one finding
// a line, each prefixed by `where`; empty when every box reads well.
QString dropDownArrowFaults(QWidget* page, const QString& where);

} // namespace testsupport
