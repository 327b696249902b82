#pragma once

#include <cstdint>

namespace Tovalin {

enum class PlatformColorScheme : std::uint32_t { Light = 0, Dark = 1, HighContrast = 2 };

// The platform's colour scheme and accent palette. Colours are the 32-bit values
// of the framework's Color (alpha in the lowest byte, blue in the highest).
struct PlatformColorValues {
    PlatformColorScheme scheme = PlatformColorScheme::Light;
    std::uint32_t accent = 0;
    std::uint32_t accentDark1 = 0;
    std::uint32_t accentDark2 = 0;
    std::uint32_t accentDark3 = 0;
    std::uint32_t accentLight1 = 0;
    std::uint32_t accentLight2 = 0;
    std::uint32_t accentLight3 = 0;

    friend bool operator==(const PlatformColorValues&, const PlatformColorValues&) = default;
};

} // namespace Tovalin
