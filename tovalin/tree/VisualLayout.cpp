/*
 * Runs the measure and arrange passes of a visual, the invalidations that request them again, and
 * the transform that places a visual in its parent. Measure records a desired size for a
 * constraint; Arrange measures first if needed, then records a slot and a placement and runs the
 * overrides. Both read the old values first, change the layout state, and publish property changes
 * once that state is complete. An exception from a change handler is held until the remaining
 * steps are done. Invalidations climb a detached tree, but stop at the first attached visual,
 * whose root is told.
 */
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/LayoutRounding.h"
#include "tovalin/tree/PreparedDirectPropertyChange.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace Tovalin {

namespace {

using Flag = VisualLayoutFlags;

// Infinity passes and stands for an unlimited constraint; NaN and negative values do not.
bool IsValidConstraint(double value) noexcept
{
    return !std::isnan(value) && value >= 0.0;
}

// Stricter than the constraint: a desired size must be finite even when the space offered was
// infinite.
bool IsValidDesiredExtent(double value) noexcept
{
    return std::isfinite(value) && value >= 0.0;
}

// The position may be negative and the size may be zero, but nothing may be infinite or NaN.
bool IsValidArrangeRect(const Rect& rect) noexcept
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height)
        && rect.width >= 0.0 && rect.height >= 0.0;
}

// NaN also becomes 0, because its comparison is false.
double NonNegative(double value) noexcept
{
    return value > 0.0 ? value : 0.0;
}

// The flow direction of the visual last asked for it by its children's
// placements, so that siblings mapped one after another (a hit test, a
// hover move) read it once. Any change of the property anywhere forgets it;
// read outside its owner's arrange, so does any change of the tree.
struct RememberedFlowDirection {
    // Compared by address and never dereferenced, so it may outlive the visual it names.
    const Visual* owner = nullptr;
    FlowDirection direction = FlowDirection::LeftToRight;
    std::uint64_t generation = 0;
    std::uint64_t treeVersion = 0;
    // Tells which rule applies to the memory: one read during the owner's arrange stays usable in
    // an arrange although the tree version moves on.
    bool readWhileArranging = false;
};

thread_local RememberedFlowDirection t_rememberedFlowDirection;
// Never 0, so an empty memory never matches.
thread_local std::uint64_t t_flowDirectionGeneration = 1;

} // namespace

// The steps of the layout passes, with access to the visual's layout fields.
struct Visual::LayoutOperations {
    // The two invalidations differ only in their flags, generations and the
    // kind reported to the root.
    struct InvalidationKind {
        VisualLayoutFlags validFlag;
        // A measure invalidation clears the arrange flag too, since a new desired size can change
        // the arrangement; an arrange invalidation leaves the measure result alone.
        VisualLayoutFlags clearedFlags;
        // Looked up on the parent: a parent that is running this pass stops the climb from a child
        // that was valid.
        VisualLayoutFlags runningFlag;
        VisualInvalidationKind rootKind;
    };

    static constexpr InvalidationKind MeasureKind { Flag::MeasureValid, Flag::MeasureValid | Flag::ArrangeValid,
        Flag::Measuring, VisualInvalidationKind::Measure };
    static constexpr InvalidationKind ArrangeKind { Flag::ArrangeValid, Flag::ArrangeValid, Flag::Arranging,
        VisualInvalidationKind::Arrange };

    // Marks the visual and hands it to its root when attached; a detached
    // visual passes the invalidation up until an ancestor that is already
    // invalid, is running the pass, or is attached.
    static void InvalidateUpward(Visual& start, const InvalidationKind& kind)
    {
        for (Visual* visual = &start; visual != nullptr;) {
            VerifyOwnerThread(*visual);
            // Advanced even if the visual was already invalid. A running pass took its generation
            // at the start and hands it over when it records, so an invalidation in between can be
            // told apart.
            visual->m_layout.AdvanceGenerations(kind.rootKind == VisualInvalidationKind::Measure);
            ClearBoundsCachesUntilInvalid(*visual);
            const bool wasValid = visual->m_layout.Has(kind.validFlag);
            if (wasValid)
                visual->m_layout.Set(kind.clearedFlags, false);
            // An attached visual leaves the rest to its root, and its ancestors' layout flags are
            // not touched here.
            if (visual->m_visualRoot != nullptr) {
                visual->m_visualRoot->NotifyVisualInvalidated(*visual, kind.rootKind);
                return;
            }
            Visual* parent = visual->m_visualParent;
            if (parent == nullptr)
                return;
            // If this visual was valid, the climb goes on unless the parent is running the pass.
            // If it was already invalid, the climb stops at an invalid parent, which an earlier
            // invalidation has already reached.
            const bool stop = wasValid ? parent->m_layout.Has(kind.runningFlag) : !parent->m_layout.Has(kind.validFlag);
            if (stop)
                return;
            visual = parent;
        }
    }

