/*
 * Paints gradient, solid and image brushes, and bitmaps, onto a small Cairo canvas and reads
 * pixels back to judge the result. Gradient construction is tested without a canvas, through its
 * exceptions and its stored stops. Several tests also count entries in the context's gradient,
 * tile and bitmap caches, which persist between draws on one canvas; a new canvas therefore gives
 * both clean pixels and clean caches. Sample points are chosen well inside a colour region unless
 * the edge itself is under test.
 */
#include "tests/rendering/CairoTestCanvas.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/rendering/GradientBrush.h"
#include "tovalin/rendering/ImageBrush.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::Blue;
using Testing::CairoTestCanvas;
using Testing::Red;
using Rendering::Cairo::ImageTileEntry;

constexpr Color White = Color::FromArgb(255, 255, 255, 255);
constexpr Color Black = Color::FromArgb(255, 0, 0, 0);

// Returns the validation message, or an empty string when the brush is created. The stops are
// taken by value so that they can be moved on while the caller's table stays intact.
std::string GradientError(std::vector<GradientStop> stops, Point start, Point end)
{
    try {
        LinearGradientBrush::MakeShared(start, end, std::move(stops), GradientSpreadMethod::Pad,
            BrushMappingMode::RelativeToBounds);
    } catch (const std::invalid_argument& error) {
        return error.what();
    }
    return "";
}

TEST(GradientBrush, ValidatesStopsBeforePoints)
{
    const std::string offsetError = "Gradient stop offsets must be finite values in the range [0, 1].";
    const std::string pointError = "A linear gradient requires two distinct finite points.";
    struct Case {
        std::vector<GradientStop> stops;
        Point start;
        Point end;
        std::string error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Negative zero compares equal to 0 and is in range. The NaN row also has coincident points,
    // yet reports the offset, which proves the order of the checks. Points 1e-300 apart count as
    // distinct: a test on squared length would underflow to zero and reject them.
    const Case cases[] = {
        { { { -0.0, Red } }, { 0, 0 }, { 1, 0 }, "" },
        { { { 1.0000001, Red } }, { 0, 0 }, { 1, 0 }, offsetError },
        { { { nan, Red } }, { 0, 0 }, { 0, 0 }, offsetError },
        { { { 0.5, Red } }, { 0, 0 }, { 0, 0 }, pointError },
        { { { 0.5, Red } }, { 0, 0 }, { 0, 1e-300 }, "" },
        { { { 0.5, Red } }, { inf, 0 }, { 0, 1 }, pointError },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradientError(c.stops, c.start, c.end), c.error);
}

TEST(GradientBrush, SortsStopsStablyAndCollapsesOneColourToASolid)
{
    // White and black share offset 0.5 and must keep their given order, since that order decides
    // which colour lies on each side of the hard edge. An unstable sort could swap them.
    std::vector<GradientStop> stops { { 1.0, Red }, { 0.5, White }, { 0.5, Black }, { 0.0, Blue } };
    const auto brush = LinearGradientBrush::MakeShared(
        { 0, 0 }, { 1, 0 }, std::move(stops), GradientSpreadMethod::Repeat, BrushMappingMode::Absolute);
    EXPECT_TRUE(stops.empty());
    ASSERT_EQ(brush->GetStops().size(), 4u);
    EXPECT_EQ(brush->GetStops()[0].stopColor, Blue);
    EXPECT_EQ(brush->GetStops()[1].stopColor, White);
    EXPECT_EQ(brush->GetStops()[2].stopColor, Black);

    struct Case {
        std::uint8_t alpha;
        double opacity;
        std::uint8_t expected;
    };
    // Opacity is folded into the alpha of the solid colour. 200 times 0.5 is exactly 100, while
    // 201 times 0.5 is 100.5 and must become 101, so neither truncation nor rounding half to even
    // would pass.
    for (const Case c : { Case { 200, 0.5, 100 }, Case { 201, 0.5, 101 } }) {
        const Color colour = Color::FromArgb(c.alpha, 1, 2, 3);
        const auto uniform = LinearGradientBrush::MakeShared({ 0, 0 }, { 1, 0 }, { { 0, colour }, { 1, colour } },
            GradientSpreadMethod::Pad, BrushMappingMode::Absolute, BrushProperties { c.opacity });
        Color solid;
        ASSERT_TRUE(uniform->TryGetSolidColor(solid));
        EXPECT_EQ(solid.a, c.expected);
    }
    // A gradient without stops has no solid colour, and the failed call must leave the output
    // argument as it was.
    Color untouched = Red;
    const auto none = LinearGradientBrush::MakeShared(
        { 0, 0 }, { 1, 0 }, {}, GradientSpreadMethod::Pad, BrushMappingMode::Absolute);
    EXPECT_FALSE(none->TryGetSolidColor(untouched));
    EXPECT_EQ(untouched, Red);
}

TEST(CairoBrushes, SolidBrushesWithNothingToPaintDrawNothing)
{
    const std::shared_ptr<Brush> cases[] = {
        nullptr,
        SolidColorBrush::Create(Red, BrushProperties { 0.0 }),
        SolidColorBrush::Create(Color::FromArgb(0, 255, 0, 0)),
        LinearGradientBrush::MakeShared({ 0, 0 }, { 1, 0 }, { { 0, Red } }, GradientSpreadMethod::Pad,
            BrushMappingMode::Absolute, BrushProperties { 0.0 }),
    };
    // Each brush gets its own canvas, so paint from one case cannot be counted against the next.
    for (const auto& brush : cases) {
        CairoTestCanvas canvas;
        canvas.context.FillRectangle(Rect { 0, 0, 10, 10 }, brush);
        EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 0);
    }
}

