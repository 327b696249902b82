/*
 * Checks the arithmetic that places equally sized items along one axis: which extents and spacings
 * are accepted, where an item starts, how long a run of items is, and which item lies under a
 * point. Each table row builds its own layout, so rows do not affect one another. Many rows sit at
 * the limits of double and of 64-bit indices, where results must saturate or be refused.
 */
#include "tests/support/ExceptionMessage.h"
#include "tovalin/library/items/UniformItemLayout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace Tovalin::Testing {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t kMaxIndex = std::numeric_limits<std::uint64_t>::max();

TEST(UniformItemLayout, RefusesExtentsAndSpacingsOutsideTheirRanges)
{
    struct Case {
        double extent;
        double spacing;
        const char* message;
    };
    const char* extentMessage = "Uniform item extent must be finite and positive.";
    const char* spacingMessage = "Uniform item spacing must be finite and non-negative.";
    // Two largest values are accepted although their sum is not finite; the stride is capped
    // instead of the arguments being refused.
    const Case cases[] = {
        { 0.0, 0.0, extentMessage },
        { -1.0, 0.0, extentMessage },
        { kNaN, 0.0, extentMessage },
        { kInf, 0.0, extentMessage },
        { 10.0, -0.5, spacingMessage },
        { 10.0, kNaN, spacingMessage },
        { 10.0, kInf, spacingMessage },
        { 0.001, 0.0, "<no exception>" },
        { kLargest, kLargest, "<no exception>" },
    };
    for (const Case& test : cases) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>(
                      [&] { UniformItemLayout(Orientation::Vertical, test.extent, test.spacing); }),
            test.message)
            << test.extent << " / " << test.spacing;
    }
}

TEST(UniformItemLayout, OffsetsAndTotalsSaturateAtTheLargestFiniteValue)
{
    struct Case {
        double extent;
        double spacing;
        std::uint64_t index;
        double stride;
        double offset;
        double total; // of index items
    };
    // The total leaves out the gap after the last item: ten items of 24 with gaps of 6 start 30
    // apart, so item 10 would begin at 300, but the ten end at 10 * 24 + 9 * 6 = 294. In the last
    // row 1e300 times about 1.8e19 exceeds the largest double and is capped.
    const Case cases[] = {
        { 24.0, 0.0, 0, 24.0, 0.0, 0.0 },
        { 24.0, 0.0, 1, 24.0, 24.0, 24.0 },
        { 24.0, 6.0, 10, 30.0, 300.0, 294.0 },
        { 24.0, 6.0, 1, 30.0, 30.0, 24.0 },
        { kLargest, 0.0, 3, kLargest, kLargest, kLargest },
        { kLargest / 2, kLargest, 1, kLargest, kLargest, kLargest / 2 },
        { 1e300, 0.0, kMaxIndex, 1e300, kLargest, kLargest },
    };
    for (const Case& test : cases) {
        const UniformItemLayout layout(Orientation::Vertical, test.extent, test.spacing);
        EXPECT_EQ(layout.Stride(), test.stride) << test.extent << "+" << test.spacing;
        EXPECT_EQ(layout.OffsetOf(test.index), test.offset) << test.index;
        EXPECT_EQ(layout.TotalExtent(test.index), test.total) << test.index;
    }
}

// Main 79.5 / 25 gives item 3, which starts at 75; 4.5 into it is inside its 20. Main 95 also
// gives item 3, but 20 into it is already the gap. Main 250 gives index 10, which a count of 10
// excludes. At 1e30 the quotient 4e28 fits no 64-bit index, so it must be refused before the
// conversion, which would be undefined.
TEST(UniformItemLayout, FindsTheItemUnderAPointOnlyInsideItems)
{
    struct Case {
        const char* name;
        Orientation orientation;
        Point point;
        // The size across the axis. A hit needs a cross position from 0 up to but not including
        // it, and a NaN or infinite size gives no hit.
        double crossExtent;
        std::uint64_t count;
        bool found;
        std::uint64_t index;
    };
    // Items of 20 with gaps of 5: item k covers [25k, 25k + 20).
    const Case cases[] = {
        { "first item top", Orientation::Vertical, { 0, 0 }, 100, 10, true, 0 },
        { "inside item 3", Orientation::Vertical, { 50, 79.5 }, 100, 10, true, 3 },
        { "gap after item 3", Orientation::Vertical, { 50, 95 }, 100, 10, false, 0 },
        { "item end is exclusive", Orientation::Vertical, { 50, 20 }, 100, 10, false, 0 },
        { "past the last item", Orientation::Vertical, { 50, 250 }, 100, 10, false, 0 },
        { "last item", Orientation::Vertical, { 50, 225 }, 100, 10, true, 9 },
        { "no items", Orientation::Vertical, { 0, 0 }, 100, 0, false, 0 },
        { "negative main", Orientation::Vertical, { 0, -1 }, 100, 10, false, 0 },
        { "negative cross", Orientation::Vertical, { -1, 0 }, 100, 10, false, 0 },
        { "cross at the extent", Orientation::Vertical, { 100, 0 }, 100, 10, false, 0 },
        { "NaN cross extent", Orientation::Vertical, { 10, 0 }, kNaN, 10, false, 0 },
        { "infinite cross extent", Orientation::Vertical, { 10, 0 }, kInf, 10, false, 0 },
        { "NaN main", Orientation::Vertical, { 10, kNaN }, 100, 10, false, 0 },
        { "horizontal uses x along", Orientation::Horizontal, { 79.5, 50 }, 100, 10, true, 3 },
        { "horizontal limits y across", Orientation::Horizontal, { 30, 150 }, 100, 10, false, 0 },
        { "beyond every index", Orientation::Vertical, { 0, 1e30 }, 100, kMaxIndex, false, 0 },
        { "far index in a huge list", Orientation::Vertical, { 0, 25e12 }, 100, kMaxIndex, true, 1000000000000ull },
    };
    for (const Case& test : cases) {
        const UniformItemLayout layout(test.orientation, 20.0, 5.0);
        // No row expects 12345, so finding it afterwards proves that the output was not written.
        std::uint64_t index = 12345;
        EXPECT_EQ(layout.TryGetIndexAt(test.point, test.crossExtent, test.count, index), test.found) << test.name;
        // A miss leaves the index alone.
        EXPECT_EQ(index, test.found ? test.index : 12345u) << test.name;
    }
}

} // namespace
} // namespace Tovalin::Testing
