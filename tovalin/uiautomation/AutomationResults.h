#pragma once

#include "tovalin/platform/win32/compat/OleAuto.h"
#include "tovalin/platform/win32/compat/WinError.h"

namespace Tovalin::Platform::Win32 {

// The answer a UI Automation client gets for the exception in flight; call
// only inside a catch block. Nothing thrown by a peer crosses the COM boundary.
HRESULT AutomationResultOfCurrentException() noexcept;

// Stores the core's reserved "not supported" object in the VARIANT, with a
// reference the VARIANT owns; the core's failure is answered unchanged.
HRESULT SetNotSupported(VARIANT& value);

} // namespace Tovalin::Platform::Win32
