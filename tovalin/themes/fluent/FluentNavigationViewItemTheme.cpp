/*
 * Builds the theme of a navigation row that can shrink to its icon alone. State rules change the
 * item's background or opacity, and the template's root shows that background through a binding. A
 * second group of rules hides or shows the icon, label and selection bar; each finds its part by
 * class, and those with a condition call one of the predicates here, which look up from the part
 * to its item. The finished theme is handed back to the caller, not registered.
 */
#include "tovalin/themes/fluent/FluentNavigationViewItemTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/content/NavigationViewItem.h"
#include "tovalin/library/items/ISelectable.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/Brush.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// Null both for an element without a templated parent and for one made by another control's
// template; the predicates turn that into false.
const NavigationViewItem* TemplatedNavigationViewItem(const Control& element)
{
    return dynamic_cast<const NavigationViewItem*>(element.GetTemplatedParent());
}

// A dependency on a property of the templated item.
StyleDependency OnTemplatedItem(const PropertyBase& property)
{
    // The conditions run on template parts, but the properties they read belong to the item, so
    // the dependency has to point at the parent.
    return StyleDependency::PropertyWithFlag(&property, StyleDependencyScope::TemplatedParent);
}

std::shared_ptr<Visual> BuildNavigationViewItemTemplate(NavigationViewItem&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    root->SetIsClipToBoundsEnabled(true);

    auto grid = std::make_shared<Grid>();
    // The icon cell sets the first column's width, and the label gets the rest. In a row 200 wide
    // with the icon cell at 40, the label has 160, of which its padding of 12 a side leaves 136
    // for text.
    grid->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    grid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));

    auto icon = std::make_shared<ContentPresenter>();
    icon->AddClass("navigation-icon");
    icon->SetWidth(40);
    icon->SetHorizontalContentAlignment(HorizontalContentAlignment::Center);
    icon->SetVerticalContentAlignment(VerticalContentAlignment::Center);

    auto label = std::make_shared<ContentPresenter>();
    label->AddClass("navigation-label");
    label->SetPadding(Thickness { 12, 0, 12, 0 });
    label->SetVerticalContentAlignment(VerticalContentAlignment::Center);
    Grid::SetColumn(*label, 1);

    // The selection bar lies over the left edge of the icon cell.
    auto indicator = std::make_shared<Border>();
    indicator->AddClass("navigation-indicator");
    indicator->SetWidth(3);
    indicator->SetHeight(16);
    indicator->SetCornerRadius(CornerRadius(2));
    indicator->SetHorizontalAlignment(HorizontalAlignment::Left);
    indicator->SetVerticalAlignment(VerticalAlignment::Center);
    indicator->SetResourceReference<std::shared_ptr<Brush>>(
        Border::BackgroundProperty(), FluentThemeResource("AccentFillColorDefault"), ValueSource::Local);

    // The bar and the icon carry no text of their own for accessibility clients, so they appear in
    // the raw view only; the label is left as it is.
    AutomationProperties::SetAccessibilityView(*indicator, AccessibilityView::Raw);
    AutomationProperties::SetAccessibilityView(*icon, AccessibilityView::Raw);

    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Border::BackgroundProperty());
    root->SetResourceReference<CornerRadius>(
        Border::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"), ValueSource::Local);

    context.AddTemplateBinding(NavigationViewItem::IconProperty(), icon, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(ContentControl::ContentProperty(), label, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(ContentControl::ContentTemplateProperty(), label, ContentPresenter::ContentTemplateProperty());

    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ContentPresenter", label);
    context.RegisterPart("PART_IconPresenter", icon);

    grid->AddChild(icon);
    grid->AddChild(label);
    // Added after the icon, whose cell it shares, so that it is drawn on top.
    grid->AddChild(indicator);
    root->SetChild(grid);
    return root;
}

StyleRule NavigationViewItemStateRule(const char* pseudoClass)
{
    // Matches the item itself, not a template part, and has no setters yet; the caller chains them
    // on.
    return StyleRule(Selector::OfType<NavigationViewItem>().PseudoClass(pseudoClass));
}

} // namespace

bool NavigationViewItemHasNoIcon(const Control& element)
{
    const NavigationViewItem* item = TemplatedNavigationViewItem(element);
    return item != nullptr && item->GetIcon().IsEmpty();
}

bool NavigationViewItemIsCompactWithIcon(const Control& element)
{
    const NavigationViewItem* item = TemplatedNavigationViewItem(element);
    // The icon test keeps a compact item without an icon from going blank: its icon cell is
    // already hidden, so the label has to stay.
    return item != nullptr && item->GetIsCompact() && !item->GetIcon().IsEmpty();
}

bool NavigationViewItemIsSelected(const Control& element)
{
    const NavigationViewItem* item = TemplatedNavigationViewItem(element);
    // Must report the same state as the IsSelected property that the bar's rule depends on, or the
    // bar would not follow the selection.
    return item != nullptr && static_cast<const ISelectable&>(*item).GetIsSelected();
}

std::shared_ptr<ControlTheme> MakeNavigationViewItemTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(NavigationViewItem));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const NavigationViewItem*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("NavigationViewItemMinHeight"));
    theme->AddSetter<Thickness>(Control::MarginProperty(), Thickness { 4, 0, 4, 0 });
    theme->AddSetter<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddResourceSetter<std::shared_ptr<Brush>>(
        TemplatedControl::BackgroundProperty(), FluentThemeResource("SubtleFillColorTransparent"));

    // Declared in this order so that pressing wins over selection and hover.
    theme->AddRule(NavigationViewItemStateRule("pointerover")
            .AddResourceSetter<std::shared_ptr<Brush>>(
                TemplatedControl::BackgroundProperty(), FluentThemeResource("SubtleFillColorSecondary")));
    // Same brush as hover, so pointing at a selected row leaves its background as it is.
    theme->AddRule(NavigationViewItemStateRule("selected")
            .AddResourceSetter<std::shared_ptr<Brush>>(
                TemplatedControl::BackgroundProperty(), FluentThemeResource("SubtleFillColorSecondary")));
    theme->AddRule(NavigationViewItemStateRule("pressed")
            .AddResourceSetter<std::shared_ptr<Brush>>(
                TemplatedControl::BackgroundProperty(), FluentThemeResource("SubtleFillColorTertiary")));
    // Fades the whole row and leaves the background alone, so a disabled item that is selected can
    // still be told apart.
    theme->AddRule(NavigationViewItemStateRule("disabled").AddSetter<double>(Visual::OpacityProperty(), 0.4));

    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<NavigationViewItem>::Create(&BuildNavigationViewItemTemplate));

    theme->AddRule(StyleRule(Selector::OfType<ContentPresenter>().Class("navigation-icon").When(TrackedStyleCondition::Make(
                                 &NavigationViewItemHasNoIcon, OnTemplatedItem(NavigationViewItem::IconProperty()))))
            .AddSetter<bool>(Visual::IsVisibleProperty(), false));
    // The label's condition reads two properties, so both are listed; with only one, a change of
    // the other would not bring the label up to date.
    const StyleDependency compactDependencies[] = {
        OnTemplatedItem(NavigationViewItem::IsCompactProperty()),
        OnTemplatedItem(NavigationViewItem::IconProperty()),
    };
    theme->AddRule(StyleRule(Selector::OfType<ContentPresenter>().Class("navigation-label").When(
                                 TrackedStyleCondition(&NavigationViewItemIsCompactWithIcon, compactDependencies)))
            .AddSetter<bool>(Visual::IsVisibleProperty(), false));
    // Hidden by default; the rule after it turns the bar on for a selected item and must stay
    // second.
    theme->AddRule(
        StyleRule(Selector::OfType<Border>().Class("navigation-indicator")).AddSetter<bool>(Visual::IsVisibleProperty(), false));
    theme->AddRule(StyleRule(Selector::OfType<Border>().Class("navigation-indicator").When(TrackedStyleCondition::Make(
                                 &NavigationViewItemIsSelected, OnTemplatedItem(SelectorItem::IsSelectedProperty()))))
            .AddSetter<bool>(Visual::IsVisibleProperty(), true));
    return theme;
}

} // namespace Tovalin::Themes::Fluent
