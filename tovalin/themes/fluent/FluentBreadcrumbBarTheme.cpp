/*
 * Builds the Fluent look of the breadcrumb bar, its items and its overflow list, and files the
 * three control themes in the package's resource dictionary. RegisterBreadcrumbBarThemes drives
 * it: sizes and the item background are written first under string keys, then the themes are made
 * with setters that name those keys again. A theme in turn carries a template builder, which makes
 * a new visual tree, ties it to the control or to resources and registers its parts by name. Keys
 * and class names are matched as strings, so a rename has to be made on both sides at once.
 */
#include "tovalin/themes/fluent/FluentBreadcrumbBarTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/BreadcrumbBar.h"
#include "tovalin/library/items/BreadcrumbBarItem.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/SubtleButtonThemeOptions.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

void AddBreadcrumbBarResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("BreadcrumbBarSpacing", 2.0);
    // Reaches the buttons by way of the bar: the bar's theme puts it in OverflowButtonWidth, and
    // the template binds that property to the width of both buttons.
    writer.Add<double>("BreadcrumbOverflowButtonWidth", 32.0);
    // Used twice, as an item's own minimum width and as the bar's MinimumItemWidth, so one number
    // keeps the two equal.
    writer.Add<double>("BreadcrumbItemMinWidth", 32.0);
    writer.Add<double>("BreadcrumbItemMinHeight", 32.0);
    writer.Add<double>("BreadcrumbItemMaxWidth", 280.0);
    writer.Add<Thickness>("BreadcrumbItemPadding", Thickness { 8, 4, 8, 4 });
    // Zero alpha, so an item at rest lets what is behind it show through. The item theme names
    // this key as the subtle button's resting background.
    writer.Add<std::shared_ptr<Brush>>("BreadcrumbItemBackground", FluentSolidBrush(0x00000000));
    writer.Add<double>("BreadcrumbOverflowMaxHeight", 320.0);
    writer.Add<double>("BreadcrumbOverflowMinWidth", 160.0);
    writer.Add<double>("BreadcrumbOverflowMaxWidth", 480.0);
}

// The separator hides on the bar's final item: true when the element's
// templated parent is a breadcrumb item marked "last".
TrackedStyleCondition IsInLastBreadcrumbItem()
{
    // Two halves that must agree: the lambda gives the answer, and the dependency names what it
    // reads, the "last" class on the templated parent, so that the answer can be taken again when
    // that class comes or goes.
    return TrackedStyleCondition::Make(
        [](const Control& element) {
            // The cast gives null both for an element with no templated parent and for one inside
            // some other control, and either way the condition is false.
            const auto* item = dynamic_cast<const BreadcrumbBarItem*>(element.GetTemplatedParent());
            return item != nullptr && item->HasPseudoClass("last");
        },
        StyleDependency::PseudoClass("last", StyleDependencyScope::TemplatedParent));
}

// The overflow list extends the list box theme, so the ListBox group is
// built first when it is still waiting.
std::shared_ptr<ControlTheme> MakeBreadcrumbOverflowListTheme(ResourceDictionary& resources)
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ListBox));
    // The type id names ListBox alone, while this cast also accepts classes derived from it.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ListBox*>(&control) != nullptr; });
    // The base theme is fetched as an object at this point, unlike the three sizes below, which
    // are given as keys. The dictionary must therefore be able to supply the ListBox theme by the
    // time this runs.
    theme->SetExtends(GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(ListBox))));
    theme->AddResourceSetter<double>(Control::MaxHeightProperty(), FluentThemeResource("BreadcrumbOverflowMaxHeight"));
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("BreadcrumbOverflowMinWidth"));
    theme->AddResourceSetter<double>(Control::MaxWidthProperty(), FluentThemeResource("BreadcrumbOverflowMaxWidth"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ListBox>::Create(&BuildBreadcrumbOverflowListTemplate));
    return theme;
}

