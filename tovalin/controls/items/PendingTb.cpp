// Temporary: stands in for the presenter's change application until it lands on main; removed then.
#include "tovalin/controls/items/ItemsChange.h"
#include "tovalin/controls/items/ItemsPresenter.h"

namespace Tovalin {

void ItemsPresenter::ApplyItemsChanges(std::span<const ItemsChange>) {}

} // namespace Tovalin
