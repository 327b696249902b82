// Temporary: stand-in for the items control's item template until it lands; removed then.
#include "tovalin/controls/items/ItemsControl.h"

namespace Tovalin {

DataTemplateRef ItemsControl::GetItemTemplate() const { return {}; }

} // namespace Tovalin
