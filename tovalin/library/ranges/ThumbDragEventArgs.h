#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// Carried by the drag events of a Thumb. The delta is the pointer's movement
// since the previous drag event, in the thumb's parent space; it is (0, 0)
// for the start and the completion. Canceled is true only for the completion
// that follows a lost capture.
class ThumbDragEventArgs : public RoutedEventArgs {
public:
    ThumbDragEventArgs(Point delta, bool canceled) noexcept : m_delta(delta), m_canceled(canceled) {}
    ~ThumbDragEventArgs() override = default;

    Point GetDelta() const noexcept { return m_delta; }
    bool GetCanceled() const noexcept { return m_canceled; }

private:
    Point m_delta;
    bool m_canceled = false;
};

} // namespace Tovalin
