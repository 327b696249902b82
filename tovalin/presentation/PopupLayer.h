#pragma once

#include "tovalin/controls/Control.h"

namespace Tovalin {

class PopupManager;

// Holds the popups a window shows inside itself rather than in native popup
// windows.
class PopupLayer : public Control {
public:
    explicit PopupLayer(PopupManager* popupManager) : m_popupManager(popupManager) { SetIsFocusable(false); }

    PopupManager* GetPopupManager() const noexcept { return m_popupManager; }

    // Point in top-level coordinates: the topmost popup element there.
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

    // Presentation teardown: every hosted popup leaves the layer.
    void DetachPopups()
    {
        for (const std::shared_ptr<Visual>& child : GetVisualChildren())
            RemoveVisualChild(child);
    }

private:
    PopupManager* m_popupManager;
};

} // namespace Tovalin
