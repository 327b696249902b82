/*
 * Decodes UTF-8 one code point at a time and builds case-insensitive comparison on top of it. Both
 * comparisons walk two texts side by side through FoldedAt, which decodes and folds one position.
 * Each side advances by its own byte count, so texts of different byte lengths can still match.
 * Nothing is allocated or remembered between calls.
 */
#include "tovalin/text/Utf8View.h"

namespace Tovalin {

std::uint32_t Utf8View::DecodeAt(std::size_t position, std::size_t& byteCount) const noexcept
{
    constexpr std::uint32_t Replacement = 0xFFFD;
    byteCount = 0;
    if (position >= m_text.size())
        return 0;
    // One byte is the answer until a whole sequence has passed, so a Replacement return below
    // moves the caller on by a single byte to try again there.
    byteCount = 1;
    const auto lead = static_cast<std::uint8_t>(m_text[position]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        return lead < 0x80 ? lead : Replacement;
    }
    // Subtracting is sure not to wrap, as position is below the size here.
    if (m_text.size() - position < length)
        return Replacement;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(m_text[position + i]);
        if ((next & 0xC0) != 0x80)
            return Replacement;
        value = (value << 6) | (next & 0x3F);
    }
    // Indexed by sequence length, this rejects overlong forms: C0 80 has length 2 but value 0,
    // which is below 0x80.
    constexpr std::uint32_t Smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (value < Smallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return Replacement;
    byteCount = length;
    return value;
}

} // namespace Tovalin

namespace Tovalin {
namespace {

// A byte that does not decode folds to a value no code point has, so it
// equals only the same byte.
std::uint32_t FoldedAt(Utf8View view, std::size_t position, std::size_t& count) noexcept
{
    const std::uint32_t c = view.DecodeAt(position, count);
    const auto lead = static_cast<std::uint8_t>(view.Text()[position]);
    // A genuine U+FFFD takes three bytes, so a count of 1 with a high lead byte can only mean a
    // failed decode. Byte 0xFF becomes 0x1100FF.
    if (count == 1 && lead >= 0x80)
        return 0x110000 + lead;
    return FoldCodePointCase(c);
}

} // namespace

bool Utf8View::EqualsIgnoreCase(std::string_view leftText, std::string_view rightText) noexcept
{
    const Utf8View left(leftText);
    const Utf8View right(rightText);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < leftText.size() && j < rightText.size()) {
        std::size_t leftCount = 0;
        std::size_t rightCount = 0;
        if (FoldedAt(left, i, leftCount) != FoldedAt(right, j, rightCount))
            return false;
        i += leftCount;
        j += rightCount;
    }
    // The loop ends when either side runs out; the texts are equal only if both did.
    return i == leftText.size() && j == rightText.size();
}

bool Utf8View::StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept
{
    return Utf8StartsWithIgnoreCaseAt(text, 0, prefix);
}

bool Utf8StartsWithIgnoreCaseAt(std::string_view textBytes, std::size_t position, std::string_view prefixBytes) noexcept
{
    const Utf8View text(textBytes);
    const Utf8View prefix(prefixBytes);
    std::size_t j = 0;
    while (j < prefixBytes.size()) {
        // Must precede FoldedAt, which indexes the byte at position directly.
        if (position >= textBytes.size())
            return false;
        std::size_t textCount = 0;
        std::size_t prefixCount = 0;
        if (FoldedAt(text, position, textCount) != FoldedAt(prefix, j, prefixCount))
            return false;
        position += textCount;
        j += prefixCount;
    }
    return true;
}

bool IsWhiteSpace(std::uint32_t c) noexcept
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A)
        || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

} // namespace Tovalin
