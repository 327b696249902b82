/*
 * Checks how the display service turns Win32 monitor data into PlatformDisplay values, using
 * monitors simulated by the compat layer. Tests install monitors with SetDisplays, then query a
 * Win32DisplayService or broadcast window messages to it and compare the results. Sizes and
 * positions are expected in 96-DPI units measured from the monitor's own corner, beside the raw
 * pixel sizes. The simulated displays and the pending exception are shared between tests, so the
 * fixture clears both around each one.
 */
#include "tovalin/win32/Win32DisplayService.h"

#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Tovalin::PlatformDisplay;
using Tovalin::Platform::Win32::RethrowPendingException;
using Tovalin::Platform::Win32::Win32DisplayService;
using Win32Compat::Testing::SimulatedDisplay;

// Both rectangles are left, top, right and bottom edges in desktop pixels, not sizes: { 1920, 0,
// 3840, 1080 } is 1920 wide and starts where a 1920-pixel neighbour ends.
SimulatedDisplay MakeDisplayServiceMonitor(std::u16string name, RECT monitor, RECT work, UINT dpiX, UINT dpiY, bool primary)
{
    SimulatedDisplay display;
    display.deviceName = std::move(name);
    display.monitorRect = monitor;
    display.workRect = work;
    display.dpiX = dpiX;
    display.dpiY = dpiY;
    display.primary = primary;
    return display;
}

class Win32DisplayServiceTest : public ::testing::Test {
protected:
    Win32DisplayServiceTest()
    {
        // The reset has to come before the awareness call, so that the awareness belongs to the
        // fresh state this test runs in.
        Win32Compat::Testing::ResetState();
        // Monitor DPIs are reported only to a per-monitor aware process.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    }

    ~Win32DisplayServiceTest() override
    {
        // A handler's exception may still be pending after a failed test; rethrowing it here keeps
        // it from surfacing in a later one. The catch-all is required because destructors are
        // implicitly noexcept, so an exception that got out would end the process.
        try {
            RethrowPendingException();
        } catch (...) {
        }
        Win32Compat::Testing::ResetState();
    }
};

// One simulated monitor with the values expected for it. Size and work area are in scaled units,
// with the work area relative to the monitor's corner; the pixel size is unscaled. Orientation is
// 1 for the landscape cases and 2 for the portrait one.
struct DisplayServiceEntryCase {
    const char* name;
    SimulatedDisplay simulated;
    double sizeWidth;
    double sizeHeight;
    PlatformDisplay::DipRect workArea;
    std::int32_t pixelWidth;
    std::int32_t pixelHeight;
    double scaleX;
    double scaleY;
    std::int32_t orientation;
};

TEST_F(Win32DisplayServiceTest, ListsEachMonitorInDeviceIndependentUnitsRelativeToItsCorner)
{
    // Scale is DPI / 96, so 144 gives 1.5: 1440 pixels become 960 units and the 1392-pixel work
    // height becomes 928. In the second case the work area starts at -1032 - (-1080) = 48, which
    // shows that the monitor's corner is subtracted. The third needs one scale per axis: 1920 /
    // 2.0 = 960 across and 1080 / 1.25 = 864 down.
    const DisplayServiceEntryCase cases[] = {
        { "150 percent with a 48-pixel taskbar at the bottom",
            MakeDisplayServiceMonitor(u"\\\\.\\DISPLAY1", { 0, 0, 2560, 1440 }, { 0, 0, 2560, 1392 }, 144, 144, true),
            2560.0 / 1.5, 960.0, { 0.0, 0.0, 2560.0 / 1.5, 928.0 }, 2560, 1440, 1.5, 1.5, 1 },
        { "portrait, away from the origin, taskbar at the left",
            MakeDisplayServiceMonitor(u"\\\\.\\DISPLAY2", { -1080, -200, 0, 1720 }, { -1032, -200, 0, 1720 }, 96, 96, true),
            1080.0, 1920.0, { 48.0, 0.0, 1032.0, 1920.0 }, 1080, 1920, 1.0, 1.0, 2 },
        { "axes at different DPIs",
            MakeDisplayServiceMonitor(u"\\\\.\\DISPLAY3", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 }, 192, 120, true),
            960.0, 864.0, { 0.0, 0.0, 960.0, 864.0 }, 1920, 1080, 2.0, 1.25, 1 },
    };
    for (const DisplayServiceEntryCase& c : cases) {
        Win32Compat::Testing::SetDisplays({ c.simulated });
        Win32DisplayService service;

        const std::vector<PlatformDisplay> displays = service.GetDisplays();

        // Fatal, because the next line indexes the first element.
        ASSERT_EQ(displays.size(), 1u) << c.name;
        const PlatformDisplay& display = displays[0];
        // Narrowing each UTF-16 unit to a char matches the UTF-8 id just because these names are
        // plain ASCII.
        EXPECT_EQ(display.Id, std::string(c.simulated.deviceName.begin(), c.simulated.deviceName.end())) << c.name;
        EXPECT_EQ(display.Name, display.Id) << c.name;
        EXPECT_DOUBLE_EQ(display.Size.width, c.sizeWidth) << c.name;
        EXPECT_DOUBLE_EQ(display.Size.height, c.sizeHeight) << c.name;
        EXPECT_DOUBLE_EQ(display.WorkArea.x, c.workArea.x) << c.name;
        EXPECT_DOUBLE_EQ(display.WorkArea.y, c.workArea.y) << c.name;
        EXPECT_DOUBLE_EQ(display.WorkArea.width, c.workArea.width) << c.name;
        EXPECT_DOUBLE_EQ(display.WorkArea.height, c.workArea.height) << c.name;
        EXPECT_EQ(display.PixelSize.width, c.pixelWidth) << c.name;
        EXPECT_EQ(display.PixelSize.height, c.pixelHeight) << c.name;
        EXPECT_DOUBLE_EQ(display.Scale.x, c.scaleX) << c.name;
        EXPECT_DOUBLE_EQ(display.Scale.y, c.scaleY) << c.name;
        EXPECT_EQ(display.Orientation, c.orientation) << c.name;
        EXPECT_TRUE(display.IsPrimary) << c.name;
    }
}

