/*
 * Keeps the parent, child and root links of logical elements consistent while subtrees are
 * inserted, removed, attached and detached. A mutation that runs callbacks validates first,
 * prepares a LogicalTreeChange, edits the child list and parent pointer, applies the change and
 * only then calls out. Exceptions from callbacks are collected so that the later steps still run,
 * and the first one is rethrown at the end. The silent paths instead clear the root node by node
 * and advance TreeVersion. Child lists are copied before an edit when a snapshot shares them, and
 * rarely used data lives in a sparse state created on demand.
 */
#include "tovalin/tree/LogicalObject.h"

#include "tovalin/controls/Control.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/TreeVersion.h"

#include <array>
#include <cstddef>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// GetLogicalChildren returns a reference, so an element that never allocated a list needs one that
// outlives the call. A single static list serves them all.
const LogicalObject::ChildList& EmptyChildList()
{
    static const LogicalObject::ChildList empty;
    return empty;
}

[[noreturn]] void ThrowReservedByReplacement()
{
    throw std::logic_error("Logical tree mutation is reserved by a prepared child replacement.");
}

// From the back: an erase at the index found shifts everything after it, so
// the search never costs more than the removal it serves.
std::ptrdiff_t IndexOfChild(const LogicalObject::ChildList& children, const LogicalObject* child) noexcept
{
    // The test runs before the decrement, so the unsigned index cannot wrap inside the body: a
    // list of three is visited as 2, 1, 0 and an empty one not at all.
    for (std::size_t index = children.size(); index-- > 0;) {
        if (children[index].get() == child)
            return static_cast<std::ptrdiff_t>(index);
    }
    return -1;
}

void VerifyRootIsGiven(const IRoot* root)
{
    if (root == nullptr)
        throw std::invalid_argument("Logical root cannot be null.");
}

} // namespace

LogicalObject::SparseState::SparseState() = default;

LogicalObject::SparseState::~SparseState() = default;

LogicalObject::LogicalObject() = default;

LogicalObject::~LogicalObject()
{
    // Checked before any link is touched. A destructor cannot report the wrong thread by throwing,
    // so the process ends here.
    if (!IsOwnerThread(*this))
        std::terminate();
    // Children are released silently: no callbacks, no inheritance update.
    std::shared_ptr<ChildList> children = std::move(m_children);
    // The list now belongs to a local, so this element already reports no children while the
    // subtrees are cleared, yet the children stay alive until the reset below.
    if (children) {
        for (const auto& child : *children) {
            if (child == nullptr)
                continue;
            // A child may live on through another shared pointer or a snapshot, so neither its
            // root nor its parent pointer may keep naming what this element gave it. A parent
            // pointer that names another element is left alone.
            ClearLogicalRootOfSubtree(*child);
            if (child->m_logicalParent == this)
                child->m_logicalParent = nullptr;
        }
        // Children that outlive this element no longer inherit through it.
        TreeVersion::Increment();
    }
    // Must come before the sparse state is reset, because the shutdown finds the event state
    // through it.
    if (m_sparseState && m_sparseState->eventState)
        ShutDownEventState();
    children.reset();
    m_sparseState.reset();
}

std::weak_ptr<PropertyObject> LogicalObject::WeakSelf()
{
    // Empty when no shared pointer owns the element. The mutating methods lock this result to stay
    // alive through callbacks, and in that case they run without such a guard.
    return weak_from_this();
}

const DispatcherHandle* LogicalObject::GetDispatcher() const
{
    // Unlike the tree queries below, this reads the root without a thread check.
    return m_logicalRoot != nullptr ? m_logicalRoot->GetDispatcher() : nullptr;
}

// Tree queries

LogicalObject* LogicalObject::GetLogicalParent() const
{
    VerifyOwnerThread(*this);
    return m_logicalParent;
}

IRoot* LogicalObject::GetLogicalRoot() const
{
    VerifyOwnerThread(*this);
    return m_logicalRoot;
}

bool LogicalObject::IsAttachedToLogicalRoot() const
{
    VerifyOwnerThread(*this);
    return m_logicalRoot != nullptr;
}

LogicalRootState LogicalObject::GetLogicalRootState() const
{
    VerifyOwnerThread(*this);
    return m_rootState;
}

std::uint32_t LogicalObject::GetRootGeneration() const
{
    VerifyOwnerThread(*this);
    return m_rootGeneration;
}

const LogicalObject::ChildList& LogicalObject::GetLogicalChildren() const noexcept
{
    return m_children ? *m_children : EmptyChildList();
}

