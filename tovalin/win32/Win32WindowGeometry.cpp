/*
 * Converts between device-independent pixels and physical pixels for window frames, client points
 * and positions on named displays. Each conversion first settles on a DPI, from the window, its
 * monitor or the system, and turns it into a scale by dividing by 96. Results in pixels are
 * rounded to whole numbers, while results in device-independent pixels keep their fraction.
 * Display positions are relative to their monitor's top left corner, so that origin is added or
 * subtracted in pixels and only the offset is scaled.
 */
#include "tovalin/win32/Win32WindowGeometry.h"

#include "tovalin/win32/Win32DisplayService.h"
#include "tovalin/win32/Win32DpiFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Tovalin::Platform::Win32 {

namespace {

// number × numerator / denominator rounded as MulDiv rounds.
int ScaleLikeMulDiv(int number, UINT numerator, UINT denominator)
{
    // MulDiv also reports a zero denominator as -1.
    if (denominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    // Half the denominator is added away from zero because integer division truncates. 17 from 96
    // to 144 DPI gives (2448 + 48) / 96 = 26, and -17 gives -26.
    const std::int64_t half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

UINT MonitorDpi(HMONITOR monitor)
{
    UINT dpiX = 0;
    UINT dpiY = 0;
    // Zero stands for an unknown DPI, so each caller picks its own fallback: the system DPI in
    // GetWindowDpi, 96 in DisplayPointToScreen.
    if (monitor == nullptr || GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK || dpiX == 0)
        return 0;
    return dpiX;
}

struct MonitorFound {
    HMONITOR monitor = nullptr;
    // Borrowed from the caller of FindDisplayMonitor, valid because the enumeration ends before
    // that call returns.
    const std::string* displayId = nullptr;
};

BOOL FindMonitorByDisplayId(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto& search = *reinterpret_cast<MonitorFound*>(data);
    MONITORINFOEXW info {};
    // The size tells GetMonitorInfoW that this is the larger structure with room for szDevice, so
    // it must be set before the call.
    info.cbSize = sizeof(info);
    // TRUE continues the enumeration, so a monitor that cannot be read is skipped instead of
    // ending the search.
    if (!GetMonitorInfoW(monitor, &info))
        return TRUE;
    if (DisplayIdFromDeviceName(info.szDevice) != *search.displayId)
        return TRUE;
    search.monitor = monitor;
    return FALSE;
}

} // namespace

double RoundHalfAwayFromZero(double value)
{
    return std::round(value);
}

UINT GetWindowDpi(HWND hwnd)
{
    if (hwnd == nullptr)
        return GetSystemDpi();
    if (const auto getDpiForWindow = GetDpiFunctions().getDpiForWindow) {
        // GetDpiForWindow answers 0 for an invalid window, which moves on to the monitor's DPI.
        if (const UINT dpi = getDpiForWindow(hwnd); dpi != 0)
            return dpi;
    }
    if (const UINT dpi = MonitorDpi(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST)); dpi != 0)
        return dpi;
    return GetSystemDpi();
}

int GetSystemMetricForDpi(int index, UINT dpi)
{
    const UINT systemDpi = GetSystemDpi();
    if (dpi == 0)
        dpi = systemDpi;
    if (const auto forDpi = GetDpiFunctions().getSystemMetricsForDpi)
        return forDpi(index, dpi);
    const int value = GetSystemMetrics(index);
    // Without the per-DPI function, the plain metric is taken as a value at the system DPI and
    // scaled from there: 8 at 96 becomes 12 at 144.
    return dpi == systemDpi ? value : ScaleLikeMulDiv(value, dpi, systemDpi);
}

bool AdjustWindowRectForDpi(RECT* rect, DWORD style, bool hasMenu, DWORD extendedStyle, UINT dpi)
{
    if (rect == nullptr)
        return false;
    const UINT systemDpi = GetSystemDpi();
    if (dpi == 0)
        dpi = systemDpi;
    if (const auto forDpi = GetDpiFunctions().adjustWindowRectExForDpi)
        return forDpi(rect, style, hasMenu ? TRUE : FALSE, extendedStyle, dpi) != FALSE;
    // AdjustWindowRectEx overwrites the rectangle, so the client edges are kept to measure the
    // frame's thickness on each side.
    const RECT given = *rect;
    if (!AdjustWindowRectEx(rect, style, hasMenu ? TRUE : FALSE, extendedStyle))
        return false;
    if (dpi == systemDpi)
        return true;
    // Only the frame is scaled; the client area keeps its size. With a client left edge of 0 and
    // an adjusted edge of -8 at 96 DPI, 144 DPI gives 0 - 12 = -12.
    rect->left = given.left - ScaleLikeMulDiv(given.left - rect->left, dpi, systemDpi);
    rect->top = given.top - ScaleLikeMulDiv(given.top - rect->top, dpi, systemDpi);
    rect->right = given.right + ScaleLikeMulDiv(rect->right - given.right, dpi, systemDpi);
    rect->bottom = given.bottom + ScaleLikeMulDiv(rect->bottom - given.bottom, dpi, systemDpi);
    return true;
}

OuterSize OuterSizeForClientSize(Size size, DpiScale scale, DWORD style, DWORD extendedStyle)
{
    const DpiScale safe = scale.Sanitized();
    // A client side is at least one pixel, even for an empty size.
    const int width = std::max(1, static_cast<int>(RoundHalfAwayFromZero(safe.x * size.width)));
    const int height = std::max(1, static_cast<int>(RoundHalfAwayFromZero(safe.y * size.height)));
    RECT rect { 0, 0, width, height };
    AdjustWindowRectEx(&rect, style, FALSE, extendedStyle);
    // The frame pushes left and top below zero, so the outer size is the difference of the edges:
    // -8 to 808 is 816 wide.
    return OuterSize { std::max(1, static_cast<int>(rect.right - rect.left)),
        std::max(1, static_cast<int>(rect.bottom - rect.top)) };
}

POINT ClientDipToPixels(HWND hwnd, Point point)
{
    // At 144 DPI the scale is 1.5, so 10.5 becomes 15.75 and rounds to pixel 16.
    const double scale = DpiScale::SanitizeComponent(GetWindowDpi(hwnd) / 96.0);
    return POINT { static_cast<LONG>(static_cast<std::int32_t>(RoundHalfAwayFromZero(point.x * scale))),
        static_cast<LONG>(static_cast<std::int32_t>(RoundHalfAwayFromZero(point.y * scale))) };
}

Point ClientPixelsToDip(HWND hwnd, POINT point)
{
    const double scale = DpiScale::SanitizeComponent(GetWindowDpi(hwnd) / 96.0);
    // The quotient is not rounded, so a point sent through both conversions can come back slightly
    // changed: 10.5 becomes 16, then about 10.67.
    return Point { point.x / scale, point.y / scale };
}

HMONITOR FindDisplayMonitor(const std::string& displayId)
{
    MonitorFound search;
    search.displayId = &displayId;
    // The return value is no guide here, since the callback stops the enumeration with FALSE on a
    // match; a monitor left null means no match.
    EnumDisplayMonitors(nullptr, nullptr, FindMonitorByDisplayId, reinterpret_cast<LPARAM>(&search));
    return search.monitor;
}

bool NoMonitorIsActive()
{
    return GetSystemMetrics(SM_CMONITORS) <= 0;
}

ScreenPointResult ScreenBoundsPointToScreen(const ScreenPoint& position)
{
    const double scale = DpiScale::SanitizeComponent(GetSystemDpi() / 96.0);
    // The virtual screen's origin is already in pixels and may be negative, so only the position
    // is scaled.
    return ScreenPointResult { true,
        static_cast<int>(RoundHalfAwayFromZero(GetSystemMetrics(SM_XVIRTUALSCREEN) + position.x * scale)),
        static_cast<int>(RoundHalfAwayFromZero(GetSystemMetrics(SM_YVIRTUALSCREEN) + position.y * scale)) };
}

ScreenPointResult DisplayPointToScreen(const ScreenPoint& position)
{
    HMONITOR monitor = FindDisplayMonitor(position.displayId);
    // A program with no display to name still places its windows somewhere.
    if (monitor == nullptr && NoMonitorIsActive())
        return ScreenBoundsPointToScreen(position);
    MONITORINFO info {};
    info.cbSize = sizeof(info);
    // An unknown display id ends here as not found while other monitors are active.
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info))
        return {};
    UINT dpi = MonitorDpi(monitor);
    if (dpi == 0)
        dpi = 96;
    const double scale = dpi / 96.0;
    // On a monitor starting at 1920 with 144 DPI, position 100 lands on pixel 1920 + 150 = 2070.
    return ScreenPointResult { true,
        static_cast<int>(RoundHalfAwayFromZero(info.rcMonitor.left + position.x * scale)),
        static_cast<int>(RoundHalfAwayFromZero(info.rcMonitor.top + position.y * scale)) };
}

ScreenPoint ScreenPointToDisplayPosition(POINT point, HMONITOR fallback)
{
    // With MONITOR_DEFAULTTONULL a point outside all monitors gives null instead of the nearest
    // one, which lets the caller's fallback decide.
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONULL);
    if (monitor == nullptr)
        monitor = fallback;
    MONITORINFOEXW info {};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info))
        return ScreenPoint {};
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK || dpiX == 0 || dpiY == 0)
        dpiX = dpiY = 96;
    // Reverses DisplayPointToScreen: (2070 - 1920) / 1.5 is 100. On the fallback monitor the
    // result can be negative or past its edges, because the point lies outside it.
    return ScreenPoint { DisplayIdFromDeviceName(info.szDevice), (point.x - info.rcMonitor.left) / (dpiX / 96.0),
        (point.y - info.rcMonitor.top) / (dpiY / 96.0) };
}

} // namespace Tovalin::Platform::Win32
