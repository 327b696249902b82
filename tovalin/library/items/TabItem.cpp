/*
 * Gives a tab an automation peer of type TabItem and leaves everything else to its base,
 * TabStripItem.
 */
#include "tovalin/library/items/TabItem.h"

#include "tovalin/controls/AutomationPeerFactories.h"

namespace Tovalin {

TabItem::TabItem() = default;

TabItem::~TabItem() = default;

std::shared_ptr<AutomationPeer> TabItem::OnCreateAutomationPeer()
{
    return CreateSelectionItemAutomationPeer(*this, AutomationControlType::TabItem, "TabItem");
}

} // namespace Tovalin
