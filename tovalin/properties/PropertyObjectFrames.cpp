// The value-frame operations of PropertyObject: attach, batch detach,
// managed updates and the removal of released frames.
#include "tovalin/properties/PropertyObject.h"

#include "tovalin/properties/EffectiveValueTransaction.h"
#include "tovalin/properties/FrameHandle.h"
#include "tovalin/properties/PropertyBase.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr const char* kFrameAttachIntoAttachedHandle = "AttachEngineFrame requires an empty output handle.";
constexpr const char* kDeclarationWithoutProperty = "A frame declaration requires a property.";
constexpr const char* kReadOnlyInFrame = "Read-only properties cannot be written by a value frame.";
constexpr const char* kDuplicateInFrame = "A value frame cannot declare the same property more than once.";
constexpr const char* kForeignBatchHandle = "A frame batch can contain handles from only its target PropertyObject.";
constexpr const char* kRepeatedBatchHandle = "A frame batch cannot contain the same handle more than once.";
constexpr const char* kUpdateWithoutHandle = "A managed frame update requires a frame handle.";
constexpr const char* kForeignUpdate = "A managed frame update belongs to a different PropertyObject.";
constexpr const char* kUpdateWhileDetaching = "A frame cannot be updated while it is being detached.";
constexpr const char* kUpdateIndexOutOfRange = "A managed frame update entry index is out of range.";
constexpr const char* kUpdateSameEntryTwice = "A managed frame batch cannot update the same entry twice.";

using PlanList = Internal::InlineVector<std::shared_ptr<PropertyObject::FrameDetachPlan>, 4>;

template <class List, class Value>
bool Contains(const List& list, const Value& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A plan matches by the address of the owner pointer that its store's Lifetime carries, not by
// what the store contains. An expired Lifetime, or one whose Owner was set to null when the store
// was destroyed, matches no object.
bool BelongsToStore(const PropertyObject::FrameDetachPlan& plan, const PropertyStore::OwnerPointer& store)
{
    const std::shared_ptr<PropertyStore::Lifetime> lifetime = plan.storeLifetime.lock();
    return lifetime && lifetime->Owner == &store;
}

// Takes a count so that a half-marked batch can be undone: the first count plans lose their mark,
// and a mark set by another detach stays.
void UnmarkDetaching(const PlanList& plans, std::size_t count) noexcept
{
    for (std::size_t i = 0; i < count; ++i)
        plans[i]->detaching = false;
}

} // namespace

// ---- Attach ----

void PropertyObject::AttachEngineFrame(ValueFrame& frame, FrameHandle& handle)
{
    // The frame is consumed: its values are validated in place and then moved into the store, so
    // the caller must not rely on its contents afterwards, even after a throw.
    EnsureMutationAllowed();
    if (handle.IsAttached())
        throw std::logic_error(kFrameAttachIntoAttachedHandle);
    if (frame.empty())
        return;

    Internal::EngineMutation mutation(*this);
    Internal::InlineVector<DeclaredProperty, 2> declared;
    Internal::InlineVector<FrameExpression, 2> expressions;
    // Every declaration passes its tests before the store changes.
    for (FrameDeclaration& declaration : frame) {
        if (declaration.property == nullptr)
            throw std::invalid_argument(kDeclarationWithoutProperty);
        const PropertyBase& property = *declaration.property;
        EnsurePropertyApplicable(property);
        if (property.IsReadOnly())
            throw std::invalid_argument(kReadOnlyInFrame);
        // Properties are compared without their source, so one frame cannot declare a property
        // twice even under two different sources.
        for (const DeclaredProperty& earlier : declared) {
            if (earlier.property == &property)
                throw std::invalid_argument(kDuplicateInFrame);
        }
        // An empty value passes unvalidated, since an expression declaration has none and a
        // managed slot may start empty.
        if (!declaration.value.IsEmpty())
            declaration.value = ValidateValue(property, std::move(declaration.value));
        // The kind is settled before the expression list copies it, so the store entry and the
        // started expression carry the same kind.
        if (declaration.kind == ValueKind::Default)
            declaration.kind = DefaultValueKind(declaration.source);
        declared.push_back({ &property, declaration.source });
        // The index is the declaration's place in the frame: the third declaration finds three
        // items in declared and records 2. The expression is copied here because the frame is
        // moved away before the expressions are started.
        if (declaration.expression)
            expressions.push_back({ declared.size() - 1, &property, declaration.source, declaration.kind, declaration.expression });
        mutation.Capture(property, declaration.source);
    }

    EffectiveValueTransaction& transaction = mutation.Transaction();
    // PropertyStore::AttachFrame throws outside a store transaction, so one is begun unless a
    // joined transaction already holds it.
    if (!transaction.HoldsStoreTransaction())
        transaction.BeginStoreTransaction(*this);
    // The plan keeps what a later detach needs: the way back to this object and the property and
    // source pairs to capture. AttachFrame adds the frame id and the entry ids, in the same order
    // as declared.
    auto plan = std::make_shared<FrameDetachPlan>();
    plan->expressionTarget = EnsureExpressionTargetState();
    plan->declared = declared;
    mutation.WithOpenTransaction(
        [&] { return PropertyStore::AttachFrame(m_store, std::move(frame), plan, &DetachFrameThroughPlan); });
    handle.Adopt(plan);
    StartFrameExpressions(mutation, handle, { expressions.data(), expressions.size() });

    try {
        // If the frame is still in the store after a failed commit, the handle keeps its plan, so
        // the frame can still be detached through it.
        mutation.CommitIfLocal(true);
    } catch (...) {
        // A commit that rolled the frame back leaves the handle empty.
        if (!PropertyStore::HasFrame(m_store, plan->frameId)) {
            plan->ClearStoreFields();
            handle.m_plan.reset();
        }
        throw;
    }
}

