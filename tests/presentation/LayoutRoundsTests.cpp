/*
 * Runs layout passes, repeated layout rounds and whole frames over a small tree and checks which
 * elements were reached. LayoutWindow attaches the tree to a root that forwards measure and
 * arrange invalidations to a LayoutManager, so an element's own invalidation ends in the queue
 * that a later pass drains. CountingVisual counts its calls and runs optional hooks, which let a
 * test throw during measure or invalidate again during arrange. Several tests settle the tree with
 * a first pass and then reset the counters, so that the counts show the change alone. The
 * FrameDirtyState tests need no tree.
 */
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/UniformGrid.h"
#include "tovalin/presentation/FrameDirtyState.h"
#include "tovalin/presentation/LayoutManager.h"
#include "tovalin/presentation/LayoutRounds.h"
#include "tovalin/tree/Visual.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/InertVisualRoot.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

// Sends the tree's layout invalidations to the window's layout manager.
class LayoutRoutingRoot final : public Testing::InertVisualRoot {
public:
    // Keeps only a pointer, so the layout manager has to outlive this root.
    explicit LayoutRoutingRoot(LayoutManager& layout) : m_layout(&layout) {}

    // Kinds other than measure and arrange are ignored, as they queue no layout work.
    void NotifyVisualInvalidated(Visual& visual, VisualInvalidationKind kind) override
    {
        if (kind == VisualInvalidationKind::Measure)
            m_layout->InvalidateMeasure(visual);
        else if (kind == VisualInvalidationKind::Arrange)
            m_layout->InvalidateArrange(visual);
    }

private:
    LayoutManager* m_layout;
};

// Reports a fixed desired size whatever space it is offered, so a test decides exactly when a
// parent sees a changed size.
class CountingVisual final : public Visual {
public:
    Size desired { 10.0, 10.0 };
    int measures = 0;
    int arranges = 0;
    // Both hooks are empty by default and run after the base class has done its part.
    std::function<void()> onMeasure;
    std::function<void()> onArrange;

    Size MeasureCore(Size available) override
    {
        // Counted before the hook runs, so a measure that throws is counted too.
        ++measures;
        // The base call is made for its effects on the element; its result is discarded in favour
        // of desired.
        Visual::MeasureCore(available);
        if (onMeasure)
            onMeasure();
        return desired;
    }

    void ArrangeCore(Rect finalRect) override
    {
        ++arranges;
        Visual::ArrangeCore(finalRect);
        if (onArrange)
            onArrange();
    }
};

// root > panel > leaf, attached to a window whose invalidations reach the layout manager.
struct LayoutWindow {
    // Declared first because the window is built from it, and destroyed last, after the elements
    // that may still report to it.
    LayoutManager layout;
    LayoutRoutingRoot window { layout };
    std::shared_ptr<CountingVisual> root = std::make_shared<CountingVisual>();
    std::shared_ptr<CountingVisual> panel = std::make_shared<CountingVisual>();
    std::shared_ptr<CountingVisual> leaf = std::make_shared<CountingVisual>();
    const Size size { 200.0, 100.0 };

    LayoutWindow()
    {
        root->AddVisualChild(panel);
        panel->AddVisualChild(leaf);
        root->AttachToVisualRoot(&window);
    }

    // With measure set to false the root is not asked to measure, so measuring starts from the
    // queued elements only.
    LayoutPassResult Pass(bool measure = true, bool arrange = true)
    {
        return RunLayoutPass(layout, *root, LayoutPassOptions { measure, arrange, size });
    }

    void ResetCounts()
    {
        for (CountingVisual* visual : { root.get(), panel.get(), leaf.get() })
            visual->measures = visual->arranges = 0;
    }
};

