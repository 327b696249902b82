#include "tovalin/text/Utf8View.h"

namespace Tovalin {

std::uint32_t Utf8View::DecodeAt(std::size_t position, std::size_t& byteCount) const noexcept
{
    constexpr std::uint32_t Replacement = 0xFFFD;
    byteCount = 0;
    if (position >= m_text.size())
        return 0;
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
    if (m_text.size() - position < length)
        return Replacement;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(m_text[position + i]);
        if ((next & 0xC0) != 0x80)
            return Replacement;
        value = (value << 6) | (next & 0x3F);
    }
    constexpr std::uint32_t Smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (value < Smallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return Replacement;
    byteCount = length;
    return value;
}

} // namespace Tovalin
