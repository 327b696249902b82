/*
 * Checks the lookup of the DPI functions in user32 and the process-wide DPI awareness that
 * constructing a Win32PlatformBackend sets. Awareness outlives the backend object, so the fixture
 * resets the simulated state after each test; without that, the checks for an unaware process
 * would depend on test order.
 */
#include "tovalin/win32/Win32DpiFunctions.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

namespace {

using Tovalin::Platform::Win32::GetDpiFunctions;
using Tovalin::Platform::Win32::GetSystemDpi;
using Tovalin::Platform::Win32::Win32PlatformBackend;

class Win32DpiFunctionsTest : public ::testing::Test {
protected:
    ~Win32DpiFunctionsTest() override { Win32Compat::Testing::ResetState(); }

    // Starts from the default monitors and changes the first one on both axes; the rest stay as
    // they were.
    static void SetPrimaryDpi(UINT dpi)
    {
        std::vector<Win32Compat::Testing::SimulatedDisplay> displays = Win32Compat::Testing::DefaultDisplays();
        displays.front().dpiX = dpi;
        displays.front().dpiY = dpi;
        Win32Compat::Testing::SetDisplays(displays);
    }
};

TEST_F(Win32DpiFunctionsTest, TheUser32TableHasAllFiveEntryPoints)
{
    const auto& functions = GetDpiFunctions();
    EXPECT_NE(functions.setProcessDpiAwarenessContext, nullptr);
    EXPECT_NE(functions.getDpiForWindow, nullptr);
    EXPECT_NE(functions.getDpiForSystem, nullptr);
    EXPECT_NE(functions.getSystemMetricsForDpi, nullptr);
    EXPECT_NE(functions.adjustWindowRectExForDpi, nullptr);
    EXPECT_EQ(&GetDpiFunctions(), &functions) << "looked up once";
}

TEST_F(Win32DpiFunctionsTest, TheBackendMakesTheProcessPerMonitorAware)
{
    // Proves the process starts unaware, since otherwise the check after construction could pass
    // without the backend doing anything. A null process handle means the calling process.
    PROCESS_DPI_AWARENESS before = PROCESS_DPI_UNAWARE;
    ASSERT_EQ(GetProcessDpiAwareness(nullptr, &before), S_OK);
    ASSERT_EQ(before, PROCESS_DPI_UNAWARE);

    const Win32PlatformBackend backend;

    PROCESS_DPI_AWARENESS after = PROCESS_DPI_UNAWARE;
    ASSERT_EQ(GetProcessDpiAwareness(nullptr, &after), S_OK);
    EXPECT_EQ(after, PROCESS_PER_MONITOR_DPI_AWARE);
}

TEST_F(Win32DpiFunctionsTest, TheSystemDpiIsAskedOnEveryCall)
{
    SetPrimaryDpi(144);
    EXPECT_EQ(GetSystemDpi(), 96u) << "a process that is not DPI aware sees 96";

    const Win32PlatformBackend backend;
    EXPECT_EQ(GetSystemDpi(), 144u);
    // The second change comes with the backend already in place, so a system DPI remembered from
    // the call before would still read 144.
    SetPrimaryDpi(120);
    EXPECT_EQ(GetSystemDpi(), 120u);
}

} // namespace