std::shared_ptr<const LogicalObject::ChildList> LogicalObject::GetLogicalChildrenSnapshot() const
{
    VerifyOwnerThread(*this);
    // Sharing the pointer raises its use count, which makes the next MutableLogicalChildren call
    // copy the list instead of editing this one.
    return m_children;
}

std::size_t LogicalObject::GetLogicalChildCount() const noexcept
{
    return GetLogicalChildren().size();
}

StyledObject* LogicalObject::GetLogicalChildAt(std::size_t index) const noexcept
{
    const ChildList& children = GetLogicalChildren();
    return index < children.size() ? children[index].get() : nullptr;
}

// Tree mutation

LogicalObject::ChildList& LogicalObject::MutableLogicalChildren()
{
    // A missing list is created, a shared one is cloned and a solely owned one is edited in place.
    // One live snapshot makes the count 2, so the snapshot keeps the old vector. References taken
    // earlier from GetLogicalChildren may then refer to that old vector, so fetch the list again
    // after this call.
    if (!m_children)
        m_children = std::make_shared<ChildList>();
    else if (m_children.use_count() > 1)
        m_children = std::make_shared<ChildList>(*m_children);
    return *m_children;
}

void LogicalObject::VerifyTreeMutationAllowed() const
{
    // A reservation is in force, for example, while InsertLogicalChild runs the parent-changed
    // callback. The second test covers an element whose root state is in transition. Insert and
    // remove ask both the parent and the child.
    if (m_reserved)
        ThrowReservedByReplacement();
    if (m_rootState == LogicalRootState::Attaching || m_rootState == LogicalRootState::Detaching)
        throw std::logic_error("Logical tree mutation is not allowed during attach or detach callbacks.");
}

void LogicalObject::AddLogicalChild(std::shared_ptr<LogicalObject> child)
{
    InsertLogicalChild(GetLogicalChildren().size(), std::move(child));
}

void LogicalObject::VerifyLogicalChildCanBeAdded(LogicalObject& child) const
{
    VerifyOwnerThread(*this);
    // The current size is an index that is always in range, so only the other checks can throw.
    // The result is dropped because a child already listed here is no error.
    VerifyChildCanBeAdded(GetLogicalChildren().size(), child);
}

// Answers false when the child is already in the list, which needs nothing.
bool LogicalObject::VerifyChildCanBeAdded(std::size_t index, LogicalObject& child) const
{
    // The child's thread is checked before its fields are read below.
    VerifyOwnerThread(child);
    VerifyTreeMutationAllowed();
    child.VerifyTreeMutationAllowed();
    if (index > GetLogicalChildren().size())
        throw std::out_of_range("Logical child index is out of range.");
    // True when the child is this element or one of its ancestors. Linking it here would make
    // every walk up the parents endless.
    if (IsLogicalAncestorOrSelf(&child, this))
        throw std::invalid_argument("Logical child would create a parent cycle.");
    if (child.m_logicalParent != nullptr && child.m_logicalParent != this)
        throw std::invalid_argument("Logical child already has a parent.");
    // Linked to this element means listed by it: every mutation changes both together.
    if (child.m_logicalParent == this)
        return false;
    // A child without a parent can still be attached, since AttachToLogicalRoot works on any
    // element. It is refused even when its root is the same as this element's.
    if (child.m_logicalRoot != nullptr)
        throw std::invalid_argument("Logical child must be detached before adoption.");
    ValidateLogicalParent(child, const_cast<LogicalObject*>(this));
    return true;
}

void LogicalObject::InsertLogicalChild(std::size_t index, std::shared_ptr<LogicalObject> child)
{
    VerifyOwnerThread(*this);
    if (child == nullptr)
        throw std::invalid_argument("Logical child cannot be null.");
    // Inserting a child that is already listed does not move it: it keeps its place whatever index
    // was given, and no callback runs.
    if (!VerifyChildCanBeAdded(index, *child))
        return;
    // Callbacks may drop the last outside reference to this element, and members are still used
    // after them.
    std::shared_ptr<PropertyObject> keepParent = WeakSelf().lock();
    LogicalTreeChange change;
    // Prepared while the tree is untouched, so an exception here leaves the child list and the
    // parent pointer as they were.
    change.Prepare(*child, m_logicalRoot);

    // The shared pointer is moved into the list next, so the raw pointer is taken first. From then
    // on the list keeps the child alive.
    LogicalObject* adopted = child.get();
    ChildList& children = MutableLogicalChildren();
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    adopted->m_logicalParent = this;
    change.Apply();

    std::exception_ptr firstException;
    // While this is set, the callback cannot insert or remove children of this element through the
    // checked methods, which throw instead. VerifyTreeMutationAllowed has refused an element
    // already reserved, so resetting to false afterwards restores the earlier value.
    m_reserved = true;
    try {
        // The argument is the old parent. It is null because only a child without a parent gets
        // this far.
        adopted->OnLogicalParentChanged(nullptr);
    } catch (...) {
        Internal::KeepFirstException(firstException);
    }
    m_reserved = false;
    // On insertion the child learns of its parent before the root callbacks run;
    // RemoveLogicalChild uses the opposite order. A failure in one step is kept and does not skip
    // the next.
    change.RunCallbacks(firstException);
    try {
        NotifyLogicalStructureChanged(0);
    } catch (...) {
        Internal::KeepFirstException(firstException);
    }
    if (firstException)
        std::rethrow_exception(firstException);
}

