/*
 * Gives the text box, the password box and the plain text editor one shared look.
 * RegisterTextBoxThemes writes the brushes and sizes, then files one theme for each control under
 * its type key. Each theme starts in MakeTextControlTheme, which adds the frame and the state
 * rules, and then gets its own setters and template. A state rule changes properties of the
 * control itself, and template bindings carry the background and border on to the chrome. Keys are
 * put together from a base name and a state suffix, so the names in AddTextBoxResources, the rules
 * and the templates must agree.
 */
#include "tovalin/themes/fluent/FluentTextBoxTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/Viewbox.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/PasswordBox.h"
#include "tovalin/text/PlainTextEditor.h"
#include "tovalin/text/PlainTextPresenter.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/TextBoxChrome.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/NameScope.h"

#include <limits>
#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

using TextControlBrush = std::shared_ptr<Brush>;

// Keys without a suffix are the resting look; PointerOver, Focused and Disabled are the suffixes
// that AddTextControlBaseTheme passes to its state rules. Dropping or renaming one of those
// brushes leaves a rule pointing at a key this method no longer adds.
void AddTextBoxResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // Colours are alpha, red, green, blue, with the light variant first and the dark one second.
    // Here 0xB3 is 179 of 255, a white about 70 percent opaque, and 0x0F is 15 of 255, about 6
    // percent.
    brushes.Themed("TextControlBackground", 0xB3FFFFFF, 0x0FFFFFFF);
    brushes.Themed("TextControlBackgroundPointerOver", 0xDEFFFFFF, 0x15FFFFFF);
    // Unlike the other backgrounds this one is fully opaque in both variants, so nothing behind a
    // focused box shows through its text area.
    brushes.Themed("TextControlBackgroundFocused", 0xFFFFFFFF, 0xFF1E1E1E);
    brushes.Themed("TextControlBackgroundDisabled", 0x4DF9F9F9, 0x0BFFFFFF);
    brushes.Themed("TextControlBorderBrush", 0x0F000000, 0x12FFFFFF);
    brushes.Themed("TextControlBorderBrushPointerOver", 0x29000000, 0x1AFFFFFF);
    brushes.Accent("TextControlBorderBrushFocused");
    brushes.Themed("TextControlBorderBrushDisabled", 0x0F000000, 0x0DFFFFFF);
    brushes.Themed("TextControlForeground", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("TextControlForegroundPointerOver", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("TextControlForegroundFocused", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("TextControlForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
    // Both values come from the palette's accent, so the highlight changes with it; they differ
    // only in the second argument.
    writer.AddThemed<TextControlBrush>("TextControlSelectionHighlightColor",
        FluentSolidBrush(context.palette.Accent, 0x6E), FluentSolidBrush(context.palette.Accent, 0x82));
    // An alpha of zero makes the brush invisible in both variants, whatever the other digits say.
    brushes.Same("TextControlButtonBackground", 0x00FFFFFF);
    brushes.Themed("TextControlButtonBackgroundPointerOver", 0x09000000, 0x0FFFFFFF);
    brushes.Themed("TextControlButtonBackgroundPressed", 0x06000000, 0x0AFFFFFF);
    brushes.Same("TextControlButtonBorderBrush", 0x00FFFFFF);
    brushes.Same("TextControlButtonBorderBrushPointerOver", 0x00FFFFFF);
    brushes.Same("TextControlButtonBorderBrushPressed", 0x00FFFFFF);
    brushes.Themed("TextControlButtonForeground", 0xFF5B5B5B, 0xFFC6C6C6);
    brushes.Themed("TextControlButtonForegroundPointerOver", 0xFF5B5B5B, 0xFFC6C6C6);
    brushes.Themed("TextControlButtonForegroundPressed", 0xFF606060, 0xFFB4B4B4);
    writer.Add<double>("TextControlThemeMinHeight", 32.0);
    // Left, top, right, bottom: the 5 above and the 6 below leave 21 of the minimum height of 32
    // for the text.
    writer.Add<Thickness>("TextControlPadding", Thickness { 8, 5, 8, 6 });
    writer.Add<Thickness>("TextControlInnerRightContentMargin", Thickness { 0, 0, 4, 0 });
    // Stored as a std::string because MakePasswordRevealButton refers to it by that type.
    writer.AddThemed<std::string>("PasswordBoxRevealButtonLabel", "Show password", "Show password");
}

// The password box's reveal glyph: an almond eye with a round pupil.
constexpr char PasswordRevealGlyphData[] = "M 1.5 8 C 3.25 4.8 5.25 3.25 8 3.25 C 10.75 3.25 12.75 4.8 14.5 8 C 12.75 11.2 "
                                           "10.75 12.75 8 12.75 C 5.25 12.75 3.25 11.2 1.5 8 Z M 8 6 A 2 2 0 1 0 8 10 A 2 2 0 1 0 8 6";

// The frame of all three templates, following the control's background,
// border and corners.
std::shared_ptr<TextBoxChrome> MakeTextBoxChrome(TemplateBuildContext& context)
{
    // The chrome gets the name PART_Root although the visual root of the three templates is a
    // grid; the chrome is the child added first. Code that looks up PART_Root therefore gets the
    // frame and not the element that holds the text.
    auto chrome = std::make_shared<TextBoxChrome>();
    context.RegisterPart("PART_Root", chrome);
    // These bindings are how a state becomes visible: the focus rule, for example, sets the
    // control's border brush, and the frame takes it from there. A value set directly on the
    // chrome would bypass the state rules.
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), chrome, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::BorderBrushProperty(), chrome, Border::BorderBrushProperty());
    context.AddTemplateBinding(TemplatedControl::BorderThicknessProperty(), chrome, Border::BorderThicknessProperty());
    context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), chrome, Border::CornerRadiusProperty());
    return chrome;
}

