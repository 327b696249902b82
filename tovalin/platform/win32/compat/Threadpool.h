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
