#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DeviceContext.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"

#include <gtest/gtest.h>

namespace {

namespace Simulated = Win32Compat::Testing;

class SystemMetricsTest : public ::testing::Test {
protected:
    ~SystemMetricsTest() override { Simulated::ResetState(); }
};

TEST_F(SystemMetricsTest, DefaultsDescribeOneFullHdScreenAt96Dpi)
{
    struct Case {
        int index;
        int expected;
    };
    const Case cases[] = {
        { SM_CXSCREEN, 1920 },
        { SM_CYSCREEN, 1080 },
        { SM_XVIRTUALSCREEN, 0 },
        { SM_YVIRTUALSCREEN, 0 },
        { SM_CXVIRTUALSCREEN, 1920 },
        { SM_CYVIRTUALSCREEN, 1080 },
        { SM_CMONITORS, 1 },
        { SM_CXDRAG, 4 },
        { SM_CYDRAG, 4 },
        { SM_CXDOUBLECLK, 4 },
        { SM_CYDOUBLECLK, 4 },
        { SM_CXSMICON, 16 },
        { SM_CYICON, 32 },
        { SM_CXFRAME, 4 },
        { SM_CXPADDEDBORDER, 4 },
        { SM_CXMINTRACK, 136 },
        { SM_CXMAXTRACK, 1936 },
        { SM_CYMAXTRACK, 1096 },
        { SM_DIGITIZER, 0 },
        { SM_MOUSEPRESENT, 1 },
        { 12345, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSystemMetrics(c.index), c.expected) << c.index;
}

TEST_F(SystemMetricsTest, TheVirtualScreenSpansEveryMonitor)
{
    Simulated::SetDisplays({
        { u"\\\\.\\DISPLAY1", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 }, 96, 96, true },
        { u"\\\\.\\DISPLAY2", { -1280, -300, 0, 724 }, { -1280, -300, 0, 724 }, 96, 96, false },
        { u"\\\\.\\DISPLAY3", { 1920, 200, 3840, 1280 }, { 1920, 200, 3840, 1280 }, 96, 96, false },
    });
    EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
    EXPECT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), -300);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 5120);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1580);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 3);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920) << "the primary's";
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN), 1040 - 23) << "the work area below a caption";
}

TEST_F(SystemMetricsTest, TestsSetAnyMetricAndTheResetRestoresIt)
{
    Simulated::SetSystemMetric(SM_DIGITIZER, NID_READY | NID_INTEGRATED_TOUCH);
    Simulated::SetSystemMetric(SM_CYDRAG, 9);
    Simulated::SetSystemMetric(SM_CXSCREEN, 800);
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), NID_READY | NID_INTEGRATED_TOUCH);
    EXPECT_EQ(GetSystemMetrics(SM_CYDRAG), 9);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    Simulated::SetSystemMetric(SM_CYDRAG, std::nullopt);
    EXPECT_EQ(GetSystemMetrics(SM_CYDRAG), 4);
    Simulated::ResetState();
    EXPECT_EQ(GetSystemMetrics(SM_DIGITIZER), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
}

TEST_F(SystemMetricsTest, InterfaceSizesFollowTheSystemDpiOfAnAwareProcess)
{
    Simulated::SetDisplays({ { u"\\\\.\\DISPLAY1", { 0, 0, 3840, 2160 }, { 0, 0, 3840, 2100 }, 192, 192, true } });
    EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 4) << "unaware: everything at 96 DPI";
    ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE));
    EXPECT_EQ(GetSystemMetrics(SM_CXDRAG), 8);
    EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 46);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 3840);
}

TEST_F(SystemMetricsTest, TheScreenDcReportsTheSystemDpiUntilReleased)
{
    Simulated::SetDisplays({ { u"\\\\.\\DISPLAY1", { 0, 0, 2560, 1440 }, { 0, 0, 2560, 1400 }, 144, 144, true } });
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96) << "unaware";
    ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 144);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 144);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 2560);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 1440);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);

    HDC second = GetDC(nullptr);
    EXPECT_NE(second, screen);
    EXPECT_EQ(ReleaseDC(nullptr, second), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0) << "released twice";
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 0) << "a released DC is dead";
    EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0);
}

} // namespace
