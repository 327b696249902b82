/*
 * Builds and registers the look of the split button: one bordered face whose background and border
 * follow the state of the whole control, around two plain buttons that take the input.
 * RegisterSplitButtonThemes adds the resources, then the style rules, then a control theme whose
 * template calls BuildSplitButtonFace. The face and the rules meet through class names: the
 * builder puts them on the parts, and the rules select by them. For state, a rule's condition
 * climbs from the root border to the nearest split button and asks for its pseudo class. Builder
 * and rule makers take the class names as arguments, so another family can share them.
 */
#include "tovalin/themes/fluent/FluentSplitButtonTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/SplitButton.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/themes/fluent/FluentDropDownButtonTheme.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

// BuildSplitButtonFace puts these names on the parts and AddSplitButtonStyles selects by them, so
// both must go on using this one set. The values fill SplitButtonClasses by position: root,
// primary, divider, secondary, glyph.
constexpr SplitButtonClasses SplitButtonFaceClasses { "fluent-splitbutton-root", "fluent-splitbutton-primary",
    "fluent-splitbutton-divider", "fluent-splitbutton-secondary", "fluent-splitbutton-glyph" };

// BuildSplitButtonFace and MakeSplitButtonGlyphRule refer to these keys by their text, so a key
// renamed here must be renamed there too. The face rules also rely on keys that are not added
// here, such as "ButtonBackground".
void AddSplitButtonResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("SplitButtonSecondaryButtonWidth", 32.0);
    writer.Add<double>("SplitButtonDividerWidth", 1.0);
    writer.AddThemed<Thickness>("SplitButtonPadding", Thickness { 11, 5, 11, 6 }, Thickness { 11, 5, 11, 6 });
    writer.Add<double>("SplitButtonGlyphSize", 12.0);
    writer.AddThemed<std::shared_ptr<Brush>>(
        "SplitButtonGlyphForeground", FluentSolidBrush(0xFF5B5B5B), FluentSolidBrush(0xFFC6C6C6));
}

// The face's state is the nearest split button's above it, never one further out.
const SplitButton* EnclosingSplitButton(const Control& element)
{
    // The walk starts at the parent, so the element itself is never the answer. The cast also
    // accepts classes derived from SplitButton. Null means that no split button was found up to
    // the top of the logical tree.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* button = dynamic_cast<const SplitButton*>(parent))
            return button;
    }
    return nullptr;
}

// The name is a template argument so that each state gets a plain function of its own, whose
// address can be passed with no captured data. With no split button above the element, the state
// counts as not set.
template <const char* PseudoClass>
bool EnclosingSplitButtonHas(const Control& element)
{
    const SplitButton* button = EnclosingSplitButton(element);
    return button != nullptr && button->HasPseudoClass(PseudoClass);
}

// Named arrays, because a string literal cannot be a template argument while an array with static
// storage can.
constexpr char PointerOver[] = "pointerover";
constexpr char DropDownOpen[] = "dropdownopen";
constexpr char Disabled[] = "disabled";

// Narrows a selector to elements whose enclosing split button has the state. The one template
// argument feeds both the test and the declared dependency, so the state read and the state
// tracked cannot drift apart. The scope is the logical ancestor because the pseudo class sits on
// the split button, not on the border being matched.
template <const char* PseudoClass>
Selector WhenSplitButtonHas(Selector selector)
{
    return std::move(selector.When(TrackedStyleCondition::Make(
        &EnclosingSplitButtonHas<PseudoClass>, StyleDependency::PseudoClass(PseudoClass, StyleDependencyScope::LogicalAncestor))));
}

void AddSplitButtonStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    // Makes a fresh selector on each call, since each rule takes over the one it is given.
    const auto root = [] { return Selector::OfType<Border>().Class(SplitButtonFaceClasses.root); };
    sheet.AddRule(MakeSplitButtonRestRule(SplitButtonFaceClasses.root));
    // The three state rules set the same two properties and their conditions can hold together, as
    // when the pointer is over a button whose drop-down is open. Keep their order: pointer over,
    // open, disabled.
    sheet.AddRule(MakeSplitButtonFaceRule(
        WhenSplitButtonHas<PointerOver>(root()), "ButtonBackgroundPointerOver", "ButtonBorderBrushPointerOver"));
    sheet.AddRule(MakeSplitButtonFaceRule(
        WhenSplitButtonHas<DropDownOpen>(root()), "ButtonBackgroundPressed", "ButtonBorderBrushPressed"));
    sheet.AddRule(MakeSplitButtonFaceRule(
        WhenSplitButtonHas<Disabled>(root()), "ButtonBackgroundDisabled", "ButtonBorderBrushDisabled"));
    sheet.AddRule(MakeSplitButtonDividerRule(SplitButtonFaceClasses.divider));
    sheet.AddRule(MakeSplitButtonGlyphRule(SplitButtonFaceClasses.glyph));
}

