/*
 * Gives the push button's virtual destructor its one out-of-line definition.
 */
#include "tovalin/controls/buttons/Button.h"

namespace Tovalin {

Button::~Button() = default;

} // namespace Tovalin
