#include "tovalin/platform/win32/compat/HighDpi.h"

#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/SystemInfo.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"

#include <atomic>
#include <optional>

namespace {

using Win32Compat::Internal::DpiAwareness;

// Unset until the process declares its awareness (then it is unaware, as a
// process without a manifest is); declared once for the life of the process.
std::atomic<int> declaredAwareness { -1 };

bool DeclareDpiAwareness(DpiAwareness awareness)
{
    int unset = -1;
    return declaredAwareness.compare_exchange_strong(unset, static_cast<int>(awareness));
}

std::optional<DpiAwareness> AwarenessOfContext(DPI_AWARENESS_CONTEXT context)
{
    if (context == DPI_AWARENESS_CONTEXT_UNAWARE || context == DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED)
        return DpiAwareness::Unaware;
    if (context == DPI_AWARENESS_CONTEXT_SYSTEM_AWARE)
        return DpiAwareness::SystemAware;
    if (context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE || context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)
        return DpiAwareness::PerMonitorAware;
    return std::nullopt;
}

bool IsCurrentProcessHandle(HANDLE process)
{
    return process == nullptr || process == GetCurrentProcess();
}

} // namespace

namespace Win32Compat::Internal {

DpiAwareness ProcessDpiAwareness()
{
    const int awareness = declaredAwareness.load();
    return awareness < 0 ? DpiAwareness::Unaware : static_cast<DpiAwareness>(awareness);
}

void ResetDpiAwareness()
{
    declaredAwareness.store(-1);
}

UINT PrimaryDpi()
{
    const auto primary = PrimaryMonitor();
    return primary && primary->display.dpiX > 0 ? primary->display.dpiX : USER_DEFAULT_SCREEN_DPI;
}

int ScaleForDpi(int value, UINT dpi, UINT fromDpi)
{
    if (fromDpi == 0)
        return value;
    const long long product = static_cast<long long>(value) * dpi;
    const long long half = fromDpi / 2;
    const long long scaled = product >= 0 ? (product + half) / fromDpi : -((-product + half) / fromDpi);
    return static_cast<int>(scaled);
}

} // namespace Win32Compat::Internal

BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT value)
{
    const auto awareness = AwarenessOfContext(value);
    if (!awareness)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (!DeclareDpiAwareness(*awareness))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    return TRUE;
}

HRESULT SetProcessDpiAwareness(PROCESS_DPI_AWARENESS value)
{
    DpiAwareness awareness = DpiAwareness::Unaware;
    switch (value) {
    case PROCESS_DPI_UNAWARE: awareness = DpiAwareness::Unaware; break;
    case PROCESS_SYSTEM_DPI_AWARE: awareness = DpiAwareness::SystemAware; break;
    case PROCESS_PER_MONITOR_DPI_AWARE: awareness = DpiAwareness::PerMonitorAware; break;
    default: return E_INVALIDARG;
    }
    return DeclareDpiAwareness(awareness) ? S_OK : E_ACCESSDENIED;
}

HRESULT GetProcessDpiAwareness(HANDLE process, PROCESS_DPI_AWARENESS* value)
{
    if (value == nullptr || !IsCurrentProcessHandle(process))
        return E_INVALIDARG;
    switch (Win32Compat::Internal::ProcessDpiAwareness()) {
    case DpiAwareness::Unaware: *value = PROCESS_DPI_UNAWARE; break;
    case DpiAwareness::SystemAware: *value = PROCESS_SYSTEM_DPI_AWARE; break;
    case DpiAwareness::PerMonitorAware: *value = PROCESS_PER_MONITOR_DPI_AWARE; break;
    }
    return S_OK;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE dpiType, UINT* dpiX, UINT* dpiY)
{
    if (dpiX == nullptr || dpiY == nullptr)
        return E_INVALIDARG;
    if (dpiType != MDT_EFFECTIVE_DPI && dpiType != MDT_ANGULAR_DPI && dpiType != MDT_RAW_DPI)
        return E_INVALIDARG;
    const auto entry = Win32Compat::Internal::FindMonitor(monitor);
    if (!entry)
        return E_INVALIDARG;
    // A process sees the DPI its awareness lets it see: unaware ones are
    // told every monitor is at 96, system-aware ones the system DPI.
    switch (Win32Compat::Internal::ProcessDpiAwareness()) {
    case DpiAwareness::Unaware:
        *dpiX = *dpiY = USER_DEFAULT_SCREEN_DPI;
        break;
    case DpiAwareness::SystemAware:
        *dpiX = *dpiY = Win32Compat::Internal::PrimaryDpi();
        break;
    case DpiAwareness::PerMonitorAware:
        *dpiX = entry->display.dpiX;
        *dpiY = entry->display.dpiY;
        break;
    }
    return S_OK;
}

UINT GetDpiForSystem()
{
    if (Win32Compat::Internal::ProcessDpiAwareness() == DpiAwareness::Unaware)
        return USER_DEFAULT_SCREEN_DPI;
    return Win32Compat::Internal::PrimaryDpi();
}

int GetSystemMetricsForDpi(int index, UINT dpi)
{
    return Win32Compat::Internal::SystemMetricForDpi(index, dpi);
}

BOOL AdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi)
{
    if (rect == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    return Win32Compat::Internal::AdjustWindowRectAtDpi(*rect, style, menu != FALSE, exStyle, dpi);
}
