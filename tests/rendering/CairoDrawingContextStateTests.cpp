/*
 * Exercises the state stack of CairoDrawingContext: transforms, clips, opacity layers, save counts
 * and clearing. The usual course is to push a state, fill a rectangle, pop, and then read pixels
 * from the canvas. An opacity layer has to be popped or unwound before the read, since its content
 * reaches the surface only then. Pushes that are refused are checked through the save count,
 * because a refused push must not be popped.
 */
#include "tests/rendering/CairoTestCanvas.h"
#include "tovalin/rendering/Geometry.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/platform/CornerRadius.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tovalin {
namespace {

using Testing::Blue;
using Testing::CairoTestCanvas;
using Testing::Red;

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

TEST(CairoDrawingContext, SaveCountFollowsPushesAndRestoreUnwindsLayersToo)
{
    CairoTestCanvas canvas;
    auto& context = canvas.context;
    // An attached context starts at 1, so the three pushes below bring it to 4. A detached one
    // reports 0.
    EXPECT_EQ(context.GetSaveCount(), 1);
    context.PushTranslate(2, 2);
    context.PushOpacity(0.5, Rect { 0, 0, 64, 64 });
    context.PushClipAxisAlignedRect(Rect { 0, 0, 20, 20 });
    EXPECT_EQ(context.GetSaveCount(), 4);
    // The translation by 2 moves this fill to 2 through 12 on the surface, which is why pixel 1
    // stays clear and pixel 5 is painted.
    context.FillRectangle(Rect { 0, 0, 10, 10 }, Red);
    context.RestoreToCount(1);
    EXPECT_EQ(context.GetSaveCount(), 1);
    // The layer was painted back with its alpha when it was unwound.
    EXPECT_NEAR(canvas.Alpha(5, 5), 128, 2);
    EXPECT_EQ(canvas.Alpha(1, 1), 0);
    // A target below the base level is held at 1, so the state that belongs to the attached
    // context is not popped.
    context.RestoreToCount(0);
    EXPECT_EQ(context.GetSaveCount(), 1);
    EXPECT_TRUE(canvas.Healthy());

    Rendering::Cairo::CairoDrawingContext detached;
    EXPECT_EQ(detached.GetSaveCount(), 0);
    // With no Cairo context attached there is nothing to restore, and the call must simply return.
    detached.RestoreToCount(3);
}

TEST(CairoDrawingContext, UnusableTransformsDrawNothingAndLeaveCairoWorking)
{
    struct Case {
        const char* name;
        Matrix transform;
    };
    const Case cases[] = {
        { "NaN scale", Matrix::Scale(Nan, 1) },
        { "infinite translation", Matrix::Translation(kInfinity, 0) },
        { "NaN in a full matrix", Matrix { 1, 0, Nan, 1, 0, 0 } },
        { "singular scale", Matrix::Scale(0, 1) },
    };
    for (const Case& c : cases) {
        CairoTestCanvas canvas;
        // An unusable transform still takes a place on the stack, so the caller's PopTransform
        // stays balanced and the count returns to 1.
        canvas.context.PushTransform(c.transform);
        canvas.context.FillRectangle(Rect { 0, 0, 64, 64 }, Red);
        canvas.context.PopTransform();
        EXPECT_TRUE(canvas.Healthy()) << c.name;
        EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 0) << c.name;
        // Errors stick to a Cairo context, so this second fill would vanish if the bad matrix had
        // ever been handed to it.
        canvas.context.FillRectangle(Rect { 0, 0, 4, 4 }, Red);
        EXPECT_EQ(canvas.Alpha(1, 1), 255) << c.name;
        EXPECT_EQ(canvas.context.GetSaveCount(), 1) << c.name;
    }
    CairoTestCanvas scaled;
    // Scale and translate pushes must withstand NaN in the same way, including when they are
    // nested and popped in reverse order.
    scaled.context.PushScale(Nan, 2);
    scaled.context.PushTranslate(1, Nan);
    scaled.context.PopTransform();
    scaled.context.PopScale();
    EXPECT_TRUE(scaled.Healthy());
}

TEST(CairoDrawingContext, ClipRectsClipToTheirUnionAndSkipEmptyOnes)
{
    CairoTestCanvas canvas;
    // A zero width and a negative height both count as empty. With no usable rectangle the push
    // answers false and leaves the count at 1, so no PopClip is owed.
    const Rect none[] = { { 0, 0, 0, 5 }, { 0, 0, 5, -1 } };
    EXPECT_FALSE(canvas.context.PushClipRect(none, 2));
    EXPECT_FALSE(canvas.context.PushClipRect(nullptr, 0));
    EXPECT_EQ(canvas.context.GetSaveCount(), 1);

    const Rect two[] = { { 0, 0, 10, 10 }, { 5, 5, 10, 10 } };
    ASSERT_TRUE(canvas.context.PushClipRect(two, 2));
    canvas.context.FillRectangle(Rect { 0, 0, 64, 64 }, Red);
    canvas.context.PopClip();
    // The two squares share a 5 by 5 corner, which is counted once: 200 - 25 = 175.
    EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 100 + 100 - 25);
}

