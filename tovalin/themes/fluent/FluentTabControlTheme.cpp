/*
 * Gives TabControl its resources and its control theme. The template stacks the shared tab strip
 * header over a presenter for the selected tab's content, inside one padded border. Registration
 * writes the resources and then files the theme, whose setters name those resources by key.
 */
#include "tovalin/themes/fluent/FluentTabControlTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentTabStripTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

void AddTabControlResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.AddThemed<Thickness>("TabControlPadding", Thickness { 12, 14, 12, 12 }, Thickness { 12, 14, 12, 12 });
    writer.Add<double>("TabControlHeaderSpacing", 8.0);
    writer.AddThemed<Thickness>("TabControlContentMargin", Thickness { 12, 8, 12, 0 }, Thickness { 12, 8, 12, 0 });
}

// The strip of tabs above the selected tab's content.
std::shared_ptr<Visual> BuildTabControlTemplate(TabControl&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto layout = std::make_shared<Grid>();
    // The call also registers the header's scroll viewer, items presenter and scroll buttons in
    // this same context, so only the grid is needed here and only the content host is left to
    // register.
    const std::shared_ptr<Grid> header = BuildTabStripHeader(context).headerGrid;
    auto contentHost = std::make_shared<ContentPresenter>();

    // The first row is as high as the header and the second takes what remains. The header sets no
    // row and so stays in the first.
    layout->AddRowDefinition(GridDefinition(GridLength::Auto()));
    layout->AddRowDefinition(GridDefinition(GridLength::Star(1)));
    contentHost->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("TabControlContentMargin"), ValueSource::Local);
    Grid::SetRow(*contentHost, 1);
    // The padding lies around header and content alike, and the content adds its own margin: with
    // the default values its left edge is 12 + 12 = 24 units in from the border.
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());
    context.RegisterPart("PART_SelectedContentHost", contentHost);

    layout->AddChild(header);
    layout->AddChild(contentHost);
    root->SetChild(layout);
    return root;
}

std::shared_ptr<ControlTheme> MakeTabControlTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TabControl));
    // Classes derived from TabControl pass this test too, while the type set above names
    // TabControl itself.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const TabControl*>(&control) != nullptr; });
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("TabControlPadding"));
    // The value reaches the tabs through the binding in BuildTabStripHeader, which copies the
    // control's spacing to the tab panel.
    theme->AddResourceSetter<double>(ItemsControl::SpacingProperty(), FluentThemeResource("TabControlHeaderSpacing"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<TabControl>::Create(&BuildTabControlTemplate));
    return theme;
}

} // namespace

void RegisterTabControlTheme(const FluentThemeBuildContext& context)
{
    AddTabControlResources(context);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(TabControl)), MakeTabControlTheme());
}

} // namespace Tovalin::Themes::Fluent
