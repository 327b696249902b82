/*
 * Checks where a window lies and what it reports when it is moved, sized, maximized, hidden or
 * activated on two simulated monitors of different scale. A test creates a hidden window at a
 * display-relative position, installs handlers that record into local lists, and then acts through
 * the backend or directly through Win32. PumpUntilIdle lets queued messages arrive before results
 * are compared. Native rectangles are in screen pixels, while backend sizes and positions are in
 * units scaled by the display, so many expected values are products with 1.0 or 1.5.
 */
#include "tests/win32/WindowBackendTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tests/support/TwoSimulatedDisplays.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

// The left display covers (0, 0) to (1920, 1080) in screen pixels; the right one begins at x =
// 1920 and is 2880 x 1620 pixels, which is 1920 x 1080 units at 150 %.
constexpr const char* LeftDisplay = "\\\\.\\DISPLAY1";
constexpr const char* RightDisplay = "\\\\.\\DISPLAY2";

// Gives the outer rectangle, frame included, in screen pixels. If the call fails the result stays
// all zero.
RECT RectOf(HWND window)
{
    RECT rect {};
    GetWindowRect(window, &rect);
    return rect;
}

bool SameRect(const RECT& first, const RECT& second)
{
    return first.left == second.left && first.top == second.top && first.right == second.right
        && first.bottom == second.bottom;
}

// Two monitors side by side: 100 % on the left with a taskbar at the bottom
// of its work area, 150 % on the right.
class WindowBackendPlacementTest : public WindowBackendTest {
protected:
    // The displays must be in place before a test creates a window, because the display id and
    // scale of its position are resolved at creation.
    void SetUp() override
    {
        WindowBackendTest::SetUp();
        SetTwoSimulatedDisplays(true);
    }

    // x and y count from the display's corner in its scaled units: (10, 20) on the right display
    // is the pixel 1920 + 10 x 1.5 = 1935 across and 30 down. The window stays hidden until Show,
    // and the fixture keeps ownership of the returned backend.
    Backend& CreateAt(const char* display, double x, double y, Size size = { 400, 300 })
    {
        WindowPlatformState state;
        state.clientSize = size;
        state.position = ScreenPoint { display, x, y };
        return CreateBackend(state);
    }
};

