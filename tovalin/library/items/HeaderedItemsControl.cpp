/*
 * Supplies the defaulted constructor and destructor of the headered items control.
 */
#include "tovalin/library/items/HeaderedItemsControl.h"

namespace Tovalin {

HeaderedItemsControl::HeaderedItemsControl() = default;

HeaderedItemsControl::~HeaderedItemsControl() = default;

} // namespace Tovalin