TEST(CairoBrushes, LinearGradientsSpreadAndMakeHardEdges)
{
    // Red at 0, blue at 1 over x = 0..32; the spread decides what lies beyond.
    const auto paint = [](GradientSpreadMethod spread, int x) {
        CairoTestCanvas canvas(128, 8);
        const auto brush = LinearGradientBrush::MakeShared({ 0, 0 }, { 32, 0 }, { { 0, Red }, { 1, Blue } }, spread,
            BrushMappingMode::Absolute);
        canvas.context.FillRectangle(Rect { 0, 0, 128, 8 }, std::static_pointer_cast<Brush>(brush));
        return canvas.At(x, 4);
    };
    // Beyond x = 32, Pad holds blue. Repeat restarts, so 34 acts like 2 and is red; Reflect runs
    // backwards, so 62 also acts like 2.
    EXPECT_GT(paint(GradientSpreadMethod::Pad, 2).r, 230);
    EXPECT_GT(paint(GradientSpreadMethod::Pad, 60).b, 250);
    EXPECT_GT(paint(GradientSpreadMethod::Repeat, 34).r, 230);
    EXPECT_GT(paint(GradientSpreadMethod::Reflect, 62).r, 230);
    // An unknown spread value must act as Pad. Position 100 tells the modes apart: Repeat would be
    // near red there, and Reflect would give a blue of only about 220.
    EXPECT_GT(paint(GradientSpreadMethod(7), 100).b, 250);

    // White to 0.5, grey from 0.5: a hard edge in the middle.
    CairoTestCanvas stripes(64, 4);
    const Color grey = Color::FromArgb(255, 128, 128, 128);
    // Two stops at the same offset leave no distance to blend over. One period is 16 units, so x =
    // 6 is white, x = 9 is grey, and x = 22 is the white of the second period.
    const auto striped = LinearGradientBrush::MakeShared({ 0, 0 }, { 16, 0 },
        { { 0, White }, { 0.5, White }, { 0.5, grey }, { 1, grey } }, GradientSpreadMethod::Repeat,
        BrushMappingMode::Absolute);
    stripes.context.FillRectangle(Rect { 0, 0, 64, 4 }, std::static_pointer_cast<Brush>(striped));
    EXPECT_EQ(stripes.At(6, 2).r, 255);
    EXPECT_NEAR(stripes.At(9, 2).r, 128, 1);
    EXPECT_EQ(stripes.At(22, 2).r, 255);
}

