/*
 * Drives visuals through measure, arrange and invalidation with scripted probes, and checks the
 * stored results, core call counts, published property changes and reports to the root. Arrange
 * relies on a measure and performs one itself when none is valid. Being attached changes the
 * behaviour: an attached visual rounds its slot to the root's scale and reports invalidations to
 * the root, while a detached one marks its ancestors. Roots live on the test's stack and are
 * attached by pointer, so the tests detach the tree before the root goes out of scope. The
 * rounding helpers and the one-shot property change are tested directly.
 */
#include "tests/tree/VisualLayoutTestSupport.h"
#include "tovalin/tree/LayoutRounding.h"
#include "tovalin/tree/PreparedDirectPropertyChange.h"
#include "tests/support/TestNumbers.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;

using Testing::MakeProbe;
using Testing::ProbeVisual;
using Testing::RecordingVisualRoot;



TEST(VisualMeasure, AcceptsInfinityAndRefusesNegativeOrNaNConstraints)
{
    auto visual = MakeProbe();
    // Infinity is a legal constraint, meaning no limit on that axis; only the resulting desired
    // size has to be finite.
    EXPECT_NO_THROW(visual->Measure(Size { kInfinity, kInfinity }));

    for (const Size bad : { Size { -1.0, 0.0 }, Size { kNaN, 0.0 }, Size { 0.0, -0.5 } }) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { visual->Measure(bad); }),
            "Visual Measure constraint must be non-negative and cannot contain NaN.");
    }
    // The refused constraints are rejected before the core runs and before anything is stored, so
    // the count and the constraint still belong to the infinite measure.
    EXPECT_EQ(visual->measureCalls, 1);
    EXPECT_EQ(visual->GetLastMeasureConstraint(), (Size { kInfinity, kInfinity }));
}

TEST(VisualMeasure, SkipsAValidMeasureWithTheSameConstraint)
{
    auto visual = MakeProbe();
    visual->measure = [](ProbeVisual&, Size available) { return Size { available.width / 2, 3.0 }; };

    visual->Measure(Size { 10.0, 10.0 });
    visual->Measure(Size { 10.0, 10.0 });
    EXPECT_EQ(visual->measureCalls, 1);
    visual->Measure(Size { 20.0, 10.0 });
    EXPECT_EQ(visual->measureCalls, 2);
    // The result belongs to the last constraint: 20 / 2 = 10 wide and 3 high.
    EXPECT_EQ(visual->GetDesiredSize(), (Size { 10.0, 3.0 }));
    EXPECT_TRUE(visual->IsMeasureValid());
    EXPECT_TRUE(visual->HasMeasureConstraint());
}

TEST(VisualMeasure, InvalidationDuringTheCoreLeavesTheVisualInvalid)
{
    auto visual = MakeProbe();
    visual->measure = [](ProbeVisual& self, Size) {
        // This moves the generation on after the pass has begun, so the returned size is stored
        // but not accepted as valid.
        self.InvalidateMeasure();
        return Size { 1.0, 1.0 };
    };
    visual->Measure(Size { 5.0, 5.0 });
    EXPECT_FALSE(visual->IsMeasureValid());
    EXPECT_EQ(visual->GetDesiredSize(), (Size { 1.0, 1.0 }));
    // The constraint is the same as before, yet the core runs again because the skip also requires
    // a valid measure.
    visual->Measure(Size { 5.0, 5.0 });
    EXPECT_EQ(visual->measureCalls, 2);
}

TEST(VisualMeasure, RefusesBadResultsAndCanBeMeasuredAgain)
{
    // Unlike a constraint, a result may not be infinite, and one bad axis is enough to refuse the
    // whole size.
    for (const Size bad : { Size { kNaN, 10.0 }, Size { -1.0, 10.0 }, Size { 4.0, kInfinity } }) {
        auto visual = MakeProbe();
        visual->measure = [&](ProbeVisual&, Size) { return bad; };
        EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { visual->Measure(Size { 5.0, 5.0 }); }),
            "Visual MeasureOverride returned a non-finite or negative DesiredSize.");
        EXPECT_FALSE(visual->IsMeasureValid());
        EXPECT_EQ(visual->GetDesiredSize(), (Size {}));

        // The failed pass must also have ended its measuring state, or this call would be refused
        // as recursive.
        visual->measure = [](ProbeVisual&, Size) { return Size { 2.0, 2.0 }; };
        visual->Measure(Size { 5.0, 5.0 });
        EXPECT_EQ(visual->GetDesiredSize(), (Size { 2.0, 2.0 }));
    }
}

