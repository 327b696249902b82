#pragma once

#include <cstdint>

namespace Tovalin {

// How one scrolling axis shows its bar.
enum class ScrollBarVisibility : std::int32_t {
    // No scrolling on the axis.
    Disabled = 0,
    // Scrollable, no bar.
    Hidden = 1,
    // A bar while the content overflows.
    Auto = 2,
    Visible = 3,
};

} // namespace Tovalin