TEST(LayoutPass, LaysOutTheRootOnceAndLeavesASettledRootAlone)
{
    LayoutWindow window;
    const LayoutPassResult first = window.Pass();
    EXPECT_TRUE(first.completed);
    // The result counts the elements the pass itself started on, not those reached through their
    // parents: the leaf was measured as well, yet the count is 1.
    EXPECT_EQ(first.measured, 1u);
    EXPECT_EQ(first.arranged, 1u);
    EXPECT_EQ(window.leaf->measures, 1);
    EXPECT_EQ(window.root->GetLastArrangeSlot(), (Rect { 0.0, 0.0, 200.0, 100.0 }));
    EXPECT_FALSE(window.layout.HasPendingWork(true));

    window.ResetCounts();
    // The pass asks again for measure and arrange, but the root is valid at the same size, so
    // nothing runs.
    const LayoutPassResult second = window.Pass();
    EXPECT_TRUE(second.completed);
    EXPECT_EQ(second.measured, 0u);
    EXPECT_EQ(second.arranged, 0u);
    EXPECT_EQ(window.root->measures, 0);
}

TEST(LayoutPass, MeasuresAQueuedElementAtItsLastConstraintWithoutTheRoot)
{
    LayoutWindow window;
    window.Pass();
    window.ResetCounts();

    // Calling the manager directly queues the leaf alone.
    window.layout.InvalidateMeasure(*window.leaf);
    const LayoutPassResult result = window.Pass(false, true);

    EXPECT_TRUE(result.completed);
    EXPECT_EQ(window.leaf->measures, 1);
    // The leaf still wants 10 by 10, so its new measure gives the root no reason to measure again.
    EXPECT_EQ(window.root->measures, 0);
    // Measuring alone does not finish the job; the same pass also has to arrange the leaf again.
    EXPECT_TRUE(window.leaf->IsArrangeValid());
    EXPECT_FALSE(window.layout.HasPendingWork(true));
}

TEST(LayoutPass, ChangedDesiredSizeMeasuresTheParentInTheSameDrain)
{
    LayoutWindow window;
    window.Pass();
    window.ResetCounts();

    // Growing from 10 to 30 changes what the panel was told, so the panel must be measured too,
    // although only the leaf asked for it.
    window.leaf->desired = Size { 30.0, 30.0 };
    window.leaf->InvalidateMeasure();
    window.Pass(false, true);

    // The leaf is already valid when the panel measures its children, so it is not measured twice.
    EXPECT_EQ(window.leaf->measures, 1);
    EXPECT_EQ(window.panel->measures, 1);
    EXPECT_TRUE(window.panel->IsMeasureValid());
    EXPECT_FALSE(window.layout.HasPendingWork(true));
}

TEST(LayoutPass, ElementUnderAHiddenAncestorLeavesTheQueueUnmeasured)
{
    LayoutWindow window;
    window.Pass();
    window.panel->SetIsVisible(false);
    // Settles the hiding itself, so the leaf's entry is the only thing left for the pass under
    // test.
    window.Pass();
    window.ResetCounts();

    window.layout.InvalidateMeasure(*window.leaf);
    // Even with both flags off the pass works through the measure queue.
    window.Pass(false, false);

    EXPECT_EQ(window.leaf->measures, 0);
    // The entry is dropped, not kept: an element that cannot be measured while its ancestor is
    // hidden would otherwise hold the queue open for as long as that lasts.
    EXPECT_TRUE(window.layout.GetMeasureQueue().IsEmpty());
}

TEST(LayoutPass, FailedMeasureQueuesTheElementAgainForTheNextFrame)
{
    LayoutWindow window;
    window.Pass();
    window.leaf->onMeasure = [] { throw std::runtime_error("measure failed"); };
    window.layout.InvalidateMeasure(*window.leaf);

    // The exception reaches the caller with its type and message unchanged.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { window.Pass(false, true); }), "measure failed");
    // The element had already been taken out of the queue to be measured, so without being put
    // back its failed measure would be forgotten.
    EXPECT_TRUE(window.layout.GetMeasureQueue().Contains(*window.leaf));

    window.leaf->onMeasure = nullptr;
    const LayoutPassResult retry = window.Pass(false, true);
    EXPECT_TRUE(retry.completed);
    EXPECT_TRUE(window.leaf->IsMeasureValid());
}

