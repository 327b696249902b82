// Temporary: stand-ins for neighbours' operations that have not landed yet.
#include "tovalin/controls/items/ItemsControl.h"

namespace Tovalin {

DataTemplateRef ItemsControl::GetItemTemplate() const { return {}; }

} // namespace Tovalin
