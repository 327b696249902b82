#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/SystemInfo.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <gtest/gtest.h>

namespace {

namespace Simulated = Win32Compat::Testing;

// A primary at 144 DPI and a second monitor at 192 DPI to its right.
void UseTwoMonitorsOfDifferentDpi()
{
    Simulated::SetDisplays({
        { u"\\\\.\\DISPLAY1", { 0, 0, 2560, 1440 }, { 0, 0, 2560, 1392 }, 144, 144, true },
        { u"\\\\.\\DISPLAY2", { 2560, 0, 6400, 2160 }, { 2560, 0, 6400, 2160 }, 192, 192, false },
    });
}

class HighDpiTest : public ::testing::Test {
protected:
    ~HighDpiTest() override { Simulated::ResetState(); }
};

TEST_F(HighDpiTest, TheProcessDeclaresItsAwarenessOnlyOnce)
{
    struct Case {
        LONG_PTR context;
        bool accepted;
    };
    const Case cases[] = { { -1, true }, { -2, true }, { -3, true }, { -4, true }, { -5, true }, { 0, false },
        { -6, false }, { 1, false } };
    for (const Case& c : cases) {
        Simulated::ResetState();
        SetLastError(0);
        EXPECT_EQ(SetProcessDpiAwarenessContext(reinterpret_cast<DPI_AWARENESS_CONTEXT>(c.context)) != FALSE, c.accepted)
            << c.context;
        if (!c.accepted) {
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << c.context;
            continue;
        }
        EXPECT_FALSE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) << c.context;
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.context;
        EXPECT_EQ(SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE), E_ACCESSDENIED) << c.context;
    }

    Simulated::ResetState();
    EXPECT_EQ(SetProcessDpiAwareness(static_cast<PROCESS_DPI_AWARENESS>(3)), E_INVALIDARG);
    EXPECT_EQ(SetProcessDpiAwareness(PROCESS_SYSTEM_DPI_AWARE), S_OK);
    EXPECT_FALSE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    PROCESS_DPI_AWARENESS awareness = PROCESS_DPI_UNAWARE;
    EXPECT_EQ(GetProcessDpiAwareness(nullptr, &awareness), S_OK);
    EXPECT_EQ(awareness, PROCESS_SYSTEM_DPI_AWARE);
    EXPECT_EQ(GetProcessDpiAwareness(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(HighDpiTest, EachAwarenessSeesTheDpiItIsToldOf)
{
    struct Case {
        const char* name;
        DPI_AWARENESS_CONTEXT context;
        UINT system;
        UINT primary;
        UINT second;
    };
    const Case cases[] = {
        { "never declared", nullptr, 96, 96, 96 },
        { "unaware", DPI_AWARENESS_CONTEXT_UNAWARE, 96, 96, 96 },
        { "GDI-scaled", DPI_AWARENESS_CONTEXT_UNAWARE_GDISCALED, 96, 96, 96 },
        { "system aware", DPI_AWARENESS_CONTEXT_SYSTEM_AWARE, 144, 144, 144 },
        { "per monitor", DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, 144, 144, 192 },
        { "per monitor v2", DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, 144, 144, 192 },
    };
    for (const Case& c : cases) {
        Simulated::ResetState();
        UseTwoMonitorsOfDifferentDpi();
        if (c.context != nullptr) {
            ASSERT_TRUE(SetProcessDpiAwarenessContext(c.context)) << c.name;
        }
        EXPECT_EQ(GetDpiForSystem(), c.system) << c.name;
        for (MONITOR_DPI_TYPE type : { MDT_EFFECTIVE_DPI, MDT_ANGULAR_DPI, MDT_RAW_DPI }) {
            UINT dpiX = 0;
            UINT dpiY = 0;
            ASSERT_EQ(GetDpiForMonitor(MonitorFromPoint({ 10, 10 }, 0), type, &dpiX, &dpiY), S_OK) << c.name;
            EXPECT_EQ(dpiX, c.primary) << c.name;
            EXPECT_EQ(dpiY, c.primary) << c.name;
            ASSERT_EQ(GetDpiForMonitor(MonitorFromPoint({ 3000, 10 }, 0), type, &dpiX, &dpiY), S_OK) << c.name;
            EXPECT_EQ(dpiX, c.second) << c.name;
        }
    }
}

TEST_F(HighDpiTest, GetDpiForMonitorRefusesBadArguments)
{
    HMONITOR primary = MonitorFromPoint({ 0, 0 }, MONITOR_DEFAULTTOPRIMARY);
    UINT dpiX = 1;
    UINT dpiY = 1;
    EXPECT_EQ(GetDpiForMonitor(nullptr, MDT_EFFECTIVE_DPI, &dpiX, &dpiY), E_INVALIDARG);
    EXPECT_EQ(GetDpiForMonitor(reinterpret_cast<HMONITOR>(0x99), MDT_EFFECTIVE_DPI, &dpiX, &dpiY), E_INVALIDARG);
    EXPECT_EQ(GetDpiForMonitor(primary, static_cast<MONITOR_DPI_TYPE>(3), &dpiX, &dpiY), E_INVALIDARG);
    EXPECT_EQ(GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, nullptr, &dpiY), E_INVALIDARG);
    EXPECT_EQ(GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &dpiX, nullptr), E_INVALIDARG);
}

