/*
 * Defines the geometry base's defaulted virtual destructor outside the class.
 */
#include "tovalin/rendering/Geometry.h"

namespace Tovalin {

Geometry::~Geometry() = default;

} // namespace Tovalin
