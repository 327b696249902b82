/*
 * Checks a set of indices stored as sorted, separate inclusive runs, and the Selection that adds a
 * primary and an anchor index to such a set. The tables describe sets as plain start and end
 * pairs; RangeSetOf turns them into a set, one edit is applied, and RangeSetRunsOf turns the
 * outcome back into pairs for comparison. After the edits, a shared check confirms that the runs
 * are still in order and agree with the stored count. A long random run against std::set covers
 * combinations that the tables do not list.
 */
#include "tovalin/library/items/IndexRangeSet.h"
#include "tovalin/library/items/Selection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

using RangeSetRuns = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Adds the runs one by one, so touching input comes out merged: 1-2 and 3-3 give the single run
// 1-3. Bounds must be non-negative, or IndexRange throws.
IndexRangeSet RangeSetOf(const RangeSetRuns& runs)
{
    IndexRangeSet set;
    for (const auto& [start, end] : runs)
        set.Add(IndexRange(start, end));
    return set;
}

// Gives the runs in stored order without sorting them, so a comparison with the expected pairs
// also checks the order.
RangeSetRuns RangeSetRunsOf(const IndexRangeSet& set)
{
    RangeSetRuns runs;
    for (const IndexRange& range : set.GetRanges())
        runs.emplace_back(range.Start, range.End);
    return runs;
}

// The count must always be the sum of the runs, and the runs sorted with a gap between neighbours.
void ExpectRangeSetWellFormed(const IndexRangeSet& set)
{
    // 64 bits wide because the full index range holds 2^31 indices, more than a 32-bit signed
    // integer can count.
    std::uint64_t count = 0;
    const IndexRange* previous = nullptr;
    for (const IndexRange& range : set.GetRanges()) {
        EXPECT_LE(0, range.Start);
        EXPECT_LE(range.Start, range.End);
        if (previous != nullptr) {
            // A strict comparison demands at least one missing index between runs: after a run
            // ending at 2 the next may start at 4, but 3 should have been merged. Widening before
            // adding 1 avoids overflow when a run ends at the largest index.
            EXPECT_LT(static_cast<std::int64_t>(previous->End) + 1, range.Start);
        }
        count += range.Count();
        previous = &range;
    }
    EXPECT_EQ(count, set.GetSelectedCount());
}

// The result is the number of indices whose membership changed, not the length of the edited
// range.
struct RangeSetEditCase {
    const char* name;
    RangeSetRuns before;
    std::pair<std::int32_t, std::int32_t> edited;
    std::uint64_t result;
    RangeSetRuns after;
};

// Applies one Add or Remove to each case's set and checks the count it returns and the runs left.
void ExpectRangeSetEdits(
    std::uint64_t (IndexRangeSet::*edit)(const IndexRange&), std::span<const RangeSetEditCase> cases)
{
    for (const RangeSetEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        IndexRangeSet set = RangeSetOf(c.before);
        // The member pointer lets Add and Remove share one table format and one set of checks.
        EXPECT_EQ(c.result, (set.*edit)(IndexRange(c.edited.first, c.edited.second)));
        EXPECT_EQ(c.after, RangeSetRunsOf(set));
        ExpectRangeSetWellFormed(set);
    }
}

// Both bounds are inclusive, so 3 to 7 counts 7 - 3 + 1 = 5. Ranges that share a single index
// intersect, while neighbours such as 3-7 and 8-9 do not.
TEST(IndexRange, OrdersItsBoundsAndRejectsNegativeOnes)
{
    const IndexRange range(7, 3);
    EXPECT_EQ(3, range.Start);
    EXPECT_EQ(7, range.End);
    EXPECT_EQ(5u, range.Count());
    EXPECT_TRUE(range.Contains(3));
    EXPECT_TRUE(range.Contains(7));
    EXPECT_FALSE(range.Contains(8));
    EXPECT_TRUE(range.Intersects(IndexRange(7, 9)));
    EXPECT_FALSE(range.Intersects(IndexRange(8, 9)));
    EXPECT_FALSE(range.Intersects(IndexRange(0, 2)));

    constexpr std::int32_t last = std::numeric_limits<std::int32_t>::max();
    // The largest possible range has 2^31 members, so Count must widen before it subtracts and
    // adds 1.
    EXPECT_EQ(std::uint64_t { 1 } << 31, IndexRange(0, last).Count());

    // The second pair has its negative bound last, so both positions are checked for a sign error.
    for (const auto& [a, b] : RangeSetRuns { { -1, 2 }, { 2, -1 }, { -5, -5 } }) {
        try {
            IndexRange bad(a, b);
            // Reached only if the constructor did not throw. It is a non-fatal failure, so the
            // remaining pairs still run.
            ADD_FAILURE() << a << ", " << b << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ("IndexRange indexes must be non-negative.", error.what());
        }
    }
}