void PropertyObject::AttachEngineFrameByValue(ValueFrame frame, FrameHandle& handle)
{
    AttachEngineFrame(frame, handle);
}

// ---- Immediate removal ----

void PropertyObject::DetachFrameThroughPlan(PropertyStore::FramePlan& storePlan)
{
    // The cast holds because AttachEngineFrame hands the store this function together with a plan
    // of that type.
    auto& plan = static_cast<FrameDetachPlan&>(storePlan);
    // A handle may outlive its owner; then there is nothing to remove.
    PropertyObject* owner = ExpressionTargetState::TryGetTarget(plan.expressionTarget);
    if (owner == nullptr)
        return;
    // The pairs are copied so that the span stays valid even if the plan's fields are cleared
    // while the detach runs.
    const Internal::InlineVector<DeclaredProperty, 2> declared = plan.declared;
    owner->DetachFrame(plan.frameId, { declared.data(), declared.size() });
}

void PropertyObject::DetachFrame(std::uint64_t frameId, std::span<const DeclaredProperty> declared)
{
    VerifyOwnerThread(m_ownerThreadId);
    EnsureMutationAllowed();
    Internal::EngineMutation mutation(*this);
    // The pairs are captured while the frame's entries are still in place, before the store
    // changes.
    for (const DeclaredProperty& pair : declared)
        mutation.Capture(*pair.property, pair.source);
    if (!mutation.Transaction().HoldsStoreTransaction())
        mutation.Transaction().BeginStoreTransaction(*this);
    const bool removed = mutation.WithOpenTransaction([&] { return PropertyStore::RemoveFrameEntries(m_store, frameId); });
    mutation.CommitIfLocal(removed);
}

