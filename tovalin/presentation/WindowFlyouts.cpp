#include "tovalin/presentation/Window.h"

#include "tovalin/controls/PopupFlyoutBase.h"
#include "tovalin/presentation/Popup.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <memory>
#include <utility>

namespace Tovalin {

namespace {

// The flyout's popup, made on its first opening and kept for the next: it
// tells the flyout when it closed, however that happened (light dismiss,
// Escape, the window closing).
Popup& WindowFlyoutPopup(PopupFlyoutBase& flyout)
{
    if (const std::shared_ptr<Popup>& popup = flyout.GetPopup())
        return *popup;
    auto popup = std::make_shared<Popup>();
    popup->SetRole(static_cast<PopupRole>(flyout.GetPopupRole()));
    popup->SetPlacement(PlacementMode::Pointer);
    // The flyout holds the subscriptions, so the handlers never outlive it.
    PopupFlyoutBase* const owner = &flyout;
    Subscription closed = popup->SubscribeHandler(
        Popup::ClosedEvent(), [owner](LogicalObject&, RoutedEventArgs&) { owner->OnPopupClosed(); },
        nullptr, RoutingStrategies::Direct | RoutingStrategies::Bubble, true);
    Subscription closeRequested = popup->SubscribeClosing([owner](Popup&, bool& cancel) {
        if (!owner->OnPopupCloseRequested())
            cancel = true;
    });
    flyout.SetPopup(popup, std::move(closed), std::move(closeRequested));
    return *popup;
}

} // namespace

bool Window::OpenFlyout(PopupFlyoutBase& flyout, Visual* target, const std::optional<Point>& point)
{
    VerifyAccess();
    Popup& popup = WindowFlyoutPopup(flyout);
    popup.SetContent(ContentValue(flyout.GetPresenter()));
    popup.SetPlacementTarget(target);
    if (point.has_value()) {
        popup.SetPlacement(PlacementMode::Pointer);
        popup.SetPlacementPoint(*point);
    } else {
        popup.SetPlacement(target != nullptr ? PlacementMode::Bottom : PlacementMode::Pointer);
    }
    if (!popup.GetIsOpen() && !OpenPopup(std::shared_ptr<Popup>(flyout.GetPopup()), nullptr))
        return false;
    flyout.OnPopupOpened(*this);
    return true;
}

bool Window::CloseFlyout(PopupFlyoutBase& flyout, bool ask)
{
    VerifyAccess();
    const std::shared_ptr<Popup> popup = flyout.GetPopup();
    if (popup == nullptr || !popup->GetIsOpen())
        return false;
    ClosePopup(*popup, ask);
    if (popup->GetIsOpen())
        return false;
    flyout.OnPopupClosed();
    return true;
}

} // namespace Tovalin
