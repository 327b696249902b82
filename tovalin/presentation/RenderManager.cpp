#include "tovalin/presentation/RenderManager.h"

#include "tovalin/tree/Visual.h"

#include <algorithm>

namespace Tovalin {

void RenderManager::InvalidateRender(Visual& element)
{
    for (const Visual* root : m_renderRoots) {
        if (Visual::IsVisualAncestorOrSelf(root, &element))
            return;
    }
    std::erase_if(m_renderRoots, [&element](const Visual* root) { return Visual::IsVisualAncestorOrSelf(&element, root); });
    m_renderRoots.push_back(&element);
}

void RenderManager::OnElementDetached(Visual& element)
{
    std::erase_if(m_renderRoots, [&element](const Visual* root) { return Visual::IsVisualAncestorOrSelf(&element, root); });
}

} // namespace Tovalin
