/*
 * Puts the Fluent look of ComboBox into a theme package and builds the visuals it applies to.
 * Registration writes named colours and sizes, then style rules that refer to them by key, then a
 * control theme holding two templates. The template callbacks run later, when a box is given its
 * visuals, and the classes they put on the chrome, the chevron and the drop-down are what the
 * style rules select. Keys, classes and part names are plain strings shared between these halves,
 * so renaming one means renaming it on both sides.
 */
#include "tovalin/themes/fluent/FluentComboBoxTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// Writes the values that the rules, templates and control theme look up through
// FluentThemeResource. Themed rows give the light look's colour first and the dark look's second,
// as the text colour shows: 0xFF1B1B1B against 0xFFFFFFFF.
void AddComboBoxResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("ComboBoxThemeMinWidth", 64.0);
    writer.Add<double>("ComboBoxMinHeight", 32.0);
    // The right padding is zero because the chevron has a column of its own, which already keeps
    // the text clear of it. Top and bottom take 5 and 7, so a box at its minimum height of 32
    // leaves 20 for the text.
    writer.Add<Thickness>("ComboBoxPadding", Thickness { 12, 5, 0, 7 });
    writer.Add<Thickness>("ComboBoxBorderThemeThickness", Thickness { 1 });
    writer.Add<Thickness>("ComboBoxDropdownBorderThickness", Thickness { 1 });
    writer.Add<Thickness>("ComboBoxDropdownBorderPadding", Thickness { 0 });
    writer.Add<Thickness>("ComboBoxDropdownContentMargin", Thickness { 0, 4, 0, 4 });
    writer.Add<double>("ComboBoxDropDownGlyphSize", 12.0);
    writer.Add<double>("ComboBoxDropDownButtonWidth", 32.0);

    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    brushes.Themed("ComboBoxBackground", 0xB3FFFFFF, 0x0FFFFFFF);
    brushes.Themed("ComboBoxBackgroundPointerOver", 0x80F9F9F9, 0x15FFFFFF);
    brushes.Themed("ComboBoxBackgroundPressed", 0x4DF9F9F9, 0x0DFFFFFF);
    brushes.Themed("ComboBoxBackgroundFocused", 0xFFFFFFFF, 0x14FFFFFF);
    brushes.Themed("ComboBoxBackgroundDisabled", 0x4DF9F9F9, 0x0BFFFFFF);
    brushes.Themed("ComboBoxBorderBrush", 0x71000000, 0xA0FFFFFF);
    brushes.Themed("ComboBoxBorderBrushPointerOver", 0x99000000, 0xB4FFFFFF);
    brushes.Themed("ComboBoxBorderBrushPressed", 0x50000000, 0x78FFFFFF);
    // Focus uses the accent handed to the brush helper above, so this row has no light and dark
    // pair.
    brushes.Accent("ComboBoxBorderBrushFocused");
    brushes.Themed("ComboBoxBorderBrushDisabled", 0x29000000, 0x28FFFFFF);
    brushes.Themed("ComboBoxForeground", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("ComboBoxForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
    brushes.Themed("ComboBoxPlaceHolderForeground", 0xFF5B5B5B, 0xFFC6C6C6);
    brushes.Themed("ComboBoxDropDownGlyphForeground", 0xFF5B5B5B, 0xFFC6C6C6);
    brushes.Themed("ComboBoxDropDownGlyphForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
    brushes.Themed("ComboBoxDropDownBackground", 0xFFFFFFFF, 0xFF2C2C2C);
    brushes.Themed("ComboBoxDropDownBorderBrush", 0x29000000, 0x2DFFFFFF);
}

// One state of the chrome: its pseudo-class, background and border, and a
// foreground only where the state changes the text.
struct ComboBoxChromeState {
    // Tested on the chrome border itself, not on the ComboBox that owns it.
    const char* pseudoClass;
    const char* background;
    const char* border;
    // Null leaves the resting rule's text colour in force.
    const char* foreground;
};

// Adds the rules for the chrome, the chevron and the drop-down frame. They match an element type
// plus a class that BuildComboBoxTemplate assigns, so an element that loses its class there also
// loses its look. The resting chrome rule goes in ahead of the state rules because a later match
// wins.
void AddComboBoxStyles(ThemePackage& target)
{
    using BrushPtr = std::shared_ptr<Brush>;
    StyleSheet& sheet = target.GetStyles();
    // Returns a fresh selector per call, so that each state adds its pseudo-class to the plain
    // type-and-class match and not to the previous state's.
    const auto chrome = [] { return Selector::OfType<Border>().Class("fluent-combobox-root"); };
    // The states below replace brushes alone. Thickness and corner radius come from this rule
    // throughout, so the frame keeps its size as the state changes. ControlCornerRadius is not
    // among the keys AddComboBoxResources writes; the theme has to supply it elsewhere.
    sheet.AddRule(StyleRule(chrome())
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ComboBoxBackground"))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("ComboBoxBorderBrush"))
            .AddResourceSetter<Thickness>(
                Border::BorderThicknessProperty(), FluentThemeResource("ComboBoxBorderThemeThickness"))
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"))
            .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("ComboBoxForeground")));
    // Later rows win where several match: an open drop-down is pressed and,
    // usually, focused too.
    const ComboBoxChromeState states[] = {
        { "pointerover", "ComboBoxBackgroundPointerOver", "ComboBoxBorderBrushPointerOver", nullptr },
        { "pressed", "ComboBoxBackgroundPressed", "ComboBoxBorderBrushPressed", nullptr },
        { "focus", "ComboBoxBackgroundFocused", "ComboBoxBorderBrushFocused", nullptr },
        { "disabled", "ComboBoxBackgroundDisabled", "ComboBoxBorderBrushDisabled", "ComboBoxForegroundDisabled" },
    };
    // A focused box under the pointer matches the first and third rows and ends with
    // ComboBoxBackgroundFocused and the accent border. Disabled stands last so that it beats
    // whatever else still matches.
    for (const ComboBoxChromeState& state : states) {
        StyleRule rule(chrome().PseudoClass(state.pseudoClass));
        rule.AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource(state.background))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource(state.border));
        // Without this test a null name would reach FluentThemeResource for the first three
        // states.
        if (state.foreground != nullptr)
            rule.AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource(state.foreground));
        sheet.AddRule(std::move(rule));
    }

    // The chevron is an open line, so it is coloured by its stroke. One size key feeds both width
    // and height, which keeps it square.
    sheet.AddRule(StyleRule(Selector::OfType<Path>().Class("fluent-combobox-dropdown-glyph"))
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("ComboBoxDropDownGlyphSize"))
            .AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("ComboBoxDropDownGlyphSize"))
            .AddResourceSetter<BrushPtr>(Shape::StrokeProperty(), FluentThemeResource("ComboBoxDropDownGlyphForeground"))
            .AddSetter<double>(Shape::StrokeThicknessProperty(), 1.25)
            .AddSetter<Stretch>(Shape::StretchProperty(), Stretch::Uniform));

    // The drop-down frame shares the chrome's corner radius key, so the two stay alike when that
    // value changes.
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-combobox-dropdown"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ComboBoxDropDownBackground"))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("ComboBoxDropDownBorderBrush"))
            .AddResourceSetter<Thickness>(
                Border::BorderThicknessProperty(), FluentThemeResource("ComboBoxDropdownBorderThickness"))
            .AddResourceSetter<Thickness>(Border::PaddingProperty(), FluentThemeResource("ComboBoxDropdownBorderPadding"))
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius")));
}