TEST(VisualMeasure, RefusesRecursionWithoutChangingAnything)
{
    auto visual = MakeProbe();
    std::string inner;
    visual->measure = [&](ProbeVisual& self, Size) {
        // The exception is caught inside the core, so the outer pass carries on. The refusal has
        // to come before anything is written; otherwise the 1 by 1 constraint would replace the
        // outer 8 by 8 one.
        inner = ExceptionMessageOf<std::logic_error>([&] { self.Measure(Size { 1.0, 1.0 }); });
        return Size { 3.0, 3.0 };
    };
    visual->Measure(Size { 8.0, 8.0 });
    EXPECT_EQ(inner, "A visual cannot be measured recursively.");
    EXPECT_EQ(visual->GetLastMeasureConstraint(), (Size { 8.0, 8.0 }));
    EXPECT_TRUE(visual->IsMeasureValid());
}

TEST(VisualMeasure, HiddenVisualMeasuresToZeroWithoutItsCore)
{
    auto visual = MakeProbe();
    visual->measure = [](ProbeVisual&, Size) { return Size { 4.0, 4.0 }; };
    visual->SetIsVisible(false);
    visual->Measure(Size { 10.0, 10.0 });
    // The script would return 4 by 4, so the zero size shows that a hidden visual takes no room
    // whatever its core would say.
    EXPECT_EQ(visual->measureCalls, 0);
    EXPECT_EQ(visual->GetDesiredSize(), (Size {}));
}

TEST(VisualMeasure, BaseCoreTakesTheLargestChildAndAChangedSizeInvalidatesTheParent)
{
    auto parent = MakeProbe("parent");
    auto wide = MakeProbe("wide");
    auto tall = MakeProbe("tall");
    wide->measure = [](ProbeVisual&, Size) { return Size { 7.0, 1.0 }; };
    tall->measure = [](ProbeVisual&, Size) { return Size { 2.0, 9.0 }; };
    parent->AddVisualChild(wide);
    parent->AddVisualChild(tall);

    parent->Measure(Size { 20.0, 20.0 });
    // Each axis takes its own maximum: max(7, 2) = 7 and max(1, 9) = 9, so the two numbers come
    // from different children.
    EXPECT_EQ(parent->GetDesiredSize(), (Size { 7.0, 9.0 }));
    // Both children changed their desired size during this pass. That must not invalidate the
    // parent, or it would come out of its own measure invalid.
    EXPECT_TRUE(parent->IsMeasureValid());

    // Measuring a child to a new size outside the parent's pass invalidates the parent.
    wide->measure = [](ProbeVisual&, Size) { return Size { 8.0, 1.0 }; };
    // Replacing the script does not invalidate the child, so a new constraint is needed to get
    // past the skip. The width then goes from 7 to 8.
    wide->Measure(Size { 30.0, 30.0 });
    EXPECT_FALSE(parent->IsMeasureValid());
}

TEST(VisualMeasure, PublishesDesiredSizeOnlyWhenItChanges)
{
    auto visual = MakeProbe();
    std::vector<std::pair<Size, Size>> published;
    Subscription subscription = visual->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
        if (args.property->SimpleName() == std::string("DesiredSize"))
            published.emplace_back(args.oldValue.Unbox<Size>(), args.newValue.Unbox<Size>());
    });
    visual->measure = [](ProbeVisual&, Size available) { return Size { 3.0, available.height }; };
    visual->Measure(Size { 5.0, 5.0 });
    // The new width makes the core run again, but the script returns 3 by 5 once more, so there is
    // no second change to publish.
    visual->Measure(Size { 6.0, 5.0 });
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].first, (Size {}));
    EXPECT_EQ(published[0].second, (Size { 3.0, 5.0 }));
}

TEST(VisualArrange, RefusesNonFiniteOrNegativeRectangles)
{
    auto visual = MakeProbe();
    // Position and size must both be finite, whereas only the size must be non-negative; a
    // negative position is a normal placement. Infinity, which Measure accepts, is refused here.
    for (const Rect bad : { Rect { kNaN, 0, 1, 1 }, Rect { 0, kInfinity, 1, 1 }, Rect { 0, 0, -1, 1 },
             Rect { 0, 0, 1, kInfinity } }) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { visual->Arrange(bad); }),
            "Visual Arrange rectangle must be finite and non-negative.");
    }
    // The check comes before the implied measure and before the slot is stored, so a refused call
    // leaves no trace.
    EXPECT_EQ(visual->measureCalls, 0);
    EXPECT_FALSE(visual->HasArrangeSlot());
}

TEST(VisualArrange, RefusesRecursion)
{
    auto visual = MakeProbe();
    std::string inner;
    visual->arrange = [&](ProbeVisual& self, Rect) {
        // The inner call fails before it stores its rectangle, so the outer arrange finishes with
        // its own 4 by 4 slot.
        inner = ExceptionMessageOf<std::logic_error>([&] { self.Arrange(Rect { 0, 0, 1, 1 }); });
    };
    visual->Arrange(Rect { 0, 0, 4, 4 });
    EXPECT_EQ(inner, "A visual cannot be arranged recursively.");
    EXPECT_EQ(visual->GetLastArrangeSlot(), (Rect { 0, 0, 4, 4 }));
}

