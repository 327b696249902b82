/*
 * Checks how a captured bitmap is reduced to a grid of averaged cells and how a mosaic stroke
 * paints those cells. The captures are synthetic, with pixels computed from their coordinates, so
 * each expected colour can be worked out by hand. Some painting tests skip the capture and fill in
 * a grid directly, giving its cells known colours. Painting goes through PaintMosaic, whose mask
 * is carried from call to call so that a cell already painted is not added again, or through
 * RebuildMosaic, which starts afresh. A slower painter that lands the brush one step at a time
 * serves as the reference for both the cells and their order.
 */
#include "app/ink/InkMosaicSource.h"

#include "app/ink/InkStroke.h"
#include "tests/app/ink/InkTestStrokes.h"
#include "tovalin/rendering/Bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace Scrivlet {
namespace {

using Testing::MakeInkStroke;
using Tovalin::Bitmap;
using Tovalin::Color;
using Tovalin::PixelSize;
using Tovalin::Point;
using Tovalin::Rect;
using Tovalin::Size;

// One pixel in the capture's byte order, blue first. Color::FromArgb takes red before blue, so
// expected colours read in reverse: Bgra { 40, 80, 120, 128 } is compared with FromArgb(128, 120,
// 80, 40).
struct Bgra {
    std::uint8_t b, g, r, a;
};

// A capture whose pixel (x, y) is paint(x, y); rows may carry padding,
// filled with bytes no average should ever see.
Bitmap MakeCapture(int width, int height, const std::function<Bgra(int, int)>& paint, int padding = 0)
{
    // Rows lie stride bytes apart. Seven pixels with 13 bytes of padding give 7 × 4 + 13 = 41, so
    // a reader that assumed 28 would drift off the pixels from the second row on.
    const int stride = width * 4 + padding;
    // The stride is widened before the multiplication so the byte count is not computed in int.
    // The loop below overwrites the filler of every pixel, which leaves 0xEE in the padding alone.
    std::vector<std::uint8_t> bytes(std::size_t(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Bgra p = paint(x, y);
            std::uint8_t* at = bytes.data() + std::size_t(y) * stride + std::size_t(x) * 4;
            at[0] = p.b;
            at[1] = p.g;
            at[2] = p.r;
            at[3] = p.a;
        }
    }
    return Bitmap(PixelSize { width, height }, Bitmap::FormatBgra8888, std::move(bytes), stride);
}

// For tests where only the capture's size matters; the parameters are there to fit the paint
// signature.
Bgra Plain(int, int)
{
    return { 10, 20, 30, 255 };
}

TEST(InkMosaicSource, CellsGrowUntilTheGridFits)
{
    // The counts are the logical size divided by the cell size, rounded up, so a partial cell at
    // an edge still counts: 30 / 12 = 2.5 gives 3 columns.
    struct Case {
        Size logical;
        double cellSize;
        std::uint64_t columns;
        std::uint64_t rows;
    };
    // The same small capture serves all sizes, since the grid follows the logical size and not the
    // pixel count. At 12 units 4000 × 3000 would need 334 × 250 = 83500 cells, more than the 65536
    // allowed, so the cell doubles to 24 and 167 × 125 = 20875 fit. The 1e6 × 1 strip doubles for
    // the same reason: 83334 columns are too many, 41667 are not.
    const Bitmap capture = MakeCapture(16, 16, Plain);
    for (const Case c : { Case { { 1920, 1080 }, 12, 160, 90 }, Case { { 3840, 2160 }, 12, 320, 180 },
             Case { { 4000, 3000 }, 24, 167, 125 }, Case { { 30, 12 }, 12, 3, 1 }, Case { { 0.5, 0.5 }, 12, 1, 1 },
             Case { { 1e6, 1 }, 24, 41667, 1 } }) {
        SCOPED_TRACE(c.logical.width);
        const auto source = InkMosaicSource::Create(capture, c.logical);
        // ASSERT rather than EXPECT, because the lines below dereference the source.
        ASSERT_TRUE(source);
        EXPECT_EQ(source->cellSize, c.cellSize);
        EXPECT_EQ(source->columns, c.columns);
        EXPECT_EQ(source->rows, c.rows);
        EXPECT_EQ(source->colors.size(), c.columns * c.rows);
        EXPECT_LE(source->CellCount(), InkMosaicSource::MaxCells);
    }
}

TEST(InkMosaicSource, CellsAverageTheirPixels)
{
    // Quadrants of four colours; a capture at twice the logical size.
    const auto quadrants = [](int x, int y) -> Bgra {
        if (y < 24)
            return x < 24 ? Bgra { 200, 0, 0, 255 } : Bgra { 0, 200, 0, 255 };
        return x < 24 ? Bgra { 0, 0, 200, 255 } : Bgra { 40, 80, 120, 128 };
    };
    // 48 pixels over 24 units make two pixels per unit, so a 12-unit cell spans 24 pixels and the
    // four cells match the four quadrants exactly. Colours are stored row by row: index 1 is top
    // right, index 2 bottom left.
    const auto source = InkMosaicSource::Create(MakeCapture(48, 48, quadrants), { 24, 24 });
    ASSERT_TRUE(source);
    ASSERT_EQ(source->colors.size(), 4u);
    EXPECT_EQ(source->colors[0], Color::FromArgb(255, 0, 0, 200));
    EXPECT_EQ(source->colors[1], Color::FromArgb(255, 0, 200, 0));
    EXPECT_EQ(source->colors[2], Color::FromArgb(255, 200, 0, 0));
    // Alpha is averaged as a channel of its own; the other channels come out as stored, neither
    // multiplied nor divided by it.
    EXPECT_EQ(source->colors[3], Color::FromArgb(128, 120, 80, 40));

    // A cell of 12 units covers 24 × 24 pixels sampled every 3: only
    // columns and rows 0, 3, 6, ... count, whatever the others hold.
    const auto grid = [](int x, int y) -> Bgra {
        return x % 3 == 0 && y % 3 == 0 ? Bgra { 90, 90, 90, 255 } : Bgra { 0, 0, 0, 0 };
    };
    // Each cell takes 8 × 8 samples. The second cell starts at pixel 24, itself a multiple of 3,
    // so its samples also hit the painted pixels. One sample off that lattice would pull the
    // average below 90.
    const auto sampled = InkMosaicSource::Create(MakeCapture(48, 48, grid), { 24, 24 });
    ASSERT_TRUE(sampled);
    for (Color color : sampled->colors)
        EXPECT_EQ(color, Color::FromArgb(255, 90, 90, 90));

    // Averages are truncated: two samples of 1 and 2 give 1.
    const auto stripes = [](int x, int) -> Bgra {
        const std::uint8_t v = x == 0 ? 1 : 2;
        return { v, v, v, v };
    };
    // Here the capture is coarser than the area: two pixels stretch over one 12-unit cell, and
    // both have to be sampled. Taking the first alone would also give 1, but rounding 1.5 up would
    // give 2.
    const auto truncated = InkMosaicSource::Create(MakeCapture(2, 1, stripes), { 12, 12 });
    ASSERT_TRUE(truncated);
    EXPECT_EQ(truncated->colors[0], Color::FromArgb(1, 1, 1, 1));
}

TEST(InkMosaicSource, PaddedRowsAreSkipped)
{
    const auto gradient = [](int x, int y) -> Bgra {
        return { std::uint8_t(x * 10), std::uint8_t(y * 10), 0, 255 };
    };
    // Seven by five units fit in a single cell, so the comparison is between one average of the
    // tight rows and one of the padded rows. Reading a row at the wrong offset would shift the
    // gradient or mix in the filler.
    const auto tight = InkMosaicSource::Create(MakeCapture(7, 5, gradient), { 7, 5 });
    const auto padded = InkMosaicSource::Create(MakeCapture(7, 5, gradient, 13), { 7, 5 });
    ASSERT_TRUE(tight);
    ASSERT_TRUE(padded);
    EXPECT_EQ(tight->colors, padded->colors);
}

TEST(InkMosaicSource, RefusesUnusableCapturesAndSizes)
{
    const Bitmap capture = MakeCapture(8, 8, Plain);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Besides zero, negative and non-finite sizes, the list holds finite ones whose arithmetic
    // leaves the range of double: 1e300 × 1e300 as an area, and 8 pixels / 1e-310 units as a
    // scale. These too must yield no source.
    for (const Size logical : { Size { 0, 10 }, Size { 10, -1 }, Size { inf, 10 }, Size { 10, nan }, Size { 1e300, 1e300 },
             Size { 10, 1e-310 }, Size { std::numeric_limits<double>::max(), 1 } }) {
        SCOPED_TRACE(logical.width);
        EXPECT_FALSE(InkMosaicSource::Create(capture, logical));
    }
    // A default bitmap and one of zero width both have no pixels to average, though the size asked
    // for is valid.
    EXPECT_FALSE(InkMosaicSource::Create(Bitmap {}, { 10, 10 }));
    EXPECT_FALSE(InkMosaicSource::Create(Bitmap(PixelSize { 0, 8 }, Bitmap::FormatBgra8888, std::vector<std::uint8_t> {}, 0), { 10, 10 }));
    // A bitmap that wraps memory answers for every byte of its rows.
    const auto bytes = std::shared_ptr<const std::uint8_t>(new std::uint8_t[64] {}, std::default_delete<std::uint8_t[]>());
    // Four pixels of 4 bytes make a stride of 16, and four such rows use exactly the 64 bytes
    // given. The array deleter is needed because a shared_ptr to a single element would otherwise
    // call delete instead of delete[].
    EXPECT_TRUE(InkMosaicSource::Create(Bitmap(PixelSize { 4, 4 }, Bitmap::FormatBgra8888, bytes, 64, 16), { 4, 4 }));
}

// Builds the bare stroke that the painting tests start from; its cells are filled later by
// PaintMosaic or RebuildMosaic.
InkStroke MosaicStroke(std::vector<Point> points, double thickness)
{
    InkStroke stroke = MakeInkStroke(InkTool::Mosaic, {});
    stroke.points = std::move(points);
    stroke.thickness = thickness;
    return stroke;
}

// A 10 × 10 grid of 12-unit cells, each coloured by its index.
std::shared_ptr<const InkMosaicSource> IndexedSource()
{
    // The cell size is left at its default, which the tests using this grid take to be 12. Ten
    // rows of 12 would be 120 units, but the height is 118, so the last row runs from 108 to 118.
    auto source = std::make_shared<InkMosaicSource>();
    source->width = 120;
    source->height = 118;
    source->columns = 10;
    source->rows = 10;
    for (int i = 0; i < 100; ++i)
        source->colors.push_back(Color::FromArgb(255, std::uint8_t(i), 0, 0));
    return source;
}

TEST(InkMosaicSource, BrushPaintsEveryCellItReaches)
{
    const auto source = IndexedSource();
    // The radius is 14 and 0.71 × 12 = 8.52, slightly over half a cell's diagonal, so the reach is
    // 22.52. Row centres 18 units from y 60 are inside and those 30 away are outside: rows 3 to 6
    // are painted in all ten columns, 40 cells.
    InkStroke stroke = MosaicStroke({ { 6, 60 }, { 114, 60 } }, 28);
    std::vector<std::uint8_t> mask;
    ASSERT_TRUE(stroke.PaintMosaic(*source, mask, 0));
    // A cell is painted exactly when its centre lies within 0.71 × 12 + 14 of the path.
    std::vector<bool> painted(100, false);
    for (const InkMosaicCell& cell : stroke.mosaicCells) {
        // Dividing the cell's corner by 12 recovers its column and row, and r * 10 + c is then its
        // index in the row-by-row colours.
        const auto c = std::uint64_t(cell.bounds.x / 12);
        const auto r = std::uint64_t(cell.bounds.y / 12);
        ASSERT_FALSE(painted[r * 10 + c]) << "painted twice";
        painted[r * 10 + c] = true;
        EXPECT_EQ(cell.color, source->colors[r * 10 + c]);
        EXPECT_EQ(cell.bounds.width, 12);
        EXPECT_EQ(cell.bounds.height, r == 9 ? 10 : 12) << "the last row is cut at the area's edge";
    }
    for (int r = 0; r < 10; ++r) {
        const double dy = std::abs((r + 0.5) * 12 - 60);
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ(painted[r * 10 + c], dy <= 22.52) << c << "," << r;
    }

    // Painting on over the same cells adds nothing; a new point adds its own.
    const std::size_t before = stroke.mosaicCells.size();
    // The last argument is the index of the first new point. The segment from (114, 60) back to
    // (60, 60) stays on cells the mask has marked, so the call succeeds without adding any. The
    // segment down to (60, 114) then reaches columns 3 to 6 of rows 7 to 9.
    stroke.points.push_back({ 60, 60 });
    ASSERT_TRUE(stroke.PaintMosaic(*source, mask, 2));
    EXPECT_EQ(stroke.mosaicCells.size(), before);
    stroke.points.push_back({ 60, 114 });
    ASSERT_TRUE(stroke.PaintMosaic(*source, mask, 3));
    EXPECT_GT(stroke.mosaicCells.size(), before);

    // Rebuilding paints the whole stroke afresh, the same cells in the same order.
    InkStroke rebuilt = stroke;
    rebuilt.mosaicCells.clear();
    // A stray cell that belongs to no grid position; if RebuildMosaic appended instead of
    // clearing, the sizes compared below would differ.
    rebuilt.mosaicCells.push_back({ { 0, 0, 1, 1 }, {} });
    ASSERT_TRUE(rebuilt.RebuildMosaic(*source));
    ASSERT_EQ(rebuilt.mosaicCells.size(), stroke.mosaicCells.size());
    for (std::size_t i = 0; i < rebuilt.mosaicCells.size(); ++i)
        EXPECT_EQ(rebuilt.mosaicCells[i].bounds, stroke.mosaicCells[i].bounds);
}

// A grid of width × height units in cells of `cell`, every cell its own colour.
std::shared_ptr<InkMosaicSource> GridSource(double width, double height, double cell)
{
    // Spreading the index over three bytes keeps colours distinct up to 2^24 cells, so a cell
    // painted with its neighbour's colour is noticed.
    auto source = std::make_shared<InkMosaicSource>();
    source->width = width;
    source->height = height;
    source->cellSize = cell;
    source->columns = std::uint64_t(std::ceil(width / cell));
    source->rows = std::uint64_t(std::ceil(height / cell));
    for (std::uint64_t i = 0; i < source->CellCount(); ++i)
        source->colors.push_back(Color::FromArgb(255, std::uint8_t(i), std::uint8_t(i >> 8), std::uint8_t(i >> 16)));
    return source;
}

// The cells the brush paints landing on every step of the stroke one at a time, each landing a stroke of one
// point painted into the same mask: at least every half cell, as a segment's steps lie.
std::vector<InkMosaicCell> PaintedLandingByLanding(const InkMosaicSource& source, const std::vector<Point>& points, double thickness)
{
    std::vector<std::uint8_t> mask(source.colors.size(), 0);
    std::vector<InkMosaicCell> cells;
    // Cells are moved into a one-point stroke and back out, so each landing appends to the same
    // list while the shared mask stops repeats. The result of PaintMosaic is ignored, because a
    // landing outside the grid paints nothing and returns false, which is normal here.
    const auto land = [&](Point at) {
        InkStroke one = MosaicStroke({ at }, thickness);
        one.mosaicCells = std::move(cells);
        one.PaintMosaic(source, mask, 0);
        cells = std::move(one.mosaicCells);
    };
    land(points.front());
    for (std::size_t a = 1; a < points.size(); ++a) {
        const Point p0 = points[a - 1];
        const Point p1 = points[a];
        // A 20-unit segment on 12-unit cells takes ceil(20 / 6) = 4 steps. A repeated point has
        // length 0 and is raised to one step. The upper limit bites on very long segments: about
        // 215400 units over a grid of 27 × 20 cells is held to 540 steps, some 399 units apart.
        const double steps = std::clamp(std::ceil(std::hypot(p1.x - p0.x, p1.y - p0.y) / (source.cellSize / 2)), 1.0,
            double(source.CellCount()));
        // Starts at 1 because step 0 is the end of the previous segment, or the first point, where
        // the brush has already landed.
        for (double j = 1; j <= steps; ++j)
            land({ p0.x + (p1.x - p0.x) * (j / steps), p0.y + (p1.y - p0.y) * (j / steps) });
    }
    return cells;
}

TEST(InkMosaicSource, AStrokePaintsWhatItsLandingsPaintInTheirOrder)
{
    struct Case {
        const char* name;
        std::shared_ptr<InkMosaicSource> source;
        std::vector<Point> points;
        double thickness;
    };
    // Each case strains a different shortcut. In the last one 130 / 12 gives 11 columns and 97 /
    // 12 gives 9 rows, so the edge cells are cut to 10 units wide and 1 unit high.
    const Case cases[] = {
        { "a thin brush across the grid", GridSource(1920, 1080, 12), { { 5, 7 }, { 1910, 1070 }, { 30, 1000 } }, 4 },
        { "the default brush, fractional points", GridSource(1366, 768, 12), { { 100.3, 200.7 }, { 400.9, 211.1 }, { 401.5, 600.25 } }, 28 },
        { "a brush larger than the area", GridSource(400, 300, 12), { { -50, 150 }, { 450, 10 }, { 200, 290 } }, 900 },
        { "points far outside", GridSource(640, 480, 24), { { -1e5, -3e4 }, { 1e5, 5e4 }, { 320, -1e5 } }, 60 },
        { "straight along a row and a column", GridSource(500, 500, 12), { { 0, 250 }, { 500, 250 }, { 250, 250 }, { 250, 0 } }, 30 },
        { "a point repeated", GridSource(200, 200, 12), { { 50, 50 }, { 50, 50 }, { 120, 60 } }, 16 },
        { "cut cells at the edges", GridSource(130, 97, 12), { { 0, 0 }, { 130, 97 }, { 129.9, 0 } }, 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InkStroke stroke = MosaicStroke(c.points, c.thickness);
        std::vector<std::uint8_t> mask;
        stroke.PaintMosaic(*c.source, mask, 0);
        const std::vector<InkMosaicCell> expected = PaintedLandingByLanding(*c.source, c.points, c.thickness);
        ASSERT_EQ(stroke.mosaicCells.size(), expected.size());
        // Compared by position, since the order in which cells are added is part of the result,
        // not just the set of them.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(stroke.mosaicCells[i].bounds, expected[i].bounds) << "cell " << i;
            EXPECT_EQ(stroke.mosaicCells[i].color, expected[i].color) << "cell " << i;
        }
    }
}

// A brush as large as the area dragged far: the work follows the cells the segments pass, not the landings
// times the cells under the brush (which took minutes here).
TEST(InkMosaicSource, AHugeBrushDraggedFarStaysQuick)
{
    // 3072 / 12 = 256 cells each way, 65536 in all, the largest grid permitted.
    const auto source = GridSource(3072, 3072, 12);
    ASSERT_EQ(source->CellCount(), InkMosaicSource::MaxCells);
    const std::vector<Point> points { { -1e6, -1e6 }, { 1e6, 1e6 }, { -1e6, 1e6 }, { 1e6, -1e6 }, { 0, 0 }, { 1e6, 0 } };
    const auto start = std::chrono::steady_clock::now();
    // With a radius of 5e6 the first landing already covers the whole grid. Trying each cell at
    // each landing would mean up to 65536 × 65536, about 4.3 billion tests, for every one of these
    // segments.
    InkStroke stroke = MosaicStroke(points, 1e7);
    std::vector<std::uint8_t> mask;
    ASSERT_TRUE(stroke.PaintMosaic(*source, mask, 0));
    EXPECT_EQ(stroke.mosaicCells.size(), source->CellCount());
    // Repainting from each later point with a full mask adds no cells, yet it must not cost a full
    // sweep per landing either.
    for (std::uint64_t from = 1; from < points.size(); ++from) {
        InkStroke again = MosaicStroke(points, 1e7);
        std::vector<std::uint8_t> fresh;
        again.PaintMosaic(*source, fresh, 0);
        again.PaintMosaic(*source, fresh, from);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(InkMosaicSource, PaintingRefusesInconsistentInput)
{
    const auto source = IndexedSource();
    // The broken grids are copies, each wrong in one respect: 99 colours for 100 cells here, then
    // a zero cell size, then a grid whose cell count, 2^32 × 2^32, wraps to 0 in 64 bits.
    InkMosaicSource short_ = *source;
    short_.colors.pop_back();
    InkMosaicSource noCells = *source;
    noCells.cellSize = 0;
    InkMosaicSource overflowing = *source;
    overflowing.columns = std::uint64_t { 1 } << 32;
    overflowing.rows = std::uint64_t { 1 } << 32;
    struct Case {
        const char* name;
        InkStroke stroke;
        const InkMosaicSource* source;
        std::uint64_t from;
    };
    InkStroke pen = MosaicStroke({ { 10, 10 } }, 20);
    pen.kind = InkTool::Pen;
    // Cases keep plain pointers to the grids above, which therefore have to outlive this array.
    // The last case is well-formed but its brush reaches no cell, and that also counts as a
    // refusal.
    const Case cases[] = {
        { "not a mosaic", pen, source.get(), 0 },
        { "no points", MosaicStroke({}, 20), source.get(), 0 },
        { "from past the points", MosaicStroke({ { 10, 10 } }, 20), source.get(), 1 },
        { "no thickness", MosaicStroke({ { 10, 10 } }, 0), source.get(), 0 },
        { "infinite thickness", MosaicStroke({ { 10, 10 } }, std::numeric_limits<double>::infinity()), source.get(), 0 },
        { "a point that is not a number", MosaicStroke({ { 10, 10 }, { std::nan(""), 5 } }, 20), source.get(), 0 },
        { "colours do not match the grid", MosaicStroke({ { 10, 10 } }, 20), &short_, 0 },
        { "cells of no size", MosaicStroke({ { 10, 10 } }, 20), &noCells, 0 },
        { "grid beyond its colours", MosaicStroke({ { 10, 10 } }, 20), &overflowing, 0 },
        { "nowhere near the area", MosaicStroke({ { -500, -500 } }, 20), source.get(), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InkStroke stroke = c.stroke;
        std::vector<std::uint8_t> mask;
        EXPECT_FALSE(stroke.PaintMosaic(*c.source, mask, c.from));
        // Matters most where a valid first point comes before one that is not a number: the valid
        // one must not leave cells behind.
        EXPECT_TRUE(stroke.mosaicCells.empty());
    }
}

TEST(InkMosaicSource, SourceFromCapturePaintsItsColours)
{
    // The colour changes at x 24, which is also a cell edge, so no cell mixes the two and each of
    // the 4 × 2 cells is pure blue or pure red.
    const auto halves = [](int x, int) -> Bgra { return x < 24 ? Bgra { 255, 0, 0, 255 } : Bgra { 0, 0, 255, 255 }; };
    const auto source = InkMosaicSource::Create(MakeCapture(48, 24, halves), { 48, 24 });
    ASSERT_TRUE(source);
    InkStroke stroke = MosaicStroke({ { 0, 0 }, { 48, 24 } }, 4);
    ASSERT_TRUE(stroke.RebuildMosaic(*source));
    for (const InkMosaicCell& cell : stroke.mosaicCells)
        EXPECT_EQ(cell.color, cell.bounds.x < 24 ? Color::FromArgb(255, 0, 0, 255) : Color::FromArgb(255, 255, 0, 0));
}

} // namespace
} // namespace Scrivlet
