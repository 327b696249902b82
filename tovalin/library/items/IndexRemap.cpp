/*
 * Moves selected indices along with their items when a list changes, for a whole set or for one
 * index. For a set, each run is cut at the borders of the change, the parts are kept or shifted,
 * and the collected pieces are merged into a new set at the end. A single index goes through
 * separate arithmetic for the same change kinds, so a change to one path's rules has to be matched
 * in the other. Both work in 64 bits and narrow the result only after limiting it to the index
 * range.
 */
#include "tovalin/library/items/IndexRemap.h"

#include "tovalin/library/items/ItemsChange.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace Tovalin {
namespace {

// One past the largest index. Start and count are each capped here, so their sums stay far inside
// 64 bits.
constexpr std::int64_t IndexRemapIndexLimit = std::int64_t { 1 } << 31;
constexpr std::int64_t IndexRemapLastIndex = std::numeric_limits<std::int32_t>::max();

// Change numbers are 64-bit; anything past 2^31 already lies beyond every index.
std::int64_t IndexRemapLimited(std::uint64_t value)
{
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, IndexRemapIndexLimit));
}

// Collects the shifted pieces of every run, then sorts and coalesces them
// once: pieces of a move arrive out of order.
class IndexRemapPieces {
public:
    // Callers pass intersections without testing them; an empty one arrives with low above high
    // and is dropped here.
    void Keep(std::int64_t low, std::int64_t high)
    {
        if (low <= high)
            m_pieces.push_back({ low, high });
    }

    void Shift(std::int64_t low, std::int64_t high, std::int64_t by)
    {
        if (low > high)
            return;
        // Indices pushed past the largest one are cut off; a piece wholly beyond it becomes empty
        // and Keep drops it.
        Keep(std::max<std::int64_t>(low + by, 0), std::min(high + by, IndexRemapLastIndex));
    }

    IndexRangeSet Build()
    {
        std::sort(m_pieces.begin(), m_pieces.end(), [](const Piece& a, const Piece& b) { return a.low < b.low; });
        IndexRangeSet result;
        std::int64_t low = 0;
        // No run is open yet: -2 makes even a piece starting at 0 open a new one, and high below
        // low keeps the placeholder from being added.
        std::int64_t high = -2;
        for (const Piece& piece : m_pieces) {
            // A piece that overlaps or directly follows the open run extends it; only a real gap
            // closes the run.
            if (piece.low > high + 1) {
                if (high >= low)
                    result.Add(IndexRange(static_cast<std::int32_t>(low), static_cast<std::int32_t>(high)));
                low = piece.low;
                high = piece.high;
            } else {
                high = std::max(high, piece.high);
            }
        }
        // The last run has no successor to close it, so it is added here; without pieces the set
        // stays empty.
        if (high >= low)
            result.Add(IndexRange(static_cast<std::int32_t>(low), static_cast<std::int32_t>(high)));
        return result;
    }

private:
    struct Piece {
        std::int64_t low;
        std::int64_t high;
    };
    std::vector<Piece> m_pieces;
};

// Splits the run at the insertion point, leaving the new items unselected: inserting 3 at 4 turns
// 2-5 into 2-3 and 7-8.
void IndexRemapInsert(IndexRemapPieces& pieces, std::int64_t s, std::int64_t e, std::int64_t at, std::int64_t count)
{
    pieces.Keep(s, std::min(e, at - 1));
    pieces.Shift(std::max(s, at), e, count);
}

// The target is the block's first index after the move. Moving 2 items from 1 to 4 with 0-3
// selected keeps 0, shifts 1-2 to 4-5 and shifts 3 back to 1, giving 0-1 and 4-5.
void IndexRemapMove(IndexRemapPieces& pieces, std::int64_t s, std::int64_t e, std::int64_t from,
    std::int64_t count, std::int64_t to)
{
    if (from < to) {
        pieces.Keep(s, std::min(e, from - 1));
        pieces.Shift(std::max(s, from), std::min(e, from + count - 1), to - from);
        pieces.Shift(std::max(s, from + count), std::min(e, to + count - 1), -count);
        pieces.Keep(std::max(s, to + count), e);
    } else {
        // Moving down mirrors this: the items between target and block go up by the block's length
        // to make room.
        pieces.Keep(s, std::min(e, to - 1));
        pieces.Shift(std::max(s, to), std::min(e, from - 1), count);
        pieces.Shift(std::max(s, from), std::min(e, from + count - 1), to - from);
        pieces.Keep(std::max(s, from + count), e);
    }
}

} // namespace

