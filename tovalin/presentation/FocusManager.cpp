#include "tovalin/presentation/FocusManager.h"

#include "tovalin/controls/FocusEligibility.h"
#include "tovalin/controls/KeyboardNavigation.h"

namespace Tovalin {

bool FocusManager::CanFocus(const Control& element) const
{
    return Tovalin::CanFocus(element);
}

bool FocusManager::IsTabStop(const Control& element) const
{
    return CanFocus(element) && KeyboardNavigation::GetIsTabStop(element);
}

} // namespace Tovalin
