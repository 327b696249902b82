#pragma once

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Tovalin::Platform::Win32 {

struct Win32EventLoopWakeState;

// Creates the message-only window through which any thread wakes the UI
// thread's event loop; the window keeps a pointer to `wakeState`, which must
// outlive it. The window class is registered once per process. Throws
// std::runtime_error when the class cannot be registered or the window made.
HWND CreateDispatcherWakeWindow(Win32EventLoopWakeState& wakeState);

} // namespace Tovalin::Platform::Win32
