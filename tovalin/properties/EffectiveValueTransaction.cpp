/*
 * Turns writes to a property object into commits that compare old values with new ones and publish
 * the differences. CaptureMutationSource has to run before the store operation, because it reads
 * the old values from the store. CommitEffectiveValueChanges then runs cycles: each computes,
 * validates and prepares the changes, commits the store and applies them, with a rollback on
 * failure, and only then notifies. The index start divides the record list into records already
 * notified and records still waiting, so a write made by a handler becomes work for the next
 * cycle.
 */
#include "tovalin/properties/EffectiveValueTransaction.h"

#include "tovalin/properties/FrameHandle.h"
#include "tovalin/properties/InheritancePropagation.h"
#include "tovalin/properties/PropertyBase.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/SetAndRestore.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr const char* kSourceNotCaptured = "Property mutation source was not captured.";
constexpr const char* kValidationReentered = "Property effective-value validation cannot be re-entered.";

using LocalRecords = Internal::InlineVector<EffectiveValueChangeRecord, 2>;
using DependencyPath = Internal::InlineVector<const PropertyBase*, 4>;

EffectiveValueChangeRecord* FindRecord(LocalRecords& records, const PropertyBase& property) noexcept
{
    for (EffectiveValueChangeRecord& record : records) {
        if (record.property == &property)
            return &record;
    }
    return nullptr;
}

PropertyChangedEventArgs MakeArgs(const EffectiveValueChangeRecord& record, const EffectiveValueSnapshot& next)
{
    PropertyChangedEventArgs args;
    args.property = record.property;
    args.source = record.source;
    args.oldKind = record.before.current.kind;
    args.newKind = next.current.kind;
    args.oldValue = record.before.current.value;
    args.newValue = next.current.value;
    return args;
}

Internal::BaseValueChangedEventArgs::Part MakeBasePart(const EffectiveValue& value)
{
    return { value.value, value.source, value.kind, value.entry, value.overridden };
}

// Dereferences record.after, so ComputeNewSnapshots must have filled it. The coerced values are
// compared: if a coercer caps a property at 10, raising its entry from 12 to 15 compares 10 with
// 10 and reports no change.
bool ValueChanges(const EffectiveValueChangeRecord& record)
{
    return !record.property->AreEqual(record.before.current.value, record.after->current.value);
}

void WalkCoercionDependents(PropertyObject& object, EffectiveValueTransaction& transaction,
    const PropertyBase& property, DependencyPath& path, LocalRecords& local);

} // namespace

// What one commit cycle owns until it has notified.
struct EffectiveValueTransaction::Cycle {
    // Kept in the order of preparation: Apply and Complete run in that order, Cancel in reverse.
    Internal::InlineVector<std::unique_ptr<PropertyObject::PreparedEffectiveValueChange>, 2> prepared;
    PropertyStore::TransactionHandle committedStore; // finished when released
    Internal::InlineVector<ExpressionContext::PublicationHold, 4> holds; // dropped unreleased on rollback
};

namespace {

// Walks the coercion dependents depth first and adds a record with the old value for each one not
// recorded yet. The path holds the chain from the mutated property down to the current one. If A
// leads to B and C, and both lead to D, D is recorded below B; the visit through C finds that
// record and goes no deeper.
void WalkCoercionDependents(PropertyObject& object, EffectiveValueTransaction& transaction,
    const PropertyBase& property, DependencyPath& path, LocalRecords& local)
{
    for (const PropertyBase::CoercionDependent* node = property.CoercionDependents(); node != nullptr; node = node->Next) {
        const PropertyBase& dependent = *node->Dependent;
        if (!dependent.MatchesOwnerRegistration(object, node->OwnerKey))
            continue;
        // Must come before the search for an existing record: everything on the path is recorded
        // too, so the search would find it and the cycle would go unreported.
        if (std::find(path.begin(), path.end(), &dependent) != path.end())
            Detail::ThrowCoercionCycle();
        EffectiveValueChangeRecord* existing = nullptr;
        for (std::size_t i = transaction.start; i < transaction.records.size() && existing == nullptr; ++i) {
            if (transaction.records[i].property == &dependent)
                existing = &transaction.records[i];
        }
        if (existing == nullptr)
            existing = FindRecord(local, dependent);
        if (existing != nullptr) {
            existing->after.reset();
            continue;
        }
        EffectiveValueSnapshot snapshot = object.GetEffectiveValueSnapshot(dependent);
        const ValueSource source = snapshot.current.source;
        local.push_back({ &dependent, source, std::move(snapshot), std::nullopt });
        path.push_back(&dependent);
        WalkCoercionDependents(object, transaction, dependent, path, local);
        path.pop_back();
    }
}

} // namespace

