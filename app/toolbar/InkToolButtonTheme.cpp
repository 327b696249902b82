/*
 * Builds the control theme and template for the toolbar's radio buttons. The theme's setters and
 * state rules put brushes, border thickness and corner radius on the button, and the template's
 * bindings carry them on to the root border that shows them. Icons are coloured by rules of their
 * own, which look at the checked state of the button around them. Brushes are named as resources
 * rather than fixed here, and the order in which the rules are added decides which one wins.
 */
#include "app/toolbar/InkToolButtonTheme.h"

#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBindingExpression.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"

#include <optional>
#include <typeinfo>

namespace Scrivlet {
namespace {

using Tovalin::Brush;
using Tovalin::NamedResourceReference;

NamedResourceReference ToolButtonResource(const char* name)
{
    return NamedResourceReference { name, 1 };
}

// Looks at the direct logical parent and no further, so an icon wrapped in a panel inside the
// button fails the test. A missing parent or one of another type gives false, and so does a
// checked state without a value.
bool IsInCheckedRadioButton(const Tovalin::Control& element)
{
    const auto* button = dynamic_cast<const Tovalin::RadioButton*>(element.GetLogicalParent());
    if (button == nullptr)
        return false;
    const std::optional<bool> checked = button->GetIsCheckedValue();
    return checked.has_value() && *checked;
}

} // namespace

std::shared_ptr<Tovalin::Visual> BuildToolButtonTemplate(Tovalin::RadioButton& button, Tovalin::TemplateBuildContext& context)
{
    auto root = std::make_shared<Tovalin::Border>();
    root->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Stretch);
    root->SetVerticalAlignment(Tovalin::VerticalAlignment::Stretch);
    auto presenter = std::make_shared<Tovalin::ContentPresenter>();
    presenter->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Stretch);
    presenter->SetVerticalAlignment(Tovalin::VerticalAlignment::Stretch);
    root->SetChild(presenter);
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ContentPresenter", presenter);

    // From here on the parts take their values from the button. Without these bindings a state
    // rule would change the button's background and the root border would not show it.
    Tovalin::Themes::Fluent::BindPresenterToContent(context, presenter);
    context.AddTemplateBinding(Tovalin::TemplatedControl::BackgroundProperty(), root, Tovalin::Border::BackgroundProperty());
    context.AddTemplateBinding(Tovalin::TemplatedControl::BorderBrushProperty(), root, Tovalin::Border::BorderBrushProperty());
    context.Bind(root, Tovalin::Border::BorderThicknessProperty(),
        Tovalin::TemplateBindingExpression::Create(button, Tovalin::TemplatedControl::BorderThicknessProperty()));
    context.Bind(root, Tovalin::Border::CornerRadiusProperty(),
        Tovalin::TemplateBindingExpression::Create(button, Tovalin::TemplatedControl::CornerRadiusProperty()));
    return root;
}