TEST(CairoDrawingContext, RoundedClipsAntialiasOnlyWithRadii)
{
    CairoTestCanvas square;
    // The edges at 10.5 and 30.5 halve a pixel column each, so an antialiased clip would show
    // partial alpha there. The scan from 8 to 33 crosses both.
    square.context.PushClipRoundedRect(Rect { 10.5, 10.5, 20, 20 }, CornerRadius {});
    square.context.FillRectangle(Rect { 0, 0, 64, 64 }, Red);
    square.context.PopClip();
    for (int x = 8; x < 34; ++x) {
        const int alpha = square.Alpha(x, 20);
        EXPECT_TRUE(alpha == 0 || alpha == 255) << x;
    }

    CairoTestCanvas rounded;
    rounded.context.PushClipRoundedRect(Rect { 10, 10, 40, 40 }, CornerRadius { 12 });
    rounded.context.FillRectangle(Rect { 0, 0, 64, 64 }, Red);
    rounded.context.PopClip();
    EXPECT_EQ(rounded.Alpha(11, 11), 0);
    EXPECT_EQ(rounded.Alpha(30, 30), 255);
    int partial = 0;
    // The corner arc is centred at (22, 22) with radius 12 and crosses the diagonal near 13.5, so
    // this walk passes through its soft edge.
    for (int i = 10; i < 20; ++i) {
        const int alpha = rounded.Alpha(i, i);
        partial += alpha > 0 && alpha < 255 ? 1 : 0;
    }
    EXPECT_GT(partial, 0);
}

TEST(CairoDrawingContext, GeometryClipsRefuseBadMatricesAndEmptyPathsClipEverything)
{
    CairoTestCanvas canvas;
    const RectangleGeometry square(Rect { 0, 0, 10, 10 });
    // A NaN entry and an offset of 1e300 are both refused without pushing anything, so no pop
    // follows.
    EXPECT_FALSE(canvas.context.PushClipGeometry(square, Matrix { Nan, 0, 0, 1, 0, 0 }));
    EXPECT_FALSE(canvas.context.PushClipGeometry(square, Matrix { 1, 0, 0, 1, 1e300, 0 }));
    EXPECT_EQ(canvas.context.GetSaveCount(), 1);

    const PathGeometry empty;
    // An empty path, unlike a bad matrix, is a valid clip with no area. The push succeeds, hides
    // the fill and must be popped.
    ASSERT_TRUE(canvas.context.PushClipGeometry(empty, Matrix::Identity()));
    canvas.context.FillRectangle(Rect { 0, 0, 64, 64 }, Red);
    canvas.context.PopClip();
    EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 0);

    // The square becomes 20 by 20 starting at 4, so 24 is the first pixel outside. The full 400
    // pixels also show that the empty clip is gone.
    ASSERT_TRUE(canvas.context.PushClipGeometry(square, Matrix { 2, 0, 0, 2, 4, 4 }));
    canvas.context.FillRectangle(Rect { 0, 0, 64, 64 }, Blue);
    canvas.context.PopClip();
    EXPECT_EQ(canvas.CountCovered(0, 0, 64, 64), 400);
    EXPECT_EQ(canvas.Alpha(4, 4), 255);
    EXPECT_EQ(canvas.Alpha(24, 24), 0);
}

TEST(CairoDrawingContext, OpacityLayersClampAndBound)
{
    struct Case {
        double opacity;
        Rect bounds;
        int expectedAlpha;
    };
    // Opacity is clamped to the range 0 to 1, and NaN counts as 0. Infinite or empty bounds leave
    // the layer unlimited, so 0.5 * 255 gives about 128 and 0.25 * 255 about 64.
    const Case cases[] = {
        { 1.7, Rect { 0, 0, 64, 64 }, 255 },
        { 0.5, Rect { 0, 0, kInfinity, 64 }, 128 },
        { 0.25, Rect {}, 64 },
        { -3.0, Rect { 0, 0, 64, 64 }, 0 },
        { Nan, Rect { 0, 0, 64, 64 }, 0 },
    };
    for (const Case& c : cases) {
        CairoTestCanvas canvas;
        canvas.context.PushOpacity(c.opacity, c.bounds);
        canvas.context.FillRectangle(Rect { 0, 0, 32, 32 }, Red);
        canvas.context.PopOpacity();
        EXPECT_NEAR(canvas.Alpha(10, 10), c.expectedAlpha, 1) << c.opacity;
    }

    CairoTestCanvas bounded;
    // Finite bounds cut the layer off: pixel 20 lies within the fill but outside the 8 by 8 layer.
    bounded.context.PushOpacity(0.5, Rect { 0, 0, 8, 8 });
    bounded.context.FillRectangle(Rect { 0, 0, 32, 32 }, Red);
    bounded.context.PopOpacity();
    EXPECT_GT(bounded.Alpha(4, 4), 0);
    EXPECT_EQ(bounded.Alpha(20, 20), 0);
}

TEST(CairoDrawingContext, ClearReplacesPixelsInsideTheClip)
{
    CairoTestCanvas canvas;
    canvas.context.FillRectangle(Rect { 0, 0, 64, 64 }, Red);
    canvas.context.PushClipAxisAlignedRect(Rect { 0, 0, 10, 10 });
    // Clear has to replace pixels, since blending a transparent colour over the red would leave it
    // red.
    canvas.context.Clear(Color {});
    canvas.context.PopClip();
    EXPECT_EQ(canvas.Alpha(5, 5), 0);
    EXPECT_EQ(canvas.Alpha(20, 20), 255);
}

} // namespace
} // namespace Tovalin
