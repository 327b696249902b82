#pragma once

#include "tovalin/platform/IDisplayService.h"
#include "tovalin/properties/Point.h"

#include <cstdint>

namespace Tovalin::Platform::Win32 {

// A pixel offset in device-independent units; a scale that is not finite or
// not above 0 counts as 1, so a broken DPI reading never yields NaN or infinity.
Point PixelOffsetToDips(std::int32_t x, std::int32_t y, PlatformDisplay::ScalePair scale) noexcept;

// The divisor a scale stands for, under the same rule.
double UsableDisplayScale(double scale) noexcept;

} // namespace Tovalin::Platform::Win32
