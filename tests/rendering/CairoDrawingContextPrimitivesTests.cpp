/*
 * Draws borders, shadows, lines, ellipses and geometries with CairoDrawingContext on a
 * CairoTestCanvas, then checks the pixels that come out. Each case works on a new transparent
 * canvas, so no ink carries over from an earlier case. Where a pixel count is expected, the shape
 * lies on whole pixel edges, which makes the count equal its area. The health checks matter
 * because a Cairo context that enters an error state stays in it and ignores later drawing.
 */
#include "tests/rendering/CairoTestCanvas.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathGeometryBuilder.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/tree/SolidColorBrush.h"
#include "tovalin/platform/Thickness.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tovalin {
namespace {

using Testing::CairoTestCanvas;
using Testing::Red;

Pen SolidPen(double thickness, Color color = Red)
{
    Pen pen;
    pen.Brush = SolidColorBrush::Create(color);
    pen.Thickness = thickness;
    return pen;
}

TEST(CairoDrawingContext, BordersPaintARingOrTheWholeRectangle)
{
    struct Case {
        const char* name;
        Thickness thickness;
        int covered;
        int insideAlpha;
    };
    // A 10 by 10 border 2 thick leaves a 6 by 6 hole, so 100 - 36 = 64 pixels are painted. With 6
    // on the left and 6 on the right the sides need 12 of the 10 available, no hole is left and
    // the centre is painted too.
    const Case cases[] = {
        { "two on every side", Thickness { 2 }, 100 - 36, 0 },
        { "sides meet", Thickness { 6, 0, 6, 0 }, 100, 255 },
        { "all negative", Thickness { -1 }, 0, 0 },
    };
    for (const Case& c : cases) {
        CairoTestCanvas canvas;
        canvas.context.DrawBorder(Rect { 10, 10, 10, 10 }, c.thickness, Red);
        EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), c.covered) << c.name;
        EXPECT_EQ(canvas.Alpha(15, 15), c.insideAlpha) << c.name;
    }
}

TEST(CairoDrawingContext, RoundedBorderInnerCornersLoseTheRadiusAThickSideEats)
{
    CairoTestCanvas canvas;
    // Left side 8 thick against radius 4: the inner top-left corner is square.
    canvas.context.DrawRoundedBorder(Rect { 10, 10, 40, 40 }, CornerRadius { 4 }, Thickness { 8, 1, 1, 1 }, Red);
    // The left side spans x 10 to 18, so pixel 17 is its last column and 18 the first inside. Row
    // 11 is the first below the 1-thick top, where a rounded inner corner would still leave ink at
    // 18. On the right the side starts at x 49, so ink at 48 can come only from a rounded inner
    // corner.
    EXPECT_EQ(canvas.Alpha(17, 11), 255);
    EXPECT_EQ(canvas.Alpha(18, 11), 0);
    // The right side is thin, so the inner top-right corner keeps a radius.
    EXPECT_GT(canvas.Alpha(48, 11), 0);
    EXPECT_EQ(canvas.Alpha(10, 10), 0); // outer corner is rounded
    EXPECT_TRUE(canvas.Healthy());
}

TEST(CairoDrawingContext, BoxShadowsSkipInsetTransparentAndCollapsedShadows)
{
    struct Case {
        const char* name;
        BoxShadow shadow;
    };
    // A spread of -10 takes 10 off each side of the 15 by 15 box, and 15 - 20 leaves a negative
    // size.
    const Case cases[] = {
        { "inset", BoxShadow { 0, 0, 4, 0, Red, true } },
        { "transparent", BoxShadow { 0, 0, 4, 0, Color::FromArgb(0, 255, 0, 0), false } },
        { "spread swallows it", BoxShadow { 0, 0, 0, -10, Red, false } },
    };
    for (const Case& c : cases) {
        CairoTestCanvas canvas;
        // Having nothing to paint still answers true, so a skipped shadow is not reported as a
        // failure.
        EXPECT_TRUE(canvas.context.DrawBoxShadow(Rect { 10, 10, 15, 15 }, CornerRadius {}, c.shadow)) << c.name;
        EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 0) << c.name;
    }
}

