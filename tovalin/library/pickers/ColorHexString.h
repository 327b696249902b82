#pragma once

#include "tovalin/runtime/Color.h"

#include <optional>
#include <string>
#include <string_view>

namespace Tovalin {

// "#RRGGBB", or "#AARRGGBB" with alpha; upper-case digits.
std::string ColorToHexString(Color color, bool includeAlpha);

// Six (RRGGBB, opaque) or eight (AARRGGBB) hexadecimal digits of either case,
// after an optional "#", with white space around them ignored. Anything else
// yields no value; there are no short forms.
std::optional<Color> TryParseColorHexString(std::string_view text);

} // namespace Tovalin
