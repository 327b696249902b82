/*
 * Checks which visual a point lands on, how coordinates map between visuals, and when one visual
 * covers another, in small trees under a 100 by 100 top visual. AddChild builds each tree from
 * slots given in the parent's coordinates, and HitAt turns a hit into a name for easy comparison.
 * The last two tests hold VisualOcclusionCache against the uncached tree walk over a grid of
 * points, once while the tree keeps changing and once with hundreds of siblings.
 */
#include "VisualTreeTestSupport.h"
#include "tovalin/tree/VisualOcclusionCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <vector>

namespace Tovalin::Testing {
namespace {

class VisualHitTesting : public ::testing::Test {
protected:
    // Declared before top so that it is destroyed after it; top is attached through a raw pointer
    // to this root.
    InertVisualRoot root;
    std::shared_ptr<TrackedVisual> top = Make("top", Rect { 0, 0, 100, 100 });

    VisualHitTesting() { top->AttachToVisualRoot(&root); }

    static std::shared_ptr<TrackedVisual> Make(std::string name, Rect slot)
    {
        auto visual = std::make_shared<TrackedVisual>(std::move(name), nullptr);
        visual->Arrange(slot);
        return visual;
    }

    // Children are arranged after they join, so the parent's own arrange
    // does not replace their slots.
    std::shared_ptr<TrackedVisual> AddChild(Visual& parent, std::string name, Rect slot)
    {
        auto child = std::make_shared<TrackedVisual>(std::move(name), nullptr);
        parent.AddVisualChild(child);
        child->Arrange(slot);
        return child;
    }

