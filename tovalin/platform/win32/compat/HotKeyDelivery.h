#pragma once

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Win32Compat::Internal {

// Offers a key going down to the registered hot keys. `modifiers` holds the
// MOD_ALT, MOD_CONTROL, MOD_SHIFT and MOD_WIN bits of the keys held at that
// moment; `repeat` whether the key was already down (auto-repeat), which a
// MOD_NOREPEAT hot key takes without a second WM_HOTKEY. True when a hot key
// matched: the key then goes no further.
bool DeliverHotKey(UINT virtualKey, UINT modifiers, bool repeat = false);

} // namespace Win32Compat::Internal