// Skips records before start, so a property that was already notified counts as not recorded. The
// returned pointer is good only until records grows.
EffectiveValueChangeRecord* EffectiveValueTransaction::FindUnnotifiedRecord(const PropertyBase& property) noexcept
{
    for (std::size_t i = start; i < records.size(); ++i) {
        if (records[i].property == &property)
            return &records[i];
    }
    return nullptr;
}

void EffectiveValueTransaction::BeginStoreTransaction(PropertyObject& object)
{
    storeTransaction = PropertyStore::BeginTransaction(object.m_store);
}

void EffectiveValueTransaction::CaptureMutationSource(
    PropertyObject& object, EffectiveValueTransaction& transaction, const PropertyBase& property, ValueSource source)
{
    if (EffectiveValueChangeRecord* record = transaction.FindUnnotifiedRecord(property)) {
        // The old value of the first capture stays: writing 2 and then 3 over a 1 in one
        // transaction ends as a single change from 1 to 3.
        record->after.reset();
    } else {
        // Every property whose coerced value may follow this one is recorded
        // before the store changes, so the commit can compare it.
        LocalRecords local;
        // Gathered in a local list first, so a snapshot or a coercion cycle that throws adds no
        // records to the transaction. The property itself goes in before its dependents, ahead of
        // the walk.
        local.push_back({ &property, source, object.GetEffectiveValueSnapshot(property), std::nullopt });
        if (property.HasCoercionDependents()) {
            DependencyPath path;
            path.push_back(&property);
            WalkCoercionDependents(object, transaction, property, path, local);
        }
        for (EffectiveValueChangeRecord& record : local)
            transaction.records.push_back(std::move(record));
    }
    EffectiveValueChangeRecord* record = transaction.FindUnnotifiedRecord(property);
    if (record == nullptr)
        throw std::logic_error(kSourceNotCaptured);
    record->source = source;
    record->after.reset();
    // One store transaction serves all records of the cycle, so it is begun at most once, as soon
    // as one record needs it.
    if (transaction.HoldsStoreTransaction())
        return;
    // A coercion callback may throw when the commit computes the new value
    // (one that reads a property whose coercion reads it back, say); the store
    // must then be able to return to the values it held.
    for (std::size_t i = transaction.start; i < transaction.records.size(); ++i) {
        const PropertyBase& recorded = *transaction.records[i].property;
        if (object.RequiresPreparedChange(recorded) || recorded.HasCoercerFor(object)) {
            transaction.BeginStoreTransaction(object);
            return;
        }
    }
}

