/*
 * Stores the named target together with its weak lifetime, so GetTarget can answer null after its
 * death.
 */
#include "tovalin/controls/AccessKeyEventArgs.h"

#include "tovalin/tree/LogicalObject.h"

namespace Tovalin {

void AccessKeyPressedEventArgs::SetTarget(LogicalObject* target)
{
    m_target = target;
    m_targetLifetime = target != nullptr ? target->GetWeakLifetime() : std::weak_ptr<void>();
}

} // namespace Tovalin
