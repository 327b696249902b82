#include "tovalin/input/InputManager.h"

#include "tovalin/tree/Visual.h"

namespace Tovalin {

void InputManager::InvalidateHitTestCache()
{
    m_cachedHit = nullptr;
}

void InputManager::OnElementDetached(Visual& element)
{
    for (Visual** slot : { &m_pointerOver, &m_captured, &m_cachedHit }) {
        if (*slot != nullptr && Visual::IsVisualAncestorOrSelf(&element, *slot))
            *slot = nullptr;
    }
}

} // namespace Tovalin
