#include "tovalin/styling/ThemePackage.h"

#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/StringInterner.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {

namespace {

bool DeclaresPrefixOf(const DeferredThemeGroup& group, std::string_view name, std::size_t& longest) noexcept
{
    bool matched = false;
    for (const std::string& prefix : group.prefixes) {
        if (name.starts_with(prefix) && (!matched || prefix.size() > longest)) {
            longest = prefix.size();
            matched = true;
        }
    }
    return matched;
}

std::string_view NameOf(const ResourceKey<>& key)
{
    if (key.GetKind() != ResourceKeyKind::Named || key.GetName() == 0)
        return {};
    return StringInterner::GetString(key.GetName());
}

} // namespace

ThemePackage::ThemePackage()
{
    m_resources.SetOwningPackage(this);
}

ThemePackage::~ThemePackage() = default;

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
    m_resources.Seal();
    m_styles.Seal();
    m_dataTemplates.Seal();
    m_published = true;
}

void ThemePackage::AddDeferredGroup(std::vector<ResourceKey<>> exactKeys, std::vector<std::string> prefixes,
    DeferredThemeGroup::Factory factory)
{
    VerifyOwnerThread(*this);
    if (m_published)
        throw std::logic_error("A published ThemePackage cannot add a deferred group.");
    if (!factory)
        throw std::invalid_argument("A deferred theme group requires a factory.");
    if (exactKeys.empty() && prefixes.empty())
        throw std::invalid_argument("A deferred theme group requires at least one resource trigger.");
    VerifyDeferredKeys(exactKeys);
    VerifyDeferredPrefixes(prefixes);

    DeferredThemeGroup group;
    for (const ResourceKey<>& key : exactKeys)
        group.exactKeys.push_back(key);
    for (std::string& prefix : prefixes)
        group.prefixes.push_back(std::move(prefix));
    group.factory = std::move(factory);
    if (m_deferredGroups == nullptr)
        m_deferredGroups = std::make_unique<DeferredThemeGroupTable>();
    group.styleOrderBase = m_styles.ReserveDeferredOrder();
    m_deferredGroups->groups.push_back(std::move(group));
    const std::uint64_t index = m_deferredGroups->groups.size() - 1;
    for (const ResourceKey<>& key : exactKeys) {
        if (!m_deferredGroups->keyIndex.Find(key))
            m_deferredGroups->keyIndex.Insert(key, index);
    }
    ++m_deferredGroups->pendingCount;
}

void ThemePackage::VerifyDeferredKeys(const std::vector<ResourceKey<>>& exactKeys) const
{
    for (auto it = exactKeys.begin(); it != exactKeys.end(); ++it) {
        if (!it->IsValid())
            throw std::invalid_argument("A deferred theme group cannot contain an invalid resource key.");
        if (FindResourceKey(exactKeys.data(), &*it, *it) != &*it)
            throw std::invalid_argument("A deferred theme group contains a duplicate exact resource key.");
        if (m_resources.ContainsOwnEntry(*it))
            throw std::invalid_argument("A deferred theme resource key is already materialized: " + it->ToString());
        if (m_deferredGroups != nullptr && m_deferredGroups->keyIndex.Find(*it))
            throw std::invalid_argument(
                "A deferred theme resource key is registered by more than one group: " + it->ToString());
    }
}

void ThemePackage::VerifyDeferredPrefixes(const std::vector<std::string>& prefixes) const
{
    for (auto it = prefixes.begin(); it != prefixes.end(); ++it) {
        if (it->empty())
            throw std::invalid_argument("A deferred theme resource prefix cannot be empty.");
        if (std::find(prefixes.begin(), it, *it) != it)
            throw std::invalid_argument("A deferred theme group contains a duplicate resource prefix.");
        if (m_deferredGroups == nullptr)
            continue;
        for (const DeferredThemeGroup& group : m_deferredGroups->groups) {
            if (std::find(group.prefixes.begin(), group.prefixes.end(), *it) != group.prefixes.end())
                throw std::invalid_argument(
                    "A deferred theme resource prefix is registered by more than one group: " + *it);
        }
    }
}

