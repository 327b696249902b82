#include "tovalin/styling/ThemePackage.h"

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/styling/ControlTheme.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Tovalin {

// Marks a group as materializing for the life of its factory run, holding the
// factory outside the registry, which the factory may grow. Whatever way the
// run ends, the package's materializing count goes back down (a package left
// counting would refuse every later theme replacement). A group that did not
// reach the materialized state becomes pending again with its factory, so that
// a later lookup runs it afresh; a materialized group's factory is released.
class ThemePackage::MaterializationScope {
public:
    MaterializationScope(ThemePackage& package, std::size_t group) noexcept
        : m_package(package)
        , m_group(group)
    {
        DeferredThemeGroup& deferred = (*m_package.m_deferredRegistry)[m_group];
        m_factory = std::move(deferred.factory);
        deferred.state = DeferredGroupState::Materializing;
        ++m_package.m_materializingCount;
    }
    MaterializationScope(const MaterializationScope&) = delete;
    MaterializationScope& operator=(const MaterializationScope&) = delete;

    ~MaterializationScope()
    {
        DeferredThemeGroup& deferred = (*m_package.m_deferredRegistry)[m_group];
        if (deferred.state == DeferredGroupState::Materializing) {
            deferred.state = DeferredGroupState::Pending;
            deferred.factory = std::move(m_factory);
        }
        --m_package.m_materializingCount;
    }

    void RunFactory(ThemePackage& produced) { m_factory(produced); }

private:
    ThemePackage& m_package;
    std::size_t m_group;
    DeferredThemeGroup::Factory m_factory;
};

ThemePackage::ThemePackage()
{
    m_resources.SetDeferredOwner(this);
}

ThemePackage::~ThemePackage()
{
    m_resources.SetDeferredOwner(nullptr);
    m_deferredRegistry.reset();
}

void ThemePackage::SetThemeVariant(ThemeVariant variant)
{
    VerifyOwnerThread(*this);
    if (m_published)
        throw std::logic_error("A published ThemePackage is immutable.");
    m_themeVariant = variant;
}

void ThemePackage::Publish()
{
    VerifyOwnerThread(*this);
    if (m_published)
        return;
    m_resources.ForEachValue([](const ValueBox& value) {
        if (const auto* theme = value.TryUnbox<std::shared_ptr<ControlTheme>>(); theme != nullptr && *theme != nullptr)
            (*theme)->Seal();
    });
    m_resources.Seal();
    m_styles.Seal();
    m_dataTemplates.Seal();
    m_published = true;
}

void ThemePackage::AddDeferredGroup(
    std::span<const ResourceKey<>> exactKeys, std::span<const std::string_view> prefixes, DeferredThemeGroup::Factory factory)
{
    VerifyOwnerThread(*this);
    if (m_published)
        throw std::logic_error("A published ThemePackage cannot add a deferred group.");
    if (!factory)
        throw std::invalid_argument("A deferred theme group requires a factory.");
    if (exactKeys.empty() && prefixes.empty())
        throw std::invalid_argument("A deferred theme group requires at least one resource trigger.");
    if (m_deferredRegistry == nullptr)
        m_deferredRegistry = std::make_unique<DeferredGroupRegistry>();
    VerifyDeferredKeys(exactKeys);
    VerifyDeferredPrefixes(prefixes);

    DeferredThemeGroup group;
    for (const ResourceKey<>& key : exactKeys)
        group.exactKeys.push_back(key);
    for (std::string_view prefix : prefixes)
        group.prefixes.emplace_back(prefix);
    group.factory = std::move(factory);
    m_deferredRegistry->ReserveExactKeys(exactKeys.size());
    group.styleOrderBase = m_styles.ReserveDeferredOrderRange();
    m_deferredRegistry->Add(std::move(group));
}

void ThemePackage::VerifyDeferredKeys(std::span<const ResourceKey<>> exactKeys) const
{
    for (auto key = exactKeys.begin(); key != exactKeys.end(); ++key) {
        if (!key->IsValid())
            throw std::invalid_argument("A deferred theme group cannot contain an invalid resource key.");
        if (std::find(exactKeys.begin(), key, *key) != key)
            throw std::invalid_argument("A deferred theme group contains a duplicate exact resource key.");
        if (m_resources.Contains(*key))
            throw std::invalid_argument("A deferred theme resource key is already materialized: " + key->ToString());
        if (m_deferredRegistry->FindExact(*key))
            throw std::invalid_argument("A deferred theme resource key is registered by more than one group: " + key->ToString());
    }
}

void ThemePackage::VerifyDeferredPrefixes(std::span<const std::string_view> prefixes) const
{
    for (auto prefix = prefixes.begin(); prefix != prefixes.end(); ++prefix) {
        if (prefix->empty())
            throw std::invalid_argument("A deferred theme resource prefix cannot be empty.");
        if (std::find(prefixes.begin(), prefix, *prefix) != prefix)
            throw std::invalid_argument("A deferred theme group contains a duplicate resource prefix.");
        if (m_deferredRegistry->HasPrefix(*prefix))
            throw std::invalid_argument("A deferred theme resource prefix is registered by more than one group: " + std::string(*prefix));
    }
}

bool ThemePackage::IsDeferredKey(const ResourceKey<>& key) const
{
    VerifyOwnerThread(*this);
    return m_deferredRegistry != nullptr && m_deferredRegistry->FindExact(key).has_value();
}

bool ThemePackage::MaterializeDeferred(const ResourceKey<>& key)
{
    VerifyOwnerThread(*this);
    if (m_deferredRegistry == nullptr)
        return false;
    bool materialized = false;
    for (;;) {
        bool exact = false;
        const std::optional<std::size_t> index = FindDeferredGroup(key, exact);
        if (!index)
            return materialized;
        const DeferredGroupState state = (*m_deferredRegistry)[*index].state;
        if (state == DeferredGroupState::Materializing)
            throw std::logic_error("A deferred theme resource group recursively requested itself: " + key.ToString());
        if (state == DeferredGroupState::Materialized)
            return materialized;
        MaterializeGroup(*index);
        materialized = true;
        // A prefix group need not produce this very key; a group with a shorter
        // prefix of the name may still do so.
        if (exact || m_resources.Contains(key))
            return true;
    }
}

// By exact key first; for a named key, else the longest matching prefix among
// the groups not yet materialized. Type keys never match a prefix.
std::optional<std::size_t> ThemePackage::FindDeferredGroup(const ResourceKey<>& key, bool& exact) const
{
    exact = false;
    if (const std::optional<std::size_t> index = m_deferredRegistry->FindExact(key)) {
        exact = true;
        return index;
    }
    if (key.GetKind() != ResourceKeyKind::Named || key.GetName() == 0)
        return std::nullopt;
    return m_deferredRegistry->FindByPrefix(StringInterner::GetString(key.GetName()));
}

// The factory runs into a temporary package whose dictionary falls back to this
// one, so its own lookups see the whole theme. Everything is checked before
// anything is merged, so a failed group leaves this package unchanged.
void ThemePackage::MaterializeGroup(std::size_t index)
{
    MaterializationScope scope(*this, index);
    const std::uint64_t styleOrderBase = (*m_deferredRegistry)[index].styleOrderBase;

    ThemePackage produced;
    produced.m_resources.SetParent(&m_resources);
    produced.m_themeVariant = m_themeVariant;
    produced.m_styles.SetDeferredOrderBase(styleOrderBase);

    // The factory may declare groups on this package before it is published, so
    // the group is reached by index each time, never kept by reference.
    scope.RunFactory(produced);

    VerifyFactoryOutcome(produced, styleOrderBase);
    produced.Publish();
    VerifyProducedKeys((*m_deferredRegistry)[index], produced.m_resources);
    m_resources.CheckMergeConflicts(produced.m_resources);
    DeferredRuleInsertion insertion = m_styles.PrepareDeferredInsertion(produced.m_styles);
    const bool bringsRules = !insertion.IsEmpty();

    m_resources.MergeMissing(produced.m_resources);
    m_styles.CommitDeferredInsertion(std::move(insertion));
    m_deferredRegistry->MarkMaterialized(index);
    if (bringsRules)
        m_styles.NotifyChanged();
}

void ThemePackage::VerifyFactoryOutcome(ThemePackage& produced, std::uint64_t styleOrderBase) const
{
    if (produced.m_deferredRegistry != nullptr)
        throw std::logic_error("A deferred theme group cannot register nested deferred groups.");
    if (!produced.m_dataTemplates.IsEmpty())
        throw std::logic_error("A deferred theme group cannot publish data templates.");
    if (produced.m_themeVariant != m_themeVariant)
        throw std::logic_error("A deferred theme group cannot change the package theme variant.");
    produced.m_styles.CheckDeferredOrderRange(styleOrderBase);
}

void ThemePackage::VerifyProducedKeys(const DeferredThemeGroup& group, const ResourceDictionary& produced) const
{
    for (const ResourceKey<>& key : group.exactKeys) {
        if (!produced.Contains(key))
            throw std::logic_error("A deferred theme group did not produce its declared exact resource key: " + key.ToString());
    }
    produced.ForEachKey([&group](const ResourceKey<>& key) {
        if (!group.Covers(key))
            throw std::logic_error("A deferred theme group produced an undeclared resource key: " + key.ToString());
    });
}

} // namespace Tovalin
