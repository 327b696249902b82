#pragma once

// The layer's test interface for window state, desktop windows and hot
// keys. Not part of Win32; Win32Compat::Testing::ResetState() restores every
// default.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <optional>
#include <vector>

namespace Win32Compat::Testing {

// Makes a window belong to another process (GetWindowThreadProcessId reports
// that id); the window itself stays in this one.
void SetWindowProcessId(HWND window, DWORD processId);

// The window GetShellWindow names (default none).
void SetShellWindow(HWND window);

// Hands the foreground to a window as the user would by clicking it,
// whatever process it belongs to and whatever the foreground rules say, with
// the activation messages to the calling thread's windows; null leaves no
// foreground window.
void SetForegroundWindowAsUser(HWND window);

// Cloaks or uncloaks a window as the shell does (DWM_CLOAKED_SHELL), for
// example while it sits on another virtual desktop.
void SetWindowCloakedByShell(HWND window, bool cloaked);

// The rectangle DWMWA_EXTENDED_FRAME_BOUNDS reports for a window; none
// reports the window rectangle again (the default).
void SetExtendedFrameBounds(HWND window, std::optional<RECT> bounds);

// The window's appearance attribute as last set with DwmSetWindowAttribute;
// none when it was never set.
std::optional<DWORD> GetDwmAttributeSet(HWND window, DWORD attribute);

// Another process holds this combination (MOD_* bits, MOD_NOREPEAT aside);
// RegisterHotKey of it then fails with ERROR_HOTKEY_ALREADY_REGISTERED, and
// the keys go to that process.
void HoldForeignHotKey(UINT modifiers, UINT virtualKey);
void ReleaseForeignHotKeys();

struct RegisteredHotKey {
    HWND window = nullptr;
    DWORD threadId = 0;
    int id = 0;
    UINT modifiers = 0; // as registered, MOD_NOREPEAT included
    UINT virtualKey = 0;
    bool foreign = false;
};

// Every hot key held now, oldest first.
std::vector<RegisteredHotKey> RegisteredHotKeys();

// Clears hot keys, the shell window and the foreground, and undoes thread
// input attachments.
void ResetWindowState();

} // namespace Win32Compat::Testing
