#pragma once

#include "tovalin/controls/ContentValue.h"
#include "tovalin/controls/PopupFlyoutBase.h"

#include <memory>
#include <vector>

namespace Tovalin {

class MenuFlyoutPresenter;

// A flyout that shows menu entries in a menu flyout presenter.
class MenuFlyout : public PopupFlyoutBase {
public:
    // The popup role of a menu flyout.
    static constexpr std::int32_t PopupRoleValue = 2;

    MenuFlyout();
    ~MenuFlyout() override;

    const std::vector<ContentValue>& GetItems() const noexcept;
    void SetItems(std::vector<ContentValue> items);

    std::shared_ptr<Visual> GetPresenter() override;
    std::int32_t GetPopupRole() const override { return PopupRoleValue; }

private:
    MenuFlyoutPresenter& EnsurePresenter();

    std::shared_ptr<MenuFlyoutPresenter> m_presenter;
    Subscription m_presenterClosed;
};

} // namespace Tovalin
