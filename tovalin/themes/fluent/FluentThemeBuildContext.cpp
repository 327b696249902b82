/*
 * Settles which palette and variant a theme build uses, then writes what all families share into
 * the package. Platform colours come first, the options override them, and the result fixes the
 * variant.
 */
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include "tovalin/styling/AccentPalette.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentPaletteResources.h"
#include "tovalin/themes/fluent/FluentTheme.h"

namespace Tovalin::Themes::Fluent {
namespace {

PlatformColorValues FluentThemeBuildContextPalette(
    const std::optional<PlatformColorValues>& platformColors, const FluentThemeOptions& options)
{
    // Later steps override earlier ones: platform or default palette, then the mode, then the
    // accent. A dark platform with mode 1 ends up light.
    PlatformColorValues palette = platformColors.value_or(DefaultFluentPalette());
    if (!platformColors)
        palette.ThemeKind = PlatformThemeKind::Light;
    // A high-contrast platform is kept only while the theme follows it, and builds the light variant.
    if (options.mode != 0)
        palette.ThemeKind = options.mode == 2 ? PlatformThemeKind::Dark : PlatformThemeKind::Light;
    // Runs last because it replaces the whole palette, shades included, and needs the theme kind
    // already settled.
    if (options.hasAccent)
        palette = AccentPalette::FromAccentColor(palette.ThemeKind, options.accent);
    return palette;
}

} // namespace

// The variant flag is read from the palette, so the palette must stay declared before it in the
// struct.
FluentThemeBuildContext::FluentThemeBuildContext(
    const std::optional<PlatformColorValues>& platformColors, ThemePackage& package, const FluentThemeOptions& options)
    : target(package)
    , palette(FluentThemeBuildContextPalette(platformColors, options))
    , dark(palette.ThemeKind == PlatformThemeKind::Dark)
{
    // Receives this object, so it may run only once all three members are set.
    AddFluentPaletteResources(*this);
    package.SetThemeVariant(dark ? ThemeVariant::Dark() : ThemeVariant::Light());
    AddCommonControlStyles(package);
}

} // namespace Tovalin::Themes::Fluent
