/*
 * Gives the data grid its Fluent look in two steps: named brushes go into the theme resources,
 * then a control theme that refers to them by key is stored under the DataGrid type. The theme
 * also supplies the template, which builds the tree of header strip, scrolled rows and cell
 * editor. The keys are plain strings on both sides, so a key renamed in one place has to be
 * renamed in the other; the compiler will not notice a mismatch.
 */
#include "tovalin/themes/fluent/FluentDataGridTheme.h"

#include "tovalin/controls/Grid.h"
#include "tovalin/library/items/DataGrid.h"
#include "tovalin/library/items/DataGridCellEditorPresenter.h"
#include "tovalin/library/items/DataGridColumnHeadersPresenter.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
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

using DataGridBrushPtr = std::shared_ptr<Brush>;

// Each Themed row holds the light value and then the dark one, as ARGB with the alpha in the top
// byte. The pointer-over and selected fills are translucent so that the colour beneath still
// shows: light pointer-over is black at alpha 0x0C, 12 of 255, which turns white 255 into 243 and
// the alternating row's 249 into about 237.
void AddDataGridResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    brushes.Themed("DataGridBackground", 0xFFFFFFFF, 0xFF202020);
    brushes.Themed("DataGridForeground", 0xFF1C1C1C, 0xFFF5F5F5);
    brushes.Themed("DataGridAlternatingRowBackground", 0xFFF9F9F9, 0xFF252525);
    brushes.Themed("DataGridRowPointerOverBackground", 0x0C000000, 0x10FFFFFF);
    // Fixed blues, whatever the system accent.
    brushes.Themed("DataGridSelectedRowBackground", 0x2A005FB8, 0x4A4CC2FF);
    // The same two blues as the selected row at a higher alpha, 0x36 against 0x2A in light and
    // 0x58 against 0x4A in dark, so that a selected cell stands out from a selected row.
    brushes.Themed("DataGridSelectedCellBackground", 0x36005FB8, 0x584CC2FF);
    brushes.Accent("DataGridCurrentCellBorderBrush");
    brushes.Themed("DataGridGridLinesBrush", 0x1A000000, 0x1CFFFFFF);
    brushes.Themed("DataGridColumnHeaderBorderBrush", 0x1A000000, 0x1CFFFFFF);
    brushes.Themed("DataGridColumnHeaderBackground", 0xFFF5F5F5, 0xFF2B2B2B);
    brushes.Themed("DataGridColumnHeaderPointerOverBackground", 0x0E000000, 0x12FFFFFF);
    brushes.Themed("DataGridBorderBrush", 0x24000000, 0x2AFFFFFF);
}

// The header strip above the scrolled rows, so it stays put when the rows
// scroll; the cell editor lies over the rows.
std::shared_ptr<Visual> BuildDataGridTemplate(DataGrid&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    // The Auto row takes the header's own height and the Star row takes what is left: in a grid
    // 400 high with a header of 32, the rows get 368. That limit matters, since a viewer in an
    // Auto row would be sized to its content and have nothing to scroll.
    root->AddRowDefinition(GridDefinition(GridLength::Auto()));
    root->AddRowDefinition(GridDefinition(GridLength::Star(1)));
    auto headers = std::make_shared<DataGridColumnHeadersPresenter>();
    auto scrollViewer = std::make_shared<ScrollViewer>();
    auto itemsPresenter = std::make_shared<ItemsPresenter>();
    auto cellEditor = std::make_shared<DataGridCellEditorPresenter>();

    Grid::SetRow(*headers, 0);
    Grid::SetRow(*scrollViewer, 1);
    Grid::SetRow(*cellEditor, 1);
    scrollViewer->SetHorizontalScrollBarVisibility(ScrollBarVisibility::Auto);
    scrollViewer->SetVerticalScrollBarVisibility(ScrollBarVisibility::Auto);
    scrollViewer->SetContent(ContentValue(std::static_pointer_cast<Visual>(itemsPresenter)));

    context.RegisterPart("PART_ColumnHeadersPresenter", headers);
    context.RegisterPart("PART_CellEditorPresenter", cellEditor);
    context.RegisterPart("PART_ScrollViewer", scrollViewer);
    context.RegisterPart("PART_ItemsPresenter", itemsPresenter);

    // The editor shares row 1 with the viewer and is added after it, so it lies on top; added
    // before, it would be covered by the rows.
    root->AddChild(headers);
    root->AddChild(scrollViewer);
    root->AddChild(cellEditor);
    return root;
}

std::shared_ptr<ControlTheme> MakeDataGridTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(DataGrid));
    // The type above names DataGrid exactly, while dynamic_cast also accepts classes derived from
    // it.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const DataGrid*>(&control) != nullptr; });
    // Stores the key and not a brush, so the choice between the light and dark value is left to
    // the resource lookup.
    const auto brush = [&](const StyledProperty<DataGridBrushPtr>& property, const char* key) {
        theme->AddResourceSetter<DataGridBrushPtr>(property, FluentThemeResource(key));
    };
    brush(TemplatedControl::BackgroundProperty(), "DataGridBackground");
    theme->AddResourceSetter<DataGridBrushPtr>(TemplatedControl::ForegroundProperty(), FluentThemeResource("DataGridForeground"));
    brush(TemplatedControl::BorderBrushProperty(), "DataGridBorderBrush");
    theme->AddSetter<Thickness>(TemplatedControl::BorderThicknessProperty(), Thickness { 1 });
    brush(DataGrid::AlternatingRowBackgroundProperty(), "DataGridAlternatingRowBackground");
    brush(DataGrid::RowPointerOverBackgroundProperty(), "DataGridRowPointerOverBackground");
    brush(DataGrid::SelectedRowBackgroundProperty(), "DataGridSelectedRowBackground");
    brush(DataGrid::SelectedCellBackgroundProperty(), "DataGridSelectedCellBackground");
    brush(DataGrid::CurrentCellBorderBrushProperty(), "DataGridCurrentCellBorderBrush");
    brush(DataGrid::GridLinesBrushProperty(), "DataGridGridLinesBrush");
    brush(DataGrid::ColumnHeaderBorderBrushProperty(), "DataGridColumnHeaderBorderBrush");
    // Lines at the right and bottom only, so two neighbouring headers have one divider between
    // them and not two side by side.
    theme->AddSetter<Thickness>(DataGrid::ColumnHeaderBorderThicknessProperty(), Thickness { 0, 0, 1, 1 });
    brush(DataGrid::ColumnHeaderBackgroundProperty(), "DataGridColumnHeaderBackground");
    brush(DataGrid::ColumnHeaderPointerOverBackgroundProperty(), "DataGridColumnHeaderPointerOverBackground");
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<DataGrid>::Create(&BuildDataGridTemplate));
    return theme;
}

} // namespace

void RegisterDataGridTheme(const FluentThemeBuildContext& context)
{
    AddDataGridResources(context);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(DataGrid)), MakeDataGridTheme());
}

} // namespace Tovalin::Themes::Fluent
