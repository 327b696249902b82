#pragma once

#include "tovalin/controls/IScrollHost.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Size.h"
#include "tovalin/runtime/Subscription.h"

#include <functional>

namespace Tovalin {

// What a control that scrolls its content through a scroll viewer template
// part uses of it. Such controls (the text box) rank below the scrolling
// controls, so they hold the part through this.
class IScrollViewerPart : public IScrollHost {
public:
    // The scrolled distance, in the content's coordinates.
    virtual Point GetOffset() const = 0;
    // The size of the visible part of the content.
    virtual Size GetViewport() const = 0;
    // One line step towards that side.
    virtual void LineUp() = 0;
    virtual void LineDown() = 0;
    virtual void LineLeft() = 0;
    virtual void LineRight() = 0;
    // Calls the handler after each change of the offset, the extent or the
    // viewport, until the subscription ends.
    virtual Subscription SubscribeScrollChanged(std::function<void()> handler) = 0;
};

} // namespace Tovalin
