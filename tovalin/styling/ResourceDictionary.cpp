#include "tovalin/styling/ResourceDictionary.h"

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/styling/ThemePackage.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

constexpr std::size_t InitialCapacity = 4;

// Control byte plus entry: the storage one slot needs.
constexpr std::size_t BytesPerSlot = 73;

bool HasRoomForOneMore(std::size_t size, std::size_t capacity) noexcept
{
    return capacity != 0 && size < capacity - capacity / 4;
}

void ThrowInvalidKeyOrType()
{
    throw std::invalid_argument("A resource requires a valid key and value type.");
}

} // namespace

ResourceDictionary::ResourceDictionary()
    : m_ownerThreadId(CurrentThreadId())
{
}

ResourceDictionary::~ResourceDictionary()
{
    m_changed.DisconnectAll();
}

void ResourceDictionary::Add(const ResourceKey<>& key, const std::type_info* valueType, ValueBox value, const ThemeVariant* variant)
{
    VerifyCanAdd(key, valueType, value);

    Entry* entry = FindEntry(key);
    if (entry == nullptr) {
        Entry added { key, valueType, {}, {} };
        if (variant != nullptr)
            added.variantValues.push_back(VariantValue { variant->GetId(), std::move(value) });
        else
            added.defaultValue = std::move(value);
        InsertEntry(std::move(added));
        RaiseChanged(ResourceChangeKind::Added, key, variant);
        return;
    }

    if (!ValueBox::IsSameType(entry->valueType, valueType))
        throw std::invalid_argument("A resource key cannot be reused with a different value type.");

    if (variant != nullptr) {
        for (VariantValue& existing : entry->variantValues) {
            if (existing.variant == variant->GetId()) {
                existing.value = std::move(value);
                RaiseChanged(ResourceChangeKind::Replaced, key, variant);
                return;
            }
        }
        entry->variantValues.push_back(VariantValue { variant->GetId(), std::move(value) });
        RaiseChanged(ResourceChangeKind::Added, key, variant);
        return;
    }

    const bool hadDefault = !entry->defaultValue.IsEmpty();
    entry->defaultValue = std::move(value);
    RaiseChanged(hadDefault ? ResourceChangeKind::Replaced : ResourceChangeKind::Added, key, nullptr);
}

ResourceLookupResult ResourceDictionary::TryGetResource(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value, ThemeVariant variant)
{
    return Lookup(key, valueType, value, variant, false);
}

ResourceLookupResult ResourceDictionary::TryGetResource(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value)
{
    return Lookup(key, valueType, value, ThemeVariant(), true);
}

void ResourceDictionary::BeginUpdate()
{
    VerifyOwnerThread(*this);
    ++m_updateDepth;
}

void ResourceDictionary::EndUpdate()
{
    VerifyOwnerThread(*this);
    if (m_updateDepth == 0)
        throw std::logic_error("ResourceDictionary::EndUpdate called without BeginUpdate.");
    if (--m_updateDepth != 0 || !m_changePending)
        return;
    m_changePending = false;
    m_changed.Emit(ResourceChangedEventArgs { ResourceChangeKind::Reset, ResourceKey<>(), ThemeVariant::Default(), false, m_version });
}

void ResourceDictionary::Seal()
{
    VerifyOwnerThread(*this);
    m_sealed = true;
}

Subscription ResourceDictionary::ConnectChanged(std::function<void(const ResourceChangedEventArgs&)> handler)
{
    VerifyOwnerThread(*this);
    return m_changed.Connect(std::move(handler));
}

void ResourceDictionary::SetParent(ResourceDictionary* parent)
{
    VerifyOwnerThread(*this);
    m_parent = parent;
}

ResourceLookupResult ResourceDictionary::Lookup(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value, ThemeVariant variant, bool probe)
{
    VerifyOwnerThread(*this);
    if (!key.IsValid() || valueType == nullptr)
        ThrowInvalidKeyOrType();

    const Entry* entry = FindEntry(key);
    if (entry == nullptr && m_owningPackage != nullptr && m_owningPackage->MaterializeDeferredGroup(key))
        entry = FindEntry(key);
    if (entry == nullptr) {
        if (m_parent != nullptr)
            return m_parent->Lookup(key, valueType, value, variant, probe);
        return { ResourceLookupStatus::NotFound, true };
    }
    if (!ValueBox::IsSameType(entry->valueType, valueType))
        return { ResourceLookupStatus::TypeMismatch, true };
    if (probe && !entry->variantValues.empty())
        return { ResourceLookupStatus::NotFound, false };
    if (variant.GetId() != 0 && !entry->variantValues.empty()) {
        if (ResourceLookupResult result = CopyVariantValue(*entry, variant, value); result.status == ResourceLookupStatus::Found)
            return result;
    }
    // An entry that exists never falls back to the parent.
    if (entry->defaultValue.IsEmpty())
        return { ResourceLookupStatus::NotFound, true };
    value = entry->defaultValue;
    return { ResourceLookupStatus::Found, true };
}

