/*
 * Compares GaussianBlurA8 on an 8-bit mask with the exact Gaussian step response, and checks that
 * an unusable sigma leaves the pixels alone.
 */
#include "tovalin/rendering/cairo/BoxBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Tovalin::Rendering::Cairo {
namespace {

TEST(BoxBlur, AStepEdgeFollowsTheGaussianProfile)
{
    for (const double sigma : { 1.5, 4.0, 5.0, 12.0 }) {
        // Tall enough that the middle row sees no top or bottom edge.
        const int width = 200;
        const int height = 120;
        const int edge = 100;
        std::vector<std::uint8_t> mask(std::size_t(width) * height, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < edge; ++x)
                mask[std::size_t(y) * width + x] = 255;
        }
        GaussianBlurA8(mask.data(), width, height, width, sigma);
        const std::uint8_t* row = mask.data() + std::size_t(height / 2) * width;
        for (int x = edge - int(3 * sigma); x < edge + int(3 * sigma); ++x) {
            // The half pixel moves from column index to pixel centre. With sigma 4, column 99
            // expects about 140; the tolerance of 6 allows for a blur that only approximates a
            // Gaussian.
            const double expected = 255.0 * 0.5 * std::erfc((x + 0.5 - edge) / (sigma * std::sqrt(2.0)));
            EXPECT_NEAR(row[x], expected, 6.0) << "sigma " << sigma << " x " << x;
        }
        // Columns 40 and 160 lie 60 pixels from the edge, five times the largest sigma, so both
        // must be fully saturated.
        EXPECT_EQ(row[0 + 40], 255);
        EXPECT_EQ(row[width - 40], 0);
    }
}

TEST(BoxBlur, NothingHappensWithoutASigma)
{
    std::vector<std::uint8_t> pixels { 0, 255, 0, 255 };
    GaussianBlurA8(pixels.data(), 2, 2, 2, 0.0);
    // NaN fails ordered comparisons, so a check for sigma <= 0 alone would let it through.
    GaussianBlurA8(pixels.data(), 2, 2, 2, std::nan(""));
    EXPECT_EQ(pixels, (std::vector<std::uint8_t> { 0, 255, 0, 255 }));
}

} // namespace
} // namespace Tovalin::Rendering::Cairo
