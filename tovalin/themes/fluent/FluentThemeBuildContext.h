#pragma once

#include "tovalin/runtime/PlatformColorValues.h"
#include "tovalin/themes/fluent/FluentThemeOptions.h"

#include <optional>

namespace Tovalin {
class ThemePackage;
}

namespace Tovalin::Themes::Fluent {

// What one theme build writes into: the package (a deferred group's scratch
// package while a family builds), the seven accent colours and the variant.
// Lives on the stack of the build; nothing keeps it.
struct FluentThemeBuildContext {
    // Settles the variant and the palette from the platform's colours and the
    // options, then writes the palette, the common resources and the
    // theme-wide rules into the package and sets its variant.
    FluentThemeBuildContext(
        const std::optional<PlatformColorValues>& platformColors, ThemePackage& package, const FluentThemeOptions& options);
    // A family's context: writes nothing.
    FluentThemeBuildContext(ThemePackage& package, const PlatformColorValues& accentPalette, bool isDark) noexcept
        : target(package)
        , palette(accentPalette)
        , dark(isDark)
    {
    }

    ThemePackage& target;
    PlatformColorValues palette;
    bool dark = false;
};

} // namespace Tovalin::Themes::Fluent
