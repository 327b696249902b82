#pragma once

#include <cstdint>

namespace Tovalin {

// 0 light, 1 dark, 2 high contrast.
enum class PlatformThemeKind : std::int32_t { Light = 0, Dark = 1, HighContrast = 2 };

// The platform's colour scheme and accent palette. Colours are 32-bit values as the
// framework's Color stores them (alpha in the lowest byte, blue in the highest).
struct PlatformColorValues {
    PlatformThemeKind ThemeKind = PlatformThemeKind::Light;
    std::uint32_t Accent = 0;
    std::uint32_t AccentDark1 = 0;
    std::uint32_t AccentDark2 = 0;
    std::uint32_t AccentDark3 = 0;
    std::uint32_t AccentLight1 = 0;
    std::uint32_t AccentLight2 = 0;
    std::uint32_t AccentLight3 = 0;

    friend bool operator==(const PlatformColorValues&, const PlatformColorValues&) = default;
};

} // namespace Tovalin
