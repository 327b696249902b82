#pragma once

#include "tovalin/runtime/Color.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// "ColorChanged": a colour picker's effective Color before and after.
class ColorChangedEventArgs : public RoutedEventArgs {
public:
    ColorChangedEventArgs(Color oldColor, Color newColor) noexcept
        : OldColor(oldColor)
        , NewColor(newColor)
    {
    }
    ~ColorChangedEventArgs() override;

    Color OldColor;
    Color NewColor;
};

} // namespace Tovalin
