/*
 * Holds the visual tree's parent and child links, the snapshots taken of them, the cached Z order
 * and the default layout and input behaviour of a node. The child list is copied on write:
 * snapshots share it, and MutableChildList makes a fresh copy when someone else still holds it.
 * Entries carry a token, so an old snapshot can tell whether a child is still the same member.
 * Structural changes advance a per-thread version and the node's own structureVersion, which the Z
 * order cache compares. Many queries first verify the owner thread; hit testing is passed on to
 * VisualHitTester.
 */
#include "tovalin/tree/Visual.h"

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/TreeVersion.h"
#include "tovalin/tree/VisualHitTester.h"
#include "tovalin/tree/IVisualRoot.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace Tovalin {

// Child entries

bool Visual::ChildEntry::IsCurrentFor(const Visual* owner) const noexcept
{
    // The parent alone is not enough: a child removed and added again to the same owner has a new
    // token, so an entry with token 3 is stale once the child carries 7.
    return child != nullptr && child->m_visualParent == owner && child->m_childToken == token;
}

// Snapshots

Visual::VisualChildrenSnapshot::VisualChildrenSnapshot(const Visual* owner, std::weak_ptr<void> ownerLifetime,
    std::shared_ptr<State> list)
    : m_owner(owner)
    , m_ownerLifetime(std::move(ownerLifetime))
    , m_list(std::move(list))
{
}

std::size_t Visual::VisualChildrenSnapshot::Size() const noexcept
{
    return m_list ? m_list->size() : 0;
}

const Visual::ChildEntry& Visual::VisualChildrenSnapshot::At(std::size_t index) const
{
    if (!m_list)
        Internal::ThrowInlineVectorIndexOutOfRange();
    return m_list->at(index);
}

bool Visual::VisualChildrenSnapshot::IsOwnerAlive() const noexcept
{
    // The address alone proves nothing, since a new visual could be made where the owner was; the
    // lifetime token tells the two apart.
    return m_owner != nullptr && !m_ownerLifetime.expired();
}

bool Visual::VisualChildrenSnapshot::IsCurrent(std::size_t index) const noexcept
{
    if (!IsOwnerAlive() || index >= Size())
        return false;
    return (*m_list)[index].IsCurrentFor(m_owner);
}

// Looks in the list as it was taken but answers for the present: a child that has since left the
// owner gives false.
bool Visual::VisualChildrenSnapshot::Contains(const Visual* visual) const noexcept
{
    for (std::size_t index = 0; index < Size(); ++index) {
        if ((*m_list)[index].child.get() == visual)
            return IsCurrent(index);
    }
    return false;
}

// Construction and destruction

Visual::Visual() = default;

Visual::~Visual()
{
    // Another visual may be made where this one was.
    ForgetRememberedFlowDirection();
    // Must come before the reset below, which clears m_visualRoot.
    if (m_visualRoot != nullptr && !m_isRoot)
        m_visualRoot->OnVisualDetachedNoThrow(*this);
    // Must come before the children are released, because the walk finds descendants through the
    // child lists and parent links that the release takes apart.
    ResetSubtreeToDetached();
    ReleaseChildrenOnDestruction();
}

void Visual::ReleaseChildrenOnDestruction() noexcept
{
    if (!m_childrenStorage)
        return;
    ChildrenStorage& storage = *m_childrenStorage;
    // Moved into a local so that this visual no longer lists any children while their destructors
    // run. The sorted list is dropped too, as it may hold references of its own.
    std::shared_ptr<VisualChildrenSnapshot::State> children = std::move(storage.children);
    storage.zOrdered.reset();
    storage.zOrderedVersion = ChildrenStorage::NoVersion;
    storage.DropBoundsCaches();
    TreeVersion::Increment();
    ++storage.structureVersion;
    if (!children)
        return;
    for (ChildEntry& entry : *children) {
        // An entry may be out of date; a child that now belongs to another parent keeps its link.
        // For the others, clearing the link matters because a child held elsewhere would be left
        // pointing at a destroyed parent.
        if (entry.child != nullptr && entry.child->m_visualParent == this) {
            entry.child->m_visualParent = nullptr;
            entry.child->m_childToken = 0;
        }
    }
    // May destroy children that nothing else holds.
    children.reset();
}