TEST_F(Win32DisplayServiceTest, DeviceNameThatIsNotValidUtf16GivesAnEmptyIdRatherThanAGuess)
{
    std::u16string brokenName = u"\\\\.\\DISPLAY";
    // 0xD800 is a high surrogate with no low surrogate after it, which makes the name ill-formed
    // UTF-16.
    brokenName.push_back(static_cast<char16_t>(0xD800));
    Win32Compat::Testing::SetDisplays(
        { MakeDisplayServiceMonitor(brokenName, { 0, 0, 800, 600 }, { 0, 0, 800, 600 }, 96, 96, true) });
    Win32DisplayService service;

    const std::vector<PlatformDisplay> displays = service.GetDisplays();

    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].Id, "");
    // A lossy conversion would have put a question mark in place of the bad unit, and this lookup
    // would then succeed.
    EXPECT_FALSE(service.FindDisplay("\\\\.\\DISPLAY?").has_value());
}

TEST_F(Win32DisplayServiceTest, PrimaryIsTheFlaggedMonitorElseTheFirstListed)
{
    const SimulatedDisplay left = MakeDisplayServiceMonitor(u"\\\\.\\DISPLAY1", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1040 }, 96, 96, false);
    // Not const, since the second half of the test clears its primary flag and installs the pair
    // again.
    SimulatedDisplay right = MakeDisplayServiceMonitor(u"\\\\.\\DISPLAY2", { 1920, 0, 3840, 1080 }, { 1920, 0, 3840, 1080 }, 96, 96, true);
    Win32Compat::Testing::SetDisplays({ left, right });
    Win32DisplayService service;

    std::optional<PlatformDisplay> primary = service.GetPrimaryDisplay();
    ASSERT_TRUE(primary.has_value());
    EXPECT_EQ(primary->Id, "\\\\.\\DISPLAY2");

    // With neither monitor flagged, the first in the list is expected. The same service object is
    // asked again, so it must read the current monitors and not a list kept from the first call.
    right.primary = false;
    Win32Compat::Testing::SetDisplays({ left, right });
    primary = service.GetPrimaryDisplay();
    ASSERT_TRUE(primary.has_value());
    EXPECT_EQ(primary->Id, "\\\\.\\DISPLAY1");
}

