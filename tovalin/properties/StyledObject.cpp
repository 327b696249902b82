/*
 * Decides which object a styled object inherits from, the logical parent or an override, and keeps
 * both ends of an override in step. An override is stored as a flag and raw pointer in the child
 * and as a raw back pointer in the target's extended state, so each change must update both sides.
 * The checked setters reject cycles before changing anything, then send the change through
 * OnInheritanceParentChanged, which re-evaluates inherited values and informs subscribers,
 * resources and styles in that order. The same state feeds the walk over inheritance children.
 * Weak lifetimes let that walk, and other handlers, survive objects destroyed in between.
 */
#include "tovalin/properties/StyledObject.h"

#include "tovalin/properties/DataTemplateCollection.h"
#include "tovalin/properties/EffectiveValueTransaction.h"
#include "tovalin/properties/FrameworkExpressionServices.h"
#include "tovalin/properties/ResourceObserver.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/styling/ResourceDictionary.h"
#include "tovalin/styling/StyleSheet.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// The raw pointer may be dereferenced only after the lifetime beside it was found unexpired,
// because a visitor may destroy later entries.
struct InheritanceChild {
    StyledObject* object;
    std::weak_ptr<void> lifetime;
};

} // namespace

// Constructor and destructor are defined here because the header only forward-declares the types
// behind some unique_ptr members, and deleting those needs the complete types.
StyledObject::ExtendedState::ExtendedState() = default;
StyledObject::ExtendedState::~ExtendedState() = default;

StyledObject::StyledObject() = default;

StyledObject::~StyledObject()
{
    // Weak lifetimes expire before anything else is torn down, so handlers
    // that test them never reach a half-destroyed object.
    ExpireWeakLifetime();
    // Override links are raw pointers, so the target must forget this object now or its list would
    // keep a dangling entry.
    if (m_hasInheritanceParentOverride && m_inheritanceParentOverride != nullptr)
        m_inheritanceParentOverride->RemoveOverrideChild(*this);
    // Cleared before the children are released. Virtual calls in a destructor resolve to this
    // class, so GetLogicalParent answers null, and a chain walk that still passes through this
    // object ends here.
    m_hasInheritanceParentOverride = false;
    m_inheritanceParentOverride = nullptr;
    ReleaseOverrideChildrenSilently();
}

// Inheritance parent

StyledObject* StyledObject::GetInheritanceParent() const
{
    VerifyOwnerThread(*this);
    // Flag and pointer together give three states: no flag means the logical parent, flag with a
    // target means that target, and flag with null means an inheritance root even when a logical
    // parent exists.
    if (m_hasInheritanceParentOverride)
        return m_inheritanceParentOverride;
    return GetLogicalParent();
}

StyledObject* StyledObject::GetLogicalParent() const
{
    return nullptr;
}

std::size_t StyledObject::GetLogicalChildCount() const noexcept
{
    return 0;
}

StyledObject* StyledObject::GetLogicalChildAt(std::size_t) const noexcept
{
    return nullptr;
}

// Follows logical parents and ignores overrides. A node counts as its own ancestor, and a null
// node gives false.
bool StyledObject::IsLogicalAncestorOrSelf(const StyledObject* ancestor, const StyledObject* node)
{
    for (const StyledObject* current = node; current != nullptr; current = current->GetLogicalParent()) {
        if (current == ancestor)
            return true;
    }
    return false;
}

// Starts at this object itself, so an object reaches itself, and follows overrides as well as
// logical parents. The loop ends only because the chain has no cycle, which is what the callers
// check before they link.
bool StyledObject::InheritanceChainReaches(const StyledObject* target) const
{
    for (const StyledObject* object = this; object != nullptr; object = object->GetInheritanceParent()) {
        if (object == target)
            return true;
    }
    return false;
}

bool StyledObject::IsOverrideChildOf(const StyledObject& target) const noexcept
{
    return m_hasInheritanceParentOverride && m_inheritanceParentOverride == &target;
}

// An overridden child is refused even if its target is this same parent, since it is already in
// the override list. Such a child arises when an object overridden to Q is later moved logically
// under Q; without the flag test it would be visited twice.
bool StyledObject::InheritsDirectlyFrom(const StyledObject& parent) const
{
    return !m_hasInheritanceParentOverride && GetInheritanceParent() == &parent;
}

void StyledObject::AddOverrideChild(StyledObject& child)
{
    auto& children = GetOrCreateExtendedState().overrideChildren;
    if (std::find(children.begin(), children.end(), &child) != children.end())
        return;
    children.push_back(&child);
}

void StyledObject::RemoveOverrideChild(const StyledObject& child) noexcept
{
    if (!m_extendedState)
        return;
    auto& children = m_extendedState->overrideChildren;
    children.erase(std::remove(children.begin(), children.end(), &child), children.end());
}