IndexRangeSet RemapRanges(const IndexRangeSet& ranges, const ItemsChange& change)
{
    const std::int64_t oldStart = IndexRemapLimited(change.OldStartingIndex);
    const std::int64_t oldCount = IndexRemapLimited(change.OldCount);
    const std::int64_t newStart = IndexRemapLimited(change.NewStartingIndex);
    const std::int64_t newCount = IndexRemapLimited(change.NewCount);
    IndexRemapPieces pieces;
    switch (change.Kind) {
    case ItemsChangeKind::Add:
        if (newCount == 0)
            return ranges;
        for (const IndexRange& run : ranges.GetRanges())
            IndexRemapInsert(pieces, run.Start, run.End, newStart, newCount);
        break;
    case ItemsChangeKind::Remove:
        if (oldCount == 0)
            return ranges;
        for (const IndexRange& run : ranges.GetRanges()) {
            pieces.Keep(run.Start, std::min<std::int64_t>(run.End, oldStart - 1));
            pieces.Shift(std::max<std::int64_t>(run.Start, oldStart + oldCount), run.End, -oldCount);
        }
        break;
    case ItemsChangeKind::Replace:
        for (const IndexRange& run : ranges.GetRanges()) {
            // Replacing no items is a plain insertion, which shifts everything from that position
            // on.
            if (oldCount == 0) {
                IndexRemapInsert(pieces, run.Start, run.End, oldStart, newCount);
                continue;
            }
            // Selected items inside the replaced block stay selected as far as the new block reaches.
            pieces.Keep(run.Start, std::min<std::int64_t>(run.End, oldStart - 1));
            // Replacing 4 items at 3 by 2 with 0-9 selected keeps 0-2 and 3-4, drops 5-6 and
            // shifts 7-9 to 5-7, which merges into 0-7.
            pieces.Keep(std::max<std::int64_t>(run.Start, oldStart),
                std::min<std::int64_t>(run.End, oldStart + std::min(oldCount, newCount) - 1));
            pieces.Shift(std::max<std::int64_t>(run.Start, oldStart + oldCount), run.End, newCount - oldCount);
        }
        break;
    case ItemsChangeKind::Move:
        // An empty block or an unchanged position moves nothing; the move helper relies on the two
        // positions being different.
        if (oldCount == 0 || oldStart == newStart)
            return ranges;
        for (const IndexRange& run : ranges.GetRanges())
            IndexRemapMove(pieces, run.Start, run.End, oldStart, oldCount, newStart);
        break;
    case ItemsChangeKind::Refresh:
        return ranges;
    default:
        // Reset ends up here, as no item can be followed through it.
        return {};
    }
    return pieces.Build();
}

namespace {

std::int64_t IndexRemapIndex(std::int64_t i, const ItemsChange& change)
{
    const std::int64_t oldStart = IndexRemapLimited(change.OldStartingIndex);
    const std::int64_t oldCount = IndexRemapLimited(change.OldCount);
    const std::int64_t newStart = IndexRemapLimited(change.NewStartingIndex);
    const std::int64_t newCount = IndexRemapLimited(change.NewCount);
    switch (change.Kind) {
    case ItemsChangeKind::Add:
        // An item exactly at the insertion point moves up too, since the new items go in before
        // it.
        return i >= newStart ? i + newCount : i;
    case ItemsChangeKind::Remove:
        if (i < oldStart)
            return i;
        return i < oldStart + oldCount ? -1 : i - oldCount;
    case ItemsChangeKind::Replace:
        if (i < oldStart)
            return i;
        // An index inside the block keeps its offset while the new block is long enough; beyond
        // that its item counts as gone.
        if (i < oldStart + oldCount)
            return i - oldStart < newCount ? newStart + (i - oldStart) : -1;
        return i - oldCount + newCount;
    case ItemsChangeKind::Move: {
        if (oldStart <= i && i < oldStart + oldCount)
            return newStart + (i - oldStart);
        // The position with the block taken out; putting the block back raises it if it is at or
        // past the target. Moving 2 items from 1 to 4 takes index 3 to 1, and index 6 to 4 and
        // back to 6.
        const std::int64_t m = i < oldStart ? i : i - oldCount;
        return m >= newStart ? m + oldCount : m;
    }
    case ItemsChangeKind::Refresh:
        return i;
    default:
        return -1;
    }
}

} // namespace

std::int32_t RemapIndex(std::int32_t index, const ItemsChange& change)
{
    if (index < 0)
        return -1;
    const std::int64_t result = IndexRemapIndex(index, change);
    // Inserting one item before index 2147483647 would give 2^31, which no longer fits.
    if (result < 0 || result >= IndexRemapIndexLimit)
        return -1;
    return static_cast<std::int32_t>(result);
}

} // namespace Tovalin
