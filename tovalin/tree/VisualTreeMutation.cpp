/*
 * Edits a visual's child lists and moves visuals between roots, for visual children alone or for
 * logical and visual children kept in step. Inserting and removing share one path: check threads,
 * guards and links, prepare the tree change, edit the lists and parent links, apply, then run the
 * callbacks. Whatever may refuse the edit is meant to do so before the lists change; afterwards
 * failures are collected, the remaining steps still run and the first failure is rethrown without
 * undoing the edit. Moves reorder both lists without a tree change, and the silent removals skip
 * the hooks and the structure notification.
 */
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/LogicalTreeChange.h"
#include "tovalin/tree/Visual.h"
#include "tovalin/tree/VisualTreeChange.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Caps the logical list in two places: VerifyRoomForOneMoreChild refuses an insertion at this
// size, and ReserveOneMore never doubles the capacity past it.
constexpr std::size_t MaxLogicalChildren = (std::size_t { 1 } << 60) - 1;

[[noreturn]] void ThrowVisualMutationReserved()
{
    throw std::logic_error("Visual tree mutation is reserved by a prepared child replacement.");
}

[[noreturn]] void ThrowInconsistentChildCollections()
{
    throw std::logic_error("Logical and visual child collections are inconsistent.");
}

[[noreturn]] void ThrowCombinedIndexOutOfRange()
{
    throw std::out_of_range("Logical and visual child index is out of range.");
}

void VerifyRootIsGiven(const IVisualRoot* root)
{
    if (root == nullptr)
        throw std::invalid_argument("Visual root cannot be null.");
}

[[noreturn]] void ThrowInconsistentChildState()
{
    throw std::logic_error("Logical and visual child state is inconsistent.");
}

// From both ends at once, as the visual children are searched: a child near
// either end is found at once.
std::ptrdiff_t IndexOfLogicalChild(const LogicalObject& parent, const LogicalObject* child)
{
    const LogicalObject::ChildList& children = parent.GetLogicalChildren();
    std::size_t front = 0;
    std::size_t back = children.size();
    while (front < back) {
        if (children[front].get() == child)
            return static_cast<std::ptrdiff_t>(front);
        // Stops once the two ends meet; otherwise a list of one child would have its only entry
        // read twice. With five children the order of probes is 0, 4, 1, 3, 2.
        if (++front == back)
            break;
        if (children[--back].get() == child)
            return static_cast<std::ptrdiff_t>(back);
    }
    return -1;
}

// Grows by doubling, never beyond the list's maximum, so that inserting one
// child at a time stays linear and the insertion itself cannot fail.
template <class List>
void ReserveOneMore(List& children, std::size_t maxSize)
{
    if (children.size() < children.capacity())
        return;
    // Comparing with half the maximum avoids multiplying a capacity that would go past it: such a
    // list jumps straight to maxSize.
    const std::size_t doubled = children.capacity() > maxSize / 2 ? maxSize : children.capacity() * 2;
    // The size + 1 term matters for an empty list, where doubling a capacity of 0 stays 0; the
    // result is then 1. A full list of capacity 4 goes to 8. The caller must have checked that one
    // more entry fits, or size + 1 could exceed maxSize.
    children.reserve(std::max(children.size() + 1, std::min(doubled, maxSize)));
}

// Keeps the run [start, start + count) together and moves it to begin at destination.
template <class Iterator>
void RotateRun(Iterator begin, std::size_t start, std::size_t count, std::size_t destination)
{
    // The destination is the run's first index after the move, so destination + count must not
    // exceed the list's size. In A B C D E, start 1, count 2 and destination 3 take the second
    // branch and rotate B C D E about D, giving A D E B C with the run now at index 3.
    if (destination < start)
        std::rotate(begin + destination, begin + start, begin + start + count);
    else
        std::rotate(begin + start, begin + start + count, begin + destination + count);
}

} // namespace

// Guards

void Visual::VerifyTreeMutationAllowed() const
{
    if (m_reserved)
        ThrowVisualMutationReserved();
    // Only the two passing states are refused. They last from Apply until the final states are
    // written, so a hook running in between cannot restructure a visual that is halfway through a
    // change.
    if (m_attachState == VisualAttachState::Attaching || m_attachState == VisualAttachState::Detaching)
        throw std::logic_error("Visual tree mutation is not allowed during attach or detach callbacks.");
}