    std::string HitAt(double x, double y)
    {
        Visual* hit = top->HitTest(Point { x, y });
        return hit != nullptr ? TrackedNameOf(*hit) : "none";
    }
};

TEST_F(VisualHitTesting, EdgesAreHalfOpen)
{
    struct Case {
        Point point;
        const char* expected;
    };
    // Ordered comparisons with NaN are false, so a bounds check that only looks for "too small" or
    // "too large" would wrongly let this point in.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases {
        { { 0, 0 }, "top" },
        { { 99.5, 99.5 }, "top" },
        { { 100, 50 }, "none" },
        { { 50, 100 }, "none" },
        { { -0.01, 50 }, "none" },
        { { nan, 50 }, "none" },
    };
    for (const Case& row : cases)
        EXPECT_EQ(HitAt(row.point.x, row.point.y), row.expected) << row.point.x << "," << row.point.y;
}

TEST_F(VisualHitTesting, OverflowingChildrenAreHitUnlessTheParentClips)
{
    // Spans 90 to 120 on both axes, so (110, 110) lies outside top but inside the child, while
    // (95, 95) lies in both.
    auto child = AddChild(*top, "child", Rect { 90, 90, 30, 30 });
    EXPECT_EQ(HitAt(110, 110), "child");
    EXPECT_EQ(HitAt(95, 95), "child");

    top->SetIsClipToBoundsEnabled(true);
    EXPECT_EQ(HitAt(110, 110), "none");
    EXPECT_EQ(HitAt(95, 95), "child");
    // Clipping at 100 leaves 10 of the child's 30 units on each axis. The first result is in root
    // coordinates, the second in the child's own, hence the different origins.
    EXPECT_EQ(child->GetVisibleRectInRoot(child->GetLocalBounds()), (Rect { 90, 90, 10, 10 }));
    EXPECT_EQ(child->GetVisibleRectInVisual(*child, Rect { 0, 0, 30, 30 }), (Rect { 0, 0, 10, 10 }));
}

TEST_F(VisualHitTesting, TheTopmostSiblingWinsAndHiddenSubtreesAreSkipped)
{
    auto first = AddChild(*top, "first", Rect { 0, 0, 50, 50 });
    auto second = AddChild(*top, "second", Rect { 25, 25, 50, 50 });
    EXPECT_EQ(HitAt(30, 30), "second");
    // Both siblings cover (30, 30). Insertion order favours second until the higher z-index lifts
    // first above it.
    first->SetZIndex(1);
    EXPECT_EQ(HitAt(30, 30), "first");

    auto inner = AddChild(*first, "inner", Rect { 0, 0, 10, 10 });
    EXPECT_EQ(HitAt(5, 5), "inner");
    // Turning off hit testing on first also takes out inner. At (5, 5) that leaves top, since
    // second only starts at 25.
    first->SetIsHitTestVisible(false);
    EXPECT_EQ(HitAt(5, 5), "top");
    EXPECT_EQ(HitAt(30, 30), "second");
}

TEST_F(VisualHitTesting, RenderTransformsApplyAboutTheOrigin)
{
    // Unturned, the bar covers x 40 to 60 and y 40 to 50. So (50, 53) and (50, 37) hit only once
    // it is turned, and (42, 45) would hit only if it were not.
    auto bar = AddChild(*top, "bar", Rect { 40, 40, 20, 10 });
    bar->SetValue(Visual::RenderTransformProperty(), Matrix::Rotation(std::numbers::pi / 2));
    // Turned about its centre (50, 45): x from 45 to 55, y from 35 to 55.
    EXPECT_EQ(HitAt(50, 53), "bar");
    EXPECT_EQ(HitAt(50, 37), "bar");
    EXPECT_EQ(HitAt(42, 45), "top");

    // A zero scale has no inverse, so a point cannot be mapped back into the bar; it must count as
    // a miss, even when the bar is asked directly.
    bar->SetValue(Visual::RenderTransformProperty(), Matrix::Scale(0, 0));
    EXPECT_EQ(HitAt(50, 45), "top");
    EXPECT_EQ(Visual::HitTestSubtree(*bar, Point { 50, 45 }), nullptr);
}

TEST_F(VisualHitTesting, TransformsBetweenVisualsNeedOneTree)
{
    auto child = AddChild(*top, "child", Rect { 10, 20, 30, 30 });
    auto grandChild = AddChild(*child, "grand", Rect { 5, 5, 10, 10 });
    Matrix transform;
    // The slot offsets add up: 10 + 5 + 1 = 16 across and 20 + 5 + 1 = 26 down.
    ASSERT_TRUE(grandChild->TryGetTransformToVisual(*top, transform));
    EXPECT_EQ(transform.Transform(Point { 1, 1 }), (Point { 16, 26 }));
    ASSERT_TRUE(top->TryGetTransformToVisual(*grandChild, transform));
    EXPECT_EQ(transform.Transform(Point { 16, 26 }), (Point { 1, 1 }));
    Point local;
    // Root and top coordinates agree here because top is arranged at (0, 0).
    ASSERT_TRUE(grandChild->TryTransformPointFromRoot(Point { 16, 26 }, local));
    EXPECT_EQ(local, (Point { 1, 1 }));

    auto stranger = Make("stranger", Rect { 0, 0, 10, 10 });
    // Starts from a non-identity value to prove that the failed call resets the output rather than
    // leaving it alone.
    transform = Matrix::Translation(3, 3);
    EXPECT_FALSE(stranger->TryGetTransformToVisual(*top, transform));
    EXPECT_TRUE(transform.IsIdentity());
    EXPECT_EQ(stranger->TransformRectToVisual(*top, Rect { 0, 0, 1, 1 }), Rect {});
    EXPECT_EQ(stranger->HitTest(Point { 1, 1 }), nullptr);
    EXPECT_FALSE(stranger->TryTransformPointFromRoot(Point { 1, 1 }, local));
    EXPECT_EQ(stranger->TransformPointFromRootOrSelf(Point { 7, 8 }), (Point { 7, 8 }));
}

TEST_F(VisualHitTesting, ObscuringFollowsLaterOverlappingSiblings)
{
    // Lower and upper share the square from 40 to 50. Apart is added last but starts at y 60,
    // below lower's edge, and ends at x 30, left of upper, so it touches neither.
    auto lower = AddChild(*top, "lower", Rect { 0, 0, 50, 50 });
    auto upper = AddChild(*top, "upper", Rect { 40, 40, 50, 50 });
    auto apart = AddChild(*top, "apart", Rect { 0, 60, 30, 30 });

    EXPECT_TRUE(Visual::MayBeObscuredWithin(top.get(), lower.get()));
    EXPECT_FALSE(Visual::MayBeObscuredWithin(top.get(), upper.get()));
    EXPECT_FALSE(Visual::MayBeObscuredWithin(top.get(), apart.get()));
    EXPECT_TRUE(Visual::MayBeObscuredWithin(nullptr, upper.get())); // walks past the top

    EXPECT_FALSE(Visual::IsUnobscuredAt(top.get(), lower.get(), Point { 45, 45 }, true));
    EXPECT_TRUE(Visual::IsUnobscuredAt(top.get(), lower.get(), Point { 10, 10 }, true));
    // With the last argument false, the sibling covering this point no longer counts against
    // lower.
    EXPECT_TRUE(Visual::IsUnobscuredAt(top.get(), lower.get(), Point { 45, 45 }, false));

    upper->SetIsVisible(false);
    EXPECT_TRUE(Visual::IsUnobscuredAt(top.get(), lower.get(), Point { 45, 45 }, true));
}

// The cached hover test answers what the tree answers, point by point, as
// the tree changes between the questions.
TEST_F(VisualHitTesting, TheOcclusionCacheAnswersAsTheTreeDoesAfterEveryChange)
{
    auto panel = AddChild(*top, "panel", Rect { 10, 10, 80, 80 });
    auto target = AddChild(*panel, "target", Rect { 0, 0, 60, 60 });
    auto inner = AddChild(*target, "inner", Rect { 5, 5, 10, 10 });
    auto above = AddChild(*panel, "above", Rect { 40, 40, 30, 30 });
    auto below = AddChild(*panel, "below", Rect { 0, 30, 30, 30 });
    below->SetZIndex(-1);
    // A sibling of the panel, not of the target: it covers the target's corner from 10 to 25, so
    // the answer also depends on siblings further up the tree.
    auto overTop = AddChild(*top, "overTop", Rect { 0, 0, 25, 25 });
    auto moved = std::make_shared<TrackedVisual>("moved", nullptr);

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes accumulate, so their order matters: moved must join before it can leave, and the
    // first entry fills the cache from the untouched tree.
    const std::vector<Change> changes {
        { "nothing", [] {} },
        { "a sibling above moves", [&] { above->Arrange(Rect { 20, 0, 30, 30 }); } },
        { "the parent mirrors its children", [&] { panel->SetFlowDirection(FlowDirection::RightToLeft); } },
        { "a sibling below rises", [&] { below->SetZIndex(1); } },
        { "a sibling above hides", [&] { above->SetIsVisible(false); } },
        { "a sibling above turns", [&] { overTop->SetValue(Visual::RenderTransformProperty(), Matrix::Translation(30, 30)); } },
        { "a sibling joins", [&] {
             panel->AddVisualChild(moved);
             moved->Arrange(Rect { 0, 0, 20, 20 });
         } },
        { "the target moves", [&] { target->Arrange(Rect { 10, 10, 60, 60 }); } },
        { "a sibling above leaves", [&] { panel->RemoveVisualChild(moved); } },
        { "the parent flows left to right again", [&] { panel->SetFlowDirection(FlowDirection::LeftToRight); } },
    };
    // One cache lives through all the changes; a fresh one per change could not reveal stale
    // answers.
    VisualOcclusionCache cache;
    for (const Change& change : changes) {
        change.apply();
        // Steps of 3.5 give 29 positions per axis and land exactly on some edges, such as 70,
        // where the target first ends (10 + 60).
        for (double y = 0; y < 100; y += 3.5) {
            for (double x = 0; x < 100; x += 3.5) {
                const Point point { x, y };
                EXPECT_EQ(cache.IsUnobscuredAt(top.get(), *target, point),
                    Visual::IsUnobscuredAt(top.get(), target.get(), point, true))
                    << change.what << " at " << x << "," << y;
                EXPECT_EQ(cache.HitTest(top.get(), *target, point), target->HitTest(point))
                    << change.what << " at " << x << "," << y;
            }
        }
    }
}

// Many siblings above the target: small ones, ones across most of the panel,
// empty, hidden and turned ones; the cached test tries them as the tree does.
TEST_F(VisualHitTesting, TheOcclusionCacheAnswersAsTheTreeDoesOverManySiblings)
{
    // Fills top completely, so inside it only the siblings decide whether a point is covered.
    auto target = AddChild(*top, "target", Rect { 0, 0, 100, 100 });
    std::vector<std::shared_ptr<TrackedVisual>> siblings;
    for (int index = 0; index < 300; ++index) {
        // Scatters the slots without randomness, so failures repeat. Index 2 gives x = 74, y = 106
        // % 89 = 17 and a 3 by 3 slot.
        const double x = (index * 37) % 97;
        const double y = (index * 53) % 89;
        Rect slot { x, y, 1.0 + index % 4, 1.0 + index % 3 };
        // Index 7, for example, has x = 259 % 97 = 65, so its slot runs from 32.5 to 92.5 across.
        if (index % 50 == 7)
            slot = Rect { x / 2, 0, 60, 70 }; // over many cells
        if (index % 41 == 3)
            slot = Rect { x, y, 0, 5 }; // hits nothing
        auto sibling = AddChild(*top, "sibling", slot);
        if (index % 29 == 5)
            sibling->SetIsVisible(false);
        // A pure rotation, as 0.8² + 0.6² = 1. The turned shape no longer fills its upright
        // bounding box, so testing that box alone would report too much cover.
        if (index % 31 == 11)
            sibling->SetValue(Visual::RenderTransformProperty(), Matrix { 0.8, 0.6, -0.6, 0.8, 0, 0 });
        siblings.push_back(std::move(sibling));
    }
    VisualOcclusionCache cache;
    int covered = 0;
    int open = 0;
    // Runs from -0.5 to 100.75, 136 positions per axis, so points just outside top on every side
    // are compared too.
    for (double y = -0.5; y < 101; y += 0.75) {
        for (double x = -0.5; x < 101; x += 0.75) {
            const Point point { x, y };
            const bool expected = Visual::IsUnobscuredAt(top.get(), target.get(), point, true);
            EXPECT_EQ(cache.IsUnobscuredAt(top.get(), *target, point), expected) << x << "," << y;
            (expected ? open : covered) += 1;
        }
    }
    // Both answers occur often, so the comparison means something.
    EXPECT_GT(covered, 1000);
    EXPECT_GT(open, 1000);
}

} // namespace
} // namespace Tovalin::Testing
