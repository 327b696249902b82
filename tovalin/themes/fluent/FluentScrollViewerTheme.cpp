/*
 * Gives the scroll viewer its template, two resources and one style rule. The template is a two by
 * two grid with the content in the large cell, a scroll bar along the bottom, another at the right
 * edge and a small border in the corner where they meet. It registers these parts by name and ties
 * the presenter to the viewer's content. The bars get just a margin and starting values here;
 * their own look comes from the ScrollBar theme.
 */
#include "tovalin/themes/fluent/FluentScrollViewerTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/scrolling/ScrollBar.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

namespace {

void AddScrollViewerResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<Thickness>("ScrollViewerScrollBarMargin", Thickness { 0 });
    // One transparent brush serves both variants.
    writer.Add<std::shared_ptr<Brush>>("ScrollViewerScrollBarSeparatorBackground", FluentSolidBrush(0x00FFFFFF));
}

// The rule finds the corner border by the class that BuildScrollViewerTemplate adds, so the two
// strings must stay equal.
void AddScrollViewerStyles(ThemePackage& target)
{
    target.GetStyles().AddRule(StyleRule(Selector::OfType<Border>().Class("fluent-scrollviewer-separator"))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                Border::BackgroundProperty(), FluentThemeResource("ScrollViewerScrollBarSeparatorBackground")));
}

} // namespace

std::shared_ptr<Visual> BuildScrollViewerTemplate(ScrollViewer&, TemplateBuildContext& context)
{
    // The star cell takes what the automatic ones leave over. With both bars 12 thick in a viewer
    // of 200 by 100, the presenter gets 188 by 88 and the corner 12 by 12. The corner border has
    // no size of its own, so it adds nothing to the automatic row and column.
    auto root = std::make_shared<Grid>();
    root->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    root->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    root->AddRowDefinition(GridDefinition(GridLength::Star(1)));
    root->AddRowDefinition(GridDefinition(GridLength::Auto()));

    auto presenter = std::make_shared<ScrollContentPresenter>();
    auto horizontal = std::make_shared<ScrollBar>();
    auto vertical = std::make_shared<ScrollBar>();
    auto separator = std::make_shared<Border>();

    // Starting values only: the viewer sets the mode and visibility itself once it owns the bars.
    horizontal->SetOrientation(Orientation::Horizontal);
    horizontal->SetIndicatorMode(ScrollBarIndicatorMode::TouchIndicator);
    vertical->SetOrientation(Orientation::Vertical);
    vertical->SetIndicatorMode(ScrollBarIndicatorMode::TouchIndicator);
    // Both bars refer to one margin key, so overriding that resource moves them together. The
    // reference is set as a local value on each bar.
    horizontal->SetResourceReference(
        Control::MarginProperty(), FluentThemeResource("ScrollViewerScrollBarMargin"), ValueSource::Local);
    vertical->SetResourceReference(
        Control::MarginProperty(), FluentThemeResource("ScrollViewerScrollBarMargin"), ValueSource::Local);

    // Only cells other than the first need setting. The presenter stays at row 0, column 0, the
    // horizontal bar keeps column 0 and the vertical bar keeps row 0, so neither bar runs into the
    // corner.
    Grid::SetRow(*horizontal, 1);
    Grid::SetColumn(*vertical, 1);
    Grid::SetRow(*separator, 1);
    Grid::SetColumn(*separator, 1);
    separator->AddClass("fluent-scrollviewer-separator");

    context.RegisterPart("PART_ContentPresenter", presenter);
    context.RegisterPart("PART_HorizontalScrollBar", horizontal);
    context.RegisterPart("PART_VerticalScrollBar", vertical);
    context.RegisterPart("PART_ScrollBarsSeparator", separator);
    // Content and content template are bound as a pair, so the presenter shows the viewer's
    // content in the form the viewer asks for.
    context.AddTemplateBinding(ContentControl::ContentProperty(), presenter, ContentPresenter::ContentProperty());
    context.AddTemplateBinding(
        ContentControl::ContentTemplateProperty(), presenter, ContentPresenter::ContentTemplateProperty());

    root->AddChild(presenter);
    root->AddChild(horizontal);
    root->AddChild(vertical);
    root->AddChild(separator);
    return root;
}

// The theme sets nothing but the template. It is reachable from outside through the header, and
// each call returns a new theme object.
std::shared_ptr<ControlTheme> CreateScrollViewerTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ScrollViewer));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ScrollViewer*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ScrollViewer>::Create(&BuildScrollViewerTemplate));
    return theme;
}

void RegisterScrollViewerTheme(const FluentThemeBuildContext& context)
{
    AddScrollViewerResources(context);
    AddScrollViewerStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ScrollViewer)), CreateScrollViewerTheme());
}

} // namespace Tovalin::Themes::Fluent