// Sets a plain flag, not a count: a nested reservation that is released would also end the outer
// one. Each call with true therefore needs its own call with false after the guarded callbacks.
void Visual::SetBothReserved(bool reserved) noexcept
{
    m_reserved = reserved;
    SetTreeMutationReserved(*this, reserved);
}

// Visual children only

void Visual::AddVisualChild(std::shared_ptr<Visual> child)
{
    InsertVisualChild(VisualChildCount(), std::move(child));
}

// Adds a child to the visual list only; its logical parent is left alone. A child already listed
// here stays at its old position and the call returns quietly, but the guards, the index and the
// cycle check still apply to it first.
void Visual::InsertVisualChild(std::size_t index, std::shared_ptr<Visual> child)
{
    VerifyOwnerThread(*this);
    if (child == nullptr)
        throw std::invalid_argument("Visual child cannot be null.");
    VerifyOwnerThread(*child);
    VerifyTreeMutationAllowed();
    child->VerifyTreeMutationAllowed();
    // An index equal to the count is allowed and appends.
    if (index > VisualChildCount())
        throw std::out_of_range("Visual child index is out of range.");
    if (IsVisualAncestorOrSelf(child.get(), this))
        throw std::invalid_argument("Visual child would create a parent cycle.");
    if (child->m_visualParent != nullptr && child->m_visualParent != this)
        throw std::invalid_argument("Visual child already has a parent.");
    // Linked to this visual means listed by it.
    if (child->m_visualParent == this)
        return;
    // A visual without a parent can still have a root, as the top of a tree attached through
    // AttachToVisualRoot. It has to leave that root first.
    if (child->m_visualRoot != nullptr)
        throw std::invalid_argument("Visual child must be detached before adoption.");

    // Callbacks may release the last outside owner of this visual, and the steps after them still
    // use its members.
    const std::shared_ptr<Visual> self = GetSharedSelf();
    VisualTreeChange change;
    // Runs before the list is touched, because listing the subtree changes nothing: an exception
    // here leaves the tree as it was.
    change.Prepare(*child, m_visualRoot);
    const std::uint64_t token = NextChildToken();
    VisualChildrenSnapshot::State& list = MutableChildList();
    list.insert(list.begin() + index, ChildEntry { child, token });
    AdvanceStructureVersion();
    // Follows the insertion, so that a failed insertion leaves the child without a parent. The
    // token is the same one stored in the entry, which ties the link to this very insertion.
    LinkVisualChild(*child, token);
    change.Apply();
    InvalidateBoundsCachesUpward();

    std::exception_ptr failure;
    change.RunCallbacks(failure);
    FinishChildrenChange(failure, VisualStructureChange);
    Internal::RethrowIfFailed(failure);
}

// Takes a child out of the visual list only. A null child or one with another parent is ignored,
// though a non-null child must still pass the thread and mutation checks before its parent is
// looked at.
void Visual::RemoveVisualChild(const std::shared_ptr<Visual>& child)
{
    VerifyOwnerThread(*this);
    if (child == nullptr)
        return;
    VerifyOwnerThread(*child);
    VerifyTreeMutationAllowed();
    child->VerifyTreeMutationAllowed();
    if (child->m_visualParent != this)
        return;
    const std::ptrdiff_t index = IndexOfVisualChild(child.get());
    if (index < 0)
        return;

    const std::shared_ptr<Visual> self = GetSharedSelf();
    // Erasing the entry may drop the last other reference, while unlinking, the state changes and
    // the hooks still need the child.
    const std::shared_ptr<Visual> keepChild = child;
    VisualTreeChange change;
    change.Prepare(*child, nullptr);
    VisualChildrenSnapshot::State& list = MutableChildList();
    list.erase(list.begin() + index);
    AdvanceStructureVersion();
    UnlinkVisualChild(*child);
    change.Apply();
    InvalidateBoundsCachesUpward();

    std::exception_ptr failure;
    // The child is already out of the list and has no visual parent when the hooks run, so they
    // see the new structure.
    change.RunCallbacks(failure);
    FinishChildrenChange(failure, VisualStructureChange);
    Internal::RethrowIfFailed(failure);
}

