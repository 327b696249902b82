#pragma once

#include "tovalin/controls/Control.h"

#include <functional>

namespace Tovalin {

// An invisible window-sized catcher of presses, shown while a light-dismissable
// popup is open; presses on the pass-through target go on to the layers below.
class LightDismissOverlayLayer : public Control {
public:
    LightDismissOverlayLayer()
    {
        SetIsFocusable(false);
        SetIsVisible(false);
    }

    void SetPassThroughTarget(Visual* target) noexcept { m_passThroughTarget = target; }
    Visual* GetPassThroughTarget() const noexcept { return m_passThroughTarget; }
    void SetActive(bool active) { SetIsVisible(active); }

    // Point in top-level coordinates; `below` answers what lies under the layer.
    Visual* HitTest(Point point, const std::function<Visual*(Point)>& below)
    {
        Point local;
        if (!GetIsVisible() || !GetIsHitTestVisible() || !TryTransformPointFromRoot(point, local)
            || !HitTestCore(local))
            return nullptr;
        if (m_passThroughTarget == nullptr)
            return this;
        Visual* under = below ? below(point) : nullptr;
        return Visual::IsVisualAncestorOrSelf(m_passThroughTarget, under) ? nullptr : this;
    }

private:
    Visual* m_passThroughTarget = nullptr;
};

} // namespace Tovalin
