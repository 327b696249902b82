#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/presentation/IVisualRoot.h"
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

bool IsValidConstraint(double value) noexcept
{
    return !std::isnan(value) && value >= 0.0;
}

bool IsValidDesiredExtent(double value) noexcept
{
    return std::isfinite(value) && value >= 0.0;
}

bool IsValidArrangeRect(const Rect& rect) noexcept
{
    return std::isfinite(rect.X) && std::isfinite(rect.Y) && std::isfinite(rect.Width) && std::isfinite(rect.Height)
        && rect.Width >= 0.0 && rect.Height >= 0.0;
}

double NonNegative(double value) noexcept
{
    return value > 0.0 ? value : 0.0;
}

} // namespace

// The steps of the layout passes, with access to the visual's layout fields.
struct Visual::LayoutOperations {
    // The two invalidations differ only in their flags, generations and the
    // kind reported to the root.
    struct InvalidationKind {
        VisualLayoutFlags ValidFlag;
        VisualLayoutFlags ClearedFlags;
        VisualLayoutFlags RunningFlag;
        VisualInvalidationKind RootKind;
    };

    static constexpr InvalidationKind MeasureKind { Flag::MeasureValid, Flag::MeasureValid | Flag::ArrangeValid,
        Flag::Measuring, VisualInvalidationKind::Measure };
    static constexpr InvalidationKind ArrangeKind { Flag::ArrangeValid, Flag::ArrangeValid, Flag::Arranging,
        VisualInvalidationKind::Arrange };

    static void AdvanceGenerations(Visual& visual, const InvalidationKind& kind) noexcept
    {
        if (kind.RootKind == VisualInvalidationKind::Measure)
            ++visual.m_measureGeneration;
        ++visual.m_arrangeGeneration;
    }

    // Marks the visual and hands it to its root when attached; a detached
    // visual passes the invalidation up until an ancestor that is already
    // invalid, is running the pass, or is attached.
    static void InvalidateUpward(Visual& start, const InvalidationKind& kind)
    {
        for (Visual* visual = &start; visual != nullptr;) {
            VerifyOwnerThread(*visual);
            AdvanceGenerations(*visual, kind);
            ClearBoundsCachesUntilInvalid(*visual);
            const bool wasValid = visual->HasLayoutFlag(kind.ValidFlag);
            if (wasValid)
                visual->SetLayoutFlag(kind.ClearedFlags, false);
            if (visual->m_visualRoot != nullptr) {
                visual->m_visualRoot->NotifyVisualInvalidated(*visual, kind.RootKind);
                return;
            }
            Visual* parent = visual->m_visualParent;
            if (parent == nullptr)
                return;
            const bool stop = wasValid ? parent->HasLayoutFlag(kind.RunningFlag) : !parent->HasLayoutFlag(kind.ValidFlag);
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
            const bool wasValid = storage->RenderBoundsValid || storage->HitBoundsValid;
            storage->RenderBoundsValid = false;
            storage->HitBoundsValid = false;
            if (!wasValid)
                return;
        }
    }

    static Size RunMeasureCore(Visual& visual, Size available)
    {
        try {
            const bool measures = visual.GetIsVisible() || visual.ShouldMeasureWhenHidden();
            const Size desired = measures ? visual.MeasureCore(available) : Size {};
            if (!IsValidDesiredExtent(desired.Width) || !IsValidDesiredExtent(desired.Height))
                throw std::logic_error("Visual MeasureOverride returned a non-finite or negative DesiredSize.");
            return desired;
        } catch (...) {
            visual.SetLayoutFlag(Flag::Measuring, false);
            throw;
        }
    }

    static Matrix CurrentPlacement(const Visual& visual) noexcept
    {
        return visual.m_placementTransform ? *visual.m_placementTransform : Matrix::Identity();
    }

    // Identity is stored as no transform. Answers the transform it replaced.
    static std::unique_ptr<Matrix> InstallPlacement(Visual& visual, const Matrix& placement)
    {
        std::unique_ptr<Matrix> replaced = std::move(visual.m_placementTransform);
        if (!placement.IsIdentity())
            visual.m_placementTransform = std::make_unique<Matrix>(placement);
        return replaced;
    }

