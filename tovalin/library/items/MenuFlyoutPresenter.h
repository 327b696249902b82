#pragma once

#include "tovalin/library/items/MenuBase.h"
#include "tovalin/runtime/Signal.h"

#include <functional>
#include <vector>

namespace Tovalin {

// The menu of a menu flyout, a context menu, a submenu or the tray menu.
// Items that are menu items or separators are their own containers; every
// other item gets a generated menu item showing it as its header. Every
// Close tells the subscribers, so the flyout around it can hide.
class MenuFlyoutPresenter : public MenuBase {
public:
    MenuFlyoutPresenter();
    ~MenuFlyoutPresenter() override;

    // Replaces the items in one change.
    void SetItems(std::vector<ContentValue> items);
    // An empty callback gives an empty subscription.
    Subscription SubscribeClosed(std::function<void()> callback);

    // Applies the template first; after it nothing is highlighted.
    void Open() override;
    // Emits the closed signal also when the menu was closed already.
    void Close() override;

protected:
    Size MeasureCore(Size available) override;
    ControlThemeKey GetStyleKey() const override;
    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override;
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override;
    void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;

private:
    Signal<> m_closed;
};

} // namespace Tovalin
