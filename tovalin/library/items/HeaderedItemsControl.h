#pragma once

#include "tovalin/library/items/ItemsControl.h"

namespace Tovalin {

// An items control that a style may give a header: it owns the shared
// "Header" and "HeaderTemplate" for templates to bind, and adds no behaviour.
class HeaderedItemsControl : public ItemsControl {
public:
    HeaderedItemsControl();
    ~HeaderedItemsControl() override;
};

} // namespace Tovalin
