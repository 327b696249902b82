/*
 * Runs a table of pixel offsets and display scales through PixelOffsetToDips and checks x and y
 * separately.
 */
#include "tovalin/win32/PixelOffsetToDips.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct PixelOffsetCase {
    const char* name;
    std::int32_t x;
    std::int32_t y;
    Tovalin::PlatformDisplay::ScalePair scale;
    double expectedX;
    double expectedY;
};

TEST(PixelOffsetToDips, DividesByEachAxisScaleAndTreatsUnusableScalesAsOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // At a scale of 1.5, 300 becomes 200 and -150 becomes -100. Dividing by zero, NaN or a
    // negative or infinite scale would give useless offsets, so these count as 1. The last row
    // breaks y alone: x is still 30 / 1.5 = 20, while y stays 30.
    const PixelOffsetCase cases[] = {
        { "150 percent", 300, -150, { 1.5, 1.5 }, 200.0, -100.0 },
        { "axes apart", 200, 200, { 2.0, 1.25 }, 100.0, 160.0 },
        { "zero scale", 7, 9, { 0.0, 0.0 }, 7.0, 9.0 },
        { "negative scale", 7, 9, { -2.0, -1.0 }, 7.0, 9.0 },
        { "NaN scale", 7, 9, { nan, nan }, 7.0, 9.0 },
        { "infinite scale", 7, 9, { infinity, -infinity }, 7.0, 9.0 },
        { "one axis broken", 30, 30, { 1.5, nan }, 20.0, 30.0 },
    };
    for (const PixelOffsetCase& c : cases) {
        const Tovalin::Point result = Tovalin::Platform::Win32::PixelOffsetToDips(c.x, c.y, c.scale);
        EXPECT_DOUBLE_EQ(result.x, c.expectedX) << c.name;
        EXPECT_DOUBLE_EQ(result.y, c.expectedY) << c.name;
    }
}

} // namespace
