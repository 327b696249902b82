#pragma once

#include <cstdint>

namespace Tovalin {
class KeyGesture;
}

namespace Scrivlet {

// Which of a command's two shortcuts; the value also picks the record's table
// (globalHotKeys, annotationHotKeys).
enum class HotKeyScope : std::uint32_t {
    Global = 0,
    Annotation = 1,
};

// Whether a shortcut may be kept in the scope. Esc is never one (it cancels);
// a global shortcut is registered with the system, so it needs a logical key
// with plain modifiers, or a function key alone; a bare Delete or Backspace
// belongs to editing on the canvas. The empty gesture clears and is allowed.
bool IsAllowedHotKeyGesture(const Tovalin::KeyGesture& gesture, HotKeyScope scope) noexcept;

} // namespace Scrivlet
