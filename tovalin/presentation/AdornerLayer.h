#pragma once

#include "tovalin/controls/Control.h"

namespace Tovalin {

// The layer control that holds the adorners drawn above a window's elements. A layer
// container never receives input itself. This form is the type only; the
// top-level work gives it its children and layout.
class AdornerLayer : public Control {
};

} // namespace Tovalin
