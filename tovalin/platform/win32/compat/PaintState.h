#pragma once

// Painting's and presentation's shared state: the compositor's clock, the
// failures tests inject into calls a window backend makes, and the desktop
// picture written for TOVALIN_COMPAT_SCREENSHOT. Internal to the layer.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstdint>

namespace Win32Compat::Internal {

// Counted for the test interface.
void CountPaint();
void CountGetDc();
void CountWindowPresent();

// True when a test asked this call to fail.
bool TakeGetDcFailure();
bool SetTimerFailsNow();
bool PostMessageFailsNow();

// The performance counter's frequency and value (100-nanosecond ticks of
// the steady clock).
inline constexpr std::int64_t PerformanceFrequency = 10'000'000;
std::int64_t PerformanceCounterNow();

struct CompositorClock {
    bool enabled = true;
    // Counter ticks between blanks, and where one blank fell.
    std::int64_t period = 0;
    std::int64_t phase = 0;
    double rateHz = 60.0;
};
CompositorClock ReadCompositorClock();

// A window presented new pixels: the desktop picture is due.
void NoteDesktopPresented();
// A window changed how it shows on the desktop (shown, hidden, moved,
// raised, cloaked, its layered alpha or styles) without presenting: once a
// first present has started the pictures, one is due again.
void NoteDesktopWindowChanged();

} // namespace Win32Compat::Internal
