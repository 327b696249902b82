/*
 * Defines how one row of a combo box list looks: its resources, its state styles and its control
 * theme. The template builds a root border holding the content and a thin selection bar, and marks
 * the border and the bar with style classes. Rules in the package's style sheet find them by those
 * classes and set fills, text colour and the bar's opacity for each state. The class names and
 * resource keys are plain strings repeated in the template, the rules and the resource writer, so
 * they must stay in step.
 */
#include "tovalin/themes/fluent/FluentComboBoxItemTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// Colours are written with alpha in the top byte, so 0x00FFFFFF is fully transparent and
// 0x09000000 is black at 9 of 255, about 3.5 percent. Such thin layers tint whatever lies behind
// the row instead of covering it.
void AddComboBoxItemResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<Thickness>("ComboBoxItemThemePadding", Thickness { 11, 5, 11, 7 });
    writer.Add<double>("ComboBoxItemSelectionIndicatorWidth", 3.0);
    writer.Add<double>("ComboBoxItemSelectionIndicatorHeight", 16.0);
    // Half of the bar's width of 3, which gives it fully rounded ends.
    writer.Add<CornerRadius>("ComboBoxItemSelectionIndicatorCornerRadius", CornerRadius { 1.5 });
    // The accent is darkened for the light variant and lightened for the dark one, so the bar
    // stands out against either background.
    writer.AddThemed<std::shared_ptr<Brush>>("ComboBoxItemSelectionIndicatorBrush",
        SolidColorBrush::Create(context.palette.AccentDark1), SolidColorBrush::Create(context.palette.AccentLight2));

    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    const Color accent = context.palette.Accent;
    // Selected rows differ in kind between variants: light uses a given colour, dark uses the
    // accent at a given alpha. For the plain selected state, 0x18 is 24 of 255, so the dark row is
    // tinted with about 9 percent accent.
    const auto selected = [&](const char* name, std::uint32_t light, std::uint8_t darkAlpha) {
        writer.AddThemed<std::shared_ptr<Brush>>(name, FluentSolidBrush(light), FluentSolidBrush(accent, darkAlpha));
    };
    brushes.Same("ComboBoxItemBackground", 0x00FFFFFF);
    brushes.Themed("ComboBoxItemBackgroundPointerOver", 0x09000000, 0x15FFFFFF);
    brushes.Themed("ComboBoxItemBackgroundPressed", 0x06000000, 0x0DFFFFFF);
    selected("ComboBoxItemBackgroundSelected", 0x09000000, 0x18);
    selected("ComboBoxItemBackgroundSelectedPointerOver", 0x06000000, 0x24);
    selected("ComboBoxItemBackgroundSelectedPressed", 0x09000000, 0x1C);
    brushes.Same("ComboBoxItemBackgroundDisabled", 0x00FFFFFF);
    brushes.Same("ComboBoxItemBorderBrush", 0x00FFFFFF);
    brushes.Themed("ComboBoxItemForeground", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("ComboBoxItemForegroundPointerOver", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("ComboBoxItemForegroundPressed", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("ComboBoxItemForegroundSelected", 0xFF1B1B1B, 0xFFFFFFFF);
    brushes.Themed("ComboBoxItemForegroundDisabled", 0x5C000000, 0x5CFFFFFF);
}

// Selection is a property of the row item, while the bar is only an element in its template, so
// the test goes through the templated parent. It casts to SelectorItem, the class whose property
// is read, and a parent of another type counts as not selected.
bool TemplatedParentIsSelected(const Control& element)
{
    return RelatedElementSatisfies(element, StyleDependencyScope::TemplatedParent, [](const StyledObject& parent) {
        const auto* item = dynamic_cast<const SelectorItem*>(&parent);
        return item != nullptr && item->GetValue<bool>(SelectorItem::IsSelectedProperty());
    });
}

// A row state of the root: one or two pseudo-classes ("selected" first),
// its background and its text.
struct ComboBoxItemRowState {
    const char* first;
    // Null when the state needs just one pseudo-class.
    const char* second;
    const char* background;
    const char* foreground;
};

// Adds the rules for the bar first and then those for the row. In each group the base rule comes
// first and sets the resting look, and the later rules override only what their state changes.
void AddComboBoxItemStyles(ThemePackage& target)
{
    using BrushPtr = std::shared_ptr<Brush>;
    StyleSheet& sheet = target.GetStyles();
    const auto bar = [] { return Selector::OfType<Border>().Class("fluent-comboboxitem-indicator"); };
    // The bar is always present and merely transparent at rest, so selecting a row changes no
    // layout.
    sheet.AddRule(StyleRule(bar())
            .AddSetter<double>(Visual::OpacityProperty(), 0.0)
            .AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("ComboBoxItemSelectionIndicatorWidth"))
            .AddResourceSetter<double>(
                Control::HeightProperty(), FluentThemeResource("ComboBoxItemSelectionIndicatorHeight"))
            .AddResourceSetter<CornerRadius>(
                Border::CornerRadiusProperty(), FluentThemeResource("ComboBoxItemSelectionIndicatorCornerRadius"))
            .AddResourceSetter<BrushPtr>(
                Border::BackgroundProperty(), FluentThemeResource("ComboBoxItemSelectionIndicatorBrush")));
    // The dependency names the same property and scope that the predicate reads; without that
    // match a change of selection would not be known to affect the bar.
    sheet.AddRule(StyleRule(bar().When(TrackedStyleCondition::Make(&TemplatedParentIsSelected,
                                StyleDependency::Property(&SelectorItem::IsSelectedProperty(),
                                    StyleDependencyScope::TemplatedParent))))
            .AddSetter<double>(Visual::OpacityProperty(), 1.0));
    // Only the fill changes here. Opacity is left to the rules above, so a disabled row that is
    // selected still shows its bar, in the disabled colour, and one that is not selected shows
    // none.
    sheet.AddRule(StyleRule(bar().PseudoClass("disabled"))
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("TextFillColorDisabled")));

    const auto row = [] { return Selector::OfType<Border>().Class("fluent-comboboxitem-root"); };
    sheet.AddRule(StyleRule(row())
            .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource("ComboBoxItemBackground"))
            .AddResourceSetter<BrushPtr>(Border::BorderBrushProperty(), FluentThemeResource("ComboBoxItemBorderBrush"))
            .AddSetter<Thickness>(Border::BorderThicknessProperty(), Thickness { 1 })
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"))
            .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("ComboBoxItemForeground")));
    // Later rows win where several match, so the mixed states follow the plain ones.
    const ComboBoxItemRowState states[] = {
        { "pointerover", nullptr, "ComboBoxItemBackgroundPointerOver", "ComboBoxItemForegroundPointerOver" },
        { "pressed", nullptr, "ComboBoxItemBackgroundPressed", "ComboBoxItemForegroundPressed" },
        { "selected", nullptr, "ComboBoxItemBackgroundSelected", "ComboBoxItemForegroundSelected" },
        { "selected", "pointerover", "ComboBoxItemBackgroundSelectedPointerOver", "ComboBoxItemForegroundSelected" },
        { "selected", "pressed", "ComboBoxItemBackgroundSelectedPressed", "ComboBoxItemForegroundSelected" },
        { "disabled", nullptr, "ComboBoxItemBackgroundDisabled", "ComboBoxItemForegroundDisabled" },
    };
    // A row that is selected, hovered and pressed matches the first five entries, and the fifth
    // decides, giving the selected pressed background. Disabled comes last so that it overrides
    // all of them, selection included.
    for (const ComboBoxItemRowState& state : states) {
        // Each round starts from a fresh selector, because PseudoClass extends the selector in
        // place, as the call below relies on when it ignores the result.
        Selector selector = row().PseudoClass(state.first);
        if (state.second != nullptr)
            selector.PseudoClass(state.second);
        sheet.AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<BrushPtr>(Border::BackgroundProperty(), FluentThemeResource(state.background))
                .AddResourceSetter<BrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource(state.foreground)));
    }
}

} // namespace

