#pragma once

#include "tovalin/platform/PlatformColorValues.h"
#include "tovalin/styling/ThemeBuilder.h"
#include "tovalin/themes/fluent/FluentThemeOptions.h"

#include <optional>

namespace Tovalin {
class ThemePackage;
}

namespace Tovalin::Themes::Fluent {

// The default accent palette, used when the platform reports no colours.
PlatformColorValues DefaultFluentPalette();

// The Fluent look: the accent palette, the window background and the text
// brushes, for light and dark, and the rule that gives text its foreground.
class FluentTheme final : public ThemeBuilder {
public:
    explicit FluentTheme(FluentThemeOptions options = {});

    void Build(const std::optional<PlatformColorValues>& platformColors, ThemePackage& package) override;
    // The platform's colours matter unless both the variant and the accent are the application's own.
    bool DependsOnPlatformColors(const PlatformColorValues& values) const override;

    const FluentThemeOptions& GetOptions() const noexcept { return m_options; }

private:
    void BuildInBatch(const std::optional<PlatformColorValues>& platformColors, ThemePackage& package) const;

    FluentThemeOptions m_options;
};

} // namespace Tovalin::Themes::Fluent
