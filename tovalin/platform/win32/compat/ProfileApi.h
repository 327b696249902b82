#pragma once

// The performance counter: a monotonic clock of 10 MHz, as on most
// Windows machines.

#include "tovalin/platform/win32/compat/WinTypes.h"

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    std::int64_t QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
