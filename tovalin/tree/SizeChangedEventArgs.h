/*
 * Adds the sizes before and after a change to the routed-event state of its base. Both are copied
 * at construction, so later changes to the caller's values do not show.
 */
#pragma once

#include "tovalin/properties/Size.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// Carried by "Control.SizeChanged" when a control's arranged size changes.
class SizeChangedEventArgs : public RoutedEventArgs {
public:
    SizeChangedEventArgs(const Size& previousSize, const Size& newSize) noexcept
        : m_previousSize(previousSize), m_newSize(newSize)
    {
    }

    const Size& GetPreviousSize() const noexcept { return m_previousSize; }
    const Size& GetNewSize() const noexcept { return m_newSize; }

private:
    Size m_previousSize;
    Size m_newSize;
};

} // namespace Tovalin
