#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// The arguments of "Visual.NativeGesture": a gesture the platform
// recognised itself (pinch, rotate, pan), as it was dispatched.
class NativeGestureEventArgs : public RoutedEventArgs {
public:
    NativeGestureEventArgs() = default;
    explicit NativeGestureEventArgs(const NativeGestureInputEvent& input) : m_input(input) {}

    const NativeGestureInputEvent& GetInput() const noexcept { return m_input; }
    std::int32_t GetKind() const noexcept { return m_input.kind; }
    Point GetPosition() const noexcept { return m_input.position; }
    std::int32_t GetPhase() const noexcept { return m_input.phase; }

private:
    NativeGestureInputEvent m_input;
};

} // namespace Tovalin
