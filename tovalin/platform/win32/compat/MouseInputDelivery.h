#pragma once

// How hardware mouse input reaches windows once it got past the low-level
// hooks: to the capture window, else to the window under the cursor, after
// asking it where the point is (WM_NCHITTEST), whether the click activates it
// (WM_MOUSEACTIVATE) and which cursor to show (WM_SETCURSOR).

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <optional>

namespace Win32Compat::Internal {

// A move (the cursor is already at `point`), a button or a wheel message as
// the hooks saw it; for X buttons and wheels `mouseData` carries the button
// or the delta in its high word.
void DeliverMouseInput(UINT message, POINT point, DWORD mouseData, DWORD time);

// Where the left button last went down, in screen coordinates; none when
// the last press was of another button or there was none.
std::optional<POINT> LastLeftButtonPress();

// Capture, tracking and double-click state back to none.
void ResetMouseInput();

// Mouse input from a real desktop's pointer over one of the layer's windows,
// as hardware drives it: through the low-level hooks, then the cursor, the
// button state and delivery. For wheels and X buttons the high word of
// `mouseData` carries the delta or the button. False when a hook swallowed it.
bool InjectDesktopMouseEvent(UINT message, POINT point, DWORD mouseData);

// Pointer activity elsewhere on a real desktop, over no window of the layer:
// the low-level hooks see it and the button state follows, but no window of
// the layer gets it.
void ObserveDesktopMouseEvent(UINT message, POINT point, DWORD mouseData);

// The real desktop's pointer left the layer's windows: leave tracking ends
// as if the cursor were over no window.
void MouseLeftDesktopWindows(POINT point);

} // namespace Win32Compat::Internal