    // Stops at the first level whose caches were already invalid; a level
    // without children storage has no caches to tell, so the walk goes on.
    static void ClearBoundsCachesUntilInvalid(Visual& start) noexcept
    {
        for (Visual* visual = &start; visual != nullptr; visual = visual->m_visualParent) {
            ChildrenStorage* storage = visual->m_childrenStorage.get();
            if (storage == nullptr)
                continue;
            // Read before the drop, which would otherwise hide whether the level had anything to
            // lose.
            const bool wasValid = storage->HasValidBoundsCache();
            storage->DropBoundsCaches();
            if (!wasValid)
                return;
        }
    }

    static Size RunMeasureCore(Visual& visual, Size available)
    {
        // A hidden visual gets an empty desired size without its MeasureCore being called, unless
        // it asks to be measured while hidden. On failure the Measuring flag must be reset here,
        // or the next Measure would be refused as recursive.
        try {
            const bool measures = visual.GetIsVisible() || visual.ShouldMeasureWhenHidden();
            const Size desired = measures ? visual.MeasureCore(available) : Size {};
            // Checked inside the try block, so a bad size resets the flag in the same way as a
            // throwing override.
            if (!IsValidDesiredExtent(desired.width) || !IsValidDesiredExtent(desired.height))
                throw std::logic_error("Visual MeasureOverride returned a non-finite or negative DesiredSize.");
            return desired;
        } catch (...) {
            visual.m_layout.Set(Flag::Measuring, false);
            throw;
        }
    }

    // Shared by Arrange and ArrangeChildTransformed. An unchanged slot and placement needs no new
    // work, a changed placement alone keeps the children's arrangement, and a changed slot runs
    // the full pass. OnArrangeCompleted is called on each of these paths when it succeeds.
    static void Arrange(Visual& visual, Rect finalRect, Matrix placement)
    {
        VerifyOwnerThread(visual);
        if (!IsValidArrangeRect(finalRect))
            throw std::invalid_argument("Visual Arrange rectangle must be finite and non-negative.");
        if (visual.m_layout.Has(Flag::Arranging))
            throw std::logic_error("A visual cannot be arranged recursively.");
        MeasureBeforeArrange(visual, finalRect);
        // A bad placement falls back to identity, whereas a bad rectangle throws.
        if (!placement.IsFinite())
            placement = Matrix::Identity();
        const RememberedLayoutRounding rounding(visual);
        // Rounding comes before the slot comparison, so two requests that round to the same
        // rectangle count as the same slot.
        if (const std::optional<DpiScale> scale = GetLayoutRoundingScale(visual))
            finalRect = RoundLayoutRect(finalRect, *scale);

        if (visual.m_layout.IsArrangedInSlot(finalRect)) {
            if (visual.m_layout.GetPlacementOrIdentity() == placement) {
                visual.OnArrangeCompleted();
                return;
            }
            ArrangePlacementOnly(visual, placement);
            return;
        }
        ArrangeFully(visual, finalRect, placement);
    }

    // Repeats the last constraint rather than using the slot: a visual last measured for 200 by
    // 100 and now given 180 by 80 is measured for 200 by 100 again. The slot size serves if there
    // was no earlier constraint.
    static void MeasureBeforeArrange(Visual& visual, const Rect& finalRect)
    {
        if (visual.m_layout.Has(Flag::MeasureValid))
            return;
        const Size* constraint = visual.m_layout.FindLastMeasureConstraint();
        visual.Measure(constraint != nullptr ? *constraint : finalRect.GetSize());
    }

