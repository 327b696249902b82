/*
 * Supplies a combo box's containers with their own theme key and automation peer, and extends the
 * base selection request so that a handled one also closes the owning drop-down.
 */
#include "tovalin/library/items/ComboBoxItem.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

ComboBoxItem::ComboBoxItem() = default;

ComboBoxItem::~ComboBoxItem() = default;

Control::ControlThemeKey ComboBoxItem::GetStyleKey() const { return ControlThemeKey::ForType(typeid(ComboBoxItem)); }

std::shared_ptr<AutomationPeer> ComboBoxItem::OnCreateAutomationPeer()
{
    return CreateSelectionItemAutomationPeer(*this, AutomationControlType::ComboBoxItem, "ComboBoxItem");
}

// Choosing an item closes the drop-down it was chosen from.
bool ComboBoxItem::RequestSelection(RoutedEventArgs& args)
{
    const bool selected = SelectorItem::RequestSelection(args);
    // An unhandled request leaves the drop-down open, whatever the base returned.
    if (!args.IsHandled())
        return selected;
    // The walk stops at the nearest combo box, so an outer one stays open.
    for (LogicalObject* parent = GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (auto* comboBox = dynamic_cast<ComboBox*>(parent)) {
            comboBox->CloseDropDown();
            break;
        }
    }
    return selected;
}

} // namespace Tovalin