// Walks the current entries depth first without running any callback.
void Visual::ResetSubtreeToDetached() noexcept
{
    // Once is enough for the whole subtree, since kept orders only compare the counter.
    FocusOrderVersion::Increment();
    const auto resetNode = [](Visual& node) noexcept {
        node.m_visualRoot = nullptr;
        node.m_attachState = VisualAttachState::Detached;
        node.m_isRoot = false;
        node.m_rootGeneration = ElementReference::NextGeneration(node.m_rootGeneration);
    };
    // A leaf, the common case on release, needs no stack.
    if (VisualChildCount() == 0) {
        resetNode(*this);
        return;
    }
    // An explicit stack instead of recursion, so a deep tree cannot exhaust the call stack.
    std::vector<Visual*> stack { this };
    while (!stack.empty()) {
        Visual* node = stack.back();
        stack.pop_back();
        resetNode(*node);
        const VisualChildrenSnapshot::State* list = node->VisualChildList();
        if (list == nullptr)
            continue;
        // Pushed from last to first so that they are popped in list order: for A, B, C the pushes
        // are C, B, A and A is reset first.
        for (std::size_t index = list->size(); index-- > 0;) {
            const ChildEntry& entry = (*list)[index];
            if (entry.IsCurrentFor(node))
                stack.push_back(entry.child.get());
        }
    }
}

// Tree queries

Visual* Visual::GetVisualParent() const
{
    VerifyOwnerThread(*this);
    return m_visualParent;
}

IVisualRoot* Visual::GetVisualRoot() const
{
    VerifyOwnerThread(*this);
    return m_visualRoot;
}

bool Visual::IsAttachedToVisualTree() const
{
    VerifyOwnerThread(*this);
    return m_visualRoot != nullptr;
}

std::vector<std::shared_ptr<Visual>> Visual::GetVisualChildren() const
{
    // Unlike a snapshot, this copies the children on each call; the result keeps them alive and
    // does not follow later changes.
    VerifyOwnerThread(*this);
    std::vector<std::shared_ptr<Visual>> children;
    const VisualChildrenSnapshot::State* list = VisualChildList();
    if (list == nullptr)
        return children;
    children.reserve(list->size());
    for (const ChildEntry& entry : *list)
        children.push_back(entry.child);
    return children;
}

Visual::VisualChildrenSnapshot Visual::SnapshotVisualChildren() const
{
    VerifyOwnerThread(*this);
    // Shares the list without copying. The extra reference is what makes the next MutableChildList
    // call copy it before a change.
    return MakeSnapshot(m_childrenStorage ? m_childrenStorage->children : nullptr);
}

Visual::VisualChildrenSnapshot Visual::SnapshotVisualChildrenInZOrder() const
{
    VerifyOwnerThread(*this);
    return MakeSnapshot(GetZOrderedChildren());
}

Visual::VisualChildrenSnapshot Visual::MakeSnapshot(std::shared_ptr<VisualChildrenSnapshot::State> list) const
{
    // The lifetime token is created on demand, which is no change of the tree.
    std::weak_ptr<void> lifetime = const_cast<Visual*>(this)->GetWeakLifetime();
    return VisualChildrenSnapshot(this, std::move(lifetime), std::move(list));
}

std::shared_ptr<Visual> Visual::GetSharedSelf()
{
    // Tries the object's own shared ownership first, then the entry in the parent's child list.
    // The result is null when neither exists, so callers must check it; in the destructor, for
    // one, the weak pointer has already expired.
    std::shared_ptr<LogicalObject> self = weak_from_this().lock();
    if (self != nullptr && self.get() == static_cast<LogicalObject*>(this))
        return std::static_pointer_cast<Visual>(std::move(self));
    if (m_visualParent == nullptr)
        return nullptr;
    const VisualChildrenSnapshot::State* list = m_visualParent->VisualChildList();
    if (list == nullptr)
        return nullptr;
    for (const ChildEntry& entry : *list) {
        if (entry.child.get() == this && entry.IsCurrentFor(m_visualParent))
            return entry.child;
    }
    return nullptr;
}

