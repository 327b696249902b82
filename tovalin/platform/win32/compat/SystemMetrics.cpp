#include "tovalin/platform/win32/compat/SystemMetrics.h"

#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <map>
#include <mutex>

namespace {

// Window styles as the window manager defines them; repeated here so that
// metrics do not depend on the window manager's header.
constexpr DWORD metricBorderStyle = 0x00800000;
constexpr DWORD metricDialogFrameStyle = 0x00400000;
constexpr DWORD metricCaptionStyle = metricBorderStyle | metricDialogFrameStyle;
constexpr DWORD metricSizingFrameStyle = 0x00040000;
constexpr DWORD metricDialogModalFrameExStyle = 0x00000001;
constexpr DWORD metricToolWindowExStyle = 0x00000080;
constexpr DWORD metricClientEdgeExStyle = 0x00000200;
constexpr DWORD metricStaticEdgeExStyle = 0x00020000;

struct FixedMetric {
    int index;
    int valueAt96Dpi;
    // Sizes of interface elements grow with the DPI; counts and flags do not.
    bool scales;
};

// Windows 10's values at 96 DPI.
constexpr FixedMetric fixedMetrics[] = {
    { SM_CXVSCROLL, 17, true },
    { SM_CYHSCROLL, 17, true },
    { SM_CYCAPTION, 23, true },
    { SM_CXBORDER, 1, false },
    { SM_CYBORDER, 1, false },
    { SM_CXDLGFRAME, 3, true },
    { SM_CYDLGFRAME, 3, true },
    { SM_CXICON, 32, true },
    { SM_CYICON, 32, true },
    { SM_CXCURSOR, 32, true },
    { SM_CYCURSOR, 32, true },
    { SM_CYMENU, 20, true },
    { SM_MOUSEPRESENT, 1, false },
    { SM_SWAPBUTTON, 0, false },
    { SM_CXMIN, 136, true },
    { SM_CYMIN, 39, true },
    { SM_CXSIZE, 36, true },
    { SM_CYSIZE, 22, true },
    { SM_CXFRAME, 4, true },
    { SM_CYFRAME, 4, true },
    { SM_CXMINTRACK, 136, true },
    { SM_CYMINTRACK, 39, true },
    { SM_CXDOUBLECLK, 4, true },
    { SM_CYDOUBLECLK, 4, true },
    { SM_CMOUSEBUTTONS, 3, false },
    { SM_CXEDGE, 2, true },
    { SM_CYEDGE, 2, true },
    { SM_CXSMICON, 16, true },
    { SM_CYSMICON, 16, true },
    { SM_CYSMCAPTION, 23, true },
    { SM_CXDRAG, 4, true },
    { SM_CYDRAG, 4, true },
    { SM_MOUSEWHEELPRESENT, 1, false },
    { SM_SAMEDISPLAYFORMAT, 1, false },
    { SM_CXFOCUSBORDER, 1, true },
    { SM_CYFOCUSBORDER, 1, true },
    { SM_CXPADDEDBORDER, 4, true },
    { SM_DIGITIZER, 0, false },
    { SM_MAXIMUMTOUCHES, 0, false },
    { SM_REMOTESESSION, 0, false },
};

struct SimulatedMetrics {
    std::mutex mutex;
    std::map<int, int> overrides;
};

// Never destroyed: the X11 bridge's threads read metrics (double clicks)
// until the process is gone, static destructors included.
SimulatedMetrics& SimulatedMetricOverrides()
{
    static auto* const metrics = new SimulatedMetrics();
    return *metrics;
}

std::optional<int> OverriddenMetric(int index)
{
    SimulatedMetrics& metrics = SimulatedMetricOverrides();
    std::lock_guard lock(metrics.mutex);
    const auto found = metrics.overrides.find(index);
    if (found == metrics.overrides.end())
        return std::nullopt;
    return found->second;
}

const FixedMetric* FindFixedMetric(int index)
{
    for (const FixedMetric& metric : fixedMetrics) {
        if (metric.index == index)
            return &metric;
    }
    return nullptr;
}

// `systemView`: the value as GetSystemMetrics reports it (an override as
// set); otherwise an override is scaled from the system DPI to `dpi`.
int MetricAt(int index, UINT dpi, bool systemView);

RECT PrimaryMonitorRect(bool workArea)
{
    const auto primary = Win32Compat::Internal::PrimaryMonitor();
    if (!primary)
        return {};
    return workArea ? primary->display.workRect : primary->display.monitorRect;
}

// The thickness a maximized or largest window keeps outside the screen.
int SizingFrameThickness(UINT dpi, bool systemView, bool vertical)
{
    return MetricAt(vertical ? SM_CYFRAME : SM_CXFRAME, dpi, systemView) + MetricAt(SM_CXPADDEDBORDER, dpi, systemView);
}

std::optional<int> MetricOfDisplays(int index, UINT dpi, bool systemView)
{
    switch (index) {
    case SM_CXSCREEN: return PrimaryMonitorRect(false).right - PrimaryMonitorRect(false).left;
    case SM_CYSCREEN: return PrimaryMonitorRect(false).bottom - PrimaryMonitorRect(false).top;
    case SM_CXFULLSCREEN: return PrimaryMonitorRect(true).right - PrimaryMonitorRect(true).left;
    case SM_CYFULLSCREEN:
        return PrimaryMonitorRect(true).bottom - PrimaryMonitorRect(true).top - MetricAt(SM_CYCAPTION, dpi, systemView);
    case SM_CXMAXIMIZED: return PrimaryMonitorRect(true).right - PrimaryMonitorRect(true).left + 2 * SizingFrameThickness(dpi, systemView, false);
    case SM_CYMAXIMIZED: return PrimaryMonitorRect(true).bottom - PrimaryMonitorRect(true).top + 2 * SizingFrameThickness(dpi, systemView, true);
    case SM_XVIRTUALSCREEN: return Win32Compat::Internal::VirtualScreen().left;
    case SM_YVIRTUALSCREEN: return Win32Compat::Internal::VirtualScreen().top;
    case SM_CXVIRTUALSCREEN: return Win32Compat::Internal::VirtualScreen().right - Win32Compat::Internal::VirtualScreen().left;
    case SM_CYVIRTUALSCREEN: return Win32Compat::Internal::VirtualScreen().bottom - Win32Compat::Internal::VirtualScreen().top;
    case SM_CXMAXTRACK: return MetricAt(SM_CXVIRTUALSCREEN, dpi, systemView) + 2 * SizingFrameThickness(dpi, systemView, false);
    case SM_CYMAXTRACK: return MetricAt(SM_CYVIRTUALSCREEN, dpi, systemView) + 2 * SizingFrameThickness(dpi, systemView, true);
    case SM_CMONITORS: return static_cast<int>(Win32Compat::Internal::Monitors().size());
    default: return std::nullopt;
    }
}

int MetricAt(int index, UINT dpi, bool systemView)
{
    const FixedMetric* fixed = FindFixedMetric(index);
    if (const auto overridden = OverriddenMetric(index)) {
        if (systemView || fixed == nullptr || !fixed->scales)
            return *overridden;
        return Win32Compat::Internal::ScaleForDpi(*overridden, dpi, Win32Compat::Internal::PrimaryDpi());
    }
    if (fixed != nullptr)
        return fixed->scales ? Win32Compat::Internal::ScaleForDpi(fixed->valueAt96Dpi, dpi) : fixed->valueAt96Dpi;
    return MetricOfDisplays(index, dpi, systemView).value_or(0);
}

void InflateRectBy(RECT& rect, int dx, int dy)
{
    rect.left -= dx;
    rect.top -= dy;
    rect.right += dx;
    rect.bottom += dy;
}

BOOL AdjustWindowRectWithMetrics(RECT& rect, DWORD style, bool menu, DWORD exStyle, UINT dpi, bool systemView)
{
    const auto metric = [&](int index) { return MetricAt(index, dpi, systemView); };
    if ((style & metricCaptionStyle) == metricCaptionStyle)
        rect.top -= metric((exStyle & metricToolWindowExStyle) != 0 ? SM_CYSMCAPTION : SM_CYCAPTION);
    if (menu)
        rect.top -= metric(SM_CYMENU);
    const int padding = metric(SM_CXPADDEDBORDER);
    if ((style & metricSizingFrameStyle) != 0)
        InflateRectBy(rect, metric(SM_CXSIZEFRAME) + padding, metric(SM_CYSIZEFRAME) + padding);
    else if ((style & metricDialogFrameStyle) != 0 || (exStyle & metricDialogModalFrameExStyle) != 0)
        InflateRectBy(rect, metric(SM_CXFIXEDFRAME) + padding, metric(SM_CYFIXEDFRAME) + padding);
    else if ((style & metricBorderStyle) != 0)
        InflateRectBy(rect, metric(SM_CXBORDER), metric(SM_CYBORDER));
    if ((exStyle & metricClientEdgeExStyle) != 0)
        InflateRectBy(rect, metric(SM_CXEDGE), metric(SM_CYEDGE));
    if ((exStyle & metricStaticEdgeExStyle) != 0)
        InflateRectBy(rect, metric(SM_CXBORDER), metric(SM_CYBORDER));
    return TRUE;
}

} // namespace

namespace Win32Compat::Internal {

int SystemMetricForDpi(int index, UINT dpi)
{
    return MetricAt(index, dpi, false);
}

BOOL AdjustWindowRectAtDpi(RECT& rect, DWORD style, bool menu, DWORD exStyle, UINT dpi)
{
    return AdjustWindowRectWithMetrics(rect, style, menu, exStyle, dpi, false);
}

void ResetSystemMetrics()
{
    std::lock_guard lock(SimulatedMetricOverrides().mutex);
    SimulatedMetricOverrides().overrides.clear();
}

} // namespace Win32Compat::Internal

int GetSystemMetrics(int index)
{
    return MetricAt(index, GetDpiForSystem(), true);
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle)
{
    if (rect == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    return AdjustWindowRectWithMetrics(*rect, style, menu != FALSE, exStyle, GetDpiForSystem(), true);
}

namespace Win32Compat::Testing {

void SetSystemMetric(int index, std::optional<int> value)
{
    std::lock_guard lock(SimulatedMetricOverrides().mutex);
    if (value)
        SimulatedMetricOverrides().overrides[index] = *value;
    else
        SimulatedMetricOverrides().overrides.erase(index);
}

} // namespace Win32Compat::Testing
