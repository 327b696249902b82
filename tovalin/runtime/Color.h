#pragma once

#include <cstdint>

namespace Tovalin {

// Four bytes in the memory order A, R, G, B. Read as a little-endian 32-bit
// integer alpha is the low byte, which is how callers write colours:
// 0x000000FF is opaque black, 0xD77800FF opaque (0x00, 0x78, 0xD7).
struct Color {
    std::uint8_t a = 0;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    constexpr Color() noexcept = default;
    constexpr explicit Color(std::uint32_t value) noexcept
        : a(static_cast<std::uint8_t>(value))
        , r(static_cast<std::uint8_t>(value >> 8))
        , g(static_cast<std::uint8_t>(value >> 16))
        , b(static_cast<std::uint8_t>(value >> 24))
    {
    }

    static constexpr Color FromArgb(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept
    {
        Color color;
        color.a = a;
        color.r = r;
        color.g = g;
        color.b = b;
        return color;
    }

    constexpr std::uint32_t ToUInt32() const noexcept
    {
        return std::uint32_t { a } | (std::uint32_t { r } << 8) | (std::uint32_t { g } << 16) | (std::uint32_t { b } << 24);
    }

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

static_assert(sizeof(Color) == 4);

} // namespace Tovalin
