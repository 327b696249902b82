#pragma once

#include "tovalin/controls/FlyoutBase.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/controls/PopupPlacement.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>
#include <vector>

namespace Tovalin {

class IOverlayHost;
class Visual;

// A flyout shown in a popup it owns for its whole life. Its placement and
// light-dismiss settings are copied into the popup on each show and passed
// on while it is open; the popup's opening, closing and close request become
// the flyout's IsOpen changes and signals. What the popup shows is the
// subclass's presenter.
class PopupFlyoutBase : public FlyoutBase {
public:
    PopupFlyoutBase();
    ~PopupFlyoutBase() override;

    static const StyledProperty<PlacementMode>& PlacementProperty();
    static const StyledProperty<PopupPlacementAlignment>& PlacementAlignmentProperty();
    static const StyledProperty<Point>& PlacementOffsetProperty();
    static const StyledProperty<PopupLightDismissScope>& LightDismissScopeProperty();
    static const StyledProperty<bool>& IsLightDismissEnabledProperty();
    static const StyledProperty<bool>& IsOverlayDismissEventPassThroughEnabledProperty();

    PlacementMode GetPlacement() const;
    void SetPlacement(PlacementMode placement);
    PopupPlacementAlignment GetPlacementAlignment() const;
    void SetPlacementAlignment(PopupPlacementAlignment alignment);
    Point GetPlacementOffset() const;
    void SetPlacementOffset(Point offset);
    PopupLightDismissScope GetLightDismissScope() const;
    void SetLightDismissScope(PopupLightDismissScope scope);
    bool GetIsLightDismissEnabled() const;
    void SetIsLightDismissEnabled(bool enabled);
    bool GetIsOverlayDismissEventPassThroughEnabled() const;
    void SetIsOverlayDismissEventPassThroughEnabled(bool enabled);

    using FlyoutBase::ShowAt;
    bool Hide(bool closeRequest) override;
    bool TryHide() override;
    bool ShowAt(IOverlayHost& host, Visual* target, Point point) override;
    bool ShowAt(IOverlayHost& host, Visual* target) override;
    bool IsPopupOpen() const override;

    // The side the host last placed the popup on, after any flip; Pointer
    // before the first placement.
    PlacementMode GetActualPlacement() const;
    // Stored in the popup only; null clears it.
    void SetLightDismissScopeElement(Visual* element);
    const std::shared_ptr<Popup>& GetPopup() const noexcept { return m_popup; }

protected:
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    // The visual to show in the popup; empty for none.
    virtual std::shared_ptr<Visual> CreatePresenter() = 0;
    // Puts CreatePresenter's visual into the popup, open or closed.
    void UpdatePresenter();
    // Refused while the popup is open.
    void SetPopupRole(PopupRole role);

private:
    bool ShowCore(IOverlayHost& host, Visual* target, Point point, bool atPoint);
    void AbandonShow();
    void OnPopupOpened();
    void OnPopupClosed();
    void OnPopupCloseRequested(PopupCloseRequestedEventArgs& args);

    std::shared_ptr<Popup> m_popup;
    std::vector<Subscription> m_popupSubscriptions;
    Subscription m_closeRequestSubscription;
};

} // namespace Tovalin
