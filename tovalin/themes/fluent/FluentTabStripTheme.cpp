/*
 * Builds the row of tab headers and gives TabStrip its resources and theme. BuildTabStripHeader is
 * the core: it makes a grid with a scroll viewer between two scroll buttons, registers the parts
 * with the template context and returns them, so that other templates can embed the same row. The
 * TabStrip template is that row and nothing more. The buttons start hidden and draw their chevrons
 * from a small path, sized by the resources written here.
 */
#include "tovalin/themes/fluent/FluentTabStripTheme.h"

#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/TabStrip.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/presentation/WindowChrome.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

void AddTabStripResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("TabStripSpacing", 2.0);
    writer.Add<double>("TabStripScrollButtonWidth", 28.0);
    writer.Add<double>("TabStripScrollButtonHeight", 32.0);
    // The glyph's width and height equal the 9 by 12 box in which CreateTabStripScrollGlyph draws
    // its path, so by default the chevron is shown unscaled.
    writer.Add<double>("TabStripScrollGlyphWidth", 9.0);
    writer.Add<double>("TabStripScrollGlyphHeight", 12.0);
}

std::shared_ptr<Visual> BuildTabStripTemplate(TabStrip&, TemplateBuildContext& context)
{
    return BuildTabStripHeader(context).headerGrid;
}

std::shared_ptr<ControlTheme> MakeTabStripTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TabStrip));
    // Also true for classes derived from TabStrip.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const TabStrip*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(ItemsControl::SpacingProperty(), FluentThemeResource("TabStripSpacing"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<TabStrip>::Create(&BuildTabStripTemplate));
    return theme;
}

} // namespace

std::shared_ptr<Path> CreateTabStripScrollGlyph(bool increase)
{
    auto glyph = std::make_shared<Path>();
    // Increase runs from (2,1) to the tip at (7,6) and back to (2,11), so it points right.
    // Decrease is its mirror image in the 9 wide box: x becomes 9 - x, which puts the tip at 2.
    glyph->SetData(std::make_shared<PathGeometry>(
        PathGeometry::ParseSvg(increase ? "M 2 1 L 7 6 L 2 11" : "M 7 1 L 2 6 L 7 11", Rect { 0, 0, 9, 12 })));
    glyph->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("TabStripScrollGlyphWidth"), ValueSource::Local);
    glyph->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("TabStripScrollGlyphHeight"), ValueSource::Local);
    glyph->SetResourceReference<std::shared_ptr<Brush>>(
        Shape::StrokeProperty(), FluentThemeResource("TextFillColorPrimary"), ValueSource::Local);
    // Alpha 0 leaves the inside of the chevron empty, so only the stroke shows.
    glyph->SetFill(FluentSolidBrush(0x00000000));
    glyph->SetStrokeThickness(1.1);
    // Keeps the chevron's proportions if the width and height resources are changed by different
    // factors.
    glyph->SetStretch(Stretch::Uniform);
    // The pointer meets the button and not the glyph inside it.
    glyph->SetIsHitTestVisible(false);
    return glyph;
}

std::shared_ptr<Button> CreateTabStripScrollButton(bool increase)
{
    auto button = std::make_shared<Button>();
    // Selects the icon variant of the button theme in place of the one for the plain Button type.
    button->SetControlThemeKey(Button::IconThemeKey());
    button->SetContent(ContentValue(std::static_pointer_cast<Visual>(CreateTabStripScrollGlyph(increase))));
    button->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("TabStripScrollButtonWidth"), ValueSource::Local);
    button->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("TabStripScrollButtonHeight"), ValueSource::Local);
    // No padding, so the 9 by 12 glyph has the whole 28 by 32 button to itself.
    button->SetPadding(Thickness { 0 });
    // The strip shows its buttons only while its tabs overflow.
    button->SetIsVisible(false);
    // Clickable even where the strip lies in a client-drawn caption.
    WindowChrome::SetRole(*button, WindowChromeRole::Client);
    return button;
}

TabStripHeaderParts BuildTabStripHeader(TemplateBuildContext& context)
{
    TabStripHeaderParts parts;
    parts.headerGrid = std::make_shared<Grid>();
    parts.scrollViewer = std::make_shared<ScrollViewer>();
    parts.itemsPresenter = std::make_shared<ItemsPresenter>();
    parts.decreaseButton = CreateTabStripScrollButton(false);
    parts.increaseButton = CreateTabStripScrollButton(true);
    auto panel = std::make_shared<StackPanel>();

    // The outer columns are as wide as their buttons and the middle one takes the rest. That
    // bounded width is what lets the tabs overflow and scroll; an auto column in the middle would
    // grow with them.
    parts.headerGrid->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    parts.headerGrid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
    parts.headerGrid->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    panel->SetOrientation(Orientation::Horizontal);
    // Binds to whichever items control owns the template: by default 2 units for a TabStrip and 8
    // for a TabControl.
    context.AddTemplateBinding(ItemsControl::SpacingProperty(), panel, StackPanel::SpacingProperty());
    parts.itemsPresenter->SetItemsPanel(panel);
    // Hidden, not auto: the strip scrolls by its own buttons, never by a bar.
    parts.scrollViewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Hidden);
    // Disabled, not hidden: the strip does not scroll vertically at all.
    parts.scrollViewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Disabled);
    parts.scrollViewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(parts.itemsPresenter)));
    // The decrease button sets no column and so stays in the first.
    Grid::SetColumn(*parts.scrollViewer, 1);
    Grid::SetColumn(*parts.increaseButton, 2);

    // The names are registered here for each template that uses the header, so a caller adds only
    // parts of its own.
    context.RegisterPart("PART_ScrollDecreaseButton", parts.decreaseButton);
    context.RegisterPart("PART_ScrollViewer", parts.scrollViewer);
    context.RegisterPart("PART_ItemsPresenter", parts.itemsPresenter);
    context.RegisterPart("PART_ScrollIncreaseButton", parts.increaseButton);

    parts.headerGrid->AddChild(parts.decreaseButton);
    parts.headerGrid->AddChild(parts.scrollViewer);
    parts.headerGrid->AddChild(parts.increaseButton);
    return parts;
}

void RegisterTabStripTheme(const FluentThemeBuildContext& context)
{
    AddTabStripResources(context);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(TabStrip)), MakeTabStripTheme());
}

} // namespace Tovalin::Themes::Fluent
