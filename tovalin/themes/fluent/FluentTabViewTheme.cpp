/*
 * Gives the tab view its look: a few size and margin resources, a template, and the control theme
 * that ties them together. RegisterTabViewTheme writes the resources and then files the theme
 * under the TabView type key; the theme holds the template builder, which runs when a tab view
 * needs its visuals. The builder refers to resources by key instead of copying their values, so
 * the spellings in AddTabViewResources and in the builder must match. The strip of tabs comes from
 * BuildTabStripHeader, and the other elements can be found through their registered part names.
 */
#include "tovalin/themes/fluent/FluentTabViewTheme.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/TabView.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTabStripTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

void AddTabViewResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("TabViewHeaderSpacing", 4.0);
    // The two values are for the light and the dark variant; they are equal, so the content starts
    // 8 below the tab row in both.
    writer.AddThemed<Thickness>("TabViewContentMargin", Thickness { 0, 8, 0, 0 }, Thickness { 0, 8, 0, 0 });
    writer.Add<double>("TabViewAddButtonSize", 32.0);
    writer.Add<double>("TabViewAddGlyphSize", 12.0);
}

// A row of header, tabs, add button and footer above the selected tab's content.
std::shared_ptr<Visual> BuildTabViewTemplate(TabView&, TemplateBuildContext& context)
{
    // The elements are made afresh on each call, because a visual sits under one parent at a time
    // and two tab views cannot share it.
    auto root = std::make_shared<Grid>();
    auto headerRow = std::make_shared<Grid>();
    auto headerPresenter = std::make_shared<ContentPresenter>();
    const std::shared_ptr<Grid> strip = BuildTabStripHeader(context).headerGrid;
    auto addButton = std::make_shared<Button>();
    auto addGlyph = std::make_shared<Path>();
    auto footerPresenter = std::make_shared<ContentPresenter>();
    auto contentHost = std::make_shared<ContentPresenter>();

    root->AddRowDefinition(GridDefinition(GridLength::Auto()));
    root->AddRowDefinition(GridDefinition(GridLength::Star(1)));
    // Only the strip's column is a star, so it absorbs the width the other three leave: in a row
    // 600 wide with no header or footer, an add button taking 32 leaves 568. The add button
    // therefore sits at the far end of the row, beside the footer, not against the last tab.
    headerRow->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    headerRow->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    headerRow->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    headerRow->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    // Two lines, from (6,1) to (6,11) and from (1,6) to (11,6), cross at (6,6) as a plus, with 1
    // unit left free at each end of the 12 by 12 rectangle.
    addGlyph->SetData(
        std::make_shared<PathGeometry>(PathGeometry::ParseSvg("M 6 1 L 6 11 M 1 6 L 11 6", Rect { 0, 0, 12, 12 })));
    addGlyph->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("TabViewAddGlyphSize"), ValueSource::Local);
    addGlyph->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("TabViewAddGlyphSize"), ValueSource::Local);
    addGlyph->SetResourceReference<std::shared_ptr<Brush>>(
        Shape::StrokeProperty(), FluentThemeResource("TextFillColorPrimary"), ValueSource::Local);
    addGlyph->SetFill(FluentSolidBrush(0x00000000));
    addGlyph->SetStrokeThickness(1.2);
    addGlyph->SetStretch(Stretch::Uniform);
    // Pointer input passes through the glyph to the button that holds it.
    addGlyph->SetIsHitTestVisible(false);
    addButton->SetControlThemeKey(Button::IconThemeKey());
    addButton->SetContent(ContentValue(std::static_pointer_cast<Visual>(addGlyph)));
    addButton->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("TabViewAddButtonSize"), ValueSource::Local);
    addButton->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("TabViewAddButtonSize"), ValueSource::Local);
    addButton->SetPadding(Thickness { 0 });
    contentHost->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("TabViewContentMargin"), ValueSource::Local);
    // The header presenter and the header row get no position, since a grid puts such children in
    // column 0 and row 0.
    Grid::SetColumn(*strip, 1);
    Grid::SetColumn(*addButton, 2);
    Grid::SetColumn(*footerPresenter, 3);
    Grid::SetRow(*contentHost, 1);
    // Every part of the tab row stays clickable where it lies in a client-drawn caption.
    WindowChrome::SetRole(*headerPresenter, WindowChromeRole::Client);
    WindowChrome::SetRole(*addButton, WindowChromeRole::Client);
    WindowChrome::SetRole(*footerPresenter, WindowChromeRole::Client);
    WindowChrome::SetRole(*contentHost, WindowChromeRole::Client);

    // No content is bound to the three presenters here; the names let other code find and fill
    // them, so a renamed part must be renamed wherever it is looked up.
    context.RegisterPart("PART_HeaderPresenter", headerPresenter);
    context.RegisterPart("PART_AddTabButton", addButton);
    context.RegisterPart("PART_FooterPresenter", footerPresenter);
    context.RegisterPart("PART_SelectedContentHost", contentHost);

    headerRow->AddChild(headerPresenter);
    headerRow->AddChild(strip);
    headerRow->AddChild(addButton);
    headerRow->AddChild(footerPresenter);
    root->AddChild(headerRow);
    root->AddChild(contentHost);
    return root;
}

std::shared_ptr<ControlTheme> MakeTabViewTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TabView));
    // The cast also accepts types derived from TabView, which a comparison with the exact type
    // would refuse.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const TabView*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(ItemsControl::SpacingProperty(), FluentThemeResource("TabViewHeaderSpacing"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<TabView>::Create(&BuildTabViewTemplate));
    return theme;
}

} // namespace

void RegisterTabViewTheme(const FluentThemeBuildContext& context)
{
    AddTabViewResources(context);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(TabView)), MakeTabViewTheme());
}

} // namespace Tovalin::Themes::Fluent
