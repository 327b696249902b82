/*
 * Checks how selected ranges and a single tracked index follow their items when a list reports a
 * change. Two tables give hand-worked results for each kind of change, including counts far beyond
 * the 32-bit index range. The random test then applies the same change to a plain list of item
 * identities and to the remapped selection, and looks up where each selected identity has gone.
 * The two views must agree after every step, which also shows that errors do not build up over a
 * long series of changes.
 */
#include "tovalin/library/items/IndexRemap.h"
#include "tovalin/library/items/ItemsChange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

using RemapRuns = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Touching runs are merged as they are added, so a table entry should list its runs with gaps
// between them to mean what it says.
IndexRangeSet RemapSetOf(const RemapRuns& runs)
{
    IndexRangeSet set;
    for (const auto& [start, end] : runs)
        set.Add(IndexRange(start, end));
    return set;
}

// Keeps the stored order, so unsorted or unmerged results fail the comparison.
RemapRuns RemapRunsOf(const IndexRangeSet& set)
{
    RemapRuns runs;
    for (const IndexRange& range : set.GetRanges())
        runs.emplace_back(range.Start, range.End);
    return runs;
}

// Selected items keep their selection wherever they go, and new items are never selected. Adding
// three items at 3 to the run 2-4 leaves 2 in place and moves 3 and 4 to 6 and 7, so the run
// splits.
TEST(IndexRemap, RangesFollowEachKindOfChange)
{
    // Changes carry 64-bit positions and counts while indices have 32 bits. This count moves an
    // item past the largest index, where it must be dropped and not wrap round.
    constexpr std::uint64_t huge = std::uint64_t { 1 } << 40;
    constexpr std::int32_t last = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        RemapRuns before;
        ItemsChange change;
        RemapRuns after;
    };
    // Replace takes start, old count and new count. Replace(3, 3, 1) on 2-6 keeps 2 and 3, drops 4
    // and 5 for which there is no new item, and shifts 6 down to 4, giving 2-4. Move takes start,
    // count and target, and the target counts positions once the block has been taken out. Move(2,
    // 2, 6) on 2-3 and 5 first lets 5 slide to 3, then puts the block at 6 and 7. An unknown kind
    // is treated like a reset.
    const Case cases[] = {
        { "add inside a run splits it", { { 2, 4 } }, ItemsChange::Add(3, 3), { { 2, 2 }, { 6, 7 } } },
        { "add before shifts", { { 2, 4 } }, ItemsChange::Add(0, 2), { { 4, 6 } } },
        { "add after leaves", { { 2, 4 } }, ItemsChange::Add(5, 2), { { 2, 4 } } },
        { "add of nothing", { { 2, 4 } }, ItemsChange::Add(3, 0), { { 2, 4 } } },
        { "add pushes past the largest index", { { 2, 4 } }, ItemsChange::Add(3, huge), { { 2, 2 } } },
        { "add clips at the largest index", { { last - 2, last - 1 } }, ItemsChange::Add(0, 1),
            { { last - 1, last } } },
        { "remove inside drops", { { 2, 4 } }, ItemsChange::Remove(3, 2), { { 2, 2 } } },
        { "remove before shifts", { { 2, 4 }, { 8, 9 } }, ItemsChange::Remove(0, 2), { { 0, 2 }, { 6, 7 } } },
        { "remove between joins runs", { { 0, 1 }, { 4, 5 } }, ItemsChange::Remove(2, 2), { { 0, 3 } } },
        { "remove of nothing", { { 2, 4 } }, ItemsChange::Remove(0, 0), { { 2, 4 } } },
        { "remove of a huge block", { { 2, 4 } }, ItemsChange::Remove(3, huge), { { 2, 2 } } },
        { "replace keeps what the new block reaches", { { 2, 6 } }, ItemsChange::Replace(3, 3, 1), { { 2, 4 } } },
        { "replace drops what the new block does not reach", { { 4, 5 } }, ItemsChange::Replace(3, 3, 1), {} },
        { "replace by a longer block", { { 2, 4 }, { 6, 6 } }, ItemsChange::Replace(3, 2, 4), { { 2, 4 }, { 8, 8 } } },
        { "replace by nothing drops", { { 2, 4 } }, ItemsChange::Replace(2, 2, 0), { { 2, 2 } } },
        { "replace of nothing inserts", { { 2, 4 } }, ItemsChange::Replace(3, 0, 2), { { 2, 2 }, { 5, 6 } } },
        { "move forward", { { 2, 3 }, { 5, 5 } }, ItemsChange::Move(2, 2, 6), { { 3, 3 }, { 6, 7 } } },
        { "move backward", { { 6, 7 } }, ItemsChange::Move(6, 2, 1), { { 1, 2 } } },
        { "move backward shifts the skipped block", { { 1, 1 }, { 6, 6 } }, ItemsChange::Move(6, 1, 0),
            { { 0, 0 }, { 2, 2 } } },
        { "move onto itself", { { 2, 4 } }, ItemsChange::Move(3, 2, 3), { { 2, 4 } } },
        { "move of nothing", { { 2, 4 } }, ItemsChange::Move(3, 0, 9), { { 2, 4 } } },
        { "refresh keeps", { { 2, 4 } }, ItemsChange::Refresh(2, 3), { { 2, 4 } } },
        { "reset forgets", { { 2, 4 } }, ItemsChange::Reset(), {} },
        { "unknown kind forgets", { { 2, 4 } }, ItemsChange { static_cast<ItemsChangeKind>(9), 0, 0, 0, 0 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexRangeSet result = RemapRanges(RemapSetOf(c.before), c.change);
        EXPECT_EQ(c.after, RemapRunsOf(result));
        // Summed from the runs, so a stored count that was not kept up to date shows here.
        std::uint64_t count = 0;
        for (const IndexRange& range : result.GetRanges())
            count += range.Count();
        EXPECT_EQ(count, result.GetSelectedCount());
    }
}

// The rules are those of the ranges, but a lost index becomes -1. Replace(3, 3, 5) shifts 8 by 5 -
// 3 to 10. Move(6, 2, 1) carries 7, the second item of the block, to 2 and pushes 3 up to 5. An
// index of -1 has to stay -1 even when items are added at 0; it must not be shifted to 0 like a
// real index.
TEST(IndexRemap, IndexFollowsEachKindOfChange)
{
    constexpr std::uint64_t huge = std::uint64_t { 1 } << 40;
    constexpr std::int32_t last = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        std::int32_t index;
        ItemsChange change;
        std::int32_t result;
    };
    const Case cases[] = {
        { "move: after the block, before the target", 5, ItemsChange::Move(2, 2, 6), 3 },
        { "move: the moved block", 2, ItemsChange::Move(2, 2, 6), 6 },
        { "move: past the target", 9, ItemsChange::Move(2, 2, 6), 9 },
        { "move backward: skipped item", 3, ItemsChange::Move(6, 2, 1), 5 },
        { "move backward: moved item", 7, ItemsChange::Move(6, 2, 1), 2 },
        { "add at the index", 3, ItemsChange::Add(3, 2), 5 },
        { "add after the index", 3, ItemsChange::Add(4, 2), 3 },
        { "add past the largest index", 3, ItemsChange::Add(0, huge), -1 },
        { "add to the largest index", last - 1, ItemsChange::Add(0, 1), last },
        { "remove before", 5, ItemsChange::Remove(1, 2), 3 },
        { "remove the index", 2, ItemsChange::Remove(1, 2), -1 },
        { "remove after", 0, ItemsChange::Remove(1, 2), 0 },
        { "replace inside what the new block reaches", 4, ItemsChange::Replace(3, 3, 2), 4 },
        { "replace beyond the new block", 5, ItemsChange::Replace(3, 3, 2), -1 },
        { "replace shifts later items", 8, ItemsChange::Replace(3, 3, 5), 10 },
        { "refresh", 8, ItemsChange::Refresh(8, 1), 8 },
        { "reset", 8, ItemsChange::Reset(), -1 },
        { "no index stays none", -1, ItemsChange::Refresh(0, 1), -1 },
        { "no index stays none after an add", -1, ItemsChange::Add(0, 1), -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, RemapIndex(c.index, c.change));
    }
}

