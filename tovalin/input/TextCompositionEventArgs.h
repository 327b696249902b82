#pragma once

#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// The arguments of "Control.TextComposition": an input-method composition
// update. The text-input device that raises it fills in the record.
class TextCompositionEventArgs : public RoutedEventArgs {
public:
    TextCompositionEventArgs() = default;
};

} // namespace Tovalin