// The control is not needed here: its values reach the parts through the template bindings that
// the face builder adds to the context.
std::shared_ptr<Visual> BuildSplitButtonTemplate(SplitButton&, TemplateBuildContext& context)
{
    return BuildSplitButtonFace(context, SplitButtonFaceClasses);
}

// The template of one half: a stretched panel around a content presenter, with no brush set on
// either. The secondary half shows its chevron through this presenter. The primary half is given
// no content, as the face draws the split button's content in a presenter of its own.
std::shared_ptr<Visual> BuildSplitButtonHalfTemplate(Button&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Panel>();
    root->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    root->SetVerticalAlignment(VerticalAlignment::Stretch);
    context.RegisterPart("PART_Root", root);
    auto presenter = std::make_shared<ContentPresenter>();
    context.RegisterPart("PART_ContentPresenter", presenter);
    context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        ContentControl::ContentTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(ContentControl::HorizontalContentAlignmentProperty(), presenter,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(ContentControl::VerticalContentAlignmentProperty(), presenter,
        ContentPresenter::VerticalContentAlignmentProperty());
    root->AddChild(presenter);
    return root;
}

// No padding setter: the content inset is always "SplitButtonPadding".
std::shared_ptr<ControlTheme> MakeSplitButtonTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(SplitButton));
    // The cast lets classes derived from SplitButton pass as well, which a comparison with the
    // exact type above would not.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const SplitButton*>(&control) != nullptr; });
    theme->AddSetter<double>(Control::HeightProperty(), 32.0);
    // These two alignments reach the content through the template bindings on the face's
    // presenter.
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter<VerticalContentAlignment>(
        ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<SplitButton>::Create(&BuildSplitButtonTemplate));
    return theme;
}

} // namespace

// BuildSplitButtonFace sets the result directly on each half, and RegisterSplitButtonThemes does
// not add it to the resources, so this file leaves the theme of ordinary buttons alone.
std::shared_ptr<ControlTheme> MakeSplitButtonHalfTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(Button));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const Button*>(&control) != nullptr; });
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter<VerticalContentAlignment>(
        ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<Button>::Create(&BuildSplitButtonHalfTemplate));
    return theme;
}

