#pragma once

// Conversions between the framework's device-independent pixels on named
// displays and the physical pixels of a per-monitor DPI aware process.

#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/platform/DpiScale.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Size.h"

#include <optional>
#include <string>

namespace Tovalin::Platform::Win32 {

// The window's DPI: GetDpiForWindow when user32 has it and it answers, else
// the effective DPI of the nearest monitor, else the system DPI (also for a
// null window).
UINT GetWindowDpi(HWND hwnd);

// A system metric at a DPI (0: the system DPI).
int GetSystemMetricForDpi(int index, UINT dpi);

// The window rectangle that holds `rect` as its client area at a DPI (0: the
// system DPI); false when the adjustment fails or the rectangle is null.
bool AdjustWindowRectForDpi(RECT* rect, DWORD style, bool hasMenu, DWORD extendedStyle, UINT dpi);

struct OuterSize {
    int width = 1;
    int height = 1;
};
// The outer pixel size of a window whose client area is `size` at `scale`.
OuterSize OuterSizeForClientSize(Size size, DpiScale scale, DWORD style, DWORD extendedStyle);

// Client points between device-independent pixels and pixels at the window's scale.
POINT ClientDipToPixels(HWND hwnd, Point point);
Point ClientPixelsToDip(HWND hwnd, POINT point);

// Rounds halves away from zero.
double RoundHalfAwayFromZero(double value);

struct ScreenPointResult {
    bool found = false;
    int x = 0;
    int y = 0;
};
// The screen pixel of a display position; not found when its display is not
// active or cannot be read. With no monitor at all, any display position is
// taken on the screen's bounds at the system DPI.
ScreenPointResult DisplayPointToScreen(const ScreenPoint& position);

// True when the system lists no monitor (every output is off).
bool NoMonitorIsActive();
// A display position on the screen's bounds at the system DPI, for when no
// monitor is active.
ScreenPointResult ScreenBoundsPointToScreen(const ScreenPoint& position);

// The display position of a screen pixel on the monitor that holds it, else
// on `fallback`; the empty position when neither can be read.
ScreenPoint ScreenPointToDisplayPosition(POINT point, HMONITOR fallback);

// The monitor whose device name is the display id, or null.
HMONITOR FindDisplayMonitor(const std::string& displayId);

} // namespace Tovalin::Platform::Win32
