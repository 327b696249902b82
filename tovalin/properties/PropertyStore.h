#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tovalin/properties/PropertyId.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/runtime/InlineVector.h"

namespace Tovalin {

class PropertyBase;
class IValueExpression;
struct FrameDeclaration;

// Declarations that a style, control theme or template attaches as one group.
using ValueFrame = Internal::InlineVector<FrameDeclaration, 2>;

// The per-object store of every value that some source contributed to a
// property. It decides only which stored entry wins; defaults, inheritance,
// coercion, validation and notification belong to the effective-value engine.
//
// Every operation takes the owner's store pointer by reference: the store is
// created by the first operation that needs a slot and destroyed with its owner.
// Reads accept a null store and then find nothing. Owner thread only.
class PropertyStore {
public:
    using OwnerPointer = std::unique_ptr<PropertyStore>;

    static constexpr std::uint32_t NoIndex = 0xFFFFFFFF;

    // Orders entries of one source: lower Tier first, then higher Rank,
    // Weight, Order and Index. Only the callers give the fields a meaning.
    struct PrecedenceKey {
        std::uint32_t Tier = 0;
        std::uint32_t Rank = 0;
        std::uint64_t Order = 0;
        std::uint32_t Index = 0;
        std::uint32_t Weight = 0;

        friend bool operator==(const PrecedenceKey&, const PrecedenceKey&) = default;
    };

    struct Entry {
        std::uint64_t Id = 0; // never 0 for a live entry, never reused
        std::uint64_t FrameId = 0; // 0 for direct values and attached expressions
        ValueSource Source {};
        ValueKind Kind {};
        bool Staged = false; // an attached expression waiting for its commit
        bool DetachPending = false; // the entry's frame has been released
        bool ManagedSlot = false; // may be updated in place by the engine
        PrecedenceKey Key;
        std::uint64_t Sequence = 0;
        ValueBox Value;
        std::shared_ptr<IValueExpression> Expression;

        // Entries that are staged or hold no value take no part in precedence.
        bool IsCandidate() const noexcept { return !Staged && !Value.IsEmpty(); }
    };

    // A value laid over one entry (or, with OwnerEntryId 0, over the default
    // or inherited value); present exactly when Value is non-empty.
    struct CurrentValue {
        std::uint64_t OwnerEntryId = 0;
        ValueSource Source {};
        ValueKind Kind {};
        ValueBox Value;
    };

    // One property's entries. A slot starts single (one inline entry, absent
    // while its Id is 0) and becomes a list at its second entry or first
    // current value; it never turns back.
    struct Slot {
        const PropertyBase* Property = nullptr;
        PropertyId Id = 0; // the property's, kept here so that lookups need not reach the descriptor
        bool Single = true;
        Entry Inline;
        Internal::InlineVector<Entry, 0> Entries;
        CurrentValue Current;
        std::uint32_t EffectiveIndex = NoIndex;
        std::uint32_t BaseIndex = NoIndex;

        // The live entries in list order, whichever representation holds them.
        std::span<Entry> GetEntries() noexcept;
        std::span<const Entry> GetEntries() const noexcept;
        bool HasCurrentValue() const noexcept { return !Single && !Current.Value.IsEmpty(); }
        bool IsEmpty() const noexcept { return GetEntries().empty() && !HasCurrentValue(); }
    };

    // What a lookup returns. Value points into the store (the entry's value or
    // the current value over it) and is valid only until the store changes.
    struct EntryView {
        const ValueBox* Value = nullptr;
        ValueSource Source {};
        ValueKind Kind {};
        std::uint64_t EntryId = 0;
        std::uint64_t FrameId = 0;
        std::uint32_t Tier = 0;
        std::uint32_t Rank = 0;
        std::uint64_t Order = 0;
        std::uint32_t Index = 0;
        std::uint32_t Weight = 0;
        bool IsCurrentValue = false;

