/*
 * Refuses re-entrant container work by throwing while the flag is set, with the operation's name
 * in the message where one is given.
 */
#include "tovalin/controls/items/ContainerCallbackGuard.h"

#include <stdexcept>
#include <string>

namespace Tovalin {

void ContainerCallbackGuard::Begin()
{
    // A Scope whose constructor throws here never runs its destructor, so the outer callback keeps
    // its flag.
    if (m_active)
        throw std::logic_error("Item-container lifecycle callbacks cannot recursively run container generation");
    m_active = true;
}

void ContainerCallbackGuard::EnsureInactive(std::string_view operation) const
{
    if (m_active)
        ThrowFromContainerCallback(operation);
}

void ThrowFromContainerCallback(std::string_view operation)
{
    std::string message(operation);
    message += " cannot run from an item-container lifecycle callback.";
    throw std::logic_error(message);
}

} // namespace Tovalin
