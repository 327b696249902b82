#pragma once

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Win32Compat::Internal {

// Areas of the layer that keep something per window (hot keys, clipboard
// ownership, presented pixels, WinEvent watchers) learn here that a window
// went. Observers run on the destroying thread after WM_NCDESTROY, once the
// handle has left the window table, with no lock of the window manager held;
// windows left when their thread ends are reported on that thread as it ends.
using WindowDestroyedObserver = void (*)(HWND window, DWORD threadId);

// Adding the same observer again does nothing.
void AddWindowDestroyedObserver(WindowDestroyedObserver observer);

void NotifyWindowDestroyed(HWND window, DWORD threadId);

} // namespace Win32Compat::Internal