void LogicalObject::RemoveLogicalChild(LogicalObject* child)
{
    VerifyOwnerThread(*this);
    if (child == nullptr)
        return;
    VerifyOwnerThread(*child);
    VerifyTreeMutationAllowed();
    child->VerifyTreeMutationAllowed();
    // Removing an element that is not a child here does nothing, but the thread and mutation
    // checks above have already run and may have thrown.
    if (child->m_logicalParent != this)
        return;
    const std::ptrdiff_t index = IndexOfChild(GetLogicalChildren(), child);
    if (index < 0)
        return;
    std::shared_ptr<PropertyObject> keepParent = WeakSelf().lock();
    // The list entry may be the child's last owner. The raw pointer is used until the end of this
    // method, so a copy is taken before the erase.
    std::shared_ptr<LogicalObject> keepChild = GetLogicalChildren()[static_cast<std::size_t>(index)];
    LogicalTreeChange change;
    change.Prepare(*child, nullptr);

    // Cloning a shared list keeps its order, so the index found before this call still fits.
    ChildList& children = MutableLogicalChildren();
    children.erase(children.begin() + index);
    if (child->m_logicalParent == this)
        child->m_logicalParent = nullptr;
    change.Apply();
    std::exception_ptr firstException;
    change.RunCallbacks(firstException);

    try {
        child->OnLogicalParentChanged(this);
    } catch (...) {
        Internal::KeepFirstException(firstException);
    }
    try {
        NotifyLogicalStructureChanged(0);
    } catch (...) {
        Internal::KeepFirstException(firstException);
    }
    if (firstException)
        std::rethrow_exception(firstException);
}

void LogicalObject::DetachLogicalChild(LogicalObject* child)
{
    VerifyOwnerThread(*this);
    // Only a reservation blocks this form: unlike RemoveLogicalChild, it may run while the element
    // is attaching or detaching. The unchecked form skips this test too and keeps just the thread
    // check.
    if (m_reserved)
        ThrowReservedByReplacement();
    DetachLogicalChildCore(child);
}

void LogicalObject::DetachLogicalChildUnchecked(LogicalObject* child)
{
    VerifyOwnerThread(*this);
    DetachLogicalChildCore(child);
}

void LogicalObject::DetachLogicalChildCore(LogicalObject* child)
{
    if (child == nullptr)
        return;
    // Goes by the list and not by the parent pointer, so an entry whose parent was already changed
    // is still removed. Its new parent pointer then stays.
    const std::ptrdiff_t index = IndexOfChild(GetLogicalChildren(), child);
    if (index < 0)
        return;
    std::shared_ptr<LogicalObject> keepChild = GetLogicalChildren()[static_cast<std::size_t>(index)];
    ChildList& children = MutableLogicalChildren();
    children.erase(children.begin() + index);
    ClearLogicalRootOfSubtree(*child);
    if (child->m_logicalParent == this)
        child->m_logicalParent = nullptr;
    // Silent: no parent-changed callback reaches the caches that read the parent.
    TreeVersion::Increment();
}

// Finds the next entry after the given one that still names this element as its parent. With the
// list A, B, C and A given, the answer is B, or C if B names another parent. Null starts at the
// front, and an element not in the list yields null.
LogicalObject* LogicalObject::NextChildOf(const LogicalObject* previous) const noexcept
{
    const ChildList& children = GetLogicalChildren();
    auto position = children.begin();
    if (previous != nullptr) {
        const std::ptrdiff_t index = IndexOfChild(children, previous);
        position = index < 0 ? children.end() : children.begin() + index + 1;
    }
    for (; position != children.end(); ++position) {
        if (*position != nullptr && (*position)->m_logicalParent == this)
            return position->get();
    }
    return nullptr;
}

