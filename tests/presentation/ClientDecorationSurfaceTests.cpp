/*
 * Tests the surface that draws a client-side window frame, from layout to pixels. The layout tests
 * check that the decoration insets are reserved around the child when measuring and arranging, and
 * that changed metrics make the measure invalid. The drawing tests render a surface onto a Cairo
 * canvas and sample single pixels, since rounding, clipping and the shadow show up nowhere else.
 * The pixel coordinates depend on the 100 × 100 size and the insets used by RenderedFrame.
 */
#include "tests/rendering/CairoTestCanvas.h"
#include "tovalin/presentation/ClientDecorationSurface.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace Tovalin {
namespace {

using Testing::CairoTestCanvas;

constexpr Color kWhite = Color::FromArgb(255, 255, 255, 255);
constexpr Color kRed = Color::FromArgb(255, 255, 0, 0);

// A child whose desired size is its padding: 20 × 10.
std::shared_ptr<Border> MakePaddedChild()
{
    // Padding adds up to 10 + 10 across and 5 + 5 down, which gives a known size without any
    // content.
    auto child = std::make_shared<Border>();
    child->SetPadding(Thickness { 10, 5, 10, 5 });
    return child;
}

// The child is offered the available size less the insets, never below zero: 100 - 4 = 96 and 100
// - 6 = 94, but 3 - 4 becomes 0. The desired size is the child's 20 × 10 plus the insets, 24 × 16,
// and is not cut down to the available size.
TEST(ClientDecorationSurface, ReservesItsInsetsAroundTheChild)
{
    struct Case {
        const char* name;
        bool withChild;
        Size available;
        Size expectedDesired;
        Size expectedChildConstraint;
    };
    // Insets (1, 2, 3, 4): 4 across and 6 down.
    const Case cases[] = {
        { "no child", false, { 100, 100 }, { 4, 6 }, {} },
        { "child", true, { 100, 100 }, { 24, 16 }, { 96, 94 } },
        { "less room than the insets", true, { 3, 3 }, { 24, 16 }, { 0, 0 } },
    };
    for (const Case& item : cases) {
        auto surface = std::make_shared<ClientDecorationSurface>();
        surface->SetBorderThickness(Thickness { 7 }); // the Border's own insets do not count
        surface->SetDecorationMetrics(0, Thickness { 1, 2, 3, 4 }, CornerRadius {});
        auto child = MakePaddedChild();
        if (item.withChild)
            surface->SetChild(child);
        surface->Measure(item.available);
        EXPECT_EQ(surface->GetDesiredSize(), item.expectedDesired) << item.name;
        if (item.withChild) {
            EXPECT_EQ(child->GetLastMeasureConstraint(), item.expectedChildConstraint) << item.name;
        }
    }
}

TEST(ClientDecorationSurface, ArrangesTheChildInsideTheInsets)
{
    auto surface = std::make_shared<ClientDecorationSurface>();
    surface->SetDecorationMetrics(0, Thickness { 1, 2, 3, 4 }, CornerRadius {});
    auto child = MakePaddedChild();
    surface->SetChild(child);
    surface->Measure(Size { 100, 100 });
    surface->Arrange(Rect { 0, 0, 60, 40 });
    // The slot starts at the left and top insets and loses both sides: 60 - 1 - 3 = 56 and 40 - 2
    // - 4 = 34.
    EXPECT_EQ(child->GetLastArrangeSlot(), (Rect { 1, 2, 56, 34 }));
    surface->Arrange(Rect { 0, 0, 3, 3 });
    // Too small a rectangle collapses the size to zero, but the offset stays at the insets.
    EXPECT_EQ(child->GetLastArrangeSlot(), (Rect { 1, 2, 0, 0 }));
}

TEST(ClientDecorationSurface, ChangedMetricsInvalidateMeasureAndEqualOnesDoNot)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::int32_t style;
        Thickness insets;
        CornerRadius radius;
        bool invalidates;
    };
    const Case cases[] = {
        { "same values", 1, Thickness { 4 }, CornerRadius { 6 }, false },
        { "style", 0, Thickness { 4 }, CornerRadius { 6 }, true },
        { "insets", 1, Thickness { 4, 4, 4, 5 }, CornerRadius { 6 }, true },
        { "corner radius", 1, Thickness { 4 }, CornerRadius { 6, 6, 6, 7 }, true },
        { "NaN never equals", 1, Thickness { nan }, CornerRadius { 6 }, true },
    };
    for (const Case& item : cases) {
        auto surface = std::make_shared<ClientDecorationSurface>();
        // Starting values that the cases are compared with. Each case but the first changes one of
        // them, down to a single side or corner.
        surface->SetDecorationMetrics(1, Thickness { 4 }, CornerRadius { 6 });
        surface->Measure(Size { 50, 50 });
        // The measure has to be valid first; otherwise the check below could not tell whether the
        // new metrics invalidated it.
        ASSERT_TRUE(surface->IsMeasureValid());
        surface->SetDecorationMetrics(item.style, item.insets, item.radius);
        EXPECT_EQ(!surface->IsMeasureValid(), item.invalidates) << item.name;
    }
}

