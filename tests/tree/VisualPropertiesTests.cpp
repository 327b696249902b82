/*
 * Checks what happens when the properties of a visual are set: the names and flags they carry, the
 * values they store for odd input, and the invalidations and notices a change sends out. The
 * invalidation tests attach probe visuals to a recording root, which lists each report as a visual
 * and a kind, make one change and then count the entries. Whatever the setup recorded has to be
 * emptied before that change, or the counts would include it. A small derived class shows that
 * metadata flags alone are enough to invalidate layout.
 */
#include "tests/tree/VisualLayoutTestSupport.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace Tovalin {
namespace {

using Testing::CountingAnimationHost;
using Testing::MakeProbe;
using Testing::ProbeVisual;
using Testing::RecordingVisualRoot;


TEST(VisualProperties, AreRegisteredUnderTheOwnersQualifiedName)
{
    EXPECT_STREQ(Visual::OpacityProperty().QualifiedName(), "Tovalin::Visual.Opacity");
    EXPECT_STREQ(Visual::ZIndexProperty().QualifiedName(), "Tovalin::Visual.ZIndex");
    EXPECT_TRUE(Visual::ZIndexProperty().IsAttached());
    EXPECT_TRUE(Visual::LocalBoundsProperty().IsDirect());
    EXPECT_TRUE(Visual::FlowDirectionProperty().Flags().Inherits);
    EXPECT_TRUE(Visual::IsLayoutRoundingEnabledProperty().Flags().AffectsMeasure);
    // The flag is off, yet changing this property still reports a render change, as
    // HitTestVisibilityTouchesNoLayoutButReportsARenderChange checks. The report therefore does
    // not come from this flag.
    EXPECT_FALSE(Visual::IsHitTestVisibleProperty().Flags().AffectsRender);
}

// Out-of-range opacity is clamped to 0..1, so 2.5 is stored as 1 and -3 as 0, while NaN becomes
// fully opaque instead of leaving the earlier value in place.
TEST(VisualProperties, NormaliseOpacity)
{
    struct Case {
        double given;
        double stored;
    };
    const Case cases[] = { { kNaN, 1.0 }, { 2.5, 1.0 }, { -3.0, 0.0 }, { -0.0, 0.0 }, { 0.25, 0.25 } };
    for (const Case& c : cases) {
        auto visual = MakeProbe();
        // Start from a value that no row expects, so that a set which was ignored would show up as
        // 0.75.
        visual->SetOpacity(0.75);
        visual->SetOpacity(c.given);
        const double stored = visual->GetValue<double>(Visual::OpacityProperty());
        EXPECT_EQ(stored, c.stored) << c.given;
        // -0.0 compares equal to 0.0, so the check above cannot tell them apart; only the sign bit
        // shows that negative zero was stored as positive zero.
        EXPECT_FALSE(std::signbit(stored)) << c.given;
    }
}

TEST(VisualProperties, NormaliseTransformOriginAndManipulations)
{
    auto visual = MakeProbe();
    // One infinite offset is enough to have the whole matrix replaced by the identity; the finite
    // entries, such as the scale of 2, are not kept.
    visual->SetValue(Visual::RenderTransformProperty(), Matrix { 2, 0, 0, 2, 0, kInfinity });
    EXPECT_EQ(visual->GetValue<Matrix>(Visual::RenderTransformProperty()), Matrix::Identity());
    visual->SetValue(Visual::RenderTransformProperty(), Matrix::Scale(2, 2));
    EXPECT_EQ(visual->GetValue<Matrix>(Visual::RenderTransformProperty()), Matrix::Scale(2, 2));

    // The valid 0.2 is discarded along with the NaN: the point falls back as a whole to the
    // centre, 0.5 in both directions.
    visual->SetValue(Visual::RenderTransformOriginProperty(), Point { kNaN, 0.2 });
    EXPECT_EQ(visual->GetValue<Point>(Visual::RenderTransformOriginProperty()), (Point { 0.5, 0.5 }));

    // Only the low three bits survive. 0xFF keeps 7 of its 255, and 8, whose single bit lies above
    // them, becomes 0.
    visual->SetValue(Visual::EnabledManipulationComponentsProperty(), static_cast<ManipulationComponents>(0xFF));
    EXPECT_EQ(static_cast<int>(visual->GetEnabledManipulationComponents()), 7);
    visual->SetValue(Visual::EnabledManipulationComponentsProperty(), static_cast<ManipulationComponents>(8));
    EXPECT_EQ(static_cast<int>(visual->GetEnabledManipulationComponents()), 0);
}

// An attached, laid-out parent and child with the root's reports cleared.
struct AttachedPair {
    RecordingVisualRoot root;
    CountingAnimationHost animations;
    std::shared_ptr<ProbeVisual> parent = MakeProbe("parent");
    std::shared_ptr<ProbeVisual> child = MakeProbe("child");

