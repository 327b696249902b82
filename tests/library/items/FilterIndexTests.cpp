/*
 * Checks FilterIndex, which records the source positions that pass a filter, against a plain
 * vector of bools recounted from scratch. Random builds and random shifts give both sides the same
 * content, and the fixed seeds make a failure repeatable. The shift test calls RebuildRanksFrom
 * after its SetIncluded calls and before it compares again, because the ranks depend on the bits
 * before them.
 */
#include "tests/library/items/ItemsSourceTestSupport.h"
#include "tests/support/ExceptionMessage.h"

#include "tovalin/library/items/FilterIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace Tovalin {
namespace {

using Testing::ExceptionMessageOf;
using Testing::ScriptedItemsSource;

// The plain model: which source positions pass.
std::vector<bool> FilterIndexRandomBits(std::mt19937& random, std::size_t size, int percentIncluded)
{
    std::vector<bool> bits(size);
    // The remainder lies between 0 and 99, so 0 percent includes nothing and 100 percent includes
    // everything.
    for (std::size_t i = 0; i < size; ++i)
        bits[i] = static_cast<int>(random() % 100) < percentIncluded;
    return bits;
}

// Turns the bits into items 1 and 0 and filters for 1, so bit p alone decides whether position p
// is included.
FilterIndex FilterIndexOfBits(const std::vector<bool>& bits)
{
    std::vector<int> values;
    for (bool bit : bits)
        values.push_back(bit ? 1 : 0);
    ScriptedItemsSource source(values);
    FilterIndex index;
    index.Build(source, values.size(), [](const ContentValue& item) { return Testing::ValueOf(item) == 1; });
    return index;
}

// Rank(p) is the number of included positions before p, and SourceIndexOf is the way back. Bits 1,
// 0, 1 give ranks 0, 1, 1 and a total of 2, and filtered index 1 leads to position 2. A failed
// ASSERT leaves just this function, so a calling loop has to stop itself.
void ExpectFilterIndexMatchesModel(const FilterIndex& index, const std::vector<bool>& bits, const std::string& label)
{
    ASSERT_EQ(index.GetSize(), bits.size()) << label;
    std::uint64_t rank = 0;
    std::vector<std::uint64_t> included;
    for (std::size_t p = 0; p < bits.size(); ++p) {
        ASSERT_EQ(index.Rank(p), rank) << label << " rank at " << p;
        ASSERT_EQ(index.IsIncluded(p), bits[p]) << label << " bit " << p;
        if (bits[p]) {
            included.push_back(p);
            ++rank;
        }
    }
    EXPECT_EQ(index.Rank(bits.size()), rank) << label;
    // A position far past the end yields the total instead of an error.
    EXPECT_EQ(index.Rank(bits.size() + 1000), rank) << label;
    ASSERT_EQ(index.GetIncluded(), included.size()) << label;
    for (std::size_t i = 0; i < included.size(); ++i)
        ASSERT_EQ(index.SourceIndexOf(i), included[i]) << label << " index " << i;
}

TEST(FilterIndex, RankAndSourceIndexAgreeWithAPlainModelAcrossBlockEdges)
{
    std::mt19937 random(31);
    // Besides the empty index, the sizes lie just below, at and just above 64 and 512, where an
    // error of one would show.
    for (std::size_t size : {0, 1, 63, 64, 65, 511, 512, 513, 1025, 3000}) {
        for (int percent : {0, 3, 50, 100}) {
            const std::vector<bool> bits = FilterIndexRandomBits(random, size, percent);
            ExpectFilterIndexMatchesModel(FilterIndexOfBits(bits), bits, std::to_string(size) + "/" + std::to_string(percent));
        }
    }
}

TEST(FilterIndex, InsertingAndRemovingPositionsShiftsTheLaterBits)
{
    std::mt19937 random(7);
    std::vector<bool> bits = FilterIndexRandomBits(random, 700, 40);
    FilterIndex index = FilterIndexOfBits(bits);
    for (int step = 0; step < 300; ++step) {
        const std::size_t count = random() % 140;
        // A model shorter than count always takes the insert branch; otherwise the unsigned
        // subtraction in the remove branch would wrap around.
        if (random() % 2 == 0 || bits.size() < count) {
            const std::size_t at = random() % (bits.size() + 1);
            index.InsertPositions(at, count);
            bits.insert(bits.begin() + static_cast<std::ptrdiff_t>(at), count, false);
        } else {
            const std::size_t at = random() % (bits.size() - count + 1);
            index.RemovePositions(at, count);
            bits.erase(bits.begin() + static_cast<std::ptrdiff_t>(at), bits.begin() + static_cast<std::ptrdiff_t>(at + count));
        }
        ExpectFilterIndexMatchesModel(index, bits, "shift " + std::to_string(step));
        // Inserted positions start clear; set a few to keep the model busy.
        std::size_t lowest = bits.size();
        for (int flips = 0; flips < 5 && !bits.empty(); ++flips) {
            const std::size_t p = random() % bits.size();
            bits[p] = !bits[p];
            index.SetIncluded(p, bits[p]);
            lowest = std::min(lowest, p);
        }
        // The lowest flipped position is the first whose change can affect later ranks. For an
        // empty model lowest stays 0, its size.
        index.RebuildRanksFrom(lowest);
        ExpectFilterIndexMatchesModel(index, bits, "step " + std::to_string(step));
        if (HasFailure())
            return;
    }
}

TEST(FilterIndex, RefusesOutOfRangeRequests)
{
    FilterIndex index = FilterIndexOfBits({true, false, true});
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // The index has three positions, two of them included. Filtered index 2 is thus one too far,
    // inserting at 3 would still append while 4 is outside, and removing two from position 2 would
    // end at 4.
    const Case cases[] = {
        {"index at included", [&] { index.SourceIndexOf(2); }, "Filtered item index is out of range."},
        {"insert past size", [&] { index.InsertPositions(4, 1); }, "Filtered source insert is out of range."},
        {"remove past size", [&] { index.RemovePositions(4, 1); }, "Filtered source remove is out of range."},
        {"remove count past size", [&] { index.RemovePositions(2, 2); }, "Filtered source remove is out of range."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExceptionMessageOf<std::exception>(c.call), c.message) << c.name;
    // With a count of zero even position 9 is accepted, and nothing changes.
    index.InsertPositions(9, 0);
    index.RemovePositions(9, 0);
    ExpectFilterIndexMatchesModel(index, {true, false, true}, "after refused and empty requests");
}

} // namespace
} // namespace Tovalin
