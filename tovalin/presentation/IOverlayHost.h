#pragma once

namespace Tovalin {

class Overlay;
class Popup;

// The side of a window that shows overlays and popups for the elements it
// hosts. Popup-showing controls find it with VisualTree::GetOverlayHost; its
// open and close operations arrive with the popup and overlay managers.
class IOverlayHost {
public:
    virtual ~IOverlayHost() = default;

    // Escape inside an open overlay or popup: the window first dismisses its
    // text popups, then closes the element, asking its closing subscribers.
    virtual void DismissOverlay(Overlay& overlay) = 0;
    virtual void DismissPopup(Popup& popup) = 0;
    // An open popup's light-dismiss settings changed.
    virtual void InvalidatePopups(Popup& popup) = 0;
    // An open popup's placement request changed.
    virtual void InvalidatePopupPlacement(Popup& popup) = 0;
    // An open popup's placement target changed.
    virtual void InvalidatePopupTarget(Popup& popup) = 0;
};

} // namespace Tovalin
