#pragma once

#include <cstdint>

namespace Tovalin {

// How a scrolling axis shows its bar.
enum class ScrollBarVisibility : std::int32_t { Disabled, Hidden, Auto, Visible };

} // namespace Tovalin