TEST_F(Win32DisplayServiceTest, FindsADisplayOnlyByItsExactId)
{
    Win32Compat::Testing::SetDisplays({
        MakeDisplayServiceMonitor(u"\\\\.\\DISPLAY1", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 }, 96, 96, true),
        MakeDisplayServiceMonitor(u"\\\\.\\DISPLAY2", { 1920, 0, 3840, 1080 }, { 1920, 0, 3840, 1080 }, 144, 144, false),
    });
    Win32DisplayService service;

    const std::optional<PlatformDisplay> found = service.FindDisplay("\\\\.\\DISPLAY2");
    ASSERT_TRUE(found.has_value());
    // 144 / 96 = 1.5, while the other monitor has scale 1.0, so the value proves which monitor was
    // returned.
    EXPECT_DOUBLE_EQ(found->Scale.x, 1.5);

    // Near misses: a change of case, a trailing space and another number must each fail, so ids
    // are neither folded nor trimmed.
    const char* const misses[] = { "\\\\.\\display2", "\\\\.\\DISPLAY2 ", "\\\\.\\DISPLAY3", "" };
    for (const char* miss : misses)
        EXPECT_FALSE(service.FindDisplay(miss).has_value()) << miss;

    // A monitor that is disconnected is no longer found.
    Win32Compat::Testing::SetDisplays(
        { MakeDisplayServiceMonitor(u"\\\\.\\DISPLAY1", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 }, 96, 96, true) });
    EXPECT_FALSE(service.FindDisplay("\\\\.\\DISPLAY2").has_value());
}

// The cursor is given in desktop pixels; x and y are expected in the chosen monitor's scaled
// units, counted from its corner.
struct DisplayServiceCursorCase {
    const char* name;
    POINT cursor;
    const char* displayId;
    double x;
    double y;
};

TEST_F(Win32DisplayServiceTest, PlacesTheCursorOnItsMonitorOrTheNearestOne)
{
    Win32Compat::Testing::SetDisplays({
        MakeDisplayServiceMonitor(u"\\\\.\\DISPLAY1", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 }, 96, 96, true),
        MakeDisplayServiceMonitor(u"\\\\.\\DISPLAY2", { 1920, 0, 4480, 1440 }, { 1920, 0, 4480, 1440 }, 144, 144, false),
    });
    Win32DisplayService service;
    // On the scaled monitor (2220 - 1920) / 1.5 = 200 and 150 / 1.5 = 100. Outside every monitor
    // the nearest one is used and the point is not clamped: x stays -30, and 1455 / 1.5 = 970 lies
    // past that monitor's height of 960.
    const DisplayServiceCursorCase cases[] = {
        { "on the primary", { 100, 200 }, "\\\\.\\DISPLAY1", 100.0, 200.0 },
        { "on the scaled monitor", { 1920 + 300, 150 }, "\\\\.\\DISPLAY2", 200.0, 100.0 },
        { "left of every monitor", { -30, 500 }, "\\\\.\\DISPLAY1", -30.0, 500.0 },
        { "below the scaled monitor", { 1920 + 30, 1440 + 15 }, "\\\\.\\DISPLAY2", 20.0, 970.0 },
    };
    for (const DisplayServiceCursorCase& c : cases) {
        Win32Compat::Testing::SetCursorPosition(c.cursor);

        const std::optional<Tovalin::DisplayPosition> position = service.GetDisplayAtCursor();

        ASSERT_TRUE(position.has_value()) << c.name;
        EXPECT_EQ(position->DisplayId, c.displayId) << c.name;
        EXPECT_DOUBLE_EQ(position->Point.x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(position->Point.y, c.y) << c.name;
    }
}

