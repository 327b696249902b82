/*
 * Stores typed resources by key, where an entry holds a default value and any number of values for
 * theme variants. Add validates, changes the entry and reports the change; between BeginUpdate and
 * EndUpdate the reports collapse into one Reset. Lookup searches its own table, then asks the
 * deferred owner to produce the key, then goes to the parent. Another dictionary's entries are
 * taken in by CheckMergeConflicts followed by MergeMissing.
 */
#include "tovalin/styling/ResourceDictionary.h"

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/styling/ThemePackage.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

void ThrowInvalidResourceKeyOrType()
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
    // All checks come before the first change, so a refused value leaves the dictionary and its
    // version as they were.
    VerifyCanAdd(key, valueType, value);

    Entry* entry = m_table.Find(key);
    if (entry == nullptr) {
        Entry added { key, valueType, {}, {} };
        // The default stays empty here, so a lookup that matches none of the entry's variants
        // reports NotFound.
        if (variant != nullptr)
            added.variantValues.push_back(VariantValue { variant->GetId(), std::move(value) });
        else
            added.defaultValue = std::move(value);
        m_table.Insert(std::move(added));
        RaiseChanged(ResourceChangeKind::Added, key, variant);
        return;
    }

    // The first Add fixes the type for the key, for its default and all its variants alike.
    if (!ValueBox::IsSameType(entry->valueType, valueType))
        throw std::invalid_argument("A resource key cannot be reused with a different value type.");

    if (variant != nullptr) {
        for (VariantValue& existing : entry->variantValues) {
            // Replacing in place keeps at most one value per variant, which lets FindVariantValue
            // stop at the first match.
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

    // Read before the assignment: giving a default to an entry that had only variant values counts
    // as Added, not Replaced.
    const bool hadDefault = !entry->defaultValue.IsEmpty();
    entry->defaultValue = std::move(value);
    RaiseChanged(hadDefault ? ResourceChangeKind::Replaced : ResourceChangeKind::Added, key, nullptr);
}

void ResourceDictionary::AddControlTheme(const ResourceKey<>& key, std::shared_ptr<ControlTheme> theme)
{
    // Boxed under the shared_ptr type, the same type that theme lookups ask for; any other would
    // end in TypeMismatch.
    Add(key, &typeid(std::shared_ptr<ControlTheme>), ValueBox::Box(std::move(theme)), nullptr);
}

ResourceLookupResult ResourceDictionary::TryGetResource(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value, ThemeVariant variant)
{
    return Lookup(key, valueType, value, variant, false);
}

ResourceLookupResult ResourceDictionary::ProbeResource(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value)
{
    return Lookup(key, valueType, value, ThemeVariant(), true);
}

// Writes to value only when the result is Found; on any other status the caller's box keeps its
// content.
ResourceLookupResult ResourceDictionary::Lookup(const ResourceKey<>& key, const std::type_info* valueType, ValueBox& value, ThemeVariant variant, bool probe)
{
    VerifyOwnerThread(*this);
    if (!key.IsValid() || valueType == nullptr)
        ThrowInvalidResourceKeyOrType();

    const Entry* entry = m_table.Find(key);
    // The table is searched again because materializing can add the entry. This comes before the
    // parent, so a deferred resource of this dictionary hides a parent's resource with the same
    // key.
    if (entry == nullptr && m_deferredOwner != nullptr && m_deferredOwner->MaterializeDeferred(key))
        entry = m_table.Find(key);
    if (entry == nullptr) {
        // The parent repeats the whole procedure, including its own deferred groups and its own
        // parent.
        if (m_parent != nullptr)
            return m_parent->Lookup(key, valueType, value, variant, probe);
        return { ResourceLookupStatus::NotFound, true };
    }
    // A key of another type ends the search; the parent is not asked for a better match.
    if (!ValueBox::IsSameType(entry->valueType, valueType))
        return { ResourceLookupStatus::TypeMismatch, true };
    // A probe has no variant to choose by. The false field sets this answer apart from a plain
    // NotFound, which carries true.
    if (probe && !entry->variantValues.empty())
        return { ResourceLookupStatus::NotFound, false };
    // Variant id 0 means no variant and goes straight to the entry's default, as does a variant
    // lookup that finds nothing.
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
    // With values for variants 3 and 5, a lookup for 7 whose base is 5 tries 7, then 5, and stops
    // there. A variant without a base sets id to 0 and ends the loop.
    for (std::uint32_t id = variant.GetId(); id != 0;) {
        if (const ValueBox* found = FindVariantValue(entry, id)) {
            value = *found;
            return { ResourceLookupStatus::Found, true };
        }
        const std::optional<ThemeVariant> base = registry.GetBaseVariant(ThemeVariant(id));
        id = base ? base->GetId() : 0;
    }
    // For the Default variant itself the loop has already made this search.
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
    // Only the outermost call reports: after two BeginUpdate calls the first EndUpdate lowers the
    // depth to 1 and returns. An update without changes stays silent.
    if (--m_updateDepth != 0 || !m_changePending)
        return;
    // Cleared before the event goes out, so a handler that begins an update of its own starts
    // without a leftover change.
    m_changePending = false;
    m_changed.Emit(ResourceChangedEventArgs { ResourceChangeKind::Reset, ResourceKey<>(), ThemeVariant::Default(), false, m_version });
}

void ResourceDictionary::Seal()
{
    VerifyOwnerThread(*this);
    // Only Add is stopped by this flag; MergeMissing does not test it, so entries of a deferred
    // group can still come in.
    m_sealed = true;
}

Subscription ResourceDictionary::ConnectChanged(std::function<void(const ResourceChangedEventArgs&)> handler)
{
    VerifyOwnerThread(*this);
    return m_changed.Connect(std::move(handler));
}

void ResourceDictionary::ForEachValue(const std::function<void(const ValueBox&)>& visit) const
{
    VerifyOwnerThread(*this);
    if (!visit)
        return;
    // The callback must not add to this dictionary, as that could grow the variantValues being
    // iterated.
    m_table.ForEach([&visit](const Entry& entry) {
        if (!entry.defaultValue.IsEmpty())
            visit(entry.defaultValue);
        for (const VariantValue& variantValue : entry.variantValues)
            visit(variantValue.value);
    });
}

void ResourceDictionary::ForEachKey(const std::function<void(const ResourceKey<>&)>& visit) const
{
    VerifyOwnerThread(*this);
    if (!visit)
        return;
    m_table.ForEach([&visit](const Entry& entry) { visit(entry.key); });
}

bool ResourceDictionary::Contains(const ResourceKey<>& key) const
{
    VerifyOwnerThread(*this);
    // Looks at this table only: the parent is not asked and no deferred group is materialized.
    return m_table.Find(key) != nullptr;
}

void ResourceDictionary::CheckMergeConflicts(const ResourceDictionary& other)
{
    VerifyOwnerThread(*this);
    VerifyOwnerThread(other);
    // Finds every conflict before anything is moved, so a throw leaves both dictionaries
    // unchanged. The space reserved afterwards covers all the entries that MergeMissing may
    // insert.
    other.m_table.ForEach([this](const Entry& entry) {
        if (m_table.Find(entry.key) != nullptr)
            throw std::logic_error("A deferred theme group produced a resource key that is already present: " + entry.key.ToString());
    });
    m_table.Reserve(m_table.Size() + other.m_table.Size());
}

void ResourceDictionary::MergeMissing(ResourceDictionary& other)
{
    // A key already present keeps its current entry. No change is reported and the version stays
    // the same.
    other.m_table.TakeAll([this](Entry&& entry) {
        if (m_table.Find(entry.key) == nullptr)
            m_table.Insert(std::move(entry));
    });
}

void ResourceDictionary::SetParent(ResourceDictionary* parent)
{
    VerifyOwnerThread(*this);
    // A plain pointer that is not owned: the parent must live as long as lookups can reach it, or
    // be reset to null.
    m_parent = parent;
}

void ResourceDictionary::VerifyCanAdd(const ResourceKey<>& key, const std::type_info* valueType, const ValueBox& value) const
{
    VerifyOwnerThread(*this);
    if (m_sealed)
        throw std::logic_error("A sealed ResourceDictionary is immutable.");
    if (!key.IsValid() || valueType == nullptr)
        ThrowInvalidResourceKeyOrType();
    if (value.IsEmpty() || !ValueBox::IsSameType(value.Type(), valueType))
        throw std::invalid_argument("Resource value does not match its ResourceKey<T> type.");
    // A value set directly would collide with the one the group's factory produces later under the
    // same key.
    if (m_deferredOwner != nullptr && m_deferredOwner->IsDeferredKey(key))
        throw std::logic_error("A resource key owned by a deferred theme group cannot be set directly: " + key.ToString());
}

void ResourceDictionary::RaiseChanged(ResourceChangeKind kind, const ResourceKey<>& key, const ThemeVariant* variant)
{
    // The version also rises inside an update: three changes starting from version 4 give one
    // Reset that carries version 7.
    ++m_version;
    if (m_updateDepth > 0) {
        m_changePending = true;
        return;
    }
    // Without a variant the event names Default but carries false, so handlers can tell a change
    // of the default value from a change of the Default variant's value.
    m_changed.Emit(ResourceChangedEventArgs {
        kind, key, variant != nullptr ? *variant : ThemeVariant::Default(), variant != nullptr, m_version });
}

} // namespace Tovalin