bool ThemePackage::MaterializeDeferredGroup(const ResourceKey<>& key)
{
    VerifyOwnerThread(*this);
    if (m_deferredGroups == nullptr)
        return false;
    bool materialized = false;
    for (;;) {
        bool byPrefix = false;
        const std::optional<std::size_t> index = FindDeferredGroup(key, byPrefix);
        if (!index)
            return materialized;
        const std::uint8_t state = m_deferredGroups->groups[*index].state;
        if (state == DeferredThemeGroup::Materializing)
            throw std::logic_error("A deferred theme resource group recursively requested itself: " + key.ToString());
        if (state == DeferredThemeGroup::Materialized)
            return materialized;
        RunDeferredGroup(*index);
        materialized = true;
        // Another group may declare a shorter prefix of the same name.
        if (!byPrefix || m_resources.ContainsOwnEntry(key))
            return true;
    }
}

// By exact key first; for a named key, else the group not yet materialized
// whose longest prefix begins the name (the first such group on a tie).
std::optional<std::size_t> ThemePackage::FindDeferredGroup(const ResourceKey<>& key, bool& byPrefix) const
{
    if (const std::optional<std::uint64_t> index = m_deferredGroups->keyIndex.Find(key))
        return static_cast<std::size_t>(*index);
    const std::string_view name = NameOf(key);
    if (name.empty())
        return std::nullopt;
    std::optional<std::size_t> best;
    std::size_t bestLength = 0;
    const auto& groups = m_deferredGroups->groups;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].state == DeferredThemeGroup::Materialized)
            continue;
        std::size_t length = 0;
        if (DeclaresPrefixOf(groups[i], name, length) && (!best || length > bestLength)) {
            best = i;
            bestLength = length;
        }
    }
    byPrefix = best.has_value();
    return best;
}

// The scope alone lowers the depth when it ends, committed or not: lowering it
// here as well would count every successful materialization twice.
void ThemePackage::RunDeferredGroup(std::size_t index)
{
    m_deferredGroups->groups[index].state = DeferredThemeGroup::Materializing;
    ++m_materializingDepth;
    DeferredMaterializationScope scope(*this, index);

    ThemePackage produced;
    produced.m_themeVariant = m_themeVariant;
    produced.m_resources.SetParent(&m_resources);
    // The factory may add groups to this package, so the group is reached by index, never kept by reference.
    DeferredThemeGroup::Factory factory = std::move(m_deferredGroups->groups[index].factory);
    try {
        factory(produced);
    } catch (...) {
        m_deferredGroups->groups[index].factory = std::move(factory);
        throw;
    }
    DeferredThemeGroup& group = m_deferredGroups->groups[index];
    try {
        VerifyMaterializedGroup(group, produced);
    } catch (...) {
        group.factory = std::move(factory);
        throw;
    }
    m_resources.MergeMaterializedEntries(produced.m_resources);
    group.state = DeferredThemeGroup::Materialized;
    --m_deferredGroups->pendingCount;
    scope.Commit();
}

void ThemePackage::VerifyMaterializedGroup(const DeferredThemeGroup& group, const ThemePackage& produced) const
{
    if (produced.m_deferredGroups != nullptr)
        throw std::logic_error("A deferred theme group cannot register nested deferred groups.");
    if (!produced.m_dataTemplates.IsEmpty())
        throw std::logic_error("A deferred theme group cannot publish data templates.");
    if (produced.m_themeVariant != m_themeVariant)
        throw std::logic_error("A deferred theme group cannot change the package theme variant.");
    for (const ResourceKey<>& key : group.exactKeys) {
        if (!produced.m_resources.ContainsOwnEntry(key))
            throw std::logic_error("A deferred theme group did not produce its declared exact resource key: " + key.ToString());
    }
    for (const ResourceKey<>& key : produced.m_resources.GetOwnKeys()) {
        const bool declared = FindResourceKey(group.exactKeys.begin(), group.exactKeys.end(), key) != group.exactKeys.end();
        std::size_t length = 0;
        if (!declared && !DeclaresPrefixOf(group, NameOf(key), length))
            throw std::logic_error("A deferred theme group produced an undeclared resource key: " + key.ToString());
    }
}

void ThemePackage::EndDeferredMaterialization(std::size_t group, bool committed) noexcept
{
    --m_materializingDepth;
    if (!committed)
        m_deferredGroups->groups[group].state = DeferredThemeGroup::Pending;
}

} // namespace Tovalin