    static bool IsArrangedInSlot(const Visual& visual, const Rect& slot) noexcept
    {
        return visual.HasLayoutFlag(Flag::ArrangeValid) && visual.HasLayoutFlag(Flag::HasArrangeSlot)
            && visual.m_layoutRecord && visual.m_layoutRecord->LastArrangeSlot == slot;
    }

    static void Arrange(Visual& visual, Rect finalRect, Matrix placement)
    {
        VerifyOwnerThread(visual);
        if (!IsValidArrangeRect(finalRect))
            throw std::invalid_argument("Visual Arrange rectangle must be finite and non-negative.");
        if (visual.HasLayoutFlag(Flag::Arranging))
            throw std::logic_error("A visual cannot be arranged recursively.");
        MeasureBeforeArrange(visual, finalRect);
        if (!placement.IsFinite())
            placement = Matrix::Identity();
        const RememberedLayoutRounding rounding(visual);
        if (const std::optional<DpiScale> scale = GetLayoutRoundingScale(visual))
            finalRect = RoundLayoutRect(finalRect, *scale);

        if (IsArrangedInSlot(visual, finalRect)) {
            if (CurrentPlacement(visual) == placement) {
                visual.OnArrangeCompleted();
                return;
            }
            ArrangePlacementOnly(visual, placement);
            return;
        }
        ArrangeFully(visual, finalRect, placement);
    }

    static void MeasureBeforeArrange(Visual& visual, const Rect& finalRect)
    {
        if (visual.HasLayoutFlag(Flag::MeasureValid))
            return;
        const bool hasConstraint = visual.HasLayoutFlag(Flag::HasMeasureConstraint) && visual.m_layoutRecord;
        visual.Measure(hasConstraint ? visual.m_layoutRecord->LastMeasureConstraint : finalRect.GetSize());
    }

    // The slot stands; only the transform the parent assigned moved.
    static void ArrangePlacementOnly(Visual& visual, const Matrix& placement)
    {
        const std::shared_ptr<Visual> keepAlive = visual.GetSharedSelf();
        const Matrix oldPlacement = CurrentPlacement(visual);
        const Rect oldBounds = visual.ComputeLayoutBoundsInParent();
        PreparedDirectPropertyChange<Rect> boundsChange(visual, LayoutBoundsInParentProperty());
        const std::unique_ptr<Matrix> replaced = InstallPlacement(visual, placement);
        const Rect newBounds = visual.ComputeLayoutBoundsInParent();
        if (!(oldPlacement == placement && oldBounds == newBounds)) {
            visual.InvalidateBoundsCachesUpward();
            visual.InvalidateVisual();
        }
        std::exception_ptr failure;
        Internal::CollectFirstException(failure, [&] { boundsChange.Publish(oldBounds, newBounds); });
        visual.OnArrangeCompleted();
        Internal::RethrowIfFailed(failure);
    }

