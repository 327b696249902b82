/*
 * Fills a theme package with the colours, brushes, radii and focus measures that the control
 * families share, and with the style rules that apply them to broad groups of controls.
 * AddFluentPaletteResources writes the values under fixed names, some the same for both variants
 * and some as a light and dark pair, with the accent shades taken from the platform palette in the
 * build context. AddCommonControlStyles then refers to some of those names in its rules. The two
 * functions share no objects, only names, so a renamed resource must be changed in both and in
 * each theme that refers to it.
 */
#include "tovalin/themes/fluent/FluentPaletteResources.h"

#include "tovalin/controls/Control.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/rendering/GradientBrush.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin::Themes::Fluent {
namespace {

// A brush with its own light and dark colour, both written as #AARRGGBB.
void AddFluentPaletteBrush(ThemeResourceWriter& writer, const char* name, std::uint32_t light, std::uint32_t dark)
{
    // The first two hex digits are the opacity: 0x5C000000 is black at 92 of 255, about 36
    // percent, so such a brush tints whatever lies beneath it.
    writer.AddThemed<std::shared_ptr<Brush>>(name, FluentSolidBrush(light), FluentSolidBrush(dark));
}

// The control's raised edge: the stroke darkens over the bottom tenth.
std::shared_ptr<Brush> FluentPaletteElevationBrush(std::uint32_t upper, std::uint32_t lower)
{
    // Padding extends the first colour from the top down to 0.9, so the blend fills only the last
    // tenth. On a control 32 high that is the bottom 3.2 units. Because the points are relative to
    // the bounds, the share stays the same at every size.
    std::vector<GradientStop> stops { { 0.9, FluentArgb(upper) }, { 1.0, FluentArgb(lower) } };
    return LinearGradientBrush::MakeShared(Point { 0, 0 }, Point { 0, 1 }, std::move(stops), GradientSpreadMethod::Pad,
        BrushMappingMode::RelativeToBounds);
}

// T must be the type under which the resource was written, for example CornerRadius for
// FocusVisualCornerRadius. The name is a plain string, so the compiler cannot notice a mismatch.
template <typename T>
void AddFluentCommonSetter(StyleRule& rule, const PropertyBase& property, const char* resource)
{
    rule.AddResourceSetter<T>(property, NamedResourceReference { resource, 1 });
}

} // namespace