std::shared_ptr<Button> MakeOverflowButton(TemplateBuildContext& context)
{
    auto button = std::make_shared<Button>();
    button->SetControlThemeKey(Button::IconThemeKey());
    button->SetContent(ContentValue::FromData(std::string("\u2026")));
    button->SetIsVisible(false);
    AutomationProperties::SetAccessibilityView(*button, AccessibilityView::Content);
    context.AddTemplateBinding(BreadcrumbBar::OverflowButtonWidthProperty(), button, Control::WidthProperty());
    button->SetVerticalAlignment(VerticalAlignment::Stretch);
    return button;
}

} // namespace

std::shared_ptr<Visual> BuildBreadcrumbBarTemplate(BreadcrumbBar&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    auto presenter = std::make_shared<ItemsPresenter>();
    root->SetIsClipToBoundsEnabled(true);
    const std::shared_ptr<Button> leading = MakeOverflowButton(context);
    const std::shared_ptr<Button> trailing = MakeOverflowButton(context);
    context.RegisterPart("PART_ItemsPresenter", presenter);
    // These two names come from BreadcrumbBar itself, so the control and its template share one
    // definition of them, while the presenter's name is a literal that has to be kept as it is.
    context.RegisterName(BreadcrumbBar::LeadingOverflowButtonPartName().name, leading);
    context.RegisterName(BreadcrumbBar::TrailingOverflowButtonPartName().name, trailing);
    // All three share the one cell; placing the buttons is the bar's work.
    root->AddChild(presenter);
    // Added after the presenter so that a shown button lies on top of the items and is not covered
    // by them.
    root->AddChild(leading);
    root->AddChild(trailing);
    return root;
}

std::shared_ptr<Visual> BuildBreadcrumbBarItemTemplate(BreadcrumbBarItem&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto layout = std::make_shared<Grid>();
    auto presenter = std::make_shared<ContentPresenter>();
    auto separator = std::make_shared<TextBlock>();
    // Text wider than the item's maximum is cut at its edge.
    root->SetIsClipToBoundsEnabled(true);
    // The star column takes what the separator's auto column leaves, so long text gives way and
    // the separator keeps its full width. At the maximum of 280 with a padding of 8 on either
    // side, the two columns share 264.
    layout->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    layout->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    separator->AddClass("fluent-breadcrumb-separator");
    separator->SetText("\u203A");
    separator->SetMargin(Thickness { 6, 0, 0, 0 });
    separator->SetVerticalAlignment(VerticalAlignment::Center);
    // The mark is decoration: it takes no pointer input of its own, and the raw view below keeps
    // it out of what a screen reader reads as content.
    separator->SetIsHitTestVisible(false);
    AutomationProperties::SetAccessibilityView(*separator, AccessibilityView::Raw);
    context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        ContentControl::ContentTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());
    // Padding, background and corner radius are read from the item, so the theme's setters and
    // state rules act on the control and reach this border through the bindings.
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), root, Border::CornerRadiusProperty());
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ContentPresenter", presenter);
    Grid::SetColumn(*separator, 1);
    layout->AddChild(presenter);
    layout->AddChild(separator);
    root->SetChild(layout);
    return root;
}

std::shared_ptr<Visual> BuildBreadcrumbOverflowListTemplate(ListBox&, TemplateBuildContext& context)
{
    using BrushPtr = std::shared_ptr<Brush>;
    auto root = std::make_shared<Border>();
    auto viewer = std::make_shared<ScrollViewer>();
    auto presenter = std::make_shared<ItemsPresenter>();
    // The menu flyout's own resources, so the list looks like a menu.
    root->SetResourceReference<BrushPtr>(
        Border::BackgroundProperty(), FluentThemeResource("MenuFlyoutBackground"), ValueSource::Local);
    root->SetResourceReference<BrushPtr>(
        Border::BorderBrushProperty(), FluentThemeResource("MenuFlyoutBorderBrush"), ValueSource::Local);
    root->SetResourceReference<Thickness>(
        Border::BorderThicknessProperty(), FluentThemeResource("MenuFlyoutPresenterBorderThickness"), ValueSource::Local);
    root->SetResourceReference<CornerRadius>(
        Border::CornerRadiusProperty(), FluentThemeResource("MenuFlyoutPresenterCornerRadius"), ValueSource::Local);
    root->SetResourceReference<Thickness>(
        Border::PaddingProperty(), FluentThemeResource("MenuFlyoutPresenterPadding"), ValueSource::Local);
    // Scrolling is vertical only. With the list theme's maximum height of 320, a list that needs
    // more room gets a scroll bar and a shorter one shows none.
    viewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Disabled);
    viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(presenter)));
    root->SetChild(viewer);
    context.RegisterPart("PART_ItemsPresenter", presenter);
    context.RegisterPart("PART_ScrollViewer", viewer);
    return root;
}

