/*
 * Builds the look of the navigation view and puts it, with the theme of its items, into a theme
 * package. RegisterNavigationViewThemes is the entry: it writes the named values first, then adds
 * two control themes keyed by type. The view's theme carries a template builder that creates a top
 * bar above a split view and ties their properties to the view through template bindings. Named
 * resources link the steps: the template refers to paddings and labels by the strings under which
 * they were written. A rule in the theme hides the header presenter while
 * NavigationViewHasNoHeader holds.
 */
#include "tovalin/themes/fluent/FluentNavigationViewTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/NavigationView.h"
#include "tovalin/library/content/NavigationViewItem.h"
#include "tovalin/library/content/SplitView.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/FluentNavigationViewItemTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/Brush.h"

#include <memory>
#include <string>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

// Three horizontal bars, and an arrow pointing left, each in a 16 x 16 square.
constexpr char PaneToggleGlyph[] = "M2 3H14V4H2Z M2 7.5H14V8.5H2Z M2 12H14V13H2Z";
// A filled outline, not a stroked line: the tip is at (2, 8), and the shaft is the strip between y
// 7.5 and y 8.5, one unit thick like the bars of the toggle glyph.
constexpr char BackGlyph[] = "M8 2L2 8L8 14L8.7 13.3L3.9 8.5H14V7.5H3.9L8.7 2.7Z";

// The strings are the only link to their readers. The template looks up the two paddings and
// MakeNavigationPaneButton the two labels, so a key must change in both places. Thickness values
// run left, top, right, bottom: the content padding has 0 at the top because the header above it
// already brings 12 at its bottom.
void AddNavigationViewResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("NavigationViewItemMinHeight", 40.0);
    writer.AddThemed<Thickness>("NavigationViewHeaderPadding", Thickness { 16, 12, 16, 12 }, Thickness { 16, 12, 16, 12 });
    writer.AddThemed<Thickness>("NavigationViewContentPadding", Thickness { 16, 0, 16, 16 }, Thickness { 16, 0, 16, 16 });
    writer.Add<std::string>("NavigationViewToggleLabel", "Toggle navigation pane");
    writer.Add<std::string>("NavigationViewBackLabel", "Back");
}

// A 40 x 40 icon button showing the glyph, named for assistive technology
// by the label resource; the glyph itself is not an element of its own.
std::shared_ptr<Button> MakeNavigationPaneButton(const char* pathData, const char* labelKey)
{
    auto button = std::make_shared<Button>();
    button->SetControlThemeKey(Button::IconThemeKey());
    button->SetWidth(40);
    button->SetHeight(40);
    // The name is a reference to the resource, not the text itself, so labelKey must be a key
    // written by AddNavigationViewResources.
    button->SetResourceReference<std::string>(AutomationProperties::NameProperty(), FluentThemeResource(labelKey), ValueSource::Local);
    AutomationProperties::SetAccessibilityView(*button, AccessibilityView::Content);
    auto glyph = std::make_shared<PathIcon>();
    glyph->SetWidth(16);
    glyph->SetHeight(16);
    // The rectangle is the square in which the path data is written. It has the same size as the
    // icon, so one path unit stands for one layout unit.
    glyph->SetData(std::make_shared<PathGeometry>(PathGeometry::ParseSvg(pathData, Rect { 0, 0, 16, 16 })));
    AutomationProperties::SetAccessibilityView(*glyph, AccessibilityView::Raw);
    button->SetContent(ContentValue(std::static_pointer_cast<Visual>(glyph)));
    return button;
}

