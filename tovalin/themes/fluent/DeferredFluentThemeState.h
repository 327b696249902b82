#pragma once

#include "tovalin/runtime/PlatformColorValues.h"
#include "tovalin/properties/ResourceKey.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

namespace Tovalin {
class ThemePackage;
}

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// A family's registration callback: writes its resources, rules and control themes.
using FluentThemeRegistration = void (*)(const FluentThemeBuildContext&);

// Dependency flags of a group: themes that must exist before the family builds.
inline constexpr std::uint8_t FluentGroupNeedsButton = 1;
inline constexpr std::uint8_t FluentGroupNeedsScrollBar = 2;

// The palette and variant of one theme build, shared by every deferred group
// of its package; it does not refer to the package.
class DeferredFluentThemeState {
public:
    DeferredFluentThemeState(const PlatformColorValues& palette, bool dark) noexcept
        : m_palette(palette)
        , m_dark(dark)
    {
    }

    // Declares one family's group on the package.
    static void AddGroup(const std::shared_ptr<const DeferredFluentThemeState>& state, ThemePackage& package,
        FluentThemeRegistration registration, std::initializer_list<ResourceKey<>> exactKeys,
        std::initializer_list<std::string_view> prefixes, std::uint8_t flags);

    // Builds the group's dependencies through the scratch package, then the family into it.
    void RunGroup(ThemePackage& scratch, FluentThemeRegistration registration, std::uint8_t flags) const;

    const PlatformColorValues& GetPalette() const noexcept { return m_palette; }
    bool IsDark() const noexcept { return m_dark; }

private:
    PlatformColorValues m_palette;
    bool m_dark;
};

} // namespace Tovalin::Themes::Fluent
