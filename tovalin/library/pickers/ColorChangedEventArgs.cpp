/*
 * Holds the out-of-line destructor of the colour change event's arguments.
 */
#include "tovalin/library/pickers/ColorChangedEventArgs.h"

namespace Tovalin {

ColorChangedEventArgs::~ColorChangedEventArgs() = default;

} // namespace Tovalin
