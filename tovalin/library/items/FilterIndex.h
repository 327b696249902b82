#pragma once

#include "tovalin/properties/ContentValue.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Tovalin {

class IItemsSource;

using ItemsFilter = std::function<bool(const ContentValue&)>;

// Which source items pass a filter: one bit per source item and a rank
// directory every 512 items, so that both directions of the position mapping
// cost a few word counts.
class FilterIndex {
public:
    static constexpr std::uint64_t WordsPerRank = 8;
    static constexpr std::uint64_t ItemsPerRank = WordsPerRank * 64;

    // Tests the first `count` items of the source once each, in index order.
    void Build(const IItemsSource& source, std::uint64_t count, const ItemsFilter& filter);

    std::uint64_t GetSize() const noexcept { return m_size; }
    // The number of items that pass.
    std::uint64_t GetIncluded() const noexcept { return m_included; }

    bool IsIncluded(std::uint64_t position) const noexcept;
    // Callers rebuild the ranks after a series of these.
    void SetIncluded(std::uint64_t position, bool included) noexcept;
    void RebuildRanks() noexcept;
    // When nothing below the position changed since the ranks were last right.
    void RebuildRanksFrom(std::uint64_t position) noexcept;

    // The number of included items below a source position.
    std::uint64_t Rank(std::uint64_t position) const noexcept;
    // The source position of the index-th included item.
    std::uint64_t SourceIndexOf(std::uint64_t index) const;

    // Opens n clear positions at `at`, shifting the later bits up.
    void InsertPositions(std::uint64_t at, std::uint64_t count);
    void RemovePositions(std::uint64_t at, std::uint64_t count);

private:
    void ResizeWords();

    std::vector<std::uint64_t> m_words;
    std::vector<std::uint64_t> m_ranks;
    std::uint64_t m_size = 0;
    std::uint64_t m_included = 0;
};

} // namespace Tovalin
