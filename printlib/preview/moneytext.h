#pragma once
// Amounts of money in the capital numerals written on receipts and bills.
#include <QString>

namespace corlith {

// The amount in yuan down to fen, e.g. 10203.04 -> 壹万零贰佰零叁元零肆分. A negative amount is
// written as 负 and the capitals of its magnitude; an amount beyond 9999999999999.99 (or not finite)
// has no capitals and comes back as general number text.
QString MoneyToChinese(double amount);

} // namespace corlith
