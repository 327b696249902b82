/*
 * Supplies the look of AutoCompleteBox: measures and brushes under resource keys, style rules
 * matched by class, and a control theme that carries the template. RegisterAutoCompleteBoxThemes
 * is the entry point and writes all three into the context's target package. The template builders
 * give their borders class names and refer to resources by key, so a class or key must be spelled
 * the same where it is written and where it is used. The text box is the template's visible
 * content; the suggestion list and the no-results message sit in a popup.
 */
#include "tovalin/themes/fluent/FluentAutoCompleteBoxTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/Viewbox.h"
#include "tovalin/library/items/AutoCompleteBox.h"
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
#include "tovalin/text/TextBox.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// A cross of two bars in a 16 x 16 square.
constexpr char ClearGlyph[]
    = "M 3 4.2 L 4.2 3 L 8 6.8 L 11.8 3 L 13 4.2 L 9.2 8 L 13 11.8 L 11.8 13 L 8 9.2 L 4.2 13 L 3 11.8 L 6.8 8 Z";

// AddThemed takes a pair of values. The helper passes one thickness twice, for measures that do
// not vary; the two brushes further down do differ.
void AddAutoCompleteBoxResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    const auto same = [&writer](const char* name, Thickness value) { writer.AddThemed<Thickness>(name, value, value); };
    same("AutoCompleteBoxDropDownBorderThickness", Thickness { 1 });
    same("AutoCompleteBoxDropDownPadding", Thickness { 0, 4, 0, 4 });
    same("AutoCompleteBoxNoResultsPadding", Thickness { 16, 10, 16, 14 });
    same("AutoCompleteBoxTextControlPadding", Thickness { 8, 5, 8, 6 });
    same("AutoCompleteBoxDeleteButtonMargin", Thickness { 0, 4, 0, 4 });
    writer.Add<double>("AutoCompleteBoxDeleteButtonWidth", 32.0);
    writer.AddThemed<std::shared_ptr<Brush>>(
        "AutoCompleteBoxSuggestionsListBackground", FluentSolidBrush(0xFFF9F9F9), FluentSolidBrush(0xFF2C2C2C));
    // Both are translucent black, at alpha 15 and 51 of 255 (about 6 and 20 per cent), so the
    // border darkens whatever lies behind it.
    writer.AddThemed<std::shared_ptr<Brush>>(
        "AutoCompleteBoxSuggestionsListBorderBrush", FluentSolidBrush(0x0F000000), FluentSolidBrush(0x33000000));
}

// Colours, borders and corners of the template's two classed borders are set here, not in the
// builders. Without the matching class a border would get none of them.
void AddAutoCompleteBoxStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    const auto brush = [](StyleRule& rule, const PropertyBase& property, const char* key) -> StyleRule& {
        return rule.AddResourceSetter<std::shared_ptr<Brush>>(property, FluentThemeResource(key));
    };
    StyleRule dropDown(Selector::OfType<Border>().Class("fluent-autocompletebox-dropdown"));
    brush(dropDown, Border::BackgroundProperty(), "AutoCompleteBoxSuggestionsListBackground");
    brush(dropDown, Border::BorderBrushProperty(), "AutoCompleteBoxSuggestionsListBorderBrush");
    dropDown.AddResourceSetter<Thickness>(
        Border::BorderThicknessProperty(), FluentThemeResource("AutoCompleteBoxDropDownBorderThickness"));
    dropDown.AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("OverlayCornerRadius"));
    sheet.AddRule(std::move(dropDown));

    StyleRule clear(Selector::OfType<Border>().Class("fluent-autocompletebox-clear-button-root"));
    // The TextControlButton keys are not among the resources this family writes, so the theme has
    // to provide them elsewhere. The same goes for the corner radius keys and
    // TextFillColorPrimary.
    brush(clear, Border::BackgroundProperty(), "TextControlButtonBackground");
    brush(clear, Border::BorderBrushProperty(), "TextControlButtonBorderBrush");
    clear.AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 1 });
    clear.AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    sheet.AddRule(std::move(clear));

    // Pressed is declared last, so it wins while the pointer is also over the button.
    for (const char* state : { "pointerover", "pressed" }) {
        // state is a plain character pointer, so it is turned into a string to compare the text
        // and not the address. The suffix completes the key: pressed leads to
        // TextControlButtonBackgroundPressed.
        const std::string suffix = std::string(state) == "pressed" ? "Pressed" : "PointerOver";
        StyleRule rule(Selector::OfType<Border>().Class("fluent-autocompletebox-clear-button-root").PseudoClass(state));
        rule.AddResourceSetter<std::shared_ptr<Brush>>(
            Border::BackgroundProperty(), FluentThemeResource("TextControlButtonBackground" + suffix));
        rule.AddResourceSetter<std::shared_ptr<Brush>>(
            Border::BorderBrushProperty(), FluentThemeResource("TextControlButtonBorderBrush" + suffix));
        sheet.AddRule(std::move(rule));
    }
}

