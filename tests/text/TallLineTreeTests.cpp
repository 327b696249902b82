/*
 * Checks a tree that keeps extra heights for a few lines and sums them up to a given line. A table
 * of single edits pins down which changes count. A long run of random edits is then mirrored in an
 * ordinary map, whose slow, obvious sums serve as the reference.
 */
#include "tovalin/text/TallLineTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>

using Tovalin::TallLineTree;

namespace {

double ModelSumBefore(const std::map<std::uint64_t, double>& model, std::uint64_t line)
{
    double sum = 0.0;
    for (const auto& [key, value] : model) {
        // The keys come in ascending order, so the first one at or past the line ends the sum. The
        // line itself is excluded, as in the tree.
        if (key >= line)
            break;
        sum += value;
    }
    return sum;
}

} // namespace

TEST(TallLineTree, KeepsOnlySignificantChanges)
{
    struct Case {
        const char* name;
        double first;
        double second;
        bool secondChanges;
        double stored;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "at the threshold no node is made", 0.01, 0.0, false, 0.0 },
        { "a change within 0.01 is not a change", 5.0, 5.009, false, 5.0 },
        { "a larger change is stored", 5.0, 6.0, true, 6.0 },
        { "falling to the threshold removes the node", 5.0, 0.005, true, 0.0 },
        { "negative counts as none", 5.0, -3.0, true, 0.0 },
        { "NaN counts as none", 5.0, nan, true, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TallLineTree tree;
        tree.SetExtraHeight(7, c.first);
        // The result tells whether the stored height changed. 5.0 to 5.009 differs by less than
        // 0.01, so it returns false and 5.0 stays.
        EXPECT_EQ(tree.SetExtraHeight(7, c.second), c.secondChanges);
        EXPECT_EQ(tree.GetExtraHeight(7), c.stored);
        EXPECT_EQ(tree.IsEmpty(), c.stored == 0.0);
        EXPECT_EQ(tree.SumBefore(8), c.stored);
        EXPECT_EQ(tree.SumBefore(7), 0.0) << "a line's own height is not above it";
    }
}

TEST(TallLineTree, SumsMatchAPlainMapThroughRandomEdits)
{
    // A fixed seed repeats the same edits on each run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::uint64_t> lines(0, 400);
    std::uniform_int_distribution<int> heights(0, 6);
    TallLineTree tree;
    std::map<std::uint64_t, double> model;
    for (int step = 0; step < 3000; ++step) {
        const std::uint64_t line = lines(random);
        const double height = heights(random) * 3.0; // 0 removes
        tree.SetExtraHeight(line, height);
        if (height > 0.0)
            model[line] = height;
        else
            model.erase(line);
        if (step % 100 == 0) {
            // An edit that replaces lines [first, oldEnd) with [first, newEnd).
            const std::uint64_t first = lines(random);
            // Up to four lines are removed and up to four put in; either count may be zero.
            const std::uint64_t oldEnd = first + lines(random) % 5;
            const std::uint64_t newEnd = first + lines(random) % 5;
            tree.ReplaceLines(first, oldEnd, newEnd);
            std::map<std::uint64_t, double> moved;
            for (const auto& [key, value] : model) {
                if (key < first)
                    moved[key] = value;
                else if (key >= oldEnd)
                    moved[key - oldEnd + newEnd] = value;
            }
            model = std::move(moved);
        }
    }
    for (std::uint64_t line = 0; line <= 420; ++line) {
        // Sums may differ by rounding, since the tree can add in another order. Single heights are
        // compared exactly.
        ASSERT_NEAR(tree.SumBefore(line), ModelSumBefore(model, line), 1e-6) << "line " << line;
        ASSERT_EQ(tree.GetExtraHeight(line), model.count(line) ? model[line] : 0.0) << "line " << line;
    }
    // The largest line number takes in every key of the model, including lines pushed past 420.
    EXPECT_NEAR(tree.Total(), ModelSumBefore(model, UINT64_MAX), 1e-6);
    tree.Clear();
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(tree.Total(), 0.0);
}
