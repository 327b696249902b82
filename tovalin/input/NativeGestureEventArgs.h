#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>

namespace Tovalin {

// A gesture the platform recognised itself (pinch, rotate, pan).
class NativeGestureEventArgs : public RoutedEventArgs {
public:
    NativeGestureEventArgs() = default;
    NativeGestureEventArgs(std::int32_t kind, Point position, double delta)
        : m_kind(kind), m_position(position), m_delta(delta)
    {
    }

    std::int32_t GetKind() const noexcept { return m_kind; }
    Point GetPosition() const noexcept { return m_position; }
    double GetDelta() const noexcept { return m_delta; }

private:
    std::int32_t m_kind = 0;
    Point m_position;
    double m_delta = 0.0;
};

} // namespace Tovalin
