#pragma once

#include "tovalin/controls/Control.h"

namespace Tovalin {

class OverlayPopupHost;
class Popup;
class PopupManager;

// Holds the popups a window shows inside itself rather than in native popup
// windows.
class PopupLayer : public Control {
public:
    explicit PopupLayer(PopupManager* popupManager);

    PopupManager* GetPopupManager() const noexcept { return m_popupManager; }

    // Hosts the popup in a new overlay popup host on top of the layer.
    void AddPopup(std::shared_ptr<Popup> popup);
    // False when no host of this layer holds the popup.
    bool RemovePopup(Popup& popup);
    bool ContainsPopup(const Popup& popup) const;
    bool InvalidatePopupPlacement(const Popup& popup);

    // Point in top-level coordinates: the topmost popup element there.
    Visual* HitTest(Point point);

    // Presentation teardown: every hosted popup leaves the layer.
    void DetachPopups();

protected:
    // Every child over the whole layer; the layer asks for all it is given.
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    std::shared_ptr<OverlayPopupHost> FindHost(const Popup& popup) const;
    // What a press beside a light-dismissable popup reaches through it; the
    // point is in top-level coordinates.
    Visual* FindPassThroughHit(Popup& popup, Point point) const;
    // Takes the popup out of the host and the host out of the layer, running
    // every step and rethrowing the first failure.
    void RemoveHost(const std::shared_ptr<OverlayPopupHost>& host);

    PopupManager* m_popupManager;
};

} // namespace Tovalin
