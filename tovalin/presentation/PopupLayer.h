#pragma once

#include "tovalin/controls/Control.h"

namespace Tovalin {

class PopupManager;

// Holds the popups a window shows inside itself rather than in native popup
// windows.
class PopupLayer : public Control {
public:
    explicit PopupLayer(PopupManager* popupManager);

    PopupManager* GetPopupManager() const noexcept { return m_popupManager; }

    // Point in top-level coordinates: the topmost popup element there.
    Visual* HitTest(Point point);

    // Presentation teardown: every hosted popup leaves the layer.
    void DetachPopups();

protected:
    // Every child over the whole layer; the layer asks for all it is given.
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    PopupManager* m_popupManager;
};

} // namespace Tovalin
