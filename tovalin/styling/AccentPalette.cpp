#include "tovalin/styling/AccentPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Tovalin {

namespace {

constexpr Color OpaqueRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept
{
    return Color::FromArgb(255, r, g, b);
}

// The system's default accent has designed shades; mixing would miss them by a step.
constexpr Color DefaultAccent = OpaqueRgb(0x00, 0x78, 0xD4);

std::uint8_t MixAccentChannel(std::uint8_t from, std::uint8_t to, double t) noexcept
{
    // std::round rounds halves away from zero.
    return static_cast<std::uint8_t>(std::round(from + t * (static_cast<double>(to) - from)));
}

} // namespace

Color AccentPalette::Mix(Color a, Color b, double t)
{
    // A fraction that is not a number counts as 0, so no channel is ever computed from NaN.
    t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
    return OpaqueRgb(MixAccentChannel(a.r, b.r, t), MixAccentChannel(a.g, b.g, t), MixAccentChannel(a.b, b.b, t));
}

PlatformColorValues AccentPalette::FromAccentColor(PlatformColorScheme scheme, Color accent)
{
    accent.a = 255;
    PlatformColorValues values;
    values.scheme = scheme;
    values.accent = accent.ToUInt32();
    if (accent == DefaultAccent) {
        values.accentDark1 = OpaqueRgb(0x00, 0x5A, 0x9E).ToUInt32();
        values.accentDark2 = OpaqueRgb(0x00, 0x42, 0x75).ToUInt32();
        values.accentDark3 = OpaqueRgb(0x00, 0x26, 0x42).ToUInt32();
        values.accentLight1 = OpaqueRgb(0x42, 0x9C, 0xE3).ToUInt32();
        values.accentLight2 = OpaqueRgb(0x76, 0xB9, 0xED).ToUInt32();
        values.accentLight3 = OpaqueRgb(0xA6, 0xD8, 0xFF).ToUInt32();
        return values;
    }
    const Color white = OpaqueRgb(255, 255, 255);
    const Color black = OpaqueRgb(0, 0, 0);
    values.accentLight1 = Mix(accent, white, 0.26).ToUInt32();
    values.accentLight2 = Mix(accent, white, 0.48).ToUInt32();
    values.accentLight3 = Mix(accent, white, 0.68).ToUInt32();
    values.accentDark1 = Mix(accent, black, 0.25).ToUInt32();
    values.accentDark2 = Mix(accent, black, 0.45).ToUInt32();
    values.accentDark3 = Mix(accent, black, 0.68).ToUInt32();
    return values;
}

} // namespace Tovalin
