/*
 * Checks how desktop windows are listed, found by position, named as foreground and captured as
 * activation targets. The tests create real window handles in a simulated desktop of two displays
 * and compare the service's answers by window identity text, not by handle. Listing and finding
 * leave out windows that people would not see as such, while capturing applies its own rules about
 * what can be activated. A captured target later hands the foreground back to its window. The
 * fixture owns the windows and clears them before it resets the simulated state.
 */
#include "tovalin/win32/Win32DesktopWindows.h"

#include "tests/platform/win32/compat/TestWindows.h"
#include "tovalin/win32/WindowIdentity.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>

namespace Tovalin::Platform::Win32 {
namespace {

// Given to a window to make it count as another application's. The test that needs a third
// application uses the next number up.
constexpr DWORD OtherApplicationProcessId = 0x7FFF0002;

Win32Compat::Testing::SimulatedDisplay Display(const char16_t* name, RECT rect, UINT dpi, bool primary)
{
    Win32Compat::Testing::SimulatedDisplay display;
    display.deviceName = name;
    display.monitorRect = rect;
    display.workRect = rect;
    display.dpiX = dpi;
    display.dpiY = dpi;
    display.primary = primary;
    return display;
}

// The service is a member and so exists before SetUp lays out the displays. Tests make their
// windows through Make, which leaves ownership with the fixture; the handles they hold are
// borrowed.
class Win32DesktopWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Win32Compat::Testing::ResetState();
        // Monitor DPIs are reported only to a per-monitor aware process.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        // Two displays side by side, the right one at 150 %.
        Win32Compat::Testing::SetDisplays({ Display(u"\\\\.\\DISPLAY1", { 0, 0, 1920, 1080 }, 96, true),
            Display(u"\\\\.\\DISPLAY2", { 1920, 0, 4480, 1440 }, 144, false) });
    }
    void TearDown() override
    {
        // Destroys the windows while the simulated state they were made in still stands.
        windows.clear();
        Win32Compat::Testing::ResetState();
    }

    // Takes edges, not a size: { 1800, 100, 2100, 400 } makes a window 300 pixels wide and 300
    // high. A failed creation returns null, which only some callers check.
    HWND Make(RECT rect, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, DWORD exStyle = 0,
        const char16_t* className = TestWindows::ClassName, const char16_t* title = u"", HWND parent = nullptr)
    {
        TestWindows::ClassAtom();
        // Registering a plain class under a name such as Shell_TrayWnd lets a test stand in for
        // the shell's own windows. When the name is taken, registration fails and the existing
        // class is used, so the result is not checked.
        if (className != TestWindows::ClassName) {
            WNDCLASSW description {};
            description.lpfnWndProc = &DefWindowProcW;
            description.hInstance = GetModuleHandleW(nullptr);
            description.lpszClassName = className;
            RegisterClassW(&description); // may exist already
        }
        // The log's address travels as the creation parameter. The log is therefore a fixture
        // member declared before windows, so that it outlives them.
        HWND window = CreateWindowExW(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
            rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr), &log);
        windows.push_back(std::make_unique<TestWindows::ScopedWindow>(window));
        return window;
    }

    // Runs the WinEvents and messages waiting for this thread.
    static void Pump()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    static bool Listed(Win32DesktopWindows& service, HWND window)
    {
        // The service reports identities as text, so the handle is formatted the same way. Other
        // windows in the list do not disturb the answer.
        const std::string id = FormatWindowIdentity(window);
        for (const DesktopWindowInfo& info : service.ListWindows()) {
            if (info.Id == id)
                return true;
        }
        return false;
    }

    Win32DesktopWindows service;
    TestWindows::TestWindowLog log;
    std::vector<std::unique_ptr<TestWindows::ScopedWindow>> windows;
};

