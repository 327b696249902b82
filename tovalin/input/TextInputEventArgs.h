#pragma once

#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// The arguments of "Control.TextInput": text the user committed. The
// text-input device that raises it fills in the record.
class TextInputEventArgs : public RoutedEventArgs {
public:
    TextInputEventArgs() = default;
};

} // namespace Tovalin