// Builds the clear button's whole look: a border with the cross centred in it. The button argument
// is not used; the border gets its background and frame through its class.
std::shared_ptr<Visual> BuildAutoCompleteBoxClearButtonTemplate(Button&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    root->AddClass("fluent-autocompletebox-clear-button-root");
    context.RegisterPart("PART_Root", root);
    auto viewbox = std::make_shared<Viewbox>();
    // Holds the cross to a fixed 10 by 10 area in the centre, since the button around it stretches
    // vertically and takes its width from a resource.
    viewbox->SetWidth(10);
    viewbox->SetHeight(10);
    viewbox->SetHorizontalAlignment(HorizontalAlignment::Center);
    viewbox->SetVerticalAlignment(VerticalAlignment::Center);
    auto cross = std::make_shared<Path>();
    // The path text is parsed again for every button built; the rectangle gives the square its
    // coordinates were written for.
    cross->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg(ClearGlyph, Rect { 0, 0, 16, 16 })));
    cross->SetResourceReference<std::shared_ptr<Brush>>(
        Shape::FillProperty(), FluentThemeResource("TextControlButtonForeground"), ValueSource::Local);
    viewbox->SetChild(cross);
    root->SetChild(viewbox);
    return root;
}

// Creates all the parts first, then configures them, nests them, binds them and registers them by
// name. The clear button goes inside the text box, and the list and the message go inside the
// popup. The AutoCompleteBox argument is not used, because values reach the parts through the
// template bindings.
std::shared_ptr<Visual> BuildAutoCompleteBoxTemplate(AutoCompleteBox&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    auto textBox = std::make_shared<TextBox>();
    auto clear = std::make_shared<Button>();
    auto popup = std::make_shared<Popup>();
    auto dropDown = std::make_shared<Border>();
    auto dropDownGrid = std::make_shared<Grid>();
    auto viewer = std::make_shared<ScrollViewer>();
    auto items = std::make_shared<ItemsPresenter>();
    auto noResults = std::make_shared<ContentPresenter>();

    textBox->SetResourceReference<Thickness>(
        TemplatedControl::PaddingProperty(), FluentThemeResource("AutoCompleteBoxTextControlPadding"), ValueSource::Local);

    // The control shows the clear button; it never takes focus.
    clear->SetIsFocusable(false);
    KeyboardNavigation::SetIsTabStop(*clear, false);
    // Starts hidden, so an untouched box shows no clear button.
    clear->SetIsVisible(false);
    clear->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("AutoCompleteBoxDeleteButtonWidth"), ValueSource::Local);
    clear->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("AutoCompleteBoxDeleteButtonMargin"), ValueSource::Local);
    clear->SetPadding(Thickness { 0 });
    clear->SetVerticalAlignment(VerticalAlignment::Stretch);
    // A template set on this one button gives it the bare cross and leaves other buttons as they
    // are.
    clear->SetTemplate(ControlTemplate<Button>::Create(&BuildAutoCompleteBoxClearButtonTemplate));
    textBox->SetInnerRightContent(ContentValue(std::static_pointer_cast<Visual>(clear)));

    viewer->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("AutoCompleteBoxDropDownPadding"), ValueSource::Local);
    // The list scrolls only vertically, with a bar that appears on demand.
    viewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Disabled);
    viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(items)));

    // Starts hidden so that it does not cover the list, with which it shares a cell.
    noResults->SetIsVisible(false);
    noResults->SetResourceReference<Thickness>(
        ContentPresenter::PaddingProperty(), FluentThemeResource("AutoCompleteBoxNoResultsPadding"), ValueSource::Local);
    noResults->SetResourceReference<std::shared_ptr<Brush>>(
        TextElement::ForegroundProperty(), FluentThemeResource("TextFillColorPrimary"), ValueSource::Local);

    // Both fill the one cell: the message lies over the list when both show.
    dropDownGrid->AddChild(viewer);
    dropDownGrid->AddChild(noResults);
    dropDown->AddClass("fluent-autocompletebox-dropdown");
    dropDown->SetChild(dropDownGrid);

    popup->SetPlacement(PlacementMode::Bottom);
    // The drop-down is placed below the whole control, not below the text box part. The target is
    // handed over as a raw pointer, which gives the popup no ownership of root; holding a shared
    // one would be a different arrangement.
    popup->SetPlacementTarget(root.get());
    popup->SetPlacementOffset(Point { 0, 0 });
    // The press that dismisses the drop-down also reaches what lies beneath it.
    popup->SetOverlayDismissEventPassThrough(true);
    popup->SetContent(ContentValue(std::static_pointer_cast<Visual>(dropDown)));

    // Each binding names the control's property first, then the part and the part's property it is
    // tied to.
    context.AddTemplateBinding(AutoCompleteBox::TextProperty(), textBox, TextBox::TextProperty());
    context.AddTemplateBinding(AutoCompleteBox::PlaceholderTextProperty(), textBox, TextBox::PlaceholderTextProperty());
    context.AddTemplateBinding(AutoCompleteBox::NoResultsContentProperty(), noResults, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(AutoCompleteBox::DropDownContentWidthProperty(), popup, Control::WidthProperty());
    // The theme's default of 504 for MaxDropDownHeight reaches the popup as its maximum height
    // through this binding.
    context.AddTemplateBinding(AutoCompleteBox::MaxDropDownHeightProperty(), popup, Control::MaxHeightProperty());

    // The part names are the link between the template and code that looks parts up, so renaming
    // one here breaks a lookup by the old name.
    context.RegisterPart("PART_TextBox", textBox);
    context.RegisterPart("PART_ClearButton", clear);
    context.RegisterPart("PART_NoResultsPresenter", noResults);
    context.RegisterPart("PART_Popup", popup);
    context.RegisterPart("PART_ItemsPresenter", items);
    context.RegisterPart("PART_ScrollViewer", viewer);

    // The popup is reached only through its part, never as a child of the grid.
    root->AddChild(textBox);
    return root;
}

std::shared_ptr<ControlTheme> MakeAutoCompleteBoxTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(AutoCompleteBox));
    // The cast also succeeds for classes derived from AutoCompleteBox, which a comparison of exact
    // types would refuse.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const AutoCompleteBox*>(&control) != nullptr; });
    theme->AddSetter<double>(Control::MinWidthProperty(), 64.0);
    theme->AddSetter<double>(AutoCompleteBox::MaxDropDownHeightProperty(), 504.0);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<AutoCompleteBox>::Create(&BuildAutoCompleteBoxTemplate));
    return theme;
}

} // namespace

// Writes the resources, the rules and the control theme, in that order. The theme is filed under
// the AutoCompleteBox type as its key, so a lookup must ask for that same type.
void RegisterAutoCompleteBoxThemes(const FluentThemeBuildContext& context)
{
    AddAutoCompleteBoxResources(context);
    AddAutoCompleteBoxStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(AutoCompleteBox)), MakeAutoCompleteBoxTheme());
}

} // namespace Tovalin::Themes::Fluent
