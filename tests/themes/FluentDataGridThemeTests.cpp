/*
 * Checks the Fluent look of a data grid: its brushes in both variants, its use of the accent, the
 * build-up of its template and the way its resources are built on demand. The window tests fill a
 * grid through one shared helper, settle the window and read the grid's own properties or its
 * template parts. One test works without a window, on a bare theme package, because it has to see
 * the resources before anything has asked for them.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/items/DataGrid.h"
#include "tovalin/library/items/DataGridCellEditorPresenter.h"
#include "tovalin/library/items/DataGridColumnHeadersPresenter.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;
using DataGridWindow = Testing::FluentControlWindow<DataGrid>;

// A column whose edits always commit: the theme needs only its header.
class FluentTestDataGridColumn final : public DataGridColumn {
public:
    DataGridEditResult CommitEdit(const ContentValue&, Control&) override { return {}; }
};

// A 320 x 160 grid with two columns and the given number of text rows.
void PrepareDataGrid(DataGrid& grid, int rows)
{
    // The two columns take 280 of the 320, so they fit the width, and the number of rows decides
    // whether the grid has to scroll vertically.
    grid.SetWidth(320);
    grid.SetHeight(160);
    for (const char* header : { "Name", "Key" }) {
        auto column = std::make_shared<FluentTestDataGridColumn>();
        column->SetHeader(header);
        column->SetWidth(GridLength(140));
        grid.AddColumn(column);
    }
    // Rows are numbered from 1, so 3 gives "Row 1" to "Row 3"; 0 adds none.
    for (int row = 0; row < rows; ++row)
        grid.AddItem(ContentValue::FromData("Row " + std::to_string(row + 1)));
}

// Holds a pointer to the property, so one loop can read every brush the same way. The values are
// for Light, then Dark.
struct DataGridBrushCase {
    const char* name;
    const StyledProperty<std::shared_ptr<Brush>>* property;
    std::uint32_t value[2];
};

// The theme hands every brush to the grid's own properties, per variant.
TEST(FluentDataGridTheme, TheGridsBrushesFollowTheVariant)
{
    const DataGridBrushCase cases[] = {
        { "body", &TemplatedControl::BackgroundProperty(), { 0xFFFFFFFF, 0xFF202020 } },
        { "outer border", &TemplatedControl::BorderBrushProperty(), { 0x24000000, 0x2AFFFFFF } },
        { "alternating rows", &DataGrid::AlternatingRowBackgroundProperty(), { 0xFFF9F9F9, 0xFF252525 } },
        { "row under the pointer", &DataGrid::RowPointerOverBackgroundProperty(), { 0x0C000000, 0x10FFFFFF } },
        { "selected row", &DataGrid::SelectedRowBackgroundProperty(), { 0x2A005FB8, 0x4A4CC2FF } },
        { "selected cell", &DataGrid::SelectedCellBackgroundProperty(), { 0x36005FB8, 0x584CC2FF } },
        { "current cell", &DataGrid::CurrentCellBorderBrushProperty(), { 0xFF0078D4, 0xFF0078D4 } },
        { "grid lines", &DataGrid::GridLinesBrushProperty(), { 0x1A000000, 0x1CFFFFFF } },
        { "header borders", &DataGrid::ColumnHeaderBorderBrushProperty(), { 0x1A000000, 0x1CFFFFFF } },
        { "header strip", &DataGrid::ColumnHeaderBackgroundProperty(), { 0xFFF5F5F5, 0xFF2B2B2B } },
        { "header under the pointer", &DataGrid::ColumnHeaderPointerOverBackgroundProperty(), { 0x0E000000, 0x12FFFFFF } },
    };
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        // Each variant gets a new window and grid, so no brush can be left over from the other
        // one.
        DataGridWindow window(dark, [](DataGrid& grid) { PrepareDataGrid(grid, 3); });
        DataGrid& grid = *window.control;
        for (const DataGridBrushCase& row : cases) {
            SCOPED_TRACE(row.name);
            EXPECT_EQ(SolidColorOf(grid.GetValue<std::shared_ptr<Brush>>(*row.property)),
                FluentTestArgb(row.value[dark ? 1 : 0]));
        }
        EXPECT_EQ(SolidColorOf(grid.GetForeground()), FluentTestArgb(dark ? 0xFFF5F5F5 : 0xFF1C1C1C));
        EXPECT_EQ(grid.GetBorderThickness(), Thickness { 1 });
        // Only the right and bottom edges are drawn, which gives lines between the headers and
        // below the strip without doubling them.
        EXPECT_EQ(grid.GetColumnHeaderBorderThickness(), (Thickness { 0, 0, 1, 1 }));
    }
}

// The current cell follows the accent; the selection blues do not.
TEST(FluentDataGridTheme, OnlyTheCurrentCellFollowsTheAccent)
{
    DataGridWindow window(false, [](DataGrid& grid) { PrepareDataGrid(grid, 3); });
    // Replaces the theme of the running application and stays in Light, so the selection colours
    // expected below are the Light values of the brush table, while the current cell leaves its
    // default blue.
    window.app.application->SetTheme(std::make_unique<Themes::Fluent::FluentTheme>(
        Themes::Fluent::FluentThemeOptions { 1, FluentTestArgb(0xFF8E44AD), true }));
    window.Settle();
    DataGrid& grid = *window.control;
    EXPECT_EQ(SolidColorOf(grid.GetValue<std::shared_ptr<Brush>>(DataGrid::CurrentCellBorderBrushProperty())),
        FluentTestArgb(0xFF8E44AD));
    EXPECT_EQ(SolidColorOf(grid.GetValue<std::shared_ptr<Brush>>(DataGrid::SelectedRowBackgroundProperty())),
        FluentTestArgb(0x2A005FB8));
    EXPECT_EQ(SolidColorOf(grid.GetValue<std::shared_ptr<Brush>>(DataGrid::SelectedCellBackgroundProperty())),
        FluentTestArgb(0x36005FB8));
}

// The header strip in the first row, outside the scrolled rows, so it stays
// put while they scroll; the editor presenter over the rows.
TEST(FluentDataGridTheme, TheHeaderStripStaysOutsideTheScrolledRows)
{
    // Forty rows are far more than a height of 160 can show, so there is something to scroll.
    DataGridWindow window(false, [](DataGrid& grid) { PrepareDataGrid(grid, 40); });
    DataGrid& grid = *window.control;
    const auto headers = window.Part<DataGridColumnHeadersPresenter>("PART_ColumnHeadersPresenter");
    const auto viewer = window.Part<ScrollViewer>("PART_ScrollViewer");
    const auto editor = window.Part<DataGridCellEditorPresenter>("PART_CellEditorPresenter");
    const auto rows = window.Part<ItemsPresenter>("PART_ItemsPresenter");
    // The grid has to have picked up the very elements of its template as its parts, not merely
    // elements of the right type.
    EXPECT_EQ(grid.GetColumnHeadersPresenterPart(), headers);
    EXPECT_EQ(grid.GetCellEditorPresenterPart(), editor);
    // The rows are the viewer's content and the headers are not, which is why scrolling leaves the
    // strip alone.
    EXPECT_EQ(viewer->GetContent().GetElement(), rows);
    EXPECT_EQ(viewer->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Auto);
    EXPECT_EQ(viewer->GetVerticalScrollBarVisibility(), ScrollBarVisibility::Auto);
    EXPECT_EQ(headers->GetValue<int>(Grid::RowProperty()), 0);
    EXPECT_EQ(viewer->GetValue<int>(Grid::RowProperty()), 1);
    // The editor shares the second row with the viewer, so their order among the children decides
    // which one is drawn on top.
    EXPECT_EQ(editor->GetValue<int>(Grid::RowProperty()), 1);
    // Drawn in that order: the editor over the rows.
    const auto& children = headers->GetVisualParent()->GetVisualChildren();
    // Ends the test on a wrong count, before the children are indexed.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], headers);
    EXPECT_EQ(children[1], viewer);
    EXPECT_EQ(children[2], editor);

    const Rect headersBefore = window.BoundsInControl(*headers);
    EXPECT_EQ(headersBefore.y, 0.0);
    EXPECT_EQ(window.BoundsInControl(*viewer).y, headersBefore.y + headersBefore.height);
    // If the rows fitted the viewport, LineDown would have nowhere to go and the comparison of the
    // strip's place would prove nothing.
    ASSERT_GT(viewer->GetExtent().height, viewer->GetViewport().height);
    viewer->LineDown();
    window.Settle();
    EXPECT_GT(viewer->GetOffset().y, 0.0);
    EXPECT_EQ(window.BoundsInControl(*headers), headersBefore);
}

// A data grid takes its own theme, not the items control's it derives from.
TEST(FluentDataGridTheme, AGridTakesItsOwnThemeNotTheItemsControls)
{
    DataGridWindow window(false, [](DataGrid& grid) { PrepareDataGrid(grid, 1); });
    EXPECT_EQ(window.control->GetControlThemeKey(), Control::ControlThemeKey::ForType(typeid(DataGrid)));
    // The key only names the theme. A headers presenter that has been found shows that a template
    // with the grid's own parts was really applied.
    EXPECT_NE(window.control->GetColumnHeadersPresenterPart(), nullptr);
}

// One brush's name builds the whole group, the control theme with it.
TEST(FluentDataGridTheme, ABrushLookupBuildsTheWholeGroup)
{
    // A package built directly, with no window or control, so nothing has yet looked up a data
    // grid resource.
    ThemePackage package;
    Themes::Fluent::FluentTheme().Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();
    // The group must be absent at first, or finding it after the lookup would not show that the
    // lookup built it. It also shows that Contains alone does not build it.
    ASSERT_FALSE(resources.Contains(ResourceKey<>::ForType(typeid(DataGrid))));
    ValueBox value;
    ASSERT_EQ(resources.TryGetResource(ResourceKey<>("DataGridGridLinesBrush"), &typeid(std::shared_ptr<Brush>), value,
                  ThemeVariant::Dark()).status,
        ResourceLookupStatus::Found);
    // The lookup asked for Dark, so this is the Dark grid line colour, the same 0x1CFFFFFF as in
    // the brush table.
    EXPECT_EQ(SolidColorOf(value.Unbox<std::shared_ptr<Brush>>()), FluentTestArgb(0x1CFFFFFF));
    EXPECT_TRUE(resources.Contains(ResourceKey<>::ForType(typeid(DataGrid))));
    // This brush was not asked for by name, so its presence shows that the rest of the group came
    // along.
    EXPECT_TRUE(resources.Contains(ResourceKey<>("DataGridColumnHeaderPointerOverBackground")));
}

Testing::ReferenceFamily DataGridReferenceFamily()
{
    const auto make = [] {
        auto grid = std::make_shared<DataGrid>();
        PrepareDataGrid(*grid, 4);
        // Has to follow PrepareDataGrid, which sets the height to 160; in the other order the
        // picture would be taken at that height.
        grid->SetHeight(120);
        return std::static_pointer_cast<Control>(grid);
    };
    return { "datagrid", { { "rows", make, {} } } };
}

// Runs before the tests do, and passes the function so that the grids are built when a picture is
// wanted, not during static initialisation.
const bool kDataGridReferencesRegistered = Testing::RegisterReferenceFamily(DataGridReferenceFamily);

TEST(FluentDataGridTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kDataGridReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(DataGridReferenceFamily());
}

} // namespace
} // namespace Tovalin