// A visual counts as its own ancestor. A null ancestor or node gives false, because the loop stops
// at null before comparing.
bool Visual::IsVisualAncestorOrSelf(const Visual* ancestor, const Visual* node) noexcept
{
    for (; node != nullptr; node = node->m_visualParent) {
        if (node == ancestor)
            return true;
    }
    return false;
}

// Popup geometry observers

void Visual::AddPopupGeometryObserver()
{
    // The count has 16 bits, so the 65536th observer is refused instead of wrapping the count to
    // zero while observers remain.
    if (m_popupGeometryObservers == std::numeric_limits<std::uint16_t>::max())
        throw std::overflow_error("Visual popup geometry observer count overflow.");
    ++m_popupGeometryObservers;
}

void Visual::RemovePopupGeometryObserver() noexcept
{
    // A removal too many is ignored; wrapping below zero would give 65535.
    if (m_popupGeometryObservers != 0)
        --m_popupGeometryObservers;
}

// Children storage

std::uint64_t Visual::NextChildToken()
{
    // Token 0 marks a child without a parent, so it is skipped both at the start and on wrapping:
    // after the largest value comes 1.
    ChildrenStorage& storage = GetOrCreateChildrenStorage();
    if (storage.nextChildToken == 0)
        storage.nextChildToken = 1;
    const std::uint64_t token = storage.nextChildToken;
    storage.nextChildToken = token == std::numeric_limits<std::uint64_t>::max() ? 1 : token + 1;
    return token;
}

Visual::ChildrenStorage& Visual::GetOrCreateChildrenStorage()
{
    if (!m_childrenStorage)
        m_childrenStorage = std::make_unique<ChildrenStorage>();
    return *m_childrenStorage;
}

const Visual::VisualChildrenSnapshot::State* Visual::VisualChildList() const noexcept
{
    return m_childrenStorage ? m_childrenStorage->children.get() : nullptr;
}

std::size_t Visual::VisualChildCount() const noexcept
{
    const VisualChildrenSnapshot::State* list = VisualChildList();
    return list != nullptr ? list->size() : 0;
}

Visual::VisualChildrenSnapshot::State& Visual::MutableChildList()
{
    ChildrenStorage& storage = GetOrCreateChildrenStorage();
    // Must precede the use_count test. When the children are already in Z order, zOrdered is the
    // same list as children, and its reference would force a copy that no snapshot needs.
    storage.zOrdered.reset();
    storage.zOrderedVersion = ChildrenStorage::NoVersion;
    storage.childBoxesValid = false;
    if (!storage.children)
        storage.children = std::make_shared<VisualChildrenSnapshot::State>();
    else if (storage.children.use_count() > 1)
        storage.children = std::make_shared<VisualChildrenSnapshot::State>(*storage.children);
    // The reference holds for immediate edits only: once a snapshot is taken, writing through it
    // would change that snapshot, so call this again for each change.
    return *storage.children;
}

std::ptrdiff_t Visual::IndexOfVisualChild(const Visual* child) const noexcept
{
    const VisualChildrenSnapshot::State* list = VisualChildList();
    if (list == nullptr || child == nullptr)
        return -1;
    // From both ends at once: a child is found within twice its distance from
    // the nearer end, so one near the front, whose erase shifts the whole
    // list, is found at once, and no search costs much more than the shift of
    // the removal it serves.
    std::size_t front = 0;
    // In a list of 10, the child at index 8 is found on the fourth comparison, after 0, 9 and 1.
    std::size_t back = list->size();
    while (front < back) {
        if ((*list)[front].child.get() == child)
            return static_cast<std::ptrdiff_t>(front);
        // The ends have met and every entry has been compared; going on would step back below
        // front.
        if (++front == back)
            break;
        if ((*list)[--back].child.get() == child)
            return static_cast<std::ptrdiff_t>(back);
    }
    return -1;
}