// Only indices that were absent are counted. Adding 2-6 to 1, 3, 5 and 9 counts 2, 4 and 6, which
// makes 3. The result also joins 1, since 1 touches 2, but 9 stays apart because 7 and 8 are still
// missing.
TEST(IndexRangeSet, AddCoalescesAndCountsOnlyNewIndices)
{
    constexpr std::int32_t last = std::numeric_limits<std::int32_t>::max();
    // The cases at the largest index guard the test for touching runs, where adding 1 to such an
    // end in 32 bits would overflow.
    const RangeSetEditCase cases[] = {
        { "gap between runs", { { 0, 2 }, { 8, 9 } }, { 5, 6 }, 2, { { 0, 2 }, { 5, 6 }, { 8, 9 } } },
        { "touching runs join", { { 0, 2 }, { 5, 6 }, { 8, 9 } }, { 3, 4 }, 2, { { 0, 6 }, { 8, 9 } } },
        { "covering everything", { { 0, 6 }, { 8, 9 } }, { 0, 9 }, 1, { { 0, 9 } } },
        { "already covered", { { 0, 6 }, { 8, 9 } }, { 2, 5 }, 0, { { 0, 6 }, { 8, 9 } } },
        { "into an empty set", {}, { 4, 4 }, 1, { { 4, 4 } } },
        { "before the first run", { { 5, 6 } }, { 0, 1 }, 2, { { 0, 1 }, { 5, 6 } } },
        { "touching from below", { { 5, 6 } }, { 2, 4 }, 3, { { 2, 6 } } },
        { "after the last run", { { 5, 6 } }, { 9, 9 }, 1, { { 5, 6 }, { 9, 9 } } },
        { "spanning several runs", { { 1, 1 }, { 3, 3 }, { 5, 5 }, { 9, 9 } }, { 2, 6 }, 3, { { 1, 6 }, { 9, 9 } } },
        { "up to the largest index", { { 10, last } }, { 0, last }, 10, { { 0, last } } },
        { "the largest index alone", { { 0, 0 } }, { last, last }, 1, { { 0, 0 }, { last, last } } },
        { "a run ending at the largest index", { { last - 1, last } }, { last, last }, 0, { { last - 1, last } } },
    };
    ExpectRangeSetEdits(&IndexRangeSet::Add, cases);
}

// Removing from the middle of a run leaves two runs, so a removal can make the list longer.
// Removing 2-7 from 0-3 and 6-9 counts only 2, 3, 6 and 7, because 4 and 5 were not in the set.
TEST(IndexRangeSet, RemoveSplitsRunsAndCountsRemovedIndices)
{
    const RangeSetEditCase cases[] = {
        { "middle of a run", { { 0, 9 } }, { 4, 5 }, 2, { { 0, 3 }, { 6, 9 } } },
        { "outside every run", { { 0, 3 }, { 6, 9 } }, { 20, 30 }, 0, { { 0, 3 }, { 6, 9 } } },
        { "in a gap", { { 0, 3 }, { 6, 9 } }, { 4, 5 }, 0, { { 0, 3 }, { 6, 9 } } },
        { "across runs", { { 0, 3 }, { 6, 9 } }, { 2, 7 }, 4, { { 0, 1 }, { 8, 9 } } },
        { "whole runs", { { 0, 3 }, { 6, 9 }, { 12, 12 } }, { 0, 10 }, 8, { { 12, 12 } } },
        { "everything", { { 0, 3 } }, { 0, 3 }, 4, {} },
        { "the first index", { { 0, 3 } }, { 0, 0 }, 1, { { 1, 3 } } },
    };
    ExpectRangeSetEdits(&IndexRangeSet::Remove, cases);
}