void PropertyObject::DetachFrameBatch(std::span<FrameHandle* const> handles)
{
    VerifyOwnerThread(m_ownerThreadId);
    EnsureMutationAllowed();

    // Copies of the shared plans keep them alive even if a handle lets go of its plan during the
    // detach.
    PlanList plans;
    for (FrameHandle* handle : handles) {
        if (handle == nullptr || !handle->IsAttached())
            continue;
        const std::shared_ptr<FrameDetachPlan>& plan = handle->m_plan;
        if (!BelongsToStore(*plan, m_store))
            throw std::invalid_argument(kForeignBatchHandle);
        if (Contains(plans, plan))
            throw std::invalid_argument(kRepeatedBatchHandle);
        plans.push_back(plan);
    }
    if (plans.empty())
        return;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // With three plans and the third already marked, i is 2: the first two are unmarked and
        // the third keeps the mark that belongs to the other detach.
        if (plans[i]->detaching) {
            UnmarkDetaching(plans, i);
            return;
        }
        plans[i]->detaching = true;
    }

    // Joined: the owner of the open transaction clears the plans when it commits.
    if (m_openTransaction != nullptr) {
        EffectiveValueTransaction& transaction = *m_openTransaction;
        try {
            for (const auto& plan : plans)
                transaction.pendingBatchDetaches.push_back(plan);
        } catch (...) {
            UnmarkDetaching(plans, plans.size());
            throw;
        }
        if (!transaction.HoldsStoreTransaction())
            transaction.BeginStoreTransaction(*this);
        // Each detachFunction call leads back to DetachFrame, which joins the open transaction, so
        // no commit falls between two frames of the batch.
        for (const auto& plan : plans)
            plan->detachFunction(*plan);
        return;
    }

    // The plans join the local transaction too, so that its commit clears
    // them, or settles them when it rolls back.
    EffectiveValueTransaction local;
    local.BeginStoreTransaction(*this);
    try {
        // While this scope is open, DetachFrame finds local as the open transaction and joins it.
        // The scope ends before the commit below and before the catch block runs.
        Internal::OpenTransactionScope open(*this, &local);
        for (const auto& plan : plans)
            local.pendingBatchDetaches.push_back(plan);
        for (const auto& plan : plans)
            plan->detachFunction(*plan);
    } catch (...) {
        {
            // Moving the handle into a block that ends here rolls the store back at once.
            // SettlePlan must see the restored store, not one with some of the frames removed.
            PropertyStore::TransactionHandle discarded = std::move(local.storeTransaction);
        }
        for (const auto& plan : plans)
            FrameHandle::SettlePlan(*plan);
        UnmarkDetaching(plans, plans.size());
        local.pendingBatchDetaches.clear();
        throw;
    }
    EffectiveValueTransaction::CommitEffectiveValueChanges(*this, local);
}

// ---- Managed updates ----

void PropertyObject::UpdateManagedFrames(std::span<const ManagedFrameUpdate> updates)
{
    VerifyOwnerThread(m_ownerThreadId);
    EnsureMutationAllowed();
    if (updates.empty())
        return;

    // A snapshot of the plan's ids, taken because validation comes between the checks and the
    // write. The live flag tells whether the frame was still in the store when its turn for
    // validation came.
    struct PendingUpdate {
        std::shared_ptr<FrameDetachPlan> plan;
        std::uint64_t index = 0;
        DeclaredProperty declared;
        std::uint64_t frameId = 0;
        std::uint64_t entryId = 0;
        ValueBox value;
        bool live = false;
    };
    Internal::InlineVector<PendingUpdate, 4> pending;
    for (const ManagedFrameUpdate& update : updates) {
        if (update.handle == nullptr)
            throw std::invalid_argument(kUpdateWithoutHandle);
        if (!update.handle->IsAttached())
            continue;
        const std::shared_ptr<FrameDetachPlan>& plan = update.handle->m_plan;
        if (!BelongsToStore(*plan, m_store))
            throw std::invalid_argument(kForeignUpdate);
        if (plan->detaching)
            throw std::logic_error(kUpdateWhileDetaching);
        // Both lists are indexed with this number below, so it must fit both. For a frame of two
        // entries 0 and 1 pass and 2 throws. Testing before the cast also keeps a large 64-bit
        // index from being cut down to a valid one.
        if (update.entryIndex >= plan->entries.size() || update.entryIndex >= plan->declared.size())
            throw std::out_of_range(kUpdateIndexOutOfRange);
        for (const PendingUpdate& earlier : pending) {
            if (earlier.plan == plan && earlier.index == update.entryIndex)
                throw std::invalid_argument(kUpdateSameEntryTwice);
        }
        const auto index = static_cast<std::size_t>(update.entryIndex);
        pending.push_back({ plan, update.entryIndex, plan->declared[index], plan->frameId, plan->entries[index],
            update.value, false });
    }

    // A released frame is passed over; an empty value clears the slot.
    for (PendingUpdate& update : pending) {
        // Tested for each update just before its own validation, after the earlier ones were
        // validated. A plan whose frameId differs from the snapshot, or a frame gone from the
        // store, turns the update into a no-op instead of an error.
        update.live = update.plan->frameId == update.frameId && PropertyStore::HasFrame(m_store, update.frameId);
        if (update.live && !update.value.IsEmpty())
            update.value = ValidateValue(*update.declared.property, std::move(update.value));
    }

    Internal::EngineMutation mutation(*this);
    bool anyCaptured = false;
    for (const PendingUpdate& update : pending) {
        if (!update.live)
            continue;
        mutation.Capture(*update.declared.property, update.declared.source);
        anyCaptured = true;
    }
    if (!anyCaptured)
        return;
    if (!mutation.Transaction().HoldsStoreTransaction())
        mutation.Transaction().BeginStoreTransaction(*this);
    const bool changed = mutation.WithOpenTransaction([&] {
        bool any = false;
        for (PendingUpdate& update : pending) {
            if (update.live) {
                // The |= operator makes the call for each live update, so a change found early
                // does not skip the later writes as || would.
                any |= PropertyStore::UpdateManagedFrameSlot(
                    m_store, *update.declared.property, update.frameId, update.entryId, std::move(update.value));
            }
        }
        return any;
    });
    mutation.CommitIfLocal(changed);
}