TEST_F(WindowBackendPlacementTest, MovingBetweenMonitorsChangesTheScaleDisplayAndPosition)
{
    Backend& backend = CreateAt(LeftDisplay, 100, 100);
    // Shown and pumped before the handlers are installed, so messages from the first showing do
    // not end up in the lists.
    backend.Show(false);
    PumpUntilIdle();
    std::vector<DpiScale> scales;
    std::vector<std::optional<std::string>> displays;
    std::vector<ScreenPoint> positions;
    backend.SetDpiChangedHandler([&](DpiScale scale) { scales.push_back(scale); });
    backend.SetDisplayChangedHandler([&](std::optional<std::string> id) { displays.push_back(id); });
    backend.SetPositionChangedHandler([&](ScreenPoint point) { positions.push_back(point); });
    ASSERT_EQ(displays.size(), 0u) << "the display is known from creation";
    EXPECT_EQ(backend.GetDisplayId(), std::optional<std::string>(LeftDisplay));

    struct Step {
        const char* name;
        ScreenPoint target;
        double scale;
        const char* display;
    };
    const Step steps[] = {
        { "onto the 150 % monitor", { RightDisplay, 50, 40 }, 1.5, RightDisplay },
        { "within it", { RightDisplay, 300, 40 }, 1.5, RightDisplay },
        { "back to the 100 % monitor", { LeftDisplay, 200, 100 }, 1.0, LeftDisplay },
    };
    // The expected size is the previous size times the new scale over the previous one. A width of
    // 601 becomes 901.5, rounded to 902, on the right monitor, stays 902 within it, and returns as
    // 902 / 1.5 = 601.3, rounded to 601.
    double lastScale = 1.0;
    std::size_t scaleCount = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const RECT before = RectOf(backend.GetHandle());
        backend.SetPosition(step.target);
        PumpUntilIdle();
        // The window took the suggested rectangle: its size follows the scale.
        const RECT after = RectOf(backend.GetHandle());
        EXPECT_EQ(after.right - after.left,
            static_cast<LONG>(std::lround((before.right - before.left) * step.scale / lastScale)));
        EXPECT_EQ(after.bottom - after.top,
            static_cast<LONG>(std::lround((before.bottom - before.top) * step.scale / lastScale)));
        EXPECT_DOUBLE_EQ(backend.GetDpiScale().x, step.scale);
        // The count goes 1, 1, 2 over the three steps, so a repeated report for the move within
        // one monitor would fail the check below.
        if (step.scale != lastScale)
            ++scaleCount;
        lastScale = step.scale;
        ASSERT_EQ(scales.size(), scaleCount) << "the handler hears each change once";
        if (scaleCount > 0) {
            EXPECT_DOUBLE_EQ(scales.back().x, step.scale);
        }
        EXPECT_EQ(backend.GetDisplayId(), std::optional<std::string>(step.display));
        ASSERT_FALSE(displays.empty());
        EXPECT_EQ(displays.back(), std::optional<std::string>(step.display));
        const std::optional<ScreenPoint> position = backend.GetPosition();
        ASSERT_TRUE(position);
        EXPECT_EQ(position->displayId, step.target.displayId);
        // One unit of tolerance leaves room for rounding to whole pixels; at 150 % one pixel is
        // about 0.67 units.
        EXPECT_NEAR(position->x, step.target.x, 1.0);
        EXPECT_NEAR(position->y, step.target.y, 1.0);
    }
    // Three moves but two changes: left to right, then right to left. The move within the right
    // display adds no report.
    EXPECT_EQ(displays.size(), 2u) << "one report per change of display";
    EXPECT_TRUE(positions.empty()) << "the backend's own moves store the position they asked for";

    // A move made elsewhere (the user's) is reported, on the display that holds it.
    SetWindowPos(backend.GetHandle(), nullptr, 2020, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpUntilIdle();
    // The native call puts the corner at pixel (2020, 50), which is 100 pixels right of the
    // display's edge and 50 below its top. At 150 % that is 66.67 and 33.33 units. Only the last
    // report is checked, since this move also crosses between displays.
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back().displayId, RightDisplay);
    EXPECT_NEAR(positions.back().x, 100.0 / 1.5, 1e-9);
    EXPECT_NEAR(positions.back().y, 50.0 / 1.5, 1e-9);

    // Client points map to the display and back through the window's scale.
    const std::optional<ScreenPoint> corner = backend.ClientToDisplay(Point { 10, 20 });
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->displayId, RightDisplay);
    // The point (10, 20) is 15 and 30 whole pixels at 150 %, so the way there and back loses
    // nothing to rounding and the tolerance can be tiny.
    const std::optional<Point> back = backend.DisplayToClient(*corner);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->x, 10.0, 1e-9);
    EXPECT_NEAR(back->y, 20.0, 1e-9);
}

