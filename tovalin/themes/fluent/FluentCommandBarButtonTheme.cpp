/*
 * Gives CommandBarButton its Fluent look, using tile helpers that another button family can share.
 * The helpers outside the anonymous namespace take style classes, properties or a brush key as
 * arguments; the functions inside it supply CommandBarButton's own. Registration writes the
 * resources, then the size, background and foreground rules, then a control theme whose template
 * calls BuildCommandBarTile. The helpers read the CommandBarButton sizes by key, so a family that
 * borrows them depends on those resources being registered too.
 */
#include "tovalin/themes/fluent/FluentCommandBarButtonTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

// The template and the style rules both read the class names from here, so they cannot drift
// apart. Another family needs names of its own, or these rules would match its tiles as well.
constexpr CommandBarTileClasses CommandBarButtonTileClasses {
    "fluent-commandbarbutton-root", "fluent-commandbarbutton-icon", "fluent-commandbarbutton-label"
};

// Whether the nearest command-bar button above the element is disabled.
bool IsInDisabledCommandBarButton(const Control& element)
{
    // Starts at the parent, so the element's own state is not considered, and follows logical
    // parents up to the root if need be.
    for (const LogicalObject* ancestor = element.GetLogicalParent(); ancestor != nullptr;
         ancestor = ancestor->GetLogicalParent()) {
        // The first button found decides. An element in an enabled button that itself sits inside
        // a disabled one gets false.
        if (const auto* button = dynamic_cast<const CommandBarButton*>(ancestor))
            return button->HasPseudoClass("disabled");
    }
    // With no such button above, the element counts as enabled and keeps its resting colour.
    return false;
}

// Pairs the test with a note of what it reads: the disabled pseudo-class on a logical ancestor.
// The two must stay in step, because the note is what ties the result to a change of state on the
// button and not on the element.
TrackedStyleCondition CommandBarButtonDisabledCondition()
{
    return TrackedStyleCondition::Make(
        IsInDisabledCommandBarButton, StyleDependency::PseudoClass("disabled", StyleDependencyScope::LogicalAncestor));
}

// The button stays unnamed, since its icon and label arrive through bindings to the properties
// passed on here.
std::shared_ptr<Visual> BuildCommandBarButtonTemplate(CommandBarButton&, TemplateBuildContext& context)
{
    return BuildCommandBarTile(
        context, CommandBarButtonTileClasses, CommandBarButton::IconProperty(), CommandBarButton::LabelProperty());
}

// Padding and border take 10 from each dimension. A compact tile of 48 x 48 thus has 38 x 38
// inside, and the icon's 20 and the gap of 2 leave 16 of its height for the label; the full tile
// has 58 x 54 inside and leaves 32.
void AddCommandBarButtonResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("CommandBarButtonWidth", 68.0);
    writer.Add<double>("CommandBarButtonCompactWidth", 48.0);
    writer.Add<double>("CommandBarButtonMinHeight", 64.0);
    writer.Add<double>("CommandBarButtonCompactMinHeight", 48.0);
    writer.Add<double>("CommandBarButtonContentHeight", 44.0);
    writer.Add<double>("CommandBarButtonIconSize", 20.0);
    writer.Add<double>("CommandBarButtonLabelFontSize", 12.0);
    writer.AddThemed<Thickness>("CommandBarButtonPadding", Thickness { 4, 4, 4, 4 }, Thickness { 4, 4, 4, 4 });
    writer.AddThemed<Thickness>("CommandBarButtonBorderThickness", Thickness { 1, 1, 1, 1 }, Thickness { 1, 1, 1, 1 });
}

