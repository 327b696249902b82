/*
 * Checks the conversion between colours and hex text in both directions. Writing is compared with
 * exact strings, reading with a colour or an empty optional for rejected text, and a last test
 * feeds written text back to the reader.
 */
#include "tovalin/library/pickers/ColorHexString.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Tovalin {
namespace {

TEST(ColorHexString, WritesUpperCaseDigitsWithAndWithoutAlpha)
{
    struct Case {
        Color color;
        const char* rgb;
        const char* argb;
    };
    // Small channels show the zero padding: 1, 171 and 205 become 01, AB and CD. Alpha, when asked
    // for, comes first, so 0x80 leads in 80FEDCBA.
    const Case cases[] = {
        { Color::FromArgb(255, 1, 171, 205), "#01ABCD", "#FF01ABCD" },
        { Color::FromArgb(0, 0, 0, 0), "#000000", "#00000000" },
        { Color::FromArgb(0x80, 0xFE, 0xDC, 0xBA), "#FEDCBA", "#80FEDCBA" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argb);
        EXPECT_EQ(ColorToHexString(c.color, false), c.rgb);
        EXPECT_EQ(ColorToHexString(c.color, true), c.argb);
    }
}

TEST(ColorHexString, ReadsSixOrEightDigitsAfterAnOptionalHash)
{
    struct Case {
        const char* text;
        std::optional<Color> expected;
    };
    // Six digits carry no alpha, so the reader is expected to fill in 255.
    const Color orange = Color::FromArgb(255, 0xFF, 0x80, 0x00);
    // White space is accepted around the text but not inside it, and digits may mix case. Three,
    // four, seven and nine digits are all rejected, as are a second hash, a sign and a 0x prefix.
    const Case cases[] = {
        { "  #ff8000  ", orange },
        { "FF8000", orange },
        { "\t\n\v\f\r#Ff8000\r\n", orange },
        { "80FF8000", Color::FromArgb(0x80, 0xFF, 0x80, 0x00) },
        { "#00aBcDeF", Color::FromArgb(0x00, 0xAB, 0xCD, 0xEF) },
        { "", std::nullopt },
        { "   ", std::nullopt },
        { "#", std::nullopt },
        { "#FFF", std::nullopt },
        { "#FFFF", std::nullopt },
        { "#FF8000F", std::nullopt },
        { "#FF8000FF0", std::nullopt },
        { "##FF8000", std::nullopt },
        { "#FF80G0", std::nullopt },
        { "#FF 800", std::nullopt },
        { "0xFF8000", std::nullopt },
        { "#+F8000", std::nullopt },
        { "red", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TryParseColorHexString(c.text), c.expected);
    }
    // Embedded NULs are not white space.
    EXPECT_EQ(TryParseColorHexString(std::string("FF8000\0", 7)), std::nullopt);
}

TEST(ColorHexString, WrittenTextReadsBack)
{
    for (const Color color : { Color::FromArgb(0x12, 0x34, 0x56, 0x78), Color::FromArgb(255, 0, 128, 255) }) {
        EXPECT_EQ(TryParseColorHexString(ColorToHexString(color, true)), color);
        // The short form drops alpha: 0x12345678 is written as #345678 and reads back with alpha
        // 255.
        EXPECT_EQ(TryParseColorHexString(ColorToHexString(color, false)), Color::FromArgb(255, color.r, color.g, color.b));
    }
}

} // namespace
} // namespace Tovalin
