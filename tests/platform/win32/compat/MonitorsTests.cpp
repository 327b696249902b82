#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;

std::tuple<LONG, LONG, LONG, LONG> MonitorTestEdges(const RECT& rect)
{
    return { rect.left, rect.top, rect.right, rect.bottom };
}

// Left: 1920×1080 at 96 DPI; primary in the middle: 2560×1440 at 144 DPI
// with a 48-pixel taskbar; right, higher up: a portrait 1080×1920 at 120 DPI.
std::vector<Simulated::SimulatedDisplay> ThreeMonitors()
{
    return {
        { u"\\\\.\\DISPLAY2", { -1920, 0, 0, 1080 }, { -1920, 0, 0, 1080 }, 96, 96, false },
        { u"\\\\.\\DISPLAY1", { 0, 0, 2560, 1440 }, { 0, 0, 2560, 1392 }, 144, 144, true },
        { u"\\\\.\\DISPLAY3", { 2560, -500, 3640, 1420 }, { 2560, -500, 3640, 1420 }, 120, 120, false },
    };
}

struct Enumerated {
    std::vector<HMONITOR> monitors;
    std::vector<RECT> rects;
    std::size_t stopAfter = 100;
};

BOOL CollectMonitor(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data)
{
    auto* enumerated = reinterpret_cast<Enumerated*>(data);
    EXPECT_EQ(dc, nullptr);
    enumerated->monitors.push_back(monitor);
    enumerated->rects.push_back(*rect);
    return enumerated->monitors.size() < enumerated->stopAfter;
}

std::u16string DeviceOf(HMONITOR monitor)
{
    MONITORINFOEXW info {};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info))
        return u"(none)";
    return info.szDevice;
}

class MonitorsTest : public ::testing::Test {
protected:
    ~MonitorsTest() override { Simulated::ResetState(); }
};

TEST_F(MonitorsTest, TheDefaultDesktopIsOnePrimaryFullHdMonitor)
{
    Enumerated enumerated;
    ASSERT_TRUE(EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&enumerated)));
    ASSERT_EQ(enumerated.monitors.size(), 1u);

    MONITORINFOEXW info {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoW(enumerated.monitors[0], &info));
    EXPECT_EQ(MonitorTestEdges(info.rcMonitor), MonitorTestEdges(RECT { 0, 0, 1920, 1080 }));
    EXPECT_EQ(MonitorTestEdges(info.rcWork), MonitorTestEdges(RECT { 0, 0, 1920, 1080 }));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(std::u16string(info.szDevice), u"\\\\.\\DISPLAY1");

    POINT cursor {};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 960);
    EXPECT_EQ(cursor.y, 540);

    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    UINT dpiX = 0;
    UINT dpiY = 0;
    ASSERT_EQ(GetDpiForMonitor(enumerated.monitors[0], MDT_EFFECTIVE_DPI, &dpiX, &dpiY), S_OK);
    EXPECT_EQ(dpiX, 96u);
    EXPECT_EQ(dpiY, 96u);
}

