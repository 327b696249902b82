/*
 * Keeps device contexts as entries in the shared GDI state: the handle a caller gets is only a
 * number that keys such an entry, and later calls look it up again under the state's mutex. GetDC
 * and GetWindowDC add an entry, ReleaseDC takes it out, and GetDeviceCaps asks merely that it
 * exists. The same state holds the surfaces PrintWindow copies from and the display affinities set
 * and read back per window. Where a window handle is checked, that happens before the mutex is
 * taken.
 */
#include "tovalin/platform/win32/compat/DeviceContext.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/PaintState.h"
#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// A null window means the screen whatever clientArea says, so GetWindowDC(nullptr) yields the same
// kind of DC as GetDC(nullptr).
HDC HandOutDc(HWND window, bool clientArea)
{
    namespace Internal = Win32Compat::Internal;
    if (window != nullptr && !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // Only GetDC on a window is counted and can be made to fail here; screen DCs and GetWindowDC
    // pass this by.
    if (window != nullptr && clientArea) {
        Internal::CountGetDc();
        if (Internal::TakeGetDcFailure()) {
            SetLastError(ERROR_DC_NOT_FOUND);
            return nullptr;
        }
    }
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    if (window != nullptr)
        Internal::WatchWindowLocked(state);
    const std::uintptr_t handle = Internal::NextGdiHandleLocked(state);
    Internal::GdiDc dc;
    dc.kind = window == nullptr ? Internal::GdiDcKind::Screen : Internal::GdiDcKind::Window;
    dc.window = window;
    dc.clientArea = clientArea;
    state.dcs.emplace(handle, dc);
    return reinterpret_cast<HDC>(handle);
}

// The style tells a child from a top-level window. A thread id of 0 means the lookup failed, so
// the process id is not compared then.
bool IsTopLevelWindowOfThisProcess(HWND window)
{
    DWORD processId = 0;
    return IsWindow(window) && (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0
        && GetWindowThreadProcessId(window, &processId) != 0 && processId == GetCurrentProcessId();
}

} // namespace

HDC GetDC(HWND window)
{
    return HandOutDc(window, true);
}

HDC GetWindowDC(HWND window)
{
    return HandOutDc(window, false);
}

// The window argument is ignored: the handle alone finds the entry. A second release of the same
// DC finds none and returns 0.
int ReleaseDC(HWND, HDC dc)
{
    namespace Internal = Win32Compat::Internal;
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    const Internal::GdiDc* context = Internal::FindDcLocked(state, dc);
    // Memory DCs go with DeleteDC only.
    if (context == nullptr || context->kind == Internal::GdiDcKind::Memory)
        return 0;
    state.dcs.erase(reinterpret_cast<std::uintptr_t>(dc));
    return 1;
}

int GetDeviceCaps(HDC dc, int index)
{
    namespace Internal = Win32Compat::Internal;
    {
        Internal::GdiState& state = Internal::Gdi();
        std::lock_guard lock(state.mutex);
        // The lock covers only this lookup; the monitor and DPI questions below run without it,
        // and the answers do not depend on the DC's kind.
        if (Internal::FindDcLocked(state, dc) == nullptr)
            return 0;
    }
    const auto primary = Internal::PrimaryMonitor();
    // With no primary monitor the rectangle is empty and the size queries answer 0.
    const RECT rect = primary ? primary->display.monitorRect : RECT {};
    switch (index) {
    case HORZRES:
    case DESKTOPHORZRES: return rect.right - rect.left;
    case VERTRES:
    case DESKTOPVERTRES: return rect.bottom - rect.top;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    // The screen's logical inch is the system DPI on both axes.
    case LOGPIXELSX:
    case LOGPIXELSY: return static_cast<int>(GetDpiForSystem());
    default: return 0;
    }
}

BOOL PrintWindow(HWND window, HDC dc, UINT)
{
    namespace Internal = Win32Compat::Internal;
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    Internal::PixelTarget target;
    if (Internal::CallFailsLocked(state, "PrintWindow") || !Internal::ResolvePixelTargetLocked(state, dc, target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto surface = state.surfaces.find(window);
    for (int y = 0; y < target.height; ++y) {
        std::uint8_t* row = target.Row(y);
        int copied = 0;
        // Surface rows lie packed at width * 4 bytes. With a surface of 80x30 and a target of
        // 100x50, rows 0 to 29 copy 320 bytes and clear the last 80, and rows 30 to 49 have copied
        // = 0 and clear all 400.
        if (surface != state.surfaces.end() && y < surface->second.height) {
            copied = std::min(target.width, surface->second.width);
            std::memcpy(row, surface->second.Data() + static_cast<std::size_t>(y) * surface->second.width * 4,
                static_cast<std::size_t>(copied) * 4);
        }
        // The window draws itself over the whole bitmap: what it never presented is black.
        std::memset(row + static_cast<std::size_t>(copied) * 4, 0, static_cast<std::size_t>(target.width - copied) * 4);
    }
    return TRUE;
}

BOOL SetWindowDisplayAffinity(HWND window, DWORD affinity)
{
    namespace Internal = Win32Compat::Internal;
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (affinity != WDA_NONE && affinity != WDA_MONITOR && affinity != WDA_EXCLUDEFROMCAPTURE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsTopLevelWindowOfThisProcess(window)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Asked before the GDI lock is taken: the bridge takes it itself.
    if (affinity != WDA_NONE && !Internal::DesktopBridge::CanExcludeFromCapture()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    if (Internal::CallFailsLocked(state, "SetWindowDisplayAffinity") || state.affinityRefused.count(window) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    Internal::WatchWindowLocked(state);
    // A missing entry stands for WDA_NONE, and GetWindowDisplayAffinity reads it that way, so the
    // map holds only windows with a restriction.
    if (affinity == WDA_NONE)
        state.affinities.erase(window);
    else
        state.affinities[window] = affinity;
    return TRUE;
}

BOOL GetWindowDisplayAffinity(HWND window, DWORD* affinity)
{
    namespace Internal = Win32Compat::Internal;
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (affinity == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Internal::GdiState& state = Internal::Gdi();
    std::lock_guard lock(state.mutex);
    if (Internal::CallFailsLocked(state, "GetWindowDisplayAffinity")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const auto found = state.affinities.find(window);
    *affinity = found == state.affinities.end() ? WDA_NONE : found->second;
    return TRUE;
}
