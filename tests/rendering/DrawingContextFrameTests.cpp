/*
 * Checks how BeginRenderFrame prepares a frame and how EndRenderFrame restores the context, using
 * a context that records operations by name. Preparation moves to the frame's origin, clips to the
 * damage if the frame is partial, and clears. Ending must bring back the save count and edge mode
 * from before the frame.
 */
#include "tests/support/RecordingDrawingContext.h"
#include "tovalin/tree/PresentationFrames.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::RecordingDrawingContext;

PresentationRenderFrame PartialFrame(std::vector<Rect> damage)
{
    PresentationRenderFrame frame;
    frame.fullRedraw = false;
    frame.hasRetainedContent = true;
    // The bounds grow to enclose each rectangle; an empty list leaves them empty, which one case
    // below relies on.
    for (const Rect& rect : damage) {
        frame.damage.Add(rect);
        frame.redrawBounds = Rect::Union(frame.redrawBounds, rect);
    }
    return frame;
}

TEST(DrawingContextFrame, ClearsWhatTheFrameRedraws)
{
    struct Case {
        const char* name;
        PresentationRenderFrame frame;
        std::vector<std::string> setup;
        bool limited;
    };
    PresentationRenderFrame notRetained = PartialFrame({ { 0, 0, 10, 10 } });
    // The frame still asks for a partial redraw, but without earlier content to keep it must be
    // cleared in full.
    notRetained.hasRetainedContent = false;
    PresentationRenderFrame moved = PresentationRenderFrame {};
    moved.origin = Point { 5, 6 };
    // The clip has to come before Clear, or content outside the damage would be wiped. With empty
    // bounds nothing is pushed or cleared, yet the frame still counts as limited.
    const Case cases[] = {
        { "full redraw", PresentationRenderFrame {}, { "Clear" }, false },
        { "no retained content redraws fully", notRetained, { "Clear" }, false },
        { "origin translation", moved, { "PushTransform", "Clear" }, false },
        { "one damage rectangle", PartialFrame({ { 0, 0, 10, 10 } }), { "PushClip", "Clear" }, true },
        { "two damage rectangles", PartialFrame({ { 0, 0, 10, 10 }, { 50, 50, 5, 5 } }), { "PushClip", "Clear" }, true },
        { "empty redraw bounds", PartialFrame({}), {}, true },
    };
    for (const Case& c : cases) {
        RecordingDrawingContext context;
        context.BeginRenderFrame(c.frame);
        EXPECT_EQ(context.Names(), c.setup) << c.name;
        EXPECT_EQ(context.IsLimitedToDamage(), c.limited) << c.name;
        EXPECT_TRUE(context.IsInRenderFrame());
        context.EndRenderFrame();
        EXPECT_EQ(context.GetSaveCount(), 0) << c.name;
        EXPECT_FALSE(context.IsLimitedToDamage());
    }
}

TEST(DrawingContextFrame, OneDamageRectangleClipsToTheRedrawBoundsAndForgetsTheList)
{
    RecordingDrawingContext context;
    context.BeginRenderFrame(PartialFrame({ { 2, 3, 10, 10 } }));
    // A single rectangle equals the redraw bounds, so the clip alone describes the damage and no
    // list is kept.
    EXPECT_EQ(context.operations.front().Bounds, (Rect { 2, 3, 10, 10 }));
    EXPECT_TRUE(context.GetDamageRects().empty());
    context.EndRenderFrame();
}

TEST(DrawingContextFrame, EndUnwindsWhatAVisualLeftPushed)
{
    RecordingDrawingContext context;
    // This is the value that must return, whatever the frame sets in between.
    context.SetEdgeMode(0);
    context.BeginRenderFrame(PartialFrame({ { 0, 0, 10, 10 } }));
    context.SetEdgeMode(1);
    context.PushTransform(Matrix::Translation(1, 1));
    context.PushOpacity(0.5, Rect { 0, 0, 5, 5 });
    // The transform and the opacity layer are left open on purpose, so ending the frame has to pop
    // them.
    context.EndRenderFrame();
    EXPECT_EQ(context.GetSaveCount(), 0);
    EXPECT_EQ(context.GetEdgeMode(), 0);
}

TEST(DrawingContextFrame, RefusesNestingAndEndsAFrameWhoseSetupFailed)
{
    RecordingDrawingContext context;
    context.BeginRenderFrame(PresentationRenderFrame {});
    try {
        context.BeginRenderFrame(PresentationRenderFrame {});
        FAIL();
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "DrawingContext::BeginRenderFrame cannot be nested.");
    }
    // The refused call must leave the outer frame open, and this ends it so the context can be
    // used again.
    context.EndRenderFrame();

    PresentationRenderFrame moved;
    moved.origin = Point { 1, 1 };
    // The failure strikes at Clear, after the origin's transform has been pushed. That push must
    // be undone before the error reaches the caller.
    context.failAt = "Clear";
    EXPECT_THROW(context.BeginRenderFrame(moved), std::runtime_error);
    EXPECT_FALSE(context.IsInRenderFrame());
    EXPECT_EQ(context.GetSaveCount(), 0);
    // Beginning again would be refused as nesting if the failed frame were still marked as open.
    context.BeginRenderFrame(PresentationRenderFrame {});
    context.EndRenderFrame();
}

} // namespace
} // namespace Tovalin