struct DisplayServiceBroadcastCase {
    UINT message;
    int changes;
};

TEST_F(Win32DisplayServiceTest, RaisesDisplaysChangedForEachConfigurationBroadcast)
{
    Win32DisplayService service;
    int changes = 0;
    // The callback captures the counter by reference, so the counter is declared first and
    // outlives the subscription.
    Tovalin::Subscription subscription = service.ConnectDisplaysChanged([&] { ++changes; });
    // Windows broadcasts these to top-level windows only, never to message-only ones.
    const DisplayServiceBroadcastCase cases[] = {
        { WM_DISPLAYCHANGE, 1 },
        { WM_SETTINGCHANGE, 1 },
        { WM_DEVICECHANGE, 1 },
        { WM_TIMECHANGE, 0 },
        { WM_FONTCHANGE, 0 },
    };
    for (const DisplayServiceBroadcastCase& c : cases) {
        // Zeroed for each message so that a count belongs to one broadcast. SendMessageW returns
        // after the windows have handled the message, so the count is final on the next line.
        changes = 0;
        SendMessageW(HWND_BROADCAST, c.message, 0, 0);
        EXPECT_EQ(changes, c.changes) << "message " << c.message;
    }

    // The counter is still 0 here, because the last case zeroed it and raised nothing. Any
    // increase would come from the ended subscription.
    subscription.Reset();
    SendMessageW(HWND_BROADCAST, WM_DISPLAYCHANGE, 0, 0);
    EXPECT_EQ(changes, 0) << "an ended subscription hears nothing";
}

TEST_F(Win32DisplayServiceTest, ConfigurationChangesOfTheSystemReachTheService)
{
    Win32DisplayService service;
    int changes = 0;
    Tovalin::Subscription subscription = service.ConnectDisplaysChanged([&] { ++changes; });

    // No message is sent by hand here: the simulated system itself must announce the change to the
    // service's window. The counter is not zeroed between the steps, hence 1 and then 2.
    Win32Compat::Testing::SetDisplays(Win32Compat::Testing::DefaultDisplays());
    EXPECT_EQ(changes, 1) << "a new display configuration";
    Win32Compat::Testing::SetHighContrast(true);
    EXPECT_EQ(changes, 2) << "a theme or setting change";
}

TEST_F(Win32DisplayServiceTest, ServiceWindowIsAHiddenTopLevelWindowThatGoesWithTheService)
{
    // Declared outside the inner block so that the handle value can still be checked after the
    // service is destroyed.
    HWND window = nullptr;
    {
        Win32DisplayService service;
        window = FindWindowW(u"Tovalin.Win32.DisplayService", u"Tovalin Display Service");
        ASSERT_NE(window, nullptr) << "top-level windows are found without HWND_MESSAGE";
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_EQ(GetParent(window), nullptr);
    }
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Win32DisplayServiceTest, ThrowingChangeHandlerBecomesThePendingException)
{
    Win32DisplayService service;
    Tovalin::Subscription subscription
        = service.ConnectDisplaysChanged([] { throw std::runtime_error("display handler failed"); });

    // A C++ exception must not unwind through a window procedure, so the call returns normally and
    // the handler's exception is kept until RethrowPendingException raises it.
    SendMessageW(HWND_BROADCAST, WM_DISPLAYCHANGE, 32, 0);

    EXPECT_EQ(Tovalin::Testing::ExceptionMessageOf(RethrowPendingException), "display handler failed");
}

TEST_F(Win32DisplayServiceTest, IsSupportedAndAnEmptyCallbackConnectsNothing)
{
    Win32DisplayService service;
    EXPECT_TRUE(service.IsSupported());
    // An empty callback gives a subscription that tests false, so a caller can tell that nothing
    // was connected.
    EXPECT_FALSE(static_cast<bool>(service.ConnectDisplaysChanged({})));
}

} // namespace
