#include "tovalin/styling/AccentPalette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tovalin::AccentPaletteTesting {
namespace {

constexpr std::uint32_t OpaqueRgbValue(std::uint32_t rgb)
{
    return Color::FromArgb(255, static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb))
        .ToUInt32();
}

Color Rgb(std::uint32_t rgb, std::uint8_t alpha = 255)
{
    Color color(OpaqueRgbValue(rgb));
    color.a = alpha;
    return color;
}

TEST(AccentPalette, DerivesShadesByMixingTowardsWhiteAndBlack)
{
    struct Case {
        std::uint32_t accent;
        std::uint32_t dark1, dark2, dark3, light1, light2, light3;
    };
    const Case cases[] = {
        // 0.26 × 255 = 66.3 → 66; 0.68 × 255 = 173.4 → 173; 255 − 0.25 × 255 = 191.25 → 191; 0.32 × 255 = 81.6 → 82.
        { 0xFF0000, 0xBF0000, 0x8C0000, 0x520000, 0xFF4242, 0xFF7A7A, 0xFFADAD },
        // 128 − 0.45 × 128 = 70.4 → 70; 128 + 0.48 × 127 = 188.96 → 189.
        { 0x808080, 0x606060, 0x464646, 0x292929, 0xA1A1A1, 0xBDBDBD, 0xD6D6D6 },
    };
    for (const Case& c : cases) {
        const PlatformColorValues values = AccentPalette::FromAccentColor(PlatformThemeKind::Dark, Rgb(c.accent, 0x10));
        EXPECT_EQ(values.ThemeKind, PlatformThemeKind::Dark);
        EXPECT_EQ(values.Accent, Color(OpaqueRgbValue(c.accent))) << "made opaque";
        EXPECT_EQ(values.AccentDark1, Color(OpaqueRgbValue(c.dark1))) << std::hex << c.accent;
        EXPECT_EQ(values.AccentDark2, Color(OpaqueRgbValue(c.dark2))) << std::hex << c.accent;
        EXPECT_EQ(values.AccentDark3, Color(OpaqueRgbValue(c.dark3))) << std::hex << c.accent;
        EXPECT_EQ(values.AccentLight1, Color(OpaqueRgbValue(c.light1))) << std::hex << c.accent;
        EXPECT_EQ(values.AccentLight2, Color(OpaqueRgbValue(c.light2))) << std::hex << c.accent;
        EXPECT_EQ(values.AccentLight3, Color(OpaqueRgbValue(c.light3))) << std::hex << c.accent;
    }
}

TEST(AccentPalette, TheSystemDefaultAccentHasFixedShades)
{
    const PlatformColorValues values = AccentPalette::FromAccentColor(PlatformThemeKind::HighContrast, Rgb(0x0078D4, 0));
    EXPECT_EQ(values.ThemeKind, PlatformThemeKind::HighContrast);
    EXPECT_EQ(values.Accent, Color(OpaqueRgbValue(0x0078D4)));
    EXPECT_EQ(values.AccentDark1, Color(OpaqueRgbValue(0x005A9E))) << "mixing would give #005A9F";
    EXPECT_EQ(values.AccentDark2, Color(OpaqueRgbValue(0x004275)));
    EXPECT_EQ(values.AccentDark3, Color(OpaqueRgbValue(0x002642)));
    EXPECT_EQ(values.AccentLight1, Color(OpaqueRgbValue(0x429CE3))) << "mixing would give #429BDF";
    EXPECT_EQ(values.AccentLight2, Color(OpaqueRgbValue(0x76B9ED)));
    EXPECT_EQ(values.AccentLight3, Color(OpaqueRgbValue(0xA6D8FF)));
    EXPECT_EQ(AccentPalette::Mix(Rgb(0x0078D4), Rgb(0xFFFFFF), 0.26), Rgb(0x429BDF));
    EXPECT_EQ(AccentPalette::Mix(Rgb(0x0078D4), Rgb(0x000000), 0.25), Rgb(0x005A9F));
}

TEST(AccentPalette, MixClampsTheFractionAndIgnoresAlpha)
{
    struct Case {
        double t;
        std::uint32_t expected;
    };
    const Case cases[] = {
        { -0.5, 0x204060 },
        { 0.0, 0x204060 },
        { 0.5, 0x6A7A8A }, // 32 + 0.5 × 148 = 106; 64 + 0.5 × 116 = 122; 96 + 0.5 × 84 = 138
        { 1.0, 0xB4B4B4 },
        { 7.0, 0xB4B4B4 },
        { std::numeric_limits<double>::infinity(), 0xB4B4B4 },
        { std::numeric_limits<double>::quiet_NaN(), 0x204060 }, // not a number: no mixing
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccentPalette::Mix(Rgb(0x204060, 0), Rgb(0xB4B4B4, 7), c.t), Rgb(c.expected)) << c.t;
    // Halves round away from zero: 0 + 0.5 × 3 = 1.5 → 2.
    EXPECT_EQ(AccentPalette::Mix(Rgb(0x000000), Rgb(0x030303), 0.5), Rgb(0x020202));
}

} // namespace
} // namespace Tovalin::AccentPaletteTesting
