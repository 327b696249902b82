/*
 * Themes ToggleSplitButton by combining the shared split button face and rule builders with class
 * names and state conditions of its own. The template puts those classes on the face, and the
 * style rules find the face's root Border through the same names. State stays on the control: each
 * condition starts at the styled Border, climbs to the enclosing ToggleSplitButton and queries it.
 * Rule order settles which state shows when several hold at once.
 */
#include "tovalin/themes/fluent/FluentToggleSplitButtonTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/library/buttons/ToggleSplitButton.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/themes/fluent/FluentSplitButtonTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// Shared by the template and the rules, so a renamed class reaches both. The values are positional
// and must follow the field order of SplitButtonClasses.
constexpr SplitButtonClasses ToggleSplitButtonFaceClasses { "fluent-togglesplitbutton-root",
    "fluent-togglesplitbutton-primary", "fluent-togglesplitbutton-divider", "fluent-togglesplitbutton-secondary",
    "fluent-togglesplitbutton-glyph" };

// Finds the nearest ToggleSplitButton above the element, or null when there is none. The search
// begins at the parent, so the element itself is never a candidate.
const ToggleSplitButton* EnclosingToggleSplitButton(const Control& element)
{
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* button = dynamic_cast<const ToggleSplitButton*>(parent))
            return button;
    }
    return nullptr;
}

// An unset IsChecked counts as not checked.
bool InCheckedToggleSplitButton(const Control& element)
{
    // A Border outside any ToggleSplitButton yields null and simply fails the condition; the other
    // three predicates treat it the same way.
    const ToggleSplitButton* button = EnclosingToggleSplitButton(element);
    return button != nullptr && button->GetIsCheckedValue().value_or(false);
}

bool InToggleSplitButtonUnderPointer(const Control& element)
{
    const ToggleSplitButton* button = EnclosingToggleSplitButton(element);
    return button != nullptr && button->HasPseudoClass("pointerover");
}

bool InToggleSplitButtonWithDropDownOpen(const Control& element)
{
    const ToggleSplitButton* button = EnclosingToggleSplitButton(element);
    return button != nullptr && button->HasPseudoClass("dropdownopen");
}

// Asks for the effective state of the enclosing button, not that of the styled Border.
bool InDisabledToggleSplitButton(const Control& element)
{
    const ToggleSplitButton* button = EnclosingToggleSplitButton(element);
    return button != nullptr && !button->ComputeIsEffectivelyEnabled();
}

void AddToggleSplitButtonStyles(ThemePackage& target)
{
    // Matches the predicates' climb through logical parents. Each dependency below names the
    // ancestor state its predicate reads, so the two must be changed together.
    constexpr StyleDependencyScope Ancestor = StyleDependencyScope::LogicalAncestor;
    StyleSheet& sheet = target.GetStyles();
    // Limits every state rule to a Border with the root class, leaving only the condition and the
    // two brush names to vary.
    const auto root = [](TrackedStyleCondition condition) {
        return Selector::OfType<Border>().Class(ToggleSplitButtonFaceClasses.root).When(std::move(condition));
    };
    // Has no state condition, so it comes first as the base that the state rules override.
    sheet.AddRule(MakeSplitButtonRestRule(ToggleSplitButtonFaceClasses.root));
    // Under the pointer beats checked; an open drop-down and then disabled come last.
    sheet.AddRule(MakeSplitButtonFaceRule(root(TrackedStyleCondition::Make(&InCheckedToggleSplitButton,
                                              StyleDependency::Property(&ToggleSplitButton::IsCheckedProperty(), Ancestor))),
        "ButtonBackgroundPressed", "ButtonBorderBrushPressed"));
    sheet.AddRule(MakeSplitButtonFaceRule(root(TrackedStyleCondition::Make(&InToggleSplitButtonUnderPointer,
                                              StyleDependency::PseudoClass("pointerover", Ancestor))),
        "ButtonBackgroundPointerOver", "ButtonBorderBrushPointerOver"));
    // For example, a checked button under the pointer with its drop-down closed ends on
    // "ButtonBackgroundPointerOver"; once the drop-down opens, this later rule takes it back to
    // "ButtonBackgroundPressed".
    sheet.AddRule(MakeSplitButtonFaceRule(root(TrackedStyleCondition::Make(&InToggleSplitButtonWithDropDownOpen,
                                              StyleDependency::PseudoClass("dropdownopen", Ancestor))),
        "ButtonBackgroundPressed", "ButtonBorderBrushPressed"));
    sheet.AddRule(MakeSplitButtonFaceRule(
        root(TrackedStyleCondition::Make(&InDisabledToggleSplitButton,
            StyleDependency::PropertyWithFlag(&Control::IsEffectivelyEnabledProperty(), Ancestor))),
        "ButtonBackgroundDisabled", "ButtonBorderBrushDisabled"));
    // The divider and glyph are selected by their own classes, and none of the state conditions
    // above is passed to them.
    sheet.AddRule(MakeSplitButtonDividerRule(ToggleSplitButtonFaceClasses.divider));
    sheet.AddRule(MakeSplitButtonGlyphRule(ToggleSplitButtonFaceClasses.glyph));
}

// The button argument goes unused because the face depends only on the class names, while state
// arrives later through the rules.
std::shared_ptr<Visual> BuildToggleSplitButtonTemplate(ToggleSplitButton&, TemplateBuildContext& context)
{
    return BuildSplitButtonFace(context, ToggleSplitButtonFaceClasses);
}

std::shared_ptr<ControlTheme> MakeToggleSplitButtonTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ToggleSplitButton));
    // Lets derived classes match too, while the theme is registered under the exact
    // ToggleSplitButton type.
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const ToggleSplitButton*>(&control) != nullptr; });
    theme->AddSetter<double>(Control::HeightProperty(), 32.0);
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter<VerticalContentAlignment>(
        ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<ToggleSplitButton>::Create(&BuildToggleSplitButtonTemplate));
    return theme;
}

} // namespace

// No resources of its own: its lookups of the "SplitButton" names build that group.
void RegisterToggleSplitButtonThemes(const FluentThemeBuildContext& context)
{
    AddToggleSplitButtonStyles(context.target);
    context.target.GetResources().AddControlTheme(
        ResourceKey<>::ForType(typeid(ToggleSplitButton)), MakeToggleSplitButtonTheme());
}

} // namespace Tovalin::Themes::Fluent
