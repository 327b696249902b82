/*
 * Defines the drawing interface's defaulted virtual destructor outside the class.
 */
#include "tovalin/rendering/DrawingContext.h"

namespace Tovalin {

DrawingContext::~DrawingContext() = default;

} // namespace Tovalin
