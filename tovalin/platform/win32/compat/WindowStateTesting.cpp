#include "tovalin/platform/win32/compat/WindowStateTesting.h"

#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <mutex>

namespace Win32Compat::Testing {

void SetWindowProcessId(HWND window, DWORD processId)
{
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    if (Internal::Window* found = Internal::FindWindowLocked(manager, window))
        found->processId = processId;
}

} // namespace Win32Compat::Testing
