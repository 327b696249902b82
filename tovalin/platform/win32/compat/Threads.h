#pragma once

// Thread identity and yielding.

#include "tovalin/platform/win32/compat/WinTypes.h"

// The kernel's 32-bit id of the calling thread (gettid), unique among live threads.
DWORD GetCurrentThreadId();

// Gives up the rest of the time slice (sched_yield). Linux does not say
// whether another thread ran, so success is reported as TRUE.
BOOL SwitchToThread();
// Suspends the calling thread; 0 gives up the rest of its time slice.
void Sleep(DWORD milliseconds);
