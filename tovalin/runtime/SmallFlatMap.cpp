/*
 * Keeps the throw for a missing key out of the map template.
 */
#include "tovalin/runtime/SmallFlatMap.h"

#include <stdexcept>

namespace Tovalin::Internal {

void ThrowSmallFlatMapKeyNotFound()
{
    throw std::out_of_range("SmallFlatMap key was not found.");
}

} // namespace Tovalin::Internal
