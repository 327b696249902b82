/*
 * Defines the event arguments' destructor, which the header then only declares.
 */
#include "tovalin/controls/pickers/ColorChangedEventArgs.h"

namespace Tovalin {

ColorChangedEventArgs::~ColorChangedEventArgs() = default;

} // namespace Tovalin