// A window made and then sized, placed and given its frame in the order the window backend session uses
// has exactly the client area it asked for, on either monitor: a frame change must not turn frame into
// client area. A frameless window's client area starts at its position; a framed one's window does.
TEST_F(WindowBackendPlacementTest, AWindowSetUpAsTheSessionDoesHasExactlyTheClientAreaAsked)
{
    const WindowDecorationRequest frameless { WindowDecorations::None };
    const WindowDecorationRequest border { WindowDecorations::BorderOnly };
    const WindowDecorationRequest full { WindowDecorations::Full };
    const WindowDecorationRequest contentInTitleBar { WindowDecorations::Full, 1, 32.0 };
    struct Case {
        const char* name;
        WindowKind kind;
        WindowDecorationRequest decoration;
        const char* display;
        Point position;
        Size size;
        // Screen pixels: the client area, or for a framed window its window's top-left corner and client size.
        RECT expected;
    };
    // Sizes scale like positions. The popup at (10, 20) with size 200 x 100 runs from 1935 to 1935
    // + 300 = 2235 across and from 30 to 30 + 150 = 180 down. For framed windows the rectangle
    // joins the outer corner to the client size, so it matches no single rectangle on screen.
    const Case cases[] = {
        { "tool surface covering its display", WindowKind::Tool, frameless, LeftDisplay, { 0, 0 }, { 1920, 1080 },
            { 0, 0, 1920, 1080 } },
        { "tool surface covering a 150 % display", WindowKind::Tool, frameless, RightDisplay, { 0, 0 },
            { 1920, 1080 }, { 1920, 0, 4800, 1620 } },
        { "frameless ordinary window", WindowKind::Normal, frameless, LeftDisplay, { 100, 50 }, { 360, 48 },
            { 100, 50, 460, 98 } },
        { "frameless dialog", WindowKind::Dialog, frameless, LeftDisplay, { 100, 50 }, { 360, 48 },
            { 100, 50, 460, 98 } },
        { "frameless popup at 150 %", WindowKind::PopupRoot, frameless, RightDisplay, { 10, 20 }, { 200, 100 },
            { 1935, 30, 2235, 180 } },
        { "thin border", WindowKind::Tool, border, LeftDisplay, { 100, 50 }, { 360, 48 }, { 100, 50, 460, 98 } },
        { "system frame", WindowKind::Tool, full, LeftDisplay, { 100, 50 }, { 360, 48 }, { 100, 50, 460, 98 } },
        { "content in the title bar", WindowKind::Normal, contentInTitleBar, LeftDisplay, { 100, 50 },
            { 360, 48 }, { 100, 50, 460, 98 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowPlatformState state;
        state.kind = c.kind;
        state.clientSize = c.size;
        state.position = ScreenPoint { c.display, c.position.x, c.position.y };
        state.canResize = false;
        state.showInTaskbar = false;
        Backend& backend = CreateBackend(state, c.decoration);
        backend.SetClientSize(c.size);
        backend.SetPosition(*state.position);
        // Comes after the size is set, which is the risky order: if the outer rectangle stayed put
        // while the frame's thickness changed, the client area would grow or shrink by the
        // difference.
        backend.SetDecorationState(c.decoration);
        backend.SetTransparencyLevels({ static_cast<WindowTransparencyLevel>(1) });
        backend.Show(false);
        PumpUntilIdle();

        const HWND window = backend.GetHandle();
        RECT client {};
        ASSERT_TRUE(GetClientRect(window, &client));
        // GetClientRect puts the left and top at 0, so right and bottom are already the width and
        // height.
        EXPECT_EQ(client.right, c.expected.right - c.expected.left);
        EXPECT_EQ(client.bottom, c.expected.bottom - c.expected.top);
        const WindowClientPixelSize pixels = backend.GetClientPixelSize();
        EXPECT_EQ(pixels.width, c.expected.right - c.expected.left);
        EXPECT_EQ(pixels.height, c.expected.bottom - c.expected.top);
        // Starts at zero because ClientToScreen converts the point in place: client (0, 0) becomes
        // the client area's corner on screen.
        POINT origin {};
        if (c.decoration.mode == WindowDecorations::None) {
            ASSERT_TRUE(ClientToScreen(window, &origin));
        } else {
            const RECT outer = RectOf(window);
            origin = { outer.left, outer.top };
        }
        EXPECT_EQ(origin.x, c.expected.left);
        EXPECT_EQ(origin.y, c.expected.top);
    }
}

TEST_F(WindowBackendPlacementTest, AnInactiveDisplayIsRefusedWithoutMovingTheWindow)
{
    Backend& backend = CreateAt(LeftDisplay, 100, 100);
    const RECT before = RectOf(backend.GetHandle());
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { backend.SetPosition({ "\\\\.\\DISPLAY7", 1, 1 }); }),
        "The Win32 display id used for window positioning is not active.");
    // The refusal must come before any native move, so even a one-pixel difference counts as a
    // failure.
    EXPECT_TRUE(SameRect(RectOf(backend.GetHandle()), before));
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { backend.DisplayToClient({ "\\\\.\\DISPLAY7", 1, 1 }); }),
        "The Win32 display id used for coordinate conversion is not active.");
}