// A star column for the text, then an automatic one for what sits at its right.
std::shared_ptr<Grid> MakeTextBoxRoot()
{
    // The automatic column takes only what its content asks for. With the reveal button showing,
    // 32 wide plus a right margin of 3, a password box 200 wide keeps 165 for the text.
    auto root = std::make_shared<Grid>();
    root->AddColumnDefinition(GridDefinition(GridLength::Star(1.0)));
    root->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    return root;
}

// The chrome is the scroll viewer's sibling, not its container, so only the
// presenter's padding holds the text off the frame: whoever sizes a box to
// its text (the canvas's notes) gives the text exactly the width it measured.
std::shared_ptr<Visual> BuildTextBoxTemplate(TextBox&, TemplateBuildContext& context)
{
    std::shared_ptr<Grid> root = MakeTextBoxRoot();
    std::shared_ptr<TextBoxChrome> chrome = MakeTextBoxChrome(context);
    // The frame spans both columns, so it also surrounds what sits at the right of the text.
    Grid::SetColumnSpan(*chrome, 2);
    auto scrollViewer = std::make_shared<ScrollViewer>();
    Grid::SetColumn(*scrollViewer, 0);
    context.RegisterPart("PART_ScrollViewer", scrollViewer);
    auto presenter = std::make_shared<TextPresenter>();
    context.RegisterPart("PART_TextPresenter", presenter);
    // The presenter goes inside the scroll viewer and not into the grid, so that text larger than
    // the box can be scrolled. It is registered under its own name because it is not a direct
    // child of the root.
    scrollViewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(presenter)));
    auto innerRight = std::make_shared<ContentPresenter>();
    // It starts hidden and nothing in this template shows it; that is left to whoever looks up the
    // part.
    innerRight->SetIsVisible(false);
    innerRight->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("TextControlInnerRightContentMargin"), ValueSource::Local);
    innerRight->SetVerticalAlignment(VerticalAlignment::Stretch);
    Grid::SetColumn(*innerRight, 1);
    context.RegisterPart("PART_InnerRightContentPresenter", innerRight);

    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), presenter, TextPresenter::PaddingProperty());
    // The theme's centring, and the top alignment of its acceptsreturn rule, take effect on the
    // text through this binding.
    context.AddTemplateBinding(
        Control::VerticalContentAlignmentProperty(), presenter, Control::VerticalContentAlignmentProperty());
    context.AddTemplateBinding(TextBox::HorizontalScrollBarVisibilityProperty(), scrollViewer,
        ScrollViewer::HorizontalScrollBarVisibilityProperty());
    context.AddTemplateBinding(
        TextBox::VerticalScrollBarVisibilityProperty(), scrollViewer, ScrollViewer::VerticalScrollBarVisibilityProperty());
    context.AddTemplateBinding(TextBox::InnerRightContentProperty(), innerRight, ContentPresenter::ContentProperty());

    // Later children are drawn over earlier ones, and the chrome shares its cells with the others,
    // so it has to come first. Added last, its opaque focused background would cover the text.
    root->AddChild(chrome);
    root->AddChild(scrollViewer);
    root->AddChild(innerRight);
    return root;
}

