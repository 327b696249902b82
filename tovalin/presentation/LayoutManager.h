#pragma once

#include <vector>

namespace Tovalin {

class Visual;

// The layout work of one window: the elements to measure and to arrange in
// the next layout pass. This form keeps the queues; the pass that drains
// them comes with the presentation pipeline.
class LayoutManager {
public:
    virtual ~LayoutManager() = default;

    virtual void InvalidateMeasure(Visual& element);
    virtual void InvalidateArrange(Visual& element);
    // Drops the element and its subtree from the measure and arrange work.
    virtual void OnElementDetached(Visual& element);

    const std::vector<Visual*>& GetMeasureQueue() const noexcept { return m_measureQueue; }
    const std::vector<Visual*>& GetArrangeQueue() const noexcept { return m_arrangeQueue; }

private:
    std::vector<Visual*> m_measureQueue;
    std::vector<Visual*> m_arrangeQueue;
};

} // namespace Tovalin
