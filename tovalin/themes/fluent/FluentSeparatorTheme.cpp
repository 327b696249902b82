/*
 * Styles the separator as a filled box that is 1 thick: two style rules choose the thin side from
 * the orientation pseudo-class, and the theme supplies the colour.
 */
#include "tovalin/themes/fluent/FluentSeparatorTheme.h"

#include "tovalin/controls/Separator.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

void AddSeparatorStyles(ThemePackage& package)
{
    StyleSheet& sheet = package.GetStyles();
    // Height and minimum height are both 1, so the line keeps that thickness, while stretching
    // lets it fill the width: in a slot 200 wide it is 200 by 1. The vertical rule does the same
    // with the axes swapped. A separator with neither pseudo-class gets no thickness from here.
    sheet.AddRule(StyleRule(Selector::OfType<Separator>().PseudoClass("horizontal"))
            .AddSetter<double>(Control::HeightProperty(), 1.0)
            .AddSetter<double>(Control::MinHeightProperty(), 1.0)
            .AddSetter<HorizontalAlignment>(Control::HorizontalAlignmentProperty(), HorizontalAlignment::Stretch));
    sheet.AddRule(StyleRule(Selector::OfType<Separator>().PseudoClass("vertical"))
            .AddSetter<double>(Control::WidthProperty(), 1.0)
            .AddSetter<double>(Control::MinWidthProperty(), 1.0)
            .AddSetter<VerticalAlignment>(Control::VerticalAlignmentProperty(), VerticalAlignment::Stretch));
}

std::shared_ptr<ControlTheme> MakeSeparatorTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(Separator));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const Separator*>(&control) != nullptr; });
    // The line is the background of the control, not a border around it, so its thickness comes
    // entirely from the size rules above.
    theme->AddResourceSetter<std::shared_ptr<Brush>>(
        Border::BackgroundProperty(), NamedResourceReference { "DividerStrokeColorDefaultBrush", 1 });
    return theme;
}

} // namespace

void RegisterSeparatorTheme(const FluentThemeBuildContext& context)
{
    AddSeparatorStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(Separator)), MakeSeparatorTheme());
}

} // namespace Tovalin::Themes::Fluent
