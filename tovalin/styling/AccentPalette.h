#pragma once

#include "tovalin/runtime/PlatformColorValues.h"
#include "tovalin/runtime/Color.h"

namespace Tovalin {

// Derives the three darker and three lighter accent shades from one accent colour.
class AccentPalette {
public:
    // The accent made opaque with its six shades; the theme kind is kept as given.
    static PlatformColorValues FromAccentColor(PlatformThemeKind themeKind, Color accent);

    // The opaque colour the fraction `t` (clamped to [0, 1]) of the way from `a`
    // to `b`; alphas are ignored.
    static Color Mix(Color a, Color b, double t);
};

} // namespace Tovalin