    // The slot stands; only the transform the parent assigned moved.
    static void ArrangePlacementOnly(Visual& visual, const Matrix& placement)
    {
        // Change handlers may release the last owner while this method still uses the visual.
        const std::shared_ptr<Visual> keepAlive = visual.GetSharedSelf();
        const Matrix oldPlacement = visual.m_layout.GetPlacementOrIdentity();
        const Rect oldBounds = visual.ComputeLayoutBoundsInParent();
        // Built before the placement is installed, so an exception from the constructor leaves the
        // old placement in force.
        PreparedDirectPropertyChange<Rect> boundsChange(visual, LayoutBoundsInParentProperty());
        const std::unique_ptr<Matrix> replaced = visual.m_layout.InstallPlacement(placement);
        const Rect newBounds = visual.ComputeLayoutBoundsInParent();
        if (!(oldPlacement == placement && oldBounds == newBounds)) {
            visual.InvalidateBoundsCachesUpward();
            visual.InvalidateVisual();
        }
        std::exception_ptr failure;
        // An exception from a handler is kept back so that OnArrangeCompleted still runs, then it
        // is rethrown.
        Internal::CollectFirstException(failure, [&] { boundsChange.Publish(oldBounds, newBounds); });
        visual.OnArrangeCompleted();
        Internal::RethrowIfFailed(failure);
    }

    // Reads the old geometry, installs the new one, runs ArrangeCore and then publishes what
    // changed. If ArrangeCore throws, the old rectangle and placement come back and nothing is
    // published.
    static void ArrangeFully(Visual& visual, const Rect& slot, const Matrix& placement)
    {
        const std::shared_ptr<Visual> keepAlive = visual.GetSharedSelf();
        const Size oldSize = visual.m_layout.GetArrangedExtent();
        const Rect oldBounds = visual.ComputeLayoutBoundsInParent();
        const Rect oldRect = visual.m_layout.GetArrangedRect();
        const Rect oldSlot = visual.ComputeLayoutSlotInParent();
        const Matrix oldPlacement = visual.m_layout.GetPlacementOrIdentity();
        // The three changes are prepared while the old state still stands; a failure here leaves
        // the layout fields as they were.
        PreparedDirectPropertyChange<Rect> localBoundsChange(visual, LocalBoundsProperty());
        PreparedDirectPropertyChange<Rect> slotChange(visual, LayoutSlotInParentProperty());
        PreparedDirectPropertyChange<Rect> boundsChange(visual, LayoutBoundsInParentProperty());

        VisualLayoutState& layout = visual.m_layout;
        // A new visual may live where a remembered one was.
        if (t_rememberedFlowDirection.owner == &visual)
            t_rememberedFlowDirection.owner = nullptr;
        // Taken before the overrides run, because they may invalidate the visual again.
        const std::uint32_t generation = layout.GetArrangeGeneration();
        layout.Set(Flag::ArrangeValid, false);
        layout.Set(Flag::Arranging, true);
        // Must be in place before ArrangeCore: children of a mirroring parent compute their
        // position from this rectangle's width.
        layout.SetArrangedRect(slot);
        std::unique_ptr<Matrix> replaced = layout.InstallPlacement(placement);
        try {
            // A hidden visual takes its slot, but its children are not arranged.
            if (visual.GetIsVisible())
                visual.ArrangeCore(slot);
        } catch (...) {
            // Puts the geometry back but leaves ArrangeValid cleared, since the children may be
            // half arranged. Arranging must be reset, or later calls would be refused as
            // recursive.
            layout.SetArrangedRect(oldRect);
            layout.RestorePlacement(std::move(replaced));
            layout.Set(Flag::Arranging, false);
            throw;
        }
        layout.Set(Flag::Arranging, false);
        layout.RecordArrange(slot, generation);

        // Read from the state and not from the slot, as ArrangeCore may have called
        // SetArrangedRect. With a slot of 100 by 50 and a rectangle set to 80 by 50, the local
        // bounds become 80 wide while the published slot stays 100 wide.
        const Size newSize = layout.GetArrangedExtent();
        const Rect newBounds = visual.ComputeLayoutBoundsInParent();
        if (!(oldSize == newSize) || !(oldBounds == newBounds) || !(oldPlacement == placement)) {
            visual.InvalidateBoundsCachesUpward();
            visual.InvalidateVisual();
        }

        // The publications are wrapped one by one, so a throwing handler does not keep the others,
        // or OnArrangeCompleted, from running. The first exception is rethrown at the end.
        std::exception_ptr failure;
        Internal::CollectFirstException(failure, [&] { localBoundsChange.Publish(Rect::AtOrigin(oldSize), Rect::AtOrigin(newSize)); });
        Internal::CollectFirstException(failure, [&] { boundsChange.Publish(oldBounds, newBounds); });
        Internal::CollectFirstException(failure, [&] { slotChange.Publish(oldSlot, slot); });
        visual.OnArrangeCompleted();
        Internal::RethrowIfFailed(failure);
    }
};