// Each row makes one window and asks both ListWindows and FindWindowAt, which must agree on
// whether it counts.
TEST_F(Win32DesktopWindowsTest, ListsOnlyWindowsThatPeopleSeeAsWindows)
{
    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        const char16_t* className;
        RECT rect;
        bool cloaked;
        bool shell;
        bool listed;
    };
    const DWORD shown = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    // Contains the point (150, 150) that is looked up below, so for rows using it a miss comes
    // from the filter and not from the position.
    const RECT inside { 100, 100, 400, 300 };
    // The empty row has left and right both at 100, hence no width, and the one on no display
    // starts at 9000, beyond the right edge at 4480. The lookalike class begins with the taskbar's
    // name but is listed, so comparing only the beginning of class names would fail here.
    const Case cases[] = {
        { "plain", shown, 0, TestWindows::ClassName, inside, false, false, true },
        { "invisible", WS_OVERLAPPEDWINDOW, 0, TestWindows::ClassName, inside, false, false, false },
        { "minimised", shown | WS_MINIMIZE, 0, TestWindows::ClassName, inside, false, false, false },
        { "cloaked", shown, 0, TestWindows::ClassName, inside, true, false, false },
        { "click-through", shown, WS_EX_TRANSPARENT, TestWindows::ClassName, inside, false, false, false },
        { "taskbar", shown, 0, u"Shell_TrayWnd", inside, false, false, false },
        { "desktop background", shown, 0, u"Progman", inside, false, false, false },
        { "desktop background worker", shown, 0, u"WorkerW", inside, false, false, false },
        { "only the whole class name counts", shown, 0, u"Shell_TrayWndLookalike", inside, false, false, true },
        { "the shell window", shown, 0, TestWindows::ClassName, inside, false, true, false },
        { "empty bounds", shown, 0, TestWindows::ClassName, { 100, 100, 100, 300 }, false, false, false },
        { "on no display", shown, 0, TestWindows::ClassName, { 9000, 9000, 9100, 9100 }, false, false, false },
        { "disabled windows are listed", shown | WS_DISABLED, 0, TestWindows::ClassName, inside, false, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = Make(c.rect, c.style, c.exStyle, c.className);
        ASSERT_NE(window, nullptr);
        Win32Compat::Testing::SetWindowCloakedByShell(window, c.cloaked);
        if (c.shell)
            Win32Compat::Testing::SetShellWindow(window);
        EXPECT_EQ(Listed(service, window), c.listed);
        const DisplayPosition position { "\\\\.\\DISPLAY1", { 150, 150 } };
        const std::optional<DesktopWindowInfo> found = service.FindWindowAt(position, {});
        // The lookup may return nothing or some other window, so the identity is compared as well,
        // and only once there is a value.
        EXPECT_EQ(found.has_value() && found->Id == FormatWindowIdentity(window), c.listed);
        // A window left over would be found at the same point in the next row, and the shell
        // window is shared state that has to be put back too.
        windows.clear();
        Win32Compat::Testing::SetShellWindow(nullptr);
    }
}