TEST(CairoDrawingContext, BoxShadowBlurSpreadsAboutThreeSigmasAndKeepsTheCentreSolid)
{
    CairoTestCanvas canvas(128, 128);
    // Blur 8: sigma 4, so the shadow fades out about 12 pixels beyond the edge.
    ASSERT_TRUE(canvas.context.DrawBoxShadow(
        Rect { 40, 40, 48, 48 }, CornerRadius {}, BoxShadow { 0, 0, 8, 0, Red, false }));
    // The centre is 24 pixels from the nearest edge, twice the reach of the blur, so it stays
    // fully opaque.
    EXPECT_EQ(canvas.Alpha(64, 64), 255);
    // The centre of pixel 40 lies half a pixel inside the edge. That is 0.125 sigma, where a
    // Gaussian edge has about 55% coverage, and 0.55 * 255 is about 140.
    EXPECT_NEAR(canvas.Alpha(40, 64), 140, 8); // just over half coverage at the edge
    EXPECT_GT(canvas.Alpha(33, 64), 0);
    EXPECT_EQ(canvas.Alpha(26, 64), 0);
    // The blur follows the transform: scaled twice, it reaches twice as far.
    CairoTestCanvas scaled(128, 128);
    // The box from 20 to 44 becomes 40 to 88 and the blur of 4 becomes 8 on the surface, so the
    // same pixels must give the same values as in the unscaled drawing.
    scaled.context.PushScale(2, 2);
    scaled.context.DrawBoxShadow(Rect { 20, 20, 24, 24 }, CornerRadius {}, BoxShadow { 0, 0, 4, 0, Red, false });
    scaled.context.PopScale();
    EXPECT_NEAR(scaled.Alpha(40, 64), 140, 8);
    EXPECT_GT(scaled.Alpha(33, 64), 0);
    EXPECT_EQ(scaled.Alpha(26, 64), 0);
}

TEST(CairoDrawingContext, StrokesFollowCapsDashesAndThickness)
{
    struct Case {
        const char* name;
        Pen pen;
        int covered;
    };
    Pen square = SolidPen(4);
    // Setting the start cap alone lengthens both ends: half the thickness, 2, is added twice,
    // which gives 40 + 2 + 2 = 44.
    square.StartLineCap = PenLineCap::Square;
    Pen dashed = SolidPen(2);
    // Dash entries are plain lengths, not multiples of the thickness. Over 40 units, 4 on and 4
    // off gives five dashes, or 20 covered columns; scaled by the thickness of 2 they would cover
    // 24.
    dashed.DashArray = { 4, 4 };
    Pen oneEntry = SolidPen(2);
    // Cairo itself would read a single entry as 5 on and 5 off, so the context has to leave such
    // an array out to get a solid line.
    oneEntry.DashArray = { 5 };
    Pen negative = SolidPen(2);
    // Cairo puts a context into an error state when it is given a negative dash or dashes that are
    // all zero. Both arrays must therefore be dealt with before they reach it, which the health
    // check in the loop confirms.
    negative.DashArray = { 3, -1 };
    Pen zeros = SolidPen(2);
    zeros.DashArray = { 0, 0 };
    const Case cases[] = {
        { "flat caps", SolidPen(4), 40 * 4 },
        { "square caps", square, 44 * 4 },
        { "thickness zero", SolidPen(0), 0 },
        { "dashed", dashed, 20 * 2 },
        { "one dash entry draws solid", oneEntry, 40 * 2 },
        { "negative dash draws nothing", negative, 0 },
        { "all-zero dashes draw solid", zeros, 40 * 2 },
    };
    for (const Case& c : cases) {
        CairoTestCanvas canvas;
        canvas.context.DrawLine(Point { 10, 20 }, Point { 50, 20 }, c.pen);
        EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), c.covered) << c.name;
        EXPECT_TRUE(canvas.Healthy()) << c.name;
    }
}

TEST(CairoDrawingContext, OddDashArraysRepeatOnce)
{
    CairoTestCanvas canvas;
    Pen pen = SolidPen(2);
    // The entries add up to 7, and because their number is odd, on and off swap in the second
    // pass. The whole cycle is thus 14 long, the length of the line.
    pen.DashArray = { 4, 2, 1 };
    canvas.context.DrawLine(Point { 0, 10 }, Point { 14, 10 }, pen);
    // 4 on, 2 off, 1 on, 4 off, 2 on, 1 off.
    const int expected[] = { 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0 };
    for (int x = 0; x < 14; ++x)
        EXPECT_EQ(canvas.Alpha(x, 10) > 0, expected[x] == 1) << x;
}

