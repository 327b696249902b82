#pragma once

#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// "RangeBase.ValueChanged": the range's effective Value before and after.
class RangeValueChangedEventArgs : public RoutedEventArgs {
public:
    RangeValueChangedEventArgs(double oldValue, double newValue) noexcept
        : OldValue(oldValue)
        , NewValue(newValue)
    {
    }
    ~RangeValueChangedEventArgs() override;

    double OldValue;
    double NewValue;
};

} // namespace Tovalin
