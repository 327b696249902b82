#pragma once

#include "tovalin/runtime/Color.h"

#include <cstdint>

namespace Tovalin {

enum class PlatformThemeKind : std::int32_t { Light = 0, Dark = 1, HighContrast = 2 };

// The platform's theme kind and its accent colour with three darker and three lighter shades.
struct PlatformColorValues {
    PlatformThemeKind ThemeKind = PlatformThemeKind::Light;
    Color Accent;
    Color AccentDark1;
    Color AccentDark2;
    Color AccentDark3;
    Color AccentLight1;
    Color AccentLight2;
    Color AccentLight3;

    friend bool operator==(const PlatformColorValues&, const PlatformColorValues&) = default;
};

} // namespace Tovalin