// Naming the logical parent means no override. Null under a non-null logical parent is stored as
// an override of nothing, unlike ClearInheritanceParentOverride, which returns to the logical
// parent.
void StyledObject::SetInheritanceParentOverride(StyledObject* parent)
{
    // Checked first so that a removal on a bare object is guarded as well.
    VerifyOwnerThread(*this);
    if (parent == GetLogicalParent()) {
        if (!m_hasInheritanceParentOverride)
            return;
        RemoveOverrideToDefault();
        return;
    }
    // Read before the fields change, because the later steps need the parent that was in force
    // until now.
    StyledObject* oldParent = GetInheritanceParent();
    if (m_hasInheritanceParentOverride && m_inheritanceParentOverride == parent)
        return;
    // The walk starts at the candidate: if A inherits from B, giving B the override A visits A,
    // then B, and throws. Passing the object itself throws too. Nothing has been modified yet, so
    // the old parent stays in force.
    if (parent != nullptr && parent->InheritanceChainReaches(this))
        throw std::invalid_argument("Inheritance parent override would create a cycle.");
    if (m_hasInheritanceParentOverride && m_inheritanceParentOverride != nullptr)
        m_inheritanceParentOverride->RemoveOverrideChild(*this);
    m_hasInheritanceParentOverride = true;
    m_inheritanceParentOverride = parent;
    if (parent != nullptr)
        parent->AddOverrideChild(*this);
    OnInheritanceParentChanged(oldParent, parent, true);
}

void StyledObject::ClearInheritanceParentOverride()
{
    VerifyOwnerThread(*this);
    if (!m_hasInheritanceParentOverride)
        return;
    RemoveOverrideToDefault();
}

// Expects an override in force, since the stored pointer is taken as the old parent.
void StyledObject::RemoveOverrideToDefault()
{
    StyledObject* logicalParent = GetLogicalParent();
    // The logical link may have become circular while the override hid it. If X has logical parent
    // P but overrides to nothing, and P overrides to X, removing X's override would make X inherit
    // from P and P from X.
    if (logicalParent != nullptr && logicalParent->InheritanceChainReaches(this))
        throw std::logic_error("Default inheritance parent would create a cycle.");
    StyledObject* oldParent = m_inheritanceParentOverride;
    if (oldParent != nullptr)
        oldParent->RemoveOverrideChild(*this);
    m_hasInheritanceParentOverride = false;
    m_inheritanceParentOverride = nullptr;
    OnInheritanceParentChanged(oldParent, logicalParent, true);
}

void StyledObject::DropInheritanceParentOverride()
{
    if (!m_hasInheritanceParentOverride)
        return;
    if (m_inheritanceParentOverride != nullptr)
        m_inheritanceParentOverride->RemoveOverrideChild(*this);
    m_hasInheritanceParentOverride = false;
    m_inheritanceParentOverride = nullptr;
}

// Meant to run before the logical link is made. The candidate's chain includes its overrides, so a
// candidate that inherits from the object in either way is refused; a null candidate passes.
void StyledObject::ValidateLogicalParent(StyledObject& object, StyledObject* candidate)
{
    VerifyOwnerThread(object);
    // An override decouples inheritance from the logical parent.
    if (object.m_hasInheritanceParentOverride)
        return;
    if (candidate != nullptr && candidate->InheritanceChainReaches(&object))
        throw std::invalid_argument("Logical parent would create an inheritance cycle.");
}

// Runs after the link has changed, as the new parent is read from GetLogicalParent. With an
// override in force the inheritance parent is unaffected, so only the logical subtree is
// refreshed.
void StyledObject::OnLogicalParentChanged(StyledObject* previousParent)
{
    // Handlers of the steps below may release the object's last owner.
    const Internal::ObjectInUseScope inUse(*this);
    StyledObject* newParent = GetLogicalParent();
    if (m_hasInheritanceParentOverride || previousParent == newParent) {
        RefreshLogicalSubtree(false);
        return;
    }
    OnInheritanceParentChanged(previousParent, newParent, false);
    RefreshLogicalSubtree(true);
}

void StyledObject::OnInheritanceParentChanged(StyledObject* oldParent, StyledObject* newParent, bool notifyStyles)
{
    (void)newParent; // the new parent is read through GetInheritanceParent by every step
    const Internal::ObjectInUseScope inUse(*this);
    // Inherited values come first, ahead of the subscribers, which may read them or connect to the
    // new parent.
    ReevaluateInheritedValues(oldParent);
    if (m_extendedState && m_extendedState->InheritanceParentChanged)
        m_extendedState->InheritanceParentChanged->Emit();
    NotifyResourcesChanged(ResourceChangedEventArgs {});
    // The override paths pass true; OnLogicalParentChanged passes false and refreshes the logical
    // subtree afterwards instead.
    if (notifyStyles)
        NotifyStylesChanged();
}

