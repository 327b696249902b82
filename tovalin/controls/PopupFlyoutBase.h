#pragma once

#include "tovalin/controls/FlyoutBase.h"
#include "tovalin/properties/Point.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <memory>
#include <optional>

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

    using FlyoutBase::ShowAt;
    bool Hide(bool closeRequest) override;
    bool TryHide() override;
    bool ShowAt(IOverlayHost& host, Visual* target, Point point) override;
    bool ShowAt(IOverlayHost& host, Visual* target) override;
    bool IsPopupOpen() const override { return m_isOpen; }

    // For the overlay host.
    // The visual shown in the popup; the same one until the content changes.
    virtual std::shared_ptr<Visual> GetPresenter() = 0;
    // The popup role the host gives the popup (a menu flyout or a flyout).
    virtual std::int32_t GetPopupRole() const = 0;
    const std::shared_ptr<Popup>& GetPopup() const noexcept { return m_popup; }
    // The popup and the subscriptions through which it reports its closing
    // and asks whether a requested close may go on.
    void SetPopup(std::shared_ptr<Popup> popup, Subscription closed, Subscription closeRequested) noexcept;
    // Asks the Closing handlers; whether the close may go on.
    bool OnPopupCloseRequested();
    void OnPopupOpened(IOverlayHost& host);
    void OnPopupClosed();

protected:
    // Shows a changed presenter in the open popup.
    void RefreshOpenPresenter();

private:
    bool ShowCore(IOverlayHost& host, Visual* target, const std::optional<Point>& point);

    std::optional<Point> m_point;
    std::shared_ptr<Popup> m_popup;
    Subscription m_popupClosed;
    Subscription m_popupCloseRequested;
    IOverlayHost* m_host = nullptr;
    bool m_isOpen = false;
    bool m_destroying = false;
};

} // namespace Tovalin
