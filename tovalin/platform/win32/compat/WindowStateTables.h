#pragma once

// Window state kept beside the window table: the foreground window, each
// input group's active and focus window, thread input attachments and the
// shell window. Guarded by the window manager's lock.

#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Win32Compat::Internal {

struct ThreadInputState {
    HWND active = nullptr;
    HWND focus = nullptr;
};

struct WindowStateTables {
    HWND foreground = nullptr;
    // The process that received the last input event (a key, a click, a hot
    // key, or the user's activation of one of its windows): it may take the
    // foreground from another process. 0 while unknown.
    DWORD lastInputProcess = 0;
    HWND shell = nullptr;
    // Keyed by the smallest thread id of each group of attached threads.
    std::unordered_map<DWORD, ThreadInputState> inputs;
    std::vector<std::pair<DWORD, DWORD>> attachments;
};

WindowStateTables& StateTablesLocked();

// The focus window of a thread's input group (keyboard input goes there).
HWND FocusOfThreadLocked(DWORD thread);

// The top-level window a window belongs to (itself when it is one).
Window* RootWindowLocked(WindowManager& manager, Window* window);

// Moves a top-level window to the top of its band.
void RaiseWindowLocked(WindowManager& manager, Window& window);

// Whether this process may take the foreground now: no other process has
// it, or this one received the last input event.
bool MayTakeForegroundLocked(WindowManager& manager);

// Input went to a window: its process becomes the one that received the
// last input event.
void NoteInputReceiverLocked(WindowManager& manager, HWND window);

// The user pressed on another program's window, seen only from the desktop:
// no process of ours received that input. Takes the window manager's lock.
void NoteInputElsewhere();

// The user (or the desktop for them) turned to a window: its process
// received the last input. Not for activations the system makes itself, such
// as a hidden window handing the foreground on.
void NoteUserActivationLocked(Window& window);

// Makes a top-level window the active window of its thread's input group;
// the foreground follows when `foreground` is set. Answers the window that
// was foreground before (for the WinEvent), or null when it did not change.
struct ActivationChange {
    bool foregroundChanged = false;
    HWND foreground = nullptr;
};
ActivationChange ActivateLocked(WindowManager& manager, Window& window, bool foreground);

// Leaves no window active or foreground where `window` was; the next
// eligible window below it takes the foreground when it had it.
ActivationChange DeactivateLocked(WindowManager& manager, HWND window);

// Raises EVENT_SYSTEM_FOREGROUND when the change moved the foreground; no lock held.
void AnnounceActivation(const ActivationChange& change);

// WindowFromPoint as if the `passed` windows were not there: where a window
// that answered HTTRANSPARENT lets the pointer through. No lock held.
HWND WindowFromPointPassing(POINT point, std::span<const HWND> passed);

// Forgets every hot key, foreign ones included.
void ClearHotKeys();

} // namespace Win32Compat::Internal
