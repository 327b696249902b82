#pragma once

// The layer's test interface for painting, presentation and frame pacing:
// the compositor's clock, and failures of calls a window backend makes.
// Not part of Win32.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstdint>

namespace Win32Compat::Testing {

// The virtual vertical blank: `rateHz` refreshes a second (default 60),
// blanks at phase + k x period on the performance counter (phase in
// nanoseconds, default 0). `enabled` false turns the clock off:
// DwmIsCompositionEnabled reports FALSE and the timing calls fail with
// DWM_E_COMPOSITIONDISABLED.
void SetDwmClock(double rateHz, std::int64_t phaseNanoseconds, bool enabled);

// The next `count` calls of GetDC for a window return null
// (ERROR_DC_NOT_FOUND).
void FailNextGetDc(int count);
// While true, SetTimer fails with ERROR_NOT_ENOUGH_MEMORY.
void SetTimerFails(bool fails);
// While true, PostMessageW fails with ERROR_NOT_ENOUGH_QUOTA.
void SetPostMessageFails(bool fails);

// How often GetDC(window) and StretchDIBits into a window's DC were called.
struct PresentationCounts {
    std::uint64_t getDcCalls = 0;
    std::uint64_t stretchDIBitsToWindows = 0;
    std::uint64_t paintMessages = 0;
};
PresentationCounts ReadPresentationCounts();

void ResetPaintState();

} // namespace Win32Compat::Testing
