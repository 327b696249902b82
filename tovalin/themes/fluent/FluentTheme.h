#pragma once

#include "tovalin/runtime/PlatformColorValues.h"
#include "tovalin/styling/ThemeBuilder.h"
#include "tovalin/themes/fluent/FluentThemeOptions.h"
#include "tovalin/themes/fluent/SubtleButtonThemeOptions.h"

#include <memory>
#include <optional>

namespace Tovalin {
class ApplicationBase;
class ControlTheme;
class ThemePackage;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

// The default accent palette, used when the platform reports no colours.
PlatformColorValues DefaultFluentPalette();

// The Fluent look: the accent palette and the common resources for light and
// dark, the theme-wide rules, and one deferred group per control family, built
// on first use.
class FluentTheme final : public ThemeBuilder {
public:
    explicit FluentTheme(FluentThemeOptions options = {});

    // Makes the application's theme a Fluent theme with these options; its package is rebuilt at once.
    static void Install(ApplicationBase& application, const FluentThemeOptions& options);

    void Build(const std::optional<PlatformColorValues>& platformColors, ThemePackage& package) override;
    // The platform's colours matter unless both the variant and the accent are the application's own.
    bool DependsOnPlatformColors(const PlatformColorValues& values) const override;

    const FluentThemeOptions& GetOptions() const noexcept { return m_options; }

    // A Button theme transparent at rest, with fills from the named resources on pointer over and press.
    static std::shared_ptr<ControlTheme> MakeSubtleButtonTheme(const SubtleButtonThemeOptions& options);

private:
    FluentThemeOptions m_options;
};

} // namespace Tovalin::Themes::Fluent
