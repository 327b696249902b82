/*
 * Keeps one process-wide list of monitors and answers the monitor and cursor queries from it.
 * Monitors() fills the list on first use, from the connected desktop or else from one default
 * display; ApplyDesktopDisplays, ResetDisplays and SetDisplays replace it. Queries work on a copy
 * taken under the mutex, so callbacks and broadcasts run unlocked and may ask about monitors
 * again. A monitor is recognised by its device name, which lets it keep its handle when the list
 * is replaced.
 */
#include "tovalin/platform/win32/compat/Monitors.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/SystemParameters.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WindowPlacementInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

struct SimulatedDesktop {
    std::mutex mutex;
    std::vector<Win32Compat::Internal::MonitorEntry> monitors;
    // Handles are never reused, so a handle kept across a configuration
    // change that removed its monitor stays invalid.
    std::uintptr_t nextHandle = 0x10001;
    // Used by GetCursorPos when the desktop reports no position; empty means the middle of the
    // primary monitor.
    std::optional<POINT> cursor;
    // Tells a list that was never filled from one that was set to hold no monitors.
    bool configured = false;
};

// Never destroyed: the X11 bridge's threads apply the server's monitors
// until the process is gone, static destructors included.
SimulatedDesktop& SimulatedDesktopState()
{
    static auto* const desktop = new SimulatedDesktop();
    return *desktop;
}

HMONITOR NewMonitorHandle(SimulatedDesktop& desktop)
{
    return reinterpret_cast<HMONITOR>(desktop.nextHandle++);
}

// The new list decides the order, and device names carry handles over. If A and B have 0x10001 and
// 0x10002 and the new list is B and C, then B keeps 0x10002, C gets 0x10003, and 0x10001 is not
// given out again.
void ConfigureMonitorsLocked(SimulatedDesktop& desktop, std::vector<Win32Compat::Testing::SimulatedDisplay> displays)
{
    std::vector<Win32Compat::Internal::MonitorEntry> monitors;
    monitors.reserve(displays.size());
    for (auto& display : displays) {
        HMONITOR handle = nullptr;
        for (const auto& existing : desktop.monitors) {
            if (existing.display.deviceName == display.deviceName)
                handle = existing.handle;
        }
        // When two new displays share a name, the first keeps the old handle and the next gets a
        // fresh one. Handles must differ, as FindMonitor stops at the first match.
        for (const auto& added : monitors) {
            if (added.handle == handle)
                handle = nullptr;
        }
        if (handle == nullptr)
            handle = NewMonitorHandle(desktop);
        monitors.push_back({ handle, std::move(display) });
    }
    desktop.monitors = std::move(monitors);
    desktop.configured = true;
}

// The connected desktop's monitors, else the virtual desktop's default.
// Asked with no lock held: the first call connects, and the bridge's start
// hands its monitors in through ApplyDesktopDisplays.
std::vector<Win32Compat::Testing::SimulatedDisplay> DesktopOrDefaultDisplays()
{
    auto displays = Win32Compat::Internal::DesktopBridge::Displays();
    return displays ? std::move(*displays) : Win32Compat::Testing::DefaultDisplays();
}

bool SameMonitorRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Compares position by position, so the same monitors in another order, or a list of another
// length, count as a change.
bool SameMonitorLayout(const std::vector<Win32Compat::Internal::MonitorEntry>& before,
    const std::vector<Win32Compat::Internal::MonitorEntry>& after)
{
    return std::equal(before.begin(), before.end(), after.begin(), after.end(), [](const auto& a, const auto& b) {
        return a.handle == b.handle && SameMonitorRect(a.display.monitorRect, b.display.monitorRect)
            && a.display.primary == b.display.primary;
    });
}

bool SameMonitorWorkAreas(const std::vector<Win32Compat::Internal::MonitorEntry>& before,
    const std::vector<Win32Compat::Internal::MonitorEntry>& after)
{
    return std::equal(before.begin(), before.end(), after.begin(), after.end(),
        [](const auto& a, const auto& b) { return SameMonitorRect(a.display.workRect, b.display.workRect); });
}

