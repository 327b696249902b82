#include "tovalin/themes/fluent/FluentTheme.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/styling/AccentPalette.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentTextControlThemes.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <memory>

namespace Tovalin::Themes::Fluent {
namespace {

constexpr Color FluentRgb(std::uint32_t rgb) noexcept
{
    return Color::FromArgb(0xFF, static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
        static_cast<std::uint8_t>(rgb));
}

constexpr Color FluentArgb(std::uint32_t argb) noexcept
{
    return Color::FromArgb(static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
        static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
}

std::shared_ptr<Brush> FluentBrush(Color color)
{
    return SolidColorBrush::Create(color);
}

void AddFluentPaletteResources(ResourceDictionary& target, const PlatformColorValues& palette, bool dark)
{
    ThemeResourceWriter writer(target, dark);
    writer.Add<Color>("SystemAccentColor", palette.Accent);
    writer.Add<Color>("SystemAccentColorDark1", palette.AccentDark1);
    writer.Add<Color>("SystemAccentColorDark2", palette.AccentDark2);
    writer.Add<Color>("SystemAccentColorDark3", palette.AccentDark3);
    writer.Add<Color>("SystemAccentColorLight1", palette.AccentLight1);
    writer.Add<Color>("SystemAccentColorLight2", palette.AccentLight2);
    writer.Add<Color>("SystemAccentColorLight3", palette.AccentLight3);
    writer.AddThemed<std::shared_ptr<Brush>>(
        "TextFillColorPrimary", FluentBrush(FluentRgb(0x1B1B1B)), FluentBrush(FluentRgb(0xFFFFFF)));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "TextFillColorSecondary", FluentBrush(FluentRgb(0x5B5B5B)), FluentBrush(FluentRgb(0xC6C6C6)));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "TextFillColorDisabled", FluentBrush(FluentArgb(0x5C000000)), FluentBrush(FluentArgb(0x5CFFFFFF)));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "ApplicationPageBackground", FluentBrush(FluentRgb(0xF3F3F3)), FluentBrush(FluentRgb(0x202020)));
    writer.Add<std::shared_ptr<Brush>>("AccentFillColorDefault", FluentBrush(palette.Accent));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "AccentFillColorDefaultBrush", FluentBrush(palette.AccentDark1), FluentBrush(palette.AccentLight2));
}

void AddCommonControlStyles(ThemePackage& package)
{
    package.GetStyles().AddRule(StyleRule(Selector::OfType<TextBlock>())
            .AddResourceSetter<std::shared_ptr<Brush>>(
                TextElement::ForegroundProperty(), NamedResourceReference { "TextFillColorPrimary", 1 }));
    package.GetStyles().AddRule(StyleRule(Selector::OfType<TextBlock>().PseudoClass("disabled"))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                TextElement::ForegroundProperty(), NamedResourceReference { "TextFillColorDisabled", 1 }));
}

} // namespace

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

void FluentTheme::Build(const std::optional<PlatformColorValues>& platformColors, ThemePackage& package)
{
    // Batched, so that the dictionary and the style sheet raise their changes once, after the build.
    package.GetResources().BeginUpdate();
    package.GetStyles().BeginUpdate();
    try {
        BuildInBatch(platformColors, package);
    } catch (...) {
        package.GetStyles().EndUpdate();
        package.GetResources().EndUpdate();
        throw;
    }
    package.GetStyles().EndUpdate();
    package.GetResources().EndUpdate();
}

void FluentTheme::BuildInBatch(const std::optional<PlatformColorValues>& platformColors, ThemePackage& package) const
{
    PlatformColorValues palette = platformColors.value_or(DefaultFluentPalette());
    PlatformThemeKind kind = platformColors ? platformColors->ThemeKind : PlatformThemeKind::Light;
    // A high-contrast platform is kept only while the theme follows it, and builds the light variant.
    if (m_options.mode != 0)
        kind = m_options.mode == 2 ? PlatformThemeKind::Dark : PlatformThemeKind::Light;
    if (m_options.hasAccent)
        palette = AccentPalette::FromAccentColor(kind, m_options.accent);
    const bool dark = kind == PlatformThemeKind::Dark;
    AddFluentPaletteResources(package.GetResources(), palette, dark);
    package.SetThemeVariant(dark ? ThemeVariant::Dark() : ThemeVariant::Light());
    AddCommonControlStyles(package);
    AddTextControlThemes(package, dark);
}

bool FluentTheme::DependsOnPlatformColors(const PlatformColorValues&) const
{
    return m_options.mode == 0 || !m_options.hasAccent;
}

} // namespace Tovalin::Themes::Fluent
