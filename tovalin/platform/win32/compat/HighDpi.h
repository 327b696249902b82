#pragma once

// DPI awareness of the process and the DPI of monitors, windows and the
// system. user32's entry points of this family are also reachable through
// GetProcAddress(GetModuleHandleW(u"user32.dll"), name).

#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

using DPI_AWARENESS_CONTEXT = struct DPI_AWARENESS_CONTEXT__*;

inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_UNAWARE
    = reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<LONG_PTR>(-1));
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_SYSTEM_AWARE
    = reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<LONG_PTR>(-2));
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE
    = reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<LONG_PTR>(-3));
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    = reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<LONG_PTR>(-4));
inline const DPI_AWARENESS_CONTEXT DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED
    = reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<LONG_PTR>(-5));

enum PROCESS_DPI_AWARENESS {
    PROCESS_DPI_UNAWARE = 0,
    PROCESS_SYSTEM_DPI_AWARE = 1,
    PROCESS_PER_MONITOR_DPI_AWARE = 2,
};

enum MONITOR_DPI_TYPE {
    MDT_EFFECTIVE_DPI = 0,
    MDT_ANGULAR_DPI = 1,
    MDT_RAW_DPI = 2,
    MDT_DEFAULT = MDT_EFFECTIVE_DPI,
};

inline constexpr UINT USER_DEFAULT_SCREEN_DPI = 96;

// The process's awareness can be set once: a second call fails with
// ERROR_ACCESS_DENIED (E_ACCESSDENIED for SetProcessDpiAwareness), whichever
// of the two set it first.
BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT value);
HRESULT SetProcessDpiAwareness(PROCESS_DPI_AWARENESS value);
// Only the calling process (null or GetCurrentProcess()) is known.
HRESULT GetProcessDpiAwareness(HANDLE process, PROCESS_DPI_AWARENESS* value);

// 96 for a process that is not DPI aware, the system DPI for a system-aware
// one, the monitor's own DPI for a per-monitor aware one.
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE dpiType, UINT* dpiX, UINT* dpiY);
// The primary monitor's DPI, or 96 when the process is not DPI aware.
UINT GetDpiForSystem();
// The DPI of the monitor nearest the window when the process is per-monitor
// aware, else as GetDpiForSystem; 0 for an invalid window.
UINT GetDpiForWindow(HWND window);
int GetSystemMetricsForDpi(int index, UINT dpi);
BOOL AdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);

// The five entry points as GetProcAddress hands them out.
using SetProcessDpiAwarenessContextFunction = BOOL (*)(DPI_AWARENESS_CONTEXT value);
using GetDpiForWindowFunction = UINT (*)(HWND window);
using GetDpiForSystemFunction = UINT (*)();
using GetSystemMetricsForDpiFunction = int (*)(int index, UINT dpi);
using AdjustWindowRectExForDpiFunction = BOOL (*)(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);