void Visual::AdvanceStructureVersion()
{
    // The first counter serves caches spanning the thread's trees, the second this visual's own Z
    // order cache. Both must move, or GetZOrderedChildren could return the old list.
    TreeVersion::Increment();
    ++GetOrCreateChildrenStorage().structureVersion;
}

void Visual::InvalidateBoundsCachesUpward() noexcept
{
    VisualHitTester::NoteGeometryChanged();
    // Starts with this visual and goes on to the top, because an ancestor's bounds may cover this
    // subtree. A visual without children storage has no such caches, but those above it may, so
    // the walk does not stop there.
    for (Visual* visual = this; visual != nullptr; visual = visual->m_visualParent) {
        if (!visual->m_childrenStorage)
            continue;
        visual->m_childrenStorage->DropBoundsCaches();
    }
}

// Z order

int Visual::ReadZIndex(const Visual& child)
{
    return child.GetValue<int>(ZIndexProperty());
}

std::shared_ptr<Visual::VisualChildrenSnapshot::State> Visual::GetZOrderedChildren() const
{
    if (!m_childrenStorage || !m_childrenStorage->children)
        return nullptr;
    ChildrenStorage& storage = *m_childrenStorage;
    // The order stands as long as structureVersion does, so a changed ZIndex shows only after that
    // version advances or the cached list is reset.
    if (storage.zOrdered && storage.zOrderedVersion == storage.structureVersion)
        return storage.zOrdered;
    const VisualChildrenSnapshot::State& list = *storage.children;
    std::vector<int> zIndices(list.size(), 0);
    bool ordered = true;
    for (std::size_t index = 0; index < list.size(); ++index) {
        const Visual* child = list[index].child.get();
        if (child == nullptr) {
            ordered = false;
            continue;
        }
        zIndices[index] = ReadZIndex(*child);
        // Comparing neighbours is enough to prove the whole list ascending: 0, 0, 5 is in order,
        // 0, 5, 1 is not. Equal values count as ordered, as in the stable sort.
        if (index > 0 && zIndices[index] < zIndices[index - 1])
            ordered = false;
    }
    // In the common ordered case the child list itself is shared, without sorting or copying.
    storage.zOrdered = ordered || list.size() <= 1 ? storage.children : SortByZIndex(list, zIndices);
    storage.zOrderedVersion = storage.structureVersion;
    return storage.zOrdered;
}

// Stable by ascending ZIndex; entries without a child come first.
std::shared_ptr<Visual::VisualChildrenSnapshot::State> Visual::SortByZIndex(const VisualChildrenSnapshot::State& list,
    const std::vector<int>& zIndices)
{
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    // Sorts positions, not entries, so the values already read can be looked up by index: ZIndex
    // 2, 0, 2, 1 gives positions 1, 3, 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool hasA = list[a].child != nullptr;
        const bool hasB = list[b].child != nullptr;
        if (hasA != hasB)
            return !hasA;
        // Two entries without a child compare equal, which keeps the ordering consistent and
        // leaves them in list order.
        return hasA && zIndices[a] < zIndices[b];
    });
    auto sorted = std::make_shared<VisualChildrenSnapshot::State>();
    sorted->reserve(list.size());
    for (std::size_t index : order)
        sorted->push_back(list[index]);
    return sorted;
}

// Layout and render state

Size Visual::GetDesiredSize() const
{
    VerifyOwnerThread(*this);
    return m_layout.GetDesiredSize();
}

bool Visual::IsMeasureValid() const
{
    VerifyOwnerThread(*this);
    return m_layout.Has(VisualLayoutFlags::MeasureValid);
}

bool Visual::IsArrangeValid() const
{
    VerifyOwnerThread(*this);
    return m_layout.Has(VisualLayoutFlags::ArrangeValid);
}

