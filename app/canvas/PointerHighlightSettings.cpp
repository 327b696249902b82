/*
 * Brings pointer settings into a drawable range, testing finiteness first because std::clamp does
 * not catch NaN.
 */
#include "app/canvas/PointerHighlightSettings.h"

#include <algorithm>
#include <cmath>

namespace Scrivlet {

void PointerHighlightSettings::Normalize() noexcept
{
    diameter = std::isfinite(diameter) ? std::clamp(diameter, 16.0, 120.0) : 40.0;
    highlightColor.a = 255;
    primaryColor.a = 255;
    secondaryColor.a = 255;
}

} // namespace Scrivlet
