#include "tovalin/text/TextOffset.h"

#include <gtest/gtest.h>

#include <string>

namespace Tovalin {
namespace {

using Unit = TextOffsetUnit;

// a (1 byte), U+1F600 (4 bytes, 2 UTF-16 units), U+00E9 (2 bytes), b.
const std::string Mixed = "a\xF0\x9F\x98\x80\xC3\xA9" "b";

TEST(TextOffset, ConvertsBetweenUnitsOverTheText)
{
    struct Case {
        std::string Text;
        std::int32_t Value;
        Unit From;
        Unit To;
        std::int32_t Expected;
    };
    const Case cases[] = {
        // One code point above U+FFFF: inside its surrogate pair is its start.
        { "\xF0\x9F\x98\x80", 1, Unit::Utf16CodeUnits, Unit::Utf8Bytes, 0 },
        { "\xF0\x9F\x98\x80", 2, Unit::Utf16CodeUnits, Unit::Utf8Bytes, 4 },
        { Mixed, 3, Unit::Utf16CodeUnits, Unit::Utf8Bytes, 5 },
        { Mixed, 3, Unit::CodePoints, Unit::Utf8Bytes, 7 },
        { Mixed, 5, Unit::Utf8Bytes, Unit::Utf16CodeUnits, 3 },
        { Mixed, 5, Unit::Utf8Bytes, Unit::CodePoints, 2 },
        // A byte inside a sequence counts from the sequence's start.
        { Mixed, 3, Unit::Utf8Bytes, Unit::CodePoints, 1 },
        { Mixed, 6, Unit::Utf8Bytes, Unit::Utf16CodeUnits, 3 },
        { Mixed, 2, Unit::Utf16CodeUnits, Unit::CodePoints, 1 },
        // Clamped to the text.
        { Mixed, -4, Unit::Utf16CodeUnits, Unit::Utf8Bytes, 0 },
        { Mixed, 99, Unit::Utf16CodeUnits, Unit::Utf8Bytes, 8 },
        { Mixed, 99, Unit::CodePoints, Unit::Utf16CodeUnits, 5 },
        { Mixed, 99, Unit::Utf8Bytes, Unit::CodePoints, 4 },
        { Mixed, -1, Unit::Utf8Bytes, Unit::CodePoints, 0 },
        // Long runs of ASCII beside other sequences, an ill-formed byte
        // (one unit, as U+FFFD) and an offset inside a sequence after them.
        { "abcdefg\xF0\x9F\x98\x80" "abcdefghij", 19, Unit::Utf8Bytes, Unit::Utf16CodeUnits, 17 },
        { "abcdefg\xF0\x9F\x98\x80" "abcdefghij", 19, Unit::Utf8Bytes, Unit::CodePoints, 16 },
        { "abcdefg\xFF" "abcdefghij", 12, Unit::Utf8Bytes, Unit::CodePoints, 12 },
        { "abcdefghijklmnop\xC3\xA9" "x", 17, Unit::Utf8Bytes, Unit::Utf16CodeUnits, 16 },
        { "abcdefghijklmnop\xC3\xA9" "x", 19, Unit::Utf8Bytes, Unit::CodePoints, 18 },
        // The same unit is passed through as it is.
        { Mixed, 99, Unit::Utf8Bytes, Unit::Utf8Bytes, 99 },
        { "", 3, Unit::CodePoints, Unit::Utf16CodeUnits, 0 },
    };
    for (const Case& c : cases) {
        const TextOffset result = ConvertTextOffset(c.Text, TextOffset { c.Value, c.From }, c.To);
        EXPECT_EQ(result, (TextOffset { c.Expected, c.To })) << c.Value << " from " << int(c.From) << " to " << int(c.To);
    }
}

TEST(TextOffset, RangesConvertEachEndAndKeepTheirOrder)
{
    EXPECT_EQ(ConvertTextRange(Mixed, TextOffsetRange { 4, 1, Unit::Utf16CodeUnits }, Unit::Utf8Bytes),
        (TextOffsetRange { 7, 1, Unit::Utf8Bytes }));
    EXPECT_EQ(ConvertTextRange(Mixed, TextOffsetRange { -3, 40, Unit::CodePoints }, Unit::CodePoints),
        (TextOffsetRange { -3, 40, Unit::CodePoints }));
}

TEST(TextOffset, CodePointIndexesAndByteOffsets)
{
    EXPECT_EQ(Utf8OffsetFromCodePointIndex(Mixed, 2), 5);
    EXPECT_EQ(Utf8OffsetFromCodePointIndex(Mixed, 0), 0);
    EXPECT_EQ(Utf8OffsetFromCodePointIndex(Mixed, -2), 0);
    EXPECT_EQ(Utf8OffsetFromCodePointIndex(Mixed, 10), 8);
    EXPECT_EQ(CodePointIndexFromUtf8Offset(Mixed, 4), 1);
    EXPECT_EQ(CodePointIndexFromUtf8Offset(Mixed, 8), 4);
    EXPECT_EQ(CodePointIndexFromUtf8Offset(Mixed, 80), 4);
    // Ill-formed bytes count one each, as they decode.
    EXPECT_EQ(CodePointIndexFromUtf8Offset("\xFF\xFE" "a", 3), 3);
}

} // namespace
} // namespace Tovalin
