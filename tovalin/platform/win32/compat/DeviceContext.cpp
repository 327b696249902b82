#include "tovalin/platform/win32/compat/DeviceContext.h"

#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <cstdint>
#include <mutex>
#include <set>

namespace {

struct ScreenDeviceContexts {
    std::mutex mutex;
    std::set<HDC> live;
    // Never reused, so a released DC stays unknown.
    std::uintptr_t next = 0x20001;
};

ScreenDeviceContexts& ScreenDcs()
{
    static ScreenDeviceContexts contexts;
    return contexts;
}

bool IsLiveScreenDc(HDC dc)
{
    ScreenDeviceContexts& contexts = ScreenDcs();
    std::lock_guard lock(contexts.mutex);
    return contexts.live.count(dc) != 0;
}

} // namespace

HDC GetDC(HWND window)
{
    if (window != nullptr) {
        SetLastError(IsWindow(window) ? ERROR_NOT_SUPPORTED : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    ScreenDeviceContexts& contexts = ScreenDcs();
    std::lock_guard lock(contexts.mutex);
    HDC dc = reinterpret_cast<HDC>(contexts.next++);
    contexts.live.insert(dc);
    return dc;
}

int ReleaseDC(HWND, HDC dc)
{
    ScreenDeviceContexts& contexts = ScreenDcs();
    std::lock_guard lock(contexts.mutex);
    return contexts.live.erase(dc) != 0 ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index)
{
    if (!IsLiveScreenDc(dc))
        return 0;
    const auto primary = Win32Compat::Internal::PrimaryMonitor();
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
