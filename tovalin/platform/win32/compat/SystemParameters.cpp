#include "tovalin/platform/win32/compat/SystemParameters.h"

#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <mutex>

namespace {

constexpr UINT defaultDoubleClickTime = 500;

struct SimulatedInterfaceSettings {
    std::mutex mutex;
    bool highContrast = false;
    bool clientAreaAnimation = true;
    UINT doubleClickTime = defaultDoubleClickTime;
};

// Never destroyed: the X11 bridge's threads read the double-click time
// until the process is gone, static destructors included.
SimulatedInterfaceSettings& InterfaceSettings()
{
    static auto* const settings = new SimulatedInterfaceSettings();
    return *settings;
}

// The scheme name the system hands out: its own storage, never the caller's.
WCHAR highContrastScheme[] = u"High Contrast Black";

BOOL GetHighContrast(UINT uiParam, PVOID pvParam)
{
    if (pvParam == nullptr)
        return FailWithLastError(ERROR_NOACCESS);
    auto* highContrast = static_cast<HIGHCONTRASTW*>(pvParam);
    if (uiParam != sizeof(HIGHCONTRASTW) || highContrast->cbSize != sizeof(HIGHCONTRASTW))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    SimulatedInterfaceSettings& settings = InterfaceSettings();
    std::lock_guard lock(settings.mutex);
    highContrast->dwFlags = HCF_AVAILABLE | HCF_HOTKEYAVAILABLE | (settings.highContrast ? HCF_HIGHCONTRASTON : 0);
    highContrast->lpszDefaultScheme = highContrastScheme;
    return TRUE;
}

BOOL GetClientAreaAnimation(PVOID pvParam)
{
    if (pvParam == nullptr)
        return FailWithLastError(ERROR_NOACCESS);
    SimulatedInterfaceSettings& settings = InterfaceSettings();
    std::lock_guard lock(settings.mutex);
    *static_cast<BOOL*>(pvParam) = settings.clientAreaAnimation ? TRUE : FALSE;
    return TRUE;
}

BOOL GetWorkArea(PVOID pvParam)
{
    if (pvParam == nullptr)
        return FailWithLastError(ERROR_NOACCESS);
    const auto primary = Win32Compat::Internal::PrimaryMonitor();
    *static_cast<RECT*>(pvParam) = primary ? primary->display.workRect : RECT {};
    return TRUE;
}

} // namespace

BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT)
{
    switch (action) {
    case SPI_GETHIGHCONTRAST: return GetHighContrast(uiParam, pvParam);
    case SPI_GETCLIENTAREAANIMATION: return GetClientAreaAnimation(pvParam);
    case SPI_GETWORKAREA: return GetWorkArea(pvParam);
    default: return FailWithLastError(ERROR_INVALID_SPI_VALUE);
    }
}

UINT GetDoubleClickTime()
{
    SimulatedInterfaceSettings& settings = InterfaceSettings();
    std::lock_guard lock(settings.mutex);
    return settings.doubleClickTime;
}

namespace Win32Compat::Internal {

void ResetInterfaceSettings()
{
    SimulatedInterfaceSettings& settings = InterfaceSettings();
    std::lock_guard lock(settings.mutex);
    settings.highContrast = false;
    settings.clientAreaAnimation = true;
    settings.doubleClickTime = defaultDoubleClickTime;
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

void SetHighContrast(bool on)
{
    {
        std::lock_guard lock(InterfaceSettings().mutex);
        InterfaceSettings().highContrast = on;
    }
    Internal::BroadcastToTopLevelWindows(WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, 0);
}

void SetClientAreaAnimation(bool on)
{
    {
        std::lock_guard lock(InterfaceSettings().mutex);
        InterfaceSettings().clientAreaAnimation = on;
    }
    Internal::BroadcastToTopLevelWindows(WM_SETTINGCHANGE, SPI_SETCLIENTAREAANIMATION, 0);
}

void SetDoubleClickTime(UINT milliseconds)
{
    {
        std::lock_guard lock(InterfaceSettings().mutex);
        InterfaceSettings().doubleClickTime = milliseconds;
    }
    Internal::BroadcastToTopLevelWindows(WM_SETTINGCHANGE, SPI_SETDOUBLECLICKTIME, 0);
}

} // namespace Win32Compat::Testing
