#pragma once

#include "tovalin/library/items/SelectorItem.h"

namespace Tovalin {

// The container of one item of a list box.
class ListBoxItem : public SelectorItem {
public:
    ListBoxItem();
    ~ListBoxItem() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