// Fills the first column of the editable variant with a text box, where AddSelectionElements would
// put the presenter and the placeholder.
void AddEditableElements(Grid& root, TemplateBuildContext& context)
{
    auto textBox = std::make_shared<TextBox>();
    // Empty brushes and zero thickness and radius strip the text box of its own frame, leaving the
    // chrome behind it as the single visible one.
    textBox->SetBackground(std::shared_ptr<Brush>());
    textBox->SetBorderBrush(std::shared_ptr<Brush>());
    textBox->SetBorderThickness(Thickness { 0 });
    textBox->SetCornerRadius(CornerRadius { 0 });
    // Focus already shows as the accent border of the chrome, so a second focus mark inside it is
    // turned off.
    textBox->SetIsSystemFocusVisualEnabled(false);
    // A minimum size here could push the combo box past its own. At the minimum width of 64 the
    // first column is just 32 wide.
    textBox->SetMinWidth(0.0);
    textBox->SetMinHeight(0.0);
    // The text box is a sibling of the chrome border, not its child, so it cannot inherit the
    // foreground set there and names the brush itself.
    textBox->SetResourceReference<std::shared_ptr<Brush>>(
        TextElement::ForegroundProperty(), FluentThemeResource("ComboBoxForeground"), ValueSource::Local);
    Grid::SetColumn(*textBox, 0);
    // The combo box's property comes first, then the element that receives it and the receiving
    // property. Binding lets a Padding set on one combo box replace the theme's value here too.
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), textBox, TemplatedControl::PaddingProperty());
    context.AddTemplateBinding(
        Control::VerticalContentAlignmentProperty(), textBox, Control::VerticalContentAlignmentProperty());
    context.RegisterPart("PART_EditableTextBox", textBox);
    root.AddChild(textBox);
}

