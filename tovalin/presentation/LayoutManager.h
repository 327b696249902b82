#pragma once

#include "tovalin/presentation/LayoutQueue.h"

namespace Tovalin {

class Visual;

// The layout work of one window: the elements whose measure and whose arrange
// are invalid, in the order they were invalidated. The frame pass drains them
// in layout rounds (LayoutRounds.h).
class LayoutManager {
public:
    virtual ~LayoutManager() = default;

    // Clear the element's own layout flags and queue it.
    virtual void InvalidateMeasure(Visual& element);
    virtual void InvalidateArrange(Visual& element);
    // The element left the window's tree: it and its visual descendants leave both queues.
    virtual void RemoveSubtree(Visual& element);
    bool HasPendingWork(bool includeArrange) const noexcept;

    LayoutQueue& GetMeasureQueue() noexcept { return m_measureQueue; }
    LayoutQueue& GetArrangeQueue() noexcept { return m_arrangeQueue; }
    const LayoutQueue& GetMeasureQueue() const noexcept { return m_measureQueue; }
    const LayoutQueue& GetArrangeQueue() const noexcept { return m_arrangeQueue; }

private:
    LayoutQueue m_measureQueue;
    LayoutQueue m_arrangeQueue;
};

} // namespace Tovalin