void LogicalObject::ClearLogicalRootOfNode(LogicalObject& node) noexcept
{
    node.m_logicalRoot = nullptr;
    node.m_rootState = LogicalRootState::Detached;
    // A new number lets whoever remembered the old one notice that the element has lost its root
    // since.
    node.m_rootGeneration = ElementReference::NextGeneration(node.m_rootGeneration);
    node.SetExpressionTargetRoot(nullptr);
}

void LogicalObject::ClearLogicalRootOfSubtree(LogicalObject& element) noexcept
{
    // Pre-order without recursion or heap storage: a child is owned by the
    // node whose list holds it, so its parent pointer leads back up. The
    // position in each list is kept for the first levels, so their siblings
    // are walked by index; deeper levels search their list on the way back.
    constexpr std::size_t KeptLevels = 64;
    // Leaves the position at the entry it returns, so the walk resumes one past it. Entries that
    // name another parent are skipped, because climbing back through their parent pointer would
    // leave this subtree.
    const auto ownedChildFrom = [](const LogicalObject& node, std::size_t& position) noexcept -> LogicalObject* {
        const ChildList& children = node.GetLogicalChildren();
        for (; position < children.size(); ++position) {
            const std::shared_ptr<LogicalObject>& entry = children[position];
            if (entry != nullptr && entry->m_logicalParent == &node)
                return entry.get();
        }
        return nullptr;
    };
    // For an element with children A and B, where A has the child C, the walk stores 0 for A and 0
    // for C. Leaving C it resumes in A at 1 and finds nothing, then resumes in the element at 1
    // and finds B.
    std::array<std::size_t, KeptLevels> positions {};
    std::size_t depth = 0;
    std::size_t position = 0;
    LogicalObject* node = &element;
    ClearLogicalRootOfNode(*node);
    for (;;) {
        if (LogicalObject* child = ownedChildFrom(*node, position)) {
            if (depth < KeptLevels)
                positions[depth] = position;
            ++depth;
            node = child;
            position = 0;
            ClearLogicalRootOfNode(*node);
            continue;
        }
        if (node == &element)
            return;
        --depth;
        LogicalObject* parent = node->m_logicalParent;
        // After the decrement, depth is the level of the parent, whose slot was filled on the way
        // down.
        if (depth < KeptLevels) {
            position = positions[depth] + 1;
            node = parent;
            continue;
        }
        // No position was stored this deep, so the sibling is found by searching the parent's
        // list. The sibling sits at the level just left, hence the increment.
        if (LogicalObject* sibling = parent->NextChildOf(node)) {
            ++depth;
            node = sibling;
            position = 0;
            ClearLogicalRootOfNode(*node);
            continue;
        }
        // Every child of the parent is done.
        node = parent;
        // Larger than any list size, so the next search of this node finds nothing at once and the
        // walk climbs further instead of entering its children again.
        position = std::numeric_limits<std::size_t>::max();
    }
}

void LogicalObject::AttachToLogicalRoot(IRoot* root)
{
    VerifyOwnerThread(*this);
    VerifyRootIsGiven(root);
    VerifyTreeMutationAllowed();
    std::shared_ptr<PropertyObject> keepAlive = WeakSelf().lock();
    // A move between roots is two complete changes: the detach callbacks for the old root finish
    // before the new root is set. If one of them throws, the element stays detached and the attach
    // is not made.
    if (m_logicalRoot != nullptr && m_logicalRoot != root)
        DetachFromLogicalRoot(m_logicalRoot);
    ChangeLogicalRoot(root);
}

void LogicalObject::DetachFromLogicalRoot(IRoot* root)
{
    VerifyOwnerThread(*this);
    VerifyRootIsGiven(root);
    VerifyTreeMutationAllowed();
    // A detach that names a root the element is no longer attached to is ignored, so a late call
    // cannot undo a newer attach.
    if (root != m_logicalRoot)
        return;
    std::shared_ptr<PropertyObject> keepAlive = WeakSelf().lock();
    ChangeLogicalRoot(nullptr);
}

void LogicalObject::ChangeLogicalRoot(IRoot* newRoot)
{
    LogicalTreeChange change;
    change.Prepare(*this, newRoot);
    // Applied before any callback, so that callbacks see the new root state in place.
    change.Apply();
    std::exception_ptr firstException;
    change.RunCallbacks(firstException);
    if (firstException)
        std::rethrow_exception(firstException);
}