// The value of the variant, else of its nearest base, else of Default.
ResourceLookupResult ResourceDictionary::CopyVariantValue(const Entry& entry, ThemeVariant variant, ValueBox& value)
{
    const ThemeVariantRegistry& registry = ThemeVariantRegistry::Instance();
    for (std::uint32_t id = variant.GetId(); id != 0;) {
        if (const ValueBox* found = FindVariantValue(entry, id)) {
            value = *found;
            return { ResourceLookupStatus::Found, true };
        }
        const std::optional<ThemeVariant> base = registry.GetBaseVariant(ThemeVariant(id));
        id = base ? base->GetId() : 0;
    }
    if (variant != ThemeVariant::Default()) {
        if (const ValueBox* found = FindVariantValue(entry, ThemeVariant::Default().GetId())) {
            value = *found;
            return { ResourceLookupStatus::Found, true };
        }
    }
    return { ResourceLookupStatus::NotFound, true };
}

const ValueBox* ResourceDictionary::FindVariantValue(const Entry& entry, std::uint32_t variant) noexcept
{
    for (const VariantValue& candidate : entry.variantValues) {
        if (candidate.variant == variant)
            return &candidate.value;
    }
    return nullptr;
}

bool ResourceDictionary::ContainsOwnEntry(const ResourceKey<>& key) const noexcept
{
    return FindEntry(key) != nullptr;
}

std::vector<ResourceKey<>> ResourceDictionary::GetOwnKeys() const
{
    std::vector<ResourceKey<>> keys;
    keys.reserve(m_size);
    for (const Slot& slot : m_slots) {
        if (slot.full)
            keys.push_back(slot.entry.key);
    }
    return keys;
}

void ResourceDictionary::MergeMaterializedEntries(ResourceDictionary& source)
{
    VerifyOwnerThread(*this);
    for (Slot& slot : source.m_slots) {
        if (!slot.full)
            continue;
        if (Entry* existing = FindEntry(slot.entry.key))
            *existing = std::move(slot.entry);
        else
            InsertEntry(std::move(slot.entry));
    }
    source.m_slots.clear();
    source.m_size = 0;
    ++m_version;
}

ResourceDictionary::Entry* ResourceDictionary::FindEntry(const ResourceKey<>& key) noexcept
{
    return const_cast<Entry*>(std::as_const(*this).FindEntry(key));
}

// Open addressing with triangular probing: offsets 1, 3, 6, 10, ... from the first slot.
const ResourceDictionary::Entry* ResourceDictionary::FindEntry(const ResourceKey<>& key) const noexcept
{
    const std::size_t capacity = m_slots.size();
    if (capacity == 0)
        return nullptr;
    std::size_t slot = Detail::ResourceKeySlot(key.Hash(), capacity);
    for (std::size_t probe = 1; probe <= capacity; ++probe) {
        const Slot& candidate = m_slots[slot];
        if (!candidate.full)
            return nullptr;
        if (candidate.entry.key == key)
            return &candidate.entry;
        slot = (slot + probe) & (capacity - 1);
    }
    return nullptr;
}

ResourceDictionary::Entry& ResourceDictionary::InsertEntry(Entry entry)
{
    if (!HasRoomForOneMore(m_size, m_slots.size()))
        Rebuild(m_slots.empty() ? InitialCapacity : m_slots.size() * 2);
    Slot& slot = PlaceInFirstEmptySlot(m_slots, entry.key);
    slot.entry = std::move(entry);
    slot.full = true;
    ++m_size;
    return slot.entry;
}

void ResourceDictionary::Rebuild(std::size_t capacity)
{
    if (capacity > SIZE_MAX / BytesPerSlot)
        throw std::bad_array_new_length();
    std::vector<Slot> slots(capacity);
    for (Slot& old : m_slots) {
        if (!old.full)
            continue;
        Slot& slot = PlaceInFirstEmptySlot(slots, old.entry.key);
        slot.entry = std::move(old.entry);
        slot.full = true;
    }
    m_slots = std::move(slots);
}

ResourceDictionary::Slot& ResourceDictionary::PlaceInFirstEmptySlot(std::vector<Slot>& slots, const ResourceKey<>& key) noexcept
{
    const std::size_t capacity = slots.size();
    std::size_t slot = Detail::ResourceKeySlot(key.Hash(), capacity);
    for (std::size_t probe = 1; slots[slot].full; ++probe)
        slot = (slot + probe) & (capacity - 1);
    return slots[slot];
}

void ResourceDictionary::VerifyCanAdd(const ResourceKey<>& key, const std::type_info* valueType, const ValueBox& value) const
{
    VerifyOwnerThread(*this);
    if (m_sealed)
        throw std::logic_error("A sealed ResourceDictionary is immutable.");
    if (!key.IsValid() || valueType == nullptr)
        ThrowInvalidKeyOrType();
    if (value.IsEmpty() || !ValueBox::IsSameType(value.Type(), valueType))
        throw std::invalid_argument("Resource value does not match its ResourceKey<T> type.");
}

void ResourceDictionary::RaiseChanged(ResourceChangeKind kind, const ResourceKey<>& key, const ThemeVariant* variant)
{
    ++m_version;
    if (m_updateDepth > 0) {
        m_changePending = true;
        return;
    }
    m_changed.Emit(ResourceChangedEventArgs {
        kind, key, variant != nullptr ? *variant : ThemeVariant::Default(), variant != nullptr, m_version });
}

} // namespace Tovalin
