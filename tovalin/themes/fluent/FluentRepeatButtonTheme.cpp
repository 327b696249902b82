/*
 * Gives repeat buttons a control theme that reuses the toggle button's template. Registration adds
 * no resources or style rules of its own; it only stores the theme under the RepeatButton type
 * key.
 */
#include "tovalin/themes/fluent/FluentRepeatButtonTheme.h"

#include "tovalin/controls/Alignment.h"
#include "tovalin/library/buttons/RepeatButton.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/FluentToggleButtonTheme.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

std::shared_ptr<ControlTheme> MakeRepeatButtonTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(RepeatButton));
    // Classes derived from RepeatButton pass as well.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const RepeatButton*>(&control) != nullptr; });
    theme->AddSetter(Control::HeightProperty(), 32.0);
    // The padding is shared through the ButtonPadding key, which registration here does not add,
    // so the theme has to supply it elsewhere.
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), NamedResourceReference { "ButtonPadding", 1 });
    theme->AddSetter(Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    // The lambda gives the shared builder the RepeatButton signature this template type works
    // with, so no second template is needed.
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<RepeatButton>::Create(
            [](RepeatButton& button, TemplateBuildContext& context) { return BuildToggleButtonTemplate(button, context); }));
    return theme;
}

} // namespace

void RegisterRepeatButtonThemes(const FluentThemeBuildContext& context)
{
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(RepeatButton)), MakeRepeatButtonTheme());
}

} // namespace Tovalin::Themes::Fluent
