/*
 * Gives the command-bar toggle button its look by reusing the command-bar tile helpers with class
 * names of its own. Registration writes the accent fills for the checked states, adds style rules
 * to the package's sheet, and adds a control theme whose template builds the tile. The fill is
 * chosen by pseudo-classes on the tile's root border, while icon and label colours depend on the
 * state of the toggle above them in the logical tree. In both cases the order in which the rules
 * are added decides which state shows.
 */
#include "tovalin/themes/fluent/FluentCommandBarToggleButtonTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentCommandBarButtonTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <string_view>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

// The tile builder receives these names and the style rules below select by them, so both sides
// must go on using this one constant.
constexpr CommandBarTileClasses CommandBarToggleButtonTileClasses {
    "fluent-commandbartogglebutton-root", "fluent-commandbartogglebutton-icon", "fluent-commandbartogglebutton-label"
};

// Whether the nearest command-bar toggle above the element has the pseudo-class.
bool IsInCommandBarToggleButtonWith(const Control& element, std::string_view pseudoClass)
{
    // The walk starts at the parent, so the element's own state is not asked. It ends at the first
    // toggle whatever the answer: inside an unchecked toggle that sits in a checked one, "checked"
    // gives false.
    for (const LogicalObject* ancestor = element.GetLogicalParent(); ancestor != nullptr;
         ancestor = ancestor->GetLogicalParent()) {
        if (const auto* toggle = dynamic_cast<const CommandBarToggleButton*>(ancestor))
            return toggle->HasPseudoClass(pseudoClass);
    }
    return false;
}

// The condition takes a function of the element alone, so each state needs a small wrapper that
// fixes the pseudo-class name.
bool IsInCheckedCommandBarToggleButton(const Control& element)
{
    return IsInCommandBarToggleButtonWith(element, "checked");
}

bool IsInDisabledCommandBarToggleButton(const Control& element)
{
    return IsInCommandBarToggleButtonWith(element, "disabled");
}

// The predicate decides whether the rule applies; the dependency says which change on a logical
// ancestor calls for asking again. The name passed here must be the one the predicate tests, or a
// change of state could leave the old colour standing.
TrackedStyleCondition CommandBarToggleButtonAncestorCondition(bool (*predicate)(const Control&), const char* pseudoClass)
{
    return TrackedStyleCondition::Make(
        predicate, StyleDependency::PseudoClass(pseudoClass, StyleDependencyScope::LogicalAncestor));
}

std::shared_ptr<Visual> BuildCommandBarToggleButtonTemplate(CommandBarToggleButton&, TemplateBuildContext& context)
{
    return BuildCommandBarTile(context, CommandBarToggleButtonTileClasses, CommandBarToggleButton::IconProperty(),
        CommandBarToggleButton::LabelProperty());
}

void AddCommandBarToggleButtonResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    // One brush serves both themes at rest. Under the pointer and when pressed, the light theme
    // moves to darker shades of the accent and the dark theme to lighter ones.
    const std::shared_ptr<Brush> accent = SolidColorBrush::Create(context.palette.Accent);
    writer.AddThemed<std::shared_ptr<Brush>>("CommandBarToggleButtonBackgroundChecked", accent, accent);
    writer.AddThemed<std::shared_ptr<Brush>>("CommandBarToggleButtonBackgroundCheckedPointerOver",
        SolidColorBrush::Create(context.palette.AccentDark1), SolidColorBrush::Create(context.palette.AccentLight2));
    writer.AddThemed<std::shared_ptr<Brush>>("CommandBarToggleButtonBackgroundCheckedPressed",
        SolidColorBrush::Create(context.palette.AccentDark2), SolidColorBrush::Create(context.palette.AccentLight1));
}

