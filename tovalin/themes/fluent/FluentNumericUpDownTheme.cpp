/*
 * Supplies everything that the number box needs to be drawn: named resources, style rules and a
 * control theme with its template. RegisterNumericUpDownTheme runs these steps on one package. The
 * template lays a text box across the whole width and places two repeat buttons over its right
 * end, each with a small theme set directly on it. Colours are not set in the template: the rules
 * find the button borders and glyphs by style class, and the glyph and text box rules also look up
 * the logical tree for the state of their button or number box. The two functions for repeat
 * buttons at the end can be used by other control families as well.
 */
#include "tovalin/themes/fluent/FluentNumericUpDownTheme.h"

#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/RepeatButton.h"
#include "tovalin/rendering/Stretch.h"
#include "tovalin/library/pickers/NumericUpDown.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using NumericUpDownBrushPtr = std::shared_ptr<Brush>;

// The text box's input type for numbers.
constexpr auto NumericUpDownTextInputType = static_cast<TextInputType>(5);

// The sizes here depend on each other. The text box padding, the button width and both margins
// must be changed together, or the typed text runs under the buttons or stops short of them.
void AddNumericUpDownResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("NumericUpDownMinWidth", 120.0);
    writer.Add<double>("NumericUpDownSpinButtonWidth", 32.0);
    // The right padding is the room of both spin buttons with their margins.
    const Thickness textBoxPadding { 8, 5, 72, 6 };
    // Thickness values run left, top, right, bottom. The 72 on the right is 2 + 32 + 2 for the
    // increase button plus 0 + 32 + 4 for the decrease button.
    writer.AddThemed<Thickness>("NumericUpDownTextBoxPadding", textBoxPadding, textBoxPadding);
    const Thickness increaseMargin { 2, 4, 2, 4 };
    writer.AddThemed<Thickness>("NumericUpDownInlineIncreaseButtonMargin", increaseMargin, increaseMargin);
    const Thickness decreaseMargin { 0, 4, 4, 4 };
    writer.AddThemed<Thickness>("NumericUpDownInlineDecreaseButtonMargin", decreaseMargin, decreaseMargin);
    writer.Add<double>("NumericUpDownGlyphSize", 16.0);

    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // The resting, hovered and disabled glyph pairs have the same values as
    // TextFillColorSecondary, TextFillColorPrimary and TextFillColorDisabled in the palette. They
    // are written out here as numbers, so a change to the palette does not reach them. While
    // pressed, the glyph goes back to its resting pair.
    brushes.Themed("NumericUpDownGlyphForeground", 0xFF5B5B5B, 0xFFC6C6C6);
    brushes.Themed("NumericUpDownGlyphForegroundPointerOver", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("NumericUpDownGlyphForegroundPressed", 0xFF5B5B5B, 0xFFC6C6C6);
    brushes.Themed("NumericUpDownGlyphForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
    // The leading 00 is the alpha, so nothing is visible of the background. The same value serves
    // both variants, as it does for the disabled background and the border.
    brushes.Same("NumericUpDownSpinButtonBackground", 0x00FFFFFF);
    brushes.Themed("NumericUpDownSpinButtonBackgroundPointerOver", 0x80F9F9F9, 0x15FFFFFF);
    brushes.Themed("NumericUpDownSpinButtonBackgroundPressed", 0x4DF9F9F9, 0x0DFFFFFF);
    brushes.Same("NumericUpDownSpinButtonBackgroundDisabled", 0x00FFFFFF);
    brushes.Same("NumericUpDownSpinButtonBorderBrush", 0x00FFFFFF);
    writer.Add<Thickness>("NumericUpDownSpinButtonBorderThemeThickness", Thickness { 0, 0, 0, 0 });
}

// Only the nearest ancestor of the type is asked: a glyph belongs to its own
// button, a text box to its own number box.
template <class T>
const T* NumericUpDownNearestAncestor(const Control& element)
{
    // The walk begins at the parent, so the element itself is never returned even if it has the
    // right type. It ends at the first match, or with null when the chain runs out; callers must
    // handle the null.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* found = dynamic_cast<const T*>(parent))
            return found;
    }
    return nullptr;
}

// The state belongs to the button while the colour is set on the glyph inside it, so the glyph's
// rule has to ask upwards. A glyph outside any repeat button gives false, and so keeps its resting
// colour.
bool RepeatButtonAncestorHasPseudoClass(const Control& element, const std::string& name)
{
    const RepeatButton* button = NumericUpDownNearestAncestor<RepeatButton>(element);
    return button != nullptr && button->HasPseudoClass(name);
}

// Used as the condition for the critical border. A text box that is not inside a number box gives
// false.
bool NumericUpDownHasInvalidText(const Control& element)
{
    const NumericUpDown* box = NumericUpDownNearestAncestor<NumericUpDown>(element);
    return box != nullptr && box->GetHasInvalidText();
}

