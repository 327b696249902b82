#pragma once

#include "tovalin/styling/ResourceChangedEventArgs.h"
#include "tovalin/styling/ResourceKey.h"
#include "tovalin/properties/ResourceLookupResult.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/styling/ThemeVariant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <typeinfo>
#include <vector>

namespace Tovalin {

class ThemePackage;

// Maps resource keys to values of one fixed type per key, each either for every
// theme variant or for single variants. Belongs to the thread that created it.
class ResourceDictionary {
public:
    ResourceDictionary();
    ~ResourceDictionary();
    ResourceDictionary(const ResourceDictionary&) = delete;
    ResourceDictionary& operator=(const ResourceDictionary&) = delete;

    // Adds or replaces the value of a key, for one variant when one is given.
    void Add(const ResourceKey<>& key, const std::type_info* valueType, ValueBox value, const ThemeVariant* variant = nullptr);

    template <typename T>
    void Add(const ResourceKey<T>& key, T value, const ThemeVariant* variant = nullptr)
    {
        Add(ResourceKey<>(key), &typeid(T), ValueBox::Box(std::move(value)), variant);
    }

    // Resolves the key for a variant (id 0: no variant); the answer is always final.
    ResourceLookupResult TryGetResource(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value, ThemeVariant variant);

    // Resolves the key without a variant; not final when the key's entry has
    // theme-specific values, so the caller has to ask again with its variant.
    ResourceLookupResult TryGetResource(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value);

    void BeginUpdate();
    void EndUpdate();

    // After sealing, Add throws; lookups, batches and connections stay allowed.
    void Seal();
    bool IsSealed() const noexcept { return m_sealed; }

    Subscription ConnectChanged(std::function<void(const ResourceChangedEventArgs&)> handler);

    void SetParent(ResourceDictionary* parent);
    ResourceDictionary* GetParent() const noexcept { return m_parent; }

    // A key missing from the own entries first asks this package to materialize
    // the deferred group that owns it.
    void SetOwningPackage(ThemePackage* package) noexcept { m_owningPackage = package; }
    ThemePackage* GetOwningPackage() const noexcept { return m_owningPackage; }

    bool ContainsOwnEntry(const ResourceKey<>& key) const noexcept;
    std::vector<ResourceKey<>> GetOwnKeys() const;
    // Takes over every entry of a materialized deferred group. The resources
    // belonged to the package from the start, so a sealed dictionary takes them
    // too and nobody is told of a change.
    void MergeMaterializedEntries(ResourceDictionary& source);

    std::uint64_t GetVersion() const noexcept { return m_version; }
    std::size_t GetSize() const noexcept { return m_size; }
    std::size_t GetCapacity() const noexcept { return m_slots.size(); }
    std::uint32_t GetOwnerThreadId() const noexcept { return m_ownerThreadId; }

private:
    struct VariantValue {
        std::uint32_t variant = 0;
        ValueBox value;
    };

    struct Entry {
        ResourceKey<> key;
        const std::type_info* valueType = nullptr;
        ValueBox defaultValue;
        std::vector<VariantValue> variantValues;
    };

    struct Slot {
        bool full = false;
        Entry entry;
    };

    ResourceLookupResult Lookup(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value, ThemeVariant variant, bool probe);
    static ResourceLookupResult CopyVariantValue(const Entry& entry, ThemeVariant variant, ValueBox& value);
    static const ValueBox* FindVariantValue(const Entry& entry, std::uint32_t variant) noexcept;

    Entry* FindEntry(const ResourceKey<>& key) noexcept;
    const Entry* FindEntry(const ResourceKey<>& key) const noexcept;
    Entry& InsertEntry(Entry entry);
    void Rebuild(std::size_t capacity);
    static Slot& PlaceInFirstEmptySlot(std::vector<Slot>& slots, const ResourceKey<>& key) noexcept;

    void VerifyCanAdd(const ResourceKey<>& key, const std::type_info* valueType, const ValueBox& value) const;
    void RaiseChanged(ResourceChangeKind kind, const ResourceKey<>& key, const ThemeVariant* variant);

    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
    ResourceDictionary* m_parent = nullptr;
    ThemePackage* m_owningPackage = nullptr;
    Signal<const ResourceChangedEventArgs&> m_changed;
    std::uint64_t m_version = 0;
    std::uint32_t m_updateDepth = 0;
    std::uint32_t m_ownerThreadId = 0;
    bool m_sealed = false;
    bool m_changePending = false;
};

} // namespace Tovalin
