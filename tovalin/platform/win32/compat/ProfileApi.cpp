#include "tovalin/platform/win32/compat/ProfileApi.h"

#include "tovalin/platform/win32/compat/PaintState.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <ctime>

namespace Win32Compat::Internal {

std::int64_t PerformanceCounterNow()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * PerformanceFrequency + now.tv_nsec / 100;
}

} // namespace Win32Compat::Internal

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (count == nullptr)
        return FailWithLastError(ERROR_NOACCESS);
    count->QuadPart = Win32Compat::Internal::PerformanceCounterNow();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (frequency == nullptr)
        return FailWithLastError(ERROR_NOACCESS);
    frequency->QuadPart = Win32Compat::Internal::PerformanceFrequency;
    return TRUE;
}
