#pragma once

// How hardware mouse input reaches windows once it got past the low-level
// hooks: to the capture window, else to the window under the cursor, after
// asking it where the point is (WM_NCHITTEST), whether the click activates it
// (WM_MOUSEACTIVATE) and which cursor to show (WM_SETCURSOR).

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Win32Compat::Internal {

// A move (the cursor is already at `point`), a button or a wheel message as
// the hooks saw it; for X buttons and wheels `mouseData` carries the button
// or the delta in its high word.
void DeliverMouseInput(UINT message, POINT point, DWORD mouseData, DWORD time);

// Capture, tracking and double-click state back to none.
void ResetMouseInput();

} // namespace Win32Compat::Internal