std::shared_ptr<ControlTheme> MakeBreadcrumbBarItemTheme()
{
    SubtleButtonThemeOptions subtle;
    subtle.background = "BreadcrumbItemBackground";
    subtle.pointerOverBackground = "SubtleFillColorSecondary";
    subtle.pressedBackground = "SubtleFillColorTertiary";
    subtle.cornerRadiusKey = "ControlCornerRadius";
    // Left at zero because the item's own padding, 8 at the sides and 4 above and below, is set by
    // resource further down.
    subtle.padding = Thickness { 0 };
    subtle.disabledOpacity = 0.4;

    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(BreadcrumbBarItem));
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const BreadcrumbBarItem*>(&control) != nullptr; });
    // The pointer, pressed and disabled looks come from this base; the setters and rules after it
    // add what is particular to a breadcrumb item.
    theme->SetExtends(FluentTheme::MakeSubtleButtonTheme(subtle));
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("BreadcrumbItemMinWidth"));
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("BreadcrumbItemMinHeight"));
    theme->AddResourceSetter<double>(Control::MaxWidthProperty(), FluentThemeResource("BreadcrumbItemMaxWidth"));
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("BreadcrumbItemPadding"));
    theme->AddRule(StyleRule(Selector::OfType<BreadcrumbBarItem>().PseudoClass("current"))
            .AddSetter<FontWeight>(TextElement::FontWeightProperty(), FontWeight { 600 }));
    // The rule belongs to the item theme but targets the text block inside the item's template. In
    // a trail of A, B and C where C has the "last" class, the marks after A and B stay and the one
    // after C goes. Once C loses the class its mark returns, as the setter no longer applies.
    theme->AddRule(StyleRule(Selector::OfType<TextBlock>().Class("fluent-breadcrumb-separator").When(IsInLastBreadcrumbItem()))
            .AddSetter<bool>(Visual::IsVisibleProperty(), false));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<BreadcrumbBarItem>::Create(&BuildBreadcrumbBarItemTemplate));
    return theme;
}

std::shared_ptr<ControlTheme> MakeBreadcrumbBarTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(BreadcrumbBar));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const BreadcrumbBar*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(ItemsControl::SpacingProperty(), FluentThemeResource("BreadcrumbBarSpacing"));
    theme->AddResourceSetter<double>(
        BreadcrumbBar::OverflowButtonWidthProperty(), FluentThemeResource("BreadcrumbOverflowButtonWidth"));
    theme->AddResourceSetter<double>(BreadcrumbBar::MinimumItemWidthProperty(), FluentThemeResource("BreadcrumbItemMinWidth"));
    // The whole bar is one tab stop, entered again at the item last focused.
    theme->AddSetter<KeyboardNavigationMode>(KeyboardNavigation::TabNavigationProperty(), KeyboardNavigationMode::Once);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<BreadcrumbBar>::Create(&BuildBreadcrumbBarTemplate));
    return theme;
}

void RegisterBreadcrumbBarThemes(const FluentThemeBuildContext& context)
{
    ResourceDictionary& resources = context.target.GetResources();
    AddBreadcrumbBarResources(context);
    // A string key of its own keeps this theme apart from the ListBox type key, so ordinary list
    // boxes are not restyled and the overflow list has to ask for it by name. The two themes after
    // it are keyed by type and need no such request.
    resources.AddControlTheme(
        ResourceKey<>("Tovalin.BreadcrumbBar.OverflowList"), MakeBreadcrumbOverflowListTheme(resources));
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(BreadcrumbBarItem)), MakeBreadcrumbBarItemTheme());
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(BreadcrumbBar)), MakeBreadcrumbBarTheme());
}

} // namespace Tovalin::Themes::Fluent
