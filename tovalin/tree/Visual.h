#pragma once

#include "tovalin/properties/AttachedProperty.h"
#include "tovalin/properties/DirectProperty.h"
#include "tovalin/properties/Matrix.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/TreeVersion.h"
#include "tovalin/tree/VisualLayoutState.h"
#include "tovalin/tree/VisualPropertyTypes.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <vector>

namespace Tovalin {

class DragEventArgs;
class DrawingContext;
class HoldingGestureEventArgs;
class ManipulationGestureEventArgs;
class NativeGestureEventArgs;
class PointerCaptureChangingEventArgs;
class PointerEventArgs;
class ScrollInputEventArgs;
class TapGestureEventArgs;
class IVisualRoot;
class Visual;
class VisualHitTester;
class VisualTreeChange;

enum class VisualAttachState : std::uint8_t {
    Detached = 0,
    Attaching = 1,
    Attached = 2,
    Detaching = 3,
};

struct VisualTreeAttachmentArgs {
    IVisualRoot* Root = nullptr;
    // The visual parent at the time of the call; null for the top of a removed subtree.
    Visual* Parent = nullptr;
};

// The element that owns a place in the visual tree: ordered visual children,
// a raw link to its visual parent, its attachment to a window's visual root,
// and its layout and render state. Owner thread only.
class Visual : public LogicalObject {
public:
    struct ChildEntry {
        std::shared_ptr<Visual> child;
        std::uint64_t token = 0;

        // The child still sits in the owner's list under this token.
        bool IsCurrentFor(const Visual* owner) const noexcept;
    };

    // A read-only view of a children list that stays valid after the list
    // changes or its owner dies; readers test each index with IsCurrent.
    class VisualChildrenSnapshot {
    public:
        // Copy-on-write: a mutation copies the list when anyone else holds it.
        using State = Internal::InlineVector<ChildEntry, 2>;

        VisualChildrenSnapshot() = default;
        VisualChildrenSnapshot(const Visual* owner, std::weak_ptr<void> ownerLifetime, std::shared_ptr<State> list);

        std::size_t Size() const noexcept;
        const ChildEntry& At(std::size_t index) const;
        bool IsCurrent(std::size_t index) const noexcept;
        bool Contains(const Visual* visual) const noexcept;
        const Visual* GetOwner() const noexcept { return m_owner; }
        bool IsOwnerAlive() const noexcept;

    private:
        const Visual* m_owner = nullptr;
        std::weak_ptr<void> m_ownerLifetime;
        std::shared_ptr<State> m_list;
    };

    using LayoutRecord = VisualLayoutRecord;

    // A child's subtree render bounds in its parent's space, by its edges;
    // a box that is empty or not finite is never culled from here.
    struct ChildCullBox {
        double left = 0.0;
        double top = 0.0;
        double right = 0.0;
        double bottom = 0.0;
        bool testable = false;
    };

    struct ChildrenStorage {
        static constexpr std::uint64_t NoVersion = std::numeric_limits<std::uint64_t>::max();

        std::shared_ptr<VisualChildrenSnapshot::State> children;
        std::shared_ptr<VisualChildrenSnapshot::State> zOrdered;
        std::uint64_t zOrderedVersion = NoVersion;
        Rect renderBounds;
        std::uint64_t renderBoundsVersion = 0;
        bool renderBoundsValid = false;
        Rect hitBounds;
        std::uint64_t hitBoundsVersion = 0;
        bool hitBoundsValid = false;
        // Each child's subtree render bounds in this visual's space, in z
        // order, so that a frame passes over the children its damage misses
        // without visiting them. Dropped with the bounds caches.
        std::shared_ptr<const std::vector<ChildCullBox>> childBoxes;
        std::uint64_t childBoxesVersion = 0;
        bool childBoxesValid = false;
        std::uint64_t structureVersion = 0;
        std::uint64_t nextChildToken = 1;

        bool HasValidBoundsCache() const noexcept { return renderBoundsValid || hitBoundsValid || childBoxesValid; }
        void DropBoundsCaches() noexcept
        {
            renderBoundsValid = false;
            hitBoundsValid = false;
            childBoxesValid = false;
        }
    };

    class ChildReplacement;

    Visual();
    ~Visual() override;

    // Tree queries.
    Visual* GetVisualParent() const;
    IVisualRoot* GetVisualRoot() const;
    bool IsAttachedToVisualTree() const;
    VisualAttachState GetVisualAttachState() const noexcept { return m_attachState; }
    bool IsVisualRoot() const noexcept { return m_isRoot; }
    std::vector<std::shared_ptr<Visual>> GetVisualChildren() const;
    VisualChildrenSnapshot SnapshotVisualChildren() const;
    VisualChildrenSnapshot SnapshotVisualChildrenInZOrder() const;
    std::shared_ptr<Visual> GetSharedSelf();
    static bool IsVisualAncestorOrSelf(const Visual* ancestor, const Visual* node) noexcept;

