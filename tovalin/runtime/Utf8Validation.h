#pragma once

#include <string_view>

namespace Tovalin {

// RFC 3629: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(std::string_view text) noexcept;

} // namespace Tovalin