const DirectProperty<Visual, Size>& Visual::DesiredSizeProperty()
{
    // Registered on the first call; the getter reads the size that Measure recorded.
    static const auto* property =
        DirectProperty<Visual, Size>::Register("DesiredSize", [](const Visual& visual) { return visual.m_layout.GetDesiredSize(); });
    return *property;
}

// Records the desired size for a constraint and passes a change on to the parent. A repeated
// constraint with a valid result returns at once, which keeps repeated passes over an unchanged
// tree cheap.
void Visual::Measure(Size available)
{
    VerifyOwnerThread(*this);
    if (!IsValidConstraint(available.width) || !IsValidConstraint(available.height))
        throw std::invalid_argument("Visual Measure constraint must be non-negative and cannot contain NaN.");
    if (m_layout.Has(Flag::Measuring))
        throw std::logic_error("A visual cannot be measured recursively.");
    if (m_layout.IsMeasuredFor(available))
        return;

    // The measure overrides may release the last owner; the result is still recorded.
    const std::shared_ptr<Visual> keepAlive = GetSharedSelf();
    const Size oldDesired = m_layout.GetDesiredSize();
    const std::uint32_t generation = m_layout.GetMeasureGeneration();
    // Both flags fall before the overrides run, so an exception leaves the visual invalid and it
    // is measured again next time.
    m_layout.Set(Flag::MeasureValid | Flag::ArrangeValid, false);
    m_layout.Set(Flag::Measuring, true);
    const Size desired = LayoutOperations::RunMeasureCore(*this, available);
    m_layout.Set(Flag::Measuring, false);

    PreparedDirectPropertyChange<Size> desiredSizeChange(*this, DesiredSizeProperty());
    m_layout.RecordMeasure(available, desired, generation);
    // An unchanged size needs no notification, and the parent's own measurement still holds.
    if (desired == oldDesired)
        return;

    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { desiredSizeChange.Publish(oldDesired, desired); });
    // A parent that is measuring reads the new size itself as soon as this call returns; another
    // parent has used the old size and must measure again. This happens even if a handler threw.
    if (m_visualParent != nullptr && !m_visualParent->m_layout.Has(Flag::Measuring))
        m_visualParent->InvalidateMeasure();
    Internal::RethrowIfFailed(failure);
}

// The default layout lays the children over each other, so it needs the largest width and the
// largest height: children of 50 by 20 and 30 by 40 give 50 by 40.
Size Visual::MeasureCore(Size available)
{
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    Size desired;
    for (std::size_t index = 0; index < children.Size(); ++index) {
        // Measuring an earlier child may have changed the list, so an entry that is no longer
        // current is passed over.
        if (!children.IsCurrent(index))
            continue;
        Visual& child = *children.At(index).child;
        child.Measure(available);
        const Size childDesired = child.m_layout.GetDesiredSize();
        desired.width = std::max(desired.width, childDesired.width);
        desired.height = std::max(desired.height, childDesired.height);
    }
    return desired;
}

// Passes an identity placement, which replaces one assigned earlier through
// ArrangeChildTransformed.
void Visual::Arrange(Rect finalRect)
{
    LayoutOperations::Arrange(*this, finalRect, Matrix::Identity());
}

