#pragma once

#include <cstdint>

namespace Tovalin {
class KeyGesture;
}

namespace Scrivlet {

// Where a shortcut works; the value also picks the settings table
// (globalHotKeys, annotationHotKeys).
enum class HotKeyScope : std::uint32_t {
    Global = 0,
    Annotation = 1,
};

// Whether the gesture may be stored as a shortcut of the scope; an empty
// gesture is always allowed, since it clears the shortcut.
bool IsAllowedHotKeyGesture(const Tovalin::KeyGesture& gesture, HotKeyScope scope);

} // namespace Scrivlet
