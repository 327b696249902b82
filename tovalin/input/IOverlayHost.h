#pragma once

#include <memory>

namespace Tovalin {

class Dispatcher;
class DispatcherHandle;
class IVisualRoot;
class LogicalObject;
class Overlay;
class Popup;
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
    // What flyouts outside the tree reach the window's dispatcher through;
    // throws like GetDispatcher.
    virtual const DispatcherHandle* GetDispatcherOwner() = 0;
    virtual IVisualRoot* GetVisualRoot() const = 0;
    // Null for a host that is no window.
    virtual Window* GetWindow() = 0;
    // The window as an element: the owner of popups shown for no element.
    virtual LogicalObject* AsWindow() = 0;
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
    // Whether a popup other than a tooltip is open placed against the
    // element or against an element inside it.
    virtual bool HasOpenPopupPlacedAt(const Visual& element) const = 0;
    virtual bool OpenOverlay(std::shared_ptr<Overlay>&& overlay, LogicalObject* owner) = 0;
    virtual void CloseOverlay(Overlay& overlay, bool ask) = 0;
    virtual void DismissOverlay(Overlay& overlay) = 0;
};

} // namespace Tovalin
