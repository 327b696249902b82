/*
 * Gives the tooltip its look: a bordered card with wrapping text, coloured for light and dark.
 * Resources are written first, then two style rules, then a control theme stored under the ToolTip
 * type. The values reach the card by two routes: background, border and corners come from a rule
 * matching the class of the template's root, while padding is set on the tooltip by the theme and
 * carried to the root by a template binding.
 */
#include "tovalin/themes/fluent/FluentToolTipTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

namespace {

// Each themed pair gives the light value first and the dark one second. Font size and maximum
// width are plain values, the same in both themes.
void AddToolTipResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("ToolTipContentThemeFontSize", 12.0);
    // With the maximum width of 320, a border of 1 and 9 of padding on either side, the text gets
    // at most 320 - 2 - 18 = 300 before it wraps.
    writer.AddThemed<Thickness>("ToolTipPadding", Thickness { 9, 6, 9, 8 }, Thickness { 9, 6, 9, 8 });
    writer.Add<double>("ToolTipMaxWidth", 320.0);
    writer.AddThemed<std::shared_ptr<Brush>>(
        "ToolTipBackground", FluentSolidBrush(0xFFFFFFFF), FluentSolidBrush(0xFF2D2D2D));
    // Alpha sits in the top byte, so the border is a faint tint over what lies behind it: black at
    // 15/255 in light, white at 18/255 in dark.
    writer.AddThemed<std::shared_ptr<Brush>>(
        "ToolTipBorderBrush", FluentSolidBrush(0x0F000000), FluentSolidBrush(0x12FFFFFF));
    writer.AddThemed<std::shared_ptr<Brush>>(
        "ToolTipForeground", FluentSolidBrush(0xFF1B1B1B), FluentSolidBrush(0xFFFFFFFF));
}

void AddToolTipStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    // Matches the border by the class that the template adds, so other borders stay untouched.
    // ControlCornerRadius is not among the keys written by AddToolTipResources; it has to be
    // present in the theme from elsewhere.
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-tooltip-root"))
            .AddResourceSetter<std::shared_ptr<Brush>>(Border::BackgroundProperty(), FluentThemeResource("ToolTipBackground"))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Border::BorderBrushProperty(), FluentThemeResource("ToolTipBorderBrush"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 1 })
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
    // The common content size is a style rule on every templated control,
    // which outranks the theme's own size setter; a rule of the same rank
    // declared later gives the tooltip its smaller text.
    sheet.AddRule(StyleRule(Selector::OfType<ToolTip>())
            .AddResourceSetter<double>(
                TemplatedControl::FontSizeProperty(), FluentThemeResource("ToolTipContentThemeFontSize")));
}

// Nests the presenter in the card and leaves the colours to the rules and the theme. Both parts
// are registered under fixed names.
std::shared_ptr<Visual> BuildToolTipTemplate(ToolTip&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    root->AddClass("fluent-tooltip-root");
    context.RegisterPart("PART_Root", root);
    auto presenter = std::make_shared<ContentPresenter>();
    // The card stops at its maximum width; a long tip wraps inside it
    // instead of losing whatever runs past its edge.
    presenter->SetTextWrapping(TextWrapping::Wrap);
    context.RegisterPart("PART_ContentPresenter", presenter);
    // Padding goes to the border rather than to the presenter, so the card's background fills the
    // padded area as well. Bind it in one place only, or the text would be inset twice.
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());
    context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        ContentControl::ContentTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    root->SetChild(presenter);
    return root;
}

std::shared_ptr<ControlTheme> MakeToolTipTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ToolTip));
    // The cast also accepts classes derived from ToolTip, which an exact comparison with the
    // target type would turn away.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ToolTip*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MaxWidthProperty(), FluentThemeResource("ToolTipMaxWidth"));
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("ToolTipPadding"));
    // The same key as in the ToolTip style rule, so the size stays 12 whichever of the two setters
    // takes effect.
    theme->AddResourceSetter<double>(
        TemplatedControl::FontSizeProperty(), FluentThemeResource("ToolTipContentThemeFontSize"));
    theme->AddResourceSetter<std::shared_ptr<Brush>>(
        TemplatedControl::ForegroundProperty(), FluentThemeResource("ToolTipForeground"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ToolTip>::Create(&BuildToolTipTemplate));
    return theme;
}

} // namespace

void RegisterToolTipThemes(const FluentThemeBuildContext& context)
{
    AddToolTipResources(context);
    AddToolTipStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ToolTip)), MakeToolTipTheme());
}

} // namespace Tovalin::Themes::Fluent
