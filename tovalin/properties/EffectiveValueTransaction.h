#pragma once

#include "tovalin/properties/EffectiveValue.h"
#include "tovalin/properties/ExpressionContext.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/properties/PropertyStore.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/SetAndRestore.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>

namespace Tovalin {

class PropertyBase;
class InheritancePropagation;

// One property that a transaction may change: its value at capture, and the
// new value once the commit has computed it.
struct EffectiveValueChangeRecord {
    const PropertyBase* property = nullptr;
    ValueSource source = ValueSource::Default; // of the latest mutation
    EffectiveValueSnapshot before;
    std::optional<EffectiveValueSnapshot> after; // cleared whenever the property is mutated again
};

// Records the old values of every property a mutation may change; the
// outermost operation commits: hooks, store commit, then notification per
// property. Handlers that write the object again join the same transaction,
// whose commit loops until nothing new has been recorded.
class EffectiveValueTransaction {
public:
    EffectiveValueTransaction() = default;
    EffectiveValueTransaction(const EffectiveValueTransaction&) = delete;
    EffectiveValueTransaction& operator=(const EffectiveValueTransaction&) = delete;

    // Records the property before a store operation (and, through coercion
    // dependencies, every property whose coerced value may follow it).
    static void CaptureMutationSource(PropertyObject& object, EffectiveValueTransaction& transaction,
        const PropertyBase& property, ValueSource source);
    static void CommitEffectiveValueChanges(PropertyObject& object, EffectiveValueTransaction& transaction);
    // Commits a plain Local value that was replaced in place, outside any
    // transaction, by a different value: the change is published as a commit
    // of that one record would, and handlers' writes join the transaction.
    static void CommitReplacedLocalConstant(PropertyObject& object, const PropertyBase& property, std::uint64_t entryId,
        ValueBox oldValue, ValueBox newValue);
    // Notifies one record; answers whether the shown value changed.
    static bool NotifyEffectiveValueChange(PropertyObject& object, const EffectiveValueChangeRecord& record);
    // OnPropertyChanged, the property-changed signal, then inherited values.
    static void PublishPropertyChanged(PropertyObject& object, const PropertyChangedEventArgs& args,
        const ValueBox& valueToPropagate, ValueKind kindToPropagate);

    bool HoldsStoreTransaction() const noexcept { return storeTransaction.HoldsTransaction(); }
    void BeginStoreTransaction(PropertyObject& object);

    Internal::InlineVector<EffectiveValueChangeRecord, 4> records;
    // Holds of expressions attached in this transaction that have not been
    // started yet; the commit flushes and then releases them.
    Internal::InlineVector<ExpressionContext::PublicationHold, 4> pendingHolds;
    PropertyStore::TransactionHandle storeTransaction;
    Internal::InlineVector<std::shared_ptr<PropertyObject::FrameDetachPlan>, 2> pendingBatchDetaches;
    std::size_t start = 0; // first record not yet notified

private:
    struct Cycle;

    EffectiveValueChangeRecord* FindUnnotifiedRecord(const PropertyBase& property) noexcept;
    bool RunCycle(PropertyObject& object, std::exception_ptr& failure);
    // PublishPropertyChanged for a caller that already holds the object in use.
    static void PublishWhileInUse(PropertyObject& object, const PropertyChangedEventArgs& args,
        const ValueBox& valueToPropagate, ValueKind kindToPropagate);
    bool HasWorkLeft() const noexcept;
    void StartPendingExpressions(Cycle& cycle);
    static void ReleaseHolds(Cycle& cycle, std::exception_ptr& failure);
    void ComputeNewSnapshots(PropertyObject& object, std::size_t end);
    void ValidateChanges(PropertyObject& object, std::size_t end);
    void PrepareChanges(PropertyObject& object, std::size_t end, Cycle& cycle);
    void CommitStoreTransaction(PropertyObject& object, Cycle& cycle);
    void RollBack(Cycle& cycle) noexcept;
    void SettlePendingBatchDetaches() noexcept;
    void FinishCommit(PropertyObject& object, std::exception_ptr& failure);
};

namespace Internal {

// Per-thread state of the engine: a commit on one thread never affects the
// mutation checks of another.
struct EngineThreadState {
    bool validating = false;
    const PropertyObject* preparing = nullptr;
    InheritancePropagation* currentPropagation = nullptr;
};

EngineThreadState& CurrentEngineThreadState() noexcept;

// Held wherever the engine calls out of an object and touches it afterwards.
// It keeps an object under shared ownership alive; it counts on any other
// object, whose destructor can then tell that one of its own callbacks
// destroyed it.
class ObjectInUseScope {
public:
    explicit ObjectInUseScope(PropertyObject& object);
    ObjectInUseScope(const ObjectInUseScope&) = delete;
    ObjectInUseScope& operator=(const ObjectInUseScope&) = delete;
    ~ObjectInUseScope();

private:
    std::shared_ptr<PropertyObject> m_keepAlive;
    PropertyObject& m_object;
};

// Runs one mutation of an object: joins the object's open transaction or
// makes a local one, keeps the transaction open on the object while the store
// is changed, and commits a local transaction that reported a change.
class EngineMutation {
public:
    explicit EngineMutation(PropertyObject& object);
    EngineMutation(const EngineMutation&) = delete;
    EngineMutation& operator=(const EngineMutation&) = delete;

    EffectiveValueTransaction& Transaction() noexcept { return *m_transaction; }
    bool IsLocal() const noexcept { return m_transaction == &m_local; }
    void Capture(const PropertyBase& property, ValueSource source);

    // Runs the store operation with the transaction open on the object; the
    // previous open transaction is restored also when it throws.
    template <class Operation>
    auto WithOpenTransaction(Operation operation);

    void CommitIfLocal(bool changed);

private:
    PropertyObject& m_object;
    ObjectInUseScope m_inUse; // outlives the local transaction, whose store handle may roll back
    EffectiveValueTransaction m_local;
    EffectiveValueTransaction* m_transaction;
};

// Makes a transaction the object's open transaction for the life of the scope.
class OpenTransactionScope {
public:
    OpenTransactionScope(PropertyObject& object, EffectiveValueTransaction* transaction) noexcept;

private:
    SetAndRestore<EffectiveValueTransaction*> m_open;
};

template <class Operation>
auto EngineMutation::WithOpenTransaction(Operation operation)
{
    OpenTransactionScope open(m_object, m_transaction);
    return operation();
}

} // namespace Internal

} // namespace Tovalin
