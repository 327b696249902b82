#pragma once

#include "tovalin/properties/ResourceLookupResult.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/properties/ResourceChangedEventArgs.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/styling/ResourceKeyTable.h"
#include "tovalin/runtime/ThemeVariant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace Tovalin {

class ControlTheme;
class ThemePackage;

// Maps resource keys to values of one fixed type per key, each either for every
// theme variant (the default value) or for single variants. A missing key may be
// supplied by the deferred groups of the owning theme package, then by the
// parent. Belongs to the thread that created it; sealing makes it read-only.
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

    void AddControlTheme(const ResourceKey<>& key, std::shared_ptr<ControlTheme> theme);

    // Resolves the key for a variant (id 0: no variant); the answer is always final.
    ResourceLookupResult TryGetResource(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value, ThemeVariant variant);

    // Resolves the key without a variant; not final when the key's entry has
    // theme-specific values, so the caller has to ask again with its variant.
    ResourceLookupResult ProbeResource(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value);

    ResourceLookupResult Lookup(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value, ThemeVariant variant, bool probe);

    void BeginUpdate();
    void EndUpdate();

    // After sealing, Add throws; lookups, batches and connections stay allowed.
    void Seal();
    bool IsSealed() const noexcept { return m_sealed; }

    Subscription ConnectChanged(std::function<void(const ResourceChangedEventArgs&)> handler);

    // Every stored value: per entry in table order its default value, then its variant values.
    void ForEachValue(const std::function<void(const ValueBox&)>& visit) const;
    void ForEachKey(const std::function<void(const ResourceKey<>&)>& visit) const;
    bool Contains(const ResourceKey<>& key) const;

    // Refuses a merge of `other` that would meet a key already here, and
    // otherwise makes room for both, so that the merge cannot fail.
    void CheckMergeConflicts(const ResourceDictionary& other);
    // Moves in every entry of `other` whose key is absent here, silently and from
    // whichever thread materializes the deferred group that produced them.
    void MergeMissing(ResourceDictionary& other);

    void SetParent(ResourceDictionary* parent);
    ResourceDictionary* GetParent() const noexcept { return m_parent; }

    // The package whose deferred groups supply missing keys; only a package's own dictionary has one.
    void SetDeferredOwner(ThemePackage* package) noexcept { m_deferredOwner = package; }
    ThemePackage* GetDeferredOwner() const noexcept { return m_deferredOwner; }

    std::uint64_t GetVersion() const noexcept { return m_version; }
    std::size_t GetSize() const noexcept { return m_table.Size(); }
    std::size_t GetCapacity() const noexcept { return m_table.Capacity(); }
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

    static ResourceLookupResult CopyVariantValue(const Entry& entry, ThemeVariant variant, ValueBox& value);
    static const ValueBox* FindVariantValue(const Entry& entry, std::uint32_t variant) noexcept;

    void VerifyCanAdd(const ResourceKey<>& key, const std::type_info* valueType, const ValueBox& value) const;
    void RaiseChanged(ResourceChangeKind kind, const ResourceKey<>& key, const ThemeVariant* variant);

    Detail::ResourceKeyTable<Entry> m_table;
    ResourceDictionary* m_parent = nullptr;
    ThemePackage* m_deferredOwner = nullptr;
    Signal<const ResourceChangedEventArgs&> m_changed;
    std::uint64_t m_version = 0;
    std::uint32_t m_updateDepth = 0;
    std::uint32_t m_ownerThreadId = 0;
    bool m_sealed = false;
    bool m_changePending = false;
};

} // namespace Tovalin
