#pragma once

#include "tovalin/library/items/SelectorItem.h"

#include <memory>

namespace Tovalin {

// The container a combo box makes for each of its items. Choosing it closes
// the drop-down of the combo box it belongs to.
class ComboBoxItem : public SelectorItem {
public:
    ComboBoxItem();
    ~ComboBoxItem() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    bool RequestSelection(RoutedEventArgs& args) override;
};

} // namespace Tovalin
