#include "tovalin/platform/win32/compat/Dwmapi.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/FrameInternal.h"
#include "tovalin/platform/win32/compat/PaintState.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Win32Compat::Internal {

namespace {

bool IsKeptDwmAttribute(DWORD attribute)
{
    switch (attribute) {
    case DWMWA_NCRENDERING_POLICY:
    case DWMWA_TRANSITIONS_FORCEDISABLED:
    case DWMWA_ALLOW_NCPAINT:
    case DWMWA_NONCLIENT_RTL_LAYOUT:
    case DWMWA_FORCE_ICONIC_REPRESENTATION:
    case DWMWA_FLIP3D_POLICY:
    case DWMWA_HAS_ICONIC_BITMAP:
    case DWMWA_DISALLOW_PEEK:
    case DWMWA_EXCLUDED_FROM_PEEK:
    case DWMWA_FREEZE_REPRESENTATION:
    case DWMWA_USE_HOSTBACKDROPBRUSH:
    case DWMWA_USE_IMMERSIVE_DARK_MODE:
    case DWMWA_WINDOW_CORNER_PREFERENCE:
    case DWMWA_BORDER_COLOR:
    case DWMWA_CAPTION_COLOR:
    case DWMWA_TEXT_COLOR:
    case DWMWA_SYSTEMBACKDROP_TYPE:
        return true;
    default:
        return false;
    }
}

DWORD CloakedValueLocked(WindowManager& manager, const Window& window)
{
    DWORD value = (window.cloakedByApp ? DWM_CLOAKED_APP : 0) | (window.cloakedByShell ? DWM_CLOAKED_SHELL : 0);
    if (value != 0 || window.IsTopLevel())
        return value;
    // A child shows what its top-level window shows.
    const Window* root = RootWindowLocked(manager, const_cast<Window*>(&window));
    if (root != nullptr && root != &window && (root->cloakedByApp || root->cloakedByShell))
        return DWM_CLOAKED_INHERITED;
    return 0;
}

} // namespace

} // namespace Win32Compat::Internal

HRESULT DwmGetWindowAttribute(HWND window, DWORD attribute, PVOID value, DWORD size)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr)
        return E_HANDLE;
    if (value == nullptr)
        return E_INVALIDARG;
    switch (attribute) {
    case DWMWA_EXTENDED_FRAME_BOUNDS: {
        if (size != sizeof(RECT))
            return E_INVALIDARG;
        const RECT bounds = found->hasFrameBounds ? found->frameBounds : found->rect;
        std::memcpy(value, &bounds, sizeof(bounds));
        return S_OK;
    }
    case DWMWA_CLOAKED: {
        if (size != sizeof(DWORD))
            return E_INVALIDARG;
        const DWORD cloaked = Internal::CloakedValueLocked(manager, *found);
        std::memcpy(value, &cloaked, sizeof(cloaked));
        return S_OK;
    }
    default:
        return E_INVALIDARG;
    }
}

HRESULT DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::unique_lock lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr)
        return E_HANDLE;
    if (value == nullptr || size != sizeof(DWORD))
        return E_INVALIDARG;
    DWORD stored = 0;
    std::memcpy(&stored, value, sizeof(stored));
    if (attribute == DWMWA_CLOAK) {
        if (!found->IsTopLevel())
            return E_INVALIDARG;
        const bool cloaked = stored != 0;
        if (found->cloakedByApp == cloaked)
            return S_OK;
        found->cloakedByApp = cloaked;
        // A cloaked window neither shows nor takes input: a real desktop
        // must not show it either.
        lock.unlock();
        Internal::DesktopBridge::WindowChanged(window);
        Internal::NoteDesktopWindowChanged();
        return S_OK;
    }
    if (!Internal::IsKeptDwmAttribute(attribute))
        return E_INVALIDARG;
    if (attribute == DWMWA_SYSTEMBACKDROP_TYPE && !Internal::SystemBackdropsAvailable())
        return E_INVALIDARG;
    auto kept = std::find_if(found->dwmAttributes.begin(), found->dwmAttributes.end(),
        [&](const auto& entry) { return entry.first == attribute; });
    if (kept != found->dwmAttributes.end())
        kept->second = stored;
    else
        found->dwmAttributes.emplace_back(attribute, stored);
    return S_OK;
}
