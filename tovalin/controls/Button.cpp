#include "tovalin/controls/Button.h"

namespace Tovalin {

Button::~Button() = default;

} // namespace Tovalin