// Adds each resting rule ahead of the rules that override it, since a later match wins. Sizes
// apply to the button itself, fills to its root border, and text colours to the icon and label.
void AddCommandBarButtonStyles(ThemePackage& package)
{
    StyleSheet& sheet = package.GetStyles();
    AddCommandBarTileSizeRules(sheet, Selector::OfType<CommandBarButton>(), CommandBarButton::IsCompactProperty());

    const char* root = CommandBarButtonTileClasses.root;
    sheet.AddRule(MakeCommandBarTileRootRule(root));
    const struct {
        const char* pseudoClass;
        const char* background;
    } rootStates[] = {
        { "pointerover", "SubtleFillColorSecondary" },
        { "pressed", "SubtleFillColorTertiary" },
        { "dropdownopen", "SubtleFillColorSecondary" },
        { "disabled", "SubtleFillColorDisabled" },
    };
    // These rows change the background alone. A button pressed while its flyout is open matches
    // both rows and shows SubtleFillColorSecondary, and disabled, being last, overrides the rest.
    for (const auto& state : rootStates) {
        sheet.AddRule(StyleRule(Selector::OfType<Border>().Class(root).PseudoClass(state.pseudoClass))
                .AddResourceSetter<std::shared_ptr<Brush>>(
                    Border::BackgroundProperty(), FluentThemeResource(state.background)));
    }

    // Icon presenter, icon element, label: each at rest, then disabled.
    const Selector foregroundTargets[] = {
        Selector::OfType<ContentPresenter>().Class(CommandBarButtonTileClasses.icon),
        Selector::OfType<IconElement>().DescendantOf<CommandBarButton>(),
        Selector::OfType<TextBlock>().Class(CommandBarButtonTileClasses.label),
    };
    // An icon element arrives as content and carries none of the tile's classes, so it is matched
    // by its place under a CommandBarButton.
    for (const Selector& target : foregroundTargets) {
        sheet.AddRule(MakeCommandBarTileForegroundRule(target, "TextFillColorPrimary"));
        // Copies the target before narrowing it, because the array's selectors are const and the
        // resting rule needs the plain one. The condition looks up to the button, so the part
        // itself need not carry the disabled state.
        sheet.AddRule(MakeCommandBarTileForegroundRule(
            Selector(target).When(CommandBarButtonDisabledCondition()), "TextFillColorDisabled"));
    }
}

// Default values for the button plus its template. The target test accepts derived classes as
// well.
std::shared_ptr<ControlTheme> MakeCommandBarButtonTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(CommandBarButton));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const CommandBarButton*>(&control) != nullptr; });
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    // Travels from here to the button and on to the root border through the template binding, so a
    // Padding set on one button takes effect.
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("CommandBarButtonPadding"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<CommandBarButton>::Create(BuildCommandBarButtonTemplate));
    return theme;
}

} // namespace

// Builds the parts from the outside in, then joins them. The bindings read from the control being
// templated, so the icon and label arguments must be properties that this control has.
std::shared_ptr<Border> BuildCommandBarTile(TemplateBuildContext& context, const CommandBarTileClasses& classes,
    const StyledProperty<ContentValue>& icon, const StyledProperty<std::string>& label)
{
    auto root = std::make_shared<Border>();
    root->AddClass(classes.root);
    // The border fills the whole tile so that its background does too, while the column inside
    // keeps to the centre.
    root->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    root->SetVerticalAlignment(VerticalAlignment::Stretch);
    context.RegisterPart("PART_Root", root);

    auto column = std::make_shared<StackPanel>();
    column->SetOrientation(Orientation::Vertical);
    column->SetSpacing(2);
    column->SetHorizontalAlignment(HorizontalAlignment::Center);
    column->SetVerticalAlignment(VerticalAlignment::Center);

    auto iconPresenter = std::make_shared<ContentPresenter>();
    iconPresenter->AddClass(classes.icon);
    // Fixing both sides reserves the 20 x 20 slot even when there is no icon, which keeps labels
    // level across tiles of the same height.
    iconPresenter->SetResourceReference(Control::WidthProperty(), FluentThemeResource("CommandBarButtonIconSize"),
        ValueSource::Local);
    iconPresenter->SetResourceReference(Control::HeightProperty(), FluentThemeResource("CommandBarButtonIconSize"),
        ValueSource::Local);
    iconPresenter->SetHorizontalAlignment(HorizontalAlignment::Center);
    iconPresenter->SetVerticalAlignment(VerticalAlignment::Center);
    iconPresenter->SetHorizontalContentAlignment(HorizontalContentAlignment::Center);
    iconPresenter->SetVerticalContentAlignment(VerticalContentAlignment::Center);
    context.RegisterPart("PART_IconPresenter", iconPresenter);
    context.AddTemplateBinding(icon, iconPresenter, ContentPresenter::ContentProperty());

    auto labelBlock = std::make_shared<TextBlock>();
    labelBlock->AddClass(classes.label);
    labelBlock->SetResourceReference<double>(TextElement::FontSizeProperty(),
        FluentThemeResource("CommandBarButtonLabelFontSize"), ValueSource::Local);
    // A long label wraps within the tile's fixed width. The tile's height is a minimum, so extra
    // lines can make it taller.
    labelBlock->SetTextWrapping(TextWrapping::Wrap);
    labelBlock->SetHorizontalAlignment(HorizontalAlignment::Center);
    labelBlock->SetVerticalAlignment(VerticalAlignment::Center);
    context.RegisterPart("PART_LabelTextBlock", labelBlock);
    context.AddTemplateBinding(label, labelBlock, TextBlock::TextProperty());

    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());

    // Stacking follows child order, which puts the icon above the label.
    column->AddChild(iconPresenter);
    column->AddChild(labelBlock);
    root->SetChild(column);
    return root;
}

