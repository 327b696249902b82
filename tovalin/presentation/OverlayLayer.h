#pragma once

#include "tovalin/controls/Canvas.h"

#include <memory>

namespace Tovalin {

// The layer that holds the open overlays of a window (dialogs shown inside
// it), placed by the canvas arrange. Overlays are visual children only: the
// layer is not their logical parent, and the layer itself never receives input.
class OverlayLayer : public Canvas {
public:
    OverlayLayer();

    // Appends on top of the overlays already there.
    void AddOverlay(std::shared_ptr<Visual> overlay);
    // False, changing nothing, when the layer is not the overlay's parent.
    bool RemoveOverlay(Visual& overlay);
    // Presentation teardown: the overlays leave the layer.
    void DetachOverlays();

    // Point in top-level coordinates: the topmost overlay element there.
    Visual* HitTest(Point point);

protected:
    // Every overlay gets the whole available size; the layer asks for all of it.
    Size MeasureOverride(Size available) override;
};

} // namespace Tovalin