void Visual::ArrangeChildTransformed(Visual& child, Rect finalRect, const Matrix& placement)
{
    VerifyOwnerThread(*this);
    // The placement is relative to the parent's space, so another visual may not assign it.
    if (child.m_visualParent != this)
        throw std::invalid_argument("A transformed layout placement can only be assigned by the visual parent.");
    LayoutOperations::Arrange(child, finalRect, placement);
}

// Gives each current child the whole area, moved to this visual's own origin: a final rectangle at
// 10, 20 of size 100 by 50 becomes 0, 0 with the same size.
void Visual::ArrangeCore(Rect finalRect)
{
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    const Rect area { 0.0, 0.0, finalRect.width, finalRect.height };
    for (std::size_t index = 0; index < children.Size(); ++index) {
        if (children.IsCurrent(index))
            children.At(index).child->Arrange(area);
    }
}

// Changes the arranged rectangle directly. During an arrange it just stores the value and drops
// the caches; outside one it also publishes the changes itself.
void Visual::SetArrangedRect(Rect rect)
{
    VerifyOwnerThread(*this);
    if (rect == m_layout.GetArrangedRect())
        return;
    // Arrange publishes once its core is done.
    if (m_layout.Has(Flag::Arranging)) {
        m_layout.SetArrangedRect(rect);
        InvalidateBoundsCachesUpward();
        return;
    }

    const std::shared_ptr<Visual> keepAlive = GetSharedSelf();
    const Size oldSize = m_layout.GetArrangedExtent();
    const Rect oldBounds = ComputeLayoutBoundsInParent();
    const Rect oldSlot = ComputeLayoutSlotInParent();
    PreparedDirectPropertyChange<Rect> localBoundsChange(*this, LocalBoundsProperty());
    PreparedDirectPropertyChange<Rect> slotChange(*this, LayoutSlotInParentProperty());
    PreparedDirectPropertyChange<Rect> boundsChange(*this, LayoutBoundsInParentProperty());
    m_layout.SetArrangedRect(rect);
    InvalidateBoundsCachesUpward();

    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { localBoundsChange.Publish(Rect::AtOrigin(oldSize), Rect::AtOrigin(m_layout.GetArrangedExtent())); });
    // The new bounds are computed when this step runs, so they include what a handler of the
    // previous change may have done.
    Internal::CollectFirstException(failure, [&] { boundsChange.Publish(oldBounds, ComputeLayoutBoundsInParent()); });
    Internal::CollectFirstException(failure, [&] { slotChange.Publish(oldSlot, ComputeLayoutSlotInParent()); });
    Internal::RethrowIfFailed(failure);
}

// Makes both the measure and the arrange result invalid, and tells the root or climbs a detached
// tree.
void Visual::InvalidateMeasure()
{
    LayoutOperations::InvalidateUpward(*this, LayoutOperations::MeasureKind);
}

void Visual::InvalidateArrange()
{
    LayoutOperations::InvalidateUpward(*this, LayoutOperations::ArrangeKind);
}

// Marks visuals dirty up to the first attached one, whose root is asked to render. In a detached
// tree the whole chain is marked and no root is told.
void Visual::InvalidateVisual()
{
    for (Visual* visual = this; visual != nullptr; visual = visual->m_visualParent) {
        VerifyOwnerThread(*visual);
        visual->m_layout.MarkWhollyDirty();
        if (visual->m_visualRoot != nullptr) {
            visual->m_visualRoot->NotifyVisualInvalidated(*visual, VisualInvalidationKind::Render);
            return;
        }
    }
}

void Visual::InvalidateRect(Rect rect)
{
    VerifyOwnerThread(*this);
    // An empty, infinite or NaN rectangle cannot describe a region, so the whole visual is redrawn
    // instead.
    const bool usable = rect.width > 0.0 && rect.height > 0.0 && std::isfinite(rect.x) && std::isfinite(rect.y)
        && std::isfinite(rect.width) && std::isfinite(rect.height);
    if (!usable) {
        InvalidateVisual();
        return;
    }
    // While detached, the rectangle is kept here, but the parent is marked as a whole because the
    // region is not mapped into its space.
    m_layout.AddDirtyRect(rect);
    if (m_visualRoot != nullptr)
        m_visualRoot->NotifyVisualInvalidated(*this, VisualInvalidationKind::Render);
    else if (m_visualParent != nullptr)
        m_visualParent->InvalidateVisual();
}

