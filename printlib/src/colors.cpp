/*
 * Converts template colour values to and from text, and to QColor for painting. ColorToText and
 * TextToColor share the kNamedColors table, so a named value written by one is read back by the
 * other. Any other value goes through the "$" hexadecimal form, which reads back to the same 32
 * bits. ToQColor takes plain values as 0x00BBGGRR bytes and maps system colours, top byte 0xFF, to
 * roles of the application palette.
 */
#include "colors.h"

#include "common/numbers.h"
#include "common/text.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>

namespace corlith {
namespace {

// The value is held as uint32_t, so system colours above 0x7FFFFFFF compare against the colour's
// unsigned bit pattern.
struct NamedColor {
    const char* name;
    uint32_t value;
};

// Order matters: where two names share a value, the first one is written.
constexpr std::array<NamedColor, 52> kNamedColors{{
    {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000}, {"clPurple", 0x800080}, {"clTeal", 0x808000}, {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF}, {"clLime", 0x00FF00}, {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00}, {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6}, {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
    {"clScrollBar", 0xFF000000}, {"clBackground", 0xFF000001}, {"clActiveCaption", 0xFF000002},
    {"clInactiveCaption", 0xFF000003}, {"clMenu", 0xFF000004}, {"clWindow", 0xFF000005},
    {"clWindowFrame", 0xFF000006}, {"clMenuText", 0xFF000007}, {"clWindowText", 0xFF000008},
    {"clCaptionText", 0xFF000009}, {"clActiveBorder", 0xFF00000A}, {"clInactiveBorder", 0xFF00000B},
    {"clAppWorkSpace", 0xFF00000C}, {"clHighlight", 0xFF00000D}, {"clHighlightText", 0xFF00000E},
    {"clBtnFace", 0xFF00000F}, {"clBtnShadow", 0xFF000010}, {"clGrayText", 0xFF000011},
    {"clBtnText", 0xFF000012}, {"clInactiveCaptionText", 0xFF000013}, {"clBtnHighlight", 0xFF000014},
    {"cl3DDkShadow", 0xFF000015}, {"cl3DLight", 0xFF000016}, {"clInfoText", 0xFF000017},
    {"clInfoBk", 0xFF000018}, {"clHotLight", 0xFF00001A}, {"clGradientActiveCaption", 0xFF00001B},
    {"clGradientInactiveCaption", 0xFF00001C}, {"clMenuHighlight", 0xFF00001D}, {"clMenuBar", 0xFF00001E},
    {"clNone", 0x1FFFFFFF}, {"clDefault", 0x20000000},
}};

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// The search is linear and the first match wins. For an unnamed value, the cast to uint32_t keeps
// negative colours as eight digits instead of a minus sign. For example, 0xFF000019 (not in the
// table) gives "$FF000019", and 0x123 gives "$00000123".
QString ColorToText(TColor color)
{
    const auto value = static_cast<uint32_t>(color);
    for (const auto& named : kNamedColors)
        if (named.value == value)
            return QString::fromLatin1(named.name);
    return QString::fromLatin1("$%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

std::optional<TColor> TextToColor(const QString& text)
{
    const std::string utf8 = text.toStdString();
    const std::string_view s = text::trimView(utf8);
    // Names match without regard to ASCII letter case and are tried before either numeric form.
    for (const auto& named : kNamedColors)
        if (text::iequalsAscii(s, named.name))
            return static_cast<TColor>(named.value);
    if (!s.empty() && s.front() == '$') {
        const std::string_view hex = s.substr(1);
        // At most eight digits keeps the value within 32 bits, so the loop cannot overflow. A lone
        // "$" is refused.
        if (hex.empty() || hex.size() > 8)
            return std::nullopt;
        uint32_t value = 0;
        for (char c : hex) {
            if (!isHexDigit(c))
                return std::nullopt;
            // "c | 0x20" lowercases an ASCII letter, so 'F' and 'f' both give 15.
            value = value * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        // Values of 0x80000000 and above become negative TColor with the same bits.
        return static_cast<TColor>(value);
    }
    const auto value = num::parseInt(s);
    // A decimal must fit int32. "-16777208" gives 0xFF000008 (clWindowText), but "4278190088", the
    // same bits unsigned, is refused.
    if (!value || *value < INT32_MIN || *value > INT32_MAX)
        return std::nullopt;
    return static_cast<TColor>(*value);
}

QColor ToQColor(TColor color)
{
    const auto value = static_cast<uint32_t>(color);
    if (value == static_cast<uint32_t>(clNone) || value == static_cast<uint32_t>(clDefault))
        return {};
    // A system colour's low byte picks a palette role, and indices without a case fall back to
    // WindowText. For example, 0xFF000005 (clWindow) gives Base.
    if ((value & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette = QGuiApplication::palette();
        switch (value & 0xFFu) {
        case 5: return palette.color(QPalette::Base);
        case 7: case 8: case 23: return palette.color(QPalette::Text);
        case 9: case 14: return palette.color(QPalette::HighlightedText);
        case 13: case 29: return palette.color(QPalette::Highlight);
        case 15: case 4: case 30: return palette.color(QPalette::Button);
        case 16: return palette.color(QPalette::Mid);
        case 17: return palette.color(QPalette::PlaceholderText);
        case 18: return palette.color(QPalette::ButtonText);
        case 20: case 22: return palette.color(QPalette::Light);
        case 21: return palette.color(QPalette::Shadow);
        case 24: return palette.color(QPalette::ToolTipBase);
        default: return palette.color(QPalette::WindowText);
        }
    }
    // The low byte is red, the next green and the third blue, so 0x0000FF (clRed) gives 255, 0, 0.
    // Any top byte other than 0xFF is dropped here.
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

} // namespace corlith
