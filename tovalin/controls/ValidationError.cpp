/*
 * Builds a validation error as a shared pointer to const, so holders cannot change it.
 */
#include "tovalin/controls/ValidationError.h"

namespace Tovalin {

std::shared_ptr<const ValidationError> ValidationError::Create(std::int32_t severity, std::string message)
{
    return std::make_shared<const ValidationError>(severity, std::move(message));
}

} // namespace Tovalin
