#pragma once

#include "tovalin/library/items/ItemsControl.h"

namespace Tovalin {

// A hierarchy of TreeViewItems. Only its type and its theme exist: how it
// makes containers, expands, selects and indents is not written yet.
class TreeView : public ItemsControl {
public:
    TreeView();
    ~TreeView() override;

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
