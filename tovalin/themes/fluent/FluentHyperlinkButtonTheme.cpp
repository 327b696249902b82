/*
 * Styles HyperlinkButton as a link: accent-coloured text on a frame that stays clear until the
 * pointer is over it or it is pressed. Brushes are stored under keys made of a base name and a
 * state suffix, and one table of states drives both the frame rules and the text rules. The frame
 * rules test pseudo-classes on the template's root border itself, while the text rules look up the
 * logical tree for the enclosing link, because the text may sit at any depth in the content. The
 * control theme supplies the template, padding and alignments.
 */
#include "tovalin/themes/fluent/FluentHyperlinkButtonTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/HyperlinkButton.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

namespace {

void AddHyperlinkButtonResources(const FluentThemeBuildContext& context)
{
    const PlatformColorValues& palette = context.palette;
    ThemeResourceWriter writer(context);
    // Light takes the accent's dark shades and dark takes its light shades, to keep the text
    // readable on either ground. In dark, rest and pointer over share AccentLight3, so there only
    // the fill changes under the pointer.
    writer.AddThemed<std::shared_ptr<Brush>>("HyperlinkButtonForeground", SolidColorBrush::Create(palette.AccentDark2),
        SolidColorBrush::Create(palette.AccentLight3));
    writer.AddThemed<std::shared_ptr<Brush>>("HyperlinkButtonForegroundPointerOver",
        SolidColorBrush::Create(palette.AccentDark3), SolidColorBrush::Create(palette.AccentLight3));
    writer.AddThemed<std::shared_ptr<Brush>>("HyperlinkButtonForegroundPressed",
        SolidColorBrush::Create(palette.AccentDark1), SolidColorBrush::Create(palette.AccentLight2));
    // Dark's disabled text is one step more opaque than light's.
    writer.AddThemed<std::shared_ptr<Brush>>("HyperlinkButtonForegroundDisabled",
        FluentSolidBrush(0x5C000000), FluentSolidBrush(0x5DFFFFFF));
    // Zero alpha makes this white invisible. Add stores one value for both themes, where AddThemed
    // takes a light and a dark one.
    writer.Add<std::shared_ptr<Brush>>("HyperlinkButtonBackground", FluentSolidBrush(0x00FFFFFF));
    // Pressed is fainter than pointer over: in light 0x09 is about 3.5% black and 0x06 about 2.4%,
    // in dark 0x0F is about 5.9% white and 0x0A about 3.9%. Pressing thus makes the fill recede.
    writer.AddThemed<std::shared_ptr<Brush>>("HyperlinkButtonBackgroundPointerOver",
        FluentSolidBrush(0x09000000), FluentSolidBrush(0x0FFFFFFF));
    writer.AddThemed<std::shared_ptr<Brush>>("HyperlinkButtonBackgroundPressed",
        FluentSolidBrush(0x06000000), FluentSolidBrush(0x0AFFFFFF));
    writer.Add<std::shared_ptr<Brush>>("HyperlinkButtonBackgroundDisabled", FluentSolidBrush(0x00FFFFFF));
    // All four border brushes are clear, yet each state needs its own key, because the frame rules
    // build the key from the state's suffix for every row of the table.
    writer.Add<std::shared_ptr<Brush>>("HyperlinkButtonBorderBrush", FluentSolidBrush(0x00FFFFFF));
    writer.Add<std::shared_ptr<Brush>>("HyperlinkButtonBorderBrushPointerOver", FluentSolidBrush(0x00FFFFFF));
    writer.Add<std::shared_ptr<Brush>>("HyperlinkButtonBorderBrushPressed", FluentSolidBrush(0x00FFFFFF));
    writer.Add<std::shared_ptr<Brush>>("HyperlinkButtonBorderBrushDisabled", FluentSolidBrush(0x00FFFFFF));
    // The edge is 1 wide although its brush is clear, so a visible border brush can be put in
    // without changing the thickness.
    writer.AddThemed<Thickness>("HyperlinkButtonBorderThemeThickness", Thickness { 1 }, Thickness { 1 });
}

// Whether the nearest HyperlinkButton among the element's logical ancestors
// carries the pseudo-class; an inner link thus answers for its own content.
TrackedStyleCondition HasHyperlinkAncestorPseudoClass(const char* pseudoClass)
{
    // The lambda keeps the pointer, not a copy of the text, so the string must outlive the
    // condition; the state table's literals do. The dependency names the same pseudo-class on
    // logical ancestors, which ties the condition to the state changes that can alter its answer.
    return TrackedStyleCondition::Make(
        [pseudoClass](const Control& element) {
            // The walk begins at the parent, so the element's own pseudo-classes play no part.
            for (const StyledObject* ancestor = element.GetLogicalParent(); ancestor != nullptr;
                 ancestor = ancestor->GetLogicalParent()) {
                // The first link found decides, even when its answer is no. Text of a link at rest
                // inside a hovered link therefore keeps the resting colour.
                if (const auto* link = dynamic_cast<const HyperlinkButton*>(ancestor))
                    return link->HasPseudoClass(pseudoClass);
            }
            return false;
        },
        StyleDependency::PseudoClass(pseudoClass, StyleDependencyScope::LogicalAncestor));
}

// The base rule of one selected element, then one rule per state, each later
// rule winning where several hold: pressed over pointer over, disabled over both.
struct HyperlinkButtonStateRow {
    const char* pseudoClass;
    // Appended to a resource key's base name, so it must match the spelling used in
    // AddHyperlinkButtonResources.
    const char* suffix;
};

// The order is the precedence, so a new state has to be placed by which others it should beat. It
// also needs Background, BorderBrush and Foreground keys with its suffix.
constexpr HyperlinkButtonStateRow HyperlinkButtonStates[] = {
    { "pointerover", "PointerOver" },
    { "pressed", "Pressed" },
    { "disabled", "Disabled" },
};

void AddHyperlinkButtonFrameRules(StyleSheet& sheet)
{
    // Thickness and corner radius are set only here. The state rules replace just the two brushes,
    // so the frame keeps its shape in every state.
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-hyperlinkbutton-root"))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Border::BackgroundProperty(), FluentThemeResource("HyperlinkButtonBackground"))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Border::BorderBrushProperty(), FluentThemeResource("HyperlinkButtonBorderBrush"))
            .AddResourceSetter<Thickness>(
                Border::BorderThicknessProperty(), FluentThemeResource("HyperlinkButtonBorderThemeThickness"))
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
    for (const HyperlinkButtonStateRow& state : HyperlinkButtonStates) {
        // A std::string makes the + below a concatenation; two character pointers could not be
        // added. The pressed row, for example, gives "HyperlinkButtonBackgroundPressed".
        const std::string suffix = state.suffix;
        sheet.AddRule(
            StyleRule(Selector::OfType<Border>().Class("fluent-hyperlinkbutton-root").PseudoClass(state.pseudoClass))
                .AddResourceSetter<std::shared_ptr<Brush>>(
                    Border::BackgroundProperty(), FluentThemeResource("HyperlinkButtonBackground" + suffix))
                .AddResourceSetter<std::shared_ptr<Brush>>(
                    Border::BorderBrushProperty(), FluentThemeResource("HyperlinkButtonBorderBrush" + suffix)));
    }
}

// The link colour of one kind of element: at rest, then per state of the
// nearest enclosing link.
void AddHyperlinkButtonForegroundRules(StyleSheet& sheet, const Selector& selector)
{
    sheet.AddRule(StyleRule(selector).AddResourceSetter<std::shared_ptr<Brush>>(
        TextElement::ForegroundProperty(), FluentThemeResource("HyperlinkButtonForeground")));
    for (const HyperlinkButtonStateRow& state : HyperlinkButtonStates) {
        // Each state starts from a fresh copy, since When changes the selector it is called on.
        // Reusing one would pile up the conditions, and the last rule would ask for all three
        // states at once.
        Selector conditioned = selector;
        conditioned.When(HasHyperlinkAncestorPseudoClass(state.pseudoClass));
        sheet.AddRule(StyleRule(std::move(conditioned))
                .AddResourceSetter<std::shared_ptr<Brush>>(TextElement::ForegroundProperty(),
                    FluentThemeResource(std::string("HyperlinkButtonForeground") + state.suffix)));
    }
}

void AddHyperlinkButtonStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    AddHyperlinkButtonFrameRules(sheet);
    // Colours the presenter itself, for content that takes its text colour from there.
    AddHyperlinkButtonForegroundRules(
        sheet, Selector::OfType<ContentPresenter>().Class("fluent-hyperlinkbutton-presenter"));
    // Text blocks anywhere in the content take the link colour directly, over
    // the general text-block rule, whose selector is less specific.
    AddHyperlinkButtonForegroundRules(sheet, Selector::OfType<TextBlock>().DescendantOf<HyperlinkButton>());
}

