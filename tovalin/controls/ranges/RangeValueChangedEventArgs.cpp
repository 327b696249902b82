/*
 * Defines the event arguments' destructor, which the header then only declares.
 */
#include "tovalin/controls/ranges/RangeValueChangedEventArgs.h"

namespace Tovalin {

RangeValueChangedEventArgs::~RangeValueChangedEventArgs() = default;

} // namespace Tovalin
