#pragma once

#include "tovalin/controls/Control.h"

#include <functional>

namespace Tovalin {

// An invisible window-sized catcher of presses, shown while a light-dismissable
// popup is open; presses on the pass-through target go on to the layers below.
class LightDismissOverlayLayer : public Control {
public:
    LightDismissOverlayLayer();

    // Not owning: the popup manager sets it only to an element attached to the
    // same window and clears it on every re-evaluation and at teardown.
    void SetPassThroughTarget(Visual* target) noexcept { m_passThroughTarget = target; }
    Visual* GetPassThroughTarget() const noexcept { return m_passThroughTarget; }
    void SetActive(bool active) { SetIsVisible(active); }

    // Point in top-level coordinates; `below` answers what lies under the layer.
    Visual* HitTest(Point point, const std::function<Visual*(Point)>& below);

    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;
    bool HitTestCore(Point point) override;

private:
    Visual* m_passThroughTarget = nullptr;
};

} // namespace Tovalin