// Logical and visual children together

void Visual::AddChild(std::shared_ptr<Visual> child)
{
    // Each list gets its own end position, since children added through InsertVisualChild can make
    // the visual list longer than the logical one.
    InsertChild(GetLogicalChildren().size(), VisualChildCount(), std::move(child));
}

void Visual::InsertChildAt(std::size_t index, std::shared_ptr<Visual> child)
{
    InsertChild(index, index, std::move(child));
}

// Inserts into both lists as one step. The two indices are separate because the lists need not be
// equally long; InsertChildAt uses one number for both.
void Visual::InsertChild(std::size_t logicalIndex, std::size_t visualIndex, std::shared_ptr<Visual> child)
{
    VerifyOwnerThread(*this);
    if (child == nullptr)
        throw std::invalid_argument("Logical and visual child cannot be null.");
    VerifyOwnerThread(*child);
    if (!VerifyCombinedInsertion(logicalIndex, visualIndex, *child))
        return;

    const std::shared_ptr<Visual> self = GetSharedSelf();
    LogicalTreeChange logicalChange;
    logicalChange.Prepare(*child, GetLogicalRoot());
    VisualTreeChange visualChange;
    visualChange.Prepare(*child, m_visualRoot);
    // Comes before the reservations below, which rely on there being room for one more entry in
    // each list.
    VerifyRoomForOneMoreChild();

    ChildList& logicalChildren = MutableLogicalChildren();
    ReserveOneMore(logicalChildren, MaxLogicalChildren);
    const std::uint64_t token = NextChildToken();
    VisualChildrenSnapshot::State& visualChildren = MutableChildList();
    // Both lists get their spare capacity before either is changed. If the second had to grow
    // after the first insertion and failed, the child would be in one list only, and later
    // combined calls would report an inconsistent state.
    ReserveOneMore(visualChildren, VisualChildrenSnapshot::State::MaxSize());
    logicalChildren.insert(logicalChildren.begin() + logicalIndex, child);
    visualChildren.insert(visualChildren.begin() + visualIndex, ChildEntry { child, token });
    AdvanceStructureVersion();
    SetLogicalParentOf(*child, this);
    LinkVisualChild(*child, token);
    logicalChange.Apply();
    visualChange.Apply();
    InvalidateBoundsCachesUpward();

    std::exception_ptr failure;
    // Reserved so that inherited-value handlers cannot change this parent's children meanwhile.
    SetBothReserved(true);
    // The argument is the former parent, which is null for a child just adopted. This runs before
    // the attach callbacks, whereas RemoveChild reports the parent change after the detach
    // callbacks.
    Internal::CollectFirstException(failure, [&] { child->OnLogicalParentChanged(nullptr); });
    // Reached even if the handler throws, because the exception is kept in failure. The
    // reservation must not outlast the handler, or later mutations of this visual would be
    // refused.
    SetBothReserved(false);
    logicalChange.RunCallbacks(failure);
    visualChange.RunCallbacks(failure);
    FinishChildrenChange(failure, CombinedStructureChange);
    Internal::RethrowIfFailed(failure);
}

// Answers false when the child is already in both lists, which needs nothing.
bool Visual::VerifyCombinedInsertion(std::size_t logicalIndex, std::size_t visualIndex, Visual& child) const
{
    // The guards, indices and cycle check come before the test for an existing child, so adding a
    // child that is already in place can still throw, for example for an index past the end.
    VerifyBothGuardsOfPair(child);
    if (logicalIndex > GetLogicalChildren().size() || visualIndex > VisualChildCount())
        ThrowCombinedIndexOutOfRange();
    VerifyChildMakesNoParentCycle(child);
    LogicalObject* logicalParent = child.GetLogicalParent();
    if ((logicalParent != nullptr && logicalParent != this)
        || (child.m_visualParent != nullptr && child.m_visualParent != this))
        throw std::invalid_argument("Logical and visual child already has a different parent.");
    // Every mutation links and unlinks a child together with its entry, so
    // the parent links answer without a search of either list.
    const bool inLogical = logicalParent == this;
    const bool inVisual = child.m_visualParent == this;
    if (inLogical && inVisual)
        return false;
    // Linked on one side only, as after InsertVisualChild. Such a child is refused rather than
    // completed, since adding the missing half is not what a combined insertion does.
    if (inLogical || inVisual)
        ThrowInconsistentChildState();
    if (child.GetLogicalRoot() != nullptr || child.m_visualRoot != nullptr)
        throw std::invalid_argument("Logical and visual child must be detached before adoption.");
    StyledObject::ValidateLogicalParent(child, const_cast<Visual*>(this));
    return true;
}