// A null pseudoClass leaves the selector without a state, which makes the resting rule; the caller
// then adds the border setters to that one. Both arguments are C strings, and background is the
// key of a brush resource.
StyleRule NumericUpDownSpinRootRule(const char* pseudoClass, const char* background)
{
    Selector selector = Selector::OfType<Border>().Class("fluent-numericupdown-spin-button-root");
    if (pseudoClass != nullptr)
        selector.PseudoClass(pseudoClass);
    StyleRule rule(std::move(selector));
    rule.AddResourceSetter<NumericUpDownBrushPtr>(Border::BackgroundProperty(), FluentThemeResource(background));
    return rule;
}

void AddNumericUpDownStyles(ThemePackage& package)
{
    StyleSheet& sheet = package.GetStyles();
    // Only the resting rule sets the border brush, thickness and corner radius. The state rules
    // below set nothing but the background, so the shape of the button does not change with its
    // state.
    StyleRule rest = NumericUpDownSpinRootRule(nullptr, "NumericUpDownSpinButtonBackground");
    rest.AddResourceSetter<NumericUpDownBrushPtr>(
        Border::BorderBrushProperty(), FluentThemeResource("NumericUpDownSpinButtonBorderBrush"));
    rest.AddResourceSetter<Thickness>(
        Border::BorderThicknessProperty(), FluentThemeResource("NumericUpDownSpinButtonBorderThemeThickness"));
    // This key is not written by AddNumericUpDownResources. It comes from the shared palette
    // resources, where it is 4, so they must be in reach when the style is resolved.
    rest.AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    sheet.AddRule(std::move(rest));
    sheet.AddRule(NumericUpDownSpinRootRule("pointerover", "NumericUpDownSpinButtonBackgroundPointerOver"));
    sheet.AddRule(NumericUpDownSpinRootRule("pressed", "NumericUpDownSpinButtonBackgroundPressed"));
    sheet.AddRule(NumericUpDownSpinRootRule("disabled", "NumericUpDownSpinButtonBackgroundDisabled"));

    // A function rather than one shared selector, so that every rule starts from a fresh one and
    // no condition is carried over to the next.
    const auto glyph = [] { return Selector::OfType<Path>().Class("fluent-numericupdown-glyph"); };
    sheet.AddRule(std::move(StyleRule(glyph()).AddResourceSetter<NumericUpDownBrushPtr>(
        Shape::StrokeProperty(), FluentThemeResource("NumericUpDownGlyphForeground"))));
    struct GlyphState {
        const char* pseudoClass;
        const char* stroke;
    };
    // The states do not exclude each other: a button held down under the pointer can be both
    // hovered and pressed, and then two of these rules match the same glyph. The rules are added
    // in the order of the rows, with disabled last, so do not sort them.
    const GlyphState states[] = {
        { "pointerover", "NumericUpDownGlyphForegroundPointerOver" },
        { "pressed", "NumericUpDownGlyphForegroundPressed" },
        { "disabled", "NumericUpDownGlyphForegroundDisabled" },
    };
    for (const GlyphState& state : states) {
        // The name is copied into a string that the lambda captures by value. The condition lives
        // on in the style sheet after this function returns, so a captured reference to the name
        // or to state would dangle.
        const std::string name = state.pseudoClass;
        // The test and the dependency must agree: both use the same pseudo-class, and the logical
        // ancestor scope matches the upward walk in NumericUpDownNearestAncestor.
        TrackedStyleCondition condition = TrackedStyleCondition::Make(
            [name](const Control& element) { return RepeatButtonAncestorHasPseudoClass(element, name); },
            StyleDependency::PseudoClass(name, StyleDependencyScope::LogicalAncestor));
        sheet.AddRule(std::move(StyleRule(glyph().When(std::move(condition)))
                .AddResourceSetter<NumericUpDownBrushPtr>(Shape::StrokeProperty(), FluentThemeResource(state.stroke))));
    }

    // The dependency names the one property that the test reads, on an ancestor, because the
    // invalid state is kept by the number box and not by its text box.
    TrackedStyleCondition invalid = TrackedStyleCondition::Make(&NumericUpDownHasInvalidText,
        StyleDependency::Property(&NumericUpDown::HasInvalidTextProperty(), StyleDependencyScope::LogicalAncestor));
    // The selector already limits the rule to text boxes below a number box, so other text boxes
    // do not take part. The brush is a palette resource, not one of this family's own.
    sheet.AddRule(std::move(StyleRule(Selector::OfType<TextBox>().DescendantOf<NumericUpDown>().When(std::move(invalid)))
            .AddResourceSetter<NumericUpDownBrushPtr>(
                TemplatedControl::BorderBrushProperty(), FluentThemeResource("SystemFillColorCritical"))));
}

