#pragma once

#include "tovalin/library/items/TabControl.h"

namespace Tovalin {

// A tab control of closable tabs that may be reordered unless told
// otherwise: "CanReorderTabs" defaults to true here. Items that are not
// TabViewItems get a generated TabViewItem.
class TabView : public TabControl {
public:
    TabView();
    ~TabView() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override;
    std::shared_ptr<TabItem> CreateTabItem() override;
};

} // namespace Tovalin