        bool IsEmpty() const noexcept { return Value == nullptr; }
    };

    struct SavedSlot {
        const PropertyBase* Property = nullptr;
        bool Existed = false; // the property had a slot when first touched
        std::optional<Slot> Saved;
    };

    struct Transaction {
        Internal::InlineVector<SavedSlot, 4> SavedSlots;
        std::uint64_t SavedSequence = 0;
        std::uint64_t SavedPendingFrameDetaches = 0;
        bool Committed = false;
    };

    // Owns a transaction. Destroying it finishes a committed transaction
    // (detaching expressions it removed) or rolls an uncommitted one back.
    class TransactionHandle {
    public:
        TransactionHandle() noexcept = default;
        TransactionHandle(TransactionHandle&& other) noexcept;
        TransactionHandle& operator=(TransactionHandle&& other) noexcept;
        TransactionHandle(const TransactionHandle&) = delete;
        TransactionHandle& operator=(const TransactionHandle&) = delete;
        ~TransactionHandle();

        bool HoldsTransaction() const noexcept { return Transaction != nullptr; }
        bool IsCommitted() const noexcept { return Transaction != nullptr && Transaction->Committed; }

    private:
        friend class PropertyStore;
        TransactionHandle(OwnerPointer* owner, std::unique_ptr<PropertyStore::Transaction> transaction) noexcept;
        void Finish() noexcept;

        OwnerPointer* Owner = nullptr;
        std::unique_ptr<PropertyStore::Transaction> Transaction;
    };

    // Shared so that frame detach plans can tell, through a weak reference,
    // whether the store still exists: Owner becomes null when it is destroyed.
    struct Lifetime {
        OwnerPointer* Owner = nullptr;
    };

    // The store operations a frame's detach plan calls later, with the plan's
    // locked Lifetime.
    struct FrameStoreOperations {
        bool (*HasFrame)(Lifetime& lifetime, std::uint64_t frameId);
        void (*ReleaseFrame)(Lifetime& lifetime, std::uint64_t frameId);
    };

    struct FramePlan;
    using FrameDetachFunction = void (*)(FramePlan& plan);

    // The store's part of a frame's detach plan, filled by AttachFrame. The
    // engine's plan derives from it. Entries are referred to by id: pointers
    // into the store would dangle when a slot grows or a rollback swaps it.
    struct FramePlan {
        std::weak_ptr<Lifetime> storeLifetime;
        FrameDetachFunction detachFunction = nullptr;
        const FrameStoreOperations* storeOperations = nullptr;
        std::uint64_t frameId = 0;
        Internal::InlineVector<std::uint64_t, 2> entries; // in declaration order
    };

    PropertyStore();
    ~PropertyStore();
    PropertyStore(const PropertyStore&) = delete;
    PropertyStore& operator=(const PropertyStore&) = delete;

    // Reads.
    static const Slot* FindSlot(const OwnerPointer& owner, const PropertyBase& property);
    static EntryView GetEffectiveEntry(const OwnerPointer& owner, const PropertyBase& property);
    // The property's slot, and the value GetEffectiveEntry would point at in
    // it, or null. Inline: typed reads ask them first, and most answer from a
    // small store's single entry; a property without a slot has no current
    // value either.
    static const Slot* FindSlotById(const OwnerPointer& owner, PropertyId id) noexcept;
    static const ValueBox* EffectiveValueOf(const Slot& slot) noexcept;
    // FindBaseValue and FindValue within a slot already found, so that the
    // inherited-value walk searches each ancestor's store once.
    static const ValueBox* BaseValueOf(const Slot& slot) noexcept;
    static const ValueBox* CurrentValueOf(const Slot& slot, std::uint64_t ownerEntryId, ValueSource source,
        ValueKind kind) noexcept;
    // The value beneath any animation (FindEffectiveEntryExcluding Animation), or null.
    static const ValueBox* FindBaseValue(const OwnerPointer& owner, const PropertyBase& property);
    static EntryView FindEffectiveEntryExcluding(const OwnerPointer& owner, const PropertyBase& property, ValueSource excluded);
    static const ValueBox* FindValue(const OwnerPointer& owner, const PropertyBase& property, std::uint64_t ownerEntryId,
        ValueSource source, ValueKind kind);
    static bool HasLocalValue(const OwnerPointer& owner, const PropertyBase& property);
    static bool HasAnyValue(const OwnerPointer& owner, const PropertyBase& property);
    // The property's entry when it is the only one, a plain Local constant
    // with no current value over it, and no transaction or frame release is
    // pending: a write may then replace its value in place. Null otherwise.
    static Entry* FindSoleLocalConstant(const OwnerPointer& owner, const PropertyBase& property);

