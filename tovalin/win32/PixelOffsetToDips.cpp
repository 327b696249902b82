/*
 * Divides pixel offsets by each axis's display scale.
 */
#include "tovalin/win32/PixelOffsetToDips.h"

#include <cmath>

namespace Tovalin::Platform::Win32 {

double UsableDisplayScale(double scale) noexcept
{
    // NaN, infinite, zero and negative scales count as 1: 150 pixels give 100 at 1.5, but stay 150
    // at 0.
    if (!std::isfinite(scale) || !(scale > 0.0))
        return 1.0;
    return scale;
}

Point PixelOffsetToDips(std::int32_t x, std::int32_t y, PlatformDisplay::ScalePair scale) noexcept
{
    return Point { static_cast<double>(x) / UsableDisplayScale(scale.x),
        static_cast<double>(y) / UsableDisplayScale(scale.y) };
}

} // namespace Tovalin::Platform::Win32
