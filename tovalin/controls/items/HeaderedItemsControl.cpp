/*
 * Defines the headered items control's constructor and destructor, both defaulted.
 */
#include "tovalin/controls/items/HeaderedItemsControl.h"

namespace Tovalin {

HeaderedItemsControl::HeaderedItemsControl() = default;

HeaderedItemsControl::~HeaderedItemsControl() = default;

} // namespace Tovalin
