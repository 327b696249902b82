#pragma once

// System-wide hot keys. A hot key belongs to a window (WM_HOTKEY is posted
// to it) or, registered without one, to the calling thread (posted to its
// queue); a combination is held by one registration at a time, across
// processes. Window hot keys go with their window.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr UINT MOD_ALT = 0x0001;
inline constexpr UINT MOD_CONTROL = 0x0002;
inline constexpr UINT MOD_SHIFT = 0x0004;
inline constexpr UINT MOD_WIN = 0x0008;
inline constexpr UINT MOD_NOREPEAT = 0x4000;

// wParam: the hot key's id; lParam: the modifiers (MOD_*) in the low word,
// the virtual key in the high word.
inline constexpr UINT WM_HOTKEY = 0x0312;

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey);
BOOL UnregisterHotKey(HWND window, int id);