    // Writes; each answers whether the property's effective value may have changed.
    static bool StoreValue(OwnerPointer& owner, const PropertyBase& property, ValueBox value, ValueSource source,
        ValueKind kind, const PrecedenceKey& key);
    // What StoreValue does to the entry FindSoleLocalConstant answered, given
    // a value that differs from the stored one; answers the value it replaced.
    static ValueBox ReplaceSoleLocalConstant(OwnerPointer& owner, Entry& entry, ValueBox value);
    static bool SetCurrentValue(OwnerPointer& owner, const PropertyBase& property, ValueBox value, EntryView target);
    static bool ClearCurrentValue(OwnerPointer& owner, const PropertyBase& property);
    static bool RemoveEntries(OwnerPointer& owner, const PropertyBase& property, ValueSource source);
    static bool RemoveEntriesOfKind(OwnerPointer& owner, const PropertyBase& property, ValueSource source, ValueKind kind);
    static bool RemoveExpressionEntries(OwnerPointer& owner, const PropertyBase& property, ValueSource source);

    // Transactions.
    static TransactionHandle BeginTransaction(OwnerPointer& owner);
    static void CommitTransaction(OwnerPointer& owner, TransactionHandle& handle);

    // Expression entries.
    static std::uint64_t AddExpressionEntry(OwnerPointer& owner, const PropertyBase& property,
        std::shared_ptr<IValueExpression> expression, ValueSource source, ValueKind kind, const PrecedenceKey& key);
    static bool SetExpressionValue(OwnerPointer& owner, const PropertyBase& property, std::uint64_t entryId, ValueBox value);
    static bool ClearExpressionValue(OwnerPointer& owner, const PropertyBase& property, std::uint64_t entryId);
    static void CommitExpressionEntry(OwnerPointer& owner, const PropertyBase& property, std::uint64_t entryId,
        bool replacesLocalValues);
    static bool RemoveExpressionEntry(OwnerPointer& owner, const PropertyBase& property, std::uint64_t entryId);
    static bool HasExpressionEntry(const OwnerPointer& owner, const PropertyBase& property, std::uint64_t entryId);

    // Frame entries. AttachFrame consumes the frame and answers the filled
    // plan, or null for an empty frame (which needs no transaction).
    static std::shared_ptr<FramePlan> AttachFrame(OwnerPointer& owner, ValueFrame frame, std::shared_ptr<FramePlan> plan,
        FrameDetachFunction detachFunction);
    static bool UpdateManagedFrameSlot(OwnerPointer& owner, const PropertyBase& property, std::uint64_t frameId,
        std::uint64_t entryId, ValueBox value);
    static bool RemoveFrameEntries(OwnerPointer& owner, std::uint64_t frameId);
    static bool HasFrame(const OwnerPointer& owner, std::uint64_t frameId);
    static bool HasPendingFrameDetaches(const OwnerPointer& owner);
    static const FrameStoreOperations& FrameOperations() noexcept;

    // Called by the owning object's destructor; detaches the expressions still held.
    static void DestroyStore(OwnerPointer& owner);