    // Open popups placed against this visual or a descendant.
    void AddPopupGeometryObserver();
    void RemovePopupGeometryObserver() noexcept;
    std::uint16_t GetPopupGeometryObserverCount() const noexcept { return m_popupGeometryObservers; }

    // Never 0; used by the tree mutations to stamp new entries.
    std::uint64_t NextChildToken();

    // Layout and render state, read by the layout queue and the render pass.
    Size GetDesiredSize() const;
    bool IsMeasureValid() const;
    bool IsArrangeValid() const;
    bool HasMeasureConstraint() const noexcept;
    bool HasArrangeSlot() const noexcept;
    bool HasRendered() const noexcept;
    Size GetLastMeasureConstraint() const noexcept;
    Rect GetLastArrangeSlot() const noexcept;
    Rect GetLastRenderedBounds() const noexcept;
    Rect GetDirtyRect() const noexcept;
    bool HasDirtyRectOnly() const noexcept;
    void ClearRenderInvalidation() noexcept;

    // Tree mutation. Each checks everything first and changes nothing when a
    // check fails; callbacks run after the tree is consistent and the first
    // exception they raise is rethrown at the end.
    void VerifyTreeMutationAllowed() const;
    void InsertVisualChild(std::size_t index, std::shared_ptr<Visual> child);
    void AddVisualChild(std::shared_ptr<Visual> child);
    void RemoveVisualChild(const std::shared_ptr<Visual>& child);
    void InsertChild(std::size_t logicalIndex, std::size_t visualIndex, std::shared_ptr<Visual> child);
    void InsertChildAt(std::size_t index, std::shared_ptr<Visual> child);
    void AddChild(std::shared_ptr<Visual> child);
    void RemoveChild(const std::shared_ptr<Visual>& child);
    bool MoveChild(const std::shared_ptr<Visual>& child, std::size_t index);
    void MoveChildren(std::size_t start, std::size_t count, std::size_t destination);
    void RemoveAllChildren();
    // Silent removals for teardown: no callbacks, no invalidation.
    void DiscardVisualChild(const std::shared_ptr<Visual>& child);
    void DiscardVisualChildUnchecked(const std::shared_ptr<Visual>& child);
    void DiscardAllVisualChildren();
    void AttachToVisualRoot(IVisualRoot* root);
    void DetachFromVisualRoot(IVisualRoot* root);

    // The one-step replacement of a single child that a property change drives.
    std::unique_ptr<ChildReplacement> PrepareChildReplacement(std::shared_ptr<Visual> oldChild,
        std::shared_ptr<Visual> newChild);

    // Coordinate transforms and hit testing.
    Matrix GetTransformToParent() const;
    bool TryGetTransformToRoot(Matrix& transform) const;
    bool TryGetTransformToVisual(const Visual& target, Matrix& transform) const;
    Rect TransformRectToVisual(const Visual& target, const Rect& rect) const;
    Rect TransformRectToRoot(const Rect& rect) const;
    Rect TransformRectToTop(const Rect& rect) const;
    bool TryTransformPointFromRoot(Point point, Point& result) const;
    Point TransformPointFromRootOrSelf(Point point) const;
    Rect GetVisibleRectInVisual(const Visual& target, const Rect& rect) const;
    Rect GetVisibleRectInRoot(const Rect& rect) const;
    Rect GetSubtreeHitBounds();
    Visual* HitTest(Point point);
    static Visual* HitTestSubtree(Visual& visual, Point point);
    static bool MayBeObscuredWithin(const Visual* ancestor, Visual* visual);
    static bool IsUnobscuredAt(const Visual* ancestor, Visual* visual, Point point, bool testObscuring);

    // Routed events
    static RoutedEvent<Visual, TapGestureEventArgs>* DoubleTappedEvent();
    static RoutedEvent<Visual, DragEventArgs>* DragEnterEvent();
    static RoutedEvent<Visual, DragEventArgs>* DragLeaveEvent();
    static RoutedEvent<Visual, DragEventArgs>* DragOverEvent();
    static RoutedEvent<Visual, PointerEventArgs>* DragStartingEvent();
    static RoutedEvent<Visual, DragEventArgs>* DropEvent();
    static RoutedEvent<Visual, HoldingGestureEventArgs>* HoldingEvent();
    static RoutedEvent<Visual, ManipulationGestureEventArgs>* ManipulationEvent();
    static RoutedEvent<Visual, NativeGestureEventArgs>* NativeGestureEvent();
    static RoutedEvent<Visual, PointerCaptureChangingEventArgs>* PointerCaptureChangingEvent();
    static RoutedEvent<Visual, PointerEventArgs>* PointerCaptureLostEvent();
    static RoutedEvent<Visual, PointerEventArgs>* PointerEnteredEvent();
    static RoutedEvent<Visual, PointerEventArgs>* PointerExitedEvent();
    static RoutedEvent<Visual, PointerEventArgs>* PointerMovedEvent();
    static RoutedEvent<Visual, PointerEventArgs>* PointerPressedEvent();
    static RoutedEvent<Visual, PointerEventArgs>* PointerReleasedEvent();
    static RoutedEvent<Visual, ScrollInputEventArgs>* ScrollEvent();
    static RoutedEvent<Visual, TapGestureEventArgs>* TappedEvent();

