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
    MenuFlyout();
    ~MenuFlyout() override;

    std::vector<ContentValue> GetItems() const;
    void SetItems(std::vector<ContentValue> items);

protected:
    std::shared_ptr<Visual> CreatePresenter() override;

private:
    MenuFlyoutPresenter& EnsurePresenter();

    std::shared_ptr<MenuFlyoutPresenter> m_presenter;
    Subscription m_presenterClosed;
};

} // namespace Tovalin
