/*
 * Checks how RenderManager collects dirty visuals and turns them into a frame plan that is either
 * full or a set of damage rectangles. Tests report visuals with AddDirtyVisual, then call
 * BeginFrame, which takes what was collected and returns the plan; EndFrame or AbortFrame has to
 * follow before the next frame can begin. The fixture first gets past the initial frame, which is
 * always full and would hide the tracking. The expected rectangles show each damaged area grown by
 * 2 on every side and clipped to the root.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/tree/VisualLayoutTestSupport.h"
#include "tovalin/presentation/RenderManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tovalin {
namespace {

using Testing::MakeProbe;
using Testing::ProbeVisual;

const Rect RenderRoot { 0, 0, 1000, 1000 };

// A 1000 x 1000 root and a manager past its first (full) frame, so that
// visuals are tracked one by one.
struct RenderManagerFixture {
    // Declared before root, so that it is destroyed after the visual attached to it.
    Testing::RecordingVisualRoot visualRoot;
    std::shared_ptr<ProbeVisual> root = MakeProbe("root");
    // Not handed to the visual root, so the tests report dirty visuals to it themselves.
    RenderManager manager;

    RenderManagerFixture()
    {
        root->AttachToVisualRoot(&visualRoot);
        root->Arrange(RenderRoot);
        SettleFirstFrame();
    }

    // The frame must also be ended here, because a BeginFrame while another is in progress throws.
    void SettleFirstFrame()
    {
        const RenderFramePlan first = manager.BeginFrame(false, RenderRoot);
        EXPECT_TRUE(first.full);
        manager.EndFrame();
    }

    // Adds to the root when no parent is given. The slot is relative to the parent, and the new
    // child is not reported as dirty.
    std::shared_ptr<ProbeVisual> AddChild(const Rect& slot, ProbeVisual* parent = nullptr)
    {
        auto child = MakeProbe("child");
        (parent != nullptr ? *parent : *root).AddVisualChild(child);
        child->Arrange(slot);
        return child;
    }

    // Copies the tracked pointers in their order, so a test can compare them with a plain vector.
    std::vector<Visual*> Dirty() const
    {
        const auto dirty = manager.GetDirtyVisuals();
        return { dirty.begin(), dirty.end() };
    }
};

TEST(RenderManager, KeepsOnlyTheTopMostDirtyVisualOfEachSubtree)
{
    RenderManagerFixture fixture;
    auto parent = fixture.AddChild({ 0, 0, 100, 100 });
    auto first = fixture.AddChild({ 0, 0, 10, 10 }, parent.get());
    auto second = fixture.AddChild({ 20, 0, 10, 10 }, parent.get());
    auto other = fixture.AddChild({ 500, 500, 10, 10 });

    fixture.manager.AddDirtyVisual(*first);
    fixture.manager.AddDirtyVisual(*other);
    fixture.manager.AddDirtyVisual(*second);
    EXPECT_EQ(fixture.Dirty(), (std::vector<Visual*> { first.get(), other.get(), second.get() }));

    // The parent replaces both children and keeps the unrelated visual's place.
    fixture.manager.AddDirtyVisual(*parent);
    EXPECT_EQ(fixture.Dirty(), (std::vector<Visual*> { other.get(), parent.get() }));
    // Its parent is already dirty and covers it, so the list stays as it was.
    fixture.manager.AddDirtyVisual(*first);
    EXPECT_EQ(fixture.Dirty(), (std::vector<Visual*> { other.get(), parent.get() }));
}

// The limit itself still fits: 128 visuals are tracked at a limit of 128, and the 129th drops the
// whole list and makes the next frame full. A limit of 0 means no limit, as the row with 300
// visuals shows.
TEST(RenderManager, TracksUpToTheLimitAndGivesUpOnTheVisualBeyondIt)
{
    struct Case {
        std::int64_t limit;
        int visuals;
        bool fullExpected;
    };
    const Case cases[] = {
        { 128, 128, false },
        { 128, 129, true },
        { 1, 1, false },
        { 1, 2, true },
        { 0, 300, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", visuals " << c.visuals);
        RenderManagerFixture fixture;
        fixture.manager.SetLimits(c.limit, 32, 0.75);
        std::vector<std::shared_ptr<ProbeVisual>> children;
        for (int i = 0; i < c.visuals; ++i) {
            // Places the 4 x 4 visuals 30 apart in rows of 30. The last of 300 lands at (870,
            // 270), so none overlap and the corner at (990, 990) stays free for the extra visual
            // below.
            children.push_back(fixture.AddChild({ double(i % 30) * 30, double(i / 30) * 30, 4, 4 }));
            fixture.manager.AddDirtyVisual(*children.back());
        }
        EXPECT_EQ(fixture.manager.IsFullFramePending(), c.fullExpected);
        EXPECT_EQ(fixture.Dirty().size(), c.fullExpected ? 0U : std::size_t(c.visuals));
        if (c.fullExpected) {
            // Once full, nothing more is tracked until the frame is taken.
            fixture.manager.AddDirtyVisual(*fixture.AddChild({ 990, 990, 4, 4 }));
            EXPECT_TRUE(fixture.Dirty().empty());
        }
        EXPECT_EQ(fixture.manager.BeginFrame(false, RenderRoot).full, c.fullExpected);
    }
}

// Each slot grows by 2 on every side: { 20, 30, 10, 10 } becomes { 18, 28, 14, 14 }. The bounds
// are the union of both, from 18 to 242 across and from 28 to 322 down, which gives 224 x 294.
// BeginFrame also empties the dirty list, so visuals reported later belong to the next frame.
TEST(RenderManager, APartialFrameDamagesTheGrownBoundsOfEachDirtyVisual)
{
    RenderManagerFixture fixture;
    auto a = fixture.AddChild({ 20, 30, 10, 10 });
    auto b = fixture.AddChild({ 200, 300, 40, 20 });
    fixture.manager.AddDirtyVisual(*a);
    fixture.manager.AddDirtyVisual(*b);

    const RenderFramePlan plan = fixture.manager.BeginFrame(false, RenderRoot);
    EXPECT_FALSE(plan.full);
    const std::vector<Rect> damage(plan.damage.Rects().begin(), plan.damage.Rects().end());
    EXPECT_EQ(damage, (std::vector<Rect> { { 18, 28, 14, 14 }, { 198, 298, 44, 24 } }));
    EXPECT_EQ(plan.bounds, (Rect { 18, 28, 224, 294 }));
    EXPECT_TRUE(fixture.Dirty().empty());
    EXPECT_TRUE(fixture.manager.IsFrameInProgress());
}

// The invalidated rectangle is in the surface's own coordinates: { 10, 8, 10, 5 } in a surface at
// (200, 300) is { 210, 308, 10, 5 }, and growing it by 2 gives { 208, 306, 14, 9 }. This shortcut
// needs an earlier drawing and no whole invalidation; otherwise the full surface, grown to { 198,
// 298, 104, 54 }, is damaged.
TEST(RenderManager, ADrawnVisualThatInvalidatedARectangleDamagesOnlyThatRectangle)
{
    struct Case {
        const char* label;
        bool drawnBefore;
        bool alsoWholly;
        Rect damage;
    };
    const Case cases[] = {
        { "the rectangle, grown", true, false, { 208, 306, 14, 9 } },
        { "never drawn: the whole visual", false, false, { 198, 298, 104, 54 } },
        { "also wholly invalidated: the whole visual and what it drew", true, true, { 198, 298, 104, 54 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderManagerFixture fixture;
        auto surface = fixture.AddChild({ 200, 300, 100, 50 });
        if (c.drawnBefore)
            surface->SetLastRenderedBounds({ 198, 298, 104, 54 });
        // Drops any invalidation left from the setup, so that only the calls below decide between
        // the rectangle and the whole visual.
        surface->ClearRenderInvalidation();
        surface->InvalidateRect({ 10, 8, 10, 5 });
        if (c.alsoWholly)
            surface->InvalidateVisual();
        fixture.manager.AddDirtyVisual(*surface);

        const RenderFramePlan plan = fixture.manager.BeginFrame(false, RenderRoot);
        ASSERT_EQ(plan.damage.Count(), 1U);
        EXPECT_EQ(plan.damage[0], c.damage);
    }
}

// The edge visual grows to start at 988 and would reach 1032; cut at the root's 1000, it leaves 12
// in each direction. The other visual lies wholly outside and adds no rectangle, though it was
// tracked as dirty.
TEST(RenderManager, DamageIsClippedToTheRootAndAVisualOutsideAddsNothing)
{
    RenderManagerFixture fixture;
    auto edge = fixture.AddChild({ 990, 990, 40, 40 });
    auto outside = fixture.AddChild({ 2000, 2000, 10, 10 });
    fixture.manager.AddDirtyVisual(*edge);
    fixture.manager.AddDirtyVisual(*outside);

    const RenderFramePlan plan = fixture.manager.BeginFrame(false, RenderRoot);
    ASSERT_EQ(plan.damage.Count(), 1U);
    EXPECT_EQ(plan.damage[0], (Rect { 988, 988, 12, 12 }));
}

// One rectangle over the limit has two outcomes: at a limit of 32 the 33rd is merged and the frame
// stays partial, while at a limit of 10 the 11th makes it full. The area rule compares the damage
// with the root: a side of 900 grows to 904, about 82 percent of the root and over the 0.75. A
// ratio of 0 switches that rule off.
TEST(RenderManager, LargeOrTooManyDamageRectanglesMakeTheFrameFull)
{
    struct Case {
        const char* name;
        std::int64_t rectLimit;
        double areaRatio;
        int separateRects;
        double side;
        bool fullExpected;
    };
    const Case cases[] = {
        { "default limit merges the 33rd rectangle", 32, 0.75, 33, 10, false },
        { "limit 10 with 11 rectangles", 10, 0.75, 11, 10, true },
        { "limit 10 with 10 rectangles", 10, 0.75, 10, 10, false },
        { "one rectangle over 75 percent", 32, 0.75, 1, 900, true },
        { "the area rule switched off", 32, 0.0, 1, 900, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderManagerFixture fixture;
        fixture.manager.SetLimits(128, c.rectLimit, c.areaRatio);
        std::vector<std::shared_ptr<ProbeVisual>> children;
        for (int i = 0; i < c.separateRects; ++i) {
            // Ten per row and 90 apart. A side of 10 grows to 14, which leaves gaps of 76, so the
            // rectangles stay separate and their number equals the number of visuals.
            children.push_back(fixture.AddChild({ double(i % 10) * 90 + 10, double(i / 10) * 90 + 10, c.side, c.side }));
            fixture.manager.AddDirtyVisual(*children.back());
        }
        const RenderFramePlan plan = fixture.manager.BeginFrame(false, RenderRoot);
        EXPECT_EQ(plan.full, c.fullExpected);
        if (c.fullExpected) {
            EXPECT_EQ(plan.bounds, RenderRoot);
            // A full plan carries the root as its bounds and no rectangles, so a caller has to
            // check full before it relies on the damage.
            EXPECT_TRUE(plan.damage.IsEmpty());
        } else {
            EXPECT_FALSE(plan.damage.IsEmpty());
        }
    }
}

TEST(RenderManager, ARemovedVisualLeavesWhatItLastDrewAsDamage)
{
    RenderManagerFixture fixture;
    auto child = fixture.AddChild({ 100, 100, 10, 10 });
    // Nothing is drawn in this test, so the bounds of an earlier drawing are set by hand; they are
    // what has to be repainted once the child is gone.
    child->SetLastRenderedBounds({ 98, 98, 14, 14 });
    auto grandchild = fixture.AddChild({ 0, 0, 5, 5 }, child.get());
    fixture.manager.AddDirtyVisual(*grandchild);

    fixture.manager.RemoveVisual(*child);
    // Removing the child also drops the dirty grandchild, so no pointer into the removed subtree
    // stays in the list.
    EXPECT_TRUE(fixture.Dirty().empty());
    EXPECT_EQ(fixture.manager.GetDirtyRect(), (Rect { 98, 98, 14, 14 }));
    fixture.root->RemoveVisualChild(child);

    const RenderFramePlan plan = fixture.manager.BeginFrame(false, RenderRoot);
    EXPECT_FALSE(plan.full);
    EXPECT_EQ(plan.bounds, (Rect { 98, 98, 14, 14 }));
    ASSERT_EQ(plan.damage.Count(), 1U);
    // BeginFrame has moved the leftover area into the plan, so the next frame will not repaint it
    // again.
    EXPECT_EQ(fixture.manager.GetDirtyRect(), Rect {});
}

// An aborted frame has already taken the collected damage without finishing it, so only a full
// frame can make up for it. Once that one has ended, frames are partial again, even with nothing
// dirty, unless the first argument forces a full one.
TEST(RenderManager, FramesDoNotNestAndAnAbortedFrameMakesTheNextOneFull)
{
    RenderManagerFixture fixture;
    auto child = fixture.AddChild({ 10, 10, 10, 10 });
    fixture.manager.AddDirtyVisual(*child);
    EXPECT_FALSE(fixture.manager.BeginFrame(false, RenderRoot).full);
    EXPECT_EQ(Testing::ExceptionMessageOf<std::logic_error>([&] { fixture.manager.BeginFrame(false, RenderRoot); }),
        "RenderManager::BeginFrame cannot be nested before the current frame ends.");

    fixture.manager.AbortFrame();
    EXPECT_FALSE(fixture.manager.IsFrameInProgress());
    EXPECT_TRUE(fixture.manager.BeginFrame(false, RenderRoot).full);
    fixture.manager.EndFrame();
    EXPECT_FALSE(fixture.manager.BeginFrame(false, RenderRoot).full);
    fixture.manager.EndFrame();
    EXPECT_TRUE(fixture.manager.BeginFrame(true, RenderRoot).full);
}

// A visual reported during a frame may have changed after it was drawn, so InvalidateAll leaves it
// in the list while a frame is in progress. Outside a frame the list is cleared, since the coming
// full frame covers everything.
TEST(RenderManager, InvalidateAllDuringAFrameKeepsVisualsInvalidatedWhileDrawing)
{
    RenderManagerFixture fixture;
    auto child = fixture.AddChild({ 10, 10, 10, 10 });
    fixture.manager.BeginFrame(false, RenderRoot);
    fixture.manager.AddDirtyVisual(*child);
    fixture.manager.InvalidateAll();
    EXPECT_EQ(fixture.Dirty(), (std::vector<Visual*> { child.get() }));
    fixture.manager.EndFrame();

    fixture.manager.InvalidateAll();
    EXPECT_TRUE(fixture.Dirty().empty());
    EXPECT_TRUE(fixture.manager.BeginFrame(false, RenderRoot).full);
}

} // namespace
} // namespace Tovalin