// Both trees are searched because they can differ: a visual-only link may make the child an
// ancestor in one tree and not in the other.
void Visual::VerifyChildMakesNoParentCycle(const Visual& child) const
{
    if (IsLogicalAncestorOrSelf(&child, this) || IsVisualAncestorOrSelf(&child, this))
        throw std::invalid_argument("Logical and visual child would create a parent cycle.");
}

// The logical guard has to be named through its class, since the Visual function of the same name
// hides it. The two guards test different state, so both are needed for each of the two objects.
void Visual::VerifyBothGuardsOfPair(const Visual& child) const
{
    LogicalObject::VerifyTreeMutationAllowed();
    child.LogicalObject::VerifyTreeMutationAllowed();
    VerifyTreeMutationAllowed();
    child.VerifyTreeMutationAllowed();
}

void Visual::VerifyRoomForOneMoreChild() const
{
    if (GetLogicalChildren().size() >= MaxLogicalChildren
        || VisualChildCount() >= VisualChildrenSnapshot::State::MaxSize())
        throw std::length_error("Child collection exceeds its maximum size.");
}

// Removes a child from both lists and does nothing for a null or unrelated child. A child held by
// only one side raises the inconsistent-state error before anything changes; RemoveVisualChild is
// the call for a visual-only child.
void Visual::RemoveChild(const std::shared_ptr<Visual>& child)
{
    VerifyOwnerThread(*this);
    if (child == nullptr)
        return;
    VerifyOwnerThread(*child);
    VerifyBothGuardsOfPair(*child);
    LogicalObject* logicalParent = child->GetLogicalParent();
    // Linked to neither list: nothing to remove and nothing to search.
    if (logicalParent != this && child->m_visualParent != this)
        return;
    // The positions are looked up separately, because a visual-only sibling in front of the child
    // shifts its visual index but not its logical one.
    const std::ptrdiff_t logicalIndex = IndexOfLogicalChild(*this, child.get());
    const std::ptrdiff_t visualIndex = IndexOfVisualChild(child.get());
    if (logicalIndex < 0 || visualIndex < 0 || logicalParent != this || child->m_visualParent != this)
        ThrowInconsistentChildState();

    const std::shared_ptr<Visual> self = GetSharedSelf();
    const std::shared_ptr<Visual> keepChild = child;
    LogicalTreeChange logicalChange;
    logicalChange.Prepare(*child, nullptr);
    VisualTreeChange visualChange;
    visualChange.Prepare(*child, nullptr);
    ChildList& logicalChildren = MutableLogicalChildren();
    VisualChildrenSnapshot::State& visualChildren = MutableChildList();
    logicalChildren.erase(logicalChildren.begin() + logicalIndex);
    visualChildren.erase(visualChildren.begin() + visualIndex);
    AdvanceStructureVersion();
    SetLogicalParentOf(*child, nullptr);
    UnlinkVisualChild(*child);
    logicalChange.Apply();
    visualChange.Apply();
    InvalidateBoundsCachesUpward();

    std::exception_ptr failure;
    logicalChange.RunCallbacks(failure);
    visualChange.RunCallbacks(failure);
    // Passes this visual as the former parent; the child's own link is already null by now.
    Internal::CollectFirstException(failure, [&] { child->OnLogicalParentChanged(this); });
    FinishChildrenChange(failure, CombinedStructureChange);
    Internal::RethrowIfFailed(failure);
}