    static void ArrangeFully(Visual& visual, const Rect& slot, const Matrix& placement)
    {
        const std::shared_ptr<Visual> keepAlive = visual.GetSharedSelf();
        const Size oldSize = visual.ArrangedExtent();
        const Rect oldBounds = visual.ComputeLayoutBoundsInParent();
        const Rect oldRect = visual.m_arrangedRect;
        const Rect oldSlot = visual.ComputeLayoutSlotInParent();
        const Matrix oldPlacement = CurrentPlacement(visual);
        PreparedDirectPropertyChange<Rect> localBoundsChange(visual, LocalBoundsProperty());
        PreparedDirectPropertyChange<Rect> slotChange(visual, LayoutSlotInParentProperty());
        PreparedDirectPropertyChange<Rect> boundsChange(visual, LayoutBoundsInParentProperty());

        const std::uint32_t generation = visual.m_arrangeGeneration;
        visual.SetLayoutFlag(Flag::ArrangeValid, false);
        visual.SetLayoutFlag(Flag::Arranging, true);
        visual.m_arrangedRect = slot;
        std::unique_ptr<Matrix> replaced = InstallPlacement(visual, placement);
        try {
            if (visual.GetIsVisible())
                visual.ArrangeCore(slot);
        } catch (...) {
            visual.m_arrangedRect = oldRect;
            visual.m_placementTransform = std::move(replaced);
            visual.SetLayoutFlag(Flag::Arranging, false);
            throw;
        }
        visual.SetLayoutFlag(Flag::Arranging, false);
        visual.GetOrCreateLayoutRecord().LastArrangeSlot = slot;
        visual.SetLayoutFlag(Flag::HasArrangeSlot, true);
        if (visual.m_arrangeGeneration == generation)
            visual.SetLayoutFlag(Flag::ArrangeValid, true);

        const Size newSize = visual.ArrangedExtent();
        const Rect newBounds = visual.ComputeLayoutBoundsInParent();
        if (!(oldSize == newSize) || !(oldBounds == newBounds) || !(oldPlacement == placement)) {
            visual.InvalidateBoundsCachesUpward();
            visual.InvalidateVisual();
        }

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
    static const auto* property =
        DirectProperty<Visual, Size>::Register("DesiredSize", [](const Visual& visual) { return visual.m_desiredSize; });
    return *property;
}

void Visual::Measure(Size available)
{
    VerifyOwnerThread(*this);
    if (!IsValidConstraint(available.Width) || !IsValidConstraint(available.Height))
        throw std::invalid_argument("Visual Measure constraint must be non-negative and cannot contain NaN.");
    if (HasLayoutFlag(Flag::Measuring))
        throw std::logic_error("A visual cannot be measured recursively.");
    if (HasLayoutFlag(Flag::MeasureValid) && HasLayoutFlag(Flag::HasMeasureConstraint) && m_layoutRecord
        && m_layoutRecord->LastMeasureConstraint == available)
        return;

    // The measure overrides may release the last owner; the result is still recorded.
    const std::shared_ptr<Visual> keepAlive = GetSharedSelf();
    const Size oldDesired = m_desiredSize;
    const std::uint32_t generation = m_measureGeneration;
    SetLayoutFlag(Flag::MeasureValid | Flag::ArrangeValid, false);
    SetLayoutFlag(Flag::Measuring, true);
    const Size desired = LayoutOperations::RunMeasureCore(*this, available);
    SetLayoutFlag(Flag::Measuring, false);

    PreparedDirectPropertyChange<Size> desiredSizeChange(*this, DesiredSizeProperty());
    GetOrCreateLayoutRecord().LastMeasureConstraint = available;
    m_desiredSize = desired;
    SetLayoutFlag(Flag::HasMeasureConstraint, true);
    // An invalidation while the core ran leaves the result stale.
    if (m_measureGeneration == generation)
        SetLayoutFlag(Flag::MeasureValid, true);
    if (desired == oldDesired)
        return;

    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { desiredSizeChange.Publish(oldDesired, desired); });
    if (m_visualParent != nullptr && !m_visualParent->HasLayoutFlag(Flag::Measuring))
        m_visualParent->InvalidateMeasure();
    Internal::RethrowIfFailed(failure);
}

Size Visual::MeasureCore(Size available)
{
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    Size desired;
    for (std::size_t index = 0; index < children.Size(); ++index) {
        if (!children.IsCurrent(index))
            continue;
        Visual& child = *children.At(index).Child;
        child.Measure(available);
        desired.Width = std::max(desired.Width, child.m_desiredSize.Width);
        desired.Height = std::max(desired.Height, child.m_desiredSize.Height);
    }
    return desired;
}

void Visual::Arrange(Rect finalRect)
{
    LayoutOperations::Arrange(*this, finalRect, Matrix::Identity());
}

void Visual::ArrangeChildTransformed(Visual& child, Rect finalRect, const Matrix& placement)
{
    VerifyOwnerThread(*this);
    if (child.m_visualParent != this)
        throw std::invalid_argument("A transformed layout placement can only be assigned by the visual parent.");
    LayoutOperations::Arrange(child, finalRect, placement);
}

void Visual::ArrangeCore(Rect finalRect)
{
    const VisualChildrenSnapshot children = SnapshotVisualChildren();
    const Rect area { 0.0, 0.0, finalRect.Width, finalRect.Height };
    for (std::size_t index = 0; index < children.Size(); ++index) {
        if (children.IsCurrent(index))
            children.At(index).Child->Arrange(area);
    }
}