TEST(VisualArrange, MeasuresAnUnmeasuredVisualWithTheRectangleSizeFirst)
{
    auto visual = MakeProbe();
    // No constraint has been recorded yet, so the size of the rectangle serves as one.
    visual->Arrange(Rect { 1, 2, 30, 40 });
    EXPECT_EQ(visual->measureCalls, 1);
    EXPECT_EQ(visual->GetLastMeasureConstraint(), (Size { 30, 40 }));

    // Later, an invalid measure reuses the last constraint.
    visual->InvalidateMeasure();
    // The 5 by 5 rectangle does not become the constraint: the visual is measured again for the 30
    // by 40 its parent last offered.
    visual->Arrange(Rect { 0, 0, 5, 5 });
    EXPECT_EQ(visual->measureCalls, 2);
    EXPECT_EQ(visual->GetLastMeasureConstraint(), (Size { 30, 40 }));
}

TEST(VisualArrange, RoundsToTheRootScalePerAxisWhenAttached)
{
    struct Case {
        DpiScale scale;
        Rect input;
        Rect expected;
    };
    // The two edges are rounded and the size is their difference; the size itself is not rounded.
    // At scale 1, 10.3 goes to 10 and the far edge 30.5 to 31, which gives a width of 21. At scale
    // 2 the edges are 20.6 and 61 device pixels, rounded to 21 and 61, so the slot starts at 10.5
    // and is 20 wide. Neighbours that share an edge therefore still meet after rounding.
    const Case cases[] = {
        { { 1.0, 1.0 }, { 10.3, 0, 20.2, 5 }, { 10, 0, 21, 5 } },
        { { 2.0, 2.0 }, { 10.3, 0, 20.2, 5 }, { 10.5, 0, 20, 5 } },
        // Each axis uses its own factor.
        { { 1.0, 2.0 }, { 0.4, 0.4, 1.2, 1.2 }, { 0, 0.5, 2, 1 } },
        // Halves go away from zero, also for negative positions.
        { { 1.0, 1.0 }, { -2.5, 2.5, 1, 1 }, { -3, 3, 1, 1 } },
        // Factors that are not finite or not above 0 count as 1.
        { { 0.0, kNaN }, { 10.3, 0.6, 20.2, 5 }, { 10, 1, 21, 5 } },
        { { -2.0, kInfinity }, { 10.3, 0.6, 20.2, 5 }, { 10, 1, 21, 5 } },
        // An axis whose rounded edges would leave the doubles keeps its values.
        { { 1.0, 1.0 }, { 1e308, 0.4, 1e308, 5 }, { 1e308, 0, 1e308, 5 } },
        { { 1.0, 1.0 }, { 0.4, 1.7e308, 1, 1e308 }, { 0, 1.7e308, 1, 1e308 } },
        { { 4.0, 2.0 }, { 1e308, 0.3, 10, 5 }, { 1e308, 0.5, 10, 5 } },
    };
    // The last three rows overflow at different steps: 1e308 + 1e308 when the far edge is added,
    // 1e308 * 4 when an edge is scaled. Only the affected axis keeps its values; the other one is
    // still rounded, as 0.3 at scale 2 becomes 0.5.
    for (const Case& c : cases) {
        RecordingVisualRoot root(c.scale);
        auto visual = MakeProbe();
        visual->AttachToVisualRoot(&root);
        visual->Arrange(c.input);
        EXPECT_EQ(visual->GetLastArrangeSlot(), c.expected) << c.input.x << "," << c.input.y;
        visual->DetachFromVisualRoot(&root);
    }
}

TEST(VisualArrange, DoesNotRoundWhenDetachedOrRoundingIsOff)
{
    // Without a root there is no scale to round to, so the fractions survive.
    auto detached = MakeProbe();
    detached->Arrange(Rect { 10.3, 0, 20.2, 5 });
    EXPECT_EQ(detached->GetLastArrangeSlot(), (Rect { 10.3, 0, 20.2, 5 }));

    RecordingVisualRoot root;
    auto unrounded = MakeProbe();
    // Set before the arrange, this keeps the fractions even though a root with a scale is
    // attached.
    unrounded->SetValue(Visual::IsLayoutRoundingEnabledProperty(), false);
    unrounded->AttachToVisualRoot(&root);
    unrounded->Arrange(Rect { 10.3, 0, 20.2, 5 });
    EXPECT_EQ(unrounded->GetLastArrangeSlot(), (Rect { 10.3, 0, 20.2, 5 }));
    unrounded->DetachFromVisualRoot(&root);
}

