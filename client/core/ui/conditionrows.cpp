/*
 * Builds the two search condition rows as children of a panel, each a field list, operator list
 * and value box placed left to right at fixed designed pixels.
 */
#include "core/ui/conditionrows.h"
#include "core/ui/placed.h"

#include <QComboBox>
#include <QLineEdit>

#include <tuple>

namespace ui {

ConditionRows BuildConditionRows(QWidget* panel, const ConditionRowsPlace& p)
{
    // Each control starts one gap past the previous: left 10, key width 100 and gap 5 put the
    // operator at 115.
    const int opLeft = p.left + p.keyWidth + p.gap;
    const int valueLeft = opLeft + p.opWidth + p.gap;
    auto row = [&](int top, const char* key, const char* op, const char* value) {
        auto* k = Placed<QComboBox>(key, QRect(p.left, top, p.keyWidth, p.height), panel);
        auto* o = Placed<QComboBox>(op, QRect(opLeft, top, p.opWidth, p.height), panel);
        auto* v = Placed<QLineEdit>(value, QRect(valueLeft, top, p.valueWidth, p.height), panel);
        o->addItems({QStringLiteral("="), QStringLiteral("<>"), QStringLiteral(">"), QStringLiteral("<")});
        o->setCurrentIndex(0);
        return std::make_tuple(k, o, v);
    };
    ConditionRows r;
    std::tie(r.akey, r.atype, r.avalue) = row(p.top, "Com_akey", "Com_atype", "Edt_avalue");
    // The second row sits one step below the first.
    std::tie(r.bkey, r.btype, r.bvalue) = row(p.top + p.step, "Com_bkey", "Com_btype", "edt_bvalue");
    return r;
}

} // namespace ui
