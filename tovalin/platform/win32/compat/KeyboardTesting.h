#pragma once

// The layer's test interface for the keyboard beyond HooksTesting.h: keys
// with their scan codes, and looking at the system caret. Not part of Win32;
// Win32Compat::Testing::ResetState() restores the defaults (the US layout on
// every thread, no dead key waiting, no caret).

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Win32Compat::Testing {

// A key as a keyboard sends it: virtual key, set-1 scan code and the
// extended flag (right Control and Alt, the keypad Enter and Divide, the
// arrow and editing keys). A scan code of 0 takes the active layout's.
// Answers whether the key got past the low-level hooks.
bool InjectKeyWithScanCode(UINT virtualKey, UINT scanCode, bool extended, bool down);

// Down then up of a virtual key with the active layout's scan code.
bool InjectKeyPress(UINT virtualKey);

struct CaretState {
    HWND owner = nullptr; // null: the thread has no caret
    POINT position {};
    SIZE size {};
    int showCount = 0; // ShowCaret minus HideCaret; shown while above 0
};

// The caret of the calling thread.
CaretState GetThreadCaret();

// Part of ResetState().
void ResetKeyboard();

} // namespace Win32Compat::Testing
