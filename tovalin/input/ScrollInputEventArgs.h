#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// The arguments of "Visual.Scroll": the scroll input as it was dispatched,
// with its normalised timestamp and device id.
class ScrollInputEventArgs : public RoutedEventArgs {
public:
    ScrollInputEventArgs() = default;
    explicit ScrollInputEventArgs(const ScrollInputEvent& input) : m_input(input) {}

    const ScrollInputEvent& GetInput() const noexcept { return m_input; }
    Point GetPosition() const noexcept { return m_input.position; }
    Point GetDelta() const noexcept { return Point { m_input.deltaX, m_input.deltaY }; }
    std::int32_t GetPhase() const noexcept { return m_input.phase; }
    KeyModifiers GetModifiers() const noexcept { return m_input.modifiers; }

private:
    ScrollInputEvent m_input;
};

} // namespace Tovalin
