/*
 * Raises the std::invalid_argument errors of direct properties from ordinary functions, so the
 * DirectProperty template can report each failure with a plain call that does not return.
 */
#include "tovalin/properties/DirectProperty.h"

#include <stdexcept>

namespace Tovalin::Detail {

void ThrowDirectPropertyRequiresGetter()
{
    throw std::invalid_argument("DirectProperty requires a getter.");
}

void ThrowDirectPropertyWrongObject()
{
    throw std::invalid_argument("Direct property cannot be read from this object type.");
}

void ThrowDirectPropertyValueTypeMismatch()
{
    throw std::invalid_argument("Direct property value type does not match the registration.");
}

void ThrowDirectPropertyGetterWrongType()
{
    throw std::invalid_argument("Direct property getter returned the wrong value type.");
}

} // namespace Tovalin::Detail
