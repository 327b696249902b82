/*
 * Checks that FormatHexU64 writes 64-bit values as bare lowercase hexadecimal, from zero up to the
 * largest value's sixteen digits.
 */
#include "tovalin/win32/FormatHexU64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(FormatHexU64, WritesLowercaseDigitsWithoutPrefixOrLeadingZeros)
{
    struct Case {
        std::uint64_t value;
        const char* text;
    };
    // Zero must still give one digit, and the value 2^32 shows that the upper half is not lost.
    const Case cases[] = {
        { 0, "0" },
        { 255, "ff" },
        { 0x10, "10" },
        { 0xABCDEF, "abcdef" },
        { 0x0000000100000000ull, "100000000" },
        { std::numeric_limits<std::uint64_t>::max(), "ffffffffffffffff" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tovalin::Platform::Win32::FormatHexU64(c.value), c.text) << c.value;
}

} // namespace