// Whether a monitor that stayed has a new DPI; added ones do not count.
bool MonitorDpiChanged(const std::vector<Win32Compat::Internal::MonitorEntry>& before,
    const std::vector<Win32Compat::Internal::MonitorEntry>& after)
{
    return std::any_of(after.begin(), after.end(), [&](const auto& monitor) {
        return std::any_of(before.begin(), before.end(), [&](const auto& old) {
            return old.handle == monitor.handle
                && (old.display.dpiX != monitor.display.dpiX || old.display.dpiY != monitor.display.dpiY);
        });
    });
}

// Packs the primary monitor's size into lParam, width in the low word: 1920 by 1080 becomes
// 0x04380780. Without monitors the size is 0 by 0. The 32 is the colour depth in bits per pixel.
void AnnounceDisplayChange()
{
    const auto primary = Win32Compat::Internal::PrimaryMonitor();
    const RECT rect = primary ? primary->display.monitorRect : RECT {};
    const auto width = static_cast<WORD>(rect.right - rect.left);
    const auto height = static_cast<WORD>(rect.bottom - rect.top);
    Win32Compat::Internal::BroadcastToTopLevelWindows(
        WM_DISPLAYCHANGE, 32, static_cast<LPARAM>(width | (DWORD(height) << 16)));
}

// The right and bottom edges are outside, so neighbouring monitors share no point: with one ending
// and the next starting at 1920, x = 1920 lies on the second.
bool MonitorContains(const RECT& rect, POINT point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

std::int64_t MonitorIntersectionArea(const RECT& a, const RECT& b)
{
    const std::int64_t width = std::int64_t(std::min(a.right, b.right)) - std::max(a.left, b.left);
    const std::int64_t height = std::int64_t(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
    // Both extents must be positive. Rectangles apart on both axes give two negative numbers,
    // whose product would look like a real area.
    return width > 0 && height > 0 ? width * height : 0;
}

// The gap between two spans on one axis (0 when they overlap or touch).
std::int64_t SpanGap(LONG aStart, LONG aEnd, LONG bStart, LONG bEnd)
{
    // At most one difference is positive for spans in order: 0 to 1920 and 2000 to 2100 give 80
    // and -2100, so the gap is 80.
    return std::max<std::int64_t>({ 0, std::int64_t(bStart) - aEnd, std::int64_t(aStart) - bEnd });
}

// The square is enough to compare distances, so no root is taken.
std::int64_t SquaredMonitorDistance(const RECT& monitor, const RECT& rect)
{
    const std::int64_t dx = SpanGap(monitor.left, monitor.right, rect.left, rect.right);
    const std::int64_t dy = SpanGap(monitor.top, monitor.bottom, rect.top, rect.bottom);
    return dx * dx + dy * dy;
}

// Only a strictly smaller distance replaces the best, so a tie goes to the earlier monitor. An
// empty list gives null.
HMONITOR NearestMonitor(const std::vector<Win32Compat::Internal::MonitorEntry>& monitors, const RECT& rect)
{
    HMONITOR nearest = nullptr;
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (const auto& monitor : monitors) {
        const std::int64_t distance = SquaredMonitorDistance(monitor.display.monitorRect, rect);
        if (distance < best) {
            best = distance;
            nearest = monitor.handle;
        }
    }
    return nearest;
}

// Decides for a point or rectangle that lies on no monitor. A flag other than the two tested here
// gives null.
HMONITOR MonitorByFallback(const std::vector<Win32Compat::Internal::MonitorEntry>& monitors, const RECT& rect, DWORD flags)
{
    if (flags == MONITOR_DEFAULTTOPRIMARY) {
        const auto primary = Win32Compat::Internal::PrimaryMonitor();
        return primary ? primary->handle : nullptr;
    }
    if (flags == MONITOR_DEFAULTTONEAREST)
        return NearestMonitor(monitors, rect);
    return nullptr;
}

bool IntersectMonitorRect(const RECT& a, const RECT& b, RECT& result)
{
    result = { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom) };
    return result.left < result.right && result.top < result.bottom;
}

} // namespace

