// The expression operations of PropertyObject: attaching value expressions,
// applying what they publish, detaching them, and the typed accessors.
#include "tovalin/properties/PropertyObject.h"

#include "tovalin/properties/EffectiveValueTransaction.h"
#include "tovalin/properties/ExpressionContext.h"
#include "tovalin/properties/ExpressionHandle.h"
#include "tovalin/properties/FrameHandle.h"
#include "tovalin/properties/IValueExpression.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/styling/ResourceExpression.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// Expressions live as store entries known by an id, and the id ties the steps together. Attaching
// stages an entry, starts the expression through a context that carries the id, and then fills a
// handle that reaches back to the object through a weak target record. Later publications and
// detaches look the id up first and do nothing once the entry is gone. Changes run inside an
// EngineMutation, which commits here only when it is local and otherwise leaves that to the
// transaction it joined. The read half finds inherited and current values for typed reads, with an
// optional walk record that spares repeated climbs.
constexpr const char* kExpressionAttachIntoAttachedHandle = "Expression attach requires an empty output handle.";
constexpr const char* kReadOnlyExpression = "Read-only properties cannot host value expressions.";
constexpr const char* kMissingExpression = "A value expression is required.";

// While a local commit runs, the handle is registered here so that the
// failure path learns whether a handler destroyed it meanwhile.
class HandleCommitGuard {
public:
    // The handle receives the address of m_handle, a member of this guard, so the guard must stay
    // where it was built; hence the deleted copies.
    explicit HandleCommitGuard(ExpressionHandle& handle) noexcept : m_handle(&handle) { handle.SetLink(&m_handle); }
    HandleCommitGuard(const HandleCommitGuard&) = delete;
    HandleCommitGuard& operator=(const HandleCommitGuard&) = delete;
    ~HandleCommitGuard()
    {
        // A null pointer means the handle is already gone and must not be touched. Otherwise the
        // link is cut, or the handle would keep an address in a dead stack frame.
        if (m_handle != nullptr)
            m_handle->SetLink(nullptr);
    }

    // After a failed commit: a handle whose entry the rollback removed is emptied.
    void SettleAfterFailure() noexcept
    {
        if (m_handle == nullptr)
            return;
        try {
            // An entry that survived the failure keeps its handle, so the caller can still detach
            // it.
            if (m_handle->HasAttachedExpression())
                return;
        } catch (...) {
            // The check verifies the owner thread and may throw. This function is noexcept and
            // runs while another exception is handled, so the handle is then left as it is.
            return;
        }
        m_handle->Reset();
    }

private:
    ExpressionHandle* m_handle;
};

} // namespace

// ---- Attach ----

void PropertyObject::AttachExpression(const PropertyBase& property, std::shared_ptr<IValueExpression> expression,
    ValueSource source, ValueKind kind, const PropertyStore::PrecedenceKey& key, ExpressionHandle& handle)
{
    EnsureMutationAllowed();
    EnsurePropertyApplicable(property);
    if (handle.IsAttached())
        throw std::logic_error(kExpressionAttachIntoAttachedHandle);
    if (property.IsReadOnly())
        throw std::invalid_argument(kReadOnlyExpression);
    if (!expression)
        throw std::invalid_argument(kMissingExpression);
    EnsureDefinedValueLayer(source, kind);
    const bool providesValue = expression->ProvidesValue();
    // The kind is resolved only after the layer check has seen the pair as the caller passed it;
    // from here on the entry and the context get the same concrete kind.
    if (kind == ValueKind::Default)
        kind = DefaultValueKind(source);

    Internal::EngineMutation mutation(*this);
    mutation.Capture(property, source);
    EffectiveValueTransaction& transaction = mutation.Transaction();
    // A joined transaction may already hold this object's store transaction, so one is begun only
    // when none is held.
    if (!transaction.HoldsStoreTransaction())
        transaction.BeginStoreTransaction(*this);

    // The entry must exist before the expression starts, because the context needs its id to
    // direct the first value. It is committed only after a successful start.
    const std::uint64_t entryId = mutation.WithOpenTransaction([&] {
        const std::uint64_t id = PropertyStore::AddExpressionEntry(m_store, property, expression, source, kind, key);
        const ExpressionContext context = MakeExpressionContext(property, id, source, kind);
        try {
            StartExpression(context, *expression, transaction);
            PropertyStore::CommitExpressionEntry(m_store, property, id, providesValue);
        } catch (...) {
            // The context is detached before its entry is removed, and the exception then leaves
            // with the output handle still empty.
            context.Detach();
            PropertyStore::RemoveExpressionEntry(m_store, property, id);
            throw;
        }
        return id;
    });

    // The handle is filled before the commit, so handlers that run during the commit already see
    // it attached.
    handle = ExpressionHandle(m_expressionTarget, property, entryId, source, &DetachExpressionThroughTarget,
        &HasExpressionThroughTarget);
    // In a joined transaction the outer operation commits later, so no guard watches the handle
    // here.
    if (!mutation.IsLocal())
        return;
    HandleCommitGuard guard(handle);
    try {
        EffectiveValueTransaction::CommitEffectiveValueChanges(*this, transaction);
    } catch (...) {
        guard.SettleAfterFailure();
        throw;
    }
}

