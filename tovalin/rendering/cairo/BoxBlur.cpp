#include "tovalin/rendering/cairo/BoxBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Tovalin::Rendering::Cairo {

int BlurReach(double sigma) noexcept
{
    if (!(sigma > 0.0) || !std::isfinite(sigma))
        return 0;
    return static_cast<int>(std::ceil(std::min(sigma, 1000.0) * 3.0));
}

namespace {

// One box filter along a line: out[i] is the mean of in[i - before .. i + after],
// with nothing (0) outside the line.
void BoxLine(const std::uint8_t* in, std::uint8_t* out, int length, int before, int after)
{
    const int size = before + after + 1;
    const std::uint32_t scale = (1u << 24) / std::uint32_t(size);
    std::uint32_t sum = 0;
    for (int k = 0; k <= after && k < length; ++k)
        sum += in[k];
    for (int i = 0; i < length; ++i) {
        out[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>((sum * scale + (1u << 23)) >> 24, 255u));
        const int entering = i + after + 1;
        const int leaving = i - before;
        if (entering < length)
            sum += in[entering];
        if (leaving >= 0)
            sum -= in[leaving];
    }
}

struct BoxPasses {
    int before[3];
    int after[3];
};

// Three boxes whose succession matches a Gaussian of the sigma closely
// (the usual box size d = ⌊σ·3·√(2π)/4 + 0.5⌋); an even d is split into a
// left-leaning and a right-leaning box and a centred one of d + 1.
BoxPasses PassesFor(double sigma)
{
    const int d = std::max(1, static_cast<int>(std::floor(sigma * 3.0 * std::sqrt(2.0 * M_PI) / 4.0 + 0.5)));
    if (d % 2 == 1) {
        const int half = d / 2;
        return BoxPasses { { half, half, half }, { half, half, half } };
    }
    const int half = d / 2;
    return BoxPasses { { half, half - 1, half }, { half - 1, half, half } };
}

} // namespace

void GaussianBlurA8(std::uint8_t* pixels, int width, int height, int stride, double sigma)
{
    if (BlurReach(sigma) == 0 || width <= 0 || height <= 0)
        return;
    const BoxPasses passes = PassesFor(std::min(sigma, 1000.0));
    const int longest = std::max(width, height);
    std::vector<std::uint8_t> a(static_cast<std::size_t>(longest));
    std::vector<std::uint8_t> b(static_cast<std::size_t>(longest));
    const auto blurLine = [&](int length) {
        BoxLine(a.data(), b.data(), length, passes.before[0], passes.after[0]);
        BoxLine(b.data(), a.data(), length, passes.before[1], passes.after[1]);
        BoxLine(a.data(), b.data(), length, passes.before[2], passes.after[2]);
    };
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = pixels + std::ptrdiff_t(y) * stride;
        std::copy_n(row, width, a.begin());
        blurLine(width);
        std::copy_n(b.begin(), width, row);
    }
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y)
            a[std::size_t(y)] = pixels[std::ptrdiff_t(y) * stride + x];
        blurLine(height);
        for (int y = 0; y < height; ++y)
            pixels[std::ptrdiff_t(y) * stride + x] = b[std::size_t(y)];
    }
}

} // namespace Tovalin::Rendering::Cairo
