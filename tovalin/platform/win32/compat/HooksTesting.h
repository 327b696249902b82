#pragma once

// The layer's test interface for input: the mouse and keyboard as hardware
// drives them, through the low-level hooks and on into the key state and the
// cursor position, and desktop switches. Not part of Win32;
// Win32Compat::Testing::ResetState() restores the defaults.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <optional>

namespace Win32Compat::Testing {

// Each call waits for the WH_MOUSE_LL or WH_KEYBOARD_LL hooks as Windows'
// input does, and answers whether the event got past them (false when a hook
// swallowed it). Hardware input carries no injected flag.

// A move to screen pixel (x, y); once past the hooks the cursor is there.
bool InjectMouseMove(LONG x, LONG y);
// A button or wheel message (WM_LBUTTONDOWN ... WM_XBUTTONUP, WM_MOUSEWHEEL,
// WM_MOUSEHWHEEL) at the cursor; for X buttons the high word of mouseData is
// XBUTTON1 or XBUTTON2, for wheels the signed delta.
bool InjectMouseButton(UINT message, DWORD mouseData = 0);
// A key going down or up. Past the hooks, a key down may fire a registered
// hot key; otherwise the key reaches the keyboard focus of the foreground
// window's thread as WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP
// while Alt is down), with the virtual key as given and no scan code
// (KeyboardTesting.h sends keys as a keyboard does).
bool InjectKey(UINT virtualKey, bool down);

// The time (GetTickCount milliseconds) that hook records carry; none follows
// GetTickCount (the default).
void SetInputClock(std::optional<DWORD> milliseconds);

// Switches the input desktop, as a secure desktop (the sign-in screen, an
// elevation prompt) coming or going does: raises EVENT_SYSTEM_DESKTOPSWITCH
// (no window, OBJID_WINDOW, CHILDID_SELF).
void SwitchDesktop();

// Releases every key and button and restores the input clock. Part of ResetState().
void ResetInput();

} // namespace Win32Compat::Testing
