/*
 * Gives ToggleButton a control theme and one style rule, both stored in the package that the build
 * context targets. The theme supplies default sizes, alignments and a template, and the template
 * marks its Border with the class that the rule selects on. No function here reads the checked
 * state: the rule matches a "checked" pseudo-class on the Border itself, so the state has to be
 * present there and not just on the button.
 */
#include "tovalin/themes/fluent/FluentToggleButtonTheme.h"

#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// Declared after the Button family's rules on the same selector (its group
// comes first in the table), so it wins over pointer over, press and disabled.
void AddToggleButtonStyles(ThemePackage& package)
{
    package.GetStyles().AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-button-root").PseudoClass("checked"))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Border::BackgroundProperty(), NamedResourceReference { "ButtonBackgroundPressed", 1 })
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Border::BorderBrushProperty(), NamedResourceReference { "ButtonBorderBrushPressed", 1 }));
}

std::shared_ptr<ControlTheme> MakeToggleButtonTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ToggleButton));
    // Accepts classes derived from ToggleButton as well, which comparing against the exact typeid
    // above would not.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ToggleButton*>(&control) != nullptr; });
    theme->AddSetter(Control::HeightProperty(), 32.0);
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), NamedResourceReference { "ButtonPadding", 1 });
    theme->AddSetter(Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    // The builder takes a ButtonBase so that other button themes can share it; the lambda adapts
    // it to the ToggleButton signature used here.
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<ToggleButton>::Create(
            [](ToggleButton& button, TemplateBuildContext& context) { return BuildToggleButtonTemplate(button, context); }));
    return theme;
}

} // namespace

std::shared_ptr<Visual> BuildToggleButtonTemplate(ButtonBase&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Panel>();
    auto border = std::make_shared<Border>();
    // Ties the Border to the shared button rules; without this class the checked rule would not
    // match it.
    border->AddClass("fluent-button-root");
    context.RegisterPart("PART_Root", border);
    auto presenter = std::make_shared<ContentPresenter>();
    context.RegisterPart("PART_ContentPresenter", presenter);
    BindContentPresenter(context, presenter);
    // The Border goes in first so that the presenter, its sibling and not its child, is drawn over
    // the background.
    root->AddChild(border);
    root->AddChild(presenter);
    return root;
}

void RegisterToggleButtonThemes(const FluentThemeBuildContext& context)
{
    AddToggleButtonStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ToggleButton)), MakeToggleButtonTheme());
}

} // namespace Tovalin::Themes::Fluent