void LogicalObject::OnAttachedToLogicalTree(const LogicalTreeAttachmentArgs&)
{
}

void LogicalObject::OnDetachedFromLogicalTree(const LogicalTreeAttachmentArgs&)
{
}

Subscription LogicalObject::SubscribeLogicalStructureChanged(StructureChangedCallback callback)
{
    VerifyOwnerThread(*this);
    // An empty callback returns an empty subscription before any state is allocated.
    if (!callback)
        return {};
    SparseState& state = GetOrCreateSparseState();
    if (!state.structureChanged)
        state.structureChanged = std::make_unique<Signal<std::int32_t>>();
    return state.structureChanged->Connect(std::move(callback));
}

void LogicalObject::NotifyLogicalStructureChanged(std::int32_t kind)
{
    if (m_sparseState && m_sparseState->structureChanged)
        m_sparseState->structureChanged->Emit(kind);
}

// Templated parent

LogicalObject::SparseState& LogicalObject::GetOrCreateSparseState()
{
    if (!m_sparseState)
        m_sparseState = std::make_unique<SparseState>();
    return *m_sparseState;
}

LogicalObject::TemplatedParentBinding& LogicalObject::GetOrCreateTemplatedParentBinding()
{
    SparseState& state = GetOrCreateSparseState();
    if (!state.templatedParentBinding)
        state.templatedParentBinding = std::make_unique<TemplatedParentBinding>();
    return *state.templatedParentBinding;
}

LogicalObject* LogicalObject::GetTemplatedParent() const
{
    VerifyOwnerThread(*this);
    return m_sparseState ? m_sparseState->templatedParent : nullptr;
}

void LogicalObject::SetTemplatedParent(LogicalObject* control)
{
    VerifyOwnerThread(*this);
    LogicalObject* previous = m_sparseState ? m_sparseState->templatedParent : nullptr;
    if (previous == control)
        return;
    SparseState& state = GetOrCreateSparseState();
    // Stored before the callback, so code it runs already reads the new templated parent.
    state.templatedParent = control;
    std::exception_ptr failure;
    // A throwing override must not keep the subscribers from hearing about a change that is
    // already stored. The exception waits until the signal has been sent.
    try {
        OnTemplatedParentChanged(previous, control);
    } catch (...) {
        failure = std::current_exception();
    }
    if (state.templatedParentBinding && state.templatedParentBinding->changed)
        state.templatedParentBinding->changed->Emit();
    if (failure)
        std::rethrow_exception(failure);
}

void LogicalObject::OnTemplatedParentChanged(LogicalObject*, LogicalObject*)
{
}

Subscription LogicalObject::SubscribeTemplatedParentChanged(NotifyCallback callback)
{
    VerifyOwnerThread(*this);
    if (!callback)
        return {};
    TemplatedParentBinding& binding = GetOrCreateTemplatedParentBinding();
    if (!binding.changed)
        binding.changed = std::make_unique<Signal<>>();
    return binding.changed->Connect(std::move(callback));
}

void LogicalObject::SetTemplatedParentDetachedHook(TemplatedParentDetachedHook hook)
{
    VerifyOwnerThread(*this);
    if (hook != nullptr) {
        GetOrCreateTemplatedParentBinding().detachedHook = hook;
        return;
    }
    // Clearing the hook never creates a binding just to store null in it.
    if (m_sparseState && m_sparseState->templatedParentBinding)
        m_sparseState->templatedParentBinding->detachedHook = nullptr;
}

void LogicalObject::NotifyTemplatedParentDetached(LogicalObject* control)
{
    VerifyOwnerThread(*this);
    // A call from a control that is not the current templated parent is ignored. Otherwise only
    // the hook runs; the stored templated parent is not changed here.
    if (!m_sparseState || control == nullptr || m_sparseState->templatedParent != control)
        return;
    TemplatedParentBinding* binding = m_sparseState->templatedParentBinding.get();
    if (binding != nullptr && binding->detachedHook != nullptr)
        binding->detachedHook(*this, *control, *binding);
}

Subscription LogicalObject::SubscribeLostFocus(NotifyCallback callback)
{
    if (!callback)
        return {};
    // The wrapper drops the event arguments. The final false leaves events that are already
    // handled out, and the thread check happens inside RegisterHandler.
    return SubscribeHandler(
        Control::LostFocusEvent(), [callback = std::move(callback)](LogicalObject&, RoutedEventArgs&) { callback(); },
        nullptr, RoutingStrategies::Direct | RoutingStrategies::Bubble, false);
}

} // namespace Tovalin