// Calls to Add store one value for both variants, and calls to AddThemed store the light value
// first and the dark one second. Swapping the two arguments still compiles, so check the order
// when adding a row.
void AddFluentPaletteResources(const FluentThemeBuildContext& context)
{
    const PlatformColorValues& palette = context.palette;
    ThemeResourceWriter writer(context);
    // The accent shades are stored here as plain colours, not brushes. A property that needs a
    // brush has to use one of the accent brush entries further down.
    writer.Add<Color>("SystemAccentColor", palette.Accent);
    writer.Add<Color>("SystemAccentColorDark1", palette.AccentDark1);
    writer.Add<Color>("SystemAccentColorDark2", palette.AccentDark2);
    writer.Add<Color>("SystemAccentColorDark3", palette.AccentDark3);
    writer.Add<Color>("SystemAccentColorLight1", palette.AccentLight1);
    writer.Add<Color>("SystemAccentColorLight2", palette.AccentLight2);
    writer.Add<Color>("SystemAccentColorLight3", palette.AccentLight3);

    AddFluentPaletteBrush(writer, "TextFillColorPrimary", 0xFF1B1B1B, 0xFFFFFFFF);
    AddFluentPaletteBrush(writer, "TextFillColorSecondary", 0xFF5B5B5B, 0xFFC6C6C6);
    AddFluentPaletteBrush(writer, "TextFillColorDisabled", 0x5C000000, 0x5CFFFFFF);
    AddFluentPaletteBrush(writer, "SystemFillColorCritical", 0xFFC42B1C, 0xFFFF99A4);
    // Accent text takes a darker shade on light surfaces and a lighter one on dark surfaces, to
    // stand out from both. In the dark variant the primary and secondary entries use the same
    // shade and cannot be told apart.
    writer.AddThemed<std::shared_ptr<Brush>>(
        "AccentTextFillColorPrimary", SolidColorBrush::Create(palette.AccentDark2), SolidColorBrush::Create(palette.AccentLight3));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "AccentTextFillColorSecondary", SolidColorBrush::Create(palette.AccentDark3), SolidColorBrush::Create(palette.AccentLight3));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "AccentTextFillColorTertiary", SolidColorBrush::Create(palette.AccentDark1), SolidColorBrush::Create(palette.AccentLight2));
    AddFluentPaletteBrush(writer, "AccentTextFillColorDisabled", 0x5C000000, 0x5DFFFFFF);
    writer.Add<std::shared_ptr<Brush>>("TextOnAccentFillColorPrimary", FluentSolidBrush(0xFFFFFFFF));
    writer.Add<std::shared_ptr<Brush>>("SubtleFillColorTransparent", FluentSolidBrush(0x00FFFFFF));
    // These fills shade the surface instead of covering it: black at 9 of 255, about 3.5 percent,
    // in light, and white at 15 of 255, about 6 percent, in dark.
    AddFluentPaletteBrush(writer, "SubtleFillColorSecondary", 0x09000000, 0x0FFFFFFF);
    AddFluentPaletteBrush(writer, "SubtleFillColorTertiary", 0x06000000, 0x0AFFFFFF);
    writer.Add<std::shared_ptr<Brush>>("SubtleFillColorDisabled", FluentSolidBrush(0x00FFFFFF));
    AddFluentPaletteBrush(writer, "ApplicationPageBackground", 0xFFF3F3F3, 0xFF202020);
    AddFluentPaletteBrush(writer, "LayerFillColorDefault", 0xFFFFFFFF, 0xFF2C2C2C);
    AddFluentPaletteBrush(writer, "LayerFillColorAlt", 0xFFFAFAFA, 0xFF262626);
    AddFluentPaletteBrush(writer, "CardStrokeColorDefault", 0x0F000000, 0x12FFFFFF);
    AddFluentPaletteBrush(writer, "ControlFillColorDefault", 0xB3FFFFFF, 0x0FFFFFFF);
    AddFluentPaletteBrush(writer, "ControlFillColorSecondary", 0x80F9F9F9, 0x15FFFFFF);
    AddFluentPaletteBrush(writer, "ControlFillColorTertiary", 0x4DF9F9F9, 0x0DFFFFFF);
    AddFluentPaletteBrush(writer, "ControlFillColorDisabled", 0x4DF9F9F9, 0x0BFFFFFF);
    writer.Add<std::shared_ptr<Brush>>("ControlFillColorTransparentBrush", FluentSolidBrush(0x00FFFFFF));
    AddFluentPaletteBrush(writer, "ControlStrokeColorDefault", 0x0F000000, 0x12FFFFFF);
    AddFluentPaletteBrush(writer, "ControlStrokeColorSecondary", 0x29000000, 0x1AFFFFFF);
    AddFluentPaletteBrush(writer, "ControlStrokeColorDisabled", 0x0F000000, 0x0DFFFFFF);
    // The end colours repeat the values of ControlStrokeColorDefault and
    // ControlStrokeColorSecondary as numbers. If those change, change these as well, or raised and
    // flat borders no longer match.
    writer.AddThemed<std::shared_ptr<Brush>>("ControlElevationBorderBrush",
        FluentPaletteElevationBrush(0x0F000000, 0x29000000), FluentPaletteElevationBrush(0x12FFFFFF, 0x1AFFFFFF));
    // Two names that are easily confused: this one is the plain accent in both variants, while the
    // one below, ending in Brush, takes a darker shade in light and a lighter one in dark.
    writer.Add<std::shared_ptr<Brush>>("AccentFillColorDefault", SolidColorBrush::Create(palette.Accent));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "AccentFillColorDefaultBrush", SolidColorBrush::Create(palette.AccentDark1), SolidColorBrush::Create(palette.AccentLight2));
    // Unlike the other strokes, this one stays black in the dark variant and only grows stronger,
    // from 15 to 51 of 255.
    AddFluentPaletteBrush(writer, "SurfaceStrokeColorFlyoutBrush", 0x0F000000, 0x33000000);
    AddFluentPaletteBrush(writer, "DividerStrokeColorDefaultBrush", 0x0F000000, 0x15FFFFFF);
    // Both colours have full opacity, so nothing behind the surface shows through this brush.
    AddFluentPaletteBrush(writer, "AcrylicBackgroundFillColorDefaultBrush", 0xFFF9F9F9, 0xFF2C2C2C);

    writer.Add<CornerRadius>("OverlayCornerRadius", CornerRadius(8));
    writer.Add<CornerRadius>("ControlCornerRadius", CornerRadius(4));
    writer.Add<double>("ControlContentThemeFontSize", 14);
    // The two focus brushes are black and white, and trade places between the variants. One of
    // them therefore contrasts with the background, whatever its colour.
    AddFluentPaletteBrush(writer, "FocusVisualPrimaryBrush", 0xFF000000, 0xFFFFFFFF);
    AddFluentPaletteBrush(writer, "FocusVisualSecondaryBrush", 0xFFFFFFFF, 0xFF000000);
    writer.Add<Thickness>("FocusVisualPrimaryThickness", Thickness(2));
    writer.Add<Thickness>("FocusVisualSecondaryThickness", Thickness(1));
    // A negative margin makes the focus visual larger than the control, by 3 on each side. That is
    // the sum of the two thicknesses, 2 and 1, so adjust all three together.
    writer.Add<Thickness>("FocusVisualMargin", Thickness(-3));
    writer.Add<CornerRadius>("FocusVisualCornerRadius", CornerRadius(3));
}