TEST(CairoBrushes, GradientPatternsAreCachedPerBrushAndBox)
{
    CairoTestCanvas canvas;
    const std::shared_ptr<Brush> brush = LinearGradientBrush::MakeShared(
        { 0, 0 }, { 1, 0 }, { { 0, Red }, { 1, Blue } }, GradientSpreadMethod::Pad, BrushMappingMode::RelativeToBounds);
    canvas.context.FillRectangle(Rect { 0, 0, 10, 10 }, brush);
    canvas.context.FillRectangle(Rect { 0, 20, 10, 10 }, brush);
    canvas.context.FillRectangle(Rect { 0, 0, 10, 10 }, brush);
    // Three fills leave two entries: relative points resolve differently for each box, and the
    // third fill finds the first box again.
    EXPECT_EQ(canvas.context.GetCaches().gradients.Count(), 2u);
}

TEST(CairoBrushes, RadialGradientsNeedPositiveRadiiAndScaleRelativeOnes)
{
    CairoTestCanvas canvas(200, 100);
    // One zero radius is enough to make the gradient paint nothing, which also leaves the canvas
    // clear for the ellipse below.
    const std::shared_ptr<Brush> flat = std::make_shared<RadialGradientBrush>(Point { 0.5, 0.5 }, Point { 0.5, 0.5 },
        0.0, 0.5, std::vector<GradientStop> { { 0, Red }, { 1, Blue } }, GradientSpreadMethod::Pad,
        BrushMappingMode::RelativeToBounds);
    canvas.context.FillRectangle(Rect { 0, 0, 200, 100 }, flat);
    EXPECT_EQ(canvas.CountCovered(0, 0, 200, 100), 0);

    // Radii 0.5 and 0.25 of a 200 × 100 box: 100 across and 25 down to the blue rim.
    const std::shared_ptr<Brush> ellipse = std::make_shared<RadialGradientBrush>(Point { 0.5, 0.5 },
        Point { 0.5, 0.5 }, 0.5, 0.25, std::vector<GradientStop> { { 0, Red }, { 1, Blue } },
        GradientSpreadMethod::Pad, BrushMappingMode::RelativeToBounds);
    canvas.context.FillRectangle(Rect { 0, 0, 200, 100 }, ellipse);
    EXPECT_GT(canvas.At(100, 50).r, 240);
    EXPECT_GT(canvas.At(198, 50).b, 240);
    // Row 76 is about 26.5 units below the centre, past the 25-unit radius, so it is padded blue.
    // Row 70 is at 20.5 / 25 = 0.82 and keeps about 46 of red. A circle of radius 100 would still
    // be mostly red at row 76.
    EXPECT_GT(canvas.At(100, 76).b, 240);
    EXPECT_GT(canvas.At(100, 70).r, 40);
}

TEST(CairoBrushes, ConicGradientsStartAtTheTopAndTurnClockwise)
{
    // Tells whether a pixel shows the first stop's colour. The doubled stop at 0.25 makes exactly
    // one quarter turn red, and the sample points lie on the diagonals, as far as possible from
    // the borders between quarters.
    const auto firstStopAt = [](double angle, int x, int y) {
        CairoTestCanvas canvas;
        const std::shared_ptr<Brush> brush = std::make_shared<ConicGradientBrush>(Point { 0.5, 0.5 }, angle,
            std::vector<GradientStop> { { 0, Red }, { 0.25, Red }, { 0.25, Blue }, { 1, Blue } },
            GradientSpreadMethod::Pad, BrushMappingMode::RelativeToBounds);
        canvas.context.FillRectangle(Rect { 0, 0, 64, 64 }, brush);
        return canvas.At(x, y).r > 200;
    };
    // Angle 0: red from 12 to 3 o'clock.
    EXPECT_TRUE(firstStopAt(0, 44, 20));
    EXPECT_FALSE(firstStopAt(0, 20, 20));
    EXPECT_FALSE(firstStopAt(0, 44, 44));
    // Angle 90: red from 3 to 6 o'clock.
    EXPECT_TRUE(firstStopAt(90, 44, 44));
    EXPECT_FALSE(firstStopAt(90, 44, 20));
}

// Builds an opaque image whose left half is red and right half blue, with no vertical variation.
// Bytes are in BGRA order, so index 0 is blue and index 2 is red; the differing halves expose
// mirroring and wrong source areas.
std::shared_ptr<Bitmap> CheckerBitmap(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + (y * width + x) * 4;
            const bool red = x < width / 2;
            p[0] = red ? 0 : 255;
            p[2] = red ? 255 : 0;
            p[3] = 255;
        }
    }
    return std::make_shared<Bitmap>(PixelSize { width, height }, 0, std::move(pixels), 0);
}