// Puts the selected item's presenter and the placeholder in the same cell. Neither gets a
// visibility here, so showing one or the other is left to the user of the registered parts.
void AddSelectionElements(Grid& root, TemplateBuildContext& context)
{
    auto presenter = std::make_shared<ContentPresenter>();
    presenter->SetResourceReference<std::shared_ptr<Brush>>(
        TextElement::ForegroundProperty(), FluentThemeResource("ComboBoxForeground"), ValueSource::Local);
    Grid::SetColumn(*presenter, 0);
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), presenter, ContentPresenter::PaddingProperty());
    context.AddTemplateBinding(Control::HorizontalContentAlignmentProperty(), presenter,
        ContentPresenter::HorizontalContentAlignmentProperty());
    context.AddTemplateBinding(
        Control::VerticalContentAlignmentProperty(), presenter, ContentPresenter::VerticalContentAlignmentProperty());
    // This part and the placeholder exist in the non-editable variant alone, as
    // PART_EditableTextBox does in the other, so code that looks parts up must allow for a missing
    // one.
    context.RegisterPart("PART_SelectionBoxPresenter", presenter);

    // The placeholder takes the padding as its margin so that it lines up
    // with the selected item's text.
    auto placeholder = std::make_shared<TextBlock>();
    placeholder->SetResourceReference<std::shared_ptr<Brush>>(
        TextElement::ForegroundProperty(), FluentThemeResource("ComboBoxPlaceHolderForeground"), ValueSource::Local);
    // Fixed at the centre, which matches the vertical content alignment that the theme gives the
    // presenter by default.
    placeholder->SetVerticalAlignment(VerticalAlignment::Center);
    Grid::SetColumn(*placeholder, 0);
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), placeholder, Control::MarginProperty());
    context.AddTemplateBinding(ComboBox::PlaceholderTextProperty(), placeholder, TextBlock::TextProperty());
    context.RegisterPart("PART_PlaceholderTextBlock", placeholder);

    // Child order sets the layering: the placeholder comes second and lies over the presenter.
    root.AddChild(presenter);
    root.AddChild(placeholder);
}

} // namespace

