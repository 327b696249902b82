#pragma once

#include "tovalin/platform/WindowChromeHitTest.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <cstdint>
#include <optional>

namespace Tovalin::Platform::Win32 {

// What a window's styles are made from: its flags, its decoration and, for
// the layered styles, its presentation and actual transparency level.
struct Win32WindowStyleFlags {
    bool canResize = true;
    bool canMinimize = true;
    bool canMaximize = true;
    bool showInTaskbar = true;
    bool inputPassthrough = false;
    bool activatable = true;
    // 0 ordinary, 1 dialog frame, 2 tool window, 3 popup.
    std::uint8_t kind = 0;
    // 0 no frame, 1 thin border, 2 full frame.
    std::int32_t decorationMode = 2;
    // The application draws caption and buttons.
    bool clientDrawn = false;
    bool gpu = false;
    std::int32_t transparencyLevel = 0;

    // Full frame that Windows draws; every other combination is client-drawn.
    bool UsesSystemFrame() const noexcept { return decorationMode == 2 && !clientDrawn; }
};

// The bits ComputeWindowStyle decides; a restyle keeps every other bit.
inline constexpr DWORD Win32DerivedStyleMask = 0x80CF0000;
// The bits ComputeExtendedStyle decides.
inline constexpr DWORD Win32DerivedExtendedStyleMask = 0x082C00A1;

DWORD ComputeWindowStyle(const Win32WindowStyleFlags& flags) noexcept;
DWORD ComputeExtendedStyle(const Win32WindowStyleFlags& flags) noexcept;
inline DWORD CombineWindowStyle(DWORD current, DWORD computed) noexcept
{
    return (current & ~Win32DerivedStyleMask) | computed;
}
inline DWORD CombineExtendedStyle(DWORD current, DWORD computed) noexcept
{
    return (current & ~Win32DerivedExtendedStyleMask) | computed;
}

struct Win32FrameInsets {
    LONG left = 0;
    LONG top = 0;
    LONG right = 0;
    LONG bottom = 0;
};

// The frame a client-drawn window keeps around its client area: only a thin
// border at the top (the caption and the top resize band belong to the
// client area). None when Windows cannot compute it.
std::optional<Win32FrameInsets> ComputeClientFrameInsets(DWORD style, DWORD exStyle, UINT dpi, bool maximized);

// The resize band of a client-drawn frame: the hit code for a screen point
// within `border` pixels of the window rectangle's edges, else HTNOWHERE.
LRESULT ResizeBorderHitTest(const RECT& window, POINT point, int border) noexcept;

// Windows' hit code for the framework's answer; HTNOWHERE for Client and for
// values it does not know.
LRESULT HitCodeFromChromeHitTest(WindowChromeHitTest hit) noexcept;

} // namespace Tovalin::Platform::Win32
