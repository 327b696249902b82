/*
 * Builds selection values that are either empty, with primary and anchor at -1, or hold both
 * indices inside the selected runs.
 */
#include "tovalin/library/items/Selection.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

Selection::Selection(IndexRangeSet ranges, std::int32_t primary, std::int32_t anchor)
{
    if (ranges.IsEmpty())
        return;
    if (!ranges.Contains(primary))
        throw std::invalid_argument("The primary selection index must be selected.");
    if (!ranges.Contains(anchor))
        throw std::invalid_argument("The anchor selection index must be selected.");
    m_ranges = std::move(ranges);
    m_primary = primary;
    m_anchor = anchor;
}

// Index 4 gives the run 4 to 4 with primary and anchor 4, which meets the constructor's checks.
Selection Selection::FromIndex(std::int32_t index)
{
    if (index < 0)
        throw std::invalid_argument("Selection index must be non-negative.");
    IndexRangeSet ranges;
    ranges.Add(IndexRange(index, index));
    return Selection(std::move(ranges), index, index);
}

} // namespace Tovalin