TEST(LayoutRounding, RoundsDesiredSizesUpWithATolerance)
{
    struct Case {
        double value;
        double scale;
        double expected;
    };
    // Sizes go up to the next whole device pixel so that content is not cut off: 10.1 * 1.5 =
    // 15.15 becomes 16 pixels, or 16 / 1.5 units. The tolerance keeps floating-point noise from
    // adding a pixel to a size that is already whole. An excess of 1e-6 is well above it, so
    // 10.000001 becomes 11.
    const Case cases[] = {
        { 10.0, 1.5, 10.0 },
        { 10.1, 1.5, 16.0 / 1.5 },
        { 10.0 + 0.5e-9 / 1.5, 1.5, 10.0 }, // less than 1e-9 device pixels over
        { 10.0 + 1e-6, 1.0, 11.0 },
        { 0.0, 2.0, 0.0 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RoundLayoutSizeUp(c.value, c.scale), c.expected) << c.value << " at " << c.scale;

    EXPECT_EQ(NormalizeLayoutScale(DpiScale { 0.0, -1.0 }), (DpiScale { 1.0, 1.0 }));
    // Each axis is normalized by itself: the NaN becomes 1 while 1.25 is kept.
    EXPECT_EQ(NormalizeLayoutScale(DpiScale { kNaN, 1.25 }), (DpiScale { 1.0, 1.25 }));
    // Halves move away from zero on both sides. A floor(value + 0.5) would give 0 for -0.5 and
    // shift negative positions differently from positive ones.
    EXPECT_EQ(RoundLayoutValue(0.5, 1.0), 1.0);
    EXPECT_EQ(RoundLayoutValue(-0.5, 1.0), -1.0);
}

TEST(VisualArrange, SkipsAnUnchangedArrangeButStillCompletes)
{
    auto visual = MakeProbe();
    visual->Arrange(Rect { 0, 0, 10, 10 });
    visual->Arrange(Rect { 0, 0, 10, 10 });
    // The second call finds a valid arrange for the same slot and skips the core, but the
    // completion hook still runs, so work placed in that hook must tolerate repeated calls.
    EXPECT_EQ(visual->arrangeCalls, 1);
    EXPECT_EQ(visual->arrangeCompletedCalls, 2);
    EXPECT_TRUE(visual->IsArrangeValid());
}

TEST(VisualArrange, ANonFiniteMatrixActsAsIdentity)
{
    auto parent = MakeProbe("parent");
    auto child = MakeProbe("child");
    parent->AddVisualChild(child);
    child->Arrange(Rect { 1, 1, 4, 4 });
    const int calls = child->arrangeCalls;
    // With the matrix taken as identity this is the placement the child already has, so its core
    // need not run. The translation of (1, 1) comes from the position of the slot.
    parent->ArrangeChildTransformed(*child, Rect { 1, 1, 4, 4 }, Matrix { kInfinity, 0, 0, 1, 0, 0 });
    EXPECT_EQ(child->arrangeCalls, calls);
    EXPECT_EQ(child->GetPlacementTransform(), Matrix::Translation(1, 1));
}

TEST(VisualArrange, OnlyTheParentMayAssignATransformedPlacement)
{
    // The two visuals are unrelated. The call is refused before the child stores a slot.
    auto stranger = MakeProbe("stranger");
    auto child = MakeProbe("child");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                  [&] { stranger->ArrangeChildTransformed(*child, Rect { 0, 0, 1, 1 }, Matrix::Identity()); }),
        "A transformed layout placement can only be assigned by the visual parent.");
    EXPECT_FALSE(child->HasArrangeSlot());
}

TEST(VisualArrange, APlacementOnlyChangePublishesLayoutBoundsAlone)
{
    auto parent = MakeProbe("parent");
    auto child = MakeProbe("child");
    parent->AddVisualChild(child);
    // This sets the starting point: the next call passes the same slot, so the matrix is the only
    // difference.
    parent->ArrangeChildTransformed(*child, Rect { 0, 0, 10, 10 }, Matrix::Identity());
    std::vector<std::string> changed;
    Subscription subscription = child->SubscribePropertyChanged(
        [&](const PropertyChangedEventArgs& args) { changed.push_back(args.property->SimpleName()); });

    // The slot and the child's own size stay the same, so the core is not run and the slot and
    // local bounds publish nothing. Only the bounds seen by the parent grow, from 10 to 10 * 2 =
    // 20 on each axis.
    parent->ArrangeChildTransformed(*child, Rect { 0, 0, 10, 10 }, Matrix::Scale(2, 2));
    EXPECT_EQ(child->arrangeCalls, 1);
    EXPECT_TRUE(child->IsArrangeValid());
    EXPECT_EQ(changed, (std::vector<std::string> { "LayoutBoundsInParent" }));
    EXPECT_EQ(child->ComputeLayoutBoundsInParent(), (Rect { 0, 0, 20, 20 }));
}

