#pragma once

#include "tovalin/properties/AttachedProperty.h"

namespace Tovalin {

class Control;

// The keyboard-navigation settings attached to controls.
class KeyboardNavigation {
public:
    KeyboardNavigation() = delete;

    static const AttachedProperty<KeyboardNavigation, Control, bool>& IsTabStopProperty();

    static bool GetIsTabStop(const Control& control);
    static void SetIsTabStop(Control& control, bool value);
};

} // namespace Tovalin