TEST(CairoDrawingContext, EdgeModeSwitchesAntialiasingOff)
{
    CairoTestCanvas canvas;
    canvas.context.SetEdgeMode(1);
    // Bounds at 5.3 cut through pixels, so antialiasing would leave partial alpha along the
    // outline. The ellipse ends at 35.3, inside the 40 by 40 area that is scanned.
    canvas.context.FillEllipse(Rect { 5.3, 5.3, 30, 30 }, Red);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int alpha = canvas.Alpha(x, y);
            ASSERT_TRUE(alpha == 0 || alpha == 255);
        }
    }
}

TEST(CairoDrawingContext, PolylinesOfOnePointWithRoundCapsDrawADot)
{
    CairoTestCanvas canvas;
    const Point point { 20, 20 };
    const PathView dot(&point, 1);
    Pen pen = SolidPen(6);
    pen.StartLineCap = PenLineCap::Round;
    // A single point has no length to stroke, so the ink comes from the round cap alone: a dot of
    // radius 3, which stops well short of x 30.
    canvas.context.StrokeGeometry(dot, Matrix::Identity(), pen);
    EXPECT_EQ(canvas.Alpha(20, 20), 255);
    EXPECT_EQ(canvas.Alpha(30, 20), 0);
}

TEST(CairoDrawingContext, PathGeometriesAreConvertedOnceAndFillByTheirRule)
{
    const auto star = [](FillRule rule) {
        // The five lines cross each other and go round the middle twice. Even-odd therefore leaves
        // a hole at (32, 34), while non-zero fills it.
        return PathGeometry::ParseSvg("M 32 2 L 50 60 L 2 22 L 62 22 L 14 60 Z", std::nullopt, rule);
    };
    const auto brush = std::static_pointer_cast<Brush>(SolidColorBrush::Create(Red));
    CairoTestCanvas evenOdd;
    const PathGeometry evenOddStar = star(FillRule::EvenOdd);
    evenOdd.context.FillGeometry(evenOddStar, Matrix::Identity(), brush);
    EXPECT_EQ(evenOdd.Alpha(32, 34), 0);
    CairoTestCanvas nonZero;
    const PathGeometry nonZeroStar = star(FillRule::NonZero);
    nonZero.context.FillGeometry(nonZeroStar, Matrix::Identity(), brush);
    // The same geometry object is filled a second time, so the path converted by the first fill
    // must be found again and the cache must still hold one entry.
    nonZero.context.FillGeometry(nonZeroStar, Matrix::Translation(0, 0), brush);
    EXPECT_EQ(nonZero.Alpha(32, 34), 255);
    EXPECT_EQ(nonZero.context.GetCaches().paths.Count(), 1u);

    const PathGeometry empty;
    CairoTestCanvas nothing;
    nothing.context.FillGeometry(empty, Matrix::Identity(), brush);
    EXPECT_EQ(nothing.CountCovered(0, 0, 64, 64), 0);
}

TEST(CairoDrawingContext, GeometryMatricesTransformThePathAndAreRefusedWhenUnusable)
{
    const RectangleGeometry square(Rect { 0, 0, 10, 10 });
    const auto brush = std::static_pointer_cast<Brush>(SolidColorBrush::Create(Red));
    CairoTestCanvas canvas;
    // The matrix doubles the square and moves it by 5, giving 20 by 20 = 400 pixels.
    canvas.context.FillGeometry(square, Matrix { 2, 0, 0, 2, 5, 5 }, brush);
    EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 400);
    // Neither the singular matrix nor the NaN offset may add ink or reach Cairo, which would latch
    // an invalid matrix as an error. The count therefore stays at the 400 of the first fill.
    canvas.context.FillGeometry(square, Matrix::Scale(0, 0), brush);
    canvas.context.FillGeometry(square, Matrix { 1, 0, 0, 1, std::nan(""), 0 }, brush);
    EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 400);
    EXPECT_TRUE(canvas.Healthy());
}

} // namespace
} // namespace Tovalin