// Detaches all children as a single change, so the hooks start only after the last child is
// unlinked. It needs the two lists to match exactly; one visual-only child is enough to make it
// throw.
void Visual::RemoveAllChildren()
{
    VerifyOwnerThread(*this);
    LogicalObject::VerifyTreeMutationAllowed();
    VerifyTreeMutationAllowed();
    // This copy also owns the children until the method ends, through the callbacks that follow
    // the emptying of the lists.
    const std::vector<std::shared_ptr<Visual>> children = VerifyMatchingChildLists();
    // Checks the whole set before the first child is touched, so that a refusal at the last child
    // does not leave the others half removed.
    for (const std::shared_ptr<Visual>& child : children) {
        VerifyOwnerThread(*child);
        child->LogicalObject::VerifyTreeMutationAllowed();
        child->VerifyTreeMutationAllowed();
    }
    if (children.empty())
        return;

    const std::shared_ptr<Visual> self = GetSharedSelf();
    LogicalTreeChange logicalChange;
    VisualTreeChange visualChange;
    for (const std::shared_ptr<Visual>& child : children) {
        // One change object takes every child in turn; Apply and RunCallbacks then cover them
        // together.
        logicalChange.Prepare(*child, nullptr);
        visualChange.Prepare(*child, nullptr);
    }
    // The lists are taken whole instead of erased entry by entry. The locals hold them until the
    // method returns, so this step does not release the children.
    std::shared_ptr<ChildList> takenLogical = std::move(m_children);
    std::shared_ptr<VisualChildrenSnapshot::State> takenVisual = std::move(m_childrenStorage->children);
    // The z-ordered list was built from the children just taken. Dropping it and its version keeps
    // it from being used for the new, empty list.
    m_childrenStorage->zOrdered.reset();
    m_childrenStorage->zOrderedVersion = ChildrenStorage::NoVersion;
    AdvanceStructureVersion();
    for (const std::shared_ptr<Visual>& child : children) {
        if (child->GetLogicalParent() == this)
            SetLogicalParentOf(*child, nullptr);
        UnlinkVisualChild(*child);
    }
    logicalChange.Apply();
    visualChange.Apply();
    InvalidateBoundsCachesUpward();

    std::exception_ptr failure;
    // Reserved through the callbacks so that they cannot change these children lists.
    SetBothReserved(true);
    logicalChange.RunCallbacks(failure);
    visualChange.RunCallbacks(failure);
    for (const std::shared_ptr<Visual>& child : children)
        Internal::CollectFirstException(failure, [&] { child->OnLogicalParentChanged(this); });
    SetBothReserved(false);
    FinishChildrenChange(failure, CombinedStructureChange);
    Internal::RethrowIfFailed(failure);
}

// Requires the same child at the same position in both lists, with both parent links pointing here
// and the entry's token current. It returns owning copies in list order.
std::vector<std::shared_ptr<Visual>> Visual::VerifyMatchingChildLists() const
{
    const ChildList& logicalChildren = GetLogicalChildren();
    const VisualChildrenSnapshot::State* visualChildren = VisualChildList();
    const std::size_t visualCount = visualChildren != nullptr ? visualChildren->size() : 0;
    // Comparing sizes first also makes it valid to index the logical list with the visual index in
    // the loop below.
    if (logicalChildren.size() != visualCount)
        ThrowInconsistentChildCollections();
    std::vector<std::shared_ptr<Visual>> children;
    children.reserve(visualCount);
    for (std::size_t index = 0; index < visualCount; ++index) {
        const ChildEntry& entry = (*visualChildren)[index];
        if (entry.child == nullptr || logicalChildren[index].get() != entry.child.get()
            || entry.child->GetLogicalParent() != this || !entry.IsCurrentFor(this))
            ThrowInconsistentChildCollections();
        children.push_back(entry.child);
    }
    return children;
}

