#pragma once

// What the placement code shares with the rest of the window manager.

#include "tovalin/platform/win32/compat/WinUserPlacement.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

namespace Win32Compat::Internal {

// The calling thread's view of activation, taken under the lock before and
// after a change, so that the messages of the change can be sent once the
// lock is released.
struct ActivationSnapshot {
    DWORD thread = 0;
    HWND foreground = nullptr;
    DWORD foregroundThread = 0;
    HWND active = nullptr;
    HWND focus = nullptr;
};
ActivationSnapshot TakeActivationSnapshotLocked(WindowManager& manager);

// Sends WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS and
// WM_SETFOCUS for the change between two snapshots, to the windows of the
// calling thread; no lock held.
void SendActivationMessages(const ActivationSnapshot& before, const ActivationSnapshot& after, bool clickActive = false);

// Creation: the window's client rectangle, its restore rectangle and DPI;
// sends WM_GETMINMAXINFO before WM_NCCREATE (may change the size).
void SendCreationMinMaxInfo(HWND window);
void SendCreationNcCalcSize(HWND window);
// Shows a window created with WS_VISIBLE the way ShowWindow would.
void ShowCreatedWindow(HWND window, DWORD style);

// Windows' own MINMAXINFO for a window of that style and rectangle, before
// the window adjusts it: maximized over the work area of the nearest monitor
// with the border outside, positions relative to the monitor's top-left.
MINMAXINFO DefaultMinMaxInfo(HWND window, DWORD style, const RECT& rect);

// Why a window's DPI may have changed.
enum class DpiChangeCause {
    // It moved onto a monitor of another DPI: it hears at once, with its
    // rectangle scaled.
    Moved,
    // Its monitor's DPI changed: the rectangle is kept on the monitor, and a
    // bounded send goes on without a window whose thread does not answer in
    // time, which hears of it once it looks.
    DisplayChanged,
};
// Sends WM_DPICHANGED to a top-level window whose monitor's DPI is no longer
// the one it was told of. Never while the window is handling one: a window
// its handler moved onto a monitor of yet another DPI hears of that one once
// the handler returns, with a rectangle kept on that monitor.
void AnnounceWindowDpi(HWND window, DpiChangeCause cause);
// The rectangle WM_DPICHANGED suggests for a window at `rect` whose
// monitor `monitor` went from `oldDpi` to `newDpi`: scaled, but kept on the
// monitor; a window covering its monitor keeps covering it.
RECT SuggestedDpiRect(const RECT& rect, UINT newDpi, UINT oldDpi, const RECT& monitor);

// The screen position of a child's parent's client origin ((0, 0) for a
// top-level window).
POINT ParentClientOriginLocked(WindowManager& manager, const Window& window);

} // namespace Win32Compat::Internal