bool Visual::HasMeasureConstraint() const noexcept
{
    return m_layout.Has(VisualLayoutFlags::HasMeasureConstraint);
}

bool Visual::HasArrangeSlot() const noexcept
{
    return m_layout.Has(VisualLayoutFlags::HasArrangeSlot);
}

bool Visual::HasRendered() const noexcept
{
    return m_layout.Has(VisualLayoutFlags::Rendered);
}

Size Visual::GetLastMeasureConstraint() const noexcept
{
    // The layout record may not exist; this getter and the ones below then answer a default value.
    // A default result alone therefore does not tell a missing record from a stored default.
    const LayoutRecord* record = m_layout.FindRecord();
    return record != nullptr ? record->lastMeasureConstraint : Size {};
}

Rect Visual::GetLastArrangeSlot() const noexcept
{
    const LayoutRecord* record = m_layout.FindRecord();
    return record != nullptr ? record->lastArrangeSlot : Rect {};
}

Rect Visual::GetLastRenderedBounds() const noexcept
{
    const LayoutRecord* record = m_layout.FindRecord();
    return record != nullptr ? record->lastRenderedBounds : Rect {};
}

Rect Visual::GetDirtyRect() const noexcept
{
    const LayoutRecord* record = m_layout.FindRecord();
    return record != nullptr ? record->dirtyRect : Rect {};
}

bool Visual::HasDirtyRectOnly() const noexcept
{
    return m_layout.HasDirtyRectOnly();
}

void Visual::ClearRenderInvalidation() noexcept
{
    m_layout.ClearRenderInvalidation();
}

// Virtual operations (GetEnabledManipulationComponents, MeasureCore and
// ArrangeCore are with the property and layout code)

bool Visual::ShouldMeasureWhenHidden() const
{
    return false;
}

void Visual::Render(DrawingContext&)
{
}

Rect Visual::GetLocalBounds() const
{
    const Size extent = m_layout.GetArrangedExtent();
    return Rect::AtOrigin(extent);
}

bool Visual::HitTestCore(Point point)
{
    // Comparisons with NaN are false, so a NaN coordinate never hits.
    const Size extent = m_layout.GetArrangedExtent();
    // The right and bottom edges are outside: with width 100, x = 99.9 hits and x = 100 does not,
    // so two visuals side by side do not both claim the shared edge. A zero extent is never hit.
    return point.x >= 0.0 && point.x < extent.width && point.y >= 0.0 && point.y < extent.height;
}

bool Visual::MirrorsChildrenForFlowDirection() const
{
    return true;
}

void Visual::OnAttachedToVisualTree(const VisualTreeAttachmentArgs&)
{
    // An override that does not call this base version also drops the notification, unless it
    // sends it itself.
    NotifyVisualTreeAttachmentChanged();
}

void Visual::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs&)
{
    NotifyVisualTreeAttachmentChanged();
}

void Visual::OnVisualTreeDetachCompleted()
{
}

void Visual::OnVisualChildrenChanged()
{
}

void Visual::OnArrangeCompleted()
{
}

// Hit testing

Rect Visual::GetSubtreeHitBounds()
{
    return VisualHitTester::GetSubtreeHitBounds(*this);
}

Visual* Visual::HitTest(Point point)
{
    // The result is a plain pointer that keeps nothing alive; a caller that holds on to it across
    // tree changes needs shared ownership, for instance from GetSharedSelf.
    return VisualHitTester::HitTest(*this, point);
}

Visual* Visual::HitTestSubtree(Visual& visual, Point point)
{
    return VisualHitTester::HitTestSubtree(visual, point);
}

bool Visual::MayBeObscuredWithin(const Visual* ancestor, Visual* visual)
{
    return VisualHitTester::MayBeObscuredWithin(ancestor, visual);
}

bool Visual::IsUnobscuredAt(const Visual* ancestor, Visual* visual, Point point, bool testObscuring)
{
    return VisualHitTester::IsUnobscuredAt(ancestor, visual, point, testObscuring);
}

} // namespace Tovalin