// Returns false for a null child or one that has no link to this visual, and true otherwise, even
// if the child is already at the index. The index is its final position in both lists.
bool Visual::MoveChild(const std::shared_ptr<Visual>& child, std::size_t index)
{
    VerifyOwnerThread(*this);
    if (child == nullptr)
        return false;
    VerifyOwnerThread(*child);
    LogicalObject::VerifyTreeMutationAllowed();
    VerifyTreeMutationAllowed();
    child->LogicalObject::VerifyTreeMutationAllowed();
    child->VerifyTreeMutationAllowed();
    if (index >= GetLogicalChildren().size() || index >= VisualChildCount())
        ThrowCombinedIndexOutOfRange();
    LogicalObject* logicalParent = child->GetLogicalParent();
    if (logicalParent != this && child->m_visualParent != this)
        return false;
    const std::ptrdiff_t logicalIndex = IndexOfLogicalChild(*this, child.get());
    const std::ptrdiff_t visualIndex = IndexOfVisualChild(child.get());
    // Moving needs equal positions, because one rotation is applied to both lists. The test for a
    // negative index is still required: a child found in neither list would give -1 twice and pass
    // the comparison.
    if (logicalIndex < 0 || logicalIndex != visualIndex || logicalParent != this || child->m_visualParent != this)
        ThrowInconsistentChildState();
    const auto current = static_cast<std::size_t>(visualIndex);
    if (index != current)
        MoveChildren(current, 1, index);
    return true;
}

void Visual::MoveChildren(std::size_t start, std::size_t count, std::size_t destination)
{
    VerifyOwnerThread(*this);
    LogicalObject::VerifyTreeMutationAllowed();
    VerifyTreeMutationAllowed();
    const std::size_t visualCount = VisualChildCount();
    // The count is tested first so that visualCount - count cannot wrap around. With five children
    // and a count of 2, start and destination may each be at most 3.
    if (count > visualCount || start > visualCount - count || destination > visualCount - count)
        throw std::out_of_range("Logical and visual child range is out of range.");
    if (GetLogicalChildren().size() != visualCount)
        ThrowInconsistentChildState();
    if (count == 0 || start == destination)
        return;
    // Only entries that change position are checked. Moving two children from 1 to 3 shifts
    // indices 1 to 4, so the span is [1, 5); the child at 0 is not looked at.
    VerifyMovedSpan(std::min(start, destination), std::max(start, destination) + count);

    ChildList& logicalChildren = MutableLogicalChildren();
    VisualChildrenSnapshot::State& visualChildren = MutableChildList();
    // The same rotation on both lists keeps them parallel. Parents, tokens and roots stay as they
    // are, so no attach or detach change is involved.
    RotateRun(logicalChildren.begin(), start, count, destination);
    RotateRun(visualChildren.begin(), start, count, destination);
    AdvanceStructureVersion();
    InvalidateBoundsCachesUpward();
    InvalidateMeasure();
    OnVisualChildrenChanged();
    NotifyLogicalStructureChanged(CombinedStructureChange);
}

void Visual::VerifyMovedSpan(std::size_t first, std::size_t end) const
{
    const ChildList& logicalChildren = GetLogicalChildren();
    // The list can be dereferenced because MoveChildren has already returned for a count of 0 and
    // checked the range, so at least one visual child exists.
    const VisualChildrenSnapshot::State& visualChildren = *VisualChildList();
    for (std::size_t index = first; index < end; ++index) {
        const ChildEntry& entry = visualChildren[index];
        if (entry.child == nullptr || logicalChildren[index].get() != entry.child.get()
            || entry.child->GetLogicalParent() != this || entry.child->m_visualParent != this)
            ThrowInconsistentChildState();
        VerifyOwnerThread(*entry.child);
        entry.child->LogicalObject::VerifyTreeMutationAllowed();
        entry.child->VerifyTreeMutationAllowed();
    }
}

// Silent removals

void Visual::DiscardVisualChild(const std::shared_ptr<Visual>& child)
{
    // Tests only the reservation, not the attach state, so a child can be discarded while this
    // visual is attaching or detaching. The unchecked variant skips this test too.
    if (m_reserved)
        ThrowVisualMutationReserved();
    DiscardVisualChildCore(child);
}

void Visual::DiscardVisualChildUnchecked(const std::shared_ptr<Visual>& child)
{
    DiscardVisualChildCore(child);
}

