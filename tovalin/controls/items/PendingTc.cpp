// Temporary: stand-in for the items control forgetting its presenter until its bodies land; removed then.
#include "tovalin/controls/items/ItemsControl.h"

namespace Tovalin {

void ItemsControl::ForgetItemsPresenter(ItemsPresenter& presenter) noexcept
{
    if (m_itemsPresenter != &presenter)
        return;
    m_itemsPresenter = nullptr;
    m_ownsPanel = false;
}

} // namespace Tovalin