Subscription StyledObject::SubscribeInheritanceParentChanged(NotifyCallback callback)
{
    VerifyOwnerThread(*this);
    if (!callback)
        return {};
    // The signal is created with its first subscriber, which is why the emitting side tests both
    // the state and the signal.
    ExtendedState& state = GetOrCreateExtendedState();
    if (!state.InheritanceParentChanged)
        state.InheritanceParentChanged = std::make_unique<Signal<>>();
    return state.InheritanceParentChanged->Connect(std::move(callback));
}

void StyledObject::VisitInheritanceChildren(const InheritanceChildVisitor& visitor)
{
    // Collecting first lets the visitor change the tree: children added during
    // the visit are not visited, children moved away before their turn are skipped.
    Internal::InlineVector<InheritanceChild, 4> children;
    const std::size_t logicalCount = GetLogicalChildCount();
    for (std::size_t index = 0; index < logicalCount; ++index) {
        StyledObject* child = GetLogicalChildAt(index);
        if (child != nullptr && child->InheritsDirectlyFrom(*this))
            children.push_back(InheritanceChild { child, child->GetWeakLifetime() });
    }
    if (m_extendedState) {
        for (StyledObject* child : m_extendedState->overrideChildren) {
            if (child != nullptr && child->IsOverrideChildOf(*this))
                children.push_back(InheritanceChild { child, child->GetWeakLifetime() });
        }
    }
    for (const InheritanceChild& child : children) {
        // Must precede any use of the pointer, since an earlier visitor call may have destroyed
        // this child.
        if (child.lifetime.expired())
            continue;
        VerifyOwnerThread(*child.object);
        if (child.object->GetInheritanceParent() != this)
            continue;
        visitor(*child.object);
    }
}

// Lifetime

std::weak_ptr<void> StyledObject::GetWeakLifetime()
{
    std::weak_ptr<PropertyObject> self = WeakSelf();
    if (!self.expired())
        return self;
    ExtendedState& state = GetOrCreateExtendedState();
    if (!state.lifetimeToken)
        state.lifetimeToken = std::make_shared<int>(0);
    return state.lifetimeToken;
}

// Expires the references handed out from the token. Those taken from shared ownership have already
// expired once the last owner lets go.
void StyledObject::ExpireWeakLifetime()
{
    if (!m_extendedState)
        return;
    // Clear the member first so that nothing reads a token that is going away.
    std::shared_ptr<int> token = std::move(m_extendedState->lifetimeToken);
    m_extendedState->lifetimeToken = nullptr;
    token.reset();
}

StyledObject::ExtendedState& StyledObject::GetOrCreateExtendedState()
{
    if (!m_extendedState)
        m_extendedState = std::make_unique<ExtendedState>();
    return *m_extendedState;
}

void StyledObject::ReleaseOverrideChildrenSilently() noexcept
{
    if (!m_extendedState)
        return;
    // Each child returns to its logical parent without notification and
    // without re-evaluating its inherited values, unless that parent inherits
    // from the child: then the child keeps an override of nothing, so no
    // inheritance cycle forms.
    auto& children = m_extendedState->overrideChildren;
    while (!children.empty()) {
        StyledObject* child = children.data()[children.size() - 1];
        // The child's pointer is nulled while its flag is still set, so the child counts as a root
        // while its logical parent's chain is examined. The flag then stays set only if returning
        // would close a cycle.
        if (child != nullptr && child->IsOverrideChildOf(*this)) {
            child->m_inheritanceParentOverride = nullptr;
            child->m_hasInheritanceParentOverride = !child->MayReturnToLogicalParent();
        }
        children.pop_back();
    }
}

bool StyledObject::MayReturnToLogicalParent() const noexcept
{
    // The caller is noexcept and runs during destruction, so an exception escaping from the walk
    // would terminate the program.
    try {
        const StyledObject* logicalParent = GetLogicalParent();
        return logicalParent == nullptr || !logicalParent->InheritanceChainReaches(this);
    } catch (...) {
        // Asked off the owner thread: staying an inheritance root is always safe.
        return false;
    }
}

void* StyledObject::TryGetService(const std::type_info& type)
{
    // The pointer leaves as a StyledObject address in a void pointer, so the receiver must cast it
    // back to StyledObject and not to a derived class.
    if (type == typeid(Internal::FrameworkExpressionServices))
        return static_cast<void*>(this);
    return PropertyObject::TryGetService(type);
}

// Hooks

void StyledObject::OnStylesChanged()
{
}

void StyledObject::OnResourcesChanged(const ResourceChangedEventArgs&)
{
}

void StyledObject::OnDataTemplatesChanged()
{
}

LogicalObject* StyledObject::GetTemplatedParent() const
{
    return nullptr;
}

Subscription StyledObject::SubscribeTemplatedParentChanged(NotifyCallback callback)
{
    // Nothing here will ever call the callback, so what it captured is released at once and the
    // answer is an empty subscription.
    callback.Reset();
    return {};
}

Subscription StyledObject::SubscribeLostFocus(NotifyCallback callback)
{
    callback.Reset();
    return {};
}

} // namespace Tovalin
