#include "moneytext.h"

#include "previewtexts.h"
#include "common/numbers.h"

#include <cmath>

namespace corlith {
namespace {

// Applied once each, in this order: the later pairs rely on what the earlier ones leave.
constexpr struct {
    const char* from;
    const char* to;
} kCleanUp[] = {
    {"零仟", "零"},
    {"零佰", "零"},
    {"零拾", "零"},
    {"零零零", "零"},
    {"零零", "零"},
    {"零亿", "亿"},
    {"零万", "万"},
    {"零元", "元"},
    {"亿万", "亿"},
    {"零角", "零"},
    {"零分", "整"},
    {"零整", "整"},
};

// 15 digits of fen is what the numeral and unit string can place.
constexpr long long kMaxFen = 999999999999999LL;

QString capitals(long long fen)
{
    static const QString digits = QString::fromUtf8(previewtexts::kMoneyDigits);
    const QString s = QString::number(fen);
    const int n = static_cast<int>(s.size());
    QString out;
    out.reserve(2 * n);
    for (int i = 1; i <= n; ++i) {
        out += digits.at(s.at(i - 1).digitValue());
        out += digits.at(25 - n + i);
    }
    for (const auto& step : kCleanUp)
        out.replace(QString::fromUtf8(step.from), QString::fromUtf8(step.to));
    return out;
}

} // namespace

QString MoneyToChinese(double amount)
{
    const double fen = std::round(amount * 100);  // halves away from zero
    if (!std::isfinite(fen) || std::fabs(fen) > double(kMaxFen))
        return QString::fromStdString(num::format(amount));
    const auto whole = static_cast<long long>(fen);
    if (whole < 0)
        return QString::fromUtf8(previewtexts::kNegative) + capitals(-whole);
    return capitals(whole);
}

} // namespace corlith
