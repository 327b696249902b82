#pragma once

#include "tovalin/properties/Rect.h"

namespace Tovalin {

// What a scrolling control offers the presenter of its content: presenters
// rank below the scrolling controls, so they reach their host through this.
class IScrollHost {
public:
    virtual ~IScrollHost() = default;

    // Scrolls the least distance that shows the rectangle, given in the
    // coordinates of the presented content; true when the offset changed.
    virtual bool BringIntoView(const Rect& rect) = 0;
};

} // namespace Tovalin