    // The order matters: the pair is attached and arranged first, then the parent's subtree bounds
    // are read so that they are cached, and the recorded invalidations are emptied last. A test
    // that later sees other bounds has thereby shown that the cache was dropped.
    AttachedPair()
    {
        root.animations = &animations;
        parent->AddVisualChild(child);
        parent->AttachToVisualRoot(&root);
        parent->Arrange(Rect { 0, 0, 100, 100 });
        // The child reaches beyond its parent, so the parent's subtree bounds show it.
        child->Arrange(Rect { 0, 0, 200, 50 });
        parent->GetSubtreeRenderBounds();
        parent->ClearRenderInvalidation();
        child->ClearRenderInvalidation();
        root.invalidations.clear();
    }
    // The parent holds a pointer to a root that is a member of this struct, so it is detached
    // here, before the members are destroyed.
    ~AttachedPair() { parent->DetachFromVisualRoot(&root); }

};

TEST(VisualProperties, IsVisibleInvalidatesMeasureAndRenderAndTellsThePresentationServices)
{
    AttachedPair pair;
    // The union of the parent's 100 by 100 and the child's 200 by 50 is 200 wide and 100 high.
    ASSERT_EQ(pair.parent->GetSubtreeRenderBounds(), (Rect { 0, 0, 200, 100 }));
    pair.child->SetIsVisible(false);
    EXPECT_EQ(pair.animations.visibilityChanges, 1);
    EXPECT_EQ(pair.root.CountFor(*pair.child, VisualInvalidationKind::Measure), 1);
    // A measure report stands alone; no separate arrange report is sent for the same change.
    EXPECT_EQ(pair.root.CountFor(*pair.child, VisualInvalidationKind::Arrange), 0);
    EXPECT_EQ(pair.root.CountFor(*pair.child, VisualInvalidationKind::Render), 1);
    EXPECT_FALSE(pair.child->IsMeasureValid());
    // The parent's cached subtree bounds were dropped: it now covers only itself.
    EXPECT_EQ(pair.parent->GetSubtreeRenderBounds(), (Rect { 0, 0, 100, 100 }));
}

TEST(VisualProperties, HitTestVisibilityTouchesNoLayoutButReportsARenderChange)
{
    AttachedPair pair;
    pair.child->SetIsHitTestVisible(false);
    // Exactly one entry, so neither a measure nor an arrange was reported beside the render
    // change.
    ASSERT_EQ(pair.root.invalidations.size(), 1u);
    EXPECT_EQ(pair.root.invalidations[0].second, VisualInvalidationKind::Render);
    EXPECT_TRUE(pair.child->IsMeasureValid());
    EXPECT_TRUE(pair.child->IsArrangeValid());
    // Not marked wholly dirty: a dirty rectangle can still be recorded.
    pair.child->InvalidateRect(Rect { 0, 0, 1, 1 });
    EXPECT_TRUE(pair.child->HasDirtyRectOnly());
}

TEST(VisualProperties, ZIndexReordersTheParentsZOrderedChildren)
{
    auto parent = MakeProbe("parent");
    auto first = MakeProbe("first");
    auto second = MakeProbe("second");
    parent->AddVisualChild(first);
    parent->AddVisualChild(second);
    // With equal z-indexes the children keep the order in which they were added. Reading the order
    // here also means that the next snapshot must reflect the change and not repeat this one.
    EXPECT_EQ(parent->SnapshotVisualChildrenInZOrder().At(0).child, first);

    first->SetZIndex(1);
    const Visual::VisualChildrenSnapshot ordered = parent->SnapshotVisualChildrenInZOrder();
    EXPECT_EQ(ordered.At(0).child, second);
    EXPECT_EQ(ordered.At(1).child, first);
}

TEST(VisualProperties, FlowDirectionInvalidatesArrangeAndRenderAndInherits)
{
    AttachedPair pair;
    // Until now the two are linked only as visual parent and child; the logical link is added
    // before the inherited value is read below.
    pair.parent->AddLogicalChild(pair.child);
    // Drop anything the new link reported, so that the counts cover the flow direction alone.
    pair.root.invalidations.clear();
    pair.parent->SetFlowDirection(FlowDirection::RightToLeft);
    EXPECT_EQ(pair.root.CountFor(*pair.parent, VisualInvalidationKind::Arrange), 1);
    EXPECT_EQ(pair.root.CountFor(*pair.parent, VisualInvalidationKind::Measure), 0);
    EXPECT_EQ(pair.root.CountFor(*pair.parent, VisualInvalidationKind::Render), 1);
    EXPECT_EQ(pair.child->GetFlowDirection(), FlowDirection::RightToLeft);
}

TEST(VisualProperties, PopupObservedVisualsReportGeometryChanges)
{
    AttachedPair pair;
    pair.child->SetValue(Visual::RenderTransformProperty(), Matrix::Scale(2, 2));
    EXPECT_TRUE(pair.root.popupGeometryChanges.empty());
    // From here on geometry changes are reported; the transform set above, with no observer yet,
    // left the list empty.
    pair.child->AddPopupGeometryObserver();
    pair.child->SetValue(Visual::RenderTransformOriginProperty(), Point { 0, 0 });
    // The slot changes from 0, 0, 200, 50 to 5, 5, 10, 10. Both position and size differ, so this
    // one call accounts for two of the three reports.
    pair.child->Arrange(Rect { 5, 5, 10, 10 });
    EXPECT_EQ(pair.root.popupGeometryChanges.size(), 3u); // origin, LayoutBoundsInParent, LocalBounds
}

// Properties a derived class registers with layout flags of its own.
class FlaggedVisual : public Testing::ProbeVisual {
public:
    static const StyledProperty<double>& ArrangeOnlyProperty()
    {
        // The static local registers the property on the first call only; later calls return the
        // same object, which is why callers may hold a reference to it.
        static const auto* property = StyledProperty<double>::Register<FlaggedVisual>(
            "ArrangeOnly", StyledPropertyMetadata<double>(0.0, PropertyFlags { .AffectsArrange = true }));
        return *property;
    }
    static const StyledProperty<double>& MeasureAndArrangeProperty()
    {
        static const auto* property = StyledProperty<double>::Register<FlaggedVisual>("MeasureAndArrange",
            StyledPropertyMetadata<double>(0.0, PropertyFlags { .AffectsMeasure = true, .AffectsArrange = true }));
        return *property;
    }
};

TEST(VisualProperties, DerivedFlagsBecomeInvalidationWithoutCode)
{
    struct Case {
        const StyledProperty<double>& property;
        VisualInvalidationKind reported;
        bool measureValidAfter;
    };
    const Case cases[] = {
        { FlaggedVisual::ArrangeOnlyProperty(), VisualInvalidationKind::Arrange, true },
        { FlaggedVisual::MeasureAndArrangeProperty(), VisualInvalidationKind::Measure, false },
    };
    for (const Case& c : cases) {
        RecordingVisualRoot root;
        auto visual = std::make_shared<FlaggedVisual>();
        visual->AttachToVisualRoot(&root);
        visual->Arrange(Rect { 0, 0, 10, 10 });
        root.invalidations.clear();
        // The value must differ from the default of 0.0, or there would be no change to report.
        visual->SetValue(c.property, 1.0);
        // One report is expected even when both flags are set: the measure report covers the
        // arrange, though IsArrangeValid turns false in both rows.
        ASSERT_EQ(root.invalidations.size(), 1u);
        EXPECT_EQ(root.invalidations[0].second, c.reported);
        EXPECT_EQ(visual->IsMeasureValid(), c.measureValidAfter);
        EXPECT_FALSE(visual->IsArrangeValid());
        // The root is a local of this iteration, so the visual must let go of it before the root
        // is destroyed.
        visual->DetachFromVisualRoot(&root);
    }
}

TEST(VisualProperties, LayoutResultsReadAsZeroBeforeLayoutAndNaNExtentsAsZero)
{
    auto visual = MakeProbe();
    EXPECT_EQ(visual->GetBoxedValue(Visual::LocalBoundsProperty()).Unbox<Rect>(), (Rect {}));
    EXPECT_EQ(visual->GetBoxedValue(Visual::LayoutSlotInParentProperty()).Unbox<Rect>(), (Rect {}));
    EXPECT_EQ(visual->GetDesiredSize(), (Size {}));
    // The local bounds drop the position 1, 2 and turn the NaN width into 0, while the valid
    // height of 4 is kept.
    visual->SetArrangedRect(Rect { 1, 2, kNaN, 4 });
    EXPECT_EQ(visual->GetBoxedValue(Visual::LocalBoundsProperty()).Unbox<Rect>(), (Rect { 0, 0, 0, 4 }));
}

} // namespace
} // namespace Tovalin
