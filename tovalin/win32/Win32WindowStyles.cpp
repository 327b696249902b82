/*
 * Derives a window's style bits from its flags and works out the frame and hit codes that go with
 * them. The two style functions compute only the bits covered by the derived masks, and the
 * combine helpers merge these into a window's current style. For client-drawn frames, the insets
 * leave the caption area to the client, and the hit tests translate points and chrome parts into
 * Windows' codes.
 */
#include "tovalin/win32/Win32WindowStyles.h"

namespace Tovalin::Platform::Win32 {

DWORD ComputeWindowStyle(const Win32WindowStyleFlags& flags) noexcept
{
    // Each bit set here must also be in Win32DerivedStyleMask, or CombineWindowStyle could not
    // clear it on a later restyle.
    DWORD style = 0;
    switch (flags.decorationMode) {
    case 0:
        style = WS_POPUP;
        break;
    case 1:
        style = WS_BORDER;
        break;
    case 2:
        // WS_CAPTION is WS_BORDER plus WS_DLGFRAME, so a client-drawn frame differs only by
        // lacking WS_DLGFRAME.
        style = flags.clientDrawn ? (WS_BORDER | WS_SYSMENU) : (WS_CAPTION | WS_SYSMENU);
        break;
    default:
        break;
    }
    if (flags.decorationMode != 0 && flags.canResize)
        style |= WS_THICKFRAME;
    if (flags.canMinimize)
        style |= WS_MINIMIZEBOX;
    // A window that cannot be resized gets no maximize box, even when canMaximize is set.
    if (flags.canMaximize && flags.canResize)
        style |= WS_MAXIMIZEBOX;
    return style;
}

DWORD ComputeExtendedStyle(const Win32WindowStyleFlags& flags) noexcept
{
    DWORD style = 0;
    if (flags.kind == 2 || flags.kind == 3) {
        style = WS_EX_TOOLWINDOW | (flags.showInTaskbar ? WS_EX_APPWINDOW : 0);
    } else if (flags.kind == 1) {
        style = flags.showInTaskbar ? WS_EX_APPWINDOW : 0;
        if (flags.UsesSystemFrame())
            style |= WS_EX_DLGMODALFRAME;
    } else if (flags.showInTaskbar) {
        style = WS_EX_APPWINDOW;
    }
    const DWORD notActivatable = flags.activatable ? 0 : WS_EX_NOACTIVATE;
    if (flags.gpu) {
        // Passthrough is tested first in both branches and forces WS_EX_NOACTIVATE whatever
        // activatable says. WS_EX_LAYERED with WS_EX_TRANSPARENT lets mouse input reach the
        // windows below.
        if (flags.inputPassthrough)
            return style | WS_EX_NOACTIVATE | WS_EX_NOREDIRECTIONBITMAP | WS_EX_LAYERED | WS_EX_TRANSPARENT;
        return style | WS_EX_NOREDIRECTIONBITMAP | notActivatable;
    }
    if (flags.inputPassthrough)
        return style | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT;
    // The transparency level matters only without gpu, as the branch above has already returned.
    if (flags.transparencyLevel != 0)
        return style | WS_EX_LAYERED | notActivatable;
    return style | notActivatable;
}

std::optional<Win32FrameInsets> ComputeClientFrameInsets(DWORD style, DWORD exStyle, UINT dpi, bool maximized)
{
    // A maximized captioned window keeps the sizing frame's insets, which
    // Windows places outside the monitor.
    if (maximized && (style & WS_CAPTION) == WS_CAPTION)
        style = (style & ~WS_DLGFRAME) | WS_BORDER | WS_THICKFRAME;
    RECT frame {};
    if (!AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi))
        return std::nullopt;
    // An empty rectangle grows by the frame alone, so left and top come out negative and are
    // negated: edges of -8, -31, 8, 8 give insets 8, 31, 8, 8.
    Win32FrameInsets insets { -frame.left, -frame.top, frame.right, frame.bottom };
    if (!maximized && (style & WS_BORDER) != 0) {
        RECT top {};
        // The top is measured again without caption and sizing frame, leaving only the thin
        // border's height. A maximized window skips this and keeps its full top inset.
        const DWORD thin = (style & ~(WS_DLGFRAME | WS_THICKFRAME)) | WS_BORDER;
        if (!AdjustWindowRectExForDpi(&top, thin, FALSE, exStyle, dpi))
            return std::nullopt;
        insets.top = -top.top;
    }
    return insets;
}

LRESULT ResizeBorderHitTest(const RECT& window, POINT point, int border) noexcept
{
    // The bands are half open like the rectangle: with edges 0 and 100 and a border of 8, they
    // cover 0 to 7 and 92 to 99.
    const bool onTop = window.top <= point.y && point.y < window.top + border;
    const bool onBottom = window.bottom - border <= point.y && point.y < window.bottom;
    const bool onLeft = window.left <= point.x && point.x < window.left + border;
    const bool onRight = window.right - border <= point.x && point.x < window.right;
    // Corners are decided before plain edges, or a corner point would resize in one direction
    // only. Where bands overlap in a tiny window, top and left win.
    if (onTop && onLeft)
        return HTTOPLEFT;
    if (onTop && onRight)
        return HTTOPRIGHT;
    if (onLeft)
        return onBottom ? HTBOTTOMLEFT : HTLEFT;
    if (onRight)
        return onBottom ? HTBOTTOMRIGHT : HTRIGHT;
    if (onTop)
        return HTTOP;
    if (onBottom)
        return HTBOTTOM;
    return HTNOWHERE;
}

LRESULT HitCodeFromChromeHitTest(WindowChromeHitTest hit) noexcept
{
    switch (hit) {
    case WindowChromeHitTest::Caption:
        return HTCAPTION;
    case WindowChromeHitTest::ResizeLeft:
        return HTLEFT;
    case WindowChromeHitTest::ResizeTop:
        return HTTOP;
    case WindowChromeHitTest::ResizeRight:
        return HTRIGHT;
    case WindowChromeHitTest::ResizeBottom:
        return HTBOTTOM;
    case WindowChromeHitTest::ResizeTopLeft:
        return HTTOPLEFT;
    case WindowChromeHitTest::ResizeTopRight:
        return HTTOPRIGHT;
    case WindowChromeHitTest::ResizeBottomLeft:
        return HTBOTTOMLEFT;
    case WindowChromeHitTest::ResizeBottomRight:
        return HTBOTTOMRIGHT;
    case WindowChromeHitTest::MinimizeButton:
        return HTMINBUTTON;
    case WindowChromeHitTest::MaximizeButton:
        return HTMAXBUTTON;
    case WindowChromeHitTest::CloseButton:
        return HTCLOSE;
    case WindowChromeHitTest::SystemMenu:
        return HTSYSMENU;
    default:
        return HTNOWHERE;
    }
}

} // namespace Tovalin::Platform::Win32