TEST(VisualArrange, AFullArrangePublishesBoundsSlotAndLocalBoundsInOrder)
{
    auto visual = MakeProbe();
    std::vector<std::string> changed;
    Subscription subscription = visual->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
        if (args.property->IsDirect())
            changed.push_back(args.property->SimpleName());
    });
    visual->Arrange(Rect { 2, 3, 10, 20 });
    // The comparison is order-sensitive: handlers hear of the local bounds first, then the bounds
    // in the parent and last the slot.
    EXPECT_EQ(changed, (std::vector<std::string> { "LocalBounds", "LayoutBoundsInParent", "LayoutSlotInParent" }));
    // Local bounds start at the origin and carry only the size; the position (2, 3) appears in the
    // bounds in the parent.
    EXPECT_EQ(visual->GetBoxedValue(Visual::LocalBoundsProperty()).Unbox<Rect>(), (Rect { 0, 0, 10, 20 }));
    EXPECT_EQ(visual->GetBoxedValue(Visual::LayoutBoundsInParentProperty()).Unbox<Rect>(), (Rect { 2, 3, 10, 20 }));
}

// The bounds are published without boxing them; what a handler keeps must
// still hold the published rectangles after the arrange returns.
TEST(VisualArrange, AHandlerKeepsThePublishedBoundsPastTheArrange)
{
    auto visual = MakeProbe();
    visual->Arrange(Rect { 0, 0, 4, 5 });
    std::vector<PropertyChangedEventArgs> kept;
    Subscription subscription = visual->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
        // The whole argument object is copied, so its values must own their data instead of
        // pointing at rectangles that live only during the arrange.
        if (args.property == &Visual::LayoutSlotInParentProperty())
            kept.push_back(args);
    });
    visual->Arrange(Rect { 2, 3, 10, 20 });
    visual->Arrange(Rect { 1, 1, 6, 7 });
    ASSERT_EQ(kept.size(), 2u);
    // The second arrange has published by now, so this also shows that it did not overwrite the
    // values kept from the first.
    EXPECT_EQ(kept[0].oldValue.Unbox<Rect>(), (Rect { 0, 0, 4, 5 }));
    EXPECT_EQ(kept[0].newValue.Unbox<Rect>(), (Rect { 2, 3, 10, 20 }));
    EXPECT_EQ(kept[1].oldValue.Unbox<Rect>(), (Rect { 2, 3, 10, 20 }));
    EXPECT_EQ(kept[1].newValue.Unbox<Rect>(), (Rect { 1, 1, 6, 7 }));
    // A count of one means that the kept arguments are the sole holder of this boxed value.
    EXPECT_EQ(kept[1].newValue.HeapReferenceCount(), 1);
}

TEST(VisualArrange, AnInvisibleVisualIsArrangedWithoutItsCore)
{
    auto visual = MakeProbe();
    visual->SetIsVisible(false);
    visual->Arrange(Rect { 5, 5, 10, 10 });
    // The slot and the local bounds are recorded all the same, so the visual's geometry is up to
    // date even though its core never ran.
    EXPECT_EQ(visual->arrangeCalls, 0);
    EXPECT_EQ(visual->GetLastArrangeSlot(), (Rect { 5, 5, 10, 10 }));
    EXPECT_EQ(visual->GetLocalBounds(), (Rect { 0, 0, 10, 10 }));
}

TEST(VisualArrange, AThrowingCorePutsTheOldRectangleBack)
{
    auto visual = MakeProbe();
    visual->Arrange(Rect { 1, 1, 5, 5 });
    visual->arrange = [](ProbeVisual&, Rect) { throw std::runtime_error("core failed"); };
    EXPECT_THROW(visual->Arrange(Rect { 2, 2, 8, 8 }), std::runtime_error);
    // The old rectangle is back, but the arrange is left invalid so that a later call is not
    // skipped.
    EXPECT_EQ(visual->ComputeLayoutBoundsInParent(), (Rect { 1, 1, 5, 5 }));
    EXPECT_FALSE(visual->IsArrangeValid());

    // Clearing the script brings the base core back. The next arrange works only if the failed one
    // has ended its arranging state.
    visual->arrange = nullptr;
    visual->Arrange(Rect { 2, 2, 8, 8 });
    EXPECT_EQ(visual->ComputeLayoutBoundsInParent(), (Rect { 2, 2, 8, 8 }));
}

TEST(VisualArrange, ACoreMayNarrowItsArrangedRectangle)
{
    auto visual = MakeProbe();
    // The slot is what the parent assigned, the arranged rectangle what the visual made of it.
    // Narrowing changes only the latter, here to (1, 0, 4, 4), while both readings of the slot
    // keep 10 by 10.
    visual->arrange = [](ProbeVisual& self, Rect slot) { self.SetArrangedRect(Rect { slot.x + 1, slot.y, 4, 4 }); };
    visual->Arrange(Rect { 0, 0, 10, 10 });
    EXPECT_EQ(visual->GetLastArrangeSlot(), (Rect { 0, 0, 10, 10 }));
    EXPECT_EQ(visual->GetBoxedValue(Visual::LayoutSlotInParentProperty()).Unbox<Rect>(), (Rect { 0, 0, 10, 10 }));
    EXPECT_EQ(visual->ComputeLayoutBoundsInParent(), (Rect { 1, 0, 4, 4 }));
}