TEST(IndexRangeSet, ContainsSearchesTheRuns)
{
    const RangeSetRuns runs = { { 0, 2 }, { 5, 6 }, { 8, 8 }, { 10, 20 }, { 30, 31 } };
    const IndexRangeSet set = RangeSetOf(runs);
    std::set<std::int32_t> members;
    for (const auto& [start, end] : runs)
        for (std::int32_t index = start; index <= end; ++index)
            members.insert(index);
    // Probes from below zero to past the last run at 31, so the edges of each run and the gaps
    // between them are all tried.
    for (std::int32_t index = -3; index < 35; ++index)
        EXPECT_EQ(members.count(index) != 0, set.Contains(index)) << index;
    EXPECT_FALSE(IndexRangeSet().Contains(0));
    // A negative index is simply not contained; unlike building an IndexRange from it, asking must
    // not throw.
    EXPECT_FALSE(set.Contains(std::numeric_limits<std::int32_t>::min()));
}

TEST(IndexRangeSet, GrowsOntoTheHeapInOrderAndMovesLeaveTheSourceEmpty)
{
    IndexRangeSet set;
    // The starts are out of order, so later runs have to be inserted before earlier ones while the
    // storage grows.
    for (std::int32_t start : { 40, 0, 30, 10, 20, 50 })
        set.Add(IndexRange(start, start + 1));
    EXPECT_GT(set.GetRanges().capacity(), 4u);
    EXPECT_EQ((RangeSetRuns { { 0, 1 }, { 10, 11 }, { 20, 21 }, { 30, 31 }, { 40, 41 }, { 50, 51 } }), RangeSetRunsOf(set));
    ExpectRangeSetWellFormed(set);

    // Taken before the move so that there is still something to compare the moved set with.
    const IndexRangeSet copy = set;
    EXPECT_EQ(set, copy);
    EXPECT_EQ(12u, copy.GetSelectedCount());

    IndexRangeSet moved = std::move(set);
    EXPECT_EQ(copy, moved);
    EXPECT_TRUE(set.IsEmpty()); // NOLINT(bugprone-use-after-move): a moved-from set is empty by design
    EXPECT_EQ(0u, set.GetSelectedCount());

    // The same check for move assignment, with a single run in place of the six above. Runs and
    // count must both be cleared in the source, or the count would no longer match.
    IndexRangeSet inlineSet = RangeSetOf({ { 1, 2 } });
    IndexRangeSet assigned;
    assigned = std::move(inlineSet);
    EXPECT_EQ((RangeSetRuns { { 1, 2 } }), RangeSetRunsOf(assigned));
    EXPECT_EQ(0u, inlineSet.GetSelectedCount());
    EXPECT_TRUE(inlineSet.IsEmpty());

    // Equality is by runs; a different split of the same indices cannot exist.
    EXPECT_NE(RangeSetOf({ { 1, 2 } }), RangeSetOf({ { 1, 3 } }));
    EXPECT_EQ(RangeSetOf({ { 1, 2 }, { 3, 3 } }), RangeSetOf({ { 1, 3 } }));
}

TEST(IndexRangeSet, RandomAddsAndRemovesMatchAPlainSet)
{
    // A fixed seed lets a failing step be reproduced. Indices stay within 0 to 120 so that edits
    // often overlap, touch and split runs.
    std::mt19937 random(20261215);
    IndexRangeSet set;
    std::set<std::int32_t> plain;
    for (int step = 0; step < 3000; ++step) {
        std::uniform_int_distribution<std::int32_t> index(0, 120);
        const std::int32_t a = index(random);
        // Each range covers 1 to 9 indices and is cut at 120: a start of 118 with 8 added ends at
        // 120, not 126.
        const std::int32_t b = std::min(a + std::uniform_int_distribution<std::int32_t>(0, 8)(random), 120);
        std::uint64_t expected = 0;
        // About two steps in three add, which keeps the set well filled for the removals.
        if (random() % 3 != 0) {
            for (std::int32_t i = a; i <= b; ++i)
                expected += plain.insert(i).second ? 1 : 0;
            ASSERT_EQ(expected, set.Add(IndexRange(a, b))) << "step " << step;
        } else {
            for (std::int32_t i = a; i <= b; ++i)
                expected += plain.erase(i);
            ASSERT_EQ(expected, set.Remove(IndexRange(a, b))) << "step " << step;
        }
        ASSERT_EQ(plain.size(), set.GetSelectedCount()) << "step " << step;
        // Index 121 is past anything that is added, so it must always be absent.
        for (std::int32_t i = 0; i <= 121; ++i)
            ASSERT_EQ(plain.count(i) != 0, set.Contains(i)) << "step " << step << " index " << i;
        ExpectRangeSetWellFormed(set);
    }
}

