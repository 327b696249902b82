/*
 * Makes a tab control generate TabViewItems as its containers, under a theme key of its own.
 */
#include "tovalin/library/items/TabView.h"

#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/library/items/TabViewItem.h"

namespace Tovalin {

TabView::TabView() = default;

TabView::~TabView() = default;

Control::ControlThemeKey TabView::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TabView)); }

bool TabView::GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy)
{
    if (!TabControl::GetContainerTypeForItem(item, index, policy))
        return false;
    // The base has decided that a container is needed; only the type is replaced, to match what
    // CreateTabItem makes.
    policy = ContainerPolicy { &typeid(TabViewItem), 0 };
    return true;
}

std::shared_ptr<TabItem> TabView::CreateTabItem() { return std::make_shared<TabViewItem>(); }

} // namespace Tovalin
