#include "tovalin/presentation/LayoutManager.h"

#include "tovalin/tree/Visual.h"

#include <algorithm>

namespace Tovalin {

namespace {

void QueueLayoutElementOnce(std::vector<Visual*>& queue, Visual& element)
{
    if (std::find(queue.begin(), queue.end(), &element) == queue.end())
        queue.push_back(&element);
}

} // namespace

void LayoutManager::InvalidateMeasure(Visual& element)
{
    QueueLayoutElementOnce(m_measureQueue, element);
}

void LayoutManager::InvalidateArrange(Visual& element)
{
    QueueLayoutElementOnce(m_arrangeQueue, element);
}

void LayoutManager::OnElementDetached(Visual& element)
{
    auto inSubtree = [&element](const Visual* queued) { return Visual::IsVisualAncestorOrSelf(&element, queued); };
    std::erase_if(m_measureQueue, inSubtree);
    std::erase_if(m_arrangeQueue, inSubtree);
}

} // namespace Tovalin