TEST_F(WindowBackendPlacementTest, StatesAndFullScreenRoundTripToTheExactPlacement)
{
    Backend& backend = CreateAt(LeftDisplay, 100, 100);
    std::vector<WindowState> reported;
    backend.SetWindowStateHandler([&](WindowState state) { reported.push_back(state); });
    backend.Show(true);
    PumpUntilIdle();
    const HWND window = backend.GetHandle();
    // Taken once the window is shown; each later return to normal has to reproduce this rectangle
    // and the style below exactly.
    const RECT normal = RectOf(window);
    const LONG_PTR normalStyle = GetWindowLongPtrW(window, GWL_STYLE);
    // Adjusting an empty rectangle yields the frame's thickness, negative at left and top. With
    // insets of (-8, -31, 8, 8) the maximized window would be (-8, -8, 1928, 1048): the top uses
    // the bottom border, not the top inset, because the title bar stays on the display.
    RECT insets {};
    AdjustWindowRectExForDpi(&insets, static_cast<DWORD>(normalStyle), FALSE,
        static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), 96);
    // Maximized over the work area (not the taskbar) with the border outside it.
    const RECT maximized { insets.left, -insets.bottom, 1920 + insets.right, 1040 + insets.bottom };
    const RECT monitor { 0, 0, 1920, 1080 };

    struct Step {
        const char* name;
        WindowState state;
        RECT rect;
    };
    // The order matters. Going to full screen from maximized and then to normal shows that the
    // rectangle from before maximizing is what gets restored, not the maximized one.
    const Step steps[] = {
        { "maximized", WindowState::Maximized, maximized },
        { "full screen from maximized", WindowState::FullScreen, monitor },
        { "back to normal", WindowState::Normal, normal },
        { "full screen from normal", WindowState::FullScreen, monitor },
        { "normal again", WindowState::Normal, normal },
        { "minimized", WindowState::Minimized, {} },
        { "restored", WindowState::Normal, normal },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        backend.SetWindowState(step.state);
        PumpUntilIdle();
        EXPECT_EQ(backend.GetWindowState(), step.state);
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), step.state);
        // A minimized window's rectangle says nothing about its placement, so only the iconic
        // state is checked and the empty rectangle of that step is never compared.
        if (step.state == WindowState::Minimized) {
            EXPECT_TRUE(IsIconic(window));
            continue;
        }
        const RECT rect = RectOf(window);
        EXPECT_TRUE(SameRect(rect, step.rect))
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
        if (step.state == WindowState::Normal) {
            // Compares the whole style, so a frame bit that full screen removes and does not put
            // back is caught even if the rectangle is right.
            EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE), normalStyle) << "the exact previous style";
        }
    }
    // Seven steps give seven reports. Leaving maximized for full screen must not report a passing
    // normal state, and the first showing must not report at all.
    EXPECT_EQ(reported.size(), 7u) << "one report per change";
}

TEST_F(WindowBackendPlacementTest, AStateAskedForWhileHiddenIsAppliedByShow)
{
    Backend& backend = CreateAt(LeftDisplay, 100, 100);
    // The window has not been shown yet. Applying the state natively now would make it visible, so
    // the backend holds it until Show.
    backend.SetWindowState(WindowState::Maximized);
    PumpUntilIdle();
    EXPECT_FALSE(IsZoomed(backend.GetHandle())) << "a hidden window only keeps the request";
    EXPECT_FALSE(IsWindowVisible(backend.GetHandle()));

    backend.Show(true);
    PumpUntilIdle();
    EXPECT_TRUE(IsZoomed(backend.GetHandle()));
    EXPECT_EQ(backend.GetWindowState(), WindowState::Maximized);
}