TEST_F(Win32DesktopWindowsTest, AWindowOnTwoDisplaysListsOneClippedPartForEach)
{
    // The displays meet at x = 1920, so the window from 1800 to 2100 has 120 pixels on the left
    // one and 180 on the right one. The title holds a character beyond 16 bits, a surrogate pair
    // in UTF-16, which must come out as four UTF-8 bytes.
    HWND window = Make({ 1800, 100, 2100, 400 }, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, TestWindows::ClassName,
        u"Notes \U0001F4DD");
    const std::vector<DesktopWindowInfo> listed = service.ListWindows();
    const auto found = std::find_if(listed.begin(), listed.end(),
        [&](const DesktopWindowInfo& info) { return info.Id == FormatWindowIdentity(window); });
    // The iterator is dereferenced from here on, so a missing window has to end the test.
    ASSERT_NE(found, listed.end());
    EXPECT_EQ(found->Title, "Notes \xF0\x9F\x93\x9D");
    ASSERT_EQ(found->Displays.size(), 2u);

    const DesktopWindowDisplayPart& left = found->Displays[0];
    EXPECT_EQ(left.DisplayId, "\\\\.\\DISPLAY1");
    EXPECT_EQ(left.PixelX, 1800);
    EXPECT_EQ(left.PixelY, 100);
    EXPECT_EQ(left.PixelWidth, 120);
    EXPECT_EQ(left.PixelHeight, 300);
    EXPECT_DOUBLE_EQ(left.X, 1800);
    EXPECT_DOUBLE_EQ(left.Width, 120);

    // Positions count from the display's own corner, so this part starts at 0, not 1920. At 150 %
    // its 180 by 300 pixels become 120 by 200 units, and its top at pixel 100 becomes about 66.67.
    const DesktopWindowDisplayPart& right = found->Displays[1];
    EXPECT_EQ(right.DisplayId, "\\\\.\\DISPLAY2");
    EXPECT_EQ(right.PixelX, 0);
    EXPECT_EQ(right.PixelY, 100);
    EXPECT_EQ(right.PixelWidth, 180);
    EXPECT_EQ(right.PixelHeight, 300);
    EXPECT_DOUBLE_EQ(right.X, 0);
    EXPECT_DOUBLE_EQ(right.Y, 100 / 1.5);
    EXPECT_DOUBLE_EQ(right.Width, 120);
    EXPECT_DOUBLE_EQ(right.Height, 200);

    // The frame the compositor draws wins over the window rectangle.
    Win32Compat::Testing::SetExtendedFrameBounds(window, RECT { 100, 100, 200, 200 });
    EXPECT_TRUE(Listed(service, window));
    const std::optional<DesktopWindowInfo> framed
        = service.FindWindowAt({ "\\\\.\\DISPLAY1", { 150, 150 } }, {});
    ASSERT_TRUE(framed.has_value());
    ASSERT_EQ(framed->Displays.size(), 1u);
    EXPECT_EQ(framed->Displays[0].PixelWidth, 100);
}

TEST_F(Win32DesktopWindowsTest, ListsAndFindsWindowsTopFirst)
{
    // A new window is placed above the older ones, so the order of these two lines decides which
    // is on top.
    HWND lower = Make({ 0, 0, 1000, 1000 });
    HWND upper = Make({ 0, 0, 500, 500 });
    std::vector<std::string> order;
    // Picks out the two windows under test in the order they are listed, so that other windows
    // cannot change the result.
    for (const DesktopWindowInfo& info : service.ListWindows()) {
        if (info.Id == FormatWindowIdentity(lower) || info.Id == FormatWindowIdentity(upper))
            order.push_back(info.Id);
    }
    EXPECT_EQ(order, (std::vector<std::string> { FormatWindowIdentity(upper), FormatWindowIdentity(lower) }));

    struct Case {
        const char* name;
        DisplayPosition position;
        std::vector<std::string> skip;
        HWND expected;
    };
    // Neither NaN nor 1e300 fits a pixel coordinate, and converting such a double to an integer is
    // undefined in C++. The lookup has to answer with no window for both.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // (100, 100) lies in both windows, whereas (700, 700) is past the upper one's edge at 500 but
    // inside the lower one's 1000. A null expected handle means that nothing may be found.
    const Case cases[] = {
        { "the top window", { "\\\\.\\DISPLAY1", { 100, 100 } }, {}, upper },
        { "skipping the top one finds the next below", { "\\\\.\\DISPLAY1", { 100, 100 } },
            { FormatWindowIdentity(upper) }, lower },
        { "outside the top window", { "\\\\.\\DISPLAY1", { 700, 700 } }, {}, lower },
        { "an unknown display", { "\\\\.\\DISPLAY9", { 100, 100 } }, {}, nullptr },
        { "an empty display id", { "", { 100, 100 } }, {}, nullptr },
        { "a point that is no number", { "\\\\.\\DISPLAY1", { nan, 100 } }, {}, nullptr },
        { "a point beyond any pixel", { "\\\\.\\DISPLAY1", { 1e300, 100 } }, {}, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DesktopWindowInfo> found = service.FindWindowAt(c.position, c.skip);
        if (c.expected == nullptr) {
            EXPECT_FALSE(found.has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->Id, FormatWindowIdentity(c.expected));
    }
}

TEST_F(Win32DesktopWindowsTest, APointOnAScaledDisplayIsFoundInItsPixels)
{
    // 100 DIPs on the 150 % display are 150 pixels from its left edge.
    HWND window = Make({ 1920 + 140, 0, 1920 + 160, 100 });
    const std::optional<DesktopWindowInfo> found = service.FindWindowAt({ "\\\\.\\DISPLAY2", { 100, 10 } }, {});
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Id, FormatWindowIdentity(window));
    // 110 * 1.5 = 165 lies past the window's right edge at 160.
    EXPECT_FALSE(service.FindWindowAt({ "\\\\.\\DISPLAY2", { 110, 10 } }, {}).has_value());
}

TEST_F(Win32DesktopWindowsTest, NamesTheForegroundWindowWhatEverItIs)
{
    EXPECT_EQ(service.GetAvailability(), 0);
    // No window has been given the foreground yet, so the answer is status 3 without a value.
    EXPECT_EQ(service.GetForegroundWindowId().status, 3);
    EXPECT_FALSE(service.GetForegroundWindowId().value.has_value());
    // Even a window that would never be listed.
    HWND taskbar = Make({ 0, 1040, 1920, 1080 }, WS_POPUP | WS_VISIBLE, 0, u"Shell_TrayWnd");
    // The taskbar class is left out of the list, yet it has to be named here: the filter for
    // listing does not apply to the foreground window.
    Win32Compat::Testing::SetForegroundWindowAsUser(taskbar);
    const PlatformValueResult<std::string> result = service.GetForegroundWindowId();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.value, FormatWindowIdentity(taskbar));
}

