#pragma once
// The two condition rows of an advanced search, as the document lists and the statistics pages
// show them: a field list, an operator list and a value box in each row.
class QComboBox;
class QLineEdit;
class QWidget;

namespace ui {

struct ConditionRows {
    QComboBox* akey = nullptr;
    QComboBox* atype = nullptr;
    QLineEdit* avalue = nullptr;
    QComboBox* bkey = nullptr;
    QComboBox* btype = nullptr;
    QLineEdit* bvalue = nullptr;
};

// Where the rows stand in their panel, in designed pixels: the first row's left edge and top,
// the step down to the second row, the rows' height, the gap between the controls and each
// control's width.
struct ConditionRowsPlace {
    int left = 0;
    int top = 0;
    int step = 0;
    int height = 0;
    int gap = 0;
    int keyWidth = 0;
    int opWidth = 0;
    int valueWidth = 0;
};

// Builds both rows in `panel`, named Com_akey, Com_atype, Edt_avalue and Com_bkey, Com_btype,
// edt_bvalue; the operator lists offer "=", "<>", ">" and "<", the first chosen.
ConditionRows BuildConditionRows(QWidget* panel, const ConditionRowsPlace& place);

} // namespace ui
