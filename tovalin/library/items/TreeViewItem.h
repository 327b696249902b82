#pragma once

#include "tovalin/library/items/HeaderedItemsControl.h"

namespace Tovalin {

// One node of a TreeView: a header row with an expander button, and child
// items. Only its type and its theme exist: driving the expander, showing
// the children and marking the header selected or pressed are not written yet.
class TreeViewItem : public HeaderedItemsControl {
public:
    TreeViewItem();
    ~TreeViewItem() override;

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
