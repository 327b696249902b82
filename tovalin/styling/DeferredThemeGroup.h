#pragma once

#include "tovalin/runtime/InlineVector.h"
#include "tovalin/runtime/SmallFunction.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/styling/ResourceKeyTable.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tovalin {

class ThemePackage;

enum class DeferredGroupState : std::uint8_t {
    Pending = 0,
    Materializing = 1,
    Materialized = 2,
};

// Resources that a factory produces only when one of them is first asked for:
// exact keys, and for named keys also name prefixes.
struct DeferredThemeGroup {
    using Factory = Internal::SmallFunction<void(ThemePackage&)>;

    Internal::InlineVector<ResourceKey<>, 4> exactKeys;
    Internal::InlineVector<std::string, 2> prefixes;
    Factory factory;
    // The start of the range of declaration order the group's style rules take.
    std::uint64_t styleOrderBase = 0;
    DeferredGroupState state = DeferredGroupState::Pending;

    bool DeclaresExactly(const ResourceKey<>& key) const noexcept;
    // The length of the longest prefix that begins `name`, or none.
    std::optional<std::size_t> LongestPrefixOf(std::string_view name) const noexcept;
    bool Covers(const ResourceKey<>& key) const;
};

// The deferred groups of one theme package, in declaration order (a group's
// index never changes), with an index from exact keys to groups.
class DeferredGroupRegistry {
public:
    DeferredGroupRegistry();

    std::size_t Add(DeferredThemeGroup group);
    void ReserveExactKeys(std::size_t count) { m_exactKeyIndex.Reserve(m_exactKeyIndex.Size() + count); }

    DeferredThemeGroup& operator[](std::size_t index) { return m_groups[index]; }
    const DeferredThemeGroup& operator[](std::size_t index) const { return m_groups[index]; }
    std::size_t GetGroupCount() const noexcept { return m_groups.size(); }

    std::optional<std::size_t> FindExact(const ResourceKey<>& key) const noexcept;
    bool HasPrefix(std::string_view prefix) const noexcept;
    // The group not yet materialized whose longest prefix begins `name`; the
    // first declared wins a tie.
    std::optional<std::size_t> FindByPrefix(std::string_view name) const noexcept;

    std::uint64_t GetPendingCount() const noexcept { return m_pendingCount; }
    void MarkMaterialized(std::size_t index) noexcept;

private:
    struct ExactKeyEntry {
        ResourceKey<> key;
        std::size_t group = 0;
    };

    std::vector<DeferredThemeGroup> m_groups;
    Detail::ResourceKeyTable<ExactKeyEntry> m_exactKeyIndex;
    std::uint64_t m_pendingCount = 0;
};

} // namespace Tovalin
