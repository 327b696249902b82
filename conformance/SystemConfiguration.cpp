// The system's configuration as a program reads it: displays and system
// metrics, the screen DC, the cursor, system parameters, the registry, the
// locale, execution states, session notifications and user32's entry points.
// One monitor is assumed to be enough: several monitors and DPI are left to
// the layer's own tests.

#include "Conformance.h"

#include <vector>

using namespace Conformance;

namespace {

std::vector<HMONITOR> monitors;

BOOL CALLBACK CollectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM)
{
    monitors.push_back(monitor);
    return TRUE;
}

bool SameRect(const RECT& left, const RECT& right)
{
    return left.left == right.left && left.top == right.top && left.right == right.right && left.bottom == right.bottom;
}

bool Contains(const RECT& outer, const RECT& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

HWND CreateTopLevel()
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = PlainProcedure;
    windowClass.lpszClassName = W32TEXT("ConformanceSystemConfiguration");
    if (RegisterClassExW(&windowClass) == 0)
        return nullptr;
    return CreateWindowExW(0, windowClass.lpszClassName, W32TEXT("Conformance"), WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
        nullptr, nullptr, nullptr, nullptr);
}

HMONITOR CheckMonitors()
{
    int count = GetSystemMetrics(SM_CMONITORS);
    Check("system_metrics_count_at_least_one_monitor", count >= 1, "SM_CMONITORS is below 1");
    BOOL enumerated = EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, 0);
    Check("enum_display_monitors_succeeds", enumerated != FALSE, "EnumDisplayMonitors returned FALSE");
    CheckEqual("enum_display_monitors_agrees_with_metrics", monitors.size(), static_cast<unsigned long long>(count));

    HMONITOR primary = nullptr;
    int primaries = 0;
    bool allInfo = true;
    bool workInside = true;
    MONITORINFOEXW primaryInfo {};
    for (HMONITOR monitor : monitors) {
        MONITORINFOEXW info {};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(monitor, &info)) {
            allInfo = false;
            continue;
        }
        workInside = workInside && Contains(info.rcMonitor, info.rcWork);
        if (info.dwFlags & MONITORINFOF_PRIMARY) {
            ++primaries;
            primary = monitor;
            primaryInfo = info;
        }
    }
    Check("get_monitor_info_succeeds_for_every_monitor", allInfo, "GetMonitorInfoW failed for a monitor");
    CheckEqual("exactly_one_primary_monitor", static_cast<unsigned long long>(primaries), 1);
    Check("work_area_lies_inside_monitor", workInside, "a work area reaches outside its monitor");
    if (primary == nullptr)
        return nullptr;

    const RECT& bounds = primaryInfo.rcMonitor;
    Check("primary_monitor_starts_at_origin", bounds.left == 0 && bounds.top == 0, "the primary monitor is not at (0, 0)");
    CheckEqual("primary_monitor_width_is_screen_width", static_cast<unsigned long long>(bounds.right - bounds.left),
        static_cast<unsigned long long>(GetSystemMetrics(SM_CXSCREEN)));
    CheckEqual("primary_monitor_height_is_screen_height", static_cast<unsigned long long>(bounds.bottom - bounds.top),
        static_cast<unsigned long long>(GetSystemMetrics(SM_CYSCREEN)));
    Check("monitor_device_name_is_set", primaryInfo.szDevice[0] != 0, "szDevice is empty");
    Check("virtual_screen_covers_primary",
        GetSystemMetrics(SM_CXVIRTUALSCREEN) >= GetSystemMetrics(SM_CXSCREEN) &&
            GetSystemMetrics(SM_CYVIRTUALSCREEN) >= GetSystemMetrics(SM_CYSCREEN) &&
            GetSystemMetrics(SM_XVIRTUALSCREEN) <= 0 && GetSystemMetrics(SM_YVIRTUALSCREEN) <= 0,
        "the virtual screen does not contain the primary monitor");

    POINT origin {0, 0};
    CheckEqual("monitor_from_point_at_origin_is_primary", Number(MonitorFromPoint(origin, MONITOR_DEFAULTTONULL)),
        Number(primary));
    POINT faraway {-100000, -100000};
    CheckEqual("monitor_from_point_off_screen_default_to_null", Number(MonitorFromPoint(faraway, MONITOR_DEFAULTTONULL)), 0);
    CheckEqual("monitor_from_point_off_screen_default_to_primary",
        Number(MonitorFromPoint(faraway, MONITOR_DEFAULTTOPRIMARY)), Number(primary));
    Check("monitor_from_point_off_screen_default_to_nearest", MonitorFromPoint(faraway, MONITOR_DEFAULTTONEAREST) != nullptr,
        "no nearest monitor");
    RECT inside {bounds.left + 1, bounds.top + 1, bounds.left + 50, bounds.top + 50};
    CheckEqual("monitor_from_rect_inside_primary", Number(MonitorFromRect(&inside, MONITOR_DEFAULTTONULL)), Number(primary));

    MONITORINFO unsized {};
    Check("get_monitor_info_without_size_fails", GetMonitorInfoW(primary, &unsized) == FALSE,
        "GetMonitorInfoW accepted cbSize 0");
    MONITORINFO plain {};
    plain.cbSize = sizeof(plain);
    Check("get_monitor_info_takes_plain_structure", GetMonitorInfoW(primary, &plain) && SameRect(plain.rcMonitor, bounds),
        "GetMonitorInfoW with MONITORINFO disagreed");

    RECT workArea {};
    BOOL gotWorkArea = SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    Check("spi_work_area_is_primary_work_area", gotWorkArea && SameRect(workArea, primaryInfo.rcWork),
        "SPI_GETWORKAREA differs from the primary monitor's work area");
    return primary;
}

