/*
 * Checks that the next count is one higher, and that zero is skipped when the 64-bit counter
 * wraps.
 */
#include "tovalin/runtime/NextNonZeroCount.h"

#include <gtest/gtest.h>

#include <limits>

namespace Tovalin {
namespace {

TEST(NextNonZeroCount, CountsUpAndWrapsPastZero)
{
    struct Case {
        std::uint64_t value;
        std::uint64_t expected;
    };
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Unsigned max + 1 is 0, so max is expected to lead to 1.
    const Case cases[] = { { 0, 1 }, { 1, 2 }, { max - 1, max }, { max, 1 } };
    for (const Case& item : cases)
        EXPECT_EQ(Internal::NextNonZeroCount(item.value), item.expected) << item.value;
}

} // namespace
} // namespace Tovalin
