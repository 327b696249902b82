#include "tovalin/themes/fluent/FluentTheme.h"

#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentTextControlThemes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/FluentThemeRegistry.h"

#include <cstdint>
#include <memory>

namespace Tovalin::Themes::Fluent {
namespace {

constexpr Color FluentThemeRgb(std::uint32_t rgb) noexcept
{
    return Color::FromArgb(0xFF, static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
        static_cast<std::uint8_t>(rgb));
}

} // namespace

PlatformColorValues DefaultFluentPalette()
{
    PlatformColorValues palette;
    palette.ThemeKind = PlatformThemeKind::Light;
    palette.Accent = FluentThemeRgb(0x0078D4);
    palette.AccentDark1 = FluentThemeRgb(0x005A9E);
    palette.AccentDark2 = FluentThemeRgb(0x004275);
    palette.AccentDark3 = FluentThemeRgb(0x002642);
    palette.AccentLight1 = FluentThemeRgb(0x429CE3);
    palette.AccentLight2 = FluentThemeRgb(0x76B9ED);
    palette.AccentLight3 = FluentThemeRgb(0xA6D8FF);
    return palette;
}

FluentTheme::FluentTheme(FluentThemeOptions options)
    : m_options(options)
{
}

void FluentTheme::Install(ApplicationBase& application, const FluentThemeOptions& options)
{
    application.SetTheme(std::make_unique<FluentTheme>(options));
}

void FluentTheme::Build(const std::optional<PlatformColorValues>& platformColors, ThemePackage& package)
{
    // Batched, so that the dictionary and the style sheet raise their changes once, after the build.
    package.GetResources().BeginUpdate();
    package.GetStyles().BeginUpdate();
    try {
        const FluentThemeBuildContext context(platformColors, package, m_options);
        AddTextControlThemes(context);
        RegisterDeferredControlThemes(context);
    } catch (...) {
        package.GetStyles().EndUpdate();
        package.GetResources().EndUpdate();
        throw;
    }
    package.GetStyles().EndUpdate();
    package.GetResources().EndUpdate();
}

bool FluentTheme::DependsOnPlatformColors(const PlatformColorValues&) const
{
    return m_options.mode == 0 || !m_options.hasAccent;
}

} // namespace Tovalin::Themes::Fluent
