// Temporary: stands in for the access text element until it lands.
#include "tovalin/controls/PendingTa.h"

namespace Tovalin {

AccessText::AccessText() = default;
AccessText::~AccessText() = default;

} // namespace Tovalin
