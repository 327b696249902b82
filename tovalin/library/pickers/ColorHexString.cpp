/*
 * Writes colours as hexadecimal text and reads them back, with alpha first when it is present. The
 * parser trims the text, packs its digits into one 32-bit number and splits that into bytes.
 */
#include "tovalin/library/pickers/ColorHexString.h"

#include "tovalin/runtime/HexDigitValue.h"

#include <cstdint>

namespace Tovalin {
namespace {

bool ColorHexIsWhiteSpace(char c)
{
    // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
    // return.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void ColorHexAppendByte(std::string& text, std::uint8_t byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // High half first: 0xA5 gives "A5".
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 0x0F]);
}

} // namespace

std::string ColorToHexString(Color color, bool includeAlpha)
{
    std::string text;
    text.reserve(9);
    text.push_back('#');
    if (includeAlpha)
        ColorHexAppendByte(text, color.a);
    ColorHexAppendByte(text, color.r);
    ColorHexAppendByte(text, color.g);
    ColorHexAppendByte(text, color.b);
    return text;
}

std::optional<Color> TryParseColorHexString(std::string_view text)
{
    while (!text.empty() && ColorHexIsWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && ColorHexIsWhiteSpace(text.back()))
        text.remove_suffix(1);
    // Drops one "#" at most; a second one fails the length or digit check below.
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8)
        return std::nullopt;

    std::uint32_t digits = 0;
    for (const char c : text) {
        const int digit = Internal::HexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0)
            return std::nullopt;
        // "FF8000" packs to 0x00FF8000 and becomes 0xFFFF8000 once alpha is added. Eight digits
        // fill the 32 bits exactly.
        digits = (digits << 4) | static_cast<std::uint32_t>(digit);
    }
    // Six digits carry no alpha: the colour is opaque.
    if (text.size() == 6)
        digits |= 0xFF000000u;
    return Color::FromArgb(static_cast<std::uint8_t>(digits >> 24), static_cast<std::uint8_t>(digits >> 16),
        static_cast<std::uint8_t>(digits >> 8), static_cast<std::uint8_t>(digits));
}

} // namespace Tovalin
