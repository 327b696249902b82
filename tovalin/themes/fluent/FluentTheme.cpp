/*
 * Builds the Fluent theme into a package. A build settles palette and variant in a stack context,
 * which writes the common resources, and then declares the control families as deferred groups,
 * all inside one batch of updates.
 */
#include "tovalin/themes/fluent/FluentTheme.h"

#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/FluentThemeRegistry.h"

#include <cstdint>
#include <memory>

namespace Tovalin::Themes::Fluent {

// Gives the accent with three darker and three lighter shades, marked as light. It replaces a
// missing platform palette as a whole.
PlatformColorValues DefaultFluentPalette()
{
    PlatformColorValues palette;
    palette.ThemeKind = PlatformThemeKind::Light;
    palette.Accent = FluentRgb(0x0078D4);
    palette.AccentDark1 = FluentRgb(0x005A9E);
    palette.AccentDark2 = FluentRgb(0x004275);
    palette.AccentDark3 = FluentRgb(0x002642);
    palette.AccentLight1 = FluentRgb(0x429CE3);
    palette.AccentLight2 = FluentRgb(0x76B9ED);
    palette.AccentLight3 = FluentRgb(0xA6D8FF);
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
        // Creating the context already writes to the package, so the palette and common resources
        // are in place before the groups are declared.
        const FluentThemeBuildContext context(platformColors, package, m_options);
        RegisterDeferredControlThemes(context);
    } catch (...) {
        package.GetStyles().EndUpdate();
        package.GetResources().EndUpdate();
        // Both batches are closed before the exception goes on; otherwise the package would keep
        // holding back its change notices.
        throw;
    }
    package.GetStyles().EndUpdate();
    package.GetResources().EndUpdate();
}

bool FluentTheme::DependsOnPlatformColors(const PlatformColorValues&) const
{
    // With mode 2 and no accent the result is true, as the accent still comes from the platform;
    // with mode 2 and an accent it is false.
    return m_options.mode == 0 || !m_options.hasAccent;
}

} // namespace Tovalin::Themes::Fluent
