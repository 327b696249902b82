#pragma once

#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/presentation/IWindowDialogButton.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>
#include <optional>
#include <string_view>

namespace Tovalin {

class FlyoutBase;

// A push button. A click opens its flyout and the next click closes it; a
// window clicks its default button for Enter and its cancel button for Escape.
class Button : public ButtonBase, public IWindowDialogButton {
public:
    Button();
    ~Button() override;

    static const StyledProperty<std::shared_ptr<FlyoutBase>>& FlyoutProperty();
    static const StyledProperty<bool>& IsCancelProperty();
    static const StyledProperty<bool>& IsDefaultProperty();

    std::shared_ptr<FlyoutBase> GetFlyout() const;
    void SetFlyout(std::shared_ptr<FlyoutBase> value);
    bool GetIsCancel() const;
    void SetIsCancel(bool value);
    bool GetIsDefault() const;
    void SetIsDefault(bool value);

    // The accent and icon looks of the theme, taken through SetControlThemeKey.
    static ControlThemeKey AccentThemeKey();
    static ControlThemeKey IconThemeKey();

    // Closes the flyout, without asking its Closing handlers, when it is open
    // for this button; a flyout open for another element is left alone.
    void CloseOwnFlyout();

    void PerformClick() override;
    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

    // IWindowDialogButton
    bool IsDefaultButton() const override { return GetIsDefault(); }
    bool IsCancelButton() const override { return GetIsCancel(); }

protected:
    void OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args) override;
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    void UpdateRootPressedState() override;

    // Tracks the new flyout: "dropdownopen" follows its opening and closing
    // for this button.
    void OnFlyoutChanged(const std::shared_ptr<FlyoutBase>& flyout);

private:
    // The tracked flyout and its two subscriptions; dropping it disconnects both.
    struct FlyoutSubscription {
        std::shared_ptr<FlyoutBase> flyout;
        Subscription opened;
        Subscription closed;
    };

    bool IsTracked(const FlyoutBase& flyout) const noexcept;
    void SetFlyoutOpen(bool open);
    void RecomputeFlyoutOpen();

    std::optional<FlyoutSubscription> m_flyoutSubscription;
    bool m_isFlyoutOpen = false;
};

} // namespace Tovalin
