#include "tovalin/platform/win32/compat/KernelWait.h"

#include "tovalin/platform/win32/compat/WinError.h"

#include <cerrno>
#include <poll.h>

namespace Win32Compat::Internal {

DWORD WaitForAnyHandleOrDescriptor(DWORD count, const HANDLE* handles, int descriptor, DWORD timeoutMs)
{
    // Kernel objects are not waitable yet: only the descriptor is.
    if (count != 0 || handles != nullptr || descriptor < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    pollfd entry { descriptor, POLLIN, 0 };
    const int timeout = timeoutMs == INFINITE ? -1 : static_cast<int>(timeoutMs > 0x7FFFFFFF ? 0x7FFFFFFF : timeoutMs);
    for (;;) {
        const int ready = poll(&entry, 1, timeout);
        if (ready > 0)
            return WAIT_OBJECT_0;
        if (ready == 0)
            return WAIT_TIMEOUT;
        if (errno != EINTR) {
            SetLastError(ErrorFromErrno(errno));
            return WAIT_FAILED;
        }
    }
}

} // namespace Win32Compat::Internal