// The plain model: one identity per item and the set of selected identities.
// Replacement gives the first min(old, new) new items the identities they replace.
struct RemapPlainList {
    // The position in this vector is the item's index and the value is its identity, which stays
    // the same when the item moves.
    std::vector<int> ids;
    // Counts up without reuse, so the identity of a removed item cannot turn up again on a new
    // one.
    int nextId = 0;

    // The change must fit the list, as the iterator arithmetic has no checks; RemapRandomChange
    // keeps within these limits. Refresh and Reset leave the list as it is, and the random test
    // refills it after a reset.
    void Apply(const ItemsChange& change)
    {
        const auto oldStart = static_cast<std::ptrdiff_t>(change.OldStartingIndex);
        const auto oldCount = static_cast<std::ptrdiff_t>(change.OldCount);
        const auto newStart = static_cast<std::ptrdiff_t>(change.NewStartingIndex);
        const auto newCount = static_cast<std::ptrdiff_t>(change.NewCount);
        switch (change.Kind) {
        case ItemsChangeKind::Add:
            // The zeros only make room and are overwritten with fresh identities by the loop.
            ids.insert(ids.begin() + newStart, static_cast<std::size_t>(newCount), 0);
            for (std::ptrdiff_t i = 0; i < newCount; ++i)
                ids[static_cast<std::size_t>(newStart + i)] = nextId++;
            break;
        case ItemsChangeKind::Remove:
            ids.erase(ids.begin() + oldStart, ids.begin() + oldStart + oldCount);
            break;
        case ItemsChangeKind::Replace: {
            // Identities are carried over pairwise from the front. Replacing two items by four
            // keeps two and makes two new ones; replacing three by one keeps only the first.
            std::vector<int> block(ids.begin() + oldStart, ids.begin() + oldStart + std::min(oldCount, newCount));
            while (static_cast<std::ptrdiff_t>(block.size()) < newCount)
                block.push_back(nextId++);
            ids.erase(ids.begin() + oldStart, ids.begin() + oldStart + oldCount);
            ids.insert(ids.begin() + oldStart, block.begin(), block.end());
            break;
        }
        case ItemsChangeKind::Move: {
            // Copied before the erase, which destroys the originals. The insertion then uses the
            // target as a position in the shortened list, the same meaning that Move has in the
            // tables.
            std::vector<int> block(ids.begin() + oldStart, ids.begin() + oldStart + oldCount);
            ids.erase(ids.begin() + oldStart, ids.begin() + oldStart + oldCount);
            ids.insert(ids.begin() + newStart, block.begin(), block.end());
            break;
        }
        default:
            break;
        }
    }

