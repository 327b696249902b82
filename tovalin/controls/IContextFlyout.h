#pragma once

#include "tovalin/properties/Point.h"

namespace Tovalin {

class Visual;

// A flyout that a control can open as its context flyout.
class IContextFlyout {
public:
    virtual ~IContextFlyout() = default;

    virtual bool IsOpen() const = 0;
    // The element it was opened for; null when none or when it is gone.
    virtual Visual* GetTarget() const = 0;
    // Opens the flyout for the target at the point; answers whether it opened.
    virtual bool ShowAt(Visual& target, const Point& position) = 0;
    virtual bool Hide(bool closeRequest) = 0;
};

} // namespace Tovalin