// The reveal button: hidden, out of focus and tab order, named for assistive
// technology, showing the eye glyph in the inline button colour.
std::shared_ptr<Button> MakePasswordRevealButton()
{
    // The button is made complete but is neither placed nor registered; BuildPasswordBoxTemplate
    // does both.
    auto button = std::make_shared<Button>();
    button->SetControlThemeKey(Button::IconThemeKey());
    // A press on the button must not take the focus away from the password box, and the tab key
    // passes it by.
    button->SetIsFocusable(false);
    button->SetIsTabStop(false);
    button->SetIsVisible(false);
    button->SetWidth(32);
    // The icon button look is 32 high; this one fits the box less its margins.
    button->SetHeight(std::numeric_limits<double>::quiet_NaN());
    // The NaN above leaves the height unset, so the layout decides it down to this limit. Even
    // with 3 above and 3 below, 24 comes to 30, which fits the theme's minimum height of 32
    // without making the box taller.
    button->SetMinHeight(24);
    button->SetMargin(Thickness { 0, 3, 3, 3 });
    button->SetPadding(Thickness { 0 });
    button->SetResourceReference<std::string>(
        AutomationProperties::NameProperty(), FluentThemeResource("PasswordBoxRevealButtonLabel"), ValueSource::Local);
    // The viewbox fixes the drawn size at 16 by 16 and scales the glyph to it, independently of
    // how high the button becomes.
    auto viewbox = std::make_shared<Viewbox>();
    viewbox->SetWidth(16);
    viewbox->SetHeight(16);
    auto glyph = std::make_shared<Path>();
    // The outline runs from x 1.5 to 14.5 and from y 3.25 to 12.75, inside the 16 by 16 rectangle.
    // The pupil is two half circles of radius 2 between (8,6) and (8,10), since a single arc
    // cannot end where it starts.
    glyph->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg(PasswordRevealGlyphData, Rect { 0, 0, 16, 16 })));
    glyph->SetResourceReference<std::shared_ptr<Brush>>(
        Shape::StrokeProperty(), FluentThemeResource("TextControlButtonForeground"), ValueSource::Local);
    glyph->SetStrokeThickness(1.25);
    viewbox->SetChild(glyph);
    button->SetContent(ContentValue(std::static_pointer_cast<Visual>(viewbox)));
    return button;
}

// Unlike the text box there is no scroll viewer: the presenter sits directly in the star column.
// It keeps the same type and part name as in the text box template.
std::shared_ptr<Visual> BuildPasswordBoxTemplate(PasswordBox&, TemplateBuildContext& context)
{
    std::shared_ptr<Grid> root = MakeTextBoxRoot();
    std::shared_ptr<TextBoxChrome> chrome = MakeTextBoxChrome(context);
    Grid::SetColumnSpan(*chrome, 2);
    auto presenter = std::make_shared<TextPresenter>();
    Grid::SetColumn(*presenter, 0);
    context.RegisterPart("PART_TextPresenter", presenter);
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), presenter, TextPresenter::PaddingProperty());
    context.AddTemplateBinding(
        Control::VerticalContentAlignmentProperty(), presenter, Control::VerticalContentAlignmentProperty());
    std::shared_ptr<Button> reveal = MakePasswordRevealButton();
    Grid::SetColumn(*reveal, 1);
    // The name comes from PasswordBox itself instead of a literal, so the control and its template
    // cannot drift apart.
    context.GetNameScope()->Register(PasswordBox::RevealButtonPartName(), reveal);

    // The frame goes in first so that the text and the button are drawn over it.
    root->AddChild(chrome);
    root->AddChild(presenter);
    root->AddChild(reveal);
    return root;
}