TEST_F(HighDpiTest, User32HandsOutItsDpiFunctionsByNameUnlessHidden)
{
    HMODULE user32 = GetModuleHandleW(u"USER32.dll");
    ASSERT_NE(user32, nullptr);
    for (const char* name : { "SetProcessDpiAwarenessContext", "GetDpiForWindow", "GetDpiForSystem",
             "GetSystemMetricsForDpi", "AdjustWindowRectExForDpi" }) {
        EXPECT_NE(GetProcAddress(user32, name), nullptr) << name;
        EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"kernel32.dll"), name), nullptr) << name;
        Simulated::SetProcedureAvailable(name, false);
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(user32, name), nullptr) << name;
        EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND) << name;
    }
    Simulated::ResetState();
    EXPECT_NE(GetProcAddress(user32, "GetDpiForSystem"), nullptr) << "the reset shows them again";
    EXPECT_EQ(GetProcAddress(user32, "GetDpiForMonitor"), nullptr) << "shcore's, not user32's";

    UseTwoMonitorsOfDifferentDpi();
    auto setAwareness = reinterpret_cast<SetProcessDpiAwarenessContextFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    auto getSystemDpi = reinterpret_cast<GetDpiForSystemFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetDpiForSystem")));
    ASSERT_TRUE(setAwareness(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    EXPECT_EQ(getSystemDpi(), 144u);
}

TEST_F(HighDpiTest, InterfaceMetricsScaleWithTheDpiAskedFor)
{
    UseTwoMonitorsOfDifferentDpi();
    struct Case {
        int index;
        UINT dpi;
        int expected;
    };
    const Case cases[] = {
        { SM_CXDRAG, 96, 4 },
        { SM_CXDRAG, 144, 6 },
        { SM_CYCAPTION, 120, 29 }, // 23 × 1.25 = 28.75
        { SM_CXSMICON, 192, 32 },
        { SM_CXPADDEDBORDER, 144, 6 },
        // Counts and screen sizes do not scale.
        { SM_CMONITORS, 192, 2 },
        { SM_CXSCREEN, 192, 2560 },
        { SM_CXBORDER, 192, 1 },
        { -1, 144, 0 },
        { 10000, 144, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSystemMetricsForDpi(c.index, c.dpi), c.expected) << c.index << " at " << c.dpi;

    // A metric a test set is what GetSystemMetrics reports at the system
    // DPI (144 here); other DPIs scale from there.
    ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    Simulated::SetSystemMetric(SM_CXDRAG, 6);
    EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 6);
    EXPECT_EQ(GetSystemMetricsForDpi(SM_CXDRAG, 96), 4);
    EXPECT_EQ(GetSystemMetricsForDpi(SM_CXDRAG, 192), 8);
}

TEST_F(HighDpiTest, WindowRectanglesGrowByTheFrameTheStylesGive)
{
    struct Case {
        const char* name;
        DWORD style;
        BOOL menu;
        DWORD exStyle;
        UINT dpi;
        RECT expected;
    };
    // Client rectangle {100, 100, 500, 400}. Caption 23, menu 20, sizing
    // frame 4 + padding 4, fixed frame 3 + padding 4, border 1, edge 2 at 96 DPI.
    const Case cases[] = {
        { "popup", WS_POPUP, FALSE, 0, 96, { 100, 100, 500, 400 } },
        { "bordered popup", WS_POPUP | WS_BORDER, FALSE, 0, 96, { 99, 99, 501, 401 } },
        { "overlapped window", WS_OVERLAPPEDWINDOW, FALSE, 0, 96, { 92, 69, 508, 408 } },
        { "with menu", WS_OVERLAPPEDWINDOW, TRUE, 0, 96, { 92, 49, 508, 408 } },
        { "fixed caption", WS_CAPTION | WS_SYSMENU, FALSE, 0, 96, { 93, 70, 507, 407 } },
        { "tool window", WS_OVERLAPPEDWINDOW, FALSE, WS_EX_TOOLWINDOW, 96, { 92, 69, 508, 408 } },
        { "client edge", WS_POPUP, FALSE, 0x00000200, 96, { 98, 98, 502, 402 } },
        { "overlapped window at 144", WS_OVERLAPPEDWINDOW, FALSE, 0, 144, { 88, 53, 512, 412 } },
        { "overlapped window at 192", WS_OVERLAPPEDWINDOW, FALSE, 0, 192, { 84, 38, 516, 416 } },
    };
    for (const Case& c : cases) {
        RECT rect { 100, 100, 500, 400 };
        ASSERT_TRUE(AdjustWindowRectExForDpi(&rect, c.style, c.menu, c.exStyle, c.dpi)) << c.name;
        EXPECT_EQ(rect.left, c.expected.left) << c.name;
        EXPECT_EQ(rect.top, c.expected.top) << c.name;
        EXPECT_EQ(rect.right, c.expected.right) << c.name;
        EXPECT_EQ(rect.bottom, c.expected.bottom) << c.name;
        if (c.dpi != 96)
            continue;
        RECT atSystemDpi { 100, 100, 500, 400 };
        ASSERT_TRUE(AdjustWindowRectEx(&atSystemDpi, c.style, c.menu, c.exStyle)) << c.name;
        EXPECT_EQ(atSystemDpi.top, c.expected.top) << c.name << ": an unaware process's system DPI is 96";
    }
    EXPECT_FALSE(AdjustWindowRectExForDpi(nullptr, WS_OVERLAPPEDWINDOW, FALSE, 0, 96));
    EXPECT_FALSE(AdjustWindowRectEx(nullptr, WS_OVERLAPPEDWINDOW, FALSE, 0));
}

} // namespace