TEST_F(WindowBackendPlacementTest, MaximizingWithoutActivationLeavesTheOtherWindowActiveAndTheRestoreRectangle)
{
    Backend& other = CreateAt(LeftDisplay, 500, 500);
    Backend& backend = CreateAt(LeftDisplay, 100, 100);
    backend.Show(true);
    PumpUntilIdle();
    WINDOWPLACEMENT before {};
    // GetWindowPlacement needs the structure's length filled in beforehand.
    before.length = sizeof(before);
    ASSERT_TRUE(GetWindowPlacement(backend.GetHandle(), &before));
    backend.SetWindowState(WindowState::Maximized);
    PumpUntilIdle();
    const RECT maximized = RectOf(backend.GetHandle());
    // Hidden while still maximized, so that the next Show has a state to bring back and not just a
    // visibility to change.
    backend.Hide();
    other.Show(true);
    PumpUntilIdle();
    // Without this precondition the later check that the other window kept its activation would
    // prove nothing.
    ASSERT_EQ(GetActiveWindow(), other.GetHandle());

    // Shown again without activation, the window maximizes on its own.
    backend.Show(false);
    PumpUntilIdle();
    EXPECT_TRUE(IsZoomed(backend.GetHandle()));
    EXPECT_TRUE(SameRect(RectOf(backend.GetHandle()), maximized));
    // The usual Win32 command for showing a window maximized also activates it, so the backend has
    // to reach the zoomed state some other way when asked not to activate.
    EXPECT_EQ(GetActiveWindow(), other.GetHandle());
    WINDOWPLACEMENT after {};
    after.length = sizeof(after);
    ASSERT_TRUE(GetWindowPlacement(backend.GetHandle(), &after));
    // The restore rectangle must survive that path. If the maximized bounds were stored in its
    // place, going back to normal would leave the window at full size.
    EXPECT_TRUE(SameRect(after.rcNormalPosition, before.rcNormalPosition));
    backend.SetWindowState(WindowState::Normal);
    PumpUntilIdle();
    // rcNormalPosition is in workspace coordinates, which count from the work area's corner. They
    // equal screen coordinates here only because the taskbar is at the bottom and the work area
    // starts at (0, 0).
    EXPECT_TRUE(SameRect(RectOf(backend.GetHandle()), before.rcNormalPosition));
}