// Changes this visual's state alone: unlike InvalidateMeasure, it tells neither the root nor the
// parent and drops no bounds caches.
void Visual::InvalidateMeasureLocal() noexcept
{
    m_layout.InvalidateMeasure();
}

void Visual::InvalidateArrangeLocal() noexcept
{
    m_layout.InvalidateArrange();
}

void Visual::ForgetRememberedFlowDirection() noexcept
{
    // Advancing the generation outdates both the remembered direction and the walks that were
    // started under the old number.
    ++t_flowDirectionGeneration;
}

// Returns the remembered direction while it holds, otherwise reads it and replaces the memory.
// There is one memory per thread, so asking for another parent pushes out the previous one.
FlowDirection Visual::ReadFlowDirectionForChildren(FlowDirectionWalk* walk) const
{
    RememberedFlowDirection& memory = t_rememberedFlowDirection;
    const bool arranging = m_layout.Has(Flag::Arranging);
    const std::uint64_t treeVersion = TreeVersion::Current();
    // During an arrange, a memory from an arrange is enough, although the tree version may have
    // moved. Outside one the tree version must match exactly.
    if (memory.owner == this && memory.generation == t_flowDirectionGeneration
        && (arranging ? memory.readWhileArranging : memory.treeVersion == treeVersion))
        return memory.direction;
    const FlowDirection direction = walk != nullptr ? ReadFlowDirectionSharingWalk(*walk) : GetFlowDirection();
    // Stores the tree version from before the read, so a tree change during the read outdates the
    // memory for use outside an arrange.
    memory = RememberedFlowDirection { this, direction, t_flowDirectionGeneration, treeVersion, arranging };
    return direction;
}

FlowDirection Visual::ReadFlowDirectionSharingWalk(FlowDirectionWalk& walk) const
{
    const std::uint64_t treeVersion = TreeVersion::Current();
    // Values shared along a walk hold for one flow generation and one tree version; if either
    // moved, the walk starts empty again.
    if (walk.flowGeneration != t_flowDirectionGeneration || walk.treeVersion != treeVersion)
        walk = FlowDirectionWalk { {}, t_flowDirectionGeneration, treeVersion };
    return GetValueSharingWalk<FlowDirection>(FlowDirectionProperty(), walk.shared);
}

Matrix Visual::GetPlacementTransform() const
{
    return ComputePlacementTransform(nullptr);
}

// Builds the transform from the arranged position, mirrored if the parent asks for it, and the
// placement the parent assigned. The walk may be null; the flow direction is then read without
// sharing.
Matrix Visual::ComputePlacementTransform(FlowDirectionWalk* walk) const
{
    VerifyOwnerThread(*this);
    const Rect& arranged = m_layout.GetArrangedRect();
    double x = arranged.x;
    const Visual* parent = m_visualParent;
    // For right to left the distance is counted from the parent's right edge: with a parent 200
    // wide, a child at x = 10 of width 50 lands at 200 - 10 - 50 = 140. The arranged rectangle
    // itself stays unmirrored.
    if (parent != nullptr && parent->MirrorsChildrenForFlowDirection()
        && parent->ReadFlowDirectionForChildren(walk) == FlowDirection::RightToLeft)
        x = NonNegative(parent->m_layout.GetArrangedRect().width) - arranged.x - arranged.width;
    const Matrix position = Matrix::Translation(x, arranged.y);
    const Matrix* placement = m_layout.FindPlacement();
    return placement != nullptr ? position * *placement : position;
}

Matrix Visual::GetLayoutPlacement() const noexcept
{
    return m_layout.GetPlacementOrIdentity();
}

// Takes the arranged extent at the origin through the placement transform, so mirroring is
// included: the child above, at y = 5 and 20 high, gives 140, 5, 50, 20.
Rect Visual::ComputeLayoutBoundsInParent() const
{
    return GetPlacementTransform().TransformBounds(Rect::AtOrigin(m_layout.GetArrangedExtent()));
}

// Returns the slot as the layout state holds it, without applying the mirroring or the placement.
Rect Visual::ComputeLayoutSlotInParent() const noexcept
{
    return m_layout.GetLayoutSlot();
}

} // namespace Tovalin
