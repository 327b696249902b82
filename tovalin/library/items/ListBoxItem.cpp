/*
 * Gives a list box's item container its own theme key and a list-item automation peer, and leaves
 * the rest to SelectorItem.
 */
#include "tovalin/library/items/ListBoxItem.h"

#include "tovalin/controls/AutomationPeerFactories.h"

namespace Tovalin {

ListBoxItem::ListBoxItem() = default;
ListBoxItem::~ListBoxItem() = default;

Control::ControlThemeKey ListBoxItem::GetStyleKey() const { return ControlThemeKey::ForType(typeid(ListBoxItem)); }

std::shared_ptr<AutomationPeer> ListBoxItem::OnCreateAutomationPeer()
{
    return CreateSelectionItemAutomationPeer(*this, AutomationControlType::ListItem, "ListBoxItem");
}

} // namespace Tovalin
