#pragma once

#include "tovalin/controls/Control.h"

namespace Tovalin {

// The layer control that holds the overlays of a window (dialogs shown inside it). A layer
// container never receives input itself. This form is the type only; the
// top-level work gives it its children and layout.
class OverlayLayer : public Control {
};

} // namespace Tovalin
