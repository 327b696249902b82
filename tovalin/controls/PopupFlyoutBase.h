#pragma once

#include "tovalin/controls/FlyoutBase.h"
#include "tovalin/properties/Point.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class IOverlayHost;
class Popup;
class Visual;

// A flyout whose presenter is shown in a popup of the window that hosts
// it. The window's overlay host makes and opens the popup; the flyout only
// keeps it, so that it is reused on the next opening.
class PopupFlyoutBase : public FlyoutBase {
public:
    ~PopupFlyoutBase() override;

    // Shows the flyout in the window of the visual at the point, in root
    // coordinates; whether it is open afterwards. Nothing opens for a
    // visual outside a window.
    bool ShowAtPoint(Visual& visual, Point point);
    // Closes an open flyout, asking the popup's closing subscribers;
    // whether it closed.
    bool TryHide();

    // For the overlay host.
    // The visual shown in the popup; the same one until the content changes.
    virtual std::shared_ptr<Visual> GetPresenter() = 0;
    // The popup role the host gives the popup (a menu flyout or a flyout).
    virtual std::int32_t GetPopupRole() const = 0;
    const std::shared_ptr<Popup>& GetPopup() const noexcept { return m_popup; }
    // The popup and the subscription through which it reports its closing.
    void SetPopup(std::shared_ptr<Popup> popup, Subscription closed) noexcept;
    void OnPopupOpened(IOverlayHost& host) noexcept;
    void OnPopupClosed() noexcept;

protected:
    // Shows a changed presenter in the open popup.
    void RefreshOpenPresenter();

private:
    Point m_point;
    std::shared_ptr<Popup> m_popup;
    Subscription m_popupClosed;
    IOverlayHost* m_host = nullptr;
};

} // namespace Tovalin
