#include "tovalin/runtime/HashPointer.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Tovalin;

// Expected values were worked out independently of this code: FNV-1a 64 over the
// eight address bytes (low byte first), then the two xor-shift-33 steps around the
// multiplication by 0xff51afd7ed558ccd.
TEST(HashPointer, MatchesTheMixedFnv1aOfTheAddressBytes)
{
    struct Case {
        std::uintptr_t address;
        std::uint64_t hash;
    };
    const Case cases[] = {
        { 0x0, 0x30fffcdfbbbc3f43ull },
        { 0x1, 0xe171ffc3cc614e91ull },
        { 0x1000, 0x30afb5173c08997cull },
        { 0x0102030405060708ull, 0x6f95b3330a853c1full },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashPointer(reinterpret_cast<const void*>(c.address)), c.hash) << std::hex << c.address;
        EXPECT_EQ(Internal::HashPointerBits(c.address), c.hash);
    }
}

TEST(HashPointer, Fnv1aOfBytesUsesTheStandardConstants)
{
    static_assert(Internal::Fnv1a64("") == 0xcbf29ce484222325ull);
    static_assert(Internal::Fnv1a64("a") == 0xaf63dc4c8601ec8cull);
    static_assert(Internal::Fnv1a64("foobar") == 0x85944171f73967e8ull);
    SUCCEED();
}
