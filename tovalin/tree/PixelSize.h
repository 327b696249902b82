#pragma once

#include <cstdint>

namespace Tovalin {

// A size in device pixels.
struct PixelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;

    friend constexpr bool operator==(const PixelSize&, const PixelSize&) = default;
};

} // namespace Tovalin
