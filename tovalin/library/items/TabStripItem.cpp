/*
 * Gives a strip tab its own theme key and an automation peer that presents it as a selectable tab
 * item; the rest comes from its base class.
 */
#include "tovalin/library/items/TabStripItem.h"

#include "tovalin/controls/AutomationPeerFactories.h"

namespace Tovalin {

TabStripItem::TabStripItem() = default;

TabStripItem::~TabStripItem() = default;

Control::ControlThemeKey TabStripItem::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TabStripItem)); }

std::shared_ptr<AutomationPeer> TabStripItem::OnCreateAutomationPeer()
{
    return CreateSelectionItemAutomationPeer(*this, AutomationControlType::TabItem, "TabStripItem");
}

} // namespace Tovalin
