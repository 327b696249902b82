#pragma once

namespace Tovalin {

class Visual;

// The overlays of one window. This form holds none; the overlay work completes it.
class OverlayManager {
public:
    virtual ~OverlayManager() = default;

    // Closes the open overlays whose host lies in the removed subtree.
    virtual void OnElementDetached(Visual& element);
};

} // namespace Tovalin
