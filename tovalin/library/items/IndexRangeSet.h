#pragma once

#include "tovalin/runtime/InlineVector.h"

#include <cstdint>

namespace Tovalin {

// One inclusive run of item indices.
struct IndexRange {
    IndexRange() noexcept = default;
    // The bounds may come in either order; a negative one throws std::invalid_argument.
    IndexRange(std::int32_t a, std::int32_t b);

    std::uint64_t Count() const noexcept
    {
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(End) - Start + 1);
    }
    bool Contains(std::int32_t index) const noexcept { return Start <= index && index <= End; }
    bool Intersects(const IndexRange& other) const noexcept { return !(other.End < Start || End < other.Start); }

    friend bool operator==(const IndexRange&, const IndexRange&) = default;

    std::int32_t Start = 0;
    std::int32_t End = 0;
};

// A set of item indices as sorted runs separated by at least one uncovered
// index, so each set of indices has exactly one form. The first four runs
// live inside the value, which keeps a selection of everything one run and
// allocation-free.
class IndexRangeSet {
public:
    using RangeList = Internal::InlineVector<IndexRange, 4>;

    IndexRangeSet() noexcept = default;
    IndexRangeSet(const IndexRangeSet&) = default;
    IndexRangeSet& operator=(const IndexRangeSet&) = default;
    // The source is left empty.
    IndexRangeSet(IndexRangeSet&& other) noexcept;
    IndexRangeSet& operator=(IndexRangeSet&& other) noexcept;

    const RangeList& GetRanges() const noexcept { return m_ranges; }
    std::uint64_t GetSelectedCount() const noexcept { return m_selectedCount; }
    bool IsEmpty() const noexcept { return m_ranges.empty(); }

    bool Contains(std::int32_t index) const noexcept;
    // How many indices the run added; 0 leaves the set exactly as it was.
    std::uint64_t Add(const IndexRange& range);
    // How many of the run's indices were in the set.
    std::uint64_t Remove(const IndexRange& range);
    void Assign(const IndexRangeSet& other) { *this = other; }
    void Clear() noexcept;

    // Pairwise equal runs; the count follows from them.
    friend bool operator==(const IndexRangeSet& a, const IndexRangeSet& b) noexcept;

private:
    RangeList m_ranges;
    std::uint64_t m_selectedCount = 0;
};

} // namespace Tovalin
