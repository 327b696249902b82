#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/PopupFlyoutBase.h"

#include <memory>
#include <vector>

namespace Tovalin {

class MenuFlyoutPresenter;

// A popup flyout that shows a menu: its presenter presents the flyout's
// items. The two life cycles are joined both ways: the popup opening opens
// the menu, the menu closing itself hides the flyout, and the flyout closing
// closes the menu.
class MenuFlyout : public PopupFlyoutBase {
public:
    MenuFlyout();
    ~MenuFlyout() override;

    const std::vector<ContentValue>& GetItems() const noexcept { return m_items; }
    void AddItem(ContentValue item);
    void SetItems(std::vector<ContentValue> items);
    const std::shared_ptr<MenuFlyoutPresenter>& GetPresenter() const noexcept { return m_presenter; }

protected:
    std::shared_ptr<Visual> CreatePresenter() override;

private:
    // The presenter always gets a copy of the whole list.
    void PushItemsToPresenter();

    std::shared_ptr<MenuFlyoutPresenter> m_presenter;
    std::vector<ContentValue> m_items;
    std::vector<Subscription> m_subscriptions;
};

} // namespace Tovalin