// Failures take two ways out. An exception thrown before a cycle has committed and applied its
// changes leaves at once, after that cycle's rollback. An exception from a completion step or a
// handler is kept in failure while the remaining notifications, further cycles and FinishCommit
// still run, and is rethrown at the end.
void EffectiveValueTransaction::CommitEffectiveValueChanges(PropertyObject& object, EffectiveValueTransaction& transaction)
{
    // Handlers may drop the last reference to a shared-owned object.
    const Internal::ObjectInUseScope inUse(object);
    std::exception_ptr failure;
    {
        Internal::OpenTransactionScope open(object, &transaction);
        while (transaction.RunCycle(object, failure)) { }
        transaction.FinishCommit(object, failure);
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool EffectiveValueTransaction::RunCycle(PropertyObject& object, std::exception_ptr& failure)
{
    Cycle cycle;
    std::size_t end = 0;
    try {
        StartPendingExpressions(cycle);
        // The flag belongs to the thread, not the object, so this also stops the commit of another
        // object that a coercion callback or validation hook sets off.
        if (Internal::CurrentEngineThreadState().validating)
            throw std::logic_error(kValidationReentered);
        // Read after the expressions have started, because their first values may add records that
        // belong to this cycle. Records added later lie beyond end and wait for the next one.
        end = records.size();
        {
            const Internal::SetAndRestore validating(Internal::CurrentEngineThreadState().validating, true);
            ComputeNewSnapshots(object, end);
            ValidateChanges(object, end);
        }
        // Preparation precedes the store commit, so that a hook that throws can still be undone by
        // dropping the store transaction.
        PrepareChanges(object, end, cycle);
        CommitStoreTransaction(object, cycle);
        for (auto& prepared : cycle.prepared)
            prepared->Apply();
    } catch (...) {
        RollBack(cycle);
        throw;
    }

    const std::size_t begin = start;
    // Advanced before any handler runs. If a property went from 1 to 2 and its handler writes 3,
    // the write gets a new record with 2 as its old value, and the next cycle reports 2 to 3.
    start = end;
    {
        // Detaches the expressions the committed store transaction removed.
        PropertyStore::TransactionHandle finished = std::move(cycle.committedStore);
    }
    // The changes are committed by now and can't be rolled back, so from here on an exception is
    // collected and the remaining steps still run.
    for (auto& prepared : cycle.prepared) {
        Internal::CollectFirstException(failure, [&] { prepared->Complete(); });
    }
    for (std::size_t i = begin; i < end; ++i) {
        // A copy: handlers append records, which may move the list.
        const EffectiveValueChangeRecord record = records[i];
        Internal::CollectFirstException(failure, [&] { NotifyEffectiveValueChange(object, record); });
    }
    ReleaseHolds(cycle, failure);
    return HasWorkLeft();
}

bool EffectiveValueTransaction::HasWorkLeft() const noexcept
{
    // An open store transaction counts as work even without new records, since
    // CommitStoreTransaction runs inside a cycle.
    return records.size() != start || !pendingHolds.empty() || HoldsStoreTransaction();
}

void EffectiveValueTransaction::CommitReplacedLocalConstant(PropertyObject& object, const PropertyBase& property,
    std::uint64_t entryId, ValueBox oldValue, ValueBox newValue)
{
    const Internal::ObjectInUseScope inUse(object);
    EffectiveValueTransaction transaction;
    // Recorded as already notified: only its property is read again, when
    // released frames are removed at the end of the commit.
    transaction.records.push_back({ &property, ValueSource::Local, {}, std::nullopt });
    // With one record and start at 1, HasWorkLeft answers false until a handler adds a record, a
    // hold or a store transaction, so the loop below often has nothing to run.
    transaction.start = 1;
    std::exception_ptr failure;
    {
        Internal::OpenTransactionScope open(object, &transaction);
        if (object.m_engineSignals) {
            try {
                // Comes before the property-changed publication, as in NotifyEffectiveValueChange.
                // Both values must still be whole here, because they are moved into args further
                // down.
                object.m_engineSignals->baseValueChanged.Emit({ &property,
                    { oldValue, ValueSource::Local, ValueKind::Constant, entryId, false },
                    { newValue, ValueSource::Local, ValueKind::Constant, entryId, false } });
            } catch (...) {
                Internal::KeepFirstException(failure);
            }
        }
        try {
            PropertyChangedEventArgs args;
            args.property = &property;
            args.source = ValueSource::Local;
            args.oldKind = ValueKind::Constant;
            args.newKind = ValueKind::Constant;
            args.oldValue = std::move(oldValue);
            args.newValue = std::move(newValue);
            // The old value is taken from args, since oldValue has been moved from. It serves as
            // the value to propagate too.
            PublishWhileInUse(object, args, args.oldValue, ValueKind::Constant);
        } catch (...) {
            Internal::KeepFirstException(failure);
        }
        for (bool more = transaction.HasWorkLeft(); more;)
            more = transaction.RunCycle(object, failure);
        transaction.FinishCommit(object, failure);
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Publishes the first values of the expressions attached in this transaction
// into it; the holds then keep later publications back until the cycle has
// notified.
void EffectiveValueTransaction::StartPendingExpressions(Cycle& cycle)
{
    // Repeats because a flush may attach further expressions, whose holds land in pendingHolds
    // again. If the first round moved two holds and their flush added one, the second round starts
    // with first = 2 and flushes only the new hold.
    while (!pendingHolds.empty()) {
        const std::size_t first = cycle.holds.size();
        Internal::InlineVector<ExpressionContext::PublicationHold, 4> moved = std::move(pendingHolds);
        pendingHolds.clear();
        for (ExpressionContext::PublicationHold& hold : moved) {
            hold.Suspend();
            cycle.holds.push_back(std::move(hold));
        }
        for (std::size_t i = first; i < cycle.holds.size(); ++i)
            cycle.holds[i].Flush();
    }
    for (ExpressionContext::PublicationHold& hold : cycle.holds)
        hold.Resume();
}

void EffectiveValueTransaction::ReleaseHolds(Cycle& cycle, std::exception_ptr& failure)
{
    for (ExpressionContext::PublicationHold& hold : cycle.holds) {
        Internal::CollectFirstException(failure, [&] { hold.Release(); });
    }
}

void EffectiveValueTransaction::ComputeNewSnapshots(PropertyObject& object, std::size_t end)
{
    for (std::size_t i = start; i < end; ++i) {
        EffectiveValueChangeRecord& record = records[i];
        // By now the store has been changed, so the snapshot call that gave the old value at
        // capture gives the new one.
        if (!record.after)
            record.after = object.GetEffectiveValueSnapshot(*record.property);
    }
}

void EffectiveValueTransaction::ValidateChanges(PropertyObject& object, std::size_t end)
{
    for (std::size_t i = start; i < end; ++i) {
        const EffectiveValueChangeRecord& record = records[i];
        if (object.RequiresPreparedChange(*record.property) && ValueChanges(record))
            object.ValidatePropertyChange(MakeArgs(record, *record.after));
    }
}

void EffectiveValueTransaction::PrepareChanges(PropertyObject& object, std::size_t end, Cycle& cycle)
{
    const Internal::SetAndRestore preparing(Internal::CurrentEngineThreadState().preparing, &object);
    for (std::size_t i = start; i < end; ++i) {
        const EffectiveValueChangeRecord& record = records[i];
        if (!object.RequiresPreparedChange(*record.property) || !ValueChanges(record))
            continue;
        auto prepared = object.PrepareEffectiveValueChange(MakeArgs(record, *record.after));
        // A null result means the object has nothing to apply for this change.
        if (prepared)
            cycle.prepared.push_back(std::move(prepared));
    }
}

void EffectiveValueTransaction::CommitStoreTransaction(PropertyObject& object, Cycle& cycle)
{
    if (!HoldsStoreTransaction())
        return;
    PropertyStore::CommitTransaction(object.m_store, storeTransaction);
    // Moving the handle out leaves the transaction without one, so a handler's write can begin a
    // new store transaction.
    cycle.committedStore = std::move(storeTransaction);
    for (auto& plan : pendingBatchDetaches) {
        plan->ClearStoreFields();
        plan->detaching = false;
    }
    pendingBatchDetaches.clear();
}

// Cancels the prepared changes last to first. Each Cancel has its own catch, so one that throws
// neither stops the others nor escapes this noexcept function.
void EffectiveValueTransaction::RollBack(Cycle& cycle) noexcept
{
    for (std::size_t i = cycle.prepared.size(); i > 0; --i) {
        try {
            cycle.prepared[i - 1]->Cancel();
        } catch (...) {
            // The original failure is the one reported.
        }
    }
    {
        // An uncommitted store transaction rolls back when its handle goes;
        // after the store commit the store keeps what was committed.
        PropertyStore::TransactionHandle discarded = std::move(storeTransaction);
    }
    // Has to follow the release of the store handle, because what happens to a frame's handle
    // depends on whether the rollback restored the frame.
    SettlePendingBatchDetaches();
}

void EffectiveValueTransaction::SettlePendingBatchDetaches() noexcept
{
    // A frame that the rollback restored stays attached to its handle.
    for (auto& plan : pendingBatchDetaches) {
        FrameHandle::SettlePlan(*plan);
        plan->detaching = false;
    }
    pendingBatchDetaches.clear();
}

// Ends the commit by emptying the record list and removing frames that were released while it ran.
// The distinct properties are copied out first, because the removal needs them after the records
// are gone. If collecting them throws, only the removal is skipped.
void EffectiveValueTransaction::FinishCommit(PropertyObject& object, std::exception_ptr& failure)
{
    Internal::InlineVector<const PropertyBase*, 4> properties;
    bool removeReleasedFrames = false;
    try {
        if (PropertyStore::HasPendingFrameDetaches(object.m_store)) {
            for (const EffectiveValueChangeRecord& record : records) {
                if (std::find(properties.begin(), properties.end(), record.property) == properties.end())
                    properties.push_back(record.property);
            }
            removeReleasedFrames = true;
        }
    } catch (...) {
        removeReleasedFrames = false;
    }
    records.clear();
    start = 0;
    if (!removeReleasedFrames)
        return;
    try {
        std::exception_ptr removal;
        object.RemoveReleasedFrames({ properties.data(), properties.size() }, removal);
        // An earlier failure from a hook or handler takes precedence over one from the removal.
        if (removal && !failure)
            failure = removal;
    } catch (...) {
        // The frames stay released; the next commit that touches them retries.
    }
}

bool EffectiveValueTransaction::NotifyEffectiveValueChange(PropertyObject& object, const EffectiveValueChangeRecord& record)
{
    const Internal::ObjectInUseScope inUse(object);
    const PropertyBase& property = *record.property;
    const EffectiveValueSnapshot next = record.after ? *record.after : object.GetEffectiveValueSnapshot(property);
    const bool changed = !property.AreEqual(record.before.current.value, next.current.value);
    // Tested apart from the shown value: if an animation shows 5 while the value beneath it goes
    // from 1 to 2, only the base signal fires.
    const bool baseChanged = !property.AreEqual(record.before.base.value, next.base.value);
    std::exception_ptr failure;
    if (baseChanged && object.m_engineSignals) {
        Internal::CollectFirstException(failure, [&] {
            object.m_engineSignals->baseValueChanged.Emit(
                { &property, MakeBasePart(record.before.base), MakeBasePart(next.base) });
        });
    }
    if (changed) {
        Internal::CollectFirstException(failure, [&] {
            // The inheritance pass gets the old value uncoerced, while the event arguments carry
            // the coerced values.
            PublishWhileInUse(
                object, MakeArgs(record, next), record.before.current.uncoercedValue, record.before.current.kind);
        });
    }
    if (failure)
        std::rethrow_exception(failure);
    return changed;
}

void EffectiveValueTransaction::PublishPropertyChanged(PropertyObject& object, const PropertyChangedEventArgs& args,
    const ValueBox& valueToPropagate, ValueKind kindToPropagate)
{
    const Internal::ObjectInUseScope inUse(object);
    PublishWhileInUse(object, args, valueToPropagate, kindToPropagate);
}

void EffectiveValueTransaction::PublishWhileInUse(PropertyObject& object, const PropertyChangedEventArgs& args,
    const ValueBox& valueToPropagate, ValueKind kindToPropagate)
{
    // Runs outside the collecting wrapper: if it throws, neither the signal nor the propagation
    // follows. An exception from the signal, by contrast, still lets the inherited values
    // propagate.
    object.OnPropertyChanged(args);
    std::exception_ptr failure;
    if (object.m_propertyChanged) {
        Internal::CollectFirstException(failure, [&] { object.m_propertyChanged->Emit(args); });
    }
    if (args.property->IsInheritable()) {
        Internal::CollectFirstException(failure, [&] {
            InheritancePropagation::PropagateInheritedChange(object, *args.property, valueToPropagate, kindToPropagate);
        });
    }
    if (failure)
        std::rethrow_exception(failure);
}

namespace Internal {

EngineThreadState& CurrentEngineThreadState() noexcept
{
    thread_local EngineThreadState state;
    return state;
}

// The lock gives null for an object without shared ownership; the call depth is then the only
// trace of the engine's use.
ObjectInUseScope::ObjectInUseScope(PropertyObject& object)
    : m_keepAlive(object.WeakSelf().lock())
    , m_object(object)
{
    ++m_object.m_engineCallDepth;
}

// The body runs before m_keepAlive is released, so the count is lowered while the reference still
// holds the object.
ObjectInUseScope::~ObjectInUseScope() { --m_object.m_engineCallDepth; }

EngineMutation::EngineMutation(PropertyObject& object)
    : m_object(object)
    , m_inUse(object)
    , m_transaction(object.m_openTransaction != nullptr ? object.m_openTransaction : &m_local)
{
}

void EngineMutation::Capture(const PropertyBase& property, ValueSource source)
{
    EffectiveValueTransaction::CaptureMutationSource(m_object, *m_transaction, property, source);
}

void EngineMutation::CommitIfLocal(bool changed)
{
    // A mutation that joined an open transaction leaves the commit to that transaction's owner. A
    // local one that reports no change is dropped along with its records, and nothing is
    // published.
    if (changed && IsLocal())
        EffectiveValueTransaction::CommitEffectiveValueChanges(m_object, m_local);
}

OpenTransactionScope::OpenTransactionScope(PropertyObject& object, EffectiveValueTransaction* transaction) noexcept
    : m_open(object.m_openTransaction, transaction)
{
}

} // namespace Internal

} // namespace Tovalin
