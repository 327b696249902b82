/*
 * Checks the conversion between 8-bit ARGB colours and HSV floats in both directions. One test
 * loops over the whole 24-bit RGB cube and requires the conversion there and back to return the
 * same colour. The table tests pin exact results for ties, hue sectors and rounding, and the last
 * one requires that ToColor throws for the components that IsValid rejects. The tests share no
 * state beyond two constants for the non-finite inputs.
 */
#include "tovalin/library/pickers/HsvColor.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace Tovalin {
namespace {

constexpr float kHsvInfinity = std::numeric_limits<float>::infinity();
constexpr float kHsvNaN = std::numeric_limits<float>::quiet_NaN();

TEST(HsvColor, EveryEightBitColourSurvivesTheRoundTrip)
{
    // One check at the end: sixteen million EXPECTs would dwarf the work.
    std::uint64_t failures = 0;
    std::uint32_t firstFailure = 0;
    // Multiplying by 7 still reaches each alpha value, because 7 is odd and so permutes the low
    // byte: rgb 1 gives alpha 7, and rgb 37 gives 259, which wraps to 3.
    for (std::uint32_t rgb = 0; rgb < (1u << 24); ++rgb) {
        // Alpha walks through all 256 values along the way.
        const Color color = Color::FromArgb(static_cast<std::uint8_t>(rgb * 7), static_cast<std::uint8_t>(rgb >> 16),
            static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
        // The counter is touched only on a mismatch, thanks to the short circuit, and the
        // post-increment lets just the first mismatch store its colour.
        if (HsvColor::FromColor(color).ToColor() != color && failures++ == 0)
            firstFailure = color.ToUInt32();
    }
    EXPECT_EQ(failures, 0u) << "first failing colour (little-endian ARGB): 0x" << std::hex << firstFailure;
}

TEST(HsvColor, FromColorFollowsTheChannelOrderOnTies)
{
    struct Case {
        const char* name;
        Color color;
        HsvColor expected;
    };
    // Hue starts at 0, 120 or 240 for a red, green or blue maximum and moves by up to 60 either
    // way. Magenta from red gives 60 * (0 - 1) = -60, and adding 360 makes it 300. For the orange,
    // 60 * 51 / 102 gives hue 30 and 102 / 255 gives value 0.4. Greys have no hue, so 0 is
    // expected.
    const Case cases[] = {
        { "black", Color::FromArgb(255, 0, 0, 0), { 0.0f, 0.0f, 0.0f, 1.0f } },
        { "grey", Color::FromArgb(0, 51, 51, 51), { 0.0f, 0.0f, 0.2f, 0.0f } },
        { "white", Color::FromArgb(255, 255, 255, 255), { 0.0f, 0.0f, 1.0f, 1.0f } },
        { "red", Color::FromArgb(255, 255, 0, 0), { 0.0f, 1.0f, 1.0f, 1.0f } },
        { "green", Color::FromArgb(255, 0, 255, 0), { 120.0f, 1.0f, 1.0f, 1.0f } },
        { "blue", Color::FromArgb(255, 0, 0, 255), { 240.0f, 1.0f, 1.0f, 1.0f } },
        { "yellow takes the red branch", Color::FromArgb(255, 255, 255, 0), { 60.0f, 1.0f, 1.0f, 1.0f } },
        { "magenta wraps below zero", Color::FromArgb(255, 255, 0, 255), { 300.0f, 1.0f, 1.0f, 1.0f } },
        { "cyan takes the green branch", Color::FromArgb(255, 0, 255, 255), { 180.0f, 1.0f, 1.0f, 1.0f } },
        { "half-dark orange", Color::FromArgb(128, 102, 51, 0), { 30.0f, 1.0f, 0.4f, 128.0f / 255.0f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HsvColor hsv = HsvColor::FromColor(c.color);
        // The float comparison allows a few units in the last place, since values such as 51 / 255
        // are not exact in binary.
        EXPECT_FLOAT_EQ(hsv.hue, c.expected.hue);
        EXPECT_FLOAT_EQ(hsv.saturation, c.expected.saturation);
        EXPECT_FLOAT_EQ(hsv.value, c.expected.value);
        EXPECT_FLOAT_EQ(hsv.alpha, c.expected.alpha);
    }
}

TEST(HsvColor, ToColorCoversEverySectorAndRoundsHalvesAway)
{
    struct Case {
        const char* name;
        HsvColor hsv;
        Color expected;
    };
    // Each sector spans 60 degrees and is probed at its middle, where the moving channel is one
    // half: 0.5 * 255 = 127.5, which must become 128 and not 127. Hue 360 is a legal input and has
    // to land on the same red as 0.
    const Case cases[] = {
        { "hue 0 is red", { 0.0f, 1.0f, 1.0f, 1.0f }, Color::FromArgb(255, 255, 0, 0) },
        { "hue 360 is red too", { 360.0f, 1.0f, 1.0f, 1.0f }, Color::FromArgb(255, 255, 0, 0) },
        { "sector 0", { 30.0f, 1.0f, 1.0f, 1.0f }, Color::FromArgb(255, 255, 128, 0) },
        { "sector 1", { 90.0f, 1.0f, 1.0f, 1.0f }, Color::FromArgb(255, 128, 255, 0) },
        { "sector 2", { 150.0f, 1.0f, 1.0f, 1.0f }, Color::FromArgb(255, 0, 255, 128) },
        { "sector 3", { 210.0f, 1.0f, 1.0f, 1.0f }, Color::FromArgb(255, 0, 128, 255) },
        { "sector 4", { 270.0f, 1.0f, 1.0f, 1.0f }, Color::FromArgb(255, 128, 0, 255) },
        { "sector 5", { 330.0f, 1.0f, 1.0f, 1.0f }, Color::FromArgb(255, 255, 0, 128) },
        { "no saturation is grey whatever the hue", { 200.0f, 0.0f, 0.5f, 1.0f }, Color::FromArgb(255, 128, 128, 128) },
        { "alpha one half becomes 128", { 0.0f, 0.0f, 0.0f, 0.5f }, Color::FromArgb(128, 0, 0, 0) },
        { "all at their lower ends", { 0.0f, 0.0f, 0.0f, 0.0f }, Color::FromArgb(0, 0, 0, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hsv.ToColor(), c.expected);
    }
}

TEST(HsvColor, ComponentsOutsideTheirRangesAreInvalidAndRefused)
{
    struct Case {
        const char* name;
        HsvColor hsv;
        bool valid;
    };
    // Near 360 floats are about 0.00003 apart, so 360.0001f really is a different number from 360.
    // NaN compares false with everything, so a check that only asks whether a component is too low
    // or too high would let it through.
    const Case cases[] = {
        { "ends of every range", { 360.0f, 1.0f, 1.0f, 1.0f }, true },
        { "hue just above 360", { 360.0001f, 1.0f, 1.0f, 1.0f }, false },
        { "negative hue", { -0.0001f, 1.0f, 1.0f, 1.0f }, false },
        { "saturation 1.5", { 0.0f, 1.5f, 1.0f, 1.0f }, false },
        { "negative value", { 0.0f, 1.0f, -0.1f, 1.0f }, false },
        { "NaN alpha", { 0.0f, 1.0f, 1.0f, kHsvNaN }, false },
        { "infinite alpha", { 0.0f, 1.0f, 1.0f, kHsvInfinity }, false },
        { "NaN hue", { kHsvNaN, 1.0f, 1.0f, 1.0f }, false },
        { "infinite value", { 0.0f, 1.0f, kHsvInfinity, 1.0f }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hsv.IsValid(), c.valid);
        // The helper yields "<no exception>" when nothing is thrown, so one comparison covers both
        // accepted and refused rows and ties ToColor to IsValid.
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { (void)c.hsv.ToColor(); }),
            c.valid ? "<no exception>" : "HSV components must be finite and within their ranges.");
    }
}

} // namespace
} // namespace Tovalin