void CheckScreenAndInput(HMONITOR primary)
{
    HDC screen = GetDC(nullptr);
    if (Check("get_dc_for_screen_succeeds", screen != nullptr, "GetDC(nullptr) returned null")) {
        CheckEqual("screen_dc_width_is_screen_width", static_cast<unsigned long long>(GetDeviceCaps(screen, HORZRES)),
            static_cast<unsigned long long>(GetSystemMetrics(SM_CXSCREEN)));
        Check("screen_dc_has_pixels_per_inch", GetDeviceCaps(screen, LOGPIXELSX) > 0 && GetDeviceCaps(screen, LOGPIXELSY) > 0,
            "LOGPIXELSX or LOGPIXELSY is not positive");
        CheckEqual("release_screen_dc_returns_one", static_cast<unsigned long long>(ReleaseDC(nullptr, screen)), 1);
    }

    POINT cursor {};
    Check("get_cursor_pos_succeeds", GetCursorPos(&cursor) != FALSE, "GetCursorPos returned FALSE");
    Check("cursor_is_on_a_monitor", MonitorFromPoint(cursor, MONITOR_DEFAULTTONULL) != nullptr,
        "the cursor is outside every monitor");

    UINT doubleClick = GetDoubleClickTime();
    Check("double_click_time_is_set", doubleClick > 0 && doubleClick <= 5000, "outside 1-5000 ms");
    BOOL animation = 2;
    Check("spi_client_area_animation_is_a_bool",
        SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &animation, 0) && (animation == TRUE || animation == FALSE),
        "SPI_GETCLIENTAREAANIMATION failed or gave no BOOL");
    HIGHCONTRASTW contrast {};
    contrast.cbSize = sizeof(contrast);
    Check("spi_high_contrast_succeeds", SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(contrast), &contrast, 0) != FALSE,
        "SPI_GETHIGHCONTRAST failed");
    CheckEqual("unknown_system_metric_is_zero", static_cast<unsigned long long>(GetSystemMetrics(9999)), 0);

    HWND window = CreateTopLevel();
    if (Check("create_top_level_window", window != nullptr, "CreateWindowExW returned null")) {
        CheckEqual("monitor_from_window_on_primary", Number(MonitorFromWindow(window, MONITOR_DEFAULTTONULL)), Number(primary));
        Check("wts_register_session_notification_succeeds",
            WTSRegisterSessionNotification(window, NOTIFY_FOR_THIS_SESSION) != FALSE,
            "WTSRegisterSessionNotification returned FALSE");
        Check("wts_unregister_session_notification_succeeds", WTSUnRegisterSessionNotification(window) != FALSE,
            "WTSUnRegisterSessionNotification returned FALSE");
        DestroyWindow(window);
    }
}

void CheckRegistry()
{
    DWORD size = 64;
    WCHAR buffer[32] = {};
    LONG result = RegGetValueW(HKEY_CURRENT_USER, W32TEXT("Software\\Conformance\\No Such Key"), W32TEXT("Value"),
        RRF_RT_REG_SZ, nullptr, buffer, &size);
    CheckEqual("reg_get_value_of_missing_key_is_file_not_found", static_cast<unsigned long long>(result), ERROR_FILE_NOT_FOUND);
    size = 64;
    result = RegGetValueW(HKEY_CURRENT_USER, nullptr, W32TEXT("Conformance No Such Value"), RRF_RT_ANY, nullptr, buffer,
        &size);
    CheckEqual("reg_get_value_of_missing_value_is_file_not_found", static_cast<unsigned long long>(result),
        ERROR_FILE_NOT_FOUND);
}

void CheckLocaleAndPower()
{
    WCHAR locale[LOCALE_NAME_MAX_LENGTH] = {};
    int length = GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH);
    Check("user_default_locale_name_counts_terminator",
        length > 1 && static_cast<size_t>(length) == TextLength(locale) + 1,
        "the returned length is not the name's length plus one");

    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    EXECUTION_STATE previous = SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
    CheckEqual("execution_state_returns_previous_state", previous, ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    previous = SetThreadExecutionState(ES_CONTINUOUS);
    CheckEqual("execution_state_returns_previous_display_state", previous, ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
}

void CheckUser32EntryPoints()
{
    HMODULE user32 = GetModuleHandleW(W32TEXT("user32.dll"));
    if (!Check("user32_module_is_loaded", user32 != nullptr, "GetModuleHandleW(user32.dll) returned null"))
        return;
    Check("user32_exports_get_dpi_for_window", GetProcAddress(user32, "GetDpiForWindow") != nullptr,
        "GetProcAddress returned null");
    SetLastError(0);
    FARPROC missing = GetProcAddress(user32, "ConformanceNoSuchFunction");
    CheckFailure("get_proc_address_of_missing_export_fails", missing == nullptr, GetLastError(), ERROR_PROC_NOT_FOUND);
}

} // namespace

int main()
{
    HMONITOR primary = CheckMonitors();
    CheckScreenAndInput(primary);
    CheckRegistry();
    CheckLocaleAndPower();
    CheckUser32EntryPoints();
    return Finish();
}
