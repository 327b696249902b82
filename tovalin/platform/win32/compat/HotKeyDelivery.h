#pragma once

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Win32Compat::Internal {

// Offers a key going down to the registered hot keys. `modifiers` holds the
// MOD_ALT, MOD_CONTROL, MOD_SHIFT and MOD_WIN bits of the keys held at that
// moment. True when a hot key matched and its WM_HOTKEY was posted: the key
// then goes no further.
bool DeliverHotKey(UINT virtualKey, UINT modifiers);

} // namespace Win32Compat::Internal
