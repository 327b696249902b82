#include "tovalin/win32/Win32WindowGeometry.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tests/support/TwoSimulatedDisplays.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Tovalin;
using namespace Tovalin::Platform::Win32;

// Two monitors side by side: 100 % on the left, 150 % on the right.
class WindowGeometryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Win32Compat::Testing::ResetState();
        ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
        Tovalin::Testing::SetTwoSimulatedDisplays();
    }

    void TearDown() override { Win32Compat::Testing::ResetState(); }
};

TEST_F(WindowGeometryTest, ScreenPixelsAndDisplayPositionsConvertByTheMonitorsDpi)
{
    struct Case {
        const char* name;
        POINT screen;
        ScreenPoint expected;
    };
    const Case cases[] = {
        { "on the 100 % monitor", { 200, 50 }, { "\\\\.\\DISPLAY1", 200.0, 50.0 } },
        { "on the 150 % monitor", { 2020, 50 }, { "\\\\.\\DISPLAY2", 100.0 / 1.5, 50.0 / 1.5 } },
        { "its corner", { 1920, 0 }, { "\\\\.\\DISPLAY2", 0.0, 0.0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScreenPoint position = ScreenPointToDisplayPosition(c.screen, nullptr);
        EXPECT_EQ(position.displayId, c.expected.displayId);
        EXPECT_NEAR(position.x, c.expected.x, 1e-9);
        EXPECT_NEAR(position.y, c.expected.y, 1e-9);
        // And back to the same pixel.
        const ScreenPointResult back = DisplayPointToScreen(position);
        ASSERT_TRUE(back.found);
        EXPECT_EQ(back.x, c.screen.x);
        EXPECT_EQ(back.y, c.screen.y);
    }
    EXPECT_EQ(ScreenPointToDisplayPosition(POINT { -500, -500 }, nullptr), ScreenPoint {}) << "on no monitor";
    EXPECT_FALSE(DisplayPointToScreen(ScreenPoint { "\\\\.\\DISPLAY9", 1.0, 1.0 }).found);
    EXPECT_FALSE(DisplayPointToScreen(ScreenPoint { "\\\\.\\display2", 1.0, 1.0 }).found) << "ids match exactly";
    // Halves round away from zero: 0.5 dip at 150 % is 0.75 → 1, 1.0 is 1.5 → 2.
    const ScreenPointResult rounded = DisplayPointToScreen(ScreenPoint { "\\\\.\\DISPLAY2", 1.0, 0.5 });
    EXPECT_EQ(rounded.x, 1922);
    EXPECT_EQ(rounded.y, 1);
}

TEST_F(WindowGeometryTest, AWindowsDpiFollowsItsMonitorAndScalesItsClientPoints)
{
    HWND window = CreateWindowExW(0, u"Static", u"", WS_POPUP, 100, 100, 200, 100, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        WNDCLASSEXW description {};
        description.cbSize = sizeof(description);
        description.lpfnWndProc = DefWindowProcW;
        description.lpszClassName = u"Tovalin.Tests.GeometryWindow";
        RegisterClassExW(&description);
        window = CreateWindowExW(0, u"Tovalin.Tests.GeometryWindow", u"", WS_POPUP, 100, 100, 200, 100, nullptr,
            nullptr, nullptr, nullptr);
    }
    ASSERT_NE(window, nullptr);
    struct Case {
        const char* name;
        int x;
        UINT dpi;
        Point dip;
        POINT pixels;
    };
    const Case cases[] = {
        { "100 %", 100, 96, { 10.5, 3.0 }, { 11, 3 } },
        { "150 %", 2100, 144, { 10.5, 3.0 }, { 16, 5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowPos(window, nullptr, c.x, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(GetWindowDpi(window), c.dpi);
        const POINT pixels = ClientDipToPixels(window, c.dip);
        EXPECT_EQ(pixels.x, c.pixels.x);
        EXPECT_EQ(pixels.y, c.pixels.y);
        const Point back = ClientPixelsToDip(window, POINT { 15, 6 });
        EXPECT_DOUBLE_EQ(back.x, 15.0 * 96 / c.dpi);
        EXPECT_DOUBLE_EQ(back.y, 6.0 * 96 / c.dpi);
    }
    // Without user32's GetDpiForWindow the nearest monitor answers.
    Win32Compat::Testing::SetProcedureAvailable("GetDpiForWindow", false);
    EXPECT_EQ(GetWindowDpi(window), 144u);
    Win32Compat::Testing::SetProcedureAvailable("GetDpiForWindow", true);
    EXPECT_EQ(GetWindowDpi(nullptr), GetDpiForSystem());
    DestroyWindow(window);
}

TEST_F(WindowGeometryTest, OuterSizesHoldTheClientSizeAtTheScale)
{
    struct Case {
        const char* name;
        Size size;
        DpiScale scale;
        DWORD style;
        int width, height;
    };
    RECT frame { 0, 0, 0, 0 };
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    const Case cases[] = {
        { "popup at 100 %", { 300, 200 }, { 1, 1 }, WS_POPUP, 300, 200 },
        { "popup at 150 % rounds halves away from zero", { 1.5, 101 }, { 1.5, 1.5 }, WS_POPUP, 2, 152 },
        { "nothing is below one pixel", { 0.1, 0 }, { 1, 1 }, WS_POPUP, 1, 1 },
        { "a broken scale counts as 1", { 300, 200 }, { NAN, -2 }, WS_POPUP, 300, 200 },
        { "the frame is added", { 300, 200 }, { 1, 1 }, WS_OVERLAPPEDWINDOW, 300 + frameWidth, 200 + frameHeight },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OuterSize outer = OuterSizeForClientSize(c.size, c.scale, c.style, 0);
        EXPECT_EQ(outer.width, c.width);
        EXPECT_EQ(outer.height, c.height);
    }
}

} // namespace