    // Properties
    static const StyledProperty<EdgeMode>& EdgeModeProperty();
    static const StyledProperty<ManipulationComponents>& EnabledManipulationComponentsProperty();
    static const StyledProperty<FlowDirection>& FlowDirectionProperty();
    static const StyledProperty<bool>& IsClipToBoundsEnabledProperty();
    static const StyledProperty<bool>& IsHitTestVisibleProperty();
    static const StyledProperty<bool>& IsLayoutRoundingEnabledProperty();
    static const StyledProperty<bool>& IsVisibleProperty();
    static const StyledProperty<double>& OpacityProperty();
    static const StyledProperty<Matrix>& RenderTransformProperty();
    static const StyledProperty<Point>& RenderTransformOriginProperty();
    static const AttachedProperty<Visual, Visual, int>& ZIndexProperty();
    static const DirectProperty<Visual, Rect>& LocalBoundsProperty();
    static const DirectProperty<Visual, Rect>& LayoutSlotInParentProperty();
    static const DirectProperty<Visual, Rect>& LayoutBoundsInParentProperty();
    FlowDirection GetFlowDirection() const;
    void SetFlowDirection(FlowDirection value);
    bool GetIsClipToBoundsEnabled() const;
    void SetIsClipToBoundsEnabled(bool value);
    bool GetIsHitTestVisible() const;
    void SetIsHitTestVisible(bool value);
    bool GetIsLayoutRoundingEnabled() const;
    bool GetIsVisible() const;
    void SetIsVisible(bool value);
    void SetOpacity(double value);
    void SetZIndex(int value);
    // Turns the layout and render flags of any changed property into invalidation.
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

    // Layout
    void Measure(Size available);
    void Arrange(Rect finalRect);
    void ArrangeChildTransformed(Visual& child, Rect finalRect, const Matrix& placement);
    // For an ArrangeCore override: the part of its slot the visual really uses.
    void SetArrangedRect(Rect rect);
    void InvalidateMeasure();
    void InvalidateArrange();
    void InvalidateVisual();
    void InvalidateRect(Rect rect);
    // No propagation and no notification; for the layout queue.
    void InvalidateMeasureLocal() noexcept;
    void InvalidateArrangeLocal() noexcept;
    Rect ComputeLayoutBoundsInParent() const;
    // The arranged position (mirrored under a right-to-left parent) followed
    // by the placement transform the parent assigned.
    Matrix GetPlacementTransform() const;
    // The transform the parent assigned at the last arrange; identity when none.
    Matrix GetLayoutPlacement() const noexcept;

    // Rendering
    static void RenderChild(Visual& child, DrawingContext& context);
    Rect GetSubtreeRenderBounds();
    Rect GetRenderBoundsInRoot();
    void SetLastRenderedBounds(const Rect& bounds);
    static bool ShouldRenderBounds(const DrawingContext& context, const Rect& bounds);

    // Virtual operations, in slot order.
    virtual ManipulationComponents GetEnabledManipulationComponents() const;
    virtual bool ShouldMeasureWhenHidden() const;
    virtual Size MeasureCore(Size available);
    virtual void ArrangeCore(Rect finalRect);
    // Draws the visual's own content; children are drawn through RenderChild.
    virtual void Render(DrawingContext& context);
    virtual Rect GetLocalBounds() const;
    // The clip's corners while "IsClipToBoundsEnabled" is true; all 0 here.
    virtual CornerRadius GetClipCornerRadius() const;
    virtual bool HitTestCore(Point point);
    virtual bool MirrorsChildrenForFlowDirection() const;
    // Controls answer true: joining a root queues a style update of their
    // subtree, which covers the visuals below them.
    virtual bool QueuesStylesOnAttach() const { return false; }

protected:
    // For Render overrides: RenderChild for every current child in z order.
    // In a frame limited to damage, children whose cached subtree bounds
    // miss it are passed over without a call, which RenderChild would have
    // culled anyway.
    void RenderVisualChildren(DrawingContext& context);

