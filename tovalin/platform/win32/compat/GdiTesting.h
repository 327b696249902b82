#pragma once

// The layer's test interface for GDI: what windows presented, the composed
// desktop, the cursor shown and injected GDI failures. Not part of Win32.

#include "tovalin/platform/win32/compat/WinUserIcons.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Win32Compat::Testing {

// Top-down rows of 4-byte B, G, R, A pixels, no padding.
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

// What the window last presented, at the size of its rectangle; none for
// an unknown window or one that never presented.
std::optional<PixelImage> ReadWindowPixels(HWND window);
// Presents pixels as the window (its rectangle's size; false when the image
// does not match it or the window is unknown).
bool SetWindowPixels(HWND window, const PixelImage& image);
// The desktop in screen coordinates as the screen DC reads it.
PixelImage ReadDesktopPixels(RECT area);
// The desktop's colour where no window is (B, G, R, A bytes as a little-endian
// value; default 0xFFA56E3A, a blue).
void SetDesktopBackground(std::uint32_t bgra);

// Whether the cursor is shown (default true); SetCursor picks its shape.
void SetCursorShowing(bool showing);

struct IconImage {
    bool isIcon = true;
    DWORD hotspotX = 0;
    DWORD hotspotY = 0;
    // The colour bitmap's pixels, alpha included.
    PixelImage color;
};
std::optional<IconImage> ReadIconImage(HICON icon);

// GDI objects (bitmaps), icons and device contexts alive now, for finding leaks.
struct GdiObjectCounts {
    std::size_t bitmaps = 0;
    std::size_t icons = 0;
    std::size_t deviceContexts = 0;
};
GdiObjectCounts CountGdiObjects();

// Makes a GDI call fail ("CreateCompatibleDC", "CreateDIBSection",
// "SelectObject", "BitBlt", "PrintWindow", "GdiFlush", "CreateIconIndirect",
// "GetIconInfo", "DrawIconEx", "GetWindowDisplayAffinity",
// "SetWindowDisplayAffinity") while true.
void SetGdiCallFails(std::string_view name, bool fails);

// Makes SetWindowDisplayAffinity fail for this window alone while true, as
// Windows refuses it for a window it cannot compose.
void SetDisplayAffinityRefused(HWND window, bool refused);

// Makes calls of CreateCompatibleDC wait while held, so that a test can
// keep a worker busy inside GDI; CountWaitingGdiCalls tells how many wait.
void SetGdiCallHeld(std::string_view name, bool held);
std::size_t CountWaitingGdiCalls();

void ResetGdiState();

} // namespace Win32Compat::Testing
