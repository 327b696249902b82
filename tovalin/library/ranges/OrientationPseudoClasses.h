#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/controls/Orientation.h"

namespace Tovalin {

// "horizontal" exactly when the orientation is horizontal, "vertical" exactly
// when it is vertical; shared by the controls with an "Orientation".
inline void UpdateOrientationPseudoClasses(Control& control, Orientation orientation)
{
    control.SetPseudoClass("horizontal", orientation == Orientation::Horizontal);
    control.SetPseudoClass("vertical", orientation == Orientation::Vertical);
}

} // namespace Tovalin
