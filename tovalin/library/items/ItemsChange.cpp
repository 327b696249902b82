/*
 * Checks that a list of changes can lead from one item count to another. The changes are applied
 * in order to a running count, each tested against the count its predecessors left, and the final
 * count has to match. Only the numbers are examined, not the items.
 */
#include "tovalin/library/items/ItemsChange.h"

#include <limits>

namespace Tovalin {

namespace {

constexpr std::uint64_t ItemsChangeMaxCount = std::numeric_limits<std::uint64_t>::max();

// The old range [start, start + count) lies inside a list of `count` items.
bool ItemsChangeOldRangeFits(const ItemsChange& change, std::uint64_t count) noexcept
{
    // The first test keeps the subtraction from wrapping, and no sum is formed that could
    // overflow. With 10 items, a range of 3 at 8 fails because 3 > 2.
    return change.OldStartingIndex <= count && change.OldCount <= count - change.OldStartingIndex;
}

// Applies one change to the running count; false when it is malformed for it.
bool ApplyItemsChangeToCount(const ItemsChange& change, std::uint64_t& count) noexcept
{
    switch (change.Kind) {
    case ItemsChangeKind::Add:
        // A start equal to the count is allowed and appends. The fields for the old range have to
        // be zero.
        if (change.OldStartingIndex != 0 || change.OldCount != 0 || change.NewStartingIndex > count
            || change.NewCount > ItemsChangeMaxCount - count)
            return false;
        count += change.NewCount;
        return true;
    case ItemsChangeKind::Remove:
        if (change.NewStartingIndex != 0 || change.NewCount != 0 || !ItemsChangeOldRangeFits(change, count))
            return false;
        count -= change.OldCount;
        return true;
    case ItemsChangeKind::Replace: {
        if (change.OldStartingIndex != change.NewStartingIndex || !ItemsChangeOldRangeFits(change, count))
            return false;
        // The old items leave the count first, so only the net result has to fit in 64 bits.
        const std::uint64_t kept = count - change.OldCount;
        if (change.NewCount > ItemsChangeMaxCount - kept)
            return false;
        count = kept + change.NewCount;
        return true;
    }
    case ItemsChangeKind::Move:
        // The target is measured with the block taken out: 3 of 10 items can start at 7 at most.
        return change.OldCount == change.NewCount && ItemsChangeOldRangeFits(change, count)
            && change.NewStartingIndex <= count - change.OldCount;
    case ItemsChangeKind::Refresh:
        return change.OldStartingIndex == change.NewStartingIndex && change.OldCount == change.NewCount
            && ItemsChangeOldRangeFits(change, count);
    case ItemsChangeKind::Reset:
        // Only a lone Reset is consistent; the caller answers that before walking.
        return false;
    }
    // Reached only by a kind outside the enumerators.
    return false;
}

bool IsPlainReset(const ItemsChange& change) noexcept
{
    return change.Kind == ItemsChangeKind::Reset && change.OldStartingIndex == 0 && change.OldCount == 0
        && change.NewStartingIndex == 0 && change.NewCount == 0;
}

} // namespace

bool AreItemsChangesConsistent(std::uint64_t oldCount, std::uint64_t newCount, const ItemsChangeList& changes) noexcept
{
    // No changes at all is refused, even when both counts are equal.
    if (changes.empty())
        return false;
    // A lone reset says nothing about counts, so it fits any pair of them.
    if (changes.size() == 1 && IsPlainReset(changes[0]))
        return true;
    std::uint64_t count = oldCount;
    for (const ItemsChange& change : changes) {
        if (!ApplyItemsChangeToCount(change, count))
            return false;
    }
    // From 5 items, adding 2 and then removing 3 has to end at 4.
    return count == newCount;
}

} // namespace Tovalin