std::shared_ptr<Tovalin::ControlTheme> BuildToolButtonTheme()
{
    using Tovalin::RadioButton;
    using Tovalin::Selector;
    using Tovalin::StyleRule;
    using Tovalin::TemplatedControl;

    auto theme = std::make_shared<Tovalin::ControlTheme>();
    theme->SetTargetType(&typeid(RadioButton));
    // The cast also accepts classes derived from RadioButton, which a comparison with the exact
    // type above would turn away.
    theme->SetTargetTest([](const Tovalin::Control& control) { return dynamic_cast<const RadioButton*>(&control) != nullptr; });
    theme->AddSetter<Tovalin::HorizontalContentAlignment>(
        Tovalin::Control::HorizontalContentAlignmentProperty(), Tovalin::HorizontalContentAlignment::Center);
    theme->AddSetter<Tovalin::VerticalContentAlignment>(
        Tovalin::Control::VerticalContentAlignmentProperty(), Tovalin::VerticalContentAlignment::Center);
    theme->AddSetter<Tovalin::Thickness>(TemplatedControl::PaddingProperty(), Tovalin::Thickness(0));
    theme->AddResourceSetter<std::shared_ptr<Brush>>(
        TemplatedControl::BackgroundProperty(), ToolButtonResource("SubtleFillColorTransparent"));
    theme->AddResourceSetter<std::shared_ptr<Brush>>(
        TemplatedControl::BorderBrushProperty(), ToolButtonResource("SubtleFillColorTransparent"));
    theme->AddResourceSetter<Tovalin::Thickness>(
        TemplatedControl::BorderThicknessProperty(), ToolButtonResource("CommandBarButtonBorderThickness"));
    theme->AddResourceSetter<Tovalin::CornerRadius>(
        TemplatedControl::CornerRadiusProperty(), ToolButtonResource("ControlCornerRadius"));

    // Later rules win among equals: checked beats pointer-over and pressed, checked with either beats checked.
    const struct {
        // Null means the rule does not ask for the checked state, so it matches checked and
        // unchecked buttons alike.
        const char* checked;
        const char* pseudoClass;
        const char* background;
    } states[] = {
        { nullptr, "pointerover", "SubtleFillColorSecondary" },
        { nullptr, "pressed", "SubtleFillColorTertiary" },
        { nullptr, "checked", "CommandBarToggleButtonBackgroundChecked" },
        { "checked", "pointerover", "CommandBarToggleButtonBackgroundCheckedPointerOver" },
        { "checked", "pressed", "CommandBarToggleButtonBackgroundCheckedPressed" },
    };
    // A checked button under the pointer matches the first, third and fourth rows and takes the
    // fourth's brush. Pressed as well, it matches all five and takes the fifth's, so each pressed
    // row has to stay after its pointer-over row.
    for (const auto& state : states) {
        Selector selector = Selector::OfType<RadioButton>();
        if (state.checked != nullptr)
            selector.PseudoClass(state.checked);
        selector.PseudoClass(state.pseudoClass);
        theme->AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<std::shared_ptr<Brush>>(
                    TemplatedControl::BackgroundProperty(), ToolButtonResource(state.background)));
    }
    // Changes opacity alone: a disabled button keeps the brush of its state, so a checked one can
    // still be told apart while dimmed.
    theme->AddRule(StyleRule(Selector::OfType<RadioButton>().PseudoClass("disabled"))
            .AddSetter<double>(Tovalin::Visual::OpacityProperty(), 0.4));
    // The icon colour for the unchecked state. It has no condition, so it matches inside a checked
    // button too and relies on the next rule to override it.
    theme->AddRule(StyleRule(Selector::OfType<Tovalin::IconElement>().ChildOf<RadioButton>())
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Tovalin::IconElement::ForegroundProperty(), ToolButtonResource("TextFillColorPrimary")));
    // Must come after the plain icon rule, since both match an icon in a checked button and set
    // the same property. The condition reads the parent's state, not the icon's, so the dependency
    // names IsChecked on the logical parent; that is what ties the icon's colour to a change made
    // on the button.
    theme->AddRule(StyleRule(Selector::OfType<Tovalin::IconElement>().ChildOf<RadioButton>().When(
                                 Tovalin::TrackedStyleCondition::Make(IsInCheckedRadioButton,
                                     Tovalin::StyleDependency::Property(
                                         &Tovalin::ToggleButton::IsCheckedProperty(), Tovalin::StyleDependencyScope::LogicalParent))))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Tovalin::IconElement::ForegroundProperty(), ToolButtonResource("TextOnAccentFillColorPrimary")));

    // The template is a setter like the others, so a button given this theme gets its parts from
    // BuildToolButtonTemplate, called with that button.
    theme->AddSetter<std::shared_ptr<Tovalin::IControlTemplate>>(TemplatedControl::TemplateProperty(),
        Tovalin::ControlTemplate<RadioButton>::Create(BuildToolButtonTemplate));
    return theme;
}

} // namespace Scrivlet