// A 100 × 100 surface with 20-unit insets, a white background and a red
// child filling the inner rectangle (20, 20)-(80, 80), drawn on a real Cairo
// context.
struct RenderedFrame {
    // Draws in the constructor. The canvas has a member initialiser, so it exists before this body
    // runs, and it keeps the pixels after the local surface is gone.
    explicit RenderedFrame(std::int32_t style, double inset)
    {
        auto surface = std::make_shared<ClientDecorationSurface>();
        surface->SetBackground(kWhite);
        surface->SetDecorationMetrics(style, Thickness { inset }, CornerRadius { 12 });
        auto child = std::make_shared<Border>();
        child->SetBackground(kRed);
        surface->SetChild(child);
        // Layout has to precede Render, because the child's rectangle comes from measuring and
        // arranging.
        surface->Measure(Size { 100, 100 });
        surface->Arrange(Rect { 0, 0, 100, 100 });
        surface->Render(canvas.context);
    }

    CairoTestCanvas canvas { 100, 100 };
};

TEST(ClientDecorationSurface, ShadowedFrameDrawsABlackShadowAndRoundsTheContent)
{
    RenderedFrame frame(1, 20);
    auto& canvas = frame.canvas;
    ASSERT_TRUE(canvas.Healthy());

    // The child fills the middle of the inner rectangle.
    const auto centre = canvas.At(50, 50);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.a, 255);
    // Its corner is clipped away by the 12-unit radius; the background is
    // rounded the same way, so only the shadow shows there.
    const auto corner = canvas.At(21, 21);
    EXPECT_EQ(corner.r, 0);
    EXPECT_GT(corner.a, 0);
    EXPECT_LT(corner.a, 105);

    // The shadow is black, at most alpha 105, and falls 2 units lower than it
    // rises.
    const auto below = canvas.At(50, 83);
    EXPECT_EQ(below.r, 0);
    EXPECT_EQ(below.g, 0);
    EXPECT_EQ(below.b, 0);
    EXPECT_GT(below.a, 0);
    EXPECT_LE(below.a, 105);
    // Both rows are equally far from the inner rectangle: the pixel centres 83.5 and 16.5 are each
    // 3.5 units outside it. A darker lower pixel therefore means that the shadow is shifted
    // downwards.
    EXPECT_GT(canvas.Alpha(50, 83), canvas.Alpha(50, 16));
    // The shadow has to fade out before the edge of the surface, or it would be cut off there.
    EXPECT_EQ(canvas.Alpha(50, 99), 0);
    EXPECT_EQ(canvas.Alpha(0, 0), 0);
}

// A shadow and rounding need both style 1 and insets to draw in. Each case lacks one of the two,
// although the corner radius of 12 is set in both.
TEST(ClientDecorationSurface, UnshadowedFramesAreSquareAndCastNoShadow)
{
    struct Case {
        const char* name;
        std::int32_t style;
        double inset;
        int innerCorner;
    };
    const Case cases[] = {
        { "default style", 0, 20, 20 },
        { "alternative style without insets", 1, 0, 0 },
    };
    for (const Case& item : cases) {
        RenderedFrame frame(item.style, item.inset);
        auto& canvas = frame.canvas;
        // The content reaches into the corner: no rounding, no clip.
        EXPECT_EQ(canvas.At(item.innerCorner, item.innerCorner).r, 255) << item.name;
        EXPECT_EQ(canvas.At(item.innerCorner, item.innerCorner).a, 255) << item.name;
        // With insets, the strips above and below the inner rectangle must stay empty, so neither
        // a shadow nor the background reaches them. Without insets the content itself fills those
        // rows.
        if (item.inset > 0) {
            EXPECT_EQ(canvas.CountCovered(0, 0, 100, 19), 0) << item.name;
            EXPECT_EQ(canvas.CountCovered(0, 81, 100, 100), 0) << item.name;
        }
    }
}

} // namespace
} // namespace Tovalin
