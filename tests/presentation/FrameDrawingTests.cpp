/*
 * Checks how a prepared frame is drawn and how the begin and end of a render frame behave when a
 * step fails. A recording context captures the drawing operations by name, and a counting host
 * shows whether the frame's transaction was committed or aborted. The fixture prepares a frame,
 * DrawPresentationFrame draws the root and hands the transaction to the caller, and after a
 * failure it stays with the prepared frame. The later tests drive the context directly, without a
 * root or a transaction, to look at unwinding alone.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/tree/VisualLayoutTestSupport.h"
#include "tovalin/presentation/FrameDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::MakeProbe;
using Testing::RecordingDrawingContext;

// Counts both outcomes separately, so a test can tell a single commit from a commit followed by an
// abort.
class CountingTransactionHost final : public PresentationTransactionHost {
public:
    int commits = 0;
    int aborts = 0;
    void Commit() override { ++commits; }
    void Abort() override { ++aborts; }
};

struct FrameDrawingFixture {
    // Declared before root, which is attached to it by address, so it is destroyed after root.
    Testing::RecordingVisualRoot visualRoot;
    std::shared_ptr<Testing::ProbeVisual> root = MakeProbe("root");
    RecordingDrawingContext context;
    // Optional so that a test can destroy the host while a prepared frame still refers to it.
    std::optional<CountingTransactionHost> host { std::in_place };

    FrameDrawingFixture()
    {
        root->AttachToVisualRoot(&visualRoot);
        root->Arrange(Rect { 0, 0, 100, 50 });
    }

    // Pixel rectangles are in device units, the redraw bounds in layout units. At scale 2 the
    // bounds 5, 5, 20, 20 match the pixel rectangle 10, 10, 40, 40. The partial bounds are fixed
    // and do not follow other rectangles passed in.
    PreparedPresentationFrame Prepare(bool full, std::vector<PixelRect> pixelRects = {}, double scale = 2.0)
    {
        FrameDamage damage;
        damage.full = full ? 1 : 0;
        for (const PixelRect& rect : pixelRects)
            damage.rects.Add(rect);
        PresentationRenderFrame frame;
        frame.scaleX = scale;
        frame.scaleY = scale;
        frame.fullRedraw = full;
        frame.hasRetainedContent = true;
        frame.redrawBounds = full ? Rect { 0, 0, 100, 50 } : Rect { 5, 5, 20, 20 };
        return PreparedPresentationFrame(damage, frame, *host);
    }

    // Matches whole operation names, so "Draw root" does not count "DrawBorder".
    long Count(const std::string& name) const
    {
        const auto names = context.Names();
        return std::count(names.begin(), names.end(), name);
    }
};

TEST(FrameDrawing, DrawsTheRootInsideTheFrameAtItsScaleAndHandsOverTheTransaction)
{
    FrameDrawingFixture fixture;
    PreparedPresentationFrame prepared = fixture.Prepare(false, { { 10, 10, 40, 40 } });

    PresentationTransaction transaction = DrawPresentationFrame(fixture.context, prepared, *fixture.root, false);
    const auto names = fixture.context.Names();
    ASSERT_FALSE(names.empty());
    // The scale has to enclose everything else, so its push and pop are the first and last
    // operations.
    EXPECT_EQ(names.front(), "PushScale");
    EXPECT_EQ(names.back(), "PopScale");
    EXPECT_EQ(fixture.Count("Draw root"), 1);
    EXPECT_EQ(fixture.Count("DrawBorder"), 0);
    EXPECT_FALSE(fixture.context.IsInRenderFrame());
    // The transaction has moved into the returned object. The prepared frame holds nothing more,
    // so it cannot abort what the caller commits below.
    EXPECT_FALSE(prepared.IsLive());

    ASSERT_TRUE(transaction.IsLive());
    EXPECT_EQ(transaction.damage.rects.Count(), 1U);
    transaction.Commit();
    EXPECT_EQ(fixture.host->commits, 1);
    EXPECT_EQ(fixture.host->aborts, 0);
}

TEST(FrameDrawing, AFrameWhoseHostIsGoneDrawsNothing)
{
    FrameDrawingFixture fixture;
    PreparedPresentationFrame prepared = fixture.Prepare(true);
    // The host disappears between preparing and drawing. Even with the outline requested, not a
    // single operation may be recorded.
    fixture.host.reset();

    PresentationTransaction transaction = DrawPresentationFrame(fixture.context, prepared, *fixture.root, true);
    EXPECT_FALSE(transaction.IsLive());
    EXPECT_TRUE(fixture.context.operations.empty());
}

TEST(FrameDrawing, AFailureWhileDrawingStillEndsTheFrameAndPopsTheScale)
{
    FrameDrawingFixture fixture;
    PreparedPresentationFrame prepared = fixture.Prepare(false, { { 10, 10, 40, 40 } });
    // Throws from the middle of the drawing, when the scale is pushed and the frame has begun, so
    // both have to be undone on the way out.
    fixture.root->render = [](Testing::ProbeVisual&, DrawingContext&) { throw std::runtime_error("drawing failed"); };

    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>(
                  [&] { DrawPresentationFrame(fixture.context, prepared, *fixture.root, false); }),
        "drawing failed");
    EXPECT_FALSE(fixture.context.IsInRenderFrame());
    EXPECT_EQ(fixture.context.Names().back(), "PopScale");
    EXPECT_EQ(fixture.context.GetSaveCount(), 0);
    // The prepared frame still holds the transaction; dropping it aborts.
    EXPECT_TRUE(prepared.IsLive());
    // Assigning an empty frame releases the old transaction, and without a commit that counts as
    // an abort.
    prepared = PreparedPresentationFrame {};
    EXPECT_EQ(fixture.host->aborts, 1);
    // The context is usable for the next frame.
    fixture.root->render = nullptr;
    PreparedPresentationFrame next = fixture.Prepare(true);
    EXPECT_TRUE(DrawPresentationFrame(fixture.context, next, *fixture.root, false).IsLive());
}

TEST(FrameDrawing, TheDamageOutlineShowsUpdateBoundsAndEachPixelRectangleOfAPartialFrame)
{
    struct Case {
        const char* name;
        bool full;
        std::vector<PixelRect> pixelRects;
        // One border for the update bounds plus one for each pixel rectangle: 1 + 2 = 3 for the
        // partial case and 1 + 0 = 1 for the full frame. The root draws no border of its own.
        long bordersExpected;
    };
    const std::vector<Case> cases = {
        { "partial with two rectangles", false, { { 10, 10, 10, 10 }, { 60, 60, 10, 10 } }, 3 },
        { "a full frame outlines only its bounds", true, {}, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameDrawingFixture fixture;
        PreparedPresentationFrame prepared = fixture.Prepare(c.full, c.pixelRects);
        DrawPresentationFrame(fixture.context, prepared, *fixture.root, true);
        EXPECT_EQ(fixture.Count("DrawBorder"), c.bordersExpected);
    }
}

// The comparison is exact, with no trimming and no folding of case. "NO" and "0" switch the
// outline off, while "No" and " 0" leave it on. A missing or empty value also means off.
TEST(FrameDrawing, OnlyTheListedSpellingsSwitchTheDamageOutlineOff)
{
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {
        { nullptr, false }, { "", false }, { "0", false }, { "false", false }, { "FALSE", false },
        { "off", false }, { "OFF", false }, { "no", false }, { "NO", false },
        { "No", true }, { "False", true }, { "1", true }, { "yes", true }, { " 0", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "<missing>");
        EXPECT_EQ(IsDamageDebugValueOn(c.value), c.on);
    }
    // With 0 as the second argument, the result follows the first.
    EXPECT_TRUE(IsDamageDebugOn(1, 0));
    EXPECT_FALSE(IsDamageDebugOn(0, 0));
}

} // namespace
} // namespace Tovalin

namespace Tovalin {
namespace {

// A partial frame whose damage clip is pushed, so its end has steps to unwind.
PresentationRenderFrame ClippedRenderFrame()
{
    PresentationRenderFrame frame;
    frame.fullRedraw = false;
    frame.hasRetainedContent = true;
    frame.redrawBounds = Rect { 5, 5, 20, 20 };
    frame.damage.Add(frame.redrawBounds);
    return frame;
}

TEST(RenderFrameBracket, AFailingUnwindStepDoesNotSkipTheLaterOnes)
{
    RecordingDrawingContext context;
    context.BeginRenderFrame(ClippedRenderFrame());
    context.PushOpacity(0.5, Rect { 0, 0, 10, 10 }); // left unbalanced by the drawing
    // Makes the context throw when the damage clip is popped, which happens while the frame is
    // ending and not during the drawing.
    context.failAt = "PopClip";

    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { context.EndRenderFrame(); }), "drawing failed");
    EXPECT_FALSE(context.IsInRenderFrame());
    // Zero shows that the leftover opacity was popped as well, although popping the clip failed.
    EXPECT_EQ(context.GetSaveCount(), 0);
    // Ending again does nothing; a new frame can begin.
    context.EndRenderFrame();
    // This frame stays open, which is what makes the next begin a nested one.
    EXPECT_NO_THROW(context.BeginRenderFrame(ClippedRenderFrame()));
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] { context.BeginRenderFrame(ClippedRenderFrame()); }),
        "DrawingContext::BeginRenderFrame cannot be nested.");
}

// The guarded end does not throw. It puts its failure into the holder if that is empty and
// otherwise keeps what is there, so an earlier drawing error is not hidden by one from the
// cleanup.
TEST(RenderFrameBracket, TheGuardedEndKeepsOnlyTheFirstFailure)
{
    for (const bool holderEmpty : { true, false }) {
        SCOPED_TRACE(holderEmpty ? "empty holder" : "holder already set");
        RecordingDrawingContext context;
        context.BeginRenderFrame(ClippedRenderFrame());
        context.failAt = "PopClip";
        std::exception_ptr failure;
        if (!holderEmpty)
            failure = std::make_exception_ptr(std::logic_error("first"));

        context.EndRenderFrameGuarded(failure);
        EXPECT_FALSE(context.IsInRenderFrame());
        // Has to stop the test here, because rethrowing a null exception pointer is undefined.
        ASSERT_TRUE(failure);
        // No exception type is given, since the holder contains a runtime_error in one round and a
        // logic_error in the other.
        EXPECT_EQ(Testing::ExceptionMessageOf([&] { std::rethrow_exception(failure); }),
            holderEmpty ? "drawing failed" : "first");
    }
}

} // namespace
} // namespace Tovalin