// The view parameter is unnamed because nothing is read from it here: its values arrive through
// template bindings. The tree is built from the inside out, and the parts are registered before
// the bar and the split view join the root.
std::shared_ptr<Visual> BuildNavigationViewTemplate(NavigationView&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    root->SetIsClipToBoundsEnabled(true);
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Panel::BackgroundProperty());
    // The first row is as high as the bar, and the second gives the split view all the remaining
    // height. The bar sets no row of its own and so stays in the first.
    root->AddRowDefinition(GridDefinition(GridLength::Auto()));
    root->AddRowDefinition(GridDefinition(GridLength::Star(1)));

    auto bar = std::make_shared<Grid>();
    bar->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    bar->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    bar->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    std::shared_ptr<Button> toggle = MakeNavigationPaneButton(PaneToggleGlyph, "NavigationViewToggleLabel");
    std::shared_ptr<Button> back = MakeNavigationPaneButton(BackGlyph, "NavigationViewBackLabel");
    auto title = std::make_shared<TextBlock>();
    title->SetVerticalAlignment(VerticalAlignment::Center);
    title->SetMargin(Thickness { 12, 0, 12, 0 });
    TextElement::SetFontWeight(*title, FontWeight { 600 });
    AutomationProperties::SetAccessibilityView(*title, AccessibilityView::Content);
    context.AddTemplateBinding(NavigationView::PaneTitleProperty(), title, TextBlock::TextProperty());
    // The toggle keeps the first column. The title sits in the star column, so it gets the width
    // that the two 40 wide buttons leave: in a view 300 wide that is 220, less its margins of 12
    // on each side.
    Grid::SetColumn(*back, 1);
    Grid::SetColumn(*title, 2);
    bar->AddChild(toggle);
    bar->AddChild(back);
    bar->AddChild(title);

    auto split = std::make_shared<SplitView>();
    Grid::SetRow(*split, 1);
    AutomationProperties::SetAccessibilityView(*split, AccessibilityView::Control);

    // The pane: the scrolling item list above the footer, which stays put.
    auto pane = std::make_shared<Grid>();
    // The star row limits the viewer to the height that the footer leaves, and this limit is what
    // makes a long list scroll. With an Auto row the list would ask for its full height and push
    // the footer out of sight.
    pane->AddRowDefinition(GridDefinition(GridLength::Star(1)));
    pane->AddRowDefinition(GridDefinition(GridLength::Auto()));
    auto viewer = std::make_shared<ScrollViewer>();
    viewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Disabled);
    viewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    auto items = std::make_shared<ItemsPresenter>();
    // The whole list is one Tab stop.
    KeyboardNavigation::SetTabNavigation(*items, KeyboardNavigationMode::Once);
    viewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(items)));
    auto footer = std::make_shared<ContentPresenter>();
    Grid::SetRow(*footer, 1);
    context.AddTemplateBinding(NavigationView::PaneFooterProperty(), footer, ContentPresenter::ContentProperty());
    pane->AddChild(viewer);
    pane->AddChild(footer);
    split->SetPane(ContentValue(std::static_pointer_cast<Visual>(pane)));

    auto contentGrid = std::make_shared<Grid>();
    contentGrid->AddRowDefinition(GridDefinition(GridLength::Auto()));
    contentGrid->AddRowDefinition(GridDefinition(GridLength::Star(1)));
    auto header = std::make_shared<ContentPresenter>();
    // The class is what the visibility rule in MakeNavigationViewTheme selects by. If the two
    // strings differ, the header area stays visible even when it is empty.
    header->AddClass("navigation-header");
    auto content = std::make_shared<ContentPresenter>();
    Grid::SetRow(*content, 1);
    context.AddTemplateBinding(HeaderedSelectingItemsControl::HeaderProperty(), header, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        HeaderedSelectingItemsControl::HeaderTemplateProperty(), header, ContentPresenter::ContentTemplateProperty());
    context.AddTemplateBinding(NavigationView::ContentProperty(), content, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(NavigationView::ContentTemplateProperty(), content, ContentPresenter::ContentTemplateProperty());
    // This padding takes up room even around nothing: 12 above and 12 below would leave an empty
    // strip 24 high, which is why an unused header is hidden as a whole.
    header->SetResourceReference<Thickness>(
        ContentPresenter::PaddingProperty(), FluentThemeResource("NavigationViewHeaderPadding"), ValueSource::Local);
    content->SetResourceReference<Thickness>(
        ContentPresenter::PaddingProperty(), FluentThemeResource("NavigationViewContentPadding"), ValueSource::Local);
    contentGrid->AddChild(header);
    contentGrid->AddChild(content);
    split->SetContent(ContentValue(std::static_pointer_cast<Visual>(contentGrid)));

    // No event handlers are attached in this builder. The registered names are how these elements
    // can be found from outside the template, so treat each string as fixed. The bar, the title,
    // the scroll viewer and the two inner grids are not registered.
    context.RegisterPart("PART_SplitView", split);
    context.RegisterPart("PART_PaneToggleButton", toggle);
    context.RegisterPart("PART_BackButton", back);
    context.RegisterPart("PART_ItemsPresenter", items);
    context.RegisterPart("PART_HeaderPresenter", header);
    context.RegisterPart("PART_ContentPresenter", content);
    context.RegisterPart("PART_PaneFooterPresenter", footer);

    root->AddChild(bar);
    root->AddChild(split);
    return root;
}

// Ties a style condition to a property of the control that owns the template, rather than of the
// element that the rule matches.
StyleDependency OnTemplatedView(const PropertyBase& property)
{
    return StyleDependency::PropertyWithFlag(&property, StyleDependencyScope::TemplatedParent);
}

std::shared_ptr<ControlTheme> MakeNavigationViewTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(NavigationView));
    // The cast also accepts classes derived from NavigationView, which a plain comparison with the
    // typeid above would not.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const NavigationView*>(&control) != nullptr; });
    theme->AddResourceSetter<std::shared_ptr<Brush>>(
        TemplatedControl::BackgroundProperty(), FluentThemeResource("LayerFillColorDefault"));
    theme->AddSetter<double>(ItemsControl::SpacingProperty(), 4.0);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<NavigationView>::Create(&BuildNavigationViewTemplate));
    // These must be exactly the properties that NavigationViewHasNoHeader reads. If the condition
    // comes to depend on another one, add it here too, or a change of that property is not
    // tracked.
    const StyleDependency headerDependencies[] = {
        OnTemplatedView(HeaderedSelectingItemsControl::HeaderProperty()),
        OnTemplatedView(HeaderedSelectingItemsControl::HeaderTemplateProperty()),
    };
    // The class keeps the rule off the content and footer presenters, which are of the same type.
    // Only the hidden state is set; there is no opposite rule for showing the header.
    theme->AddRule(StyleRule(Selector::OfType<ContentPresenter>().Class("navigation-header").When(
                                 TrackedStyleCondition(&NavigationViewHasNoHeader, headerDependencies)))
            .AddSetter<bool>(Visual::IsVisibleProperty(), false));
    return theme;
}

} // namespace

// The rule calls this with the header presenter, so the view is found through the templated
// parent. An element without one gives a null cast and so false. A header template alone, with an
// empty header, is enough to keep the area shown.
bool NavigationViewHasNoHeader(const Control& element)
{
    const auto* view = dynamic_cast<const NavigationView*>(element.GetTemplatedParent());
    return view != nullptr && view->GetHeader().IsEmpty() && !view->GetHeaderTemplate();
}

// The item theme is registered next to the view's because the items are controls of their own,
// with their own type key.
void RegisterNavigationViewThemes(const FluentThemeBuildContext& context)
{
    AddNavigationViewResources(context);
    ResourceDictionary& resources = context.target.GetResources();
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(NavigationViewItem)), MakeNavigationViewItemTheme());
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(NavigationView)), MakeNavigationViewTheme());
}

} // namespace Tovalin::Themes::Fluent