void Visual::SetArrangedRect(Rect rect)
{
    VerifyOwnerThread(*this);
    if (rect == m_arrangedRect)
        return;
    // Arrange publishes once its core is done.
    if (HasLayoutFlag(Flag::Arranging)) {
        m_arrangedRect = rect;
        InvalidateBoundsCachesUpward();
        return;
    }

    const std::shared_ptr<Visual> keepAlive = GetSharedSelf();
    const Size oldSize = ArrangedExtent();
    const Rect oldBounds = ComputeLayoutBoundsInParent();
    const Rect oldSlot = ComputeLayoutSlotInParent();
    PreparedDirectPropertyChange<Rect> localBoundsChange(*this, LocalBoundsProperty());
    PreparedDirectPropertyChange<Rect> slotChange(*this, LayoutSlotInParentProperty());
    PreparedDirectPropertyChange<Rect> boundsChange(*this, LayoutBoundsInParentProperty());
    m_arrangedRect = rect;
    InvalidateBoundsCachesUpward();

    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { localBoundsChange.Publish(Rect::AtOrigin(oldSize), Rect::AtOrigin(ArrangedExtent())); });
    Internal::CollectFirstException(failure, [&] { boundsChange.Publish(oldBounds, ComputeLayoutBoundsInParent()); });
    Internal::CollectFirstException(failure, [&] { slotChange.Publish(oldSlot, ComputeLayoutSlotInParent()); });
    Internal::RethrowIfFailed(failure);
}

void Visual::InvalidateMeasure()
{
    LayoutOperations::InvalidateUpward(*this, LayoutOperations::MeasureKind);
}

void Visual::InvalidateArrange()
{
    LayoutOperations::InvalidateUpward(*this, LayoutOperations::ArrangeKind);
}

void Visual::InvalidateVisual()
{
    for (Visual* visual = this; visual != nullptr; visual = visual->m_visualParent) {
        VerifyOwnerThread(*visual);
        visual->GetOrCreateLayoutRecord().WhollyDirty = true;
        if (visual->m_visualRoot != nullptr) {
            visual->m_visualRoot->NotifyVisualInvalidated(*visual, VisualInvalidationKind::Render);
            return;
        }
    }
}

void Visual::InvalidateRect(Rect rect)
{
    VerifyOwnerThread(*this);
    const bool usable = rect.Width > 0.0 && rect.Height > 0.0 && std::isfinite(rect.X) && std::isfinite(rect.Y)
        && std::isfinite(rect.Width) && std::isfinite(rect.Height);
    if (!usable) {
        InvalidateVisual();
        return;
    }
    LayoutRecord& record = GetOrCreateLayoutRecord();
    if (!record.WhollyDirty) {
        record.DirtyRect = record.HasDirtyRect ? Rect::Union(record.DirtyRect, rect) : rect;
        record.HasDirtyRect = true;
    }
    if (m_visualRoot != nullptr)
        m_visualRoot->NotifyVisualInvalidated(*this, VisualInvalidationKind::Render);
    else if (m_visualParent != nullptr)
        m_visualParent->InvalidateVisual();
}

void Visual::InvalidateMeasureLocal() noexcept
{
    SetLayoutFlag(Flag::MeasureValid | Flag::ArrangeValid, false);
    ++m_measureGeneration;
    ++m_arrangeGeneration;
}

void Visual::InvalidateArrangeLocal() noexcept
{
    SetLayoutFlag(Flag::ArrangeValid, false);
    ++m_arrangeGeneration;
}

Matrix Visual::GetPlacementTransform() const
{
    VerifyOwnerThread(*this);
    double x = m_arrangedRect.X;
    const Visual* parent = m_visualParent;
    if (parent != nullptr && parent->MirrorsChildrenForFlowDirection()
        && parent->GetFlowDirection() == FlowDirection::RightToLeft)
        x = NonNegative(parent->m_arrangedRect.Width) - m_arrangedRect.X - m_arrangedRect.Width;
    const Matrix position = Matrix::Translation(x, m_arrangedRect.Y);
    return m_placementTransform ? position * *m_placementTransform : position;
}

Rect Visual::ComputeLayoutBoundsInParent() const
{
    return GetPlacementTransform().TransformBounds(Rect::AtOrigin(ArrangedExtent()));
}

Rect Visual::ComputeLayoutSlotInParent() const noexcept
{
    if (HasLayoutFlag(Flag::HasArrangeSlot) && m_layoutRecord)
        return m_layoutRecord->LastArrangeSlot;
    return m_arrangedRect;
}

} // namespace Tovalin