std::shared_ptr<Visual> BuildHyperlinkButtonTemplate(HyperlinkButton&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto presenter = std::make_shared<ContentPresenter>();
    root->AddClass("fluent-hyperlinkbutton-root");
    context.RegisterPart("PART_Root", root);
    presenter->AddClass("fluent-hyperlinkbutton-presenter");
    // Lets text content carry an access key.
    presenter->SetRecognizesAccessKey(true);
    context.RegisterPart("PART_ContentPresenter", presenter);
    context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        ContentControl::ContentTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    // Padding goes to the border rather than the presenter, so the hover and pressed fill also
    // covers the space around the text.
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());
    context.AddTemplateBinding(ContentControl::HorizontalContentAlignmentProperty(), presenter,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(ContentControl::VerticalContentAlignmentProperty(), presenter,
        ContentPresenter::VerticalContentAlignmentProperty());
    root->SetChild(presenter);
    return root;
}

std::shared_ptr<ControlTheme> MakeHyperlinkButtonTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(HyperlinkButton));
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const HyperlinkButton*>(&control) != nullptr; });
    // Both alignments reach the presenter through the template bindings, so a value set on a
    // single link can still replace them.
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Left);
    theme->AddSetter<VerticalContentAlignment>(
        ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    // This key is not one that AddHyperlinkButtonResources writes; the link shares it, so a change
    // to ButtonPadding also changes the size of links.
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("ButtonPadding"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<HyperlinkButton>::Create(&BuildHyperlinkButtonTemplate));
    return theme;
}

} // namespace

// The control theme is stored under HyperlinkButton's type, beside the resources and rules it
// relies on in the same package.
void RegisterHyperlinkButtonThemes(const FluentThemeBuildContext& context)
{
    AddHyperlinkButtonResources(context);
    AddHyperlinkButtonStyles(context.target);
    context.target.GetResources().AddControlTheme(
        ResourceKey<>::ForType(typeid(HyperlinkButton)), MakeHyperlinkButtonTheme());
}

} // namespace Tovalin::Themes::Fluent