    const std::vector<Slot>& Slots() const noexcept { return SlotList; }

private:
    // Most objects hold a handful of values; below this count a scan beats the
    // branches of a binary search.
    static constexpr std::size_t LinearScanLimit = 8;

    static const Slot* SearchSlots(const std::vector<Slot>& slots, PropertyId id) noexcept;
    static const ValueBox* FindListEffectiveValue(const Slot& slot) noexcept;
    static Slot* FindMutableSlot(const OwnerPointer& owner, const PropertyBase& property);
    static Slot& FindOrInsertSlot(OwnerPointer& owner, const PropertyBase& property);
    static void AppendEntry(Slot& slot, Entry&& entry);
    static void RecomputeEffective(Slot& slot);
    static bool RefreshCurrentValue(Slot& slot, std::uint64_t changedEntryId);
    static void RemoveSlotIfEmpty(OwnerPointer& owner, const PropertyBase& property);
    static void RecordSlot(OwnerPointer& owner, const PropertyBase& property);
    static void ReleaseExpression(OwnerPointer& owner, std::shared_ptr<IValueExpression> expression);

    template <class Matches>
    static bool RemoveMatchingEntries(OwnerPointer& owner, const PropertyBase& property, bool recordWhenNoneMatch,
        Matches matches);
    static std::uint64_t AddFrameEntry(OwnerPointer& owner, FrameDeclaration& declaration, std::uint64_t frameId);
    static bool ProbeFrame(Lifetime& lifetime, std::uint64_t frameId);
    static void ReleaseFrame(Lifetime& lifetime, std::uint64_t frameId);
    static void RollBack(OwnerPointer& owner, std::unique_ptr<Transaction> transaction) noexcept;
    static void FinishCommitted(OwnerPointer* owner, Transaction& transaction) noexcept;
    bool HoldsExpression(const IValueExpression* expression) const noexcept;
    bool SavedSlotsHoldExpression(const IValueExpression* expression) const noexcept;

    std::vector<Slot> SlotList; // sorted by PropertyId, at most one slot per property
    std::shared_ptr<PropertyStore::Lifetime> StoreLifetime; // made when the first frame is attached
    std::uint64_t NextSequence = 1;
    std::uint64_t NextEntryId = 1;
    std::uint64_t NextFrameId = 1;
    std::uint64_t PendingFrameDetaches = 0; // released frames whose entries are still here
    Transaction* ActiveTransaction = nullptr;
};

inline const PropertyStore::Slot* PropertyStore::FindSlotById(const OwnerPointer& owner, PropertyId id) noexcept
{
    if (!owner)
        return nullptr;
    const std::vector<Slot>& slots = owner->SlotList;
    if (slots.size() > LinearScanLimit)
        return SearchSlots(slots, id);
    // Sorted by id: a read of a property without a slot, the common default
    // read, stops at the first larger id.
    for (const Slot& slot : slots) {
        if (slot.Id >= id)
            return slot.Id == id ? &slot : nullptr;
    }
    return nullptr;
}

inline const ValueBox* PropertyStore::EffectiveValueOf(const Slot& slot) noexcept
{
    if (slot.Single)
        return slot.Inline.Id != 0 && slot.Inline.IsCandidate() ? &slot.Inline.Value : nullptr;
    return FindListEffectiveValue(slot);
}


// One declaration of a value frame, as the store reads it.
struct FrameDeclaration {
    // A plain value; an expression that supplies the value later; or an
    // engine-managed slot whose (optional) value is replaced in place.
    static constexpr std::uint8_t PlainValueMode = 0;
    static constexpr std::uint8_t ExpressionMode = 1;
    static constexpr std::uint8_t ManagedSlotMode = 2;

    const PropertyBase* property = nullptr;
    ValueSource source {};
    ValueKind kind {};
    PropertyStore::PrecedenceKey key;
    ValueBox value;
    std::shared_ptr<IValueExpression> expression;
    std::uint8_t mode = PlainValueMode;
};

} // namespace Tovalin
