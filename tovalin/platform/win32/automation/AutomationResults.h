#pragma once

#include "tovalin/platform/win32/compat/WinError.h"

namespace Tovalin::Platform::Win32 {

// The answer a UI Automation client gets for the exception in flight; call
// only inside a catch block. Nothing thrown by a peer crosses the COM boundary.
HRESULT AutomationResultOfCurrentException() noexcept;

} // namespace Tovalin::Platform::Win32
