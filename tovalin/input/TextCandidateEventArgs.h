#pragma once

#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// The arguments of "Control.TextCandidates": an input-method candidate
// list. The text-input device that raises it fills in the record.
class TextCandidateEventArgs : public RoutedEventArgs {
public:
    TextCandidateEventArgs() = default;
};

} // namespace Tovalin