    // Returns -1 for a missing item, the same mark RemapIndex uses, so the two results can be
    // compared directly.
    std::int32_t IndexOf(int id) const
    {
        const auto found = std::find(ids.begin(), ids.end(), id);
        return found == ids.end() ? -1 : static_cast<std::int32_t>(found - ids.begin());
    }
};

// Each kind is limited to what a list of this many items can undergo, so Apply stays within its
// vector.
ItemsChange RemapRandomChange(std::mt19937& random, std::uint64_t count)
{
    // The bound is included, so a start equal to the count is possible, which means the end of the
    // list.
    auto below = [&random](std::uint64_t bound) {
        return std::uniform_int_distribution<std::uint64_t>(0, bound)(random);
    };
    switch (random() % 6) {
    case 0:
        return ItemsChange::Add(below(count), below(4));
    case 1: {
        const std::uint64_t start = below(count);
        // With 10 items and a start of 8 at most 2 can be removed; otherwise the limit is 5. Zero
        // is allowed and gives a change that does nothing.
        return ItemsChange::Remove(start, below(std::min<std::uint64_t>(count - start, 5)));
    }
    case 2: {
        const std::uint64_t start = below(count);
        return ItemsChange::Replace(start, below(std::min<std::uint64_t>(count - start, 4)), below(4));
    }
    case 3: {
        const std::uint64_t start = below(count);
        const std::uint64_t moved = below(std::min<std::uint64_t>(count - start, 4));
        // The largest target is the length after the block is taken out: moving 3 of 10 items
        // allows targets 0 to 7.
        return ItemsChange::Move(start, moved, below(count - moved));
    }
    case 4: {
        const std::uint64_t start = below(count);
        return ItemsChange::Refresh(start, below(count - start));
    }
    default:
        // Resets are rare so that selections have time to grow.
        return random() % 8 == 0 ? ItemsChange::Reset() : ItemsChange::Add(count, 1);
    }
}

