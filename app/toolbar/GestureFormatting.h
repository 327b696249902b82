#pragma once

#include <string>

namespace Tovalin {
class KeyGesture;
}

namespace Scrivlet {

class InkApplication;

// A shortcut's display text with this platform's modifier names; empty for an unassigned gesture.
std::string FormatGestureForPlatform(InkApplication& application, const Tovalin::KeyGesture& gesture);

} // namespace Scrivlet
