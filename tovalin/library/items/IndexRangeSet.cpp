/*
 * Keeps a set of indices as sorted, separated runs together with a running count of the indices
 * they cover. Adding and removing first work out how many indices would change and return early
 * when none would. Otherwise they build a new run list, move it in and adjust the count, so the
 * runs and the count stay in step. Lookup relies on the sorted order for its binary search.
 */
#include "tovalin/library/items/IndexRangeSet.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Tovalin {

IndexRange::IndexRange(std::int32_t a, std::int32_t b)
{
    if (a < 0 || b < 0)
        throw std::invalid_argument("IndexRange indexes must be non-negative.");
    Start = std::min(a, b);
    End = std::max(a, b);
}

IndexRangeSet::IndexRangeSet(IndexRangeSet&& other) noexcept
    : m_ranges(std::move(other.m_ranges))
    , m_selectedCount(std::exchange(other.m_selectedCount, 0))
{
    // Whatever the move left in the list is cleared, so it agrees with the count of 0.
    other.m_ranges.clear();
}

IndexRangeSet& IndexRangeSet::operator=(IndexRangeSet&& other) noexcept
{
    // Moving onto itself would otherwise zero the count and clear the runs.
    if (this == &other)
        return *this;
    m_ranges = std::move(other.m_ranges);
    m_selectedCount = std::exchange(other.m_selectedCount, 0);
    other.m_ranges.clear();
    return *this;
}

bool IndexRangeSet::Contains(std::int32_t index) const noexcept
{
    if (index < 0)
        return false;
    // Finds the first run that ends at or after the index; no other run can hold it. In {2-4,
    // 8-9}, index 6 finds 8-9, which starts too late, so the answer is false.
    const IndexRange* found = std::lower_bound(m_ranges.begin(), m_ranges.end(), index,
        [](const IndexRange& range, std::int32_t value) { return range.End < value; });
    return found != m_ranges.end() && found->Contains(index);
}

namespace {

// Bounds are widened to 64 bits so that End + 1 at INT32_MAX needs no special case.
std::uint64_t IndexRangeSetUncoveredCount(const IndexRangeSet::RangeList& ranges, const IndexRange& range)
{
    std::uint64_t uncovered = 0;
    // The cursor is the lowest index of the range not yet accounted for. For runs 2-4 and 8-9 and
    // the range 3-10, it goes from 3 to 5, counts 5-7 as three, goes to 10 and counts that after
    // the loop, giving 4.
    std::int64_t cursor = range.Start;
    const std::int64_t last = range.End;
    for (const IndexRange& run : ranges) {
        if (run.End < cursor)
            continue;
        if (run.Start > last)
            break;
        if (cursor < run.Start)
            uncovered += static_cast<std::uint64_t>(std::min<std::int64_t>(run.Start - 1, last) - cursor + 1);
        cursor = std::max<std::int64_t>(cursor, static_cast<std::int64_t>(run.End) + 1);
        if (cursor > last)
            return uncovered;
    }
    if (cursor <= last)
        uncovered += static_cast<std::uint64_t>(last - cursor + 1);
    return uncovered;
}

} // namespace

std::uint64_t IndexRangeSet::Add(const IndexRange& range)
{
    const std::uint64_t added = IndexRangeSetUncoveredCount(m_ranges, range);
    if (added == 0)
        return 0;
    // Built aside and swapped in, so a failed allocation leaves the set as it was.
    RangeList rebuilt;
    IndexRange merged = range;
    bool emitted = false;
    for (const IndexRange& run : m_ranges) {
        // The + 1 makes adjacent runs merge as well as overlapping ones: adding 5-6 to 2-4 gives
        // 2-6. Without it the same set could have two forms, and equality would fail.
        if (static_cast<std::int64_t>(run.End) + 1 < merged.Start) {
            rebuilt.push_back(run);
        } else if (static_cast<std::int64_t>(merged.End) + 1 < run.Start) {
            // The first run beyond the merged one fixes its place; as the runs are sorted, no
            // later run can touch it.
            if (!emitted) {
                rebuilt.push_back(merged);
                emitted = true;
            }
            rebuilt.push_back(run);
        } else {
            merged.Start = std::min(merged.Start, run.Start);
            merged.End = std::max(merged.End, run.End);
        }
    }
    if (!emitted)
        rebuilt.push_back(merged);
    m_ranges = std::move(rebuilt);
    m_selectedCount += added;
    return added;
}

std::uint64_t IndexRangeSet::Remove(const IndexRange& range)
{
    std::uint64_t removed = 0;
    for (const IndexRange& run : m_ranges) {
        if (run.Intersects(range))
            removed += IndexRange(std::max(run.Start, range.Start), std::min(run.End, range.End)).Count();
    }
    if (removed == 0)
        return 0;
    // Built aside as in Add, so the members change only after the last allocation.
    RangeList remaining;
    for (const IndexRange& run : m_ranges) {
        if (!run.Intersects(range)) {
            remaining.push_back(run);
            continue;
        }
        // A run can leave a piece on either side: taking 4-6 from 2-9 leaves 2-3 and 7-9. The
        // comparisons also keep Start - 1 from going below 0 and End + 1 from overflowing.
        if (run.Start < range.Start)
            remaining.push_back(IndexRange(run.Start, range.Start - 1));
        if (range.End < run.End)
            remaining.push_back(IndexRange(range.End + 1, run.End));
    }
    m_ranges = std::move(remaining);
    m_selectedCount -= removed;
    return removed;
}

void IndexRangeSet::Clear() noexcept
{
    m_ranges.clear();
    m_selectedCount = 0;
}

bool operator==(const IndexRangeSet& a, const IndexRangeSet& b) noexcept
{
    return std::equal(a.m_ranges.begin(), a.m_ranges.end(), b.m_ranges.begin(), b.m_ranges.end());
}

} // namespace Tovalin
