#include "tovalin/win32/Win32EventLoopWakeState.h"

#include "tovalin/platform/win32/compat/Windows.h"

namespace Tovalin::Platform::Win32 {

void Win32EventLoopWakeState::Wake()
{
    const std::lock_guard guard(lock);
    if (wakeWindow == nullptr || wakePosted)
        return;
    wakePosted = true;
    if (PostMessageW(wakeWindow, DispatcherWakeMessage, 0, 0))
        return;
    // A full or vanished queue: let the next wake try again. Nobody waits for
    // the error, so it is read and dropped.
    wakePosted = false;
    static_cast<void>(GetLastError());
}

} // namespace Tovalin::Platform::Win32
