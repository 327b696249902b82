/*
 * Checks the geometry behind the column headers, first on a bare layout value and then through a
 * grid. The strip is split into a frozen-start, a scrollable and a frozen-end band; headers are
 * placed within their band, and the horizontal offset moves just the scrollable ones. Hit tests
 * choose the band first and then a header in it. The grid tests build the layout from column
 * widths and frozen counts, so they call Layout after a change before they query it.
 */
#include "tests/library/items/DataGridTestSupport.h"
#include "tovalin/library/items/DataGridColumnLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace Tovalin::Testing {
namespace {

constexpr double kLayoutInfinity = std::numeric_limits<double>::infinity();
constexpr double kLayoutNaN = std::numeric_limits<double>::quiet_NaN();

// An expected band: its left edge in the strip and its visible width, after any squeeze.
struct BandExtent {
    double start;
    double width;
};

// Leaves Entries empty: band extents, offset clamping and entry positions need just these widths.
// Tests of hit testing fill the entries in themselves.
DataGridColumnLayout MakeLayout(double w, double l, double e, double r, bool mirrored)
{
    DataGridColumnLayout layout;
    layout.ViewportWidth = w;
    layout.FrozenStartWidth = l;
    layout.ScrollableExtent = e;
    layout.FrozenEndWidth = r;
    layout.IsMirrored = mirrored;
    return layout;
}

TEST(DataGridColumnLayout, BandsShareTheStripFrozenStartFirst)
{
    struct Case {
        double w, l, r;
        bool mirrored;
        BandExtent frozenStart, scrollable, frozenEnd;
    };
    // Widths are handed out in order: of 120, the start band takes 100, the end band the remaining
    // 20 and the scrollable band 0. Mirroring keeps the widths and turns each start into viewport
    // - start - width, so the frozen-start band of 300 begins at 300 - 0 - 100 = 200.
    const Case cases[] = {
        { 300, 100, 50, false, { 0, 100 }, { 100, 150 }, { 250, 50 } },
        // The frozen-end band takes what the frozen-start band left.
        { 120, 100, 50, false, { 0, 100 }, { 100, 0 }, { 100, 20 } },
        { 80, 100, 50, false, { 0, 80 }, { 80, 0 }, { 80, 0 } },
        { 300, 100, 50, true, { 200, 100 }, { 50, 150 }, { 0, 50 } },
        { 120, 100, 50, true, { 20, 100 }, { 20, 0 }, { 0, 20 } },
        { 80, 100, 50, true, { 0, 80 }, { 0, 0 }, { 0, 0 } },
    };
    for (const Case& c : cases) {
        const DataGridColumnLayout layout = MakeLayout(c.w, c.l, 400, c.r, c.mirrored);
        const std::string label = "W " + std::to_string(c.w) + (c.mirrored ? " mirrored" : "");
        const auto expect = [&](DataGridColumnBand band, BandExtent extent) {
            EXPECT_DOUBLE_EQ(layout.GetBandStart(band), extent.start) << label;
            EXPECT_DOUBLE_EQ(layout.GetBandWidth(band), extent.width) << label;
        };
        expect(DataGridColumnBand::FrozenStart, c.frozenStart);
        expect(DataGridColumnBand::Scrollable, c.scrollable);
        expect(DataGridColumnBand::FrozenEnd, c.frozenEnd);
    }
}

TEST(DataGridColumnLayout, ClampsTheOffsetToTheScrollableOverflow)
{
    // The frozen bands leave 300 - 100 - 50 = 150 visible for 400 of headers, so the largest
    // offset is 400 - 150 = 250. NaN counts as 0, while positive infinity stops at 250.
    const DataGridColumnLayout layout = MakeLayout(300, 100, 400, 50, false);
    struct Case {
        double offset;
        double clamped;
    };
    const Case cases[] = { { -10, 0 }, { kLayoutNaN, 0 }, { -kLayoutInfinity, 0 }, { 0, 0 }, { 100, 100 }, { 250, 250 },
        { 1000, 250 }, { kLayoutInfinity, 250 } };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(layout.ClampHorizontalOffset(c.offset), c.clamped) << c.offset;
    // Headers that fit never scroll.
    EXPECT_DOUBLE_EQ(MakeLayout(300, 100, 120, 50, false).ClampHorizontalOffset(80), 0.0);
}

TEST(DataGridColumnLayout, PlacesHeadersByBandOffsetAndMirroring)
{
    // A 100-wide frozen-start header, two 200-wide scrollable ones and a
    // 50-wide frozen-end one in a 300-wide strip.
    const DataGridColumnLayoutEntry frozenStart { 0, 0, 100, DataGridColumnBand::FrozenStart };
    const DataGridColumnLayoutEntry first { 1, 0, 200, DataGridColumnBand::Scrollable };
    const DataGridColumnLayoutEntry second { 2, 200, 200, DataGridColumnBand::Scrollable };
    const DataGridColumnLayoutEntry frozenEnd { 3, 0, 50, DataGridColumnBand::FrozenEnd };
    struct Case {
        bool mirrored;
        double offset;
        double xFrozenStart, xFirst, xSecond, xFrozenEnd;
    };
    // Unmirrored, x is band start + entry offset - scroll: 100 + 200 - 250 = 50 for the second
    // header. Mirrored, entries run leftwards from the band's right edge at 200 and scrolling adds
    // to x: 200 - 200 - 200 = -200, then + 250 = 50. The frozen entries keep their x at both
    // offsets.
    const Case cases[] = {
        { false, 0, 0, 100, 300, 250 },
        // 1000 moves the scrollable headers by the largest offset, 250.
        { false, 1000, 0, -150, 50, 250 },
        { true, 0, 200, 0, -200, 0 },
        { true, 1000, 200, 250, 50, 0 },
    };
    for (const Case& c : cases) {
        const DataGridColumnLayout layout = MakeLayout(300, 100, 400, 50, c.mirrored);
        EXPECT_DOUBLE_EQ(layout.GetEntryX(frozenStart, c.offset), c.xFrozenStart) << c.mirrored << " " << c.offset;
        EXPECT_DOUBLE_EQ(layout.GetEntryX(first, c.offset), c.xFirst) << c.mirrored << " " << c.offset;
        EXPECT_DOUBLE_EQ(layout.GetEntryX(second, c.offset), c.xSecond) << c.mirrored << " " << c.offset;
        EXPECT_DOUBLE_EQ(layout.GetEntryX(frozenEnd, c.offset), c.xFrozenEnd) << c.mirrored << " " << c.offset;
    }
}

TEST(DataGridColumnLayout, HitTestLetsTheBandUnderThePointerDecide)
{
    // The frozen-start band is 100 wide but its one header only 60, so that
    // a scrolled header lies under the gap.
    DataGridColumnLayout layout = MakeLayout(300, 100, 400, 50, false);
    layout.Entries = {
        { 0, 0, 60, DataGridColumnBand::FrozenStart },
        { 1, 0, 200, DataGridColumnBand::Scrollable },
        { 2, 200, 200, DataGridColumnBand::Scrollable },
        { 3, 0, 50, DataGridColumnBand::FrozenEnd },
    };
    struct Case {
        double x;
        std::optional<std::size_t> column;
    };
    // At offset 50 the first scrollable header spans 50 to 250, so it does lie under x 80, but
    // that x belongs to the frozen-start band. The strip is half open: 300, its own width, is
    // already outside.
    const Case cases[] = {
        { -1, std::nullopt },
        { kLayoutNaN, std::nullopt },
        { 300, std::nullopt },
        { 30, 0 },
        // Over the frozen band's gap: the scrolled header beneath never answers.
        { 80, std::nullopt },
        { 120, 1 },
        { 240, 1 },
        { 260, 3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout.HitTest(c.x, 50), c.column) << c.x;
    // Scrolled further, the second scrollable header comes under x.
    EXPECT_EQ(layout.HitTest(200, 200), std::optional<std::size_t>(2));
    // Compares addresses: the result points into Entries itself and is valid just as long as that
    // vector is not changed.
    EXPECT_EQ(layout.FindEntry(2), &layout.Entries[2]);
    EXPECT_EQ(layout.FindEntry(9), nullptr);
}

using DataGridColumnGeometry = DataGridFixture;

TEST_F(DataGridColumnGeometry, LaysColumnsOutFromTheirWidthsAndFrozenCounts)
{
    columns[1]->SetWidth(GridLength::Star(1.0));
    // The automatic width comes out at the minimum of 60 set next, which leaves 400 - 100 - 60 =
    // 240 for the star column.
    columns[2]->SetWidth(GridLength::Auto());
    columns[2]->SetMinWidth(60);
    grid->SetFrozenColumnCounts(1, 1);
    Layout();
    const DataGridColumnLayout& layout = grid->GetColumnLayout();
    // Stops the test here if entries are missing, because they are indexed below.
    ASSERT_EQ(layout.Entries.size(), 3U);
    EXPECT_DOUBLE_EQ(layout.ViewportWidth, 400);
    EXPECT_DOUBLE_EQ(layout.FrozenStartWidth, 100);
    EXPECT_DOUBLE_EQ(layout.FrozenEndWidth, 60);
    // The star column takes what the others left.
    EXPECT_DOUBLE_EQ(layout.ScrollableExtent, 240);
    EXPECT_EQ(layout.Entries[1].Band, DataGridColumnBand::Scrollable);
    EXPECT_DOUBLE_EQ(grid->GetColumnLayoutWidth(1), 240);
    // A column index that does not exist has width 0 and is not an error.
    EXPECT_DOUBLE_EQ(grid->GetColumnLayoutWidth(7), 0);
}

TEST_F(DataGridColumnGeometry, ResizeGripLiesWithinFiveUnitsOfAVisibleTrailingEdge)
{
    columns[1]->SetCanUserResize(false);
    Layout();
    struct Case {
        double x;
        std::optional<std::size_t> column;
    };
    // The trailing edges are at 100, 200 and 300. The tolerance includes its limit, so 95 and 105
    // both hit, while 105.01 does not.
    const Case cases[] = {
        { 95, 0 },
        { 105, 0 },
        { 105.01, std::nullopt },
        // Column B may not be resized; its edge is no grip.
        { 200, std::nullopt },
        { 295, 2 },
        { 250, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid->HitTestColumnResizeGrip(c.x), c.column) << c.x;
}

TEST_F(DataGridColumnGeometry, AnEdgeHiddenUnderAFrozenBandIsNoGrip)
{
    // 250 wide: A frozen at 0..100, C frozen at 150..250, and B's edge at
    // 200 lies under C.
    board->Place(grid, Rect { 0, 0, 250, 300 });
    grid->SetFrozenColumnCounts(1, 1);
    Layout();
    EXPECT_EQ(grid->HitTestColumnResizeGrip(200), std::nullopt);
    // Column C's own edge is at 250, the end of the strip, so 248 is a grip even though C is
    // frozen.
    EXPECT_EQ(grid->HitTestColumnResizeGrip(248), std::optional<std::size_t>(2));
    EXPECT_EQ(grid->HitTestColumnHeader(200), std::optional<std::size_t>(2));
}

TEST_F(DataGridColumnGeometry, RightToLeftGripsAreTheHeadersLeftEdges)
{
    grid->SetFlowDirection(FlowDirection::RightToLeft);
    Layout();
    ASSERT_TRUE(grid->GetColumnLayout().IsMirrored);
    // Mirrored, A spans 300 to 400, B 200 to 300 and C 100 to 200. 298 is over B, yet it takes
    // hold of A, whose left edge is 2 units away.
    EXPECT_EQ(grid->HitTestColumnResizeGrip(298), std::optional<std::size_t>(0));
    EXPECT_EQ(grid->HitTestColumnResizeGrip(103), std::optional<std::size_t>(2));
    EXPECT_EQ(grid->HitTestColumnHeader(350), std::optional<std::size_t>(0));
}

TEST_F(DataGridColumnGeometry, ResizeColumnKeepsTheWidthWithinTheColumnsLimits)
{
    columns[0]->SetMaxWidth(300);
    struct Case {
        double width;
        double stored;
    };
    // The lower limit is the default minimum of 40. NaN falls back to that minimum, and an
    // infinite width is cut to the maximum of 300 set above.
    const Case cases[] = { { 10, 40 }, { 500, 300 }, { 150, 150 }, { kLayoutNaN, 40 }, { -kLayoutInfinity, 40 }, { kLayoutInfinity, 300 } };
    for (const Case& c : cases) {
        grid->ResizeColumn(0, c.width);
        EXPECT_EQ(columns[0]->GetWidth(), GridLength(c.stored)) << c.width;
    }
    // There is no column 3; the call is ignored without an exception and leaves the last column as
    // it was.
    grid->ResizeColumn(3, 120);
    EXPECT_EQ(columns[2]->GetWidth(), GridLength(100));
}

TEST_F(DataGridColumnGeometry, AnInfiniteWidthWithoutMaximumIsRefusedAndChangesNothing)
{
    try {
        // The default maximum is infinity, so clamping does not bring the value down and
        // GridLength itself refuses it. The exception comes before the column is changed.
        grid->ResizeColumn(1, kLayoutInfinity);
        FAIL() << "an infinite width was stored";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "GridLength value must be finite and non-negative.");
    }
    EXPECT_EQ(columns[1]->GetWidth(), GridLength(100));
}

} // namespace
} // namespace Tovalin::Testing
