/*
 * Pairs BeginContainerCallback with EndContainerCallback; if the former throws, the destructor
 * never runs and the latter is skipped.
 */
#include "tovalin/library/items/ContainerCallbackGuard.h"

#include "tovalin/library/items/ItemsControl.h"

namespace Tovalin {

ContainerCallbackGuard::ContainerCallbackGuard(ItemsControl& owner)
    : m_owner(owner)
{
    m_owner.BeginContainerCallback();
}

ContainerCallbackGuard::~ContainerCallbackGuard() { m_owner.EndContainerCallback(); }

} // namespace Tovalin
