#pragma once

#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>

namespace Tovalin {

// What moved a scroll bar.
enum class ScrollEventType : std::int32_t {
    // Value - SmallChange (the line-up button).
    SmallDecrement = 0,
    // Value + SmallChange (the line-down button).
    SmallIncrement = 1,
    // Value - LargeChange (the track before the thumb).
    LargeDecrement = 2,
    // Value + LargeChange (the track after the thumb).
    LargeIncrement = 3,
    // The thumb reported a drag movement.
    ThumbTrack = 4,
    // The thumb's drag ended.
    EndScroll = 5,
};

// Carried by "ScrollBar.Scroll".
class ScrollEventArgs : public RoutedEventArgs {
public:
    ScrollEventArgs(ScrollEventType scrollType, double newValue) noexcept
        : m_scrollType(scrollType)
        , m_newValue(newValue)
    {
    }
    ~ScrollEventArgs() override = default;

    ScrollEventType GetScrollType() const noexcept { return m_scrollType; }
    // The bar's Value after the change, coerced.
    double GetNewValue() const noexcept { return m_newValue; }

private:
    ScrollEventType m_scrollType;
    double m_newValue;
};

} // namespace Tovalin
