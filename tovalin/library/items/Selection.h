#pragma once

#include "tovalin/library/items/IndexRangeSet.h"

#include <cstdint>

namespace Tovalin {

// How many indices a selecting control keeps selected. Other values act as Single.
enum class SelectionMode : std::int32_t {
    Single = 0,
    AlwaysSelected = 1,
    Multiple = 2,
};

// A requested selection: the selected indices, the primary one (which becomes
// the selected index) and the anchor that range requests start from.
class Selection {
public:
    // Nothing selected: primary and anchor -1.
    Selection() noexcept = default;
    // Empty runs give the empty value whatever the indices; otherwise the primary
    // and the anchor must be selected (std::invalid_argument).
    Selection(IndexRangeSet ranges, std::int32_t primary, std::int32_t anchor);

    // A negative index throws std::invalid_argument.
    static Selection FromIndex(std::int32_t index);

    const IndexRangeSet& GetRanges() const noexcept { return m_ranges; }
    std::int32_t GetPrimary() const noexcept { return m_primary; }
    std::int32_t GetAnchor() const noexcept { return m_anchor; }
    bool IsEmpty() const noexcept { return m_ranges.IsEmpty(); }

    friend bool operator==(const Selection& a, const Selection& b) noexcept
    {
        return a.m_primary == b.m_primary && a.m_anchor == b.m_anchor && a.m_ranges == b.m_ranges;
    }

private:
    IndexRangeSet m_ranges;
    std::int32_t m_primary = -1;
    std::int32_t m_anchor = -1;
};

} // namespace Tovalin
