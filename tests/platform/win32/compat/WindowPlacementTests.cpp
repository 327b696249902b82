/*
 * Checks how the compat layer's Win32 calls place windows: which messages they send and in what
 * order, and which rectangles, states, parents and Z order result. The fixture's windows share one
 * procedure, which records a message in the running test's log, then offers it to that test's
 * optional handler, and falls back to DefWindowProcW. The procedure finds the log through a global
 * pointer, so SetUp must set it before a window is made, and TearDown may clear it only after the
 * windows are gone. A typical test clears the log, makes one call, and compares the recorded
 * messages or the queried rectangles with a table.
 */
#include "tests/platform/win32/compat/TestWindows.h"
#include "tests/support/TwoSimulatedDisplays.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/WinUserPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using TestWindows::LoggedMessage;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

// Every message of a window from its very first, WM_GETMINMAXINFO before
// WM_NCCREATE included.
TestWindowLog* placementCreationLog = nullptr;

// Records the message first and answers second, so even a message that the handler swallows shows
// up in the log. The handler runs with the lock released: it may call SetWindowPos or
// DefWindowProcW, which send further messages and enter this procedure again before the first call
// has returned.
LRESULT PlacementLoggingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    TestWindowLog* log = placementCreationLog;
    // Outside a running test there is no log, and the window then behaves like a plain default
    // window.
    if (log == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> handler;
    {
        std::lock_guard lock(log->mutex);
        log->messages.push_back(LoggedMessage { window, message, wParam, lParam });
        // A copy, so that the call below needs neither the lock nor the log's own handler object.
        handler = log->handler;
    }
    if (handler) {
        // An empty optional means the handler leaves the message to DefWindowProcW. A plain
        // LRESULT could not say that, because 0 is a valid answer to many messages.
        if (std::optional<LRESULT> answer = handler(window, message, wParam, lParam))
            return *answer;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr const char16_t* PlacementClassName = u"Tovalin.Tests.PlacementWindow";

// The placement messages of a log, without the others.
std::vector<UINT> PlacementMessages(TestWindowLog& log)
{
    // The exact-order comparisons below see just these messages. Adding one here means adding it
    // to the expected lists of the tests that call this function.
    static const UINT kept[] = { WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW,
        WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE,
        WM_SETFOCUS, WM_KILLFOCUS, WM_DPICHANGED };
    std::vector<UINT> result;
    // Order and repeats survive the filter, so a message sent twice by mistake fails the
    // comparison.
    for (UINT message : log.Messages()) {
        if (std::find(std::begin(kept), std::end(kept), message) != std::end(kept))
            result.push_back(message);
    }
    return result;
}

// Fixture that owns the log and the windows of one test. Handles from Make stay valid until
// `windows` is cleared, which several tests do between table rows to start each row without
// leftovers.
class WindowPlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // State is reset both here and in TearDown, so a test depends neither on what ran before
        // it nor on whether that cleaned up.
        Win32Compat::Testing::ResetState();
        // The static initializer registers the class once per process, because registering the
        // same name again would fail. The class therefore has to survive the ResetState calls
        // between tests.
        static const ATOM atom = [] {
            WNDCLASSEXW description {};
            description.cbSize = sizeof(description);
            description.lpfnWndProc = PlacementLoggingProcedure;
            description.hInstance = GetModuleHandleW(nullptr);
            description.lpszClassName = PlacementClassName;
            return RegisterClassExW(&description);
        }();
        ASSERT_NE(atom, 0);
        placementCreationLog = &log;
    }

    void TearDown() override
    {
        // The windows go first, while the log pointer is still set and the layer still knows them.
        // Their destruction messages then land in a log that is still alive.
        windows.clear();
        placementCreationLog = nullptr;
        Win32Compat::Testing::ResetState();
    }

    // Takes edges rather than a size: { 10, 20, 410, 320 } creates a window of 400 by 300 at 10,
    // 20. For a WS_CHILD style the rectangle is relative to the parent's client area; for a popup,
    // `parent` becomes the owner instead. The fixture keeps ownership, so callers must not destroy
    // the returned handle themselves.
    HWND Make(DWORD style, RECT rect, HWND parent = nullptr)
    {
        HWND window = CreateWindowExW(0, PlacementClassName, u"", style, rect.left, rect.top, rect.right - rect.left,
            rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        windows.push_back(std::make_unique<ScopedWindow>(window));
        return window;
    }

    // Drops what the preparation of a test has logged, so that the next comparison covers one
    // call. The handler stays installed.
    void Clear()
    {
        std::lock_guard lock(log.mutex);
        log.messages.clear();
    }

    static RECT WindowRect(HWND window)
    {
        RECT rect {};
        GetWindowRect(window, &rect);
        return rect;
    }

    static RECT ClientRect(HWND window)
    {
        RECT rect {};
        GetClientRect(window, &rect);
        return rect;
    }

    // Declared before `windows`, so that it is destroyed after them.
    TestWindowLog log;
    std::vector<std::unique_ptr<ScopedWindow>> windows;
};

// RECT has no equality operator. Since a failed EXPECT_TRUE on this result prints no coordinates,
// several callers stream the four edges themselves.
bool SameRect(const RECT& first, const RECT& second)
{
    return first.left == second.left && first.top == second.top && first.right == second.right
        && first.bottom == second.bottom;
}

// A frame of 8 pixels and a 30-pixel caption, as a window answering WM_NCCALCSIZE would draw it.
std::optional<LRESULT> AnswerFrame(HWND, UINT message, WPARAM, LPARAM lParam)
{
    // Everything but the frame calculation is left to the default procedure.
    if (message != WM_NCCALCSIZE || lParam == 0)
        return std::nullopt;
    // WM_NCCALCSIZE passes either a RECT or an NCCALCSIZE_PARAMS, whose first member is a RECT, so
    // this cast fits both forms. The window rectangle comes in and the client rectangle goes out:
    // { 100, 100, 500, 400 } becomes { 108, 130, 492, 392 }, a client area of 384 by 262.
    auto* rect = reinterpret_cast<RECT*>(lParam);
    *rect = RECT { rect->left + 8, rect->top + 30, rect->right - 8, rect->bottom - 8 };
    return 0;
}

// Compares the whole creation sequence for three styles, including the activation that a window
// created visible brings with it.
TEST_F(WindowPlacementTest, CreationSendsItsMessagesInWindowsOrder)
{
    struct Case {
        const char* name;
        DWORD style;
        std::vector<UINT> expected;
    };
    // The hidden popup gets WM_SIZE and WM_MOVE during creation, while an overlapped window gets
    // them when it is shown. WM_GETMINMAXINFO goes to the overlapped windows and not to the popup.
    const Case cases[] = {
        { "hidden overlapped", WS_OVERLAPPEDWINDOW, { WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE } },
        { "hidden popup", WS_POPUP, { WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE } },
        { "visible overlapped", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
            { WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGING,
                WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also removes what the destruction of the previous row's window logged.
        Clear();
        HWND window = Make(c.style, { 10, 20, 410, 320 });
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(PlacementMessages(log), c.expected);
        // One log serves all windows, so a window left over from this row could add messages of
        // its own to the next one.
        windows.clear();
    }
}

// Pins down which messages each combination of changes and flags produces. WM_WINDOWPOSCHANGED
// arrives in every row, even where nothing moved.
TEST_F(WindowPlacementTest, SetWindowPosSendsOnlyTheMessagesOfWhatChanges)
{
    struct Case {
        const char* name;
        int x, y, width, height;
        UINT flags;
        std::vector<UINT> expected;
    };
    // The window starts at 10, 20 with 400 by 300, which the "same place" row repeats exactly.
    // WM_GETMINMAXINFO appears whenever SWP_NOSIZE is absent, even if the size ends up the same.
    // WM_NCCALCSIZE needs a real change of size or SWP_FRAMECHANGED.
    const Case cases[] = {
        { "move and size", 50, 60, 500, 400, 0,
            { WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE } },
        { "move only", 50, 60, 0, 0, SWP_NOSIZE, { WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE } },
        { "size only", 0, 0, 500, 400, SWP_NOMOVE,
            { WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED, WM_SIZE } },
        { "same place", 10, 20, 400, 300, 0,
            { WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_WINDOWPOSCHANGED } },
        { "frame changed", 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED,
            { WM_WINDOWPOSCHANGING, WM_NCCALCSIZE, WM_WINDOWPOSCHANGED } },
        { "no changing", 50, 60, 0, 0, SWP_NOSIZE | SWP_NOSENDCHANGING, { WM_WINDOWPOSCHANGED, WM_MOVE } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = Make(WS_OVERLAPPEDWINDOW, { 10, 20, 410, 320 });
        // Showing the window first gets its delayed first WM_SIZE and WM_MOVE out of the way, and
        // SW_SHOWNA does so without activation. Clear then discards them.
        ShowWindow(window, SW_SHOWNA);
        Clear();
        // The two added flags rule out reordering and activation, so what remains in the log comes
        // from place, size and frame.
        ASSERT_TRUE(SetWindowPos(window, nullptr, c.x, c.y, c.width, c.height, c.flags | SWP_NOZORDER | SWP_NOACTIVATE));
        EXPECT_EQ(PlacementMessages(log), c.expected);
        windows.clear();
    }
}

// The handler's answers must feed into the result: WM_WINDOWPOSCHANGING alters the place,
// WM_GETMINMAXINFO limits the size, and WM_NCCALCSIZE sets the client area in which the child is
// placed and hit.
TEST_F(WindowPlacementTest, TheWindowsAnswersShapeItsPlaceItsClientAreaAndItsChildren)
{
    // GetParent tells the two windows apart. The top-level one gets the left limit and the frame,
    // while the child keeps the default frame calculation.
    log.handler = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_WINDOWPOSCHANGING) {
            // The window keeps itself 100 pixels from the left edge at least.
            auto& position = *reinterpret_cast<WINDOWPOS*>(lParam);
            // The change is written into the WINDOWPOS that the sender reads back, and it has to
            // happen before the structure is passed on to DefWindowProcW.
            if (GetParent(window) == nullptr)
                position.x = std::max(position.x, 100);
            // DefWindowProcW keeps the size to the tracking limits.
            return DefWindowProcW(window, message, wParam, lParam);
        }
        // DefWindowProcW asks for these limits while it handles WM_WINDOWPOSCHANGING, so this
        // branch runs nested inside the one above.
        if (message == WM_GETMINMAXINFO) {
            auto& info = *reinterpret_cast<MINMAXINFO*>(lParam);
            // The child of 100 by 50 is smaller than this minimum and still keeps its size, so the
            // limits bind the overlapped parent alone.
            info.ptMinTrackSize = POINT { 200, 150 };
            info.ptMaxTrackSize = POINT { 900, 700 };
            return 0;
        }
        if (GetParent(window) == nullptr)
            return AnswerFrame(window, message, wParam, lParam);
        return std::nullopt;
    };
    HWND parent = Make(WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, { 100, 100, 500, 400 });
    EXPECT_TRUE(SameRect(ClientRect(parent), { 0, 0, 384, 262 })) << "answered at creation";
    // The parent's client area starts at 108, 130 on the screen, so a child at 10, 20 within it
    // lands at 118, 150.
    HWND child = Make(WS_CHILD | WS_VISIBLE, { 10, 20, 110, 70 }, parent);
    EXPECT_TRUE(SameRect(WindowRect(child), { 118, 150, 218, 200 })) << "placed in the parent's client area";

    struct Case {
        const char* name;
        int x, y, width, height;
        RECT expected;
    };
    // In the first row x = 20 is raised to 100. In the other two, 50 by 50 grows to 200 by 150 and
    // 2000 by 2000 shrinks to 900 by 700, with the requested corner kept.
    const Case cases[] = {
        { "kept from the left edge", 20, 40, 400, 300, { 100, 40, 500, 340 } },
        { "kept to the smallest size", 300, 40, 50, 50, { 300, 40, 500, 190 } },
        { "kept to the largest size", 300, 40, 2000, 2000, { 300, 40, 1200, 740 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SetWindowPos(parent, nullptr, c.x, c.y, c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE));
        // The child's expected offset from this corner is the frame plus its own place: 8 + 10 =
        // 18 across and 30 + 20 = 50 down.
        const RECT rect = WindowRect(parent);
        EXPECT_TRUE(SameRect(rect, c.expected)) << rect.left << "," << rect.top << "," << rect.right << ","
                                                << rect.bottom;
        // The child moves with the client area.
        EXPECT_TRUE(SameRect(WindowRect(child),
            { rect.left + 18, rect.top + 50, rect.left + 118, rect.top + 100 }));
        // The child has no frame, so its client origin is its window corner. Going to the screen
        // and back into the parent must return the 10, 20 it was created with, whatever the
        // parent's place.
        POINT origin {};
        ClientToScreen(child, &origin);
        MapWindowPoints(nullptr, parent, &origin, 1);
        EXPECT_EQ(origin.x, 10);
        EXPECT_EQ(origin.y, 20);
    }

    // WM_SIZE and WM_MOVE tell the client area, not the window.
    Clear();
    ASSERT_TRUE(SetWindowPos(parent, nullptr, 200, 100, 600, 400, SWP_NOZORDER | SWP_NOACTIVATE));
    const auto sizes = log.Between(WM_SIZE, WM_SIZE);
    const auto moves = log.Between(WM_MOVE, WM_MOVE);
    // The log holds the messages of both windows, so a single entry also shows that the child
    // hears nothing when it is merely carried along.
    ASSERT_EQ(sizes.size(), 1u);
    ASSERT_EQ(moves.size(), 1u);
    // The low word holds the width and the high word the height: 600 - 16 = 584 and 400 - 38 =
    // 362. WM_MOVE packs the client corner in the same way, 200 + 8 and 100 + 30.
    EXPECT_EQ(sizes[0].lParam, static_cast<LPARAM>(584 | (362 << 16)));
    EXPECT_EQ(moves[0].lParam, static_cast<LPARAM>(208 | (130 << 16)));

    // Hit testing reaches into the child, and not into a hidden one.
    ShowWindow(parent, SW_SHOWNA);
    // The point is 15, 25 in client coordinates, inside the child's area from 10, 20 to 110, 70.
    // WindowFromPoint takes screen coordinates, hence the added client origin.
    EXPECT_EQ(WindowFromPoint(POINT { 208 + 15, 130 + 25 }), child);
    EXPECT_EQ(ChildWindowFromPoint(parent, POINT { 15, 25 }), child);
    EXPECT_EQ(ChildWindowFromPoint(parent, POINT { 300, 300 }), parent);
    // A point in the client area that hits no child gives the parent itself, but a point outside
    // the client area gives null.
    EXPECT_EQ(ChildWindowFromPoint(parent, POINT { 3000, 300 }), nullptr);
    ShowWindow(child, SW_HIDE);
    EXPECT_EQ(WindowFromPoint(POINT { 208 + 15, 130 + 25 }), parent);
    // Whether the hidden child counts depends on the flag: CWP_SKIPINVISIBLE passes over it to the
    // parent, and CWP_ALL still finds it.
    EXPECT_EQ(ChildWindowFromPointEx(parent, POINT { 15, 25 }, CWP_SKIPINVISIBLE), parent);
    EXPECT_EQ(ChildWindowFromPointEx(parent, POINT { 15, 25 }, CWP_ALL), child);
}

// Walks one window through a chain of ShowWindow commands and compares the style queries, the
// activation, WINDOWPLACEMENT and the real rectangle after each step.
TEST_F(WindowPlacementTest, StatesRoundTripThroughMinimizeMaximizeAndRestore)
{
    Win32Compat::Testing::SimulatedDisplay display;
    display.deviceName = u"\\\\.\\DISPLAY1";
    display.monitorRect = RECT { 0, 0, 1920, 1080 };
    // The work area ends 40 pixels above the monitor's bottom edge, so maximizing to the monitor
    // instead of the work area would fail the comparison.
    display.workRect = RECT { 0, 0, 1920, 1040 };
    display.primary = true;
    Win32Compat::Testing::SetDisplays({ display });

    // Gives the activation another window to pass to when the tested one is minimized.
    HWND other = Make(WS_OVERLAPPEDWINDOW, { 0, 0, 300, 300 });
    ShowWindow(other, SW_SHOWNA);
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, { 100, 100, 500, 400 });
    const RECT normal { 100, 100, 500, 400 };
    // A maximized window reaches past the work area by its sizing frame on all four sides, which
    // puts the frame out of view.
    const int frame = GetSystemMetrics(SM_CXSIZEFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    const RECT maximized { -frame, -frame, 1920 + frame, 1040 + frame };

    struct Step {
        const char* name;
        int command;
        bool iconic;
        bool zoomed;
        UINT showCmd;
        UINT flags;
        bool active;
        // Empty for the minimized steps, where the client area is checked in place of the window
        // rectangle.
        std::optional<RECT> rect;
    };
    // Every step starts from the state the previous one left, so the order matters. Minimizing
    // from maximized records WPF_RESTORETOMAXIMIZED, which is why it takes two SW_RESTORE steps to
    // get back to normal. The later minimize starts from normal and records no flag.
    const Step steps[] = {
        { "maximize", SW_SHOWMAXIMIZED, false, true, SW_SHOWMAXIMIZED, 0, true, maximized },
        { "minimize from maximized", SW_MINIMIZE, true, false, SW_SHOWMINIMIZED, WPF_RESTORETOMAXIMIZED, false,
            std::nullopt },
        { "restore to maximized", SW_RESTORE, false, true, SW_SHOWMAXIMIZED, 0, true, maximized },
        { "restore to normal", SW_RESTORE, false, false, SW_SHOWNORMAL, 0, true, normal },
        { "minimize without activation", SW_SHOWMINNOACTIVE, true, false, SW_SHOWMINIMIZED, 0, false,
            std::nullopt },
        { "shown without activation keeps the state", SW_SHOWNA, true, false, SW_SHOWMINIMIZED, 0, false,
            std::nullopt },
        { "shown normal without activation", SW_SHOWNOACTIVATE, false, false, SW_SHOWNORMAL, 0, false, normal },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ShowWindow(window, step.command);
        EXPECT_EQ(IsIconic(window) != FALSE, step.iconic);
        EXPECT_EQ(IsZoomed(window) != FALSE, step.zoomed);
        EXPECT_EQ(GetActiveWindow() == window, step.active);
        WINDOWPLACEMENT placement {};
        placement.length = sizeof(placement);
        ASSERT_TRUE(GetWindowPlacement(window, &placement));
        EXPECT_EQ(placement.showCmd, step.showCmd);
        EXPECT_EQ(placement.flags, step.flags);
        // The restore rectangle must survive all the states unchanged. It is given in workspace
        // coordinates, which equal screen coordinates here because the work area starts at 0, 0.
        EXPECT_TRUE(SameRect(placement.rcNormalPosition, normal));
        if (step.rect) {
            const RECT rect = WindowRect(window);
            EXPECT_TRUE(SameRect(rect, *step.rect)) << rect.left << "," << rect.top << "," << rect.right << ","
                                                    << rect.bottom;
        } else {
            EXPECT_TRUE(SameRect(ClientRect(window), { 0, 0, 0, 0 })) << "a minimized window has no client area";
        }
    }
    // WM_SIZE names each state.
    std::vector<WPARAM> kinds;
    // The other window was shown too and logged its own WM_SIZE, so the handle has to be checked.
    for (const LoggedMessage& message : log.Between(WM_SIZE, WM_SIZE)) {
        if (message.window == window)
            kinds.push_back(message.wParam);
    }
    // The first entry comes from showing the window at creation. SW_SHOWNA adds none, because it
    // left the window minimized, so seven steps give six further entries.
    EXPECT_EQ(kinds,
        (std::vector<WPARAM> { SIZE_RESTORED, SIZE_MAXIMIZED, SIZE_MINIMIZED, SIZE_MAXIMIZED, SIZE_RESTORED,
            SIZE_MINIMIZED, SIZE_RESTORED }));
}

// A new restore rectangle given to a maximized window must not move it at once, but has to apply
// at the next restore.
TEST_F(WindowPlacementTest, SetWindowPlacementKeepsTheRestoreRectangleOfAMaximizedWindow)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, { 100, 100, 500, 400 });
    ShowWindow(window, SW_SHOWMAXIMIZED);
    const RECT maximized = WindowRect(window);
    WINDOWPLACEMENT placement {};
    placement.length = sizeof(placement);
    ASSERT_TRUE(GetWindowPlacement(window, &placement));
    placement.rcNormalPosition = RECT { 200, 150, 700, 550 };
    // SW_SHOWNA keeps the current state. A command such as SW_SHOWNORMAL would restore the window
    // immediately and hide the difference this test is after.
    placement.showCmd = SW_SHOWNA;
    ASSERT_TRUE(SetWindowPlacement(window, &placement));
    EXPECT_TRUE(IsZoomed(window));
    EXPECT_TRUE(SameRect(WindowRect(window), maximized));
    ShowWindow(window, SW_RESTORE);
    EXPECT_TRUE(SameRect(WindowRect(window), { 200, 150, 700, 550 }));

    // The length field must hold the size of the structure. The last error is zeroed beforehand so
    // that a stale code cannot satisfy the check.
    placement.length = 0;
    SetLastError(0);
    EXPECT_FALSE(SetWindowPlacement(window, &placement));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Hands the foreground from one window to another and checks both the order of the messages and
// the partner window they name.
TEST_F(WindowPlacementTest, ActivationAndFocusMessagesGoToTheLosingWindowThenTheGainingOne)
{
    HWND first = Make(WS_OVERLAPPEDWINDOW, { 0, 0, 300, 300 });
    HWND second = Make(WS_OVERLAPPEDWINDOW, { 0, 0, 300, 300 });
    ShowWindow(first, SW_SHOWNA);
    ShowWindow(second, SW_SHOWNA);
    ASSERT_TRUE(SetForegroundWindow(first));
    Clear();
    ASSERT_TRUE(SetForegroundWindow(second));
    std::vector<std::pair<HWND, UINT>> seen;
    // Between selects by message number, and the range from WM_ACTIVATE to WM_NCACTIVATE covers
    // many unrelated messages, hence the filter in the loop.
    for (const LoggedMessage& message : log.Between(WM_ACTIVATE, WM_NCACTIVATE)) {
        if (message.message == WM_ACTIVATE || message.message == WM_SETFOCUS || message.message == WM_KILLFOCUS
            || message.message == WM_NCACTIVATE)
            seen.emplace_back(message.window, message.message);
    }
    // Both windows have their activation messages before the focus moves, since the focus change
    // comes out of the default handling of the second WM_ACTIVATE.
    const std::vector<std::pair<HWND, UINT>> expected { { first, WM_NCACTIVATE }, { first, WM_ACTIVATE },
        { second, WM_NCACTIVATE }, { second, WM_ACTIVATE }, { first, WM_KILLFOCUS }, { second, WM_SETFOCUS } };
    EXPECT_EQ(seen, expected);
    const auto activations = log.Between(WM_ACTIVATE, WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].wParam, static_cast<WPARAM>(WA_INACTIVE));
    // Each WM_ACTIVATE names the other party: the loser is told who gains, and the gainer who
    // lost.
    EXPECT_EQ(activations[0].lParam, reinterpret_cast<LPARAM>(second));
    EXPECT_EQ(activations[1].wParam, static_cast<WPARAM>(WA_ACTIVE));
    EXPECT_EQ(activations[1].lParam, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(GetFocus(), second) << "DefWindowProcW's WM_ACTIVATE gives the focus";
}

// Moves a window across two displays of different scale. Crossing over must announce the new DPI
// once, and moving within a display must announce nothing.
TEST_F(WindowPlacementTest, MovingBetweenMonitorsOfDifferentDpiSendsTheNewDpiWithASuggestedRectangle)
{
    // The awareness must be set before the window is made, since a window takes it on at creation.
    ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    Tovalin::Testing::SetTwoSimulatedDisplays();

    std::optional<RECT> suggested;
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        // The rectangle is copied here because the pointer is good only while the message is being
        // handled.
        if (message == WM_DPICHANGED)
            suggested = *reinterpret_cast<const RECT*>(lParam);
        return std::nullopt;
    };
    HWND window = Make(WS_POPUP, { 100, 100, 500, 400 });
    EXPECT_EQ(GetDpiForWindow(window), 96u);
    struct Case {
        const char* name;
        int x, y;
        // Unused and 0 in the rows that expect no message.
        UINT dpi;
        std::optional<RECT> suggested;
    };
    // Going from 96 to 144 DPI scales 400 by 300 to 600 by 450. Going back, 400 by 300 times
    // 96/144 gives 266.67 by 200, rounded to 267 by 200.
    const Case cases[] = {
        { "within the first monitor", 200, 100, 0, std::nullopt },
        { "onto the 150 % monitor", 2100, 100, 144, RECT { 2100, 100, 2700, 550 } },
        { "within it", 2200, 100, 0, std::nullopt },
        { "back", 300, 100, 96, RECT { 300, 100, 567, 300 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clear();
        // Without the reset, a row whose message never came could pass on the rectangle of an
        // earlier one.
        suggested.reset();
        ASSERT_TRUE(SetWindowPos(window, nullptr, c.x, c.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
        const auto changes = log.Between(WM_DPICHANGED, WM_DPICHANGED);
        if (!c.suggested) {
            EXPECT_TRUE(changes.empty());
            continue;
        }
        ASSERT_EQ(changes.size(), 1u);
        // Both words of wParam carry the same DPI, one for each axis.
        EXPECT_EQ(changes[0].wParam, static_cast<WPARAM>(c.dpi | (c.dpi << 16)));
        ASSERT_TRUE(suggested);
        EXPECT_TRUE(SameRect(*suggested, *c.suggested))
            << suggested->left << "," << suggested->top << "," << suggested->right << "," << suggested->bottom;
        EXPECT_EQ(GetDpiForWindow(window), c.dpi);
        // Nothing resizes the window on its own; the next case starts from its size.
        SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Here the display changes its scale under windows that do not move. The suggested rectangles
// grow, but are cut and shifted to stay on the display.
TEST_F(WindowPlacementTest, AMonitorsNewDpiSuggestsRectanglesThatStayOnIt)
{
    ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    Win32Compat::Testing::SimulatedDisplay display;
    display.deviceName = u"\\\\.\\DISPLAY1";
    display.monitorRect = display.workRect = RECT { 0, 0, 1920, 1080 };
    display.primary = true;
    Win32Compat::Testing::SetDisplays({ display });

    std::vector<std::pair<HWND, RECT>> suggested;
    // Notes the window along with the rectangle, because one display change reaches several
    // windows. The empty answer means that no window takes its suggestion here.
    log.handler = [&](HWND window, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_DPICHANGED)
            suggested.emplace_back(window, *reinterpret_cast<const RECT*>(lParam));
        return std::nullopt;
    };
    // The bar of 652 by 48 would become 3260 by 240: its width is cut to 1920, which forces left
    // to 0, and its top moves up to 1080 - 240 = 840. The window near the right edge becomes 500
    // by 100, so its left moves to 1920 - 500 = 1420.
    struct Case {
        const char* name;
        RECT rect;
        RECT suggested;
    };
    // From 96 to 480 DPI: five times the size, unless that leaves the display.
    const Case cases[] = {
        { "covering the display", { 0, 0, 1920, 1080 }, { 0, 0, 1920, 1080 } },
        { "a bar near the bottom", { 634, 1000, 1286, 1048 }, { 0, 840, 1920, 1080 } },
        { "small enough", { 100, 100, 200, 150 }, { 100, 100, 600, 350 } },
        { "near the right edge", { 1800, 10, 1900, 30 }, { 1420, 10, 1920, 110 } },
    };
    // Hides the fixture's member of the same name. It holds bare handles in the order of the
    // cases, while ownership stays with the member that Make fills.
    std::vector<HWND> windows;
    for (const Case& c : cases)
        windows.push_back(Make(WS_POPUP, c.rect));
    // The windows already exist at 96 DPI, so this is a change they have to be told about.
    display.dpiX = display.dpiY = 480;
    Win32Compat::Internal::ApplyDesktopDisplays({ display });
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        // Looked up by handle, so the test does not depend on the order in which the windows are
        // told.
        const auto heard = std::find_if(suggested.begin(), suggested.end(),
            [&](const auto& entry) { return entry.first == windows[index]; });
        ASSERT_NE(heard, suggested.end());
        const RECT& rect = heard->second;
        EXPECT_TRUE(SameRect(rect, cases[index].suggested))
            << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    }
}

// A window that takes the suggested rectangle, as every DPI-aware window does. With the
// 500 % display on the left, the rectangle for the left display reaches mostly onto the
// right one, and the rectangle for the right one mostly back onto the left.
TEST_F(WindowPlacementTest, ARectangleSuggestedForOneMonitorThatLandsOnAnotherIsAnsweredOnceItsHandlerReturns)
{
    ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    auto displays = Tovalin::Testing::TwoSimulatedDisplays();
    // The right display keeps its 144 DPI, so a size grows by 480/144 on the way to the left and
    // shrinks by the same factor on the way back.
    displays[0].dpiX = displays[0].dpiY = 480;
    Win32Compat::Testing::SetDisplays(displays);

    std::vector<UINT> announced;
    // Counts how many handler calls are active at once; `deepest` keeps the peak.
    int depth = 0;
    int deepest = 0;
    log.handler = [&](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_DPICHANGED)
            return std::nullopt;
        announced.push_back(static_cast<UINT>(wParam & 0xFFFF));
        deepest = std::max(deepest, ++depth);
        // Bounded here so that a layer that answers the move inside the handler fails
        // the test instead of overflowing the stack.
        if (depth < 8) {
            const RECT suggested = *reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
        }
        --depth;
        // Returning 0 marks the message as handled, since the window has already taken the
        // suggestion.
        return 0;
    };
    HWND window = Make(WS_POPUP, { 2000, 100, 2600, 400 });
    ASSERT_EQ(GetDpiForWindow(window), 144u);
    Clear();

    // At 1500 the 600-pixel window has 420 pixels on the left display and 180 on the right, so it
    // now belongs to the left one.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 1500, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    // Two messages arrive but are never nested: the second waits until the handler of the first
    // has returned.
    EXPECT_EQ(deepest, 1);
    // First the left display's DPI; then, its handler having put the window on the right
    // display, that one's with a rectangle that stays there.
    EXPECT_EQ(announced, (std::vector<UINT> { 480, 144 }));
    // The first suggestion grows 600 by 300 to 2000 by 1000, and the second shrinks it back to 600
    // by 300. Left at 1500 it would again lie mostly on the left display and start another round,
    // so it is pushed to the right display's edge at 1920.
    const RECT rect = WindowRect(window);
    EXPECT_TRUE(SameRect(rect, RECT { 1920, 100, 2520, 400 }))
        << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
    EXPECT_EQ(GetDpiForWindow(window), 144u);

    // Settled: moving within the display announces nothing.
    announced.clear();
    ASSERT_TRUE(SetWindowPos(window, nullptr, 2100, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_TRUE(announced.empty());
}

// A deferred set must leave the windows alone until it is ended, apply as a whole, and become
// unusable after its end or after a failed addition.
TEST_F(WindowPlacementTest, DeferredPositionsApplyTogetherAndAnInvalidWindowDropsTheSet)
{
    HWND first = Make(WS_POPUP, { 0, 0, 100, 100 });
    HWND second = Make(WS_POPUP, { 0, 0, 100, 100 });
    HDWP set = BeginDeferWindowPos(2);
    ASSERT_NE(set, nullptr);
    // DeferWindowPos may return a different handle from the one passed in, so the result has to
    // replace the old one.
    set = DeferWindowPos(set, first, nullptr, 10, 10, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE);
    set = DeferWindowPos(set, second, nullptr, 20, 20, 60, 60, SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_NE(set, nullptr);
    EXPECT_TRUE(SameRect(WindowRect(first), { 0, 0, 100, 100 })) << "nothing moves before the end";
    EXPECT_TRUE(EndDeferWindowPos(set));
    EXPECT_TRUE(SameRect(WindowRect(first), { 10, 10, 60, 60 }));
    EXPECT_TRUE(SameRect(WindowRect(second), { 20, 20, 80, 80 }));
    EXPECT_FALSE(EndDeferWindowPos(set)) << "ended sets are gone";

    HDWP dropped = BeginDeferWindowPos(1);
    SetLastError(0);
    // A bad window makes the call return null and drops the whole set, which is why ending
    // `dropped` fails below.
    EXPECT_EQ(DeferWindowPos(dropped, reinterpret_cast<HWND>(0x1234), nullptr, 0, 0, 1, 1, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(EndDeferWindowPos(dropped));
    SetLastError(0);
    EXPECT_EQ(BeginDeferWindowPos(-1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Checks the old parent that SetParent returns, the child's place in the new parent, and the
// refusal to make a window the child of its own descendant.
TEST_F(WindowPlacementTest, SetParentMovesAWindowIntoAnotherAndRefusesACycle)
{
    HWND first = Make(WS_POPUP, { 100, 100, 500, 500 });
    HWND second = Make(WS_POPUP, { 600, 100, 900, 500 });
    HWND child = Make(WS_CHILD, { 10, 10, 60, 60 }, first);
    EXPECT_EQ(SetParent(child, second), first);
    EXPECT_EQ(GetParent(child), second);
    // The child keeps its place relative to the parent: popups have no frame here, so 10, 10
    // inside the window at 600, 100 is 610, 110 on the screen.
    EXPECT_TRUE(SameRect(WindowRect(child), { 610, 110, 660, 160 })) << "same place in the new parent";
    SetLastError(0);
    // `second` is now the parent of `child`, so the reverse link would close a loop in the parent
    // chain.
    EXPECT_EQ(SetParent(second, child), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WindowPlacementTest, OwnedWindowsStayAboveTheirOwners)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW, { 0, 0, 300, 300 });
    // For a popup the parent argument names an owner: the window stays top-level, but its Z order
    // is tied to the owner's.
    HWND owned = Make(WS_POPUP, { 0, 0, 100, 100 }, owner);
    HWND other = Make(WS_OVERLAPPEDWINDOW, { 0, 0, 300, 300 });
    // Returns the current top-to-bottom order of the three windows, skipping other top-level
    // windows that EnumWindows may report.
    const auto order = [&] {
        struct Walk {
            std::vector<HWND> mine;
            std::vector<HWND> seen;
        } walk { { owner, owned, other }, {} };
        // The callback is a plain function pointer, so the lambda cannot capture and reaches its
        // state through the LPARAM.
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto& state = *reinterpret_cast<Walk*>(data);
                if (std::find(state.mine.begin(), state.mine.end(), window) != state.mine.end())
                    state.seen.push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&walk));
        return walk.seen;
    };
    struct Step {
        const char* name;
        HWND window;
        HWND insertAfter;
        std::vector<HWND> expected;
    };
    // The steps build on each other. Raising the owner lifts the pair above `other`, the second
    // step changes nothing, and the third moves the pair back below.
    const Step steps[] = {
        { "raising the owner raises what it owns", owner, HWND_TOP, { owned, owner, other } },
        { "the owned window cannot go below its owner", owned, HWND_BOTTOM, { owned, owner, other } },
        { "below another window the owner takes its owned window along", owner, other, { other, owned, owner } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(SetWindowPos(step.window, step.insertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
        EXPECT_EQ(order(), step.expected);
    }
}

} // namespace