// A child moved to another cell, or hidden, keeps its desired size; the next
// pass still lays it out as a fresh tree in that state would.
TEST(LayoutPass, ChildMovedOrHiddenAtTheSameSizeIsPlacedAsInAFreshTree)
{
    // The change is applied to the first child of the panel that make returns.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Panel>()> make;
        std::function<void(Visual&)> change;
    };
    // Two columns of equal share, returned as a Panel pointer so that each case has the same
    // factory type.
    const auto twoColumns = [] {
        auto grid = std::make_shared<Grid>();
        grid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
        grid->AddColumnDefinition(GridDefinition(GridLength::Star(1)));
        return std::shared_ptr<Panel>(grid);
    };
    const Case cases[] = {
        { "Grid column", twoColumns, [](Visual& child) { Grid::SetColumn(child, 1); } },
        { "Grid column span", twoColumns, [](Visual& child) { Grid::SetColumnSpan(child, 2); } },
        { "UniformGrid visibility", [] { return std::shared_ptr<Panel>(std::make_shared<UniformGrid>()); },
            [](Visual& child) { child.SetIsVisible(false); } },
    };
    const Size size { 200.0, 100.0 };
    // The slot of the last child, after a second pass when changed between passes.
    const auto layOut = [&](const Case& test, bool changeBetweenPasses) {
        // Each run has its own manager, root and panel, so nothing carries over from one run to
        // the other.
        LayoutManager layout;
        LayoutRoutingRoot window { layout };
        const std::shared_ptr<Panel> panel = test.make();
        std::vector<std::shared_ptr<Border>> children;
        for (int index = 0; index < 3; ++index)
            panel->AddChild(children.emplace_back(std::make_shared<Border>()));
        // In the reference run the change comes before attaching, so its only pass sees the final
        // state from the start.
        if (!changeBetweenPasses)
            test.change(*children.front());
        panel->AttachToVisualRoot(&window);
        RunLayoutPass(layout, *panel, LayoutPassOptions { true, true, size });
        if (changeBetweenPasses) {
            test.change(*children.front());
            // The root is not asked to measure here, so the new placement has to come from what
            // the change itself invalidated.
            RunLayoutPass(layout, *panel, LayoutPassOptions { false, true, size });
        }
        const Rect slot = children.front()->GetLastArrangeSlot();
        const Rect last = children.back()->GetLastArrangeSlot();
        // The panel was given the address of a local root, so it is detached while that root still
        // exists.
        panel->DetachFromVisualRoot(&window);
        // Returns the slots of the first and the last child, because changing one child may also
        // shift its siblings.
        return std::pair { slot, last };
    };
    for (const Case& test : cases) {
        // The expected slots come from the fresh run, not from constants, so the test holds
        // whatever the panel's own placement rules are.
        const auto fresh = layOut(test, false);
        const auto changed = layOut(test, true);
        EXPECT_EQ(changed.first, fresh.first) << test.name;
        EXPECT_EQ(changed.second, fresh.second) << test.name;
    }
}

TEST(LayoutRounds, LayoutThatNeverSettlesStopsAfterEightIterationsUnstable)
{
    LayoutWindow window;
    // Settles the tree first, so that the loop starts from the leaf's invalidation and not from an
    // unfinished first layout.
    window.Pass();
    // Every arrange of the leaf invalidates its measure again.
    window.leaf->onArrange = [&window] { window.leaf->InvalidateMeasure(); };
    window.leaf->InvalidateMeasure();
    window.ResetCounts();

    LayoutOptions options;
    options.drainQueues = true;
    const LayoutRoundsResult result = RunLayoutRounds(window.layout, *window.root, window.size, nullptr, options);

    EXPECT_FALSE(result.completed);
    EXPECT_FALSE(result.stable);
    // Each round measures and arranges the leaf once and then finds it invalid again, so both
    // counts end at the limit.
    EXPECT_EQ(window.leaf->arranges, MaxLayoutRounds);
    EXPECT_EQ(result.measured, static_cast<std::uint32_t>(MaxLayoutRounds));
    // The invalidation raised by the last arrange stays queued for a later frame instead of being
    // lost.
    EXPECT_TRUE(window.layout.HasPendingWork(false));
}

