/*
 * Gives the value-change event arguments their out-of-line, defaulted virtual destructor.
 */
#include "tovalin/library/ranges/RangeValueChangedEventArgs.h"

namespace Tovalin {

RangeValueChangedEventArgs::~RangeValueChangedEventArgs() = default;

} // namespace Tovalin
