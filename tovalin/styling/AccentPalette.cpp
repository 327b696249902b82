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

PlatformColorValues AccentPalette::FromAccentColor(PlatformThemeKind themeKind, Color accent)
{
    accent.a = 255;
    PlatformColorValues values;
    values.ThemeKind = themeKind;
    values.Accent = accent;
    if (accent == DefaultAccent) {
        values.AccentDark1 = OpaqueRgb(0x00, 0x5A, 0x9E);
        values.AccentDark2 = OpaqueRgb(0x00, 0x42, 0x75);
        values.AccentDark3 = OpaqueRgb(0x00, 0x26, 0x42);
        values.AccentLight1 = OpaqueRgb(0x42, 0x9C, 0xE3);
        values.AccentLight2 = OpaqueRgb(0x76, 0xB9, 0xED);
        values.AccentLight3 = OpaqueRgb(0xA6, 0xD8, 0xFF);
        return values;
    }
    const Color white = OpaqueRgb(255, 255, 255);
    const Color black = OpaqueRgb(0, 0, 0);
    values.AccentLight1 = Mix(accent, white, 0.26);
    values.AccentLight2 = Mix(accent, white, 0.48);
    values.AccentLight3 = Mix(accent, white, 0.68);
    values.AccentDark1 = Mix(accent, black, 0.25);
    values.AccentDark2 = Mix(accent, black, 0.45);
    values.AccentDark3 = Mix(accent, black, 0.68);
    return values;
}

} // namespace Tovalin
