/*
 * Decides focus eligibility from the control's own state first, then walks up the visual parents,
 * where one invisible ancestor is enough to refuse.
 */
#include "tovalin/controls/FocusEligibility.h"

#include "tovalin/controls/Control.h"

namespace Tovalin {

bool CanFocus(const Control& control)
{
    if (!control.GetIsFocusable() || !control.ComputeIsEffectivelyEnabled() || !control.IsAttachedToVisualTree())
        return false;
    for (const Visual* visual = &control; visual != nullptr; visual = visual->GetVisualParent()) {
        if (!visual->GetIsVisible())
            return false;
    }
    return true;
}

} // namespace Tovalin