TEST(IndexRemap, RandomChangesFollowTheItemsOfAPlainList)
{
    std::mt19937 random(31);
    RemapPlainList list;
    list.Apply(ItemsChange::Add(0, 30));
    std::vector<int> selectedIds;
    IndexRangeSet selected;
    int trackedId = -1;
    std::int32_t trackedIndex = -1;

    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        // Topped up when empty and on about one step in four, since removals and resets keep
        // taking items out of the selection.
        if (selected.IsEmpty() || random() % 4 == 0) {
            // Select a few more items and track one of them.
            for (int k = 0; k < 3 && !list.ids.empty(); ++k) {
                const auto index = static_cast<std::int32_t>(random() % list.ids.size());
                // Add returns 0 for an index that is already selected, which keeps each identity
                // in the list only once.
                if (selected.Add(IndexRange(index, index)) != 0)
                    selectedIds.push_back(list.ids[static_cast<std::size_t>(index)]);
                trackedIndex = index;
                trackedId = list.ids[static_cast<std::size_t>(index)];
            }
        }
        // Made from the count before the change, then applied to the model first and to the
        // selection below, so both see the same change.
        const ItemsChange change = RemapRandomChange(random, list.ids.size());
        list.Apply(change);
        if (change.Kind == ItemsChangeKind::Reset) {
            // A reset says nothing about the new items, so the model gets 20 with fresh identities
            // and the selection must be empty.
            list.ids.clear();
            list.Apply(ItemsChange::Add(0, 20));
            selectedIds.clear();
            trackedId = -1;
        }
        selected = RemapRanges(selected, change);
        trackedIndex = RemapIndex(trackedIndex, change);

        // Built afresh from the identities, without using any remapping, so it is an independent
        // answer.
        IndexRangeSet expected;
        std::vector<int> survivors;
        for (int id : selectedIds) {
            const std::int32_t index = list.IndexOf(id);
            if (index >= 0) {
                expected.Add(IndexRange(index, index));
                survivors.push_back(id);
            }
        }
        // Items that are gone are dropped here; their indices must not come back in later steps.
        selectedIds = std::move(survivors);
        ASSERT_EQ(RemapRunsOf(expected), RemapRunsOf(selected));
        ASSERT_EQ(expected.GetSelectedCount(), selected.GetSelectedCount());
        ASSERT_EQ(trackedId < 0 ? -1 : list.IndexOf(trackedId), trackedIndex);
        // Once the tracked item is lost its identity is forgotten too, so both sides stay at -1
        // until a new item is picked.
        if (trackedIndex < 0)
            trackedId = -1;
    }
}

} // namespace
} // namespace Tovalin