TEST_F(MonitorsTest, EnumerationFollowsTheConfigurationClipsAndStops)
{
    Simulated::SetDisplays(ThreeMonitors());

    Enumerated all;
    ASSERT_TRUE(EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&all)));
    ASSERT_EQ(all.monitors.size(), 3u);
    EXPECT_EQ(DeviceOf(all.monitors[0]), u"\\\\.\\DISPLAY2");
    EXPECT_EQ(DeviceOf(all.monitors[1]), u"\\\\.\\DISPLAY1");
    EXPECT_EQ(DeviceOf(all.monitors[2]), u"\\\\.\\DISPLAY3");
    EXPECT_EQ(MonitorTestEdges(all.rects[2]), MonitorTestEdges(RECT { 2560, -500, 3640, 1420 }));

    // A clip over the seam of the first two: only they, each whole.
    Enumerated clipped;
    const RECT clip { -100, 100, 100, 200 };
    ASSERT_TRUE(EnumDisplayMonitors(nullptr, &clip, &CollectMonitor, reinterpret_cast<LPARAM>(&clipped)));
    ASSERT_EQ(clipped.monitors.size(), 2u);
    EXPECT_EQ(clipped.monitors[0], all.monitors[0]);
    EXPECT_EQ(clipped.monitors[1], all.monitors[1]);
    EXPECT_EQ(MonitorTestEdges(clipped.rects[0]), MonitorTestEdges(RECT { -1920, 0, 0, 1080 }));

    Enumerated stopped;
    stopped.stopAfter = 1;
    EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&stopped));
    EXPECT_EQ(stopped.monitors.size(), 1u);

    EXPECT_FALSE(EnumDisplayMonitors(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(MonitorsTest, GetMonitorInfoWTakesBothStructureSizesOnly)
{
    struct Case {
        DWORD cbSize;
        bool succeeds;
    };
    const Case cases[] = { { 40, true }, { 104, true }, { 0, false }, { 39, false }, { 72, false }, { 105, false } };
    HMONITOR primary = MonitorFromPoint({ 0, 0 }, MONITOR_DEFAULTTONULL);
    ASSERT_NE(primary, nullptr);
    for (const Case& c : cases) {
        MONITORINFOEXW info {};
        info.cbSize = c.cbSize;
        info.szDevice[0] = u'?';
        SetLastError(0);
        EXPECT_EQ(GetMonitorInfoW(primary, &info) != FALSE, c.succeeds) << c.cbSize;
        if (!c.succeeds) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.cbSize;
        }
        if (c.cbSize == 40) {
            EXPECT_EQ(info.szDevice[0], u'?') << "the short form leaves the device name alone";
        }
    }

    MONITORINFO info { sizeof(MONITORINFO), {}, {}, 0 };
    EXPECT_FALSE(GetMonitorInfoW(nullptr, &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MONITOR_HANDLE);
    EXPECT_FALSE(GetMonitorInfoW(reinterpret_cast<HMONITOR>(0x1234), &info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MONITOR_HANDLE);
}

TEST_F(MonitorsTest, MonitorFromPointHonoursItsFallbackFlags)
{
    Simulated::SetDisplays(ThreeMonitors());
    struct Case {
        POINT point;
        DWORD flags;
        const char16_t* device;
    };
    const Case cases[] = {
        { { -1, 0 }, MONITOR_DEFAULTTONULL, u"\\\\.\\DISPLAY2" },
        { { 0, 0 }, MONITOR_DEFAULTTONULL, u"\\\\.\\DISPLAY1" },
        { { 2559, 1439 }, MONITOR_DEFAULTTONULL, u"\\\\.\\DISPLAY1" },
        { { 2560, 1419 }, MONITOR_DEFAULTTONULL, u"\\\\.\\DISPLAY3" },
        // Right and bottom edges are outside.
        { { 2000, 1440 }, MONITOR_DEFAULTTONULL, u"(none)" },
        { { 2000, 1440 }, MONITOR_DEFAULTTOPRIMARY, u"\\\\.\\DISPLAY1" },
        { { 2000, 1460 }, MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY1" },
        // Above the primary, 400 pixels left of the raised right monitor
        // but 100 pixels above the primary: the primary is nearer.
        { { 2160, -100 }, MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY1" },
        { { 2500, -400 }, MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY3" },
        { { -5000, 500 }, MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY2" },
        { { -5000, 500 }, MONITOR_DEFAULTTOPRIMARY, u"\\\\.\\DISPLAY1" },
        { { 9000, 9000 }, MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY3" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceOf(MonitorFromPoint(c.point, c.flags)), c.device) << c.point.x << "," << c.point.y;
}

TEST_F(MonitorsTest, MonitorFromRectPicksTheLargestOverlapElseItsFallback)
{
    Simulated::SetDisplays(ThreeMonitors());
    struct Case {
        RECT rect;
        DWORD flags;
        const char16_t* device;
    };
    const Case cases[] = {
        // Mostly on the left monitor, partly on the primary.
        { { -300, 10, 100, 110 }, MONITOR_DEFAULTTONULL, u"\\\\.\\DISPLAY2" },
        { { -100, 10, 300, 110 }, MONITOR_DEFAULTTONULL, u"\\\\.\\DISPLAY1" },
        { { 2500, -400, 2700, -300 }, MONITOR_DEFAULTTONULL, u"\\\\.\\DISPLAY3" },
        { { 0, 2000, 100, 2100 }, MONITOR_DEFAULTTONULL, u"(none)" },
        { { 0, 2000, 100, 2100 }, MONITOR_DEFAULTTOPRIMARY, u"\\\\.\\DISPLAY1" },
        { { -1900, 2000, -1800, 2100 }, MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY2" },
        // An empty rectangle overlaps nothing.
        { { 10, 10, 10, 10 }, MONITOR_DEFAULTTONULL, u"(none)" },
        { { 10, 10, 10, 10 }, MONITOR_DEFAULTTONEAREST, u"\\\\.\\DISPLAY1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceOf(MonitorFromRect(&c.rect, c.flags)), c.device) << c.rect.left << "," << c.rect.top;
    EXPECT_EQ(MonitorFromRect(nullptr, MONITOR_DEFAULTTONEAREST), nullptr);
}

TEST_F(MonitorsTest, AMonitorKeepsItsHandleWhileItStaysConfigured)
{
    Simulated::SetDisplays(ThreeMonitors());
    HMONITOR left = MonitorFromPoint({ -10, 10 }, MONITOR_DEFAULTTONULL);
    HMONITOR right = MonitorFromPoint({ 3000, 10 }, MONITOR_DEFAULTTONULL);

    auto displays = ThreeMonitors();
    displays.pop_back();
    displays[0].dpiX = displays[0].dpiY = 192;
    Simulated::SetDisplays(displays);
    EXPECT_EQ(MonitorFromPoint({ -10, 10 }, MONITOR_DEFAULTTONULL), left);
    MONITORINFO info { sizeof(MONITORINFO), {}, {}, 0 };
    EXPECT_FALSE(GetMonitorInfoW(right, &info)) << "a removed monitor's handle is dead";

    Simulated::SetDisplays(ThreeMonitors());
    EXPECT_NE(MonitorFromPoint({ 3000, 10 }, MONITOR_DEFAULTTONULL), right) << "handles are not reused";
}

TEST_F(MonitorsTest, TheCursorFollowsThePrimaryUntilATestPlacesIt)
{
    Simulated::SetDisplays(ThreeMonitors());
    POINT cursor {};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 1280);
    EXPECT_EQ(cursor.y, 720);

    Simulated::SetCursorPosition(POINT { -5000, -5000 });
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, -5000) << "outside every monitor, as during a configuration change";
    EXPECT_EQ(cursor.y, -5000);

    EXPECT_FALSE(GetCursorPos(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOACCESS);
}

TEST_F(MonitorsTest, WithoutMonitorsNothingIsFoundAndNothingCrashes)
{
    Simulated::SetDisplays({});
    Enumerated enumerated;
    EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, &CollectMonitor, reinterpret_cast<LPARAM>(&enumerated)));
    EXPECT_TRUE(enumerated.monitors.empty());
    EXPECT_EQ(MonitorFromPoint({ 0, 0 }, MONITOR_DEFAULTTONEAREST), nullptr);
    EXPECT_EQ(MonitorFromPoint({ 0, 0 }, MONITOR_DEFAULTTOPRIMARY), nullptr);
    POINT cursor { 1, 1 };
    EXPECT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(GetDpiForSystem(), 96u);
}

} // namespace
