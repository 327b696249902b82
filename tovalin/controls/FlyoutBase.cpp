#include "tovalin/controls/FlyoutBase.h"

namespace Tovalin {

FlyoutBase::~FlyoutBase() = default;

} // namespace Tovalin