// Adds the full size first and the compact size second, so that the second wins while the property
// is true.
void AddCommandBarTileSizeRules(StyleSheet& sheet, const Selector& tile, const StyledProperty<bool>& isCompact)
{
    sheet.AddRule(StyleRule(tile)
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("CommandBarButtonWidth"))
            .AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("CommandBarButtonMinHeight")));
    // The condition keeps this pointer after the function returns, so the property object must
    // live as long as the rules do. A static property meets that; a temporary would not.
    const StyledProperty<bool>* compact = &isCompact;
    TrackedStyleCondition isCompactTile = TrackedStyleCondition::Make(
        [compact](const Control& control) { return control.GetValue<bool>(*compact); },
        StyleDependency::Property(compact, StyleDependencyScope::Self));
    // Sets the same two properties as the rule above, so nothing of the full size remains: 68 x 64
    // becomes 48 x 48.
    sheet.AddRule(StyleRule(Selector(tile).When(std::move(isCompactTile)))
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("CommandBarButtonCompactWidth"))
            .AddResourceSetter<double>(
                Control::MinHeightProperty(), FluentThemeResource("CommandBarButtonCompactMinHeight")));
}

// The border is transparent, not absent: its thickness takes up room at rest as well, so the
// content stays put if a rule gives it a colour.
StyleRule MakeCommandBarTileRootRule(const char* rootClass)
{
    StyleRule rule(Selector::OfType<Border>().Class(rootClass));
    rule.AddResourceSetter<std::shared_ptr<Brush>>(Border::BackgroundProperty(), FluentThemeResource("SubtleFillColorTransparent"))
        .AddResourceSetter<std::shared_ptr<Brush>>(
            Border::BorderBrushProperty(), FluentThemeResource("SubtleFillColorTransparent"))
        .AddResourceSetter<Thickness>(
            Border::BorderThicknessProperty(), FluentThemeResource("CommandBarButtonBorderThickness"))
        .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    return rule;
}

// Takes the selector by value, so a caller can pass a temporary or keep its own copy.
StyleRule MakeCommandBarTileForegroundRule(Selector selector, const char* brushKey)
{
    StyleRule rule(std::move(selector));
    rule.AddResourceSetter<std::shared_ptr<Brush>>(TextElement::ForegroundProperty(), FluentThemeResource(brushKey));
    return rule;
}

// Writes the resources, rules and control theme into the context's package, with the theme filed
// under the CommandBarButton type.
void RegisterCommandBarButtonThemes(const FluentThemeBuildContext& context)
{
    AddCommandBarButtonResources(context);
    AddCommandBarButtonStyles(context.target);
    context.target.GetResources().AddControlTheme(
        ResourceKey<>::ForType(typeid(CommandBarButton)), MakeCommandBarButtonTheme());
}

} // namespace Tovalin::Themes::Fluent
