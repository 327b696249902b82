#pragma once

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Win32Compat::Internal {

// Raises a WinEvent as the system would: every out-of-context hook whose
// event range, process and thread filters match gets it through its own
// thread's message loop. Callable from any thread, with no lock of the
// window manager held.
void RaiseWinEvent(DWORD event, HWND window, LONG objectId, LONG childId);

} // namespace Win32Compat::Internal
