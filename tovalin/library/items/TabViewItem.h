#pragma once

#include "tovalin/library/items/TabItem.h"

namespace Tovalin {

// A closable tab of a TabView. It removes nothing itself: a close request
// raises "TabViewItem.CloseRequested", and the owner of the items removes it.
class TabViewItem : public TabItem {
public:
    TabViewItem();
    ~TabViewItem() override;

    static const StyledProperty<bool>& IsClosableProperty();
    static RoutedEvent<TabViewItem, RoutedEventArgs>* CloseRequestedEvent();

    bool GetIsClosable() const;
    void SetIsClosable(bool value);

    // Nothing unless the tab is closable and effectively enabled.
    void RequestClose();

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