std::shared_ptr<Border> BuildSplitButtonFace(TemplateBuildContext& context, const SplitButtonClasses& classes)
{
    auto root = std::make_shared<Border>();
    auto layout = std::make_shared<Grid>();
    auto primaryHost = std::make_shared<Grid>();
    auto primary = std::make_shared<Button>();
    auto divider = std::make_shared<Border>();
    auto secondary = std::make_shared<Button>();
    auto presenter = std::make_shared<ContentPresenter>();
    std::shared_ptr<Path> glyph = MakeDropDownGlyph();

    root->AddClass(classes.root);
    context.RegisterPart("PART_Root", root);

    // All three columns size to their content: the first to the padded content, the second to the
    // divider's 1 and the third to the secondary half's 32, so the last two take 33 together.
    for (int column = 0; column < 3; ++column)
        layout->AddColumnDefinition(GridDefinition(GridLength::Auto()));

    primary->AddClass(classes.primary);
    primary->SetControlTheme(MakeSplitButtonHalfTheme());
    primary->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    primary->SetVerticalAlignment(VerticalAlignment::Stretch);
    context.RegisterPart("PART_PrimaryButton", primary);

    // Drawn over the primary half, letting pointer input through to it.
    presenter->SetIsHitTestVisible(false);
    presenter->SetRecognizesAccessKey(true);
    // The padding sits on the presenter, not on the primary button. The shared host cell grows to
    // fit the padded content, and the button stretches to fill that cell.
    presenter->SetResourceReference(
        ContentPresenter::PaddingProperty(), FluentThemeResource("SplitButtonPadding"), ValueSource::Local);
    context.RegisterPart("PART_ContentPresenter", presenter);
    context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        ContentControl::ContentTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(ContentControl::HorizontalContentAlignmentProperty(), presenter,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(ContentControl::VerticalContentAlignmentProperty(), presenter,
        ContentPresenter::VerticalContentAlignmentProperty());

    glyph->AddClass(classes.glyph);
    // Width and height read the same key, which keeps the glyph's box square, 12 by 12. Its stroke
    // comes from the glyph rule, through the class.
    glyph->SetResourceReference(Control::WidthProperty(), FluentThemeResource("SplitButtonGlyphSize"), ValueSource::Local);
    glyph->SetResourceReference(Control::HeightProperty(), FluentThemeResource("SplitButtonGlyphSize"), ValueSource::Local);

    divider->AddClass(classes.divider);
    divider->SetResourceReference(
        Control::WidthProperty(), FluentThemeResource("SplitButtonDividerWidth"), ValueSource::Local);
    divider->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    divider->SetVerticalAlignment(VerticalAlignment::Stretch);

    secondary->AddClass(classes.secondary);
    secondary->SetControlTheme(MakeSplitButtonHalfTheme());
    secondary->SetResourceReference(
        Control::WidthProperty(), FluentThemeResource("SplitButtonSecondaryButtonWidth"), ValueSource::Local);
    secondary->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    secondary->SetVerticalAlignment(VerticalAlignment::Stretch);
    // The cast to Visual makes the content value hold the glyph as a visual rather than as a Path
    // pointer.
    secondary->SetContent(ContentValue(std::static_pointer_cast<Visual>(glyph)));
    context.RegisterPart("PART_SecondaryButton", secondary);

    // The primary host is given no column and stays in the default one, 0.
    Grid::SetColumn(*divider, 1);
    Grid::SetColumn(*secondary, 2);

    // The button goes in before the presenter, so that the content is drawn on top of it.
    primaryHost->AddChild(primary);
    primaryHost->AddChild(presenter);
    layout->AddChild(primaryHost);
    layout->AddChild(divider);
    layout->AddChild(secondary);
    root->SetChild(layout);
    return root;
}

// The two names are resource keys, not colours: the rule holds references to them, so the brush is
// looked up through the theme. The resting look and each state use this same pair of setters.
StyleRule MakeSplitButtonFaceRule(Selector selector, const char* background, const char* border)
{
    StyleRule rule(std::move(selector));
    rule.AddResourceSetter<std::shared_ptr<Brush>>(Border::BackgroundProperty(), FluentThemeResource(background))
        .AddResourceSetter<std::shared_ptr<Brush>>(Border::BorderBrushProperty(), FluentThemeResource(border));
    return rule;
}

// Has no state condition, so it matches in every state. Border thickness and corner radius are set
// here and not in the state rules, so a state changes only the two brushes.
StyleRule MakeSplitButtonRestRule(const char* rootClass)
{
    StyleRule rule = MakeSplitButtonFaceRule(Selector::OfType<Border>().Class(rootClass), "ButtonBackground", "ButtonBorderBrush");
    rule.AddResourceSetter<Thickness>(Border::BorderThicknessProperty(), FluentThemeResource("ButtonBorderThemeThickness"))
        .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    return rule;
}

// The line is the background of a narrow border, not a border stroke. The rule has no state
// condition, so the line keeps its brush when the face changes.
StyleRule MakeSplitButtonDividerRule(const char* dividerClass)
{
    StyleRule rule(Selector::OfType<Border>().Class(dividerClass));
    rule.AddResourceSetter<std::shared_ptr<Brush>>(
        Border::BackgroundProperty(), FluentThemeResource("ControlStrokeColorDefault"));
    return rule;
}

// The brush key is one that AddSplitButtonResources adds, so a face of another family that uses
// this rule depends on those resources too.
StyleRule MakeSplitButtonGlyphRule(const char* glyphClass)
{
    StyleRule rule(Selector::OfType<Path>().Class(glyphClass));
    rule.AddResourceSetter<std::shared_ptr<Brush>>(Shape::StrokeProperty(), FluentThemeResource("SplitButtonGlyphForeground"));
    return rule;
}

// The theme is stored under the SplitButton type key, while the rules go into the package's shared
// style sheet, where the class names keep them to split faces.
void RegisterSplitButtonThemes(const FluentThemeBuildContext& context)
{
    AddSplitButtonResources(context);
    AddSplitButtonStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(SplitButton)), MakeSplitButtonTheme());
}

} // namespace Tovalin::Themes::Fluent
