#pragma once

// Waitable timers: kernel objects that become signalled when their due time
// passes. A synchronization timer (not manual reset) releases one waiter and
// resets; a notification timer stays signalled until it is set again.

#include "tovalin/platform/win32/compat/KernelObjects.h"
#include "tovalin/platform/win32/compat/ProfileApi.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr DWORD CREATE_WAITABLE_TIMER_MANUAL_RESET = 0x00000001;
inline constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;

inline constexpr DWORD TIMER_QUERY_STATE = 0x0001;
inline constexpr DWORD TIMER_MODIFY_STATE = 0x0002;
inline constexpr DWORD TIMER_ALL_ACCESS = 0x1F0003;

using PTIMERAPCROUTINE = void (*)(LPVOID argument, DWORD timerLowValue, DWORD timerHighValue);

// Unnamed timers only: a name gives ERROR_INVALID_PARAMETER.
HANDLE CreateWaitableTimerW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCWSTR name);
HANDLE CreateWaitableTimerExW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name, DWORD flags, DWORD desiredAccess);
// A negative due time is relative, in 100-nanosecond units; a positive one
// is an absolute FILETIME. Setting makes the timer unsignalled. Completion
// routines are not offered (ERROR_NOT_SUPPORTED).
BOOL SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG periodMs, PTIMERAPCROUTINE completionRoutine,
    LPVOID argument, BOOL resume);
// Stops the timer; its signalled state stays as it is.
BOOL CancelWaitableTimer(HANDLE timer);
