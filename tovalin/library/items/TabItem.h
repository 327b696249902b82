#pragma once

#include "tovalin/library/items/TabStripItem.h"

namespace Tovalin {

// A tab of a TabControl: its header shows in the strip, its content in the
// control's content host while it is selected. It shares the strip item's
// control theme.
class TabItem : public TabStripItem {
public:
    TabItem();
    ~TabItem() override;

protected:
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