// Creates the elements, nests the drop-down from the items outwards, wires bindings and parts, and
// last adds the children from back to front. The ComboBox argument stays unnamed because its
// values arrive through template bindings and are not read here.
std::shared_ptr<Visual> BuildComboBoxTemplate(bool editable, ComboBox&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    auto chrome = std::make_shared<Border>();
    auto glyph = std::make_shared<Path>();
    auto popup = std::make_shared<Popup>();
    auto dropDown = std::make_shared<Border>();
    auto viewer = std::make_shared<ScrollViewer>();
    auto items = std::make_shared<ItemsPresenter>();

    // The star column takes what the fixed one leaves: a box 200 wide gives 168 to the text and 32
    // to the chevron.
    root->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    root->AddColumnDefinition(GridDefinition(GridLength(32.0)));
    chrome->AddClass("fluent-combobox-root");
    Grid::SetColumnSpan(*chrome, 2);

    // The points span 3 to 9 across and 4.5 to 7.5 down, so the chevron is centred on (6, 6) in
    // its 12 x 12 rectangle.
    glyph->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg("M 3 4.5 L 6 7.5 L 9 4.5", Rect { 0, 0, 12, 12 })));
    glyph->AddClass("fluent-combobox-dropdown-glyph");
    glyph->SetHorizontalAlignment(HorizontalAlignment::Right);
    glyph->SetVerticalAlignment(VerticalAlignment::Center);
    // Right alignment plus this margin centres the glyph in its column: 32 less 12 for the glyph
    // and 10 on the right leaves 10 on the left.
    glyph->SetMargin(Thickness { 0, 0, 10, 0 });
    Grid::SetColumn(*glyph, 1);

    // The margin sits on the items inside the scroll viewer, so the 4 pixels above the first item
    // and below the last scroll along with them.
    items->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("ComboBoxDropdownContentMargin"), ValueSource::Local);
    // With sideways scrolling off, items are held to the drop-down's width; a vertical bar appears
    // once they exceed its height.
    viewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Disabled);
    viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(items)));
    dropDown->AddClass("fluent-combobox-dropdown");
    dropDown->SetChild(viewer);

    popup->SetPlacement(PlacementMode::Bottom);
    // The popup receives a raw pointer, so something else must keep the chrome alive. The grid
    // does, as long as the chrome stays one of its children.
    popup->SetPlacementTarget(chrome.get());
    popup->SetPlacementOffset(Point { 0, 2 });
    // The press that dismisses the drop-down also reaches what lies beneath it.
    popup->SetOverlayDismissEventPassThrough(true);
    popup->SetContent(ContentValue(std::static_pointer_cast<Visual>(dropDown)));
    context.AddTemplateBinding(ComboBox::DropDownContentWidthProperty(), popup, Control::WidthProperty());
    context.AddTemplateBinding(ComboBox::MaxDropDownHeightProperty(), popup, Control::MaxHeightProperty());

    // PART_Root names the chrome border, not the grid that this function returns.
    context.RegisterPart("PART_Root", chrome);
    context.RegisterPart("PART_DropDownGlyph", glyph);
    // The popup is not added to the grid, so this registration is how it can be found later.
    context.RegisterPart("PART_Popup", popup);
    context.RegisterPart("PART_ItemsPresenter", items);

    // The chrome goes in first so that it lies behind the text and the chevron.
    root->AddChild(chrome);
    if (editable)
        AddEditableElements(*root, context);
    else
        AddSelectionElements(*root, context);
    root->AddChild(glyph);
    return root;
}

// Builds a theme with the selection-box template as its default and a rule that swaps in the
// text-box template.
std::shared_ptr<ControlTheme> MakeComboBoxTheme()
{
    // The flag is captured by value because the inner callback is called after this lambda has
    // returned.
    const auto templateFor = [](bool editable) {
        return ControlTemplate<ComboBox>::Create([editable](ComboBox& comboBox, TemplateBuildContext& context) {
            return BuildComboBoxTemplate(editable, comboBox, context);
        });
    };
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ComboBox));
    // The dynamic cast also accepts classes derived from ComboBox, which a plain comparison of
    // type identities would reject.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ComboBox*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("ComboBoxThemeMinWidth"));
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("ComboBoxMinHeight"));
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("ComboBoxPadding"));
    theme->AddSetter<HorizontalContentAlignment>(
        Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    // Reaches the popup's maximum height through the binding in BuildComboBoxTemplate, and so
    // decides when the list starts to scroll.
    theme->AddSetter<double>(ComboBox::MaxDropDownHeightProperty(), 504.0);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), templateFor(false));
    // Overrides the default template while the pseudo-class is set. The two variants register
    // different parts, so a switch means building new visuals, not adjusting the old ones.
    theme->AddRule(StyleRule(Selector::OfType<ComboBox>().PseudoClass("editable"))
            .AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), templateFor(true)));
    return theme;
}

// The context is const, yet the package it refers to is changed. The control theme is filed under
// the ComboBox type, the key by which it is looked up.
void RegisterComboBoxThemes(const FluentThemeBuildContext& context)
{
    AddComboBoxResources(context);
    AddComboBoxStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ComboBox)), MakeComboBoxTheme());
}

} // namespace Tovalin::Themes::Fluent
