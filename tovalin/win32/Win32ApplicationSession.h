#pragma once

// The Win32 side of the single-instance contract: the first launch of an
// application in a user's session becomes its primary and serves a named
// pipe; later launches hand their arguments to it through that pipe.

#include "tovalin/platform/IPlatformApplicationSession.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <functional>

namespace Tovalin::Platform::Win32 {

// Decides whether this process becomes the primary or forwards its launch
// arguments to the running one. UI thread only. `wakeWindow` is the
// backend's dispatcher wake window; a primary installs `activationHandler`
// and `wakeHandle` (the pipe's event) in the backend's wake state and its
// session removes them again when it is destroyed.
PlatformApplicationSessionResult CreateWin32ApplicationSession(PlatformApplicationSessionOptions options,
    HWND wakeWindow, std::function<void()>& activationHandler, HANDLE& wakeHandle);

namespace Internal {

// How long a second launch waits for the primary to become ready and for
// its pipe to be free (10 s each by default), and how long the primary waits
// for a connected client's message (1 s). Process-wide; tests change them.
struct ApplicationSessionWaits {
    DWORD readyMs = 10000;
    DWORD pipeMs = 10000;
    DWORD clientMs = 1000;
};
void SetApplicationSessionWaits(ApplicationSessionWaits waits);

} // namespace Internal

} // namespace Tovalin::Platform::Win32