// Neither a stroke brush nor a size is set here. PrepareNumericUpDownGlyph adds the class by which
// the rules give the stroke its colour, and the width and height to which the outline is stretched
// without distortion.
std::shared_ptr<Path> CreateNumericUpDownGlyph(const char* data)
{
    auto glyph = std::make_shared<Path>();
    glyph->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg(data, Rect { 0, 0, 16, 16 }, FillRule::NonZero)));
    glyph->SetStrokeThickness(2.0);
    glyph->SetStretch(Stretch::Uniform);
    return glyph;
}

// The y axis points down, so the middle point at y 6 is above the ends at y 9.75 and the chevron
// points up. It runs 3.75 across and 3.75 up on each side, which gives 45 degree arms.
std::shared_ptr<Path> CreateNumericUpDownIncreaseGlyph() { return CreateNumericUpDownGlyph("M 4.25 9.75 L 8 6 L 11.75 9.75"); }

// The increase glyph mirrored about y 8: 9.75 becomes 6.25 and 6 becomes 10.
std::shared_ptr<Path> CreateNumericUpDownDecreaseGlyph() { return CreateNumericUpDownGlyph("M 4.25 6.25 L 8 10 L 11.75 6.25"); }

// The border and the presenter are siblings in one panel, not parent and child, so they share the
// same area. The border is added first and is therefore drawn behind the glyph. Its class is the
// one that NumericUpDownSpinRootRule selects.
std::shared_ptr<Visual> BuildNumericUpDownSpinButtonTemplate(RepeatButton&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Panel>();
    auto border = std::make_shared<Border>();
    border->AddClass("fluent-numericupdown-spin-button-root");
    context.RegisterPart("PART_Root", border);
    auto presenter = std::make_shared<ContentPresenter>();
    context.RegisterPart("PART_ContentPresenter", presenter);
    context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        ContentControl::ContentTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(Control::HorizontalContentAlignmentProperty(), presenter,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(
        Control::VerticalContentAlignmentProperty(), presenter, ContentPresenter::VerticalContentAlignmentProperty());
    root->AddChild(border);
    root->AddChild(presenter);
    return root;
}

// Starts from the bare repeat button theme and adds only what a spin button needs. The two centre
// alignments take effect through the template bindings, which hand them to the presenter that
// holds the glyph.
std::shared_ptr<ControlTheme> CreateNumericUpDownSpinButtonTheme()
{
    std::shared_ptr<ControlTheme> theme = CreateRepeatButtonThemeBase();
    theme->AddSetter(TemplatedControl::PaddingProperty(), Thickness { 0, 0, 0, 0 });
    theme->AddSetter(Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), MakeRepeatButtonTemplate(&BuildNumericUpDownSpinButtonTemplate));
    return theme;
}

void PrepareNumericUpDownGlyph(Path& glyph)
{
    glyph.AddClass("fluent-numericupdown-glyph");
    // One resource gives both width and height, so the glyph stays square at 16 x 16.
    const NamedResourceReference size = FluentThemeResource("NumericUpDownGlyphSize");
    glyph.SetResourceReference<double>(Control::WidthProperty(), size, ValueSource::Local);
    glyph.SetResourceReference<double>(Control::HeightProperty(), size, ValueSource::Local);
}

// Does the work common to both buttons; the caller varies only the margin key, the glyph and the
// column. The glyph is taken by value and moved into the button, which then holds it as its
// content.
void PrepareNumericUpDownSpinButton(RepeatButton& button, const std::shared_ptr<ControlTheme>& theme, const char* margin,
    std::shared_ptr<Path> glyph, int column)
{
    button.AddClass("fluent-numericupdown-spin-button");
    // A slower repeat than a plain repeat button's, so a held button steps a number box at a readable pace.
    button.SetDelay(250);
    button.SetInterval(80);
    // With both switched off, pressing a spin button does not take the keyboard focus, and Tab
    // passes over it. The text box stays the place for keyboard input.
    button.SetIsFocusable(false);
    button.SetIsTabStop(false);
    // The theme is set on the button itself because RegisterNumericUpDownTheme registers none for
    // repeat buttons. Other repeat buttons are therefore not affected by it.
    button.SetControlTheme(theme);
    button.SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("NumericUpDownSpinButtonWidth"), ValueSource::Local);
    button.SetResourceReference<Thickness>(Control::MarginProperty(), FluentThemeResource(margin), ValueSource::Local);
    // Stretching fills the height that the margins leave: in a number box 32 high, with 4 above
    // and 4 below, the button is 24 high.
    button.SetHorizontalAlignment(HorizontalAlignment::Stretch);
    button.SetVerticalAlignment(VerticalAlignment::Stretch);
    button.SetContent(ContentValue(std::static_pointer_cast<Visual>(std::move(glyph))));
    Grid::SetColumn(button, column);
}

