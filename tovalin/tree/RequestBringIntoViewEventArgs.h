#pragma once

#include "tovalin/properties/Rect.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// Carried by "Control.RequestBringIntoView": the control that asked and the
// rectangle, in its own coordinates, that should become visible.
class RequestBringIntoViewEventArgs : public RoutedEventArgs {
public:
    RequestBringIntoViewEventArgs(LogicalObject* target, const Rect& targetRect) noexcept
        : m_target(target), m_targetRect(targetRect)
    {
    }

    LogicalObject* GetTarget() const noexcept { return m_target; }
    const Rect& GetTargetRect() const noexcept { return m_targetRect; }

private:
    LogicalObject* m_target = nullptr;
    Rect m_targetRect;
};

} // namespace Tovalin
