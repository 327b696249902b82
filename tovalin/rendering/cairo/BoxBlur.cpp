#include "tovalin/rendering/cairo/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tovalin::Rendering::Cairo {

int BlurReach(double sigma) noexcept
{
    if (!(sigma > 0.0) || !std::isfinite(sigma))
        return 0;
    return static_cast<int>(std::ceil(std::min(sigma, 1000.0) * 3.0));
}

namespace {

// Weights in 16.16 fixed point that sum to exactly 65536.
std::vector<std::uint32_t> MakeKernel(double sigma, int reach)
{
    std::vector<double> weights(std::size_t(reach) * 2 + 1);
    double sum = 0.0;
    for (int i = -reach; i <= reach; ++i) {
        const double w = std::exp(-(double(i) * i) / (2.0 * sigma * sigma));
        weights[std::size_t(i + reach)] = w;
        sum += w;
    }
    std::vector<std::uint32_t> kernel(weights.size());
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        kernel[i] = static_cast<std::uint32_t>(std::lround(weights[i] / sum * 65536.0));
        total += kernel[i];
    }
    // Put the rounding remainder in the centre so a flat mask stays flat.
    kernel[std::size_t(reach)] += 65536u - total;
    return kernel;
}

// One pass along lines of `length` samples `step` apart; `count` lines `lineStep` apart.
void BlurLines(std::uint8_t* pixels, int length, int step, int count, int lineStep,
    const std::vector<std::uint32_t>& kernel, int reach, std::vector<std::uint8_t>& line)
{
    line.resize(std::size_t(length));
    for (int l = 0; l < count; ++l) {
        std::uint8_t* start = pixels + std::ptrdiff_t(l) * lineStep;
        for (int i = 0; i < length; ++i)
            line[std::size_t(i)] = start[std::ptrdiff_t(i) * step];
        for (int i = 0; i < length; ++i) {
            const int from = std::max(0, i - reach);
            const int to = std::min(length - 1, i + reach);
            std::uint32_t accumulated = 0;
            for (int k = from; k <= to; ++k)
                accumulated += kernel[std::size_t(k - i + reach)] * line[std::size_t(k)];
            start[std::ptrdiff_t(i) * step] = static_cast<std::uint8_t>(std::min<std::uint32_t>((accumulated + 32768u) >> 16, 255u));
        }
    }
}

} // namespace

void GaussianBlurA8(std::uint8_t* pixels, int width, int height, int stride, double sigma)
{
    const int reach = BlurReach(sigma);
    if (reach == 0 || width <= 0 || height <= 0)
        return;
    const std::vector<std::uint32_t> kernel = MakeKernel(sigma, reach);
    std::vector<std::uint8_t> line;
    BlurLines(pixels, width, 1, height, stride, kernel, reach, line);

    // Columns a whole row at a time, so the inner loop runs over contiguous bytes.
    std::vector<std::uint8_t> source(std::size_t(height) * std::size_t(width));
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels + std::ptrdiff_t(y) * stride, width, source.begin() + std::ptrdiff_t(y) * width);
    std::vector<std::uint32_t> accumulated(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::fill(accumulated.begin(), accumulated.end(), 0u);
        const int from = std::max(0, y - reach);
        const int to = std::min(height - 1, y + reach);
        for (int k = from; k <= to; ++k) {
            const std::uint32_t weight = kernel[std::size_t(k - y + reach)];
            const std::uint8_t* row = source.data() + std::ptrdiff_t(k) * width;
            for (int x = 0; x < width; ++x)
                accumulated[std::size_t(x)] += weight * row[x];
        }
        std::uint8_t* out = pixels + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>(std::min<std::uint32_t>((accumulated[std::size_t(x)] + 32768u) >> 16, 255u));
    }
}

} // namespace Tovalin::Rendering::Cairo