TEST(CairoBrushes, ImageBrushesPlaceTheImageByStretchAndAlignment)
{
    // A 100 × 50 image, uniformly stretched into a 200 × 200 box and centred: 50 spare units above.
    CairoTestCanvas canvas(200, 200);
    ImageBrushOptions options;
    options.stretchMode = Stretch::Uniform;
    const std::shared_ptr<Brush> brush = std::make_shared<ImageBrush>(CheckerBitmap(100, 50), options);
    canvas.context.FillRectangle(Rect { 0, 0, 200, 200 }, brush);
    // The scale is the smaller of 200 / 100 and 200 / 50, so the image covers rows 50 to 150.
    // Columns 50 and 150 then fall in its red and blue halves.
    EXPECT_EQ(canvas.Alpha(100, 45), 0);
    EXPECT_EQ(canvas.Alpha(100, 55), 255);
    EXPECT_EQ(canvas.Alpha(100, 155), 0);
    EXPECT_GT(canvas.At(50, 100).r, 250);
    EXPECT_GT(canvas.At(150, 100).b, 250);
}

TEST(CairoBrushes, ImageBrushTilesMirrorPerAxis)
{
    ImageBrushOptions options;
    options.DestinationRect = MappedRect { Rect { 0, 0, 16, 16 }, BrushMappingMode::Absolute };
    options.tiling = TileMode::FlipX;
    const std::shared_ptr<Brush> brush = std::make_shared<ImageBrush>(CheckerBitmap(16, 16), options);
    CairoTestCanvas canvas(64, 64);
    canvas.context.FillRectangle(Rect { 0, 0, 64, 64 }, brush);
    // Red left half, then the mirrored tile starts with its blue half.
    EXPECT_GT(canvas.At(4, 4).r, 250);
    EXPECT_GT(canvas.At(12, 4).b, 250);
    EXPECT_GT(canvas.At(20, 4).b, 250);
    EXPECT_GT(canvas.At(28, 4).r, 250);
    // Vertically the tile repeats unmirrored.
    EXPECT_GT(canvas.At(4, 20).r, 250);
    // The repeats come from one rendered tile, so covering 64 by 64 units with 16-unit tiles still
    // adds one cache entry.
    EXPECT_EQ(canvas.context.GetCaches().tiles.Count(), 1u);
}

TEST(CairoBrushes, ImageBrushTilesCairoCannotHoldDrawNothing)
{
    ImageBrushOptions options;
    // Cairo image surfaces are limited to 32767 pixels a side, so a tile 40000 wide cannot be
    // created.
    options.DestinationRect = MappedRect { Rect { 0, 0, 40000, 16 }, BrushMappingMode::Absolute };
    options.tiling = TileMode::Tile;
    const std::shared_ptr<Brush> brush = std::make_shared<ImageBrush>(CheckerBitmap(16, 16), options);
    CairoTestCanvas canvas;
    canvas.context.FillRectangle(Rect { 0, 0, 64, 64 }, brush);
    EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 0);
    EXPECT_EQ(canvas.context.GetCaches().tiles.Count(), 0u);
    // A Cairo context that enters an error state stays in it and ignores later drawing, so a
    // refused tile must not leave the canvas unusable.
    EXPECT_TRUE(canvas.Healthy());
}

TEST(CairoBrushes, ImageBrushOpacityScalesFillsAndStrokes)
{
    const auto bitmap = CheckerBitmap(16, 16);
    const std::shared_ptr<Brush> brush = std::make_shared<ImageBrush>(bitmap, ImageBrushOptions {}, BrushProperties { 0.5 });
    CairoTestCanvas canvas;
    canvas.context.FillRectangle(Rect { 0, 0, 32, 32 }, brush);
    // Half of 255 is 127.5, hence 128 with a small tolerance.
    EXPECT_NEAR(canvas.Alpha(4, 16), 128, 2);
    Pen pen;
    pen.Brush = brush;
    pen.Thickness = 4;
    canvas.context.DrawLine(Point { 40, 10 }, Point { 60, 10 }, pen);
    // The stroke spans rows 8 to 12, so row 10 is inside it. A stroke that ignored the opacity
    // would reach 255 and fail the upper bound.
    EXPECT_GT(canvas.Alpha(50, 10), 0);
    EXPECT_LT(canvas.Alpha(50, 10), 200);
    EXPECT_TRUE(canvas.Healthy());
}

