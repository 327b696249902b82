#pragma once

#include <cstdint>

namespace Tovalin {

// Four bytes in the memory order A, R, G, B. Read as a little-endian 32-bit
// integer alpha is the low byte, which is how callers write colours:
// 0x000000FF is opaque black, 0xD77800FF opaque (0x00, 0x78, 0xD7).
struct Color {
    std::uint8_t A = 0;
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;

    constexpr Color() noexcept = default;
    constexpr explicit Color(std::uint32_t value) noexcept
        : A(static_cast<std::uint8_t>(value))
        , R(static_cast<std::uint8_t>(value >> 8))
        , G(static_cast<std::uint8_t>(value >> 16))
        , B(static_cast<std::uint8_t>(value >> 24))
    {
    }

    static constexpr Color FromArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept
    {
        Color color;
        color.A = a;
        color.R = r;
        color.G = g;
        color.B = b;
        return color;
    }

    constexpr std::uint32_t ToUInt32() const noexcept
    {
        return std::uint32_t { A } | (std::uint32_t { R } << 8) | (std::uint32_t { G } << 16) | (std::uint32_t { B } << 24);
    }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

static_assert(sizeof(Color) == 4);

} // namespace Tovalin
