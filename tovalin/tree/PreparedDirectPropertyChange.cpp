/*
 * Holds the throw for a second Publish outside the header's template.
 */
#include "tovalin/tree/PreparedDirectPropertyChange.h"

#include <stdexcept>

namespace Tovalin::Detail {

void ThrowDirectPropertyChangeAlreadyPublished()
{
    throw std::logic_error("A prepared direct-property change can only be published once.");
}

} // namespace Tovalin::Detail
