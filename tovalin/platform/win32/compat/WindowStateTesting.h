#pragma once

// The layer's test interface for window state and desktop windows. Not part
// of Win32; Win32Compat::Testing::ResetState() restores every default.

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Win32Compat::Testing {

// Makes a window belong to another process (GetWindowThreadProcessId reports
// that id); the window itself stays in this one.
void SetWindowProcessId(HWND window, DWORD processId);

} // namespace Win32Compat::Testing