TEST(VisualArrange, ARightToLeftParentMirrorsItsChildren)
{
    auto parent = MakeProbe("parent");
    auto child = MakeProbe("child");
    parent->AddVisualChild(child);
    parent->Arrange(Rect { 0, 0, 100, 50 });
    child->Arrange(Rect { 10, 5, 20, 5 });
    parent->SetFlowDirection(FlowDirection::RightToLeft);
    // The child is measured off from the parent's right edge: 100 - 10 - 20 = 70. The test does
    // not arrange the child again after the change of direction.
    EXPECT_EQ(child->GetPlacementTransform(), Matrix::Translation(70, 5));
}

// A parent remembers its flow direction for its children per tree version;
// losing the logical parent it inherits from, even silently, must move it.
TEST(VisualArrange, APlacementFollowsTheFlowDirectionOfALogicalParentLeftSilently)
{
    struct Case {
        const char* name;
        void (*detach)(ProbeVisual& holder, ProbeVisual& parent);
    };
    const Case cases[] = {
        { "DetachLogicalChild", [](ProbeVisual& holder, ProbeVisual& parent) { holder.DetachLogicalChild(&parent); } },
        { "DetachLogicalChildUnchecked",
            [](ProbeVisual& holder, ProbeVisual& parent) { holder.DetachLogicalChildUnchecked(&parent); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = MakeProbe("holder");
        auto parent = MakeProbe("parent");
        auto child = MakeProbe("child");
        // The direction is set on the holder only; the parent obtains it through the logical tree,
        // not from a value of its own.
        holder->SetFlowDirection(FlowDirection::RightToLeft);
        holder->AddLogicalChild(parent);
        parent->AddVisualChild(child);
        parent->Arrange(Rect { 0, 0, 100, 50 });
        child->Arrange(Rect { 10, 5, 20, 5 });
        ASSERT_EQ(child->GetPlacementTransform(), Matrix::Translation(70, 5));

        c.detach(*holder, *parent);
        ASSERT_EQ(parent->GetLogicalParent(), nullptr);
        // With the inherited direction gone, the offset returns from 100 - 10 - 20 = 70 to the
        // plain 10, although nothing was arranged in between.
        EXPECT_EQ(child->GetPlacementTransform(), Matrix::Translation(10, 5));
    }
}

// The children's placements share one read of the parent's flow direction
// per arrange; a change before or inside that arrange still reaches the
// bounds published for every later child.
TEST(VisualArrange, PublishedBoundsFollowAFlowDirectionChangedAroundTheParentsArrange)
{
    for (const bool duringArrange : { false, true }) {
        SCOPED_TRACE(duringArrange ? "changed between the children" : "changed between arranges");
        auto parent = MakeProbe("parent");
        auto first = MakeProbe("first");
        auto second = MakeProbe("second");
        parent->AddVisualChild(first);
        parent->AddVisualChild(second);
        bool flipDuringArrange = false;
        double height = 5;
        // Both children arrange again, so the first one reads the direction
        // before the change and the second one after it.
        parent->arrange = [&](ProbeVisual& self, Rect) {
            first->Arrange(Rect { 10, 5, 20, height });
            if (flipDuringArrange)
                self.SetFlowDirection(FlowDirection::RightToLeft);
            second->Arrange(Rect { 10, 5, 20, height });
        };
        parent->Arrange(Rect { 0, 0, 100, 50 });
        EXPECT_EQ(second->ComputeLayoutBoundsInParent(), (Rect { 10, 5, 20, 5 }));

        // No real arrange here yields these numbers, so a change that was never published is easy
        // to tell from a wrong one.
        Rect published { -1, -1, -1, -1 };
        const Subscription subscription = second->SubscribePropertyChanged(Visual::LayoutBoundsInParentProperty(),
            [&](const PropertyChangedEventArgs& args) { published = args.newValue.Unbox<Rect>(); });
        // Switched on only now, so that the first arrange above runs left to right in both cases.
        flipDuringArrange = duringArrange;
        // The new height gives both children a different slot. With the old one their arranges
        // could be skipped and publish no bounds.
        height = 6;
        if (!duringArrange)
            parent->SetFlowDirection(FlowDirection::RightToLeft);
        // The parent's own slot does not change, so without this its core, and with it both
        // children's arranges, could be skipped.
        parent->InvalidateArrange();
        parent->Arrange(Rect { 0, 0, 100, 50 });
        // 100 - 10 - 20 = 70 again, with the new height of 6.
        EXPECT_EQ(published, (Rect { 70, 5, 20, 6 }));
    }
}

// A move keeps the child's own size, yet what its parent's subtree covers
// changes with it.
TEST(VisualArrange, AChildMovedAtTheSameSizeRefreshesTheBoundsCachesAndRepaints)
{
    RecordingVisualRoot root;
    auto parent = MakeProbe("parent");
    auto child = MakeProbe("child");
    parent->AddVisualChild(child);
    parent->AttachToVisualRoot(&root);
    parent->Arrange(Rect { 0, 0, 100, 50 });
    child->Arrange(Rect { 0, 0, 10, 10 });
    // Reading the bounds here lets them be cached before the move, which is what makes the later
    // reads a test of the refresh. The child still lies inside the parent's 100 by 50.
    EXPECT_EQ(parent->GetSubtreeRenderBounds(), (Rect { 0, 0, 100, 50 }));
    EXPECT_EQ(parent->GetSubtreeHitBounds(), (Rect { 0, 0, 100, 50 }));
    root.invalidations.clear();

    child->Arrange(Rect { 200, 0, 10, 10 });
    // The child now ends at 200 + 10 = 210, beyond the parent's own width of 100, so the subtree
    // is wider than the parent.
    EXPECT_EQ(parent->GetSubtreeRenderBounds(), (Rect { 0, 0, 210, 50 }));
    EXPECT_EQ(parent->GetSubtreeHitBounds(), (Rect { 0, 0, 210, 50 }));
    EXPECT_EQ(root.CountFor(*child, VisualInvalidationKind::Render), 1);
    parent->DetachFromVisualRoot(&root);
}

TEST(VisualInvalidation, DetachedChainIsInvalidatedUpToTheFirstInvalidAncestor)
{
    auto parent = MakeProbe("parent");
    auto child = MakeProbe("child");
    parent->AddVisualChild(child);
    parent->Measure(Size { 10, 10 });
    parent->Arrange(Rect { 0, 0, 10, 10 });
    ASSERT_TRUE(child->IsMeasureValid());

    // No root is attached that could be told, so the child marks its parent directly. A measure
    // invalidation also clears the arrange, on both levels.
    child->InvalidateMeasure();
    EXPECT_FALSE(child->IsMeasureValid());
    EXPECT_FALSE(child->IsArrangeValid());
    EXPECT_FALSE(parent->IsMeasureValid());
    EXPECT_FALSE(parent->IsArrangeValid());
}

TEST(VisualInvalidation, AttachedVisualMarksOnlyItselfAndTellsItsRootOnce)
{
    struct Case {
        void (Visual::*invalidate)();
        VisualInvalidationKind kind;
        bool measureStaysValid;
    };
    // The two kinds differ in one result: invalidating the measure also drops the arrange, while
    // invalidating the arrange keeps the measure.
    const Case cases[] = {
        { &Visual::InvalidateMeasure, VisualInvalidationKind::Measure, false },
        { &Visual::InvalidateArrange, VisualInvalidationKind::Arrange, true },
    };
    for (const Case& c : cases) {
        RecordingVisualRoot root;
        auto parent = MakeProbe("parent");
        auto child = MakeProbe("child");
        parent->AddVisualChild(child);
        parent->AttachToVisualRoot(&root);
        parent->Arrange(Rect { 0, 0, 10, 10 });
        root.invalidations.clear();

        (child.get()->*c.invalidate)();
        EXPECT_EQ(child->IsMeasureValid(), c.measureStaysValid);
        EXPECT_FALSE(child->IsArrangeValid());
        // The ancestors stay valid because the root has been told which visual needs work.
        EXPECT_TRUE(parent->IsMeasureValid());
        EXPECT_TRUE(parent->IsArrangeValid());
        ASSERT_EQ(root.invalidations.size(), 1u);
        EXPECT_EQ(root.invalidations[0].first, child.get());
        EXPECT_EQ(root.invalidations[0].second, c.kind);
        parent->DetachFromVisualRoot(&root);
    }
}

TEST(VisualInvalidation, ArrangeInvalidationStopsAtAnArrangingParent)
{
    auto parent = MakeProbe("parent");
    auto child = MakeProbe("child");
    parent->AddVisualChild(child);
    parent->Arrange(Rect { 0, 0, 10, 10 });
    // The script replaces the base core and does not arrange the child, so nothing makes the child
    // valid again before the checks.
    parent->arrange = [&](ProbeVisual&, Rect) { child->InvalidateArrange(); };
    // The slot below is the same as before; without this the arrange would be skipped and the
    // script would not run.
    parent->InvalidateArrange();
    parent->Arrange(Rect { 0, 0, 10, 10 });
    // The parent's own arrange was not invalidated by its child during its core.
    EXPECT_TRUE(parent->IsArrangeValid());
    EXPECT_FALSE(child->IsArrangeValid());
}

TEST(VisualInvalidation, RenderInvalidationMarksDetachedAncestorsUpToTheAttachedOne)
{
    RecordingVisualRoot root;
    auto top = MakeProbe("top");
    auto middle = MakeProbe("middle");
    auto leaf = MakeProbe("leaf");
    middle->AddVisualChild(leaf);
    top->AttachToVisualRoot(&root);
    top->ClearRenderInvalidation();

    // Neither the leaf nor the middle visual is attached yet, so the mark travels up and makes the
    // middle one wholly dirty.
    leaf->InvalidateVisual();
    // A wholly dirty visual records no dirty rectangle of its own.
    middle->InvalidateRect(Rect { 0, 0, 1, 1 });
    EXPECT_FALSE(middle->HasDirtyRectOnly());

    top->AddVisualChild(middle);
    // Joining the trees may itself mark the top visual, so its state and the log are cleared
    // before the step under test.
    top->ClearRenderInvalidation();
    root.invalidations.clear();
    leaf->InvalidateVisual();
    EXPECT_EQ(root.CountFor(*leaf, VisualInvalidationKind::Render), 1);
    EXPECT_EQ(root.invalidations.size(), 1u);
    // A rectangle counts only while the visual is not wholly dirty, so this call reveals whether
    // the leaf's invalidation reached the top.
    top->InvalidateRect(Rect { 0, 0, 1, 1 });
    EXPECT_TRUE(top->HasDirtyRectOnly()) << "the attached leaf stopped at itself";
    top->DetachFromVisualRoot(&root);
}

TEST(VisualInvalidation, InvalidateRectMergesUntilTheVisualIsWhollyDirty)
{
    RecordingVisualRoot root;
    auto visual = MakeProbe();
    visual->AttachToVisualRoot(&root);
    // Rectangles have no effect on a wholly dirty visual, so the test has to start from a cleared
    // state.
    visual->ClearRenderInvalidation();

    visual->InvalidateRect(Rect { 0, 0, 2, 2 });
    visual->InvalidateRect(Rect { 5, 5, 1, 1 });
    EXPECT_TRUE(visual->HasDirtyRectOnly());
    // The second rectangle ends at 5 + 1 = 6 on both axes, and the union also covers the gap
    // between the two.
    EXPECT_EQ(visual->GetDirtyRect(), (Rect { 0, 0, 6, 6 }));

    // An empty, NaN or infinite rectangle does not describe a usable area, so the whole visual is
    // marked and the rectangle collected before no longer counts.
    for (const Rect unusable : { Rect { 0, 0, 0, 4 }, Rect { kNaN, 0, 1, 1 }, Rect { 0, 0, kInfinity, 1 } }) {
        visual->ClearRenderInvalidation();
        visual->InvalidateRect(Rect { 0, 0, 1, 1 });
        visual->InvalidateRect(unusable);
        EXPECT_FALSE(visual->HasDirtyRectOnly()) << "behaves as InvalidateVisual";
    }
    visual->DetachFromVisualRoot(&root);
}

TEST(VisualInvalidation, LocalFormsNeitherPropagateNorNotify)
{
    RecordingVisualRoot root;
    auto parent = MakeProbe("parent");
    auto child = MakeProbe("child");
    parent->AddVisualChild(child);
    parent->AttachToVisualRoot(&root);
    parent->Arrange(Rect { 0, 0, 10, 10 });
    root.invalidations.clear();

    // The arrange form goes first because the measure form clears the arrange as well; in the
    // other order the check that the measure survives would mean nothing.
    child->InvalidateArrangeLocal();
    EXPECT_TRUE(child->IsMeasureValid());
    EXPECT_FALSE(child->IsArrangeValid());
    child->InvalidateMeasureLocal();
    EXPECT_FALSE(child->IsMeasureValid());
    EXPECT_TRUE(parent->IsMeasureValid());
    EXPECT_TRUE(root.invalidations.empty());
    parent->DetachFromVisualRoot(&root);
}

TEST(VisualInvalidation, RefusesOtherThreads)
{
    auto visual = MakeProbe();
    std::string message;
    // The exception is caught inside the thread, since one that leaves a thread function ends the
    // process. The join makes it safe to read the message afterwards.
    std::thread([&] { message = ExceptionMessageOf<std::runtime_error>([&] { visual->InvalidateMeasure(); }); }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

TEST(PreparedDirectPropertyChange, PublishesOnce)
{
    auto visual = MakeProbe();
    PreparedDirectPropertyChange<Rect> change(*visual, Visual::LocalBoundsProperty());
    // Old and new value are equal here, yet the call still uses up the change; the second one is
    // refused although its values differ.
    change.Publish(Rect {}, Rect {});
    EXPECT_EQ(ExceptionMessageOf<std::logic_error>([&] { change.Publish(Rect {}, Rect { 0, 0, 1, 1 }); }),
        "A prepared direct-property change can only be published once.");
}

} // namespace
} // namespace Tovalin