ExpressionContext PropertyObject::MakeExpressionContext(
    const PropertyBase& property, std::uint64_t entryId, ValueSource source, ValueKind kind)
{
    // The dispatcher is set again for each new context, so the shared record follows the object's
    // present tree.
    const std::shared_ptr<ExpressionTargetState> target = EnsureExpressionTargetState();
    target->SetDispatcher(GetDispatcher());
    return ExpressionContext::Create(target, property, entryId, source, kind);
}

// The first value waits in the context until the evaluation is complete; it
// is then written into the still staged entry, and the hold keeps later
// publications back until the transaction commits.
void PropertyObject::StartExpression(
    const ExpressionContext& context, IValueExpression& expression, EffectiveValueTransaction& transaction)
{
    // The context must be in place before Attach, which may publish through it at once. If Attach
    // throws, no hold is taken and the caller undoes the entry or frame.
    expression.SetContext(context);
    expression.Attach();
    context.CompleteEvaluation();
    transaction.pendingHolds.push_back(context.AcquireHold());
}

void PropertyObject::StartFrameExpressions(
    Internal::EngineMutation& mutation, FrameHandle& handle, std::span<const FrameExpression> expressions)
{
    if (expressions.empty())
        return;
    // This copy keeps the plan and its entry ids alive even if the handle lets go of it during the
    // loop.
    const std::shared_ptr<FrameDetachPlan> plan = handle.m_plan;
    mutation.WithOpenTransaction([&] {
        try {
            for (const FrameExpression& declared : expressions) {
                // The index is that of the declaration, not of the loop: if only the third of
                // three declarations is an expression, the single pass uses entries[2].
                const ExpressionContext context =
                    MakeExpressionContext(*declared.property, plan->entries[declared.index], declared.source, declared.kind);
                StartExpression(context, *declared.expression, mutation.Transaction());
            }
        } catch (...) {
            // One failed start takes the whole frame away, including its plain values.
            RemoveFrameAfterFailedStart(handle);
            throw;
        }
        return true;
    });
}

// The frame goes again at once, inside the transaction that attached it; its
// store removal detaches the expressions already started.
void PropertyObject::RemoveFrameAfterFailedStart(FrameHandle& handle) noexcept
{
    const std::shared_ptr<FrameDetachPlan> plan = handle.m_plan;
    try {
        // The detach function works from the plan, so the plan's store fields are cleared only
        // after it returns.
        plan->detachFunction(*plan);
        plan->ClearStoreFields();
        handle.m_plan.reset();
    } catch (...) {
        handle.Settle();
    }
}

// ---- Publication ----

void PropertyObject::ApplyExpressionValue(
    const PropertyBase& property, std::uint64_t entryId, ValueSource source, std::optional<ValueBox> value)
{
    EnsureMutationAllowed();
    // A publication that arrives after its entry was removed is dropped silently.
    if (!PropertyStore::HasExpressionEntry(m_store, property, entryId))
        return;
    Internal::EngineMutation mutation(*this);
    mutation.Capture(property, source);
    bool changed = false;
    if (value) {
        // Validation comes before the store is touched, so a rejected value leaves the entry with
        // what it held.
        ValueBox validated = ValidateValue(property, std::move(*value));
        changed = mutation.WithOpenTransaction(
            [&] { return PropertyStore::SetExpressionValue(m_store, property, entryId, std::move(validated)); });
    } else {
        // Only the value goes; the entry stays, so the expression can publish again.
        changed = mutation.WithOpenTransaction(
            [&] { return PropertyStore::ClearExpressionValue(m_store, property, entryId); });
    }
    mutation.CommitIfLocal(changed);
}

// ---- Detach ----

bool PropertyObject::DetachExpressionEntry(const PropertyBase& property, std::uint64_t entryId, ValueSource source)
{
    EnsureMutationAllowed();
    VerifyOwnerThread(m_ownerThreadId);
    EnsurePropertyApplicable(property);
    if (!PropertyStore::HasExpressionEntry(m_store, property, entryId))
        return false;
    Internal::EngineMutation mutation(*this);
    mutation.Capture(property, source);
    const bool removed =
        mutation.WithOpenTransaction([&] { return PropertyStore::RemoveExpressionEntry(m_store, property, entryId); });
    mutation.CommitIfLocal(removed);
    // True means the entry was found, whatever the store reported as changed. A second detach with
    // the same id returns false.
    return true;
}

bool PropertyObject::HasAttachedExpression(const PropertyBase& property, std::uint64_t entryId) const
{
    VerifyOwnerThread(m_ownerThreadId);
    return PropertyStore::HasExpressionEntry(m_store, property, entryId);
}

bool PropertyObject::DetachExpressionThroughTarget(const std::weak_ptr<ExpressionTargetState>& target,
    const PropertyBase& property, std::uint64_t entryId, ValueSource source)
{
    // A handle may outlive the object; the target is then null and the answer is false, not an
    // error.
    PropertyObject* object = ExpressionTargetState::TryGetTarget(target);
    return object != nullptr && object->DetachExpressionEntry(property, entryId, source);
}

