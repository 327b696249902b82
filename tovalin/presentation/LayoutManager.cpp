#include "tovalin/presentation/LayoutManager.h"

#include "tovalin/tree/Visual.h"

namespace Tovalin {

void LayoutManager::InvalidateMeasure(Visual& element)
{
    element.InvalidateMeasureLocal();
    m_measureQueue.Enqueue(element);
}

void LayoutManager::InvalidateArrange(Visual& element)
{
    element.InvalidateArrangeLocal();
    m_arrangeQueue.Enqueue(element);
}

void LayoutManager::RemoveSubtree(Visual& element)
{
    // A parent that is itself leaving the tree removes its whole subtree, this element included.
    const Visual* parent = element.GetVisualParent();
    if (parent != nullptr && parent->GetVisualAttachState() == VisualAttachState::Detaching)
        return;
    m_measureQueue.RemoveSubtree(element);
    m_arrangeQueue.RemoveSubtree(element);
}

bool LayoutManager::HasPendingWork(bool includeArrange) const noexcept
{
    return !m_measureQueue.IsEmpty() || (includeArrange && !m_arrangeQueue.IsEmpty());
}

} // namespace Tovalin
