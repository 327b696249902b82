#pragma once

namespace Tovalin {

class Control;

// Whether the control can take focus now: focusable, effectively enabled,
// attached to a visual root, and it and all its visual ancestors visible.
bool CanFocus(const Control& control);

} // namespace Tovalin