TEST(CairoBrushes, ATileIsRenderedAgainWhenTheBrushBoxChanges)
{
    ImageBrushOptions options;
    options.tiling = TileMode::Tile;
    options.DestinationRect = MappedRect { Rect { 0, 0, 0.5, 0.5 }, BrushMappingMode::RelativeToBounds };
    const std::shared_ptr<Brush> brush = std::make_shared<ImageBrush>(CheckerBitmap(8, 8), options);
    CairoTestCanvas canvas;
    auto& tiles = canvas.context.GetCaches().tiles;
    canvas.context.FillRectangle(Rect { 0, 0, 32, 32 }, brush);
    const ImageTileEntry* first = tiles.Find(brush.get());
    ASSERT_NE(first, nullptr);
    // The rectangle is copied because the next fill may replace the entry that the pointer refers
    // to; the entry is looked up again afterwards.
    const Rect firstTile = first->tile;
    canvas.context.FillRectangle(Rect { 0, 0, 32.5, 32 }, brush);
    // Tiles are kept one per brush, unlike gradients, so a new box replaces the entry. Half of 32
    // gives a 16-unit tile and half of 32.5 gives 16.25, which is why the old tile cannot be
    // reused.
    ASSERT_EQ(tiles.Count(), 1u);
    EXPECT_NE(tiles.Find(brush.get())->tile, firstTile);
    EXPECT_EQ(tiles.Find(brush.get())->box, (Rect { 0, 0, 32.5, 32 }));
}

TEST(CairoImages, SamplingModesAreCheckedFirst)
{
    CairoTestCanvas canvas;
    try {
        // The bitmap and both rectangles are empty, so returning early because there is nothing to
        // draw would hide the bad mode.
        canvas.context.DrawImage(Bitmap {}, Rect {}, Rect {}, ImageSamplingMode(2));
        FAIL();
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Unsupported image sampling mode.");
    }
}

TEST(CairoImages, ScalingHalfAnImageNeverBlendsInTheOtherHalf)
{
    const auto bitmap = CheckerBitmap(8, 8);
    CairoTestCanvas canvas;
    // The red half is enlarged 16 times. Column 63 maps to about 3.97 in the source, where smooth
    // filtering would reach into blue column 4 unless sampling is confined to the source
    // rectangle.
    canvas.context.DrawBitmap(*bitmap, Rect { 0, 0, 4, 8 }, Rect { 0, 0, 64, 64 });
    for (int x = 0; x < 64; x += 3)
        EXPECT_EQ(canvas.At(x, 30).b, 0) << x;
    EXPECT_EQ(canvas.At(63, 30).r, 255);
}

TEST(CairoImages, BitmapImagesAreCachedByIdentityAndPurgedWhenTheBitmapGoes)
{
    CairoTestCanvas canvas;
    auto bitmap = CheckerBitmap(8, 8);
    canvas.context.DrawBitmap(*bitmap, Rect { 0, 0, 8, 8 }, Rect { 0, 0, 8, 8 });
    canvas.context.DrawImage(*bitmap, Rect { 0, 0, 8, 8 }, Rect { 8, 0, 8, 8 }, ImageSamplingMode::Nearest);
    // Two entry points and two sampling modes share one entry, so the cached image does not depend
    // on how it is sampled.
    EXPECT_EQ(canvas.context.GetCaches().bitmaps.Count(), 1u);
    // This drops the test's last reference. The cache must not keep the bitmap alive itself, or
    // the purge would find nothing expired.
    bitmap.reset();
    canvas.context.GetCaches().PurgeExpired();
    EXPECT_EQ(canvas.context.GetCaches().bitmaps.Count(), 0u);
    // The pixels drawn from it stay.
    EXPECT_EQ(canvas.At(2, 2).r, 255);
}

} // namespace
} // namespace Tovalin