std::shared_ptr<Visual> BuildNumericUpDownTemplate(NumericUpDown&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    auto textBox = std::make_shared<TextBox>();
    auto increase = std::make_shared<RepeatButton>();
    auto decrease = std::make_shared<RepeatButton>();
    std::shared_ptr<Path> increaseGlyph = CreateNumericUpDownIncreaseGlyph();
    std::shared_ptr<Path> decreaseGlyph = CreateNumericUpDownDecreaseGlyph();
    // One theme per template build, shared by both buttons.
    std::shared_ptr<ControlTheme> spinTheme = CreateNumericUpDownSpinButtonTheme();

    // Both Auto columns come out 36 wide with margins, 72 in all. At the minimum width of 120 the
    // star column keeps 48, of which the text box's left padding takes 8.
    root->AddColumnDefinition(GridDefinition(GridLength::Star(1.0)));
    root->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    root->AddColumnDefinition(GridDefinition(GridLength::Auto()));

    textBox->SetTextInputType(NumericUpDownTextInputType);
    textBox->SetHorizontalAlignment(HorizontalAlignment::Stretch);
    textBox->SetVerticalAlignment(VerticalAlignment::Stretch);
    textBox->SetResourceReference<Thickness>(
        TemplatedControl::PaddingProperty(), FluentThemeResource("NumericUpDownTextBoxPadding"), ValueSource::Local);
    // The text box lies under the buttons as well, so its frame surrounds the whole control. Its
    // right padding keeps the text clear of them.
    Grid::SetColumnSpan(*textBox, 3);
    context.RegisterPart("PART_TextBox", textBox);
    // Of the number box's properties only the placeholder is bound. The text itself is not, so it
    // has to be exchanged through the registered text box part.
    context.AddTemplateBinding(NumericUpDown::PlaceholderTextProperty(), textBox, TextBox::PlaceholderTextProperty());

    // This must come before the buttons are prepared: the glyph pointers are moved from there, and
    // dereferencing them afterwards would be dereferencing null.
    PrepareNumericUpDownGlyph(*increaseGlyph);
    PrepareNumericUpDownGlyph(*decreaseGlyph);

    PrepareNumericUpDownSpinButton(
        *increase, spinTheme, "NumericUpDownInlineIncreaseButtonMargin", std::move(increaseGlyph), 1);
    context.RegisterPart("PART_IncreaseButton", increase);
    PrepareNumericUpDownSpinButton(
        *decrease, spinTheme, "NumericUpDownInlineDecreaseButtonMargin", std::move(decreaseGlyph), 2);
    context.RegisterPart("PART_DecreaseButton", decrease);

    // The order of the children is the drawing order. The text box comes first so that the
    // buttons, which overlap its right end, lie on top of it.
    root->AddChild(textBox);
    root->AddChild(increase);
    root->AddChild(decrease);
    return root;
}

// The minimum width can be changed through its resource, while the height of 32 is fixed in the
// setter. The target test uses a cast, so derived number boxes are accepted too.
std::shared_ptr<ControlTheme> CreateNumericUpDownTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(NumericUpDown));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const NumericUpDown*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("NumericUpDownMinWidth"));
    theme->AddSetter(Control::HeightProperty(), 32.0);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<NumericUpDown>::Create(&BuildNumericUpDownTemplate));
    return theme;
}

} // namespace

// Each call makes a new theme, so a caller can add setters without changing another family's
// buttons. Only the target is filled in; the template must be added by the caller, as
// CreateNumericUpDownSpinButtonTheme does.
std::shared_ptr<ControlTheme> CreateRepeatButtonThemeBase()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(RepeatButton));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const RepeatButton*>(&control) != nullptr; });
    return theme;
}

// Makes no check of its own and hands the builder straight to Create, so the exception for an
// empty one arises there. A plain function with the right parameters can be passed, as the spin
// button theme does.
std::shared_ptr<ControlTemplate<RepeatButton>> MakeRepeatButtonTemplate(ControlTemplate<RepeatButton>::Builder builder)
{
    return ControlTemplate<RepeatButton>::Create(std::move(builder));
}

// Resources and rules go into the package as a whole, while the control theme is stored under the
// type key. The three belong together: the template and rules refer by name to values that the
// first call writes.
void RegisterNumericUpDownTheme(const FluentThemeBuildContext& context)
{
    AddNumericUpDownResources(context);
    AddNumericUpDownStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(NumericUpDown)), CreateNumericUpDownTheme());
}

} // namespace Tovalin::Themes::Fluent
