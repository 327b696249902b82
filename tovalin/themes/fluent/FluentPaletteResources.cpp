#include "tovalin/themes/fluent/FluentPaletteResources.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>

namespace Tovalin::Themes::Fluent {
namespace {

constexpr Color FluentPaletteRgb(std::uint32_t rgb) noexcept
{
    return Color::FromArgb(0xFF, static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
        static_cast<std::uint8_t>(rgb));
}

constexpr Color FluentPaletteArgb(std::uint32_t argb) noexcept
{
    return Color::FromArgb(static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
        static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
}

std::shared_ptr<Brush> FluentPaletteBrush(Color color)
{
    return SolidColorBrush::Create(color);
}

} // namespace

void AddFluentPaletteResources(const FluentThemeBuildContext& context)
{
    const PlatformColorValues& palette = context.palette;
    ThemeResourceWriter writer(context);
    writer.Add<Color>("SystemAccentColor", palette.Accent);
    writer.Add<Color>("SystemAccentColorDark1", palette.AccentDark1);
    writer.Add<Color>("SystemAccentColorDark2", palette.AccentDark2);
    writer.Add<Color>("SystemAccentColorDark3", palette.AccentDark3);
    writer.Add<Color>("SystemAccentColorLight1", palette.AccentLight1);
    writer.Add<Color>("SystemAccentColorLight2", palette.AccentLight2);
    writer.Add<Color>("SystemAccentColorLight3", palette.AccentLight3);
    writer.AddThemed<std::shared_ptr<Brush>>(
        "TextFillColorPrimary", FluentPaletteBrush(FluentPaletteRgb(0x1B1B1B)), FluentPaletteBrush(FluentPaletteRgb(0xFFFFFF)));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "TextFillColorSecondary", FluentPaletteBrush(FluentPaletteRgb(0x5B5B5B)), FluentPaletteBrush(FluentPaletteRgb(0xC6C6C6)));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "TextFillColorDisabled", FluentPaletteBrush(FluentPaletteArgb(0x5C000000)), FluentPaletteBrush(FluentPaletteArgb(0x5CFFFFFF)));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "ApplicationPageBackground", FluentPaletteBrush(FluentPaletteRgb(0xF3F3F3)), FluentPaletteBrush(FluentPaletteRgb(0x202020)));
    writer.Add<std::shared_ptr<Brush>>("AccentFillColorDefault", FluentPaletteBrush(palette.Accent));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "AccentFillColorDefaultBrush", FluentPaletteBrush(palette.AccentDark1), FluentPaletteBrush(palette.AccentLight2));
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

} // namespace Tovalin::Themes::Fluent