// The item itself is not needed, since its content reaches the presenter through bindings. No
// colours or sizes are set here either: the two style classes leave those to the rules in
// AddComboBoxItemStyles.
std::shared_ptr<Visual> BuildComboBoxItemTemplate(ComboBoxItem&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto panel = std::make_shared<Panel>();
    auto presenter = std::make_shared<ContentPresenter>();
    auto bar = std::make_shared<Border>();

    bar->AddClass("fluent-comboboxitem-indicator");
    bar->SetHorizontalAlignment(HorizontalAlignment::Left);
    bar->SetVerticalAlignment(VerticalAlignment::Center);
    // The bar lies on top of the content, so it must not take pointer input meant for the row. It
    // is also kept in the raw accessibility view, because it is only decoration.
    bar->SetIsHitTestVisible(false);
    AutomationProperties::SetAccessibilityView(*bar, AccessibilityView::Raw);
    root->AddClass("fluent-comboboxitem-root");

    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ContentPresenter", presenter);
    context.RegisterPart("PART_SelectionIndicator", bar);
    BindPresenterToContent(context, presenter);

    // The bar is drawn over the content, at the row's left edge.
    panel->AddChild(presenter);
    panel->AddChild(bar);
    root->SetChild(panel);
    return root;
}

// Holds what belongs to the item as a control: padding, content alignment and the template. The
// state colours are not here but in the style sheet.
std::shared_ptr<ControlTheme> MakeComboBoxItemTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ComboBoxItem));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ComboBoxItem*>(&control) != nullptr; });
    // The default left padding of 11 is wider than the bar's 3, which leaves room for the bar at
    // the row's edge.
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("ComboBoxItemThemePadding"));
    // Stretching lets the content use the full width of the row, while the vertical setting keeps
    // it centred like the bar.
    theme->AddSetter<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    theme->AddSetter<VerticalContentAlignment>(
        ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ComboBoxItem>::Create(&BuildComboBoxItemTemplate));
    return theme;
}

// All three steps are needed together: the theme supplies the template, the style rules give its
// elements their look, and both refer to the resources by key.
void RegisterComboBoxItemThemes(const FluentThemeBuildContext& context)
{
    AddComboBoxItemResources(context);
    AddComboBoxItemStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ComboBoxItem)), MakeComboBoxItemTheme());
}

} // namespace Tovalin::Themes::Fluent
