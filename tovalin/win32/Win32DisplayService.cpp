/*
 * Describes the desktop's monitors as PlatformDisplay values and signals when they may have
 * changed. A listing enumerates the monitor handles and passes each to ReadDisplayServiceMonitor,
 * which turns pixels into scaled units; nothing is cached between queries. The searches by id and
 * for the primary display work on such a listing, while the cursor query reads a single monitor.
 * Change messages reach the hidden window's procedure, which finds the service through the
 * window's user data and emits the signal.
 */
#include "tovalin/win32/Win32DisplayService.h"

#include "tovalin/win32/PixelOffsetToDips.h"
#include "tovalin/win32/Win32Error.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <stdexcept>
#include <string_view>

namespace Tovalin::Platform::Win32 {

namespace {

constexpr const WCHAR* DisplayServiceClassName = u"Tovalin.Win32.DisplayService";
constexpr const WCHAR* DisplayServiceWindowTitle = u"Tovalin Display Service";

// 0 until the class is registered, then the atom that later services reuse, since a module cannot
// register the same class name twice.
std::atomic<ATOM> g_displayServiceClassAtom { 0 };

// The rectangle stays in desktop pixels beside the display, because GetDisplayAtCursor subtracts
// its left and top from the cursor position.
struct DisplayServiceMonitorReading {
    PlatformDisplay display;
    RECT monitorRect {};
};

BOOL AppendDisplayServiceMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM context)
{
    reinterpret_cast<std::vector<HMONITOR>*>(context)->push_back(monitor);
    // Asks for the next monitor; FALSE would end the enumeration here.
    return TRUE;
}

std::vector<HMONITOR> EnumerateDisplayServiceMonitors()
{
    std::vector<HMONITOR> monitors;
    EnumDisplayMonitors(nullptr, nullptr, &AppendDisplayServiceMonitor, reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

// 96 DPI counts as scale 1, so 144 DPI gives 1.5. A null monitor or a failed reading gives a
// default ScalePair; callers in this file pass the values through UsableDisplayScale before
// dividing by them.
PlatformDisplay::ScalePair ReadDisplayServiceMonitorScale(HMONITOR monitor)
{
    if (monitor == nullptr)
        return {};
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK)
        return {};
    return { static_cast<double>(dpiX) / 96.0, static_cast<double>(dpiY) / 96.0 };
}

// 2 when taller than wide, otherwise 1, and 0 when either side is not positive: 1080 by 1920 gives
// 2, and a square gives 1.
std::int32_t DisplayOrientationOf(std::int32_t width, std::int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return width < height ? 2 : 1;
}

std::optional<DisplayServiceMonitorReading> ReadDisplayServiceMonitor(HMONITOR monitor)
{
    MONITORINFOEXW info {};
    // The size tells GetMonitorInfoW that it was given the extended structure; only that one has
    // the szDevice from which the id is made.
    info.cbSize = sizeof(MONITORINFOEXW);
    if (!GetMonitorInfoW(monitor, reinterpret_cast<MONITORINFO*>(&info)))
        return std::nullopt;

    DisplayServiceMonitorReading reading;
    reading.monitorRect = info.rcMonitor;
    PlatformDisplay& display = reading.display;
    display.Scale = ReadDisplayServiceMonitorScale(monitor);
    display.Id = DisplayIdFromDeviceName(info.szDevice);
    display.Name = display.Id;

    // 64-bit differences: a hostile rectangle must not overflow.
    const std::int64_t pixelWidth = static_cast<std::int64_t>(info.rcMonitor.right) - info.rcMonitor.left;
    const std::int64_t pixelHeight = static_cast<std::int64_t>(info.rcMonitor.bottom) - info.rcMonitor.top;
    const double scaleX = UsableDisplayScale(display.Scale.x);
    const double scaleY = UsableDisplayScale(display.Scale.y);
    // With a usable scale of 1.5, a monitor of 2880 by 1800 pixels becomes 1920 by 1200.
    display.Size = { static_cast<double>(pixelWidth) / scaleX, static_cast<double>(pixelHeight) / scaleY };
    // The origin is relative to the monitor's own corner, not the desktop's: a monitor starting at
    // x 1920 whose work area starts at 2016 gives 96 pixels, or 64 at scale 1.5.
    display.WorkArea = {
        static_cast<double>(static_cast<std::int64_t>(info.rcWork.left) - info.rcMonitor.left) / scaleX,
        static_cast<double>(static_cast<std::int64_t>(info.rcWork.top) - info.rcMonitor.top) / scaleY,
        static_cast<double>(static_cast<std::int64_t>(info.rcWork.right) - info.rcWork.left) / scaleX,
        static_cast<double>(static_cast<std::int64_t>(info.rcWork.bottom) - info.rcWork.top) / scaleY,
    };
    // The difference of two 32-bit edges can exceed 32 bits, so it is clamped before it is
    // narrowed.
    display.PixelSize = { static_cast<std::int32_t>(std::clamp<std::int64_t>(pixelWidth, INT32_MIN, INT32_MAX)),
        static_cast<std::int32_t>(std::clamp<std::int64_t>(pixelHeight, INT32_MIN, INT32_MAX)) };
    display.Orientation = DisplayOrientationOf(display.PixelSize.width, display.PixelSize.height);
    display.IsPrimary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    return reading;
}

ATOM RegisterDisplayServiceClass(WNDPROC procedure)
{
    const ATOM existing = g_displayServiceClassAtom.load();
    if (existing != 0)
        return existing;
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = DisplayServiceClassName;
    const ATOM atom = RegisterClassExW(&windowClass);
    // Win32Error reads the thread's last error, so no other call may come between the registration
    // and this. The atom is still 0 after the throw, and the next service tries to register again.
    if (atom == 0) {
        throw Win32Error("Failed to register Tovalin display service window class.");
    }
    g_displayServiceClassAtom.store(atom);
    return atom;
}

} // namespace

std::string DisplayIdFromDeviceName(const WCHAR (&deviceName)[CCHDEVICENAME])
{
    // The name need not be terminated inside its array.
    const WCHAR* end = std::find(std::begin(deviceName), std::end(deviceName), u'\0');
    // Without a terminator `end` is the end of the array, and the whole array is converted.
    return WideToUtf8(std::u16string_view(deviceName, static_cast<std::size_t>(end - deviceName)));
}

std::optional<PlatformDisplay> DescribeDisplayMonitor(HMONITOR monitor)
{
    std::optional<DisplayServiceMonitorReading> reading = ReadDisplayServiceMonitor(monitor);
    if (!reading)
        return std::nullopt;
    return std::move(reading->display);
}

Win32DisplayService::Win32DisplayService()
{
    RegisterDisplayServiceClass(&Win32DisplayService::WindowProcedure);
    // A hidden top-level window, not a message-only one: Windows broadcasts
    // setting and display changes to top-level windows only.
    m_window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, DisplayServiceClassName, DisplayServiceWindowTitle,
        WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Set only after creation has returned: messages sent while the window is being created find
    // null user data and get the default handling.
    if (m_window != nullptr)
        SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32DisplayService::~Win32DisplayService()
{
    // The window goes first, so that no message can reach this object through the user data while
    // it is being torn down.
    if (m_window != nullptr)
        DestroyWindow(m_window);
    m_displaysChanged.DisconnectAll();
}

bool Win32DisplayService::IsSupported()
{
    return true;
}

std::vector<PlatformDisplay> Win32DisplayService::GetDisplays()
{
    const std::vector<HMONITOR> monitors = EnumerateDisplayServiceMonitors();
    std::vector<PlatformDisplay> displays;
    displays.reserve(monitors.size());
    for (HMONITOR monitor : monitors) {
        std::optional<DisplayServiceMonitorReading> reading = ReadDisplayServiceMonitor(monitor);
        // A monitor can disappear between the enumeration and this reading; it is then left out,
        // and the result is shorter than the list of handles.
        if (reading)
            displays.push_back(std::move(reading->display));
    }
    return displays;
}

std::optional<PlatformDisplay> Win32DisplayService::GetPrimaryDisplay()
{
    std::vector<PlatformDisplay> displays = GetDisplays();
    if (displays.empty())
        return std::nullopt;
    const auto primary = std::find_if(displays.begin(), displays.end(), [](const PlatformDisplay& display) {
        return display.IsPrimary;
    });
    // Without a display flagged as primary the first one stands in, so the result is empty only
    // when no monitor could be read.
    return primary != displays.end() ? std::move(*primary) : std::move(displays.front());
}

// Searches a fresh listing, so the id of a monitor that has since been disconnected gives nullopt.
std::optional<PlatformDisplay> Win32DisplayService::FindDisplay(std::string displayId)
{
    std::vector<PlatformDisplay> displays = GetDisplays();
    const auto found = std::find_if(displays.begin(), displays.end(), [&](const PlatformDisplay& display) {
        return display.Id == displayId;
    });
    if (found == displays.end())
        return std::nullopt;
    return std::move(*found);
}

std::optional<DisplayPosition> Win32DisplayService::GetDisplayAtCursor()
{
    POINT cursor {};
    if (!GetCursorPos(&cursor))
        return std::nullopt;
    // During a configuration change the cursor can lie outside every monitor.
    HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONULL);
    if (monitor == nullptr)
        monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    std::optional<DisplayServiceMonitorReading> reading = ReadDisplayServiceMonitor(monitor);
    if (!reading)
        return std::nullopt;
    DisplayPosition position;
    position.DisplayId = std::move(reading->display.Id);
    // On a monitor starting at x 1920 with scale 1.5, a cursor at 2220 is 300 pixels in, which
    // gives 200. When the nearest monitor had to be taken, the point can be negative or lie beyond
    // the display's size.
    const double offsetX = static_cast<double>(static_cast<std::int64_t>(cursor.x) - reading->monitorRect.left);
    const double offsetY = static_cast<double>(static_cast<std::int64_t>(cursor.y) - reading->monitorRect.top);
    position.Point = { offsetX / UsableDisplayScale(reading->display.Scale.x),
        offsetY / UsableDisplayScale(reading->display.Scale.y) };
    return position;
}

Subscription Win32DisplayService::ConnectDisplaysChanged(std::function<void()> callback)
{
    return m_displaysChanged.Connect(std::move(callback));
}

LRESULT Win32DisplayService::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    auto* service = reinterpret_cast<Win32DisplayService*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (service == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_SETTINGCHANGE:
    case WM_DISPLAYCHANGE:
    case WM_DEVICECHANGE:
        try {
            // Emitted without comparing configurations, so callbacks may run although no display
            // has changed.
            service->m_displaysChanged.Emit();
        } catch (...) {
            // The procedure is noexcept, so an exception leaving it would end the process; the
            // event loop rethrows the parked one.
            StorePendingException(std::current_exception());
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace Tovalin::Platform::Win32