    // Overrides call the base, which tells the styled object's observers that
    // the element's place in the tree changed.
    virtual void OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args);
    virtual void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args);
    // Runs for each detached visual after the detach states are final.
    virtual void OnVisualTreeDetachCompleted();
    // Runs on a parent after its children list changed.
    virtual void OnVisualChildrenChanged();
    // Runs at the end of every Arrange call, also a skipped one.
    virtual void OnArrangeCompleted();
    // The layout inputs a measure read, for the arrange after it; null once
    // the measure is no longer valid.
    void RememberMeasuredInputs(const MeasuredLayoutInputs& inputs) { m_layout.RememberMeasuredInputs(inputs); }
    const MeasuredLayoutInputs* FindMeasuredInputs() const noexcept { return m_layout.FindMeasuredInputs(); }

private:
    friend class VisualTreeChange;
    friend class VisualHitTester;
    // Layout
    struct LayoutOperations;
    static const DirectProperty<Visual, Size>& DesiredSizeProperty();
    Rect ComputeLayoutSlotInParent() const noexcept;
    // The flow-direction reads of one climb to the root share their
    // inherited-value walk, so the climb stays linear in depth. A change of
    // the tree or of any flow direction starts the sharing over.
    struct FlowDirectionWalk {
        InheritedValueWalk shared;
        std::uint64_t flowGeneration = 0;
        std::uint64_t treeVersion = 0;
    };
    FlowDirection ReadFlowDirectionForChildren(FlowDirectionWalk* walk = nullptr) const;
    FlowDirection ReadFlowDirectionSharingWalk(FlowDirectionWalk& walk) const;
    Matrix ComputePlacementTransform(FlowDirectionWalk* walk) const;
    Matrix ComputeTransformToParent(FlowDirectionWalk* walk) const;
    // For the flow direction's change notification.
    static void ForgetRememberedFlowDirection() noexcept;

    // Rendering
    struct RenderOperations;

    ChildrenStorage& GetOrCreateChildrenStorage();
    const VisualChildrenSnapshot::State* VisualChildList() const noexcept;
    std::size_t VisualChildCount() const noexcept;
    VisualChildrenSnapshot MakeSnapshot(std::shared_ptr<VisualChildrenSnapshot::State> list) const;
    std::shared_ptr<VisualChildrenSnapshot::State> GetZOrderedChildren() const;
    // Copy-on-write before every edit of the children list.
    VisualChildrenSnapshot::State& MutableChildList();
    std::ptrdiff_t IndexOfVisualChild(const Visual* child) const noexcept;
    void AdvanceStructureVersion();
    void InvalidateBoundsCachesUpward() noexcept;
    void ResetSubtreeToDetached() noexcept;
    void ReleaseChildrenOnDestruction() noexcept;
    void DiscardVisualChildCore(const std::shared_ptr<Visual>& child);
    void SetBothReserved(bool reserved) noexcept;
    void VerifyBothGuardsOfPair(const Visual& child) const;
    void VerifyChildMakesNoParentCycle(const Visual& child) const;
    bool VerifyCombinedInsertion(std::size_t logicalIndex, std::size_t visualIndex, Visual& child) const;
    void VerifyRoomForOneMoreChild() const;
    std::vector<std::shared_ptr<Visual>> VerifyMatchingChildLists() const;
    void VerifyMovedSpan(std::size_t first, std::size_t end) const;
    void MoveToRoot(IVisualRoot* root);
    void LinkVisualChild(Visual& child, std::uint64_t token) noexcept;
    void UnlinkVisualChild(Visual& child) noexcept;
    // Structure-change kinds beside the logical tree's 0: a change of the
    // visual children only, and one of both child lists at once.
    static constexpr std::int32_t VisualStructureChange = 1;
    static constexpr std::int32_t CombinedStructureChange = 2;
    void FinishChildrenChange(std::exception_ptr& failure, std::int32_t kind);
    static int ReadZIndex(const Visual& child);
    static std::shared_ptr<VisualChildrenSnapshot::State> SortByZIndex(const VisualChildrenSnapshot::State& list,
        const std::vector<int>& zIndices);

    Visual* m_visualParent = nullptr;
    IVisualRoot* m_visualRoot = nullptr;
    VisualAttachState m_attachState = VisualAttachState::Detached;
    std::uint16_t m_popupGeometryObservers = 0;
    bool m_reserved = false;
    bool m_isRoot = false;
    std::uint64_t m_childToken = 0;
    std::unique_ptr<ChildrenStorage> m_childrenStorage;
    VisualLayoutState m_layout;
};

} // namespace Tovalin

// Callers of PrepareChildReplacement own the result.
#include "tovalin/tree/VisualChildReplacement.h"