TEST_F(WindowBackendPlacementTest, SizeLimitsReachTheWindowThroughItsTrackingSizes)
{
    Backend& backend = CreateAt(LeftDisplay, 100, 100);
    const HWND window = backend.GetHandle();
    struct Case {
        const char* name;
        Size minimum;
        Size maximum;
        Size requested;
        WindowClientPixelSize expected;
    };
    // All cases share one window, so each must fully replace the limits of the one before. The
    // last one shows it: with zero as no maximum, 1500 x 900 gets through although the previous
    // case held the window at 300 x 200. When the two limits conflict, the minimum wins.
    const Case cases[] = {
        { "within the limits", { 200, 100 }, { 800, 600 }, { 500, 400 }, { 500, 400 } },
        { "up to the minimum", { 200, 100 }, { 800, 600 }, { 50, 50 }, { 200, 100 } },
        { "down to the maximum", { 200, 100 }, { 800, 600 }, { 1500, 900 }, { 800, 600 } },
        { "a maximum below the minimum becomes the minimum", { 300, 200 }, { 100, 100 }, { 1500, 900 },
            { 300, 200 } },
        { "no maximum", { 0, 0 }, { 0, 0 }, { 1500, 900 }, { 1500, 900 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limits are set first because they take effect when the following resize asks the
        // window for its tracking sizes.
        backend.SetSizeLimits(c.minimum, c.maximum);
        backend.SetClientSize(c.requested);
        // The outer size that holds the expected client size.
        RECT expected { 0, 0, c.expected.width, c.expected.height };
        AdjustWindowRectEx(&expected, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
            static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
        const RECT rect = RectOf(window);
        // Limits are given for the client area while tracking sizes are outer sizes, so comparing
        // outer sizes also shows that the frame was added to the limits.
        EXPECT_EQ(rect.right - rect.left, expected.right - expected.left);
        EXPECT_EQ(rect.bottom - rect.top, expected.bottom - expected.top);
    }
}

TEST_F(WindowBackendPlacementTest, OnlyChangesMadeOutsideShowAndHideReportExposure)
{
    Backend& backend = CreateAt(LeftDisplay, 100, 100);
    std::vector<bool> reports;
    backend.SetExposureChangedHandler([&](bool exposed) { reports.push_back(exposed); });
    backend.Show(true);
    PumpUntilIdle();
    EXPECT_TRUE(backend.IsExposed());
    backend.Hide();
    PumpUntilIdle();
    EXPECT_FALSE(backend.IsExposed());
    EXPECT_TRUE(reports.empty()) << "showing and hiding through the backend is silent";
    backend.Show(true);
    PumpUntilIdle();
    // Goes straight to Win32 instead of through the backend, so this change does count as an
    // outside one: minimizing reports false and restoring reports true. The Show just before it
    // adds nothing to the list.
    ShowWindow(backend.GetHandle(), SW_MINIMIZE);
    PumpUntilIdle();
    ShowWindow(backend.GetHandle(), SW_RESTORE);
    PumpUntilIdle();
    EXPECT_EQ(reports, (std::vector<bool> { false, true }));
}

TEST_F(WindowBackendPlacementTest, InputStateFollowsActivationAndFocus)
{
    Backend& first = CreateAt(LeftDisplay, 100, 100);
    Backend& second = CreateAt(LeftDisplay, 600, 100);
    std::vector<WindowInputState> states;
    first.SetInputStateHandler([&](WindowInputState state) { states.push_back(state); });
    // Installing this handler calls it immediately with the current state, so the list holds one
    // entry before the window is even shown.
    ASSERT_EQ(states.size(), 1u) << "told at once";
    EXPECT_EQ(states[0], (WindowInputState { 0, WindowInputState::FocusElsewhere }));
    first.Show(true);
    // Shown without activation, so the first window must keep both its active state and the focus.
    second.Show(false);
    PumpUntilIdle();
    // Only the latest state is compared, because activation and focus change through separate
    // messages and may pass through states in between.
    EXPECT_EQ(states.back(), (WindowInputState { 1, WindowInputState::FocusInWindow }));
    EXPECT_TRUE(second.Activate());
    PumpUntilIdle();
    EXPECT_EQ(states.back(), (WindowInputState { 0, WindowInputState::FocusElsewhere }));
    EXPECT_TRUE(first.Activate());
    PumpUntilIdle();
    EXPECT_EQ(states.back(), (WindowInputState { 1, WindowInputState::FocusInWindow }));
}

TEST_F(WindowBackendPlacementTest, ThePointerActivationObserverCanRefuseActivation)
{
    Backend& backend = CreateAt(LeftDisplay, 100, 100);
    backend.Show(false);
    PumpUntilIdle();
    struct Case {
        const char* name;
        bool answer;
        bool refused;
    };
    // The observer's answer says whether activation may go ahead, so false is the refusing one.
    // The allowed case only requires a result other than 3 and does not pin down which.
    const Case cases[] = {
        { "refused", false, true },
        { "allowed", true, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew in each case; exactly one question per press is expected, whatever the
        // answer.
        int asked = 0;
        backend.SetPointerActivationObserver([&] {
            ++asked;
            return c.answer;
        });
        // WM_MOUSEACTIVATE over the client area with a left press.
        const LRESULT answer = SendMessageW(backend.GetHandle(), 0x0021,
            reinterpret_cast<WPARAM>(backend.GetHandle()), static_cast<LPARAM>(1 | (0x0201 << 16)));
        // MA_NOACTIVATE (3) only when refused.
        EXPECT_EQ(answer == 3, c.refused);
        EXPECT_EQ(asked, 1);
    }
}

} // namespace
} // namespace Tovalin::Testing
