/*
 * Stores the competing values of each property in a slot, keeps track of which one wins, and
 * restores the earlier state on rollback. Slots are sorted by property id. A slot holds one inline
 * entry or a list with cached winner indices, and may have a current value laid over an entry. An
 * edit generally records the slot for rollback, changes the entries, recomputes the winners,
 * refreshes the current value and releases expressions last. The entries of a frame are added
 * together under one frame id and can be marked as released before they are removed.
 */
#include "tovalin/properties/PropertyStore.h"

#include <algorithm>
#include <stdexcept>

#include "tovalin/properties/IValueExpression.h"
#include "tovalin/properties/PropertyBase.h"

namespace Tovalin {

namespace {

constexpr ValueSource AnimationSource = ValueSource::Animation;
constexpr ValueSource LocalSource = ValueSource::Local;

const char* const WrongValueTypeMessage = "PropertyStore rejected a value with the wrong type.";
const char* const WrongCurrentValueTypeMessage = "PropertyStore rejected a current value with the wrong type.";
const char* const OverlappingTransactionsMessage = "PropertyStore does not support overlapping transactions.";
const char* const ForeignTransactionMessage = "PropertyStore transaction does not belong to this store.";

using Entry = PropertyStore::Entry;
using Slot = PropertyStore::Slot;

std::uint8_t Byte(ValueSource source) noexcept { return static_cast<std::uint8_t>(source); }

bool HoldsValueOf(const ValueBox& value, const PropertyBase& property)
{
    return !value.IsEmpty() && ValueBox::IsSameType(value.Type(), &property.ValueType());
}

// The precedence rule: the first differing field decides; all unsigned.
bool Beats(const Entry& challenger, const Entry& best) noexcept
{
    if (challenger.Source != best.Source)
        return Byte(challenger.Source) > Byte(best.Source);
    const PropertyStore::PrecedenceKey& a = challenger.Key;
    const PropertyStore::PrecedenceKey& b = best.Key;
    // Tier is the one field where the lower number wins. With the same source, Tier 0 with Rank 1
    // beats Tier 1 with Rank 9, because the comparison ends before it reaches Rank.
    if (a.Tier != b.Tier)
        return a.Tier < b.Tier;
    if (a.Rank != b.Rank)
        return a.Rank > b.Rank;
    if (a.Weight != b.Weight)
        return a.Weight > b.Weight;
    if (a.Order != b.Order)
        return a.Order > b.Order;
    if (a.Index != b.Index)
        return a.Index > b.Index;
    // Sequence numbers are handed out in rising order, so between entries alike in all else the
    // one numbered later wins.
    return challenger.Sequence > best.Sequence;
}

// Calling this for each candidate in turn leaves the index of the strongest one in best. NoIndex
// means that none was offered yet.
void OfferCandidate(std::span<const Entry> entries, std::uint32_t index, std::uint32_t& best)
{
    if (best == PropertyStore::NoIndex || Beats(entries[index], entries[best]))
        best = index;
}

// Whether the slot's current value lies over the entry.
bool IsOverridden(const Slot& slot, const Entry& entry) noexcept
{
    // Id, source and kind must all match. A current value with owner id 0 lies over no entry,
    // because id 0 stands for an unused inline place.
    const PropertyStore::CurrentValue& current = slot.Current;
    return slot.HasCurrentValue() && current.OwnerEntryId == entry.Id && current.Source == entry.Source
        && current.Kind == entry.Kind;
}

// The view points into the slot instead of copying the value, so it must not be used after the
// slot changes or the slot list moves.
PropertyStore::EntryView MakeView(const Slot& slot, const Entry& entry)
{
    PropertyStore::EntryView view;
    const bool overridden = IsOverridden(slot, entry);
    view.Value = overridden ? &slot.Current.Value : &entry.Value;
    view.IsCurrentValue = overridden;
    view.Source = entry.Source;
    view.Kind = entry.Kind;
    view.EntryId = entry.Id;
    view.FrameId = entry.FrameId;
    view.Tier = entry.Key.Tier;
    view.Rank = entry.Key.Rank;
    view.Order = entry.Key.Order;
    view.Index = entry.Key.Index;
    view.Weight = entry.Key.Weight;
    return view;
}

const Entry* EntryAt(const Slot& slot, std::uint32_t index)
{
    if (index == PropertyStore::NoIndex)
        return nullptr;
    return &slot.Entries[index];
}

// The entry's value, or the current value over it; null without an entry.
const ValueBox* ShownValue(const Slot& slot, const Entry* entry) noexcept
{
    if (entry == nullptr)
        return nullptr;
    return IsOverridden(slot, *entry) ? &slot.Current.Value : &entry->Value;
}

Entry* FindEntryById(Slot& slot, std::uint64_t entryId)
{
    for (Entry& entry : slot.GetEntries()) {
        if (entry.Id == entryId)
            return &entry;
    }
    return nullptr;
}

void DetachExpression(const std::shared_ptr<IValueExpression>& expression)
{
    expression->Detach();
}

// Each distinct expression once, in order of first appearance.
void AddDistinct(std::vector<std::shared_ptr<IValueExpression>>& expressions, const std::shared_ptr<IValueExpression>& expression)
{
    if (!expression)
        return;
    if (std::find(expressions.begin(), expressions.end(), expression) == expressions.end())
        expressions.push_back(expression);
}

// Erases the entries that match, keeping the order of the others, and hands
// back their expressions in entry order.
template <class Matches>
bool EraseEntries(Slot& slot, Matches matches, std::vector<std::shared_ptr<IValueExpression>>& expressions)
{
    if (slot.Single) {
        if (slot.Inline.Id == 0 || !matches(slot.Inline))
            return false;
        AddDistinct(expressions, slot.Inline.Expression);
        slot.Inline = Entry {};
        return true;
    }
    // The winner indices of a list are left stale by the erase, so callers must recompute them
    // before anything reads a winner.
    bool erased = false;
    // The index stays put after an erase, as the next entry has moved into its place. With entries
    // A, B and C and B erased at index 1, the next test is again at 1 and sees C.
    for (std::size_t index = 0; index < slot.Entries.size();) {
        Entry& entry = slot.Entries[index];
        if (!matches(entry)) {
            ++index;
            continue;
        }
        AddDistinct(expressions, entry.Expression);
        slot.Entries.erase(slot.Entries.data() + index);
        erased = true;
    }
    return erased;
}

} // namespace

// ---- Slot ----

std::span<Entry> Slot::GetEntries() noexcept
{
    // An unused inline place gives an empty span, so loops over the entries need no test for the
    // storage form.
    if (Single)
        return Inline.Id == 0 ? std::span<Entry> {} : std::span<Entry>(&Inline, 1);
    return { Entries.data(), Entries.size() };
}

std::span<const Entry> Slot::GetEntries() const noexcept
{
    return const_cast<Slot*>(this)->GetEntries();
}

// ---- Store ----

PropertyStore::PropertyStore() = default;
PropertyStore::~PropertyStore() = default;

namespace {

// Relies on the list being sorted by Id. With ids 3 and 7, a search for 5 gives the position of 7,
// which is also where a slot for 5 belongs.
template <class Slots>
auto FirstSlotNotBefore(Slots& slots, PropertyId id)
{
    return std::lower_bound(
        slots.begin(), slots.end(), id, [](const Slot& slot, PropertyId value) { return slot.Id < value; });
}

} // namespace

const PropertyStore::Slot* PropertyStore::SearchSlots(const std::vector<Slot>& slots, PropertyId id) noexcept
{
    auto found = FirstSlotNotBefore(slots, id);
    // The search gives the next higher slot when the id is missing, so the id has to be compared
    // as well.
    return found == slots.end() || found->Id != id ? nullptr : &*found;
}

PropertyStore::Slot* PropertyStore::FindMutableSlot(const OwnerPointer& owner, const PropertyBase& property)
{
    return const_cast<Slot*>(FindSlotById(owner, property.Id()));
}

const PropertyStore::Slot* PropertyStore::FindSlot(const OwnerPointer& owner, const PropertyBase& property)
{
    return FindMutableSlot(owner, property);
}

// Creates the store on first use. The insertion may move the slots, so pointers to other slots
// taken earlier are no longer valid, and the returned reference lasts only until the next
// insertion or removal.
PropertyStore::Slot& PropertyStore::FindOrInsertSlot(OwnerPointer& owner, const PropertyBase& property)
{
    if (!owner)
        owner = std::make_unique<PropertyStore>();
    if (Slot* slot = FindMutableSlot(owner, property))
        return *slot;
    std::vector<Slot>& slots = owner->SlotList;
    Slot slot;
    slot.Property = &property;
    slot.Id = property.Id();
    return *slots.insert(FirstSlotNotBefore(slots, slot.Id), std::move(slot));
}

// Must come after the last use of the slot, because the erase shifts the slots behind it and
// leaves pointers to them stale.
void PropertyStore::RemoveSlotIfEmpty(OwnerPointer& owner, const PropertyBase& property)
{
    Slot* slot = FindMutableSlot(owner, property);
    if (slot == nullptr || !slot->IsEmpty())
        return;
    std::vector<Slot>& slots = owner->SlotList;
    slots.erase(slots.begin() + (slot - slots.data()));
}

namespace {

// Moves a slot from inline to list form and sets the cached indices to match. The one entry, if it
// is a candidate, becomes effective winner 0, and also base winner 0 unless its source is
// Animation. A caller that adds no candidate afterwards therefore need not recompute.
void ConvertToList(Slot& slot, std::size_t reserved)
{
    if (!slot.Single)
        return;
    slot.Single = false;
    slot.EffectiveIndex = PropertyStore::NoIndex;
    slot.BaseIndex = PropertyStore::NoIndex;
    if (slot.Inline.Id == 0)
        return;
    slot.Entries.reserve(reserved);
    const bool candidate = slot.Inline.IsCandidate();
    if (candidate)
        slot.EffectiveIndex = 0;
    if (candidate && slot.Inline.Source != AnimationSource)
        slot.BaseIndex = 0;
    slot.Entries.push_back(std::move(slot.Inline));
    slot.Inline = Entry {};
}

} // namespace

// The first entry of a slot goes inline, and a second one turns the slot into a list. The indices
// do not take the new entry into account, so the caller must recompute unless the entry cannot
// win.
void PropertyStore::AppendEntry(Slot& slot, Entry&& entry)
{
    if (slot.Single && slot.Inline.Id == 0) {
        slot.Inline = std::move(entry);
        return;
    }
    ConvertToList(slot, 2);
    slot.Entries.push_back(std::move(entry));
}

// Finds two winners in one scan: the effective one among all candidates and the base one among
// those whose source is not Animation. With a Local entry at 0 and a winning Animation entry at 1,
// the effective index is 1 and the base index is 0.
void PropertyStore::RecomputeEffective(Slot& slot)
{
    // A single slot does not use the indices; the lookups test its inline entry directly.
    if (slot.Single)
        return;
    slot.EffectiveIndex = NoIndex;
    slot.BaseIndex = NoIndex;
    std::span<const Entry> entries = slot.GetEntries();
    for (std::uint32_t index = 0; index < entries.size(); ++index) {
        const Entry& entry = entries[index];
        if (!entry.IsCandidate())
            continue;
        OfferCandidate(entries, index, slot.EffectiveIndex);
        if (entry.Source != AnimationSource)
            OfferCandidate(entries, index, slot.BaseIndex);
    }
}

// ---- Lookups ----

PropertyStore::EntryView PropertyStore::GetEffectiveEntry(const OwnerPointer& owner, const PropertyBase& property)
{
    const Slot* slot = FindSlot(owner, property);
    if (slot == nullptr)
        return {};
    if (slot->Single) {
        if (slot->Inline.Id != 0 && slot->Inline.IsCandidate())
            return MakeView(*slot, slot->Inline);
        return {};
    }
    const Entry* entry = EntryAt(*slot, slot->EffectiveIndex);
    return entry == nullptr ? EntryView {} : MakeView(*slot, *entry);
}

// Meant for slots in list form, because EffectiveIndex is not kept up to date for a single slot.
const ValueBox* PropertyStore::FindListEffectiveValue(const Slot& slot) noexcept
{
    return ShownValue(slot, EntryAt(slot, slot.EffectiveIndex));
}

const ValueBox* PropertyStore::FindBaseValue(const OwnerPointer& owner, const PropertyBase& property)
{
    const Slot* slot = FindSlot(owner, property);
    return slot != nullptr ? BaseValueOf(*slot) : nullptr;
}

const ValueBox* PropertyStore::BaseValueOf(const Slot& slot) noexcept
{
    if (slot.Single) {
        // A single slot has no current value to consider, because SetCurrentValue turns the slot
        // into a list before it stores one.
        const Entry& entry = slot.Inline;
        return entry.Id != 0 && entry.IsCandidate() && entry.Source != AnimationSource ? &entry.Value : nullptr;
    }
    return ShownValue(slot, EntryAt(slot, slot.BaseIndex));
}

PropertyStore::EntryView PropertyStore::FindEffectiveEntryExcluding(
    const OwnerPointer& owner, const PropertyBase& property, ValueSource excluded)
{
    const Slot* slot = FindSlot(owner, property);
    if (slot == nullptr)
        return {};
    if (slot->Single) {
        const Entry& entry = slot->Inline;
        if (entry.Id != 0 && entry.IsCandidate() && entry.Source != excluded)
            return MakeView(*slot, entry);
        return {};
    }
    // The base winner is already the best candidate apart from Animation, so this exclusion needs
    // no scan. For another source the cached winners may be the excluded ones, so the rest are
    // ranked afresh.
    if (excluded == AnimationSource) {
        const Entry* entry = EntryAt(*slot, slot->BaseIndex);
        return entry == nullptr ? EntryView {} : MakeView(*slot, *entry);
    }
    std::span<const Entry> entries = slot->GetEntries();
    std::uint32_t best = NoIndex;
    for (std::uint32_t index = 0; index < entries.size(); ++index) {
        if (entries[index].IsCandidate() && entries[index].Source != excluded)
            OfferCandidate(entries, index, best);
    }
    return best == NoIndex ? EntryView {} : MakeView(*slot, entries[best]);
}

// Looks only at the current value and gives null when that belongs to another entry, source or
// kind. The stored value of an entry is never returned.
const ValueBox* PropertyStore::FindValue(const OwnerPointer& owner, const PropertyBase& property,
    std::uint64_t ownerEntryId, ValueSource source, ValueKind kind)
{
    const Slot* slot = FindSlot(owner, property);
    return slot != nullptr ? CurrentValueOf(*slot, ownerEntryId, source, kind) : nullptr;
}

const ValueBox* PropertyStore::CurrentValueOf(
    const Slot& slot, std::uint64_t ownerEntryId, ValueSource source, ValueKind kind) noexcept
{
    if (!slot.HasCurrentValue())
        return nullptr;
    const CurrentValue& current = slot.Current;
    if (current.OwnerEntryId != ownerEntryId || current.Source != source || current.Kind != kind)
        return nullptr;
    return &current.Value;
}

bool PropertyStore::HasLocalValue(const OwnerPointer& owner, const PropertyBase& property)
{
    const Slot* slot = FindSlot(owner, property);
    if (slot == nullptr)
        return false;
    // A local value counts even when an entry with higher precedence hides it.
    std::span<const Entry> entries = slot->GetEntries();
    return std::any_of(entries.begin(), entries.end(),
        [](const Entry& entry) { return entry.IsCandidate() && entry.Source == LocalSource; });
}

bool PropertyStore::HasAnyValue(const OwnerPointer& owner, const PropertyBase& property)
{
    const Slot* slot = FindSlot(owner, property);
    if (slot == nullptr)
        return false;
    std::span<const Entry> entries = slot->GetEntries();
    return std::any_of(entries.begin(), entries.end(), [](const Entry& entry) { return entry.IsCandidate(); });
}

// ---- Current values ----

bool PropertyStore::SetCurrentValue(OwnerPointer& owner, const PropertyBase& property, ValueBox value, EntryView target)
{
    if (!HoldsValueOf(value, property))
        throw std::invalid_argument(WrongCurrentValueTypeMessage);
    // Recorded before the slot is made, so that a rollback knows it did not exist and takes it out
    // again.
    RecordSlot(owner, property);
    Slot& slot = FindOrInsertSlot(owner, property);
    // The lookups for a single slot ignore current values, so the slot becomes a list first, even
    // when it has no entries and will hold nothing but this value.
    ConvertToList(slot, 0);
    CurrentValue& current = slot.Current;
    // The target names the entry that the value lies over. An equal value over another entry still
    // counts as a change, because owner, source and kind move to the new one.
    const bool sameLayer = current.OwnerEntryId == target.EntryId && current.Source == target.Source
        && current.Kind == target.Kind;
    if (slot.HasCurrentValue() && sameLayer && property.AreEqual(current.Value, value))
        return false;
    current.OwnerEntryId = target.EntryId;
    current.Source = target.Source;
    current.Kind = target.Kind;
    current.Value = std::move(value);
    return true;
}

// Decides whether the current value survives a change of the slot. changedEntryId is the entry
// just written, or 0 when only the winners may have moved. A write to the owning entry drops the
// current value; otherwise it stays while its entry is still the winner it follows. With a current
// value over Local entry 4, a new entry 9 that becomes the base winner drops it, and one that
// loses to 4 leaves it.
bool PropertyStore::RefreshCurrentValue(Slot& slot, std::uint64_t changedEntryId)
{
    if (!slot.HasCurrentValue())
        return false;
    CurrentValue& current = slot.Current;
    if (changedEntryId == 0 || changedEntryId != current.OwnerEntryId) {
        // A current value over an Animation entry follows the effective entry;
        // any other follows the base entry.
        const std::uint32_t referenceIndex = current.Source == AnimationSource ? slot.EffectiveIndex : slot.BaseIndex;
        // The indices must already be recomputed, otherwise this test would look at the winner
        // from before the change.
        const Entry* reference = EntryAt(slot, referenceIndex);
        // A value set while there was no entry stays until a winner appears.
        if (reference == nullptr && current.OwnerEntryId == 0)
            return false;
        if (reference != nullptr && reference->Id == current.OwnerEntryId)
            return false;
    }
    current.Value.Reset();
    return true;
}

bool PropertyStore::ClearCurrentValue(OwnerPointer& owner, const PropertyBase& property)
{
    Slot* slot = FindMutableSlot(owner, property);
    if (slot == nullptr || !slot->HasCurrentValue())
        return false;
    RecordSlot(owner, property);
    // Moved out first so that the slot can count as empty. The value itself is destroyed at the
    // end of the method, after the slot list has settled.
    ValueBox value = std::move(slot->Current.Value);
    RemoveSlotIfEmpty(owner, property);
    return true;
}

// ---- Stored values ----

bool PropertyStore::StoreValue(OwnerPointer& owner, const PropertyBase& property, ValueBox value, ValueSource source,
    ValueKind kind, const PrecedenceKey& key)
{
    if (!HoldsValueOf(value, property))
        throw std::invalid_argument(WrongValueTypeMessage);
    RecordSlot(owner, property);
    Slot& slot = FindOrInsertSlot(owner, property);
    for (Entry& entry : slot.GetEntries()) {
        // A write replaces only an entry outside frames with the same source, kind and key. A
        // value with a different key gets an entry of its own beside it.
        if (entry.FrameId != 0 || entry.Source != source || entry.Kind != kind || !(entry.Key == key))
            continue;
        bool stored = false;
        if (!property.AreEqual(entry.Value, value)) {
            // Only a real change takes a new sequence number, so an equal write does not lift the
            // entry above its ties.
            entry.Sequence = owner->NextSequence++;
            entry.Value = std::move(value);
            RecomputeEffective(slot);
            stored = true;
        }
        // Even an equal write drops a current value laid over this entry.
        const bool dropped = RefreshCurrentValue(slot, entry.Id);
        return stored || dropped;
    }
    Entry entry;
    entry.Id = owner->NextEntryId++;
    entry.Source = source;
    entry.Kind = kind;
    entry.Key = key;
    entry.Sequence = owner->NextSequence++;
    entry.Value = std::move(value);
    AppendEntry(slot, std::move(entry));
    RecomputeEffective(slot);
    // Passes 0 because the new entry cannot own the current value. It drops that value only by
    // becoming the winner the value follows.
    RefreshCurrentValue(slot, 0);
    return true;
}

// Finds the one case that can be written in place: a lone plain Local constant with the default
// key, while no transaction is open and no released frame waits for removal. Null means that one
// of these conditions does not hold.
PropertyStore::Entry* PropertyStore::FindSoleLocalConstant(const OwnerPointer& owner, const PropertyBase& property)
{
    if (!owner || owner->ActiveTransaction != nullptr || owner->PendingFrameDetaches != 0)
        return nullptr;
    Slot* slot = FindMutableSlot(owner, property);
    if (slot == nullptr || !slot->Single)
        return nullptr;
    Entry& entry = slot->Inline;
    const bool plainLocal = entry.Id != 0 && entry.FrameId == 0 && entry.Source == LocalSource
        && entry.Kind == ValueKind::Constant && entry.Key == PrecedenceKey {} && !entry.Expression;
    return plainLocal && entry.IsCandidate() ? &entry : nullptr;
}

// Relies on the conditions of FindSoleLocalConstant: without a transaction there is nothing to
// record, with one entry no winner to recompute, and with a single slot no current value to drop.
// The type is not checked here. The old value goes back to the caller.
ValueBox PropertyStore::ReplaceSoleLocalConstant(OwnerPointer& owner, Entry& entry, ValueBox value)
{
    entry.Sequence = owner->NextSequence++;
    ValueBox replaced = std::move(entry.Value);
    entry.Value = std::move(value);
    return replaced;
}

template <class Matches>
bool PropertyStore::RemoveMatchingEntries(OwnerPointer& owner, const PropertyBase& property, bool recordWhenNoneMatch,
    Matches matches)
{
    Slot* slot = FindMutableSlot(owner, property);
    if (slot == nullptr)
        return false;
    // With false, no copy of the slot is made when nothing matches. With true, the slot is
    // recorded and its current value refreshed even then.
    if (!recordWhenNoneMatch) {
        std::span<const Entry> entries = slot->GetEntries();
        if (std::none_of(entries.begin(), entries.end(), matches))
            return false;
    }
    RecordSlot(owner, property);
    std::vector<std::shared_ptr<IValueExpression>> expressions;
    const bool erased = EraseEntries(*slot, matches, expressions);
    RecomputeEffective(*slot);
    const bool dropped = RefreshCurrentValue(*slot, 0);
    RemoveSlotIfEmpty(owner, property);
    // Expressions are released last, because Detach runs code of the expression that may change
    // the store again. The slot pointer is not used after this point.
    for (std::shared_ptr<IValueExpression>& expression : expressions)
        ReleaseExpression(owner, std::move(expression));
    return erased || dropped;
}

bool PropertyStore::RemoveEntries(OwnerPointer& owner, const PropertyBase& property, ValueSource source)
{
    // Entries of frames and staged expression entries are left alone here, whatever their source.
    return RemoveMatchingEntries(owner, property, true, [source](const Entry& entry) {
        return entry.FrameId == 0 && !entry.Staged && entry.Source == source;
    });
}

bool PropertyStore::RemoveEntriesOfKind(OwnerPointer& owner, const PropertyBase& property, ValueSource source, ValueKind kind)
{
    return RemoveMatchingEntries(owner, property, true, [source, kind](const Entry& entry) {
        return entry.FrameId == 0 && !entry.Staged && entry.Source == source && entry.Kind == kind;
    });
}

bool PropertyStore::RemoveExpressionEntries(OwnerPointer& owner, const PropertyBase& property, ValueSource source)
{
    // A plain value of the same source stays, and when no entry qualifies the slot is not even
    // recorded.
    return RemoveMatchingEntries(owner, property, false, [source](const Entry& entry) {
        return entry.FrameId == 0 && !entry.Staged && entry.Source == source && entry.Expression != nullptr;
    });
}

// ---- Expressions leaving the store ----

bool PropertyStore::HoldsExpression(const IValueExpression* expression) const noexcept
{
    for (const Slot& slot : SlotList) {
        for (const Entry& entry : slot.GetEntries()) {
            if (entry.Expression.get() == expression)
                return true;
        }
    }
    return false;
}

bool PropertyStore::SavedSlotsHoldExpression(const IValueExpression* expression) const noexcept
{
    if (ActiveTransaction == nullptr)
        return false;
    for (const SavedSlot& saved : ActiveTransaction->SavedSlots) {
        // A slot that did not exist before the transaction has no saved copy to look into.
        if (!saved.Saved)
            continue;
        for (const Entry& entry : saved.Saved->GetEntries()) {
            if (entry.Expression.get() == expression)
                return true;
        }
    }
    return false;
}

void PropertyStore::ReleaseExpression(OwnerPointer& owner, std::shared_ptr<IValueExpression> expression)
{
    // A rollback of the open transaction may bring the expression back, so
    // only its commit detaches it.
    if (owner && owner->SavedSlotsHoldExpression(expression.get()))
        return;
    // With a null owner the store is gone and no rollback can need the expression, so it is
    // detached at once.
    DetachExpression(expression);
}

// ---- Transactions ----

void PropertyStore::RecordSlot(OwnerPointer& owner, const PropertyBase& property)
{
    if (!owner || owner->ActiveTransaction == nullptr)
        return;
    Internal::InlineVector<SavedSlot, 4>& savedSlots = owner->ActiveTransaction->SavedSlots;
    // Only the first record of a property counts, since it holds the state from before the
    // transaction. A second copy would save a slot that is already changed.
    for (const SavedSlot& saved : savedSlots) {
        if (saved.Property == &property)
            return;
    }
    // Without a slot, Existed stays false and no copy is made, which tells RollBack to remove
    // whatever slot it finds.
    SavedSlot saved;
    saved.Property = &property;
    if (const Slot* slot = FindSlot(owner, property)) {
        saved.Existed = true;
        saved.Saved = *slot;
    }
    savedSlots.push_back(std::move(saved));
}

PropertyStore::TransactionHandle PropertyStore::BeginTransaction(OwnerPointer& owner)
{
    if (!owner)
        owner = std::make_unique<PropertyStore>();
    if (owner->ActiveTransaction != nullptr)
        throw std::logic_error(OverlappingTransactionsMessage);
    auto transaction = std::make_unique<Transaction>();
    // Of the store's counters only these two are saved. Entry and frame ids are not set back on
    // rollback, so this store does not hand out the ids of a discarded change again.
    transaction->SavedSequence = owner->NextSequence;
    transaction->SavedPendingFrameDetaches = owner->PendingFrameDetaches;
    owner->ActiveTransaction = transaction.get();
    // The handle keeps the address of the owner pointer, so that pointer must stay where it is
    // while the handle lives.
    return TransactionHandle(&owner, std::move(transaction));
}

void PropertyStore::CommitTransaction(OwnerPointer& owner, TransactionHandle& handle)
{
    if (handle.Owner != &owner || !handle.Transaction || !owner || owner->ActiveTransaction != handle.Transaction.get())
        throw std::logic_error(ForeignTransactionMessage);
    // A commit only ends the recording. The handle still holds the saved slots, and expressions
    // that left the store are detached when the handle is finished.
    handle.Transaction->Committed = true;
    owner->ActiveTransaction = nullptr;
}

// Detaches the expressions found in the saved slots but no longer in the store. Slots made during
// the transaction are skipped, as they have no earlier expressions. Without a store, each saved
// expression counts as gone.
void PropertyStore::FinishCommitted(OwnerPointer* owner, Transaction& transaction) noexcept
{
    const PropertyStore* store = owner != nullptr ? owner->get() : nullptr;
    std::vector<std::shared_ptr<IValueExpression>> removed;
    for (const SavedSlot& saved : transaction.SavedSlots) {
        if (!saved.Existed || !saved.Saved)
            continue;
        for (const Entry& entry : saved.Saved->GetEntries()) {
            if (entry.Expression && (store == nullptr || !store->HoldsExpression(entry.Expression.get())))
                AddDistinct(removed, entry.Expression);
        }
    }
    for (const std::shared_ptr<IValueExpression>& expression : removed)
        DetachExpression(expression);
}

void PropertyStore::RollBack(OwnerPointer& owner, std::unique_ptr<Transaction> transaction) noexcept
{
    PropertyStore& store = *owner;
    std::vector<Slot>& slots = store.SlotList;
    auto position = [&slots](const PropertyBase* property) { return FirstSlotNotBefore(slots, property->Id()); };
    for (SavedSlot& saved : transaction->SavedSlots) {
        if (saved.Existed)
            continue;
        // The slot was made inside the transaction: it becomes discarded state.
        if (Slot* live = FindMutableSlot(owner, *saved.Property)) {
            saved.Saved = std::move(*live);
            slots.erase(slots.begin() + (live - slots.data()));
        }
    }
    for (SavedSlot& saved : transaction->SavedSlots) {
        if (!saved.Existed)
            continue;
        Slot* live = FindMutableSlot(owner, *saved.Property);
        if (live == nullptr) {
            slots.insert(position(saved.Property), std::move(*saved.Saved));
            saved.Saved.reset();
        } else {
            // The swap puts the old slot back and leaves the changed one in saved, where the
            // search for discarded expressions below finds it. In the other branch nothing was
            // live, so the emptied copy is reset to keep it out of that search.
            std::swap(*live, *saved.Saved);
        }
    }
    store.NextSequence = transaction->SavedSequence;
    store.PendingFrameDetaches = transaction->SavedPendingFrameDetaches;
    // Cleared before the expressions are detached, so that code run by Detach can begin a
    // transaction of its own.
    store.ActiveTransaction = nullptr;

    std::vector<std::shared_ptr<IValueExpression>> discarded;
    for (const SavedSlot& saved : transaction->SavedSlots) {
        if (!saved.Saved)
            continue;
        for (const Entry& entry : saved.Saved->GetEntries()) {
            if (entry.Expression && !store.HoldsExpression(entry.Expression.get()))
                AddDistinct(discarded, entry.Expression);
        }
    }
    // The list is complete before the first Detach, because that call may change or destroy the
    // store.
    for (const std::shared_ptr<IValueExpression>& expression : discarded)
        DetachExpression(expression);
}

PropertyStore::TransactionHandle::TransactionHandle(
    OwnerPointer* owner, std::unique_ptr<PropertyStore::Transaction> transaction) noexcept
    : Owner(owner)
    , Transaction(std::move(transaction))
{
}

PropertyStore::TransactionHandle::TransactionHandle(TransactionHandle&& other) noexcept
    : Owner(std::exchange(other.Owner, nullptr))
    , Transaction(std::move(other.Transaction))
{
}

PropertyStore::TransactionHandle& PropertyStore::TransactionHandle::operator=(TransactionHandle&& other) noexcept
{
    if (this == &other)
        return *this;
    // Settles the transaction held so far. Overwriting it directly would free it without a
    // rollback and leave the store pointing at it.
    Finish();
    Owner = std::exchange(other.Owner, nullptr);
    Transaction = std::move(other.Transaction);
    return *this;
}

PropertyStore::TransactionHandle::~TransactionHandle() { Finish(); }

void PropertyStore::TransactionHandle::Finish() noexcept
{
    // Both members are emptied first, so a second call, even one made during a Detach, finds
    // nothing to do.
    OwnerPointer* owner = std::exchange(Owner, nullptr);
    std::unique_ptr<PropertyStore::Transaction> transaction = std::move(Transaction);
    if (owner == nullptr || !transaction)
        return;
    if (transaction->Committed) {
        FinishCommitted(owner, *transaction);
        return;
    }
    // Without its store, or once another transaction is active, an
    // uncommitted transaction is only freed.
    if (*owner && (*owner)->ActiveTransaction == transaction.get())
        RollBack(*owner, std::move(transaction));
}

// ---- Destruction ----

void PropertyStore::DestroyStore(OwnerPointer& owner)
{
    if (!owner)
        return;
    // This reference outlives the store, so that Owner can still be set to null at the end for
    // plans that look at it later.
    std::shared_ptr<PropertyStore::Lifetime> lifetime = owner->StoreLifetime;
    std::vector<std::shared_ptr<IValueExpression>> expressions;
    for (Slot& slot : owner->SlotList) {
        for (Entry& entry : slot.GetEntries()) {
            // The references move to the local list, so the expressions stay alive while the store
            // is freed and are detached only when no half-destroyed store is left to reach.
            AddDistinct(expressions, entry.Expression);
            entry.Expression.reset();
        }
    }
    owner.reset();
    // The owner is null by now, so ReleaseExpression has no saved slots to search and detaches
    // directly.
    for (std::shared_ptr<IValueExpression>& expression : expressions)
        ReleaseExpression(owner, std::move(expression));
    if (lifetime)
        lifetime->Owner = nullptr;
}

// ---- Expression entries ----

namespace {

const char* const NullExpressionMessage = "PropertyStore cannot attach a null expression.";
const char* const WrongExpressionValueTypeMessage = "PropertyStore rejected an expression value with the wrong type.";
const char* const MissingExpressionEntryMessage = "Cannot commit an expression entry that is no longer present.";
const char* const NonStagedExpressionEntryMessage = "Cannot commit a non-staged expression entry.";

// An entry without an expression counts as missing. ReleaseFrame takes the expression out of its
// entries, so a value that arrives later for one of them is ignored.
Entry* FindExpressionEntry(Slot* slot, std::uint64_t entryId)
{
    if (slot == nullptr)
        return nullptr;
    Entry* entry = FindEntryById(*slot, entryId);
    return entry != nullptr && entry->Expression ? entry : nullptr;
}

} // namespace

std::uint64_t PropertyStore::AddExpressionEntry(OwnerPointer& owner, const PropertyBase& property,
    std::shared_ptr<IValueExpression> expression, ValueSource source, ValueKind kind, const PrecedenceKey& key)
{
    if (!expression)
        throw std::invalid_argument(NullExpressionMessage);
    RecordSlot(owner, property);
    Slot& slot = FindOrInsertSlot(owner, property);
    Entry entry;
    entry.Id = owner->NextEntryId++;
    entry.Source = source;
    entry.Kind = kind;
    entry.Key = key;
    // The entry stays staged until CommitExpressionEntry, so the values it is to replace stay in
    // force until then.
    entry.Staged = true;
    entry.Sequence = owner->NextSequence++;
    entry.Expression = std::move(expression);
    const std::uint64_t id = entry.Id;
    // A staged entry cannot win, so the winners stay as they are.
    AppendEntry(slot, std::move(entry));
    return id;
}

bool PropertyStore::SetExpressionValue(OwnerPointer& owner, const PropertyBase& property, std::uint64_t entryId, ValueBox value)
{
    if (!HoldsValueOf(value, property))
        throw std::invalid_argument(WrongExpressionValueTypeMessage);
    Slot* slot = FindMutableSlot(owner, property);
    Entry* entry = FindExpressionEntry(slot, entryId);
    if (entry == nullptr)
        return false;
    bool changed = false;
    if (!entry->Value.IsEmpty() && property.AreEqual(entry->Value, value)) {
        // The value stays the same, but a current value over the entry may still be dropped below,
        // and a rollback must be able to restore that.
        if (!entry->Staged)
            RecordSlot(owner, property);
    } else {
        RecordSlot(owner, property);
        entry->Value = std::move(value);
        RecomputeEffective(*slot);
        changed = true;
    }
    // Every delivered value, equal or not, drops a current value over the entry.
    if (!entry->Staged)
        changed = RefreshCurrentValue(*slot, entryId) || changed;
    return changed;
}

bool PropertyStore::ClearExpressionValue(OwnerPointer& owner, const PropertyBase& property, std::uint64_t entryId)
{
    Slot* slot = FindMutableSlot(owner, property);
    Entry* entry = FindExpressionEntry(slot, entryId);
    if (entry == nullptr || entry->Value.IsEmpty())
        return false;
    RecordSlot(owner, property);
    entry->Value.Reset();
    if (!entry->Staged) {
        RecomputeEffective(*slot);
        // Passing the entry's own id drops a current value over it without a look at the winners.
        RefreshCurrentValue(*slot, entryId);
    }
    return true;
}

void PropertyStore::CommitExpressionEntry(OwnerPointer& owner, const PropertyBase& property, std::uint64_t entryId,
    bool replacesLocalValues)
{
    Slot* slot = FindMutableSlot(owner, property);
    if (slot == nullptr)
        throw std::logic_error(MissingExpressionEntryMessage);
    const Entry* committed = FindExpressionEntry(slot, entryId);
    if (committed == nullptr || !committed->Staged)
        throw std::logic_error(NonStagedExpressionEntryMessage);
    RecordSlot(owner, property);

    // The newcomer replaces the earlier value or expression of its layer.
    const ValueSource source = committed->Source;
    // Source and kind are copied because erasing can move the entries, after which the committed
    // pointer no longer refers to this one. That is also why the entry is looked up again by id.
    const ValueKind kind = committed->Kind;
    std::vector<std::shared_ptr<IValueExpression>> replaced;
    EraseEntries(*slot, [&](const Entry& entry) {
        if (entry.Id == entryId || entry.FrameId != 0 || entry.Source != source)
            return false;
        // For Local the kind does not matter: an earlier expression goes in either case, a plain
        // value only when replacesLocalValues is true. For other sources everything of the same
        // kind goes, value or expression.
        if (source == LocalSource)
            return replacesLocalValues || entry.Expression != nullptr;
        return entry.Kind == kind;
    }, replaced);

    Entry* entry = FindEntryById(*slot, entryId);
    entry->Staged = false;
    // A new number at commit makes ties follow the order of commits. Staged with 5 while another
    // entry is written with 6, the entry gets 7 here and wins the tie.
    entry->Sequence = owner->NextSequence++;
    RecomputeEffective(*slot);
    RefreshCurrentValue(*slot, 0);
    for (std::shared_ptr<IValueExpression>& expression : replaced)
        ReleaseExpression(owner, std::move(expression));
}

bool PropertyStore::RemoveExpressionEntry(OwnerPointer& owner, const PropertyBase& property, std::uint64_t entryId)
{
    Slot* slot = FindMutableSlot(owner, property);
    const Entry* found = FindExpressionEntry(slot, entryId);
    // An expression that belongs to a frame is not removed here; it leaves with its frame.
    if (found == nullptr || found->FrameId != 0)
        return false;
    RecordSlot(owner, property);
    const bool wasStaged = found->Staged;
    std::vector<std::shared_ptr<IValueExpression>> expressions;
    EraseEntries(*slot, [entryId](const Entry& entry) { return entry.Id == entryId; }, expressions);
    RecomputeEffective(*slot);
    if (!wasStaged)
        RefreshCurrentValue(*slot, entryId);
    RemoveSlotIfEmpty(owner, property);
    for (std::shared_ptr<IValueExpression>& expression : expressions)
        ReleaseExpression(owner, std::move(expression));
    return true;
}

bool PropertyStore::HasExpressionEntry(const OwnerPointer& owner, const PropertyBase& property, std::uint64_t entryId)
{
    return FindExpressionEntry(FindMutableSlot(owner, property), entryId) != nullptr;
}

// ---- Frame entries ----

namespace {

const char* const FrameOutsideTransactionMessage = "Value frames must be attached inside a PropertyStore transaction.";
const char* const InvalidFrameDeclarationMessage = "ValueFrame contains a missing property or a value with the wrong type.";
const char* const MissingDetachPlanMessage = "A non-empty ValueFrame requires a detach plan.";
const char* const WrongManagedValueTypeMessage = "PropertyStore rejected a managed frame value with the wrong type.";
const char* const NotManagedSlotMessage = "Only an engine-managed frame slot can be updated in place.";

bool IsValidDeclaration(const FrameDeclaration& declaration)
{
    if (declaration.property == nullptr)
        return false;
    const bool hasValue = !declaration.value.IsEmpty();
    const bool hasExpression = declaration.expression != nullptr;
    if (hasValue && !HoldsValueOf(declaration.value, *declaration.property))
        return false;
    // A plain entry needs a value and no expression. An expression entry needs the reverse, since
    // its value is delivered later. A managed slot has no expression and may start empty, to be
    // filled by UpdateManagedFrameSlot.
    switch (declaration.mode) {
    case FrameDeclaration::PlainValueMode:
        return hasValue && !hasExpression;
    case FrameDeclaration::ExpressionMode:
        return !hasValue && hasExpression;
    case FrameDeclaration::ManagedSlotMode:
        return !hasExpression;
    default:
        return false;
    }
}

bool HasEntryOfFrame(const Slot& slot, std::uint64_t frameId)
{
    std::span<const Entry> entries = slot.GetEntries();
    return std::any_of(entries.begin(), entries.end(), [frameId](const Entry& entry) { return entry.FrameId == frameId; });
}

} // namespace

// The declaration must have passed IsValidDeclaration, as its property is used untested. Its value
// and expression are moved out. Unlike AddExpressionEntry, this does not stage the entry, so the
// winners are recomputed at once.
std::uint64_t PropertyStore::AddFrameEntry(OwnerPointer& owner, FrameDeclaration& declaration, std::uint64_t frameId)
{
    const PropertyBase& property = *declaration.property;
    RecordSlot(owner, property);
    Slot& slot = FindOrInsertSlot(owner, property);
    Entry entry;
    entry.Id = owner->NextEntryId++;
    entry.FrameId = frameId;
    entry.Source = declaration.source;
    entry.Kind = declaration.kind;
    entry.Key = declaration.key;
    entry.ManagedSlot = declaration.mode == FrameDeclaration::ManagedSlotMode;
    entry.Sequence = owner->NextSequence++;
    entry.Value = std::move(declaration.value);
    entry.Expression = std::move(declaration.expression);
    const std::uint64_t id = entry.Id;
    AppendEntry(slot, std::move(entry));
    RecomputeEffective(slot);
    RefreshCurrentValue(slot, 0);
    return id;
}

std::shared_ptr<PropertyStore::FramePlan> PropertyStore::AttachFrame(OwnerPointer& owner, ValueFrame frame,
    std::shared_ptr<FramePlan> plan, FrameDetachFunction detachFunction)
{
    if (frame.empty())
        return nullptr;
    // If adding an entry fails halfway, the rollback of the transaction is what removes the ones
    // before it; this method has no undo of its own.
    if (!owner || owner->ActiveTransaction == nullptr)
        throw std::logic_error(FrameOutsideTransactionMessage);
    // Every declaration passes before any entry is made or a frame id taken.
    if (!std::all_of(frame.begin(), frame.end(), IsValidDeclaration))
        throw std::invalid_argument(InvalidFrameDeclarationMessage);
    if (!plan || detachFunction == nullptr)
        throw std::logic_error(MissingDetachPlanMessage);

    if (!owner->StoreLifetime) {
        owner->StoreLifetime = std::make_shared<PropertyStore::Lifetime>();
        // The Lifetime holds the address of the owner pointer, not of the store, and one Lifetime
        // serves all frames of the store.
        owner->StoreLifetime->Owner = &owner;
    }
    const std::uint64_t frameId = owner->NextFrameId++;
    // The ids follow the order of the declarations, so entry i of the plan is declaration i of the
    // frame. Managed updates rely on this when they name an entry by index.
    Internal::InlineVector<std::uint64_t, 2> entryIds;
    for (FrameDeclaration& declaration : frame)
        entryIds.push_back(AddFrameEntry(owner, declaration, frameId));

    plan->storeLifetime = owner->StoreLifetime;
    plan->detachFunction = detachFunction;
    plan->storeOperations = &FrameOperations();
    plan->frameId = frameId;
    plan->entries = std::move(entryIds);
    return plan;
}

bool PropertyStore::UpdateManagedFrameSlot(OwnerPointer& owner, const PropertyBase& property, std::uint64_t frameId,
    std::uint64_t entryId, ValueBox value)
{
    if (!value.IsEmpty() && !HoldsValueOf(value, property))
        throw std::invalid_argument(WrongManagedValueTypeMessage);
    Slot* slot = FindMutableSlot(owner, property);
    Entry* entry = slot == nullptr ? nullptr : FindEntryById(*slot, entryId);
    // An entry that is gone or belongs to another frame is not an error, only a write without
    // effect. An entry that is present but not managed does throw.
    if (entry == nullptr || entry->FrameId != frameId)
        return false;
    if (!entry->ManagedSlot || entry->Expression)
        throw std::logic_error(NotManagedSlotMessage);

    // Empty over empty is no change, empty over a value and a value over empty are changes, and
    // two values are compared with AreEqual.
    const bool changes = value.IsEmpty() ? !entry->Value.IsEmpty()
                                         : entry->Value.IsEmpty() || !property.AreEqual(entry->Value, value);
    // An unchanged slot still goes on when it has a current value, because even an equal update
    // drops one that lies over this entry.
    if (!changes && !slot->HasCurrentValue())
        return false;
    RecordSlot(owner, property);
    if (changes) {
        entry->Value = std::move(value);
        RecomputeEffective(*slot);
    }
    const bool dropped = RefreshCurrentValue(*slot, entryId);
    return changes || dropped;
}

bool PropertyStore::RemoveFrameEntries(OwnerPointer& owner, std::uint64_t frameId)
{
    if (frameId == 0 || !owner)
        return false;
    // Read before the erase, which takes the marks away together with the entries.
    bool wasDetachPending = false;
    for (const Slot& slot : owner->SlotList) {
        for (const Entry& entry : slot.GetEntries())
            wasDetachPending = wasDetachPending || (entry.FrameId == frameId && entry.DetachPending);
    }

    std::vector<std::shared_ptr<IValueExpression>> expressions;
    bool erased = false;
    for (std::size_t index = 0; index < owner->SlotList.size();) {
        Slot& slot = owner->SlotList[index];
        if (!HasEntryOfFrame(slot, frameId)) {
            ++index;
            continue;
        }
        const PropertyBase& property = *slot.Property;
        RecordSlot(owner, property);
        erased = EraseEntries(slot, [frameId](const Entry& entry) { return entry.FrameId == frameId; }, expressions) || erased;
        RecomputeEffective(slot);
        RefreshCurrentValue(slot, 0);
        // After a slot is erased the next one sits at the same index, so the index moves on only
        // when the slot stays.
        if (slot.IsEmpty())
            owner->SlotList.erase(owner->SlotList.begin() + static_cast<std::ptrdiff_t>(index));
        else
            ++index;
    }
    for (std::shared_ptr<IValueExpression>& expression : expressions)
        ReleaseExpression(owner, std::move(expression));
    // The counter counts frames, not entries: a released frame with three entries lowers it by
    // one. The owner is tested again because a Detach call may have destroyed the store.
    if (erased && wasDetachPending && owner && owner->PendingFrameDetaches > 0)
        --owner->PendingFrameDetaches;
    return erased;
}

bool PropertyStore::HasFrame(const OwnerPointer& owner, std::uint64_t frameId)
{
    if (frameId == 0 || !owner)
        return false;
    const std::vector<Slot>& slots = owner->SlotList;
    return std::any_of(slots.begin(), slots.end(), [frameId](const Slot& slot) { return HasEntryOfFrame(slot, frameId); });
}

bool PropertyStore::HasPendingFrameDetaches(const OwnerPointer& owner)
{
    return owner && owner->PendingFrameDetaches != 0;
}

const PropertyStore::FrameStoreOperations& PropertyStore::FrameOperations() noexcept
{
    static const FrameStoreOperations operations { &PropertyStore::ProbeFrame, &PropertyStore::ReleaseFrame };
    return operations;
}

bool PropertyStore::ProbeFrame(Lifetime& lifetime, std::uint64_t frameId)
{
    if (lifetime.Owner == nullptr)
        return false;
    return HasFrame(*lifetime.Owner, frameId);
}

namespace {

// Live and prior state are kept apart because the live count and the count saved for a rollback
// are raised independently.
struct FrameMarks {
    bool liveHeldFrame = false;
    bool liveWasPending = false;
    bool priorHeldFrame = false; // the state before the open transaction
    bool priorWasPending = false;
};

// Notes, before a release pass, whether the frame's entries were already
// released; a slot the transaction has not recorded shows the prior state too.
FrameMarks ReadFrameMarks(const std::vector<Slot>& slots, const PropertyStore::Transaction* transaction,
    std::uint64_t frameId)
{
    FrameMarks marks;
    auto isRecorded = [transaction](const PropertyBase* property) {
        if (transaction == nullptr)
            return false;
        for (const PropertyStore::SavedSlot& saved : transaction->SavedSlots) {
            if (saved.Property == property)
                return true;
        }
        return false;
    };
    for (const Slot& slot : slots) {
        const bool recorded = isRecorded(slot.Property);
        for (const Entry& entry : slot.GetEntries()) {
            if (entry.FrameId != frameId)
                continue;
            marks.liveHeldFrame = true;
            marks.liveWasPending = marks.liveWasPending || entry.DetachPending;
            if (!recorded) {
                marks.priorHeldFrame = true;
                marks.priorWasPending = marks.priorWasPending || entry.DetachPending;
            }
        }
    }
    if (transaction == nullptr)
        return marks;
    for (const PropertyStore::SavedSlot& saved : transaction->SavedSlots) {
        if (!saved.Saved)
            continue;
        for (const Entry& entry : saved.Saved->GetEntries()) {
            if (entry.FrameId != frameId)
                continue;
            marks.priorHeldFrame = true;
            marks.priorWasPending = marks.priorWasPending || entry.DetachPending;
        }
    }
    return marks;
}

// Visits the saved copies as well as the live slots, so that a rollback cannot bring the frame
// back without its mark or with an expression that was already detached.
template <class Visit>
void ForEachSlotHoldingFrame(std::vector<Slot>& slots, PropertyStore::Transaction* transaction, std::uint64_t frameId,
    Visit visit)
{
    for (Slot& slot : slots) {
        if (HasEntryOfFrame(slot, frameId))
            visit(slot);
    }
    if (transaction == nullptr)
        return;
    for (PropertyStore::SavedSlot& saved : transaction->SavedSlots) {
        if (saved.Saved && HasEntryOfFrame(*saved.Saved, frameId))
            visit(*saved.Saved);
    }
}

} // namespace

void PropertyStore::ReleaseFrame(Lifetime& lifetime, std::uint64_t frameId)
{
    if (frameId == 0 || lifetime.Owner == nullptr || !*lifetime.Owner)
        return;
    // Detach may destroy the owner; the Lifetime must outlive this loop.
    const std::shared_ptr<PropertyStore::Lifetime> keepAlive = (*lifetime.Owner)->StoreLifetime;
    // Each pass detaches one expression and then reads everything afresh, since Detach may change
    // or destroy the store. The loop ends when no entry of the frame has an expression left. Later
    // passes find the marks already set, so the counters are not raised again for them.
    while (lifetime.Owner != nullptr && *lifetime.Owner) {
        PropertyStore& store = **lifetime.Owner;
        const FrameMarks marks = ReadFrameMarks(store.SlotList, store.ActiveTransaction, frameId);
        // Not recorded: a rollback restores saved slots that carry the same marks.
        ForEachSlotHoldingFrame(store.SlotList, store.ActiveTransaction, frameId, [frameId](Slot& slot) {
            for (Entry& entry : slot.GetEntries()) {
                if (entry.FrameId != frameId)
                    continue;
                entry.Staged = false;
                entry.DetachPending = true;
            }
            RecomputeEffective(slot);
        });
        if (marks.liveHeldFrame && !marks.liveWasPending)
            ++store.PendingFrameDetaches;
        // A frame from before the transaction raises the saved count too: with 0 pending, the
        // release makes both counts 1, and a rollback brings back the marked frame and the count
        // 1. A frame attached inside the transaction raises only the live count, and a rollback
        // removes it together with that count.
        if (store.ActiveTransaction != nullptr && marks.priorHeldFrame && !marks.priorWasPending)
            ++store.ActiveTransaction->SavedPendingFrameDetaches;

        std::shared_ptr<IValueExpression> expression;
        ForEachSlotHoldingFrame(store.SlotList, store.ActiveTransaction, frameId, [&](Slot& slot) {
            for (const Entry& entry : slot.GetEntries()) {
                if (!expression && entry.FrameId == frameId && entry.Expression)
                    expression = entry.Expression;
            }
        });
        if (!expression)
            return;
        // The expression is taken out of each entry of the frame that shares it before Detach
        // runs, so neither the next pass nor a nested release of this frame finds it again.
        ForEachSlotHoldingFrame(store.SlotList, store.ActiveTransaction, frameId, [&](Slot& slot) {
            bool touched = false;
            for (Entry& entry : slot.GetEntries()) {
                if (entry.FrameId == frameId && entry.Expression == expression) {
                    entry.Expression.reset();
                    touched = true;
                }
            }
            if (touched)
                RecomputeEffective(slot);
        });
        DetachExpression(expression);
    }
}

} // namespace Tovalin
