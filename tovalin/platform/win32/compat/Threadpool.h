#pragma once

// Thread-pool timers. Callbacks run one at a time on the layer's timer
// thread, so they must not wait for one another.

#include "tovalin/platform/win32/compat/WinTypes.h"

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using PFILETIME = FILETIME*;

using PTP_TIMER = struct TP_TIMER*;
using PTP_CALLBACK_INSTANCE = struct TP_CALLBACK_INSTANCE*;
using PTP_CALLBACK_ENVIRON = struct TP_CALLBACK_ENVIRON_V3*;
using PTP_TIMER_CALLBACK = void (*)(PTP_CALLBACK_INSTANCE instance, PVOID context, PTP_TIMER timer);

PTP_TIMER CreateThreadpoolTimer(PTP_TIMER_CALLBACK callback, PVOID context, PTP_CALLBACK_ENVIRON environment);
// A negative due time is relative, in 100-nanosecond units; a positive one is
// an absolute FILETIME; null cancels. Only one-shot timers (period 0) exist here.
void SetThreadpoolTimer(PTP_TIMER timer, PFILETIME dueTime, DWORD periodMs, DWORD windowLengthMs);
// With cancelPending, a callback that has not started never will; either way
// returns once a running callback has finished.
void WaitForThreadpoolTimerCallbacks(PTP_TIMER timer, BOOL cancelPendingCallbacks);
void CloseThreadpoolTimer(PTP_TIMER timer);

// Registered waits: the layer's wait thread waits on the registered objects
// and calls each callback there, one at a time.
using WAITORTIMERCALLBACK = void (*)(PVOID context, BOOLEAN timedOut);

inline constexpr ULONG WT_EXECUTEDEFAULT = 0x00000000;
inline constexpr ULONG WT_EXECUTEINIOTHREAD = 0x00000001;
inline constexpr ULONG WT_EXECUTEINWAITTHREAD = 0x00000004;
inline constexpr ULONG WT_EXECUTEONLYONCE = 0x00000008;
inline constexpr ULONG WT_EXECUTELONGFUNCTION = 0x00000010;
inline constexpr ULONG WT_EXECUTEINPERSISTENTTHREAD = 0x00000080;
inline constexpr ULONG WT_TRANSFER_IMPERSONATION = 0x00000100;

// The callback gets timedOut TRUE when `milliseconds` passed first (never
// with INFINITE). Without WT_EXECUTEONLYONCE the wait goes on after each call.
BOOL RegisterWaitForSingleObject(
    HANDLE* newWaitObject, HANDLE object, WAITORTIMERCALLBACK callback, PVOID context, ULONG milliseconds, ULONG flags);
// completionEvent INVALID_HANDLE_VALUE: returns once a running callback has
// finished. Null: returns at once; FALSE with ERROR_IO_PENDING when a callback
// is still running. An event: set once no callback runs any more.
BOOL UnregisterWaitEx(HANDLE waitHandle, HANDLE completionEvent);
BOOL UnregisterWait(HANDLE waitHandle);
