#pragma once

#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Tovalin::Platform::Win32 {

// The per-monitor DPI functions of user32 that older systems lack, so they
// are looked up by name rather than linked. Each entry is null when missing.
struct Win32DpiFunctions {
    using SetProcessDpiAwarenessContextFunction = ::SetProcessDpiAwarenessContextFunction;
    using GetDpiForWindowFunction = ::GetDpiForWindowFunction;
    using GetDpiForSystemFunction = ::GetDpiForSystemFunction;
    using GetSystemMetricsForDpiFunction = ::GetSystemMetricsForDpiFunction;
    using AdjustWindowRectExForDpiFunction = ::AdjustWindowRectExForDpiFunction;

    SetProcessDpiAwarenessContextFunction setProcessDpiAwarenessContext = nullptr;
    GetDpiForWindowFunction getDpiForWindow = nullptr;
    GetDpiForSystemFunction getDpiForSystem = nullptr;
    GetSystemMetricsForDpiFunction getSystemMetricsForDpi = nullptr;
    AdjustWindowRectExForDpiFunction adjustWindowRectExForDpi = nullptr;
};

// Looked up once per process in the already loaded user32; all null when
// user32 is not loaded.
const Win32DpiFunctions& GetDpiFunctions();

// GetDpiForSystem when it exists and answers, else the screen's LOGPIXELSX
// read once (96 when the screen DC cannot be had or reports less than 1).
UINT GetSystemDpi();

// Per-monitor awareness, version 2 when offered; a process whose awareness
// was already set (by its manifest, say) keeps it.
void MakeProcessPerMonitorDpiAware();

} // namespace Tovalin::Platform::Win32