// Removes without the detach hooks, measure invalidation or structure notification of
// RemoveVisualChild. A child that is not listed is ignored.
void Visual::DiscardVisualChildCore(const std::shared_ptr<Visual>& child)
{
    const std::ptrdiff_t index = IndexOfVisualChild(child.get());
    if (index < 0)
        return;
    const std::shared_ptr<Visual> keepChild = child;
    VisualChildrenSnapshot::State& list = MutableChildList();
    list.erase(list.begin() + index);
    AdvanceStructureVersion();
    InvalidateBoundsCachesUpward();
    // The root is told before the subtree is reset, while the child's root pointer still names it.
    if (child->m_visualRoot != nullptr)
        child->m_visualRoot->OnVisualDetachedNoThrow(*child);
    child->ResetSubtreeToDetached();
    if (child->m_visualParent == this)
        UnlinkVisualChild(*child);
}

void Visual::DiscardAllVisualChildren()
{
    if (!m_childrenStorage || !m_childrenStorage->children)
        return;
    // The loop walks this local list, so it does not depend on the member, which is already
    // emptied.
    std::shared_ptr<VisualChildrenSnapshot::State> taken = std::move(m_childrenStorage->children);
    m_childrenStorage->zOrdered.reset();
    m_childrenStorage->zOrderedVersion = ChildrenStorage::NoVersion;
    AdvanceStructureVersion();
    InvalidateBoundsCachesUpward();
    for (const ChildEntry& entry : *taken) {
        if (entry.child == nullptr)
            continue;
        entry.child->ResetSubtreeToDetached();
        // The token tells this entry from a later insertion of the same child under the same
        // parent: a link made since then carries a newer token and must survive.
        if (entry.child->m_visualParent == this && entry.child->m_childToken == entry.token)
            UnlinkVisualChild(*entry.child);
    }
}

// Tree roots

void Visual::AttachToVisualRoot(IVisualRoot* root)
{
    VerifyOwnerThread(*this);
    VerifyRootIsGiven(root);
    VerifyTreeMutationAllowed();
    // The detach callbacks may release the last owner before the attachment.
    const std::shared_ptr<Visual> self = GetSharedSelf();
    // Leaving the old root is a complete change with its own callbacks. If one of them throws, the
    // exception leaves here and the new root is not attached.
    if (m_visualRoot != nullptr && m_visualRoot != root)
        DetachFromVisualRoot(m_visualRoot);
    MoveToRoot(root);
}

void Visual::DetachFromVisualRoot(IVisualRoot* root)
{
    VerifyOwnerThread(*this);
    VerifyRootIsGiven(root);
    VerifyTreeMutationAllowed();
    // A root other than the current one is ignored, so a late call from a former root cannot
    // detach the visual from its new one.
    if (root != m_visualRoot)
        return;
    MoveToRoot(nullptr);
}

// Changes the root of this subtree only; child lists and parent links are untouched. A null root
// means detaching.
void Visual::MoveToRoot(IVisualRoot* root)
{
    const std::shared_ptr<Visual> self = GetSharedSelf();
    VisualTreeChange change;
    change.Prepare(*this, root);
    change.Apply();
    std::exception_ptr failure;
    change.RunCallbacks(failure);
    Internal::RethrowIfFailed(failure);
}

// Shared steps

void Visual::LinkVisualChild(Visual& child, std::uint64_t token) noexcept
{
    child.m_visualParent = this;
    child.m_childToken = token;
}

void Visual::UnlinkVisualChild(Visual& child) noexcept
{
    // Leaves a child alone if it now belongs to another parent, so a leftover entry cannot cut a
    // newer link.
    if (child.m_visualParent != this)
        return;
    child.m_visualParent = nullptr;
    child.m_childToken = 0;
}

// Invalidation, the children-changed hook (unguarded by design: it is the
// derived class's own bookkeeping) and the structure notification.
void Visual::FinishChildrenChange(std::exception_ptr& failure, std::int32_t kind)
{
    Internal::CollectFirstException(failure, [&] { InvalidateMeasure(); });
    // An exception from this hook leaves at once: the notification below is then skipped, and the
    // caller does not reach its rethrow of an earlier failure.
    OnVisualChildrenChanged();
    Internal::CollectFirstException(failure, [&] { NotifyLogicalStructureChanged(kind); });
}

} // namespace Tovalin