// Nothing stands at the right of the text here, so the grid has no columns and the frame and the
// scroll viewer share its single cell. PART_TextPresenter is a PlainTextPresenter in this
// template, not a TextPresenter, which matters to code that casts the part.
std::shared_ptr<Visual> BuildPlainTextEditorTemplate(PlainTextEditor&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    std::shared_ptr<TextBoxChrome> chrome = MakeTextBoxChrome(context);
    auto scrollViewer = std::make_shared<ScrollViewer>();
    context.RegisterPart("PART_ScrollViewer", scrollViewer);
    auto presenter = std::make_shared<PlainTextPresenter>();
    context.RegisterPart("PART_TextPresenter", presenter);
    scrollViewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(presenter)));
    context.AddTemplateBinding(PlainTextEditor::HorizontalScrollBarVisibilityProperty(), scrollViewer,
        ScrollViewer::HorizontalScrollBarVisibilityProperty());
    context.AddTemplateBinding(PlainTextEditor::VerticalScrollBarVisibilityProperty(), scrollViewer,
        ScrollViewer::VerticalScrollBarVisibilityProperty());
    root->AddChild(chrome);
    root->AddChild(scrollViewer);
    return root;
}

// A state rule of the three themes: the control itself in that state.
template <class T>
StyleRule TextControlStateRule(const char* pseudoClass, const std::string& suffix)
{
    // The selector matches T in the given state, and the suffix completes three keys: "Focused"
    // gives TextControlBackgroundFocused, TextControlBorderBrushFocused and
    // TextControlForegroundFocused. A new state needs all three brushes added in
    // AddTextBoxResources, since a misspelt suffix still compiles.
    StyleRule rule(Selector::OfType<T>().PseudoClass(pseudoClass));
    rule.AddResourceSetter<TextControlBrush>(
        TemplatedControl::BackgroundProperty(), FluentThemeResource("TextControlBackground" + suffix));
    rule.AddResourceSetter<TextControlBrush>(
        TemplatedControl::BorderBrushProperty(), FluentThemeResource("TextControlBorderBrush" + suffix));
    rule.AddResourceSetter<TextControlBrush>(
        TemplatedControl::ForegroundProperty(), FluentThemeResource("TextControlForeground" + suffix));
    return rule;
}

// What the three themes share: the frame's resources and the state rules. A
// later rule wins, so a focused box under the pointer looks focused and a
// disabled one disabled, whatever else holds.
template <class T>
void AddTextControlBaseTheme(ControlTheme& theme)
{
    theme.AddResourceSetter<TextControlBrush>(TemplatedControl::BackgroundProperty(), FluentThemeResource("TextControlBackground"));
    theme.AddResourceSetter<TextControlBrush>(TemplatedControl::BorderBrushProperty(), FluentThemeResource("TextControlBorderBrush"));
    // The thickness and the corner radius use keys that AddTextBoxResources does not write, so the
    // theme must get them from another family's resources.
    theme.AddResourceSetter<Thickness>(TemplatedControl::BorderThicknessProperty(), FluentThemeResource("ButtonBorderThemeThickness"));
    theme.AddResourceSetter<CornerRadius>(TemplatedControl::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    // For a light box that is focused and under the pointer, both rules match and the background
    // ends as 0xFFFFFFFF, not 0xDEFFFFFF. Moving these lines changes which state shows.
    theme.AddRule(TextControlStateRule<T>("pointerover", "PointerOver"));
    theme.AddRule(TextControlStateRule<T>("focus", "Focused"));
    theme.AddRule(TextControlStateRule<T>("disabled", "Disabled"));
}

// The common start of the three themes. What it returns has no template, no resting foreground and
// no minimum height; the caller adds them. The target test is a dynamic cast, so classes derived
// from T are accepted as well.
template <class T>
std::shared_ptr<ControlTheme> MakeTextControlTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(T));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const T*>(&control) != nullptr; });
    AddTextControlBaseTheme<T>(*theme);
    return theme;
}

