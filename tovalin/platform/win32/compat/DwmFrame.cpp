#include "tovalin/platform/win32/compat/DwmFrame.h"

#include "tovalin/platform/win32/compat/FrameInternal.h"
#include "tovalin/platform/win32/compat/FrameTesting.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <atomic>
#include <mutex>

namespace Win32Compat::Internal {

namespace {

std::atomic<bool> systemBackdropsAvailable { true };

} // namespace

bool SystemBackdropsAvailable()
{
    return systemBackdropsAvailable.load();
}

} // namespace Win32Compat::Internal

HRESULT DwmExtendFrameIntoClientArea(HWND window, const MARGINS* margins)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr)
        return E_HANDLE;
    if (margins == nullptr)
        return E_INVALIDARG;
    found->hasFrameMargins = true;
    found->frameMargins[0] = margins->cxLeftWidth;
    found->frameMargins[1] = margins->cxRightWidth;
    found->frameMargins[2] = margins->cyTopHeight;
    found->frameMargins[3] = margins->cyBottomHeight;
    return S_OK;
}

HRESULT DwmEnableBlurBehindWindow(HWND window, const DWM_BLURBEHIND* blurBehind)
{
    namespace Internal = Win32Compat::Internal;
    if (blurBehind == nullptr)
        return E_INVALIDARG;
    // Read the region before taking the window manager's lock: GDI has its own.
    bool emptyRegion = false;
    if ((blurBehind->dwFlags & DWM_BB_BLURREGION) != 0 && blurBehind->hRgnBlur != nullptr) {
        RECT rect {};
        if (!Internal::RegionRect(blurBehind->hRgnBlur, rect))
            return E_INVALIDARG;
        emptyRegion = rect.right <= rect.left || rect.bottom <= rect.top;
    }
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr)
        return E_HANDLE;
    if ((blurBehind->dwFlags & DWM_BB_ENABLE) != 0)
        found->blurBehind = blurBehind->fEnable != FALSE ? 1 : 0;
    if ((blurBehind->dwFlags & DWM_BB_BLURREGION) != 0)
        found->blurRegionEmpty = emptyRegion;
    return S_OK;
}

BOOL DwmDefWindowProc(HWND, UINT, WPARAM, LPARAM, LRESULT* result)
{
    if (result != nullptr)
        *result = 0;
    return FALSE;
}

namespace Win32Compat::Testing {

std::optional<MARGINS> GetExtendedFrameMargins(HWND window)
{
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    const Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr || !found->hasFrameMargins)
        return std::nullopt;
    return MARGINS { found->frameMargins[0], found->frameMargins[1], found->frameMargins[2], found->frameMargins[3] };
}

std::optional<BlurBehindRecord> GetBlurBehind(HWND window)
{
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    const Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr || found->blurBehind < 0)
        return std::nullopt;
    return BlurBehindRecord { found->blurBehind == 1, found->blurRegionEmpty };
}

void SetSystemBackdropsAvailable(bool available)
{
    Internal::systemBackdropsAvailable.store(available);
}

bool IsInSizeMoveLoop(HWND window)
{
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    const Internal::Window* found = Internal::FindWindowLocked(manager, window);
    return found != nullptr && found->inSizeMoveLoop;
}

void ResetFrame()
{
    SetSystemBackdropsAvailable(true);
}

} // namespace Win32Compat::Testing
