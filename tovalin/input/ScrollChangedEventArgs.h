/*
 * Carries a scroll change as before and after pairs, copied in at construction and read-only
 * afterwards. Nothing here computes a delta or checks that a pair differs, so a handler compares
 * the values itself.
 */
#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Size.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// The arguments of "ScrollViewer.ScrollChanged": the offset, extent and
// viewport before and after the change.
class ScrollChangedEventArgs : public RoutedEventArgs {
public:
    // The arguments alternate old and new; the two of a pair share a type, so swapping them still
    // compiles and reverses the change.
    ScrollChangedEventArgs(Point oldOffset, Point newOffset, Size oldExtent, Size newExtent, Size oldViewport,
        Size newViewport)
        : m_oldOffset(oldOffset)
        , m_newOffset(newOffset)
        , m_oldExtent(oldExtent)
        , m_newExtent(newExtent)
        , m_oldViewport(oldViewport)
        , m_newViewport(newViewport)
    {
    }

    Point GetOldOffset() const noexcept { return m_oldOffset; }
    Point GetNewOffset() const noexcept { return m_newOffset; }
    Size GetOldExtent() const noexcept { return m_oldExtent; }
    Size GetNewExtent() const noexcept { return m_newExtent; }
    Size GetOldViewport() const noexcept { return m_oldViewport; }
    Size GetNewViewport() const noexcept { return m_newViewport; }

private:
    Point m_oldOffset;
    Point m_newOffset;
    Size m_oldExtent;
    Size m_newExtent;
    Size m_oldViewport;
    Size m_newViewport;
};

} // namespace Tovalin