std::shared_ptr<ControlTheme> MakeTextBoxTheme()
{
    std::shared_ptr<ControlTheme> theme = MakeTextControlTheme<TextBox>();
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("TextControlThemeMinHeight"));
    // Centres a single line when the box is higher than its text; the acceptsreturn rule below
    // replaces this.
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("TextControlPadding"));
    theme->AddResourceSetter<TextControlBrush>(TemplatedControl::ForegroundProperty(), FluentThemeResource("TextControlForeground"));
    // The caret uses the resting text colour and no state rule changes it. It still matches the
    // text in a focused box, because the resting and focused foregrounds hold the same values.
    theme->AddResourceSetter<TextControlBrush>(TextBox::CaretBrushProperty(), FluentThemeResource("TextControlForeground"));
    theme->AddResourceSetter<TextControlBrush>(
        TextBox::SelectionBackgroundProperty(), FluentThemeResource("TextControlSelectionHighlightColor"));
    // A box that takes line breaks starts its text at the top, where centring would shift the
    // first line as lines are added. The automatic horizontal scroll bar reaches the scroll viewer
    // through the template binding. The rule sets neither brush nor border, so it does not compete
    // with the state rules.
    theme->AddRule(std::move(StyleRule(Selector::OfType<TextBox>().PseudoClass("acceptsreturn"))
            .AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Top)
            .AddSetter(TextBox::HorizontalScrollBarVisibilityProperty(), ScrollBarVisibility::Auto)));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), ControlTemplate<TextBox>::Create(BuildTextBoxTemplate));
    return theme;
}

// Repeats the text box's sizes and colours, but through PasswordBox's own caret and selection
// properties, so a change meant for both has to be made in both. There is no acceptsreturn rule.
std::shared_ptr<ControlTheme> MakePasswordBoxTheme()
{
    std::shared_ptr<ControlTheme> theme = MakeTextControlTheme<PasswordBox>();
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("TextControlThemeMinHeight"));
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("TextControlPadding"));
    theme->AddResourceSetter<TextControlBrush>(TemplatedControl::ForegroundProperty(), FluentThemeResource("TextControlForeground"));
    theme->AddResourceSetter<TextControlBrush>(PasswordBox::CaretBrushProperty(), FluentThemeResource("TextControlForeground"));
    theme->AddResourceSetter<TextControlBrush>(
        PasswordBox::SelectionBackgroundProperty(), FluentThemeResource("TextControlSelectionHighlightColor"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), ControlTemplate<PasswordBox>::Create(BuildPasswordBoxTemplate));
    return theme;
}

std::shared_ptr<ControlTheme> MakePlainTextEditorTheme()
{
    std::shared_ptr<ControlTheme> theme = MakeTextControlTheme<PlainTextEditor>();
    // A plain value, three times the 32 of the single line boxes, so it does not follow a change
    // of TextControlThemeMinHeight.
    theme->AddSetter(Control::MinHeightProperty(), 96.0);
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("TextControlPadding"));
    theme->AddResourceSetter<TextControlBrush>(TemplatedControl::ForegroundProperty(), FluentThemeResource("TextControlForeground"));
    // As in the other two themes, the caret shares the key of the resting text, so changing that
    // brush recolours both.
    theme->AddResourceSetter<TextControlBrush>(PlainTextEditor::CaretBrushProperty(), FluentThemeResource("TextControlForeground"));
    theme->AddResourceSetter<TextControlBrush>(
        PlainTextEditor::SelectionBackgroundProperty(), FluentThemeResource("TextControlSelectionHighlightColor"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), ControlTemplate<PlainTextEditor>::Create(BuildPlainTextEditorTemplate));
    return theme;
}

} // namespace

void RegisterTextBoxThemes(const FluentThemeBuildContext& context)
{
    AddTextBoxResources(context);
    // Held by reference, so the three themes go into the target's own dictionary and not into a
    // copy.
    ResourceDictionary& resources = context.target.GetResources();
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(TextBox)), MakeTextBoxTheme());
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(PasswordBox)), MakePasswordBoxTheme());
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(PlainTextEditor)), MakePlainTextEditorTheme());
}

} // namespace Tovalin::Themes::Fluent
