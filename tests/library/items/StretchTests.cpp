/*
 * Checks that ComputeStretchScale first turns the two fill factors into a scale by stretch mode
 * and then limits each axis at 1 according to the direction.
 */
#include "tovalin/rendering/Stretch.h"

#include <gtest/gtest.h>

#include <limits>

namespace Tovalin {
namespace {

TEST(Stretch, ScalesByModeThenLimitsEachAxisByDirection)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        Size fill;
        Stretch stretch;
        Size both;
        Size upOnly;
        Size downOnly;
    };
    // With factors 2 and 0.5, Fill under UpOnly lifts the 0.5 to 1, and under DownOnly cuts the 2
    // to 1. The limit comes after the mode: Uniform first picks 0.5 for both axes, so UpOnly gives
    // 1 and 1, not 2 and 1.
    const Case cases[] = {
        { "none keeps the natural size", { 2, 0.5 }, Stretch::None, { 1, 1 }, { 1, 1 }, { 1, 1 } },
        { "fill scales each axis", { 2, 0.5 }, Stretch::Fill, { 2, 0.5 }, { 2, 1 }, { 1, 0.5 } },
        { "uniform takes the smaller", { 2, 0.5 }, Stretch::Uniform, { 0.5, 0.5 }, { 1, 1 }, { 0.5, 0.5 } },
        { "uniform to fill takes the larger", { 2, 0.5 }, Stretch::UniformToFill, { 2, 2 }, { 2, 2 }, { 1, 1 } },
        { "an unknown mode acts as none", { 2, 0.5 }, static_cast<Stretch>(7), { 1, 1 }, { 1, 1 }, { 1, 1 } },
        { "a zero axis wins under uniform", { 0, 2 }, Stretch::Uniform, { 0, 0 }, { 1, 1 }, { 0, 0 } },
        { "an infinite axis wins under uniform to fill", { inf, 2 }, Stretch::UniformToFill, { inf, inf }, { inf, inf },
            { 1, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.both, ComputeStretchScale(c.fill, c.stretch, StretchDirection::Both));
        EXPECT_EQ(c.upOnly, ComputeStretchScale(c.fill, c.stretch, StretchDirection::UpOnly));
        EXPECT_EQ(c.downOnly, ComputeStretchScale(c.fill, c.stretch, StretchDirection::DownOnly));
        // A direction outside the three above limits neither axis, so the result equals that of
        // Both.
        EXPECT_EQ(c.both, ComputeStretchScale(c.fill, c.stretch, static_cast<StretchDirection>(9)));
    }
}

} // namespace
} // namespace Tovalin