// ---- Removal of released frames ----

void PropertyObject::RemoveReleasedFrames(
    std::span<const PropertyBase* const> changedProperties, std::exception_ptr& failure)
{
    if (!m_store)
        return;
    // A copy, because the search adds the other properties of each frame it finds.
    Internal::InlineVector<const PropertyBase*, 4> properties;
    for (const PropertyBase* property : changedProperties)
        properties.push_back(property);
    Internal::InlineVector<std::uint64_t, 4> frames;

    // Released frames that share a property with a found frame go too.
    for (bool foundNew = true; foundNew;) {
        // Example: P has changed, released frame 1 holds P and Q, released frame 2 holds Q and R,
        // and Q's slot comes before P's. Pass one finds frame 1 and adds Q, pass two finds frame 2
        // and adds R, pass three finds nothing and ends the search.
        foundNew = false;
        for (const PropertyStore::Slot& slot : m_store->Slots()) {
            if (!Contains(properties, slot.Property))
                continue;
            for (const PropertyStore::Entry& entry : slot.GetEntries()) {
                if (!entry.DetachPending || Contains(frames, entry.FrameId))
                    continue;
                frames.push_back(entry.FrameId);
                foundNew = true;
                for (const PropertyStore::Slot& other : m_store->Slots()) {
                    for (const PropertyStore::Entry& otherEntry : other.GetEntries()) {
                        if (otherEntry.FrameId == entry.FrameId && otherEntry.DetachPending
                            && !Contains(properties, other.Property))
                            properties.push_back(other.Property);
                    }
                }
            }
        }
    }
    if (frames.empty())
        return;

    try {
        // Collected before the removal, since afterwards no entries are left to tell which
        // properties and sources the frames covered.
        Internal::InlineVector<DeclaredProperty, 4> touched;
        for (const PropertyStore::Slot& slot : m_store->Slots()) {
            for (const PropertyStore::Entry& entry : slot.GetEntries()) {
                if (Contains(frames, entry.FrameId))
                    touched.push_back({ slot.Property, entry.Source });
            }
        }
        EffectiveValueTransaction local;
        for (const DeclaredProperty& pair : touched)
            EffectiveValueTransaction::CaptureMutationSource(*this, local, *pair.property, pair.source);
        if (!local.HoldsStoreTransaction())
            local.BeginStoreTransaction(*this);
        {
            Internal::OpenTransactionScope open(*this, &local);
            for (std::uint64_t frameId : frames)
                PropertyStore::RemoveFrameEntries(m_store, frameId);
        }
        EffectiveValueTransaction::CommitEffectiveValueChanges(*this, local);
    } catch (...) {
        // Reported only when the frames are gone despite the failure.
        const bool anyLeft =
            std::any_of(frames.begin(), frames.end(), [&](std::uint64_t id) { return PropertyStore::HasFrame(m_store, id); });
        // If a frame is left, the exception is swallowed and failure stays as the caller passed
        // it. The restored entries still carry their DetachPending mark, so a later call can pick
        // the frame up again.
        if (!anyLeft)
            failure = std::current_exception();
    }
}

} // namespace Tovalin