bool PropertyObject::HasExpressionThroughTarget(
    const std::weak_ptr<ExpressionTargetState>& target, const PropertyBase& property, std::uint64_t entryId)
{
    PropertyObject* object = ExpressionTargetState::TryGetTarget(target);
    return object != nullptr && object->HasAttachedExpression(property, entryId);
}

// ---- Typed accessors ----

const ValueBox* PropertyObject::FindInheritedOrCurrentValue(const PropertyBase& property, bool inherits,
    const PropertyStore::Slot* ownSlot, InheritedValueWalk* sharedWalk) const
{
    const ValueBox* inherited = inherits ? FindInheritedValueFrom(property, GetInheritanceParent(), sharedWalk) : nullptr;
    if (ownSlot == nullptr)
        return inherited;
    // A current value applies only over the layer the read answers.
    const ValueBox* current = inherited != nullptr
        ? PropertyStore::CurrentValueOf(*ownSlot, 0, ValueSource::Inherited, ValueKind::Inherited)
        : PropertyStore::CurrentValueOf(*ownSlot, 0, ValueSource::Default, ValueKind::Default);
    // Suppose a current value was set over an inherited one and the ancestor then loses its value.
    // The lookup now asks for the Default layer, does not find it, and the null result sends the
    // caller to the default.
    return current != nullptr ? current : inherited;
}

const ValueBox* PropertyObject::FindInheritedValueFrom(
    const PropertyBase& property, const PropertyObject* firstAncestor, InheritedValueWalk* sharedWalk) const
{
    if (firstAncestor == nullptr)
        return nullptr;
    // A walk from anywhere on a walk's path ends where that walk ended.
    if (sharedWalk != nullptr && sharedWalk->resumesAt == firstAncestor) {
        // Take parents A to B to C to D, with the value on D. Reading A walks from B, ends at D
        // and leaves resumesAt at C. Reading B matches C and moves on to D; reading C matches D,
        // where the walk ended, and clears it. The test compares objects only, so a walk record
        // must serve a single property.
        sharedWalk->resumesAt = firstAncestor == sharedWalk->endedAt ? nullptr : firstAncestor->GetInheritanceParent();
        return sharedWalk->found ? &sharedWalk->inherited : nullptr;
    }
    const ValueBox* inherited = nullptr;
    // Where every object inherits the property, one holding nothing for it
    // passes the walk on whatever its owner flags say.
    const bool passesEmptyAncestors = property.InheritsWhereverApplicable();
    const PropertyObject* ancestor = firstAncestor;
    for (; ancestor != nullptr; ancestor = ancestor->GetInheritanceParent()) {
        const PropertyStore::Slot* slot = PropertyStore::FindSlotById(ancestor->m_store, property.Id());
        if (slot == nullptr && passesEmptyAncestors)
            continue;
        // An ancestor the property does not apply to is stepped over; it neither answers nor stops
        // the walk.
        const std::optional<PropertyFlags> flags = property.FindApplicableOwnerFlags(*ancestor);
        if (!flags)
            continue;
        // An ancestor's animation is not inherited: the value beneath it is.
        inherited = slot != nullptr ? PropertyStore::BaseValueOf(*slot) : nullptr;
        // A base value ends the walk even on an ancestor that does not itself inherit. An ancestor
        // with no base value and inheritance turned off is a barrier: the result is null, although
        // objects above it may hold values.
        if (inherited != nullptr || !flags->Inherits)
            break;
        inherited = slot != nullptr
            ? PropertyStore::CurrentValueOf(*slot, 0, ValueSource::Inherited, ValueKind::Inherited)
            : nullptr;
        if (inherited != nullptr)
            break;
    }
    if (sharedWalk != nullptr) {
        sharedWalk->endedAt = ancestor;
        sharedWalk->found = inherited != nullptr;
        // When nothing was found the box keeps its old content, so it may be read only if found is
        // true.
        if (inherited != nullptr)
            sharedWalk->inherited = *inherited;
        sharedWalk->resumesAt = firstAncestor == ancestor ? nullptr : firstAncestor->GetInheritanceParent();
    }
    // The pointer leads into an ancestor's store, so the caller must unbox it before anything
    // changes.
    return inherited;
}

void PropertyObject::AttachResourceReference(const PropertyBase& property, const NamedResourceReference& reference,
    const std::type_info& valueType, ValueSource source)
{
    // Refuses an empty name before anything is attached.
    const auto named = ResourceKey<>::FromNamedReference(reference);
    // Keeping the address of valueType is sound because type_info objects from typeid live until
    // the program ends.
    const StyleResourceReference resource { named.key, &valueType, static_cast<std::uint8_t>(named.dynamic ? 1 : 0) };
    ExpressionHandle handle;
    AttachExpression(property, ResourceExpression::Create(resource), source, ValueKind::Resource, {}, handle);
    // Dropping the handle leaves the expression attached.
}

} // namespace Tovalin
