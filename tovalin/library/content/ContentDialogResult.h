#pragma once

#include <cstdint>

namespace Tovalin {

// The three buttons of a content dialog, as its default button names them.
enum class ContentDialogButton : std::int32_t {
    None = 0,
    Primary = 1,
    Secondary = 2,
    Close = 3,
};

// What a content dialog reports when it closes. The close button, Escape and
// Hide report None, so there is no Close result.
enum class ContentDialogResult : std::int32_t {
    None = 0,
    Primary = 1,
    Secondary = 2,
};

} // namespace Tovalin