TEST(FrameLayout, SettledFrameClearsTheDirtyFlagsAndReportsWhatItDid)
{
    LayoutWindow window;
    FrameDirtyState dirty;
    // A new dirty state asks for everything, so the first frame measures and renders without a
    // call to MarkDirty.
    const FrameLayoutResult first = RunFrameLayout(dirty, window.layout, *window.root, window.size, nullptr);
    EXPECT_TRUE(first.measure);
    EXPECT_TRUE(first.render);
    EXPECT_TRUE(first.stable);
    EXPECT_EQ(first.measured, 1u);
    EXPECT_FALSE(dirty.IsDirty());
    // False means that no request arrived during the frame, so no further one is needed.
    EXPECT_FALSE(dirty.CommitFrame(window.size));

    // An invalidation between frames lays out only what it touched.
    window.ResetCounts();
    // The flag tells the frame that arranging is due, and the queue entry below tells it which
    // element; the test sets both because it skips the usual route through the tree.
    dirty.MarkDirty(FrameInvalidationKind::Arrange);
    window.layout.InvalidateArrange(*window.leaf);
    const FrameLayoutResult second = RunFrameLayout(dirty, window.layout, *window.root, window.size, nullptr);
    EXPECT_FALSE(second.measure);
    EXPECT_TRUE(second.arrange);
    EXPECT_EQ(second.measured, 0u);
    EXPECT_EQ(window.leaf->arranges, 1);
    EXPECT_EQ(window.root->arranges, 0);
}

TEST(FrameDirtyState, KindsImplyTheLaterOnesAndSizeChangesRelayout)
{
    struct Case {
        FrameInvalidationKind kind;
        Size size;
        bool measure;
        bool arrange;
        bool render;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A kind outside the enum, here 7, counts as a render request. A size other than the committed
    // 10 by 10 forces measure even for a render request, and a NaN width does the same because NaN
    // equals no number.
    const Case cases[] = {
        { FrameInvalidationKind::Measure, { 10, 10 }, true, true, true },
        { FrameInvalidationKind::Arrange, { 10, 10 }, false, true, true },
        { FrameInvalidationKind::Render, { 10, 10 }, false, false, true },
        { static_cast<FrameInvalidationKind>(7), { 10, 10 }, false, false, true },
        { FrameInvalidationKind::Render, { 10, 11 }, true, true, true },
        { FrameInvalidationKind::Render, { nan, 10 }, true, true, true },
    };
    for (const Case& c : cases) {
        FrameDirtyState dirty;
        // Uses up the initial dirty state and records 10 by 10 as the size that later frames are
        // compared with.
        dirty.BeginLayout(Size { 10, 10 });
        EXPECT_FALSE(dirty.CommitFrame(Size { 10, 10 }));
        EXPECT_TRUE(dirty.MarkDirty(c.kind));
        // BeginLayout hands over the collected flags and clears them, so the snapshot is the only
        // record of what this frame has to do.
        const FrameDirtyState::LayoutSnapshot snapshot = dirty.BeginLayout(c.size);
        EXPECT_EQ(snapshot.measure, c.measure);
        EXPECT_EQ(snapshot.arrange, c.arrange);
        EXPECT_EQ(snapshot.render, c.render);
        EXPECT_FALSE(dirty.IsDirty());
    }
}

TEST(FrameDirtyState, RequestsDuringAFrameWaitForItsCommit)
{
    FrameDirtyState dirty;
    dirty.BeginLayout(Size { 10, 10 });
    // A frame is open between BeginLayout and CommitFrame. The request is remembered, but the
    // caller is not told to start another frame.
    EXPECT_FALSE(dirty.MarkDirty(FrameInvalidationKind::Render));
    // True reports the request that came in meanwhile, so the caller knows that another frame is
    // due.
    EXPECT_TRUE(dirty.CommitFrame(Size { 10, 10 }));

    // The right-hand side runs only if MarkDirty returned true; the comma operator then records
    // the frame as posted and yields false.
    EXPECT_FALSE(dirty.MarkDirty(FrameInvalidationKind::Render) && (dirty.SetPosted(), false));
    // A frame already posted will pick up this request too, so no second one is asked for.
    EXPECT_FALSE(dirty.MarkDirty(FrameInvalidationKind::Measure));
    dirty.ClearPosted();
    EXPECT_TRUE(dirty.MarkDirty(FrameInvalidationKind::Render));
}

} // namespace
} // namespace Tovalin