// Primary and anchor must both lie in the runs, and the primary is checked first, so its message
// wins when both are wrong. With no runs the given indices are ignored and both become -1.
TEST(Selection, ChecksThatPrimaryAndAnchorAreSelected)
{
    struct Case {
        const char* name;
        RangeSetRuns runs;
        std::int32_t primary;
        std::int32_t anchor;
        const char* error;
        std::int32_t expectedPrimary;
        std::int32_t expectedAnchor;
    };
    const Case cases[] = {
        { "primary outside", { { 2, 4 } }, 5, 3, "The primary selection index must be selected.", 0, 0 },
        { "anchor outside", { { 2, 4 } }, 3, 7, "The anchor selection index must be selected.", 0, 0 },
        { "both outside: primary reported", { { 2, 4 } }, 9, 9, "The primary selection index must be selected.", 0, 0 },
        { "negative primary", { { 2, 4 } }, -1, 2, "The primary selection index must be selected.", 0, 0 },
        { "empty runs ignore the indices", {}, 5, 7, nullptr, -1, -1 },
        { "both selected", { { 2, 4 }, { 8, 8 } }, 8, 3, nullptr, 8, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const Selection selection(RangeSetOf(c.runs), c.primary, c.anchor);
            // Reached only when construction succeeded, so this fails any case that expected an
            // error.
            EXPECT_EQ(nullptr, c.error);
            EXPECT_EQ(c.expectedPrimary, selection.GetPrimary());
            EXPECT_EQ(c.expectedAnchor, selection.GetAnchor());
            EXPECT_EQ(c.runs, RangeSetRunsOf(selection.GetRanges()));
        } catch (const std::invalid_argument& error) {
            // A null error here means that a valid selection was refused; the message then says
            // why.
            ASSERT_NE(nullptr, c.error) << error.what();
            EXPECT_STREQ(c.error, error.what());
        }
    }
}

TEST(Selection, FromIndexAndEquality)
{
    const Selection single = Selection::FromIndex(4);
    EXPECT_EQ((RangeSetRuns { { 4, 4 } }), RangeSetRunsOf(single.GetRanges()));
    EXPECT_EQ(1u, single.GetRanges().GetSelectedCount());
    EXPECT_EQ(4, single.GetPrimary());
    EXPECT_EQ(4, single.GetAnchor());
    try {
        Selection::FromIndex(-1);
        ADD_FAILURE() << "a negative index was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ("Selection index must be non-negative.", error.what());
    }

    const Selection empty;
    EXPECT_EQ(-1, empty.GetPrimary());
    EXPECT_EQ(-1, empty.GetAnchor());
    // The indices 3 and 3 are dropped because there are no runs, which makes this equal to a
    // default selection.
    EXPECT_EQ(empty, Selection(IndexRangeSet(), 3, 3));
    EXPECT_NE(empty, single);
    EXPECT_EQ(single, Selection(RangeSetOf({ { 4, 4 } }), 4, 4));
    // Same runs, another primary or anchor: a different request.
    const IndexRangeSet runs = RangeSetOf({ { 1, 5 } });
    EXPECT_NE(Selection(runs, 2, 2), Selection(runs, 3, 2));
    EXPECT_NE(Selection(runs, 2, 2), Selection(runs, 2, 1));
}

} // namespace
} // namespace Tovalin