namespace Win32Compat::Internal {

std::vector<MonitorEntry> Monitors()
{
    SimulatedDesktop& desktop = SimulatedDesktopState();
    {
        std::lock_guard lock(desktop.mutex);
        if (desktop.configured)
            return desktop.monitors;
    }
    // Fetched with the mutex released, because connecting may call ApplyDesktopDisplays, which
    // locks it. That call or another thread may have set the list meanwhile, so configured is
    // tested again and a list already there is kept.
    auto displays = DesktopOrDefaultDisplays();
    std::lock_guard lock(desktop.mutex);
    if (!desktop.configured)
        ConfigureMonitorsLocked(desktop, std::move(displays));
    return desktop.monitors;
}

std::optional<MonitorEntry> FindMonitor(HMONITOR handle)
{
    if (handle == nullptr)
        return std::nullopt;
    for (auto& monitor : Monitors()) {
        if (monitor.handle == handle)
            return monitor;
    }
    return std::nullopt;
}

// Falls back to the first monitor when none is marked primary, so the result is empty only when
// there are no monitors.
std::optional<MonitorEntry> PrimaryMonitor()
{
    const std::vector<MonitorEntry> monitors = Monitors();
    for (const auto& monitor : monitors) {
        if (monitor.display.primary)
            return monitor;
    }
    if (monitors.empty())
        return std::nullopt;
    return monitors.front();
}

// The smallest rectangle around all monitors; its left or top may be negative. Monitors at
// 0,0,1920,1080 and -1280,0,0,1024 give -1280,0,1920,1080.
RECT VirtualScreen()
{
    const std::vector<MonitorEntry> monitors = Monitors();
    if (monitors.empty())
        return {};
    RECT bounds = monitors.front().display.monitorRect;
    for (const auto& monitor : monitors) {
        const RECT& rect = monitor.display.monitorRect;
        bounds = { std::min(bounds.left, rect.left), std::min(bounds.top, rect.top), std::max(bounds.right, rect.right),
            std::max(bounds.bottom, rect.bottom) };
    }
    return bounds;
}

// Fetches the displays before locking, for the same reason as Monitors(), and sends no messages
// about the change.
void ResetDisplays()
{
    auto displays = DesktopOrDefaultDisplays();
    SimulatedDesktop& desktop = SimulatedDesktopState();
    std::lock_guard lock(desktop.mutex);
    ConfigureMonitorsLocked(desktop, std::move(displays));
    desktop.cursor.reset();
}

void ApplyDesktopDisplays(std::vector<Testing::SimulatedDisplay> displays)
{
    SimulatedDesktop& desktop = SimulatedDesktopState();
    std::vector<MonitorEntry> before;
    std::vector<MonitorEntry> after;
    bool announce = false;
    {
        std::lock_guard lock(desktop.mutex);
        // The first monitors anyone sees need no announcement.
        announce = desktop.configured;
        // Both states are copied so that comparing and broadcasting can happen after the unlock,
        // when window procedures may query the monitors.
        before = desktop.monitors;
        ConfigureMonitorsLocked(desktop, std::move(displays));
        after = desktop.monitors;
    }
    if (!announce)
        return;
    // A window's monitor may have a new DPI, or the window may now lie on
    // another monitor; each window hears only of its own change.
    for (HWND window : TopLevelWindows())
        AnnounceWindowDpi(window, DpiChangeCause::DisplayChanged);
    // Each message goes out for its own kind of difference: a change of work area alone sends
    // WM_SETTINGCHANGE but no WM_DISPLAYCHANGE.
    if (!SameMonitorLayout(before, after))
        AnnounceDisplayChange();
    if (!SameMonitorWorkAreas(before, after))
        BroadcastToTopLevelWindows(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    if (MonitorDpiChanged(before, after))
        BroadcastToTopLevelWindows(WM_SETTINGCHANGE, 0, 0);
}

} // namespace Win32Compat::Internal

BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data)
{
    if (dc != nullptr)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (callback == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // Callbacks run on a copy, unlocked: they may ask about monitors or even
    // change the configuration.
    for (const auto& monitor : Win32Compat::Internal::Monitors()) {
        RECT overlap {};
        // The overlap serves only as a test; a monitor that merely touches the clip rectangle is
        // passed over.
        if (clip != nullptr && !IntersectMonitorRect(*clip, monitor.display.monitorRect, overlap))
            continue;
        // Without a DC the callback is given the whole monitor rectangle.
        RECT rect = monitor.display.monitorRect;
        if (!callback(monitor.handle, nullptr, &rect, data))
            break;
    }
    return TRUE;
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info)
{
    const auto entry = Win32Compat::Internal::FindMonitor(monitor);
    if (!entry)
        return FailWithLastError(ERROR_INVALID_MONITOR_HANDLE);
    if (info == nullptr || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW)))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    info->rcMonitor = entry->display.monitorRect;
    info->rcWork = entry->display.workRect;
    info->dwFlags = entry->display.primary ? MONITORINFOF_PRIMARY : 0;
    // The size is the only sign that the caller's structure has room for szDevice; writing the
    // name into a plain MONITORINFO would run past its end.
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        auto* extended = static_cast<MONITORINFOEXW*>(info);
        // A device name longer than the field is cut, still terminated.
        const std::u16string& name = entry->display.deviceName;
        const std::size_t length = std::min<std::size_t>(name.size(), CCHDEVICENAME - 1);
        std::memset(extended->szDevice, 0, sizeof extended->szDevice);
        std::memcpy(extended->szDevice, name.data(), length * sizeof(WCHAR));
    }
    return TRUE;
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    const auto monitors = Win32Compat::Internal::Monitors();
    for (const auto& monitor : monitors) {
        if (MonitorContains(monitor.display.monitorRect, point))
            return monitor.handle;
    }
    // The point becomes a rectangle of one pixel, so that the fallback can measure its distance to
    // the monitors.
    return MonitorByFallback(monitors, RECT { point.x, point.y, point.x + 1, point.y + 1 }, flags);
}

HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags)
{
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto monitors = Win32Compat::Internal::Monitors();
    HMONITOR largest = nullptr;
    // Starting at 0 with a strict comparison, an empty rectangle matches no monitor and goes to
    // the fallback, and equal overlaps keep the earlier monitor.
    std::int64_t largestArea = 0;
    for (const auto& monitor : monitors) {
        const std::int64_t area = MonitorIntersectionArea(monitor.display.monitorRect, *rect);
        if (area > largestArea) {
            largestArea = area;
            largest = monitor.handle;
        }
    }
    if (largest != nullptr)
        return largest;
    return MonitorByFallback(monitors, *rect, flags);
}

BOOL GetCursorPos(LPPOINT point)
{
    if (point == nullptr)
        return FailWithLastError(ERROR_NOACCESS);
    if (const std::optional<POINT> desktopCursor = Win32Compat::Internal::DesktopBridge::CursorPosition()) {
        *point = *desktopCursor;
        return TRUE;
    }
    {
        SimulatedDesktop& desktop = SimulatedDesktopState();
        std::lock_guard lock(desktop.mutex);
        if (desktop.cursor) {
            *point = *desktop.cursor;
            return TRUE;
        }
    }
    // Asked after the lock above has ended, since PrimaryMonitor takes the same mutex. A 1920 by
    // 1080 monitor at the origin gives 960,540, and no monitor at all gives 0,0.
    const auto primary = Win32Compat::Internal::PrimaryMonitor();
    const RECT rect = primary ? primary->display.monitorRect : RECT {};
    *point = { rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2 };
    return TRUE;
}

namespace Win32Compat::Testing {

// One primary monitor at 96 DPI, which is 100% scaling, with a work area that covers all of it.
std::vector<SimulatedDisplay> DefaultDisplays()
{
    return { SimulatedDisplay { u"\\\\.\\DISPLAY1", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 }, 96, 96, true } };
}

void SetDisplays(std::vector<SimulatedDisplay> displays)
{
    {
        SimulatedDesktop& desktop = SimulatedDesktopState();
        std::lock_guard lock(desktop.mutex);
        ConfigureMonitorsLocked(desktop, std::move(displays));
    }
    // Sent after the lock has ended, because it reads the monitors again. Unlike
    // ApplyDesktopDisplays it is sent even when nothing changed.
    AnnounceDisplayChange();
}

// An empty position brings back the middle of the primary monitor. A position reported by the
// desktop still comes first in GetCursorPos.
void SetCursorPosition(std::optional<POINT> position)
{
    SimulatedDesktop& desktop = SimulatedDesktopState();
    std::lock_guard lock(desktop.mutex);
    desktop.cursor = position;
}

} // namespace Win32Compat::Testing
