#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <cstdint>
#include <string>

namespace Tovalin::Platform::Win32 {

// The keyboard helpers of the key translation: what a key message says
// about its key, its text and the modifiers held while it is handled.

// Bit 0 Shift, 1 Control, 2 Alt, 3 Meta, from the thread's key state.
KeyModifiers CurrentKeyModifiers();
// The keypad Enter becomes VK_SEPARATOR, generic modifiers their side's key.
UINT RefineVirtualKey(UINT virtualKey, LPARAM lParam);
// The physical key (W3C "code" numbering) of the set-1 scan code in bits
// 16 to 23 of lParam, read with the extended-key bit 24; 0 when unknown.
std::uint32_t PhysicalKeyFromScanCode(LPARAM lParam) noexcept;
// The scan code with 0xE000 added for extended keys.
std::uint32_t NativeScanCodeFromMessage(LPARAM lParam) noexcept;
// The text the key gives under the thread's key state and layout, without
// Control and Alt unless right Alt (AltGr) is down; empty for modifier
// keys, control characters and failures.
std::string KeyTextFromMessage(UINT virtualKey, LPARAM lParam);
// Whether a character typed with these modifiers is text: without Control
// exactly when Alt is up; with Control only for AltGr (Alt and right Alt).
bool IsTextModifierState(bool controlDown, bool altDown, bool rightAltDown) noexcept;

} // namespace Tovalin::Platform::Win32
