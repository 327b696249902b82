#pragma once

#include "tovalin/library/items/HeaderedSelectorItem.h"

namespace Tovalin {

// A tab of a TabStrip: a headered selector item. While a tab drag runs the
// strip marks the dragged tab "dragging" and the tab it would move to
// "reordertarget".
class TabStripItem : public HeaderedSelectorItem {
public:
    TabStripItem();
    ~TabStripItem() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
