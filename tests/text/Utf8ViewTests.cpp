/*
 * Checks the UTF-8 helpers beneath the text code: decoding a single code point, judging
 * well-formedness, comparing and matching prefixes without regard to case, and classifying white
 * space. Ill-formed input is part of what is tested, because decoding and comparison give defined
 * answers for it instead of throwing.
 */
#include "tovalin/text/Utf8View.h"

#include <gtest/gtest.h>

#include <string>

namespace Tovalin {
namespace {

// A bad byte yields U+FFFD with a count of 1, so a caller always moves on and can tell it from a
// real U+FFFD, which counts 3. A sequence cut short also consumes just its first byte, not the two
// that are there.
TEST(Utf8View, DecodesOneCodePointOrOneBadByte)
{
    struct Case {
        std::string Bytes;
        std::uint32_t CodePoint;
        std::size_t Count;
    };
    const Case cases[] = {
        { "a", 'a', 1 },
        { "\xC3\xA9", 0xE9, 2 },
        { "\xF0\x9F\x98\x80", 0x1F600, 4 },
        { "\xEF\xBF\xBD", 0xFFFD, 3 },
        { "\xC0\x80", 0xFFFD, 1 }, // overlong NUL
        { "\xED\xA0\x80", 0xFFFD, 1 }, // surrogate
        { "\xF4\x90\x80\x80", 0xFFFD, 1 }, // above U+10FFFF
        { "\xE4\xB8", 0xFFFD, 1 }, // cut short
        { "\xC3(", 0xFFFD, 1 }, // not a continuation byte
        { "\x80", 0xFFFD, 1 },
        { "\xF8\x88\x80\x80\x80", 0xFFFD, 1 },
        { "", 0, 0 },
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that leaves the count unset fails.
        std::size_t count = 99;
        EXPECT_EQ(Utf8View(c.Bytes).DecodeAt(0, count), c.CodePoint);
        EXPECT_EQ(count, c.Count);
    }
    std::size_t count = 99;
    EXPECT_EQ(Utf8View("ab").DecodeAt(5, count), 0u);
    EXPECT_EQ(count, 0u);
}

// Looking only for U+FFFD in the decoded text would refuse the genuine character, which is among
// the good cases. F4 8F BF BF is U+10FFFF, the highest code point; F4 90 80 80 is the first value
// beyond it.
TEST(Utf8View, WellFormednessRefusesWhatDecodesAsABadByte)
{
    for (const char* bad : { "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\xC3", "\xFF" })
        EXPECT_FALSE(IsWellFormedUtf8(bad)) << bad;
    for (const char* good : { "", "\xEF\xBF\xBD", "a\xF4\x8F\xBF\xBF" })
        EXPECT_TRUE(IsWellFormedUtf8(good)) << good;
}

// Simple folding maps one code point to one, but the byte lengths may differ: the Kelvin sign has
// three bytes and k has one. Comparing sizes first would therefore give wrong answers.
TEST(Utf8View, ComparesBySimpleCaseFolding)
{
    struct Case {
        std::string Left;
        std::string Right;
        bool Equal;
    };
    const Case cases[] = {
        { "", "", true },
        { "Hello", "hELLO", true },
        { "a", "", false },
        { "ab", "abc", false },
        { "\xC5\xBF", "s", true }, // long s
        { "\xE1\xBA\x9E", "\xC3\x9F", true }, // capital sharp s and sharp s
        { "\xC4\xB0", "i", false }, // dotted capital I has no simple folding
        { "\xC4\xB0", "\xC4\xB0", true },
        { "\xCE\xA3", "\xCF\x82", true }, // capital sigma and final sigma
        { "\xE2\x84\xAA", "k", true }, // Kelvin sign
        { "\xF0\x9E\xA4\xA1", "\xF0\x9E\xA5\x83", true }, // the last pair, Adlam
        { "\xEA\x9F\x8B", "\xC9\xA4", true }, // rams horn, newer than ICU's tables here
        { "\xF0\x90\xB5\x90", "\xF0\x90\xB5\xB0", true }, // Garay A
        // A bad byte equals only itself, never the code point of the same value.
        { "\xFF", "\xFF", true },
        { "\xFF", "\xFE", false },
        { "\xFF", "\xC3\xBF", false },
    };
    for (const Case& c : cases) {
        // Both orders are tried, since equality must not depend on which side is folded.
        EXPECT_EQ(Utf8View::EqualsIgnoreCase(c.Left, c.Right), c.Equal) << c.Left << " / " << c.Right;
        EXPECT_EQ(Utf8View::EqualsIgnoreCase(c.Right, c.Left), c.Equal) << c.Right << " / " << c.Left;
    }
}

TEST(Utf8View, StartsWithIgnoringCase)
{
    EXPECT_TRUE(Utf8View::StartsWithIgnoreCase("Hello", "hE"));
    EXPECT_TRUE(Utf8View::StartsWithIgnoreCase("Hello", ""));
    EXPECT_FALSE(Utf8View::StartsWithIgnoreCase("He", "HEL"));
    EXPECT_FALSE(Utf8View::StartsWithIgnoreCase("Hello", "ello"));
    // The offset counts bytes. At an offset past the end an empty prefix still matches, while a
    // non-empty one at the end does not.
    EXPECT_TRUE(Utf8StartsWithIgnoreCaseAt("xx\xC3\x89t\xC3\xA9", 2, "\xC3\xA9T"));
    EXPECT_TRUE(Utf8StartsWithIgnoreCaseAt("ab", 9, ""));
    EXPECT_FALSE(Utf8StartsWithIgnoreCaseAt("ab", 2, "b"));
}

TEST(Utf8View, WhiteSpaceIsTheUnicodeProperty)
{
    for (std::uint32_t c : { 0x09u, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u, 0x2029u, 0x202Fu,
             0x205Fu, 0x3000u })
        EXPECT_TRUE(IsWhiteSpace(c)) << std::hex << c;
    // Includes neighbours of the accepted values and the zero-width characters U+200B and U+FEFF.
    // The last value lies above the Unicode range and must simply answer false.
    for (std::uint32_t c : { 0x08u, 0x0Eu, 0x1Fu, 0x61u, 0x200Bu, 0x180Eu, 0xFEFFu, 0x110000u })
        EXPECT_FALSE(IsWhiteSpace(c)) << std::hex << c;
}

} // namespace
} // namespace Tovalin