void AddCommandBarToggleButtonStyles(ThemePackage& package)
{
    StyleSheet& sheet = package.GetStyles();
    AddCommandBarTileSizeRules(sheet, Selector::OfType<CommandBarToggleButton>(), CommandBarToggleButton::IsCompactProperty());

    const char* root = CommandBarToggleButtonTileClasses.root;
    sheet.AddRule(MakeCommandBarTileRootRule(root));
    // Later rules win among these, so checked beats pointer over and pressed,
    // checked with either beats plain checked, and disabled beats everything.
    const struct {
        const char* checked;
        const char* pseudoClass;
        const char* background;
    } rootStates[] = {
        { nullptr, "pointerover", "SubtleFillColorSecondary" },
        { nullptr, "pressed", "SubtleFillColorTertiary" },
        { nullptr, "checked", "CommandBarToggleButtonBackgroundChecked" },
        { "checked", "pointerover", "CommandBarToggleButtonBackgroundCheckedPointerOver" },
        { "checked", "pressed", "CommandBarToggleButtonBackgroundCheckedPressed" },
        { nullptr, "disabled", "SubtleFillColorDisabled" },
    };
    // A null first state adds no condition. For a checked toggle under the pointer, the
    // "pointerover", "checked" and combined rows all match, and the combined one, being last of
    // the three, sets the fill. Disable that toggle and the last row takes over. A new state must
    // therefore go in at the place its strength calls for.
    for (const auto& state : rootStates) {
        Selector selector = Selector::OfType<Border>().Class(root);
        if (state.checked != nullptr)
            selector.PseudoClass(state.checked);
        selector.PseudoClass(state.pseudoClass);
        sheet.AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<std::shared_ptr<Brush>>(
                    Border::BackgroundProperty(), NamedResourceReference { state.background, 1 }));
    }

    // Icon presenter, icon element, label: each at rest, checked, then disabled.
    const Selector foregroundTargets[] = {
        Selector::OfType<ContentPresenter>().Class(CommandBarToggleButtonTileClasses.icon),
        Selector::OfType<IconElement>().DescendantOf<CommandBarToggleButton>(),
        Selector::OfType<TextBlock>().Class(CommandBarToggleButtonTileClasses.label),
    };
    // A toggle can be checked and disabled at once, and then both conditions hold. The disabled
    // rule is added last so that such a toggle gets the disabled text colour and not the one meant
    // for an accent fill.
    for (const Selector& target : foregroundTargets) {
        sheet.AddRule(MakeCommandBarTileForegroundRule(target, "TextFillColorPrimary"));
        sheet.AddRule(MakeCommandBarTileForegroundRule(
            Selector(target).When(CommandBarToggleButtonAncestorCondition(IsInCheckedCommandBarToggleButton, "checked")),
            "TextOnAccentFillColorPrimary"));
        sheet.AddRule(MakeCommandBarTileForegroundRule(
            Selector(target).When(CommandBarToggleButtonAncestorCondition(IsInDisabledCommandBarToggleButton, "disabled")),
            "TextFillColorDisabled"));
    }
}

std::shared_ptr<ControlTheme> MakeCommandBarToggleButtonTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(CommandBarToggleButton));
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const CommandBarToggleButton*>(&control) != nullptr; });
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    // The padding key is the command-bar button's, so changing that resource moves the button and
    // the toggle together.
    theme->AddResourceSetter<Thickness>(
        TemplatedControl::PaddingProperty(), NamedResourceReference { "CommandBarButtonPadding", 1 });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<CommandBarToggleButton>::Create(BuildCommandBarToggleButtonTemplate));
    return theme;
}

} // namespace

void RegisterCommandBarToggleButtonThemes(const FluentThemeBuildContext& context)
{
    AddCommandBarToggleButtonResources(context);
    AddCommandBarToggleButtonStyles(context.target);
    context.target.GetResources().AddControlTheme(
        ResourceKey<>::ForType(typeid(CommandBarToggleButton)), MakeCommandBarToggleButtonTheme());
}

} // namespace Tovalin::Themes::Fluent
