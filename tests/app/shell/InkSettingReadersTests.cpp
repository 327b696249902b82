/*
 * Feeds single text values through an in-memory settings store to the count and colour readers,
 * and calls the integer parser directly. Unusable text has a fixed outcome in each: 0 for a count,
 * no value for the parser, and the caller's fallback for a colour.
 */
#include "app/shell/InkSettingReaders.h"

#include "tovalin/runtime/ApplicationSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Scrivlet {
namespace {

using Tovalin::Color;

// A store that is never loaded or saved: values come only from the test.
Tovalin::ApplicationSettings ReadersTestStore(const std::optional<std::string>& value)
{
    Tovalin::ApplicationSettings settings(std::filesystem::path("/nonexistent/settings.ini"));
    // Without a value the key stays absent, which the tables treat as a separate case from an
    // empty string.
    if (value)
        settings.SetString("key", *value);
    return settings;
}

TEST(InkSettingReaders, CountReadsOnlyWholePositiveDecimals)
{
    struct Case {
        std::optional<std::string> text;
        std::int64_t expected;
    };
    // Missing, malformed, negative and too large values all read as 0; one past the 64-bit maximum
    // is not clamped to it. The row with the zero byte needs its explicit length of 4, or the text
    // would end at "12", and its literal is split so that the 3 does not join the octal escape.
    const Case cases[] = {
        { "42", 42 },
        { "0042", 42 },
        { "9223372036854775807", 9223372036854775807 },
        { std::nullopt, 0 },
        { "", 0 },
        { "-5", 0 },
        { "0", 0 },
        { "-0", 0 },
        { "12a", 0 },
        { " 7", 0 },
        { "7 ", 0 },
        { "+7", 0 },
        { "-", 0 },
        { "--7", 0 },
        { "0x10", 0 },
        { "1e3", 0 },
        { "99999999999999999999", 0 },
        { "9223372036854775808", 0 },
        { "-9223372036854775808", 0 },
        { "-9223372036854775809", 0 },
        { std::string("12\0" "3", 4), 0 },
        { "\xd9\xa3", 0 }, // a non-ASCII digit
        { "1\xff", 0 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text.value_or("<missing>"));
        EXPECT_EQ(ReadSettingCount(ReadersTestStore(row.text), "key"), row.expected);
    }
    EXPECT_EQ(ReadSettingCount(ReadersTestStore("5"), "other"), 0);
}

TEST(InkSettingReaders, IntegerParserKeepsTheSignedRange)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // The negative side reaches one further than the positive side, so both ends are tested with
    // their nearest neighbour outside.
    const Case cases[] = {
        { "-9223372036854775808", INT64_MIN },
        { "-9223372036854775809", std::nullopt },
        { "9223372036854775807", INT64_MAX },
        { "9223372036854775808", std::nullopt },
        { "-12", -12 },
        { "-", std::nullopt },
        { "", std::nullopt },
        { "18446744073709551626", std::nullopt }, // wraps to 10 in 64 bits
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseSettingInteger(row.text), row.expected);
    }
}

TEST(InkSettingReaders, ColorReadsExactlyEightHexDigitsAsArgb)
{
    const Color fallback = Color::FromArgb(255, 1, 2, 3);
    struct Case {
        std::optional<std::string> text;
        Color expected;
    };
    // Several bad rows are exactly eight bytes long, so a length check alone would let them
    // through: "0xFF3366", "-F3366CC", the one with a zero byte, and the last, whose six digits
    // are followed by a two-byte character. All zeros is a valid colour and must not turn into the
    // fallback.
    const Case cases[] = {
        { "FF3366CC", Color::FromArgb(0xFF, 0x33, 0x66, 0xCC) },
        { "ff3366cc", Color::FromArgb(0xFF, 0x33, 0x66, 0xCC) },
        { "00000000", Color {} },
        { "80aBcDeF", Color::FromArgb(0x80, 0xAB, 0xCD, 0xEF) },
        { std::nullopt, fallback },
        { "", fallback },
        { "3366CC", fallback },
        { "#3366CC", fallback },
        { "FF3366CG", fallback },
        { "FF3366CC0", fallback },
        { " FF3366CC", fallback },
        { "0xFF3366", fallback },
        { "-F3366CC", fallback },
        { std::string("FF33\0" "6CC", 8), fallback },
        { "FF3366\xc3\xa9", fallback },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text.value_or("<missing>"));
        EXPECT_EQ(ReadSettingColor(ReadersTestStore(row.text), "key", fallback), row.expected);
    }
}

} // namespace
} // namespace Scrivlet
