#pragma once

#include "tovalin/controls/Control.h"

namespace Tovalin {

// The layer control that holds the overlays of a window (dialogs shown inside
// it). The layer itself never receives input.
class OverlayLayer : public Control {
public:
    OverlayLayer() { SetIsFocusable(false); }

    // Point in top-level coordinates: the topmost overlay element there.
    Visual* HitTest(Point point)
    {
        if (!GetIsVisible() || !GetIsHitTestVisible())
            return nullptr;
        const std::vector<std::shared_ptr<Visual>> children = GetVisualChildren();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            if (Visual* hit = (*it)->HitTest(point); hit != nullptr)
                return hit;
        }
        return nullptr;
    }

    // Presentation teardown: the overlays leave the layer.
    void DetachOverlays()
    {
        for (const std::shared_ptr<Visual>& child : GetVisualChildren())
            RemoveVisualChild(child);
    }
};

} // namespace Tovalin
