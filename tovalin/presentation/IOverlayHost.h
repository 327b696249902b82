#pragma once

#include "tovalin/properties/Point.h"

#include <memory>
#include <optional>

namespace Tovalin {

class Dispatcher;
class IVisualRoot;
class LogicalObject;
class Overlay;
class Popup;
class PopupFlyoutBase;
class ToolTipService;
class Visual;
class Window;

// The side of a window that shows overlays and popups for the elements it
// hosts. Popup-showing controls find it with VisualTree::GetOverlayHost. The
// popup operations go to the popup manager of the window's presentation
// domain, the overlay operations to the window's overlay manager.
class IOverlayHost {
public:
    virtual ~IOverlayHost() = default;

    // Throws std::logic_error when the window's application has shut down.
    virtual Dispatcher& GetDispatcher() = 0;
    virtual IVisualRoot* GetVisualRoot() const = 0;
    // Null for a host that is no window.
    virtual Window* GetWindow() = 0;
    virtual ToolTipService* GetToolTipService() const = 0;

    // Whether the popup is open afterwards.
    virtual bool OpenPopup(std::shared_ptr<Popup>&& popup, LogicalObject* owner) = 0;
    // With ask set the popup's Closing handlers may refuse.
    virtual void ClosePopup(Popup& popup, bool ask) = 0;
    // Escape inside an open overlay or popup: the window first dismisses its
    // text popups, then closes the element, asking its closing subscribers.
    virtual void DismissPopup(Popup& popup) = 0;
    // An open popup's placement request changed.
    virtual void InvalidatePopupPlacement(Popup& popup) = 0;
    // An open popup's placement target changed.
    virtual void InvalidatePopupTarget(Popup& popup) = 0;
    // An open popup's light-dismiss settings changed.
    virtual void InvalidatePopups(Popup& popup) = 0;
    virtual bool OpenOverlay(std::shared_ptr<Overlay>&& overlay, LogicalObject* owner) = 0;
    virtual void CloseOverlay(Overlay& overlay, bool ask) = 0;
    virtual void DismissOverlay(Overlay& overlay) = 0;
    // Shows a flyout's presenter in a popup for the target (may be null):
    // anchored at the point, in root coordinates, when one is given, else
    // placed below the target. An open flyout takes the new presenter and
    // placement. Whether it is open afterwards; a host that shows no flyouts
    // answers false.
    virtual bool OpenFlyout(PopupFlyoutBase& /*flyout*/, Visual* /*target*/, const std::optional<Point>& /*point*/)
    {
        return false;
    }
    // Closes an open flyout's popup, asking its closing subscribers when ask
    // is set; whether it closed.
    virtual bool CloseFlyout(PopupFlyoutBase& /*flyout*/, bool /*ask*/) { return false; }
};

} // namespace Tovalin