TEST_F(Win32DesktopWindowsTest, CapturesOnlyWindowsThatCanBeActivated)
{
    // Serves both as the valid target and as the parent of the child window in the table.
    HWND top = Make({ 0, 0, 100, 100 });
    struct Case {
        const char* name;
        std::string id;
        std::int32_t status;
    };
    const auto idOf = [](HWND window) { return FormatWindowIdentity(window); };
    // Status 4 stands for text that is no window identity, 3 for a well-formed one whose window is
    // missing or cannot be activated, and 0 for a capture. The windows are made while the table is
    // built and live until TearDown.
    const Case cases[] = {
        { "valid", idOf(top), 0 },
        { "with a prefix and capitals", "0x" + [&] {
             // Only the digits are turned to capitals; the prefix is put in front in lower case.
             std::string upper = idOf(top);
             std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
             return upper;
         }(), 0 },
        { "not hexadecimal", "window", 4 },
        { "trailing text", idOf(top) + "z", 4 },
        { "empty", "", 4 },
        { "zero", "0", 4 },
        { "no such window", "1234", 3 },
        { "disabled", idOf(Make({ 0, 0, 100, 100 }, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_DISABLED)), 3 },
        { "not activatable", idOf(Make({ 0, 0, 100, 100 }, WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_NOACTIVATE)), 3 },
        { "invisible", idOf(Make({ 0, 0, 100, 100 }, WS_OVERLAPPEDWINDOW)), 3 },
        { "minimised", idOf(Make({ 0, 0, 100, 100 }, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MINIMIZE)), 3 },
        { "a child window", idOf(Make({ 0, 0, 10, 10 }, WS_CHILD | WS_VISIBLE, 0, TestWindows::ClassName, u"", top)),
            3 },
        { "the taskbar may be captured", idOf(Make({ 0, 0, 100, 100 }, WS_POPUP | WS_VISIBLE, 0, u"Shell_TrayWnd")),
            0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = service.CaptureActivationTarget(c.id);
        EXPECT_EQ(result.status, c.status);
        // A target is handed out exactly when the status is 0.
        EXPECT_EQ(result.value.has_value(), c.status == 0);
        if (result.value) {
            // Parsing and formatting again gives the plain form, so the id written with a prefix
            // and capitals must come back in the service's own spelling.
            EXPECT_EQ((*result.value)->GetId(), FormatWindowIdentity(ParseWindowIdentity(c.id).handle));
        }
    }
}

TEST_F(Win32DesktopWindowsTest, ActivationGivesTheForegroundBackOnlyWhileTheApplicationHoldsIt)
{
    HWND other = Make({ 0, 0, 500, 500 });
    // The toolbar made next keeps this process's id. Activation depends on that difference: the
    // foreground may be handed over only while this application holds it.
    Win32Compat::Testing::SetWindowProcessId(other, OtherApplicationProcessId);
    HWND toolbar = Make({ 600, 0, 700, 50 });
    const std::string toolbarId = FormatWindowIdentity(toolbar);

    Win32Compat::Testing::SetForegroundWindowAsUser(other);
    auto captured = service.CaptureActivationTarget(FormatWindowIdentity(other));
    ASSERT_EQ(captured.status, 0);
    std::shared_ptr<IDesktopActivationTarget> target = *captured.value;

    // The toolbar is not the foreground window yet: nothing to give back.
    EXPECT_EQ(target->Activate(toolbarId), 3);
    // The same call that was just refused now succeeds, and the foreground window is the only
    // thing that changed.
    Win32Compat::Testing::SetForegroundWindowAsUser(toolbar);
    EXPECT_EQ(target->Activate(toolbarId), 0);
    EXPECT_EQ(GetForegroundWindow(), other);

    // Another application took the foreground meanwhile: the target does not steal it.
    HWND third = Make({ 0, 0, 50, 50 });
    // A process id different from both the target's and this one's, so the foreground belongs to
    // neither side.
    Win32Compat::Testing::SetWindowProcessId(third, OtherApplicationProcessId + 1);
    Win32Compat::Testing::SetForegroundWindowAsUser(third);
    EXPECT_EQ(target->Activate(toolbarId), 3);
    EXPECT_EQ(GetForegroundWindow(), third);

    struct Case {
        const char* name;
        std::string id;
    };
    // An existing window that is still refused as an argument, because it is not a top-level one.
    HWND child = Make({ 0, 0, 10, 10 }, WS_CHILD | WS_VISIBLE, 0, TestWindows::ClassName, u"", toolbar);
    const Case invalid[] = {
        { "not an identity", "toolbar" },
        { "zero", "0" },
        { "no window", "1234" },
        { "a child window", FormatWindowIdentity(child) },
    };
    // With the toolbar in front again, the foreground condition is met and status 4 can come only
    // from the id itself.
    Win32Compat::Testing::SetForegroundWindowAsUser(toolbar);
    for (const Case& c : invalid)
        EXPECT_EQ(target->Activate(c.id), 4) << c.name;

    // The exception has to be caught inside the thread function, as EXPECT_THROW does; one that
    // escaped it would end the process.
    std::thread([&] { EXPECT_THROW(target->Activate(toolbarId), std::logic_error); }).join();
}

TEST_F(Win32DesktopWindowsTest, ATargetWhoseWindowClosedAnswersNotNow)
{
    HWND other = Make({ 0, 0, 500, 500 });
    Win32Compat::Testing::SetWindowProcessId(other, OtherApplicationProcessId);
    HWND toolbar = Make({ 600, 0, 700, 50 });
    auto captured = service.CaptureActivationTarget(FormatWindowIdentity(other));
    ASSERT_EQ(captured.status, 0);
    std::shared_ptr<IDesktopActivationTarget> target = *captured.value;
    // A second target of the same window, released first, must not disturb the first.
    service.CaptureActivationTarget(FormatWindowIdentity(other));

    DestroyWindow(other);
    // The news that the window was destroyed reaches this thread through its queue, so it has to
    // be dispatched before the target is used.
    Pump();
    // A new window may take the place of the old one; the target stays empty.
    HWND newcomer = Make({ 0, 0, 500, 500 });
    Win32Compat::Testing::SetWindowProcessId(newcomer, OtherApplicationProcessId);
    // Puts the application in front, so the refusal below comes from the closed window and not
    // from the foreground condition.
    Win32Compat::Testing::SetForegroundWindowAsUser(toolbar);
    EXPECT_EQ(target->Activate(FormatWindowIdentity(toolbar)), 3);
    EXPECT_EQ(GetForegroundWindow(), toolbar);
    // The identity outlives the window, and formatting a closed handle still gives the text it had
    // before.
    EXPECT_EQ(target->GetId(), FormatWindowIdentity(other));
    // Releasing the target after its window has gone, then pumping once more, lets anything still
    // queued for it run before the test ends.
    target.reset();
    Pump();
}

} // namespace
} // namespace Tovalin::Platform::Win32