// Every value is set by reference to a resource name, so the package also needs the entries from
// AddFluentPaletteResources.
void AddCommonControlStyles(ThemePackage& package)
{
    StyleSheet& styles = package.GetStyles();

    // The selector names the base class, so the focus look is the same for all kinds of control
    // unless a family's own theme or rule gives another.
    StyleRule focusVisuals(Selector::OfType<Control>());
    AddFluentCommonSetter<std::shared_ptr<Brush>>(
        focusVisuals, Control::FocusVisualPrimaryBrushProperty(), "FocusVisualPrimaryBrush");
    AddFluentCommonSetter<std::shared_ptr<Brush>>(
        focusVisuals, Control::FocusVisualSecondaryBrushProperty(), "FocusVisualSecondaryBrush");
    AddFluentCommonSetter<Thickness>(
        focusVisuals, Control::FocusVisualPrimaryThicknessProperty(), "FocusVisualPrimaryThickness");
    AddFluentCommonSetter<Thickness>(
        focusVisuals, Control::FocusVisualSecondaryThicknessProperty(), "FocusVisualSecondaryThickness");
    AddFluentCommonSetter<Thickness>(focusVisuals, Control::FocusVisualMarginProperty(), "FocusVisualMargin");
    AddFluentCommonSetter<CornerRadius>(
        focusVisuals, Control::FocusVisualCornerRadiusProperty(), "FocusVisualCornerRadius");
    styles.AddRule(focusVisuals);

    // The content size goes on templated controls only: set on every control it
    // would outrank inheritance on each text block, so a size that a template or
    // a family's rule gives a control would never reach the text inside it.
    StyleRule contentSize(Selector::OfType<TemplatedControl>());
    // The type argument is double because the size is stored as a double, although it is written
    // there as the integer 14.
    AddFluentCommonSetter<double>(contentSize, TextElement::FontSizeProperty(), "ControlContentThemeFontSize");
    styles.AddRule(contentSize);

    // The colour is set on the text block itself and so outranks one inherited from a parent, for
    // the reason given above for the size. A family that wants other text colours must set them on
    // the text block.
    StyleRule text(Selector::OfType<TextBlock>());
    AddFluentCommonSetter<std::shared_ptr<Brush>>(text, TextElement::ForegroundProperty(), "TextFillColorPrimary");
    styles.AddRule(text);

    // Matches on the text block's own disabled state and changes nothing but the colour.
    StyleRule disabledText(Selector::OfType<TextBlock>().PseudoClass("disabled"));
    AddFluentCommonSetter<std::shared_ptr<Brush>>(
        disabledText, TextElement::ForegroundProperty(), "TextFillColorDisabled");
    styles.AddRule(disabledText);

    // Icons have a foreground property of their own, separate from the one for text, so the text
    // rule does not reach them and they need this rule to get the same colour.
    StyleRule icon(Selector::OfType<IconElement>());
    AddFluentCommonSetter<std::shared_ptr<Brush>>(icon, IconElement::ForegroundProperty(), "TextFillColorPrimary");
    styles.AddRule(icon);
}

} // namespace Tovalin::Themes::Fluent
