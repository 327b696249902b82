/*
 * Checks the state the compat layer keeps for windows: Z order with its topmost band, foreground,
 * activation and focus, visibility, enabling, hit testing and DWM attributes. The fixture makes
 * windows that are shown without activation, so a test decides itself when the first one becomes
 * active. Other programs are simulated by giving a window of this process a foreign process ID,
 * and the user by calls that activate a window or inject input. As the tests share the layer's
 * global state, it is reset before and after each of them.
 */
#include "tests/platform/win32/compat/TestWindows.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/HotKeyDelivery.h"
#include "tovalin/platform/win32/compat/KeyboardTesting.h"
#include "tovalin/platform/win32/compat/MouseInputDelivery.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

using TestWindows::CreateLoggingWindow;
using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

// Given to windows of this process to make the layer treat them as another program's.
constexpr DWORD ForeignProcessId = 0x7FFF0001;

// Fixture that owns the windows of a test and the log they write to. Clearing `windows` destroys
// them, which some tests use as the very event they check.
class WindowStateTest : public ::testing::Test {
protected:
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override
    {
        // The windows are destroyed before the reset, while the layer still knows them.
        windows.clear();
        Win32Compat::Testing::ResetState();
    }

    // The default is a visible overlapped window of 300 by 200 at 10, 20. WS_VISIBLE in the style
    // is a request to this helper and is not passed to the creation call. The fixture owns the
    // result, and `parent` acts as owner when the style is a popup.
    HWND Make(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT rect = { 10, 20, 310, 220 }, DWORD exStyle = 0,
        HWND parent = nullptr)
    {
        // Called for its effect, ahead of the creation call that uses the class by name.
        TestWindows::ClassAtom();
        // Created hidden and shown without activation: a window created
        // visible would be activated, and these tests activate by hand.
        HWND window = CreateWindowExW(exStyle, TestWindows::ClassName, u"", style & ~WS_VISIBLE, rect.left, rect.top,
            rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr), &log);
        windows.push_back(std::make_unique<ScopedWindow>(window));
        // SW_SHOWNA keeps the state given by the style, so a window made with WS_MINIMIZE is shown
        // but stays minimized.
        if ((style & WS_VISIBLE) != 0)
            ShowWindow(window, SW_SHOWNA);
        return window;
    }

    // The Z order of just these windows, top first.
    static std::vector<HWND> OrderOf(const std::vector<HWND>& mine)
    {
        // Carries the list and the result through the LPARAM, since the callback has to be a plain
        // function without captures.
        struct Walk {
            const std::vector<HWND>* mine;
            std::vector<HWND> seen;
        } walk { &mine, {} };
        EnumWindows(
            [](HWND window, LPARAM state) -> BOOL {
                auto* walk = reinterpret_cast<Walk*>(state);
                // Windows that do not belong to the test are skipped, so they cannot disturb the
                // comparison.
                if (std::find(walk->mine->begin(), walk->mine->end(), window) != walk->mine->end())
                    walk->seen.push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&walk));
        return walk.seen;
    }

    // The windows receive this log's address at creation, so it is declared before them and
    // outlives them.
    TestWindowLog log;
    std::vector<std::unique_ptr<ScopedWindow>> windows;
};

// Runs short series of SetWindowPos calls on three fresh windows and compares their Z order and
// their topmost bits. The topmost windows form a band above the normal ones, and a move can carry
// a window across the border.
TEST_F(WindowStateTest, SetWindowPosReordersWithinTheTopmostAndNormalBands)
{
    enum Target { A, B, C };
    struct Move {
        Target window;
        HWND insertAfter; // a Target index cast to a handle when below 3
        UINT flags = 0;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        std::vector<Target> expected;
        // Indexed by A, B, C and not by Z order.
        std::vector<bool> topmost;
    };
    // The table is written before its windows exist, so a place below one of them is encoded as
    // 0x100 plus its index, clear of the special HWND_TOP, HWND_BOTTOM, HWND_TOPMOST and
    // HWND_NOTOPMOST values.
    const auto after = [](Target target) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x100 + target)); };
    // HWND_NOTOPMOST has two effects: a topmost window drops to the top of the normal band, giving
    // A, C, B, while a normal window stays where it is. HWND_BOTTOM also takes the topmost bit
    // away.
    const Case cases[] = {
        { "new windows go on top", {}, { C, B, A }, { false, false, false } },
        { "top", { { A, HWND_TOP } }, { A, C, B }, { false, false, false } },
        { "bottom", { { C, HWND_BOTTOM } }, { B, A, C }, { false, false, false } },
        { "below a window", { { A, after(C) } }, { C, A, B }, { false, false, false } },
        { "no Z order ignores the place", { { A, HWND_TOP, SWP_NOZORDER } }, { C, B, A }, { false, false, false } },
        { "topmost stays above a raised window", { { A, HWND_TOPMOST }, { C, HWND_TOP } }, { A, C, B },
            { true, false, false } },
        { "not topmost goes to the top of the normal band", { { A, HWND_TOPMOST }, { A, HWND_NOTOPMOST } },
            { A, C, B }, { false, false, false } },
        { "not topmost leaves a normal window where it is", { { A, HWND_NOTOPMOST } }, { C, B, A },
            { false, false, false } },
        { "bottom takes the topmost place away", { { A, HWND_TOPMOST }, { A, HWND_BOTTOM } }, { C, B, A },
            { false, false, false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A braced list is evaluated from left to right, so A is made first and C last, which puts
        // C on top.
        const std::vector<HWND> made { Make(), Make(), Make() };
        for (const Move& move : c.moves) {
            HWND insertAfter = move.insertAfter;
            const auto value = reinterpret_cast<std::uintptr_t>(insertAfter);
            // Turns the encoded place into the real handle: after(C) is 0x102 and becomes made[2].
            // Other values pass through unchanged.
            if (value >= 0x100 && value < 0x103)
                insertAfter = made[value - 0x100];
            // Moving, sizing and activation are switched off, as an activation would raise the
            // window by itself.
            EXPECT_TRUE(SetWindowPos(made[move.window], insertAfter, 0, 0, 0, 0,
                move.flags | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
        }
        std::vector<HWND> expected;
        for (Target target : c.expected)
            expected.push_back(made[target]);
        EXPECT_EQ(OrderOf(made), expected);
        for (std::size_t index = 0; index < made.size(); ++index) {
            const bool topmost = (GetWindowLongW(made[index], GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            EXPECT_EQ(topmost, c.topmost[index]) << index;
        }
        windows.clear();
    }
}

// Neither a later creation nor an activation may lift a normal window above a topmost one.
TEST_F(WindowStateTest, ANewWindowGoesBelowTopmostOnesAndActivationRaisesOnlyWithinTheBand)
{
    HWND topmost = Make(WS_POPUP | WS_VISIBLE, { 0, 0, 10, 10 }, WS_EX_TOPMOST);
    HWND first = Make();
    HWND second = Make();
    // The topmost window is the oldest and still comes first; among the normal ones the newest
    // leads.
    EXPECT_EQ(OrderOf({ topmost, first, second }), (std::vector<HWND> { topmost, second, first }));
    // Without SWP_NOACTIVATE the window is activated and raised.
    EXPECT_TRUE(SetWindowPos(first, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER));
    // SWP_NOZORDER does not prevent this raise, because it comes from the activation and not from
    // the insert-after argument.
    EXPECT_EQ(GetActiveWindow(), first);
    EXPECT_EQ(OrderOf({ topmost, first, second }), (std::vector<HWND> { topmost, first, second }));
    EXPECT_TRUE(SetForegroundWindow(second));
    EXPECT_EQ(OrderOf({ topmost, first, second }), (std::vector<HWND> { topmost, second, first }));
}

// Covers which parts of the request the flags let through, then hiding, and the handles that
// SetWindowPos refuses.
TEST_F(WindowStateTest, SetWindowPosMovesSizesShowsAndHides)
{
    struct Case {
        const char* name;
        int x, y, width, height;
        UINT flags;
        RECT expected;
        bool visible;
    };
    // The window starts as { 10, 20, 310, 220 }. With SWP_NOSIZE the new corner 5, 6 keeps the
    // size of 300 by 200 and gives 305, 206. With SWP_NOMOVE the corner stays and 70 by 80 gives
    // 80, 100. Negative sizes count as 0.
    const Case cases[] = {
        { "move and size", 5, 6, 70, 80, 0, { 5, 6, 75, 86 }, false },
        { "move only", 5, 6, 70, 80, SWP_NOSIZE, { 5, 6, 305, 206 }, false },
        { "size only", 5, 6, 70, 80, SWP_NOMOVE, { 10, 20, 80, 100 }, false },
        { "neither", 5, 6, 70, 80, SWP_NOMOVE | SWP_NOSIZE, { 10, 20, 310, 220 }, false },
        { "a negative size is empty", 5, 6, -4, -9, SWP_NOMOVE, { 10, 20, 10, 20 }, false },
        { "show", 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW, { 10, 20, 310, 220 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A popup: an overlapped window would keep to its tracking limits.
        HWND window = Make(WS_POPUP);
        ASSERT_TRUE(SetWindowPos(window, nullptr, c.x, c.y, c.width, c.height, c.flags | SWP_NOZORDER | SWP_NOACTIVATE));
        RECT rect {};
        ASSERT_TRUE(GetWindowRect(window, &rect));
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
        // The window is made hidden, and a move or resize must not show it; that takes
        // SWP_SHOWWINDOW.
        EXPECT_EQ(IsWindowVisible(window) != FALSE, c.visible);
        windows.clear();
    }
    HWND shown = Make();
    EXPECT_TRUE(SetWindowPos(shown, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_HIDEWINDOW));
    EXPECT_FALSE(IsWindowVisible(shown));

    SetLastError(0);
    // The last error is zeroed before each refused call, so the code that is read must come from
    // that call.
    EXPECT_FALSE(SetWindowPos(reinterpret_cast<HWND>(0x1234), nullptr, 0, 0, 0, 0, SWP_NOZORDER));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    SetLastError(0);
    // A window cannot be inserted after itself. SWP_NOZORDER is left out here, as it would make
    // the call ignore that argument.
    EXPECT_FALSE(SetWindowPos(shown, shown, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Follows the permission to set the foreground: free while nobody has it, held by the process that
// has it, and lost once it is handed to another.
TEST_F(WindowStateTest, OnlyTheForegroundProcessOrNoForegroundMaySetTheForeground)
{
    HWND own = Make();
    HWND other = Make();
    HWND foreign = Make();
    Win32Compat::Testing::SetWindowProcessId(foreign, ForeignProcessId);
    DWORD processId = 0;
    // The thread is still this one; just the reported process changes.
    EXPECT_EQ(GetWindowThreadProcessId(foreign, &processId), GetCurrentThreadId());
    EXPECT_EQ(processId, ForeignProcessId);

    // No foreground window: this process may take it.
    ASSERT_EQ(GetForegroundWindow(), nullptr);
    // Taking the foreground also sets the active window and the focus of this thread.
    EXPECT_TRUE(SetForegroundWindow(own));
    EXPECT_EQ(GetForegroundWindow(), own);
    EXPECT_EQ(GetActiveWindow(), own);
    EXPECT_EQ(GetFocus(), own);
    // Holding the foreground, it may hand it on, to another process too.
    EXPECT_TRUE(SetForegroundWindow(other));
    EXPECT_EQ(GetForegroundWindow(), other);
    EXPECT_TRUE(SetForegroundWindow(foreign));
    EXPECT_EQ(GetForegroundWindow(), foreign);
    // Now another process has it: the request is refused and nothing moves.
    EXPECT_FALSE(SetForegroundWindow(own));
    EXPECT_EQ(GetForegroundWindow(), foreign);
    // The refused request must not raise the window either.
    EXPECT_EQ(OrderOf({ own, other, foreign }).front(), foreign);

    // The user clicking one of ours gives the process the foreground again.
    Win32Compat::Testing::SetForegroundWindowAsUser(other);
    EXPECT_TRUE(SetForegroundWindow(own));
    EXPECT_EQ(GetForegroundWindow(), own);

    SetLastError(0);
    EXPECT_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(0x1234)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Windows lets the process that received the last input event take the
// foreground from another: a hot key or a press counts, also across the hiding
// of its window, which hands the foreground on to another program, until
// another process takes the input (its window activated by the user, a key
// going to it, or a press on no window of ours).
TEST_F(WindowStateTest, TheProcessThatReceivedTheLastInputMayTakeTheForeground)
{
    // Both windows are made once for all rows. Each row must therefore begin by putting the
    // foreground and the last input back on the foreign side.
    HWND own = Make();
    HWND foreign = Make();
    Win32Compat::Testing::SetWindowProcessId(foreign, ForeignProcessId);
    // Needed by the rows that deliver Alt+3, which has to belong to a window of this process.
    ASSERT_TRUE(RegisterHotKey(own, 1, MOD_ALT, '3'));
    // Pressed on our window, which the user has activated, then hidden and shown.
    const auto pressOursThenHideIt = [own, foreign](POINT press) {
        Win32Compat::Testing::SetForegroundWindowAsUser(own);
        Win32Compat::Internal::InjectDesktopMouseEvent(WM_LBUTTONDOWN, press, 0);
        Win32Compat::Internal::InjectDesktopMouseEvent(WM_LBUTTONUP, press, 0);
        ShowWindow(own, SW_HIDE);
        EXPECT_EQ(GetForegroundWindow(), foreign) << "the hidden window hands the foreground on";
        ShowWindow(own, SW_SHOWNA);
    };
    struct Case {
        const char* name;
        std::function<void()> input;
        bool mayTake;
    };
    // Each row gives the input that follows the foreign window's activation, and tells whether
    // this process may then take the foreground.
    const Case cases[] = {
        { "no input since the other process took it", [] {}, false },
        { "a hot key", [] { Win32Compat::Internal::DeliverHotKey('3', MOD_ALT); }, true },
        { "a click on one of ours",
            [own] {
                RECT rect {};
                GetWindowRect(own, &rect);
                // 40, 60 from the corner is 440, 360 on the screen once the window has been moved
                // to 400, 300.
                Win32Compat::Testing::InjectMouseMove(rect.left + 40, rect.top + 60);
                Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
                Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
            },
            true },
        { "a hot key, then a key to the other process",
            [] {
                Win32Compat::Internal::DeliverHotKey('3', MOD_ALT);
                // The foreign window is in the foreground, so this key goes to it and cancels the
                // claim the hot key gave.
                Win32Compat::Testing::InjectKeyPress('A');
            },
            false },
        { "a press on ours, then ours hidden while in the foreground", [&] { pressOursThenHideIt({ 450, 350 }); }, true },
        { "the same, then the user turns to the other program",
            [&] {
                pressOursThenHideIt({ 450, 350 });
                Win32Compat::Testing::SetForegroundWindowAsUser(foreign);
            },
            false },
        { "the same, then a press on no window of ours",
            [&] {
                pressOursThenHideIt({ 450, 350 });
                // 900, 900 lies outside both windows, which end at 700, 500 and 310, 220.
                Win32Compat::Internal::ObserveDesktopMouseEvent(WM_LBUTTONDOWN, POINT { 900, 900 }, 0);
                Win32Compat::Internal::ObserveDesktopMouseEvent(WM_LBUTTONUP, POINT { 900, 900 }, 0);
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This activation also counts as the other process taking the input, as the first row
        // shows: without further input the request is refused.
        Win32Compat::Testing::SetForegroundWindowAsUser(foreign);
        // The foreign window lies above ours, so a click on ours reaches it
        // only when ours is moved clear.
        SetWindowPos(own, nullptr, 400, 300, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        // The injected point 450, 350 used by several rows lies in the window's new area from 400,
        // 300 to 700, 500.
        c.input();
        MSG message {};
        // Empties the queue, so that hot key and mouse messages of one row do not reach the next.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        // A refusal has to leave the foreign window in the foreground, so both the answer and the
        // result are checked.
        EXPECT_EQ(SetForegroundWindow(own) != FALSE, c.mayTake);
        EXPECT_EQ(GetForegroundWindow(), c.mayTake ? own : foreign);
    }
}

// A window the user activates (the X window manager focusing it) learns of it
// as of any activation, also when its process had no active window: else the
// framework would take it for inactive and ignore its keys, and a click, which
// finds it in the foreground already, would not activate it either.
TEST_F(WindowStateTest, TheUsersActivationSendsTheActivationMessages)
{
    // Prepares a process without an active window: another window is activated and destroyed, then
    // the foreground and the active window are cleared explicitly, as destroying it may have
    // passed them on to this one.
    HWND window = Make();
    HWND other = Make();
    ASSERT_TRUE(SetForegroundWindow(other));
    DestroyWindow(other);
    SetForegroundWindow(nullptr);
    SetActiveWindow(nullptr);
    ASSERT_EQ(GetActiveWindow(), nullptr);
    {
        // Whatever the preparation sent to the window must not count as an answer to the user's
        // activation.
        std::lock_guard lock(log.mutex);
        log.messages.clear();
    }
    Win32Compat::Testing::SetForegroundWindowAsUser(window);
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(GetActiveWindow(), window);
    EXPECT_EQ(GetFocus(), window);
    std::vector<UINT> activation;
    // The two message numbers are adjacent, so the range holds nothing else.
    for (const TestWindows::LoggedMessage& logged : log.Between(WM_ACTIVATE, WM_SETFOCUS)) {
        if (logged.window == window)
            activation.push_back(logged.message);
    }
    EXPECT_EQ(activation, (std::vector<UINT> { WM_ACTIVATE, WM_SETFOCUS }));
}

// A WinEvent callback gets no pointer of the caller's, so the result has to be kept in a global.
std::vector<HWND> foregroundEvents;

// Keeps the foreground events that concern a window as a whole and ignores those for its parts.
void RecordForegroundEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId, DWORD, DWORD)
{
    if (event == EVENT_SYSTEM_FOREGROUND && objectId == OBJID_WINDOW && childId == CHILDID_SELF)
        foregroundEvents.push_back(window);
}

// Counts the foreground events over real changes, a repeated request, a minimize, a user's
// activation and a refusal.
TEST_F(WindowStateTest, EachForegroundChangeRaisesOneForegroundWinEvent)
{
    HWND first = Make();
    HWND second = Make();
    // Out-of-context events arrive through this thread's message queue, so the callback runs only
    // when messages are pumped.
    HWINEVENTHOOK hook = SetWinEventHook(
        EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, &RecordForegroundEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    // The global outlives a test, so leftovers have to go first.
    foregroundEvents.clear();
    const auto pump = [] {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    };

    EXPECT_TRUE(SetForegroundWindow(first));
    EXPECT_TRUE(SetForegroundWindow(first)); // no change, no event
    EXPECT_TRUE(SetForegroundWindow(second));
    ShowWindow(second, SW_MINIMIZE); // the foreground passes on to `first`
    HWND foreign = Make();
    Win32Compat::Testing::SetWindowProcessId(foreign, ForeignProcessId);
    Win32Compat::Testing::SetForegroundWindowAsUser(foreign);
    EXPECT_FALSE(SetForegroundWindow(second)); // refused: no event
    // A single pump at the end is enough, because the queue keeps the events in the order of the
    // changes.
    pump();
    // Six attempts give four events. `first` appears twice, since it gets the foreground back when
    // `second` is minimized.
    EXPECT_EQ(foregroundEvents, (std::vector<HWND> { first, second, first, foreign }));
    // Removed before the end, so that later tests do not feed the global list.
    UnhookWinEvent(hook);
}

// Destroying the foreground window must clear foreground, activation and focus together.
TEST_F(WindowStateTest, ADestroyedForegroundWindowLeavesNoForegroundBehind)
{
    HWND window = Make();
    ASSERT_TRUE(SetForegroundWindow(window));
    windows.clear();
    // This test has no second window that could take over, so null is the right answer for all
    // three.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    // The handle is not reused for the next window, so nothing stale comes back.
    HWND next = Make();
    EXPECT_NE(next, window);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

// Follows one window through the show commands and checks its state as well as who has the
// foreground.
TEST_F(WindowStateTest, ShowWindowMinimisesMaximisesAndRestores)
{
    HWND below = Make();
    HWND window = Make();
    ASSERT_TRUE(SetForegroundWindow(window));

    // ShowWindow returns whether the window was visible before, not whether the call succeeded.
    EXPECT_TRUE(ShowWindow(window, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(window));
    // A minimized window still counts as visible, because its WS_VISIBLE style stays set.
    EXPECT_TRUE(IsWindowVisible(window));
    // Minimising hands the foreground to the next window down.
    EXPECT_EQ(GetForegroundWindow(), below);

    EXPECT_TRUE(ShowWindow(window, SW_RESTORE));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(GetForegroundWindow(), window);

    EXPECT_TRUE(ShowWindow(window, SW_MAXIMIZE));
    EXPECT_TRUE(IsZoomed(window));
    EXPECT_FALSE(IsIconic(window));
    EXPECT_TRUE(ShowWindow(window, SW_SHOWMINNOACTIVE));
    EXPECT_TRUE(IsIconic(window));
    // Minimized replaces maximized: the two queries are not both true, even though the window came
    // from the maximized state.
    EXPECT_FALSE(IsZoomed(window));

    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    // False because the window was hidden until this call.
    EXPECT_FALSE(ShowWindow(window, SW_SHOWNA));
    EXPECT_TRUE(IsIconic(window)) << "SW_SHOWNA keeps the window's state";
    EXPECT_FALSE(IsIconic(reinterpret_cast<HWND>(0x1234)));
}

TEST_F(WindowStateTest, EnableWindowReportsThePreviousStateAndTakesTheFocusAway)
{
    HWND window = Make();
    ASSERT_TRUE(SetForegroundWindow(window));
    ASSERT_EQ(GetFocus(), window);
    EXPECT_TRUE(IsWindowEnabled(window));

    // EnableWindow returns whether the window was disabled before, so disabling an enabled window
    // gives false and repeating the call gives true.
    EXPECT_FALSE(EnableWindow(window, FALSE)) << "was enabled";
    EXPECT_FALSE(IsWindowEnabled(window));
    // A disabled window cannot keep the keyboard focus, and nothing else receives it here.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(EnableWindow(window, FALSE)) << "was disabled";
    EXPECT_TRUE(EnableWindow(window, TRUE));
    EXPECT_TRUE(IsWindowEnabled(window));

    // WM_ENABLE comes once per change, never for a repeated request.
    const auto enables = log.Between(WM_ENABLE, WM_ENABLE);
    // Three calls, but the second repeats the first, which leaves two changes.
    ASSERT_EQ(enables.size(), 2u);
    EXPECT_EQ(enables[0].wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(enables[1].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_FALSE(IsWindowEnabled(reinterpret_cast<HWND>(0x1234)));
}

// Uses a second thread with its own window to show that focus and active window belong to a
// thread's input state, and that AttachThreadInput merges two such states until they are detached.
TEST_F(WindowStateTest, FocusAndActivationStayWithinTheCallingThreadsInputUnlessAttached)
{
    HWND mine = Make();
    // Written by the other thread and read by this one, hence atomic.
    std::atomic<HWND> theirs { nullptr };
    std::atomic<DWORD> theirThread { 0 };
    std::atomic<bool> done { false };
    std::atomic<bool> created { false };
    TestWindowLog otherLog;
    std::thread other([&] {
        // Shown without activation, so that neither thread starts with an active window.
        HWND window = CreateLoggingWindow(otherLog, nullptr, u"", WS_OVERLAPPEDWINDOW);
        ShowWindow(window, SW_SHOWNA);
        theirs = window;
        theirThread = GetCurrentThreadId();
        // Set last, so that once this thread sees it, the window and the thread ID are in place.
        created = true;
        while (!done) {
            // The thread must keep pumping: activation and focus messages sent to its window from
            // this thread are handled only when it looks for messages.
            MSG message {};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            std::this_thread::yield();
        }
        // A window can be destroyed only by the thread that created it, so this happens here and
        // not in the test's thread.
        DestroyWindow(window);
    });
    while (!created)
        std::this_thread::yield();

    // Without an attachment the other thread's window is out of reach: the calls return null and
    // leave this thread's state as it was.
    EXPECT_EQ(SetFocus(theirs), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(SetActiveWindow(theirs), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);

    // Null here means that no window had the focus before, as the next two checks confirm.
    EXPECT_EQ(SetFocus(mine), nullptr);
    EXPECT_EQ(GetFocus(), mine);
    EXPECT_EQ(GetActiveWindow(), mine) << "focus activates the top-level window";

    ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), theirThread, TRUE));
    // With the input shared, the call succeeds and returns the window that had the focus.
    EXPECT_EQ(SetFocus(theirs), mine);
    EXPECT_EQ(GetFocus(), theirs);
    EXPECT_EQ(GetActiveWindow(), theirs);
    ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), theirThread, FALSE));
    // Apart again, the window of the other thread stays that thread's.
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_EQ(GetActiveWindow(), nullptr);

    SetLastError(0);
    // The pair was already detached above, so there is nothing left to undo.
    EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), theirThread, FALSE)) << "not attached";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // A thread cannot be attached to itself, nor to an ID that belongs to no thread.
    EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), GetCurrentThreadId(), TRUE));
    EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), 0x7FFFFFF0, TRUE));

    // The other thread uses this function's locals by reference, so it has to be stopped and
    // joined before they go out of scope.
    done = true;
    other.join();
}

// Descent counts over several levels, but a window is not its own child, and ownership is not
// parenthood.
TEST_F(WindowStateTest, IsChildFollowsTheParentChainOfChildWindowsOnly)
{
    HWND top = Make();
    HWND child = Make(WS_CHILD | WS_VISIBLE, { 0, 0, 10, 10 }, 0, top);
    HWND grandchild = Make(WS_CHILD | WS_VISIBLE, { 0, 0, 5, 5 }, 0, child);
    // Given the same `top` as the children, but as a popup it is owned by it and not placed inside
    // it.
    HWND owned = Make(WS_POPUP | WS_VISIBLE, { 0, 0, 5, 5 }, 0, top);
    struct Case {
        HWND parent;
        HWND window;
        bool expected;
    };
    const Case cases[] = {
        { top, child, true },
        { top, grandchild, true },
        { child, grandchild, true },
        { grandchild, top, false },
        { top, top, false },
        { top, owned, false },
        { nullptr, top, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsChild(c.parent, c.window) != FALSE, c.expected);
}

// Puts a smaller window over a larger one and checks whether the point finds the upper one or
// falls through to the lower.
TEST_F(WindowStateTest, WindowFromPointFindsTheTopmostWindowThatTakesTheMouse)
{
    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        bool cloaked;
        bool foundOnTop;
    };
    // WS_EX_LAYERED alone still takes the mouse; the pointer passes through when WS_EX_TRANSPARENT
    // is added.
    const Case cases[] = {
        { "plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, false, true },
        { "hidden", WS_OVERLAPPEDWINDOW, 0, false, false },
        { "minimised", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_MINIMIZE, 0, false, false },
        { "disabled", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_DISABLED, 0, false, false },
        { "cloaked", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, true, false },
        { "click-through", WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_LAYERED | WS_EX_TRANSPARENT, false, false },
        { "layered only", WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_LAYERED, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND below = Make(WS_POPUP | WS_VISIBLE, { 0, 0, 400, 400 });
        // Made second, so it lies above `below` and covers 100, 100 to 200, 200.
        HWND top = Make(c.style, { 100, 100, 200, 200 }, c.exStyle);
        // Set on every row, with false for the windows that are not cloaked.
        Win32Compat::Testing::SetWindowCloakedByShell(top, c.cloaked);
        EXPECT_EQ(WindowFromPoint({ 150, 150 }), c.foundOnTop ? top : below);
        // The right and bottom edges lie outside.
        EXPECT_EQ(WindowFromPoint({ 200, 150 }), below);
        // The left and top edges belong to the window, unlike the right and bottom ones.
        EXPECT_EQ(WindowFromPoint({ 100, 100 }), c.foundOnTop ? top : below);
        windows.clear();
    }
}

// A layered window lets the pointer through where it shows its colour key
// and wherever its whole-window alpha is 0.
TEST_F(WindowStateTest, WindowFromPointPassesThroughTransparentLayeredPixels)
{
    // A COLORREF is laid out as 0x00BBGGRR while the image stores blue first. Magenta has equal
    // red and blue, so it reads the same in both.
    constexpr COLORREF Key = 0x00FF00FFu; // magenta
    struct Case {
        const char* name;
        DWORD flags;
        BYTE alpha;
        bool keyedLeftHalf;
        bool leftOnTop;
        bool rightOnTop;
    };
    // The alpha value counts only with LWA_ALPHA. With it, 0 lets the pointer through everywhere
    // and 1 is enough to catch it.
    const Case cases[] = {
        { "alpha 0", LWA_ALPHA, 0, false, false, false },
        { "alpha 1", LWA_ALPHA, 1, false, true, true },
        { "colour key shown on the left half", LWA_COLORKEY, 255, true, false, true },
        { "colour key shown nowhere", LWA_COLORKEY, 255, false, true, true },
        { "colour key and alpha 0", LWA_COLORKEY | LWA_ALPHA, 0, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND below = Make(WS_POPUP | WS_VISIBLE, { 0, 0, 400, 400 });
        HWND top = Make(WS_POPUP | WS_VISIBLE, { 100, 100, 200, 200 }, WS_EX_LAYERED);
        ASSERT_TRUE(SetLayeredWindowAttributes(top, Key, c.alpha, c.flags));
        // The window's content, 100 by 100 pixels of 4 bytes. The filling 0x20 differs from the
        // key, so an untouched pixel catches the mouse.
        Win32Compat::Testing::PixelImage image { 100, 100, std::vector<std::uint8_t>(100 * 100 * 4, 0x20) };
        for (int y = 0; y < 100; ++y) {
            // With `keyedLeftHalf` false the loop ends at once and the image keeps its plain
            // filling.
            for (int x = 0; x < 50 && c.keyedLeftHalf; ++x) {
                // Rows follow each other without padding: pixel 10 of row 2 starts at byte (2 *
                // 100 + 10) * 4 = 840.
                std::uint8_t* pixel = &image.bgra[static_cast<std::size_t>(y * 100 + x) * 4];
                pixel[0] = 0xFF; // blue
                pixel[1] = 0x00;
                pixel[2] = 0xFF; // red
                pixel[3] = 0xFF;
            }
        }
        ASSERT_TRUE(Win32Compat::Testing::SetWindowPixels(top, image));
        // Screen x 120 is column 20 of the window, in the keyed half; 180 is column 80, in the
        // other.
        EXPECT_EQ(WindowFromPoint({ 120, 150 }), c.leftOnTop ? top : below);
        EXPECT_EQ(WindowFromPoint({ 180, 150 }), c.rightOnTop ? top : below);
        windows.clear();
    }
}

// Covers PtInRect, IntersectRect and IsRectEmpty, with the shared rule that a rectangle ends
// before its right and bottom edges.
TEST_F(WindowStateTest, RectangleHelpersTreatRightAndBottomAsOutside)
{
    const RECT rect { 10, 20, 30, 40 };
    EXPECT_TRUE(PtInRect(&rect, { 10, 20 }));
    EXPECT_TRUE(PtInRect(&rect, { 29, 39 }));
    EXPECT_FALSE(PtInRect(&rect, { 30, 39 }));
    EXPECT_FALSE(PtInRect(&rect, { 29, 40 }));
    EXPECT_FALSE(PtInRect(nullptr, { 0, 0 }));

    struct Case {
        RECT first;
        RECT second;
        bool intersects;
        RECT expected;
    };
    // Rectangles that merely touch, such as 0 to 10 and 10 to 20, do not intersect, and neither
    // does one without width. The last row works with negative coordinates: the larger left and
    // top and the smaller right and bottom give { -10, -5, -5, 0 }.
    const Case cases[] = {
        { { 0, 0, 10, 10 }, { 5, 5, 20, 20 }, true, { 5, 5, 10, 10 } },
        { { 0, 0, 10, 10 }, { 10, 0, 20, 10 }, false, {} },
        { { 0, 0, 10, 10 }, { 2, 2, 3, 3 }, true, { 2, 2, 3, 3 } },
        { { 0, 0, 0, 10 }, { 0, 0, 10, 10 }, false, {} },
        { { -10, -10, 0, 0 }, { -20, -5, -5, 5 }, true, { -10, -5, -5, 0 } },
    };
    for (const Case& c : cases) {
        // Starts with values that no row expects, so that a failed intersection must really write
        // the empty rectangle.
        RECT result { 1, 2, 3, 4 };
        EXPECT_EQ(IntersectRect(&result, &c.first, &c.second) != FALSE, c.intersects);
        EXPECT_EQ(result.left, c.expected.left);
        EXPECT_EQ(result.top, c.expected.top);
        EXPECT_EQ(result.right, c.expected.right);
        EXPECT_EQ(result.bottom, c.expected.bottom);
    }
    // A rectangle is empty without height, and also when its right edge lies left of its left
    // edge.
    const RECT flat { 0, 0, 10, 0 };
    const RECT inverted { 10, 10, 0, 20 };
    EXPECT_TRUE(IsRectEmpty(&flat));
    EXPECT_TRUE(IsRectEmpty(&inverted));
    EXPECT_FALSE(IsRectEmpty(&rect));
}

// Checks the DWM attributes that can be read and set, the way cloaking reasons combine, and the
// error codes for wrong sizes, attributes and windows.
TEST_F(WindowStateTest, DwmReportsCloakingAndFrameBounds)
{
    HWND top = Make();
    HWND child = Make(WS_CHILD | WS_VISIBLE, { 0, 0, 10, 10 }, 0, top);
    const auto cloaked = [](HWND window) {
        // Starts from a value that is not expected anywhere, so a call that writes nothing is
        // noticed.
        DWORD value = 0xFFFF;
        EXPECT_EQ(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &value, sizeof(value)), S_OK);
        return value;
    };
    EXPECT_EQ(cloaked(top), 0u);
    const BOOL cloak = TRUE;
    EXPECT_EQ(DwmSetWindowAttribute(top, DWMWA_CLOAK, &cloak, sizeof(cloak)), S_OK);
    EXPECT_EQ(cloaked(top), DWM_CLOAKED_APP);
    // The child was not cloaked itself; it reports its parent's cloaking.
    EXPECT_EQ(cloaked(child), DWM_CLOAKED_INHERITED);
    Win32Compat::Testing::SetWindowCloakedByShell(top, true);
    // The application and the shell cloak independently, each with its own bit, so both have to be
    // taken back before the value is 0 again.
    EXPECT_EQ(cloaked(top), DWM_CLOAKED_APP | DWM_CLOAKED_SHELL);
    const BOOL uncloak = FALSE;
    EXPECT_EQ(DwmSetWindowAttribute(top, DWMWA_CLOAK, &uncloak, sizeof(uncloak)), S_OK);
    Win32Compat::Testing::SetWindowCloakedByShell(top, false);
    EXPECT_EQ(cloaked(top), 0u);
    // Cloaking can be requested for top-level windows, not for a child.
    EXPECT_EQ(DwmSetWindowAttribute(child, DWMWA_CLOAK, &cloak, sizeof(cloak)), E_INVALIDARG);

    RECT bounds {};
    EXPECT_EQ(DwmGetWindowAttribute(top, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof(bounds)), S_OK);
    // Until other bounds are set, the frame bounds are the window rectangle { 10, 20, 310, 220 }.
    EXPECT_EQ(bounds.left, 10);
    EXPECT_EQ(bounds.bottom, 220);
    Win32Compat::Testing::SetExtendedFrameBounds(top, RECT { 17, 20, 303, 213 });
    EXPECT_EQ(DwmGetWindowAttribute(top, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof(bounds)), S_OK);
    EXPECT_EQ(bounds.left, 17);
    EXPECT_EQ(bounds.bottom, 213);

    struct Case {
        const char* name;
        HWND window;
        DWORD attribute;
        DWORD size;
        HRESULT expected;
    };
    // DWMWA_CLOAK can be set but not read; its result is read through DWMWA_CLOAKED. An unknown
    // window gives E_HANDLE, in contrast to the bad arguments.
    const Case cases[] = {
        { "cloaked with a short buffer", top, DWMWA_CLOAKED, 2, E_INVALIDARG },
        { "bounds with a DWORD", top, DWMWA_EXTENDED_FRAME_BOUNDS, sizeof(DWORD), E_INVALIDARG },
        { "an attribute that cannot be read", top, DWMWA_CLOAK, sizeof(DWORD), E_INVALIDARG },
        { "no window", reinterpret_cast<HWND>(0x1234), DWMWA_CLOAKED, sizeof(DWORD), E_HANDLE },
    };
    for (const Case& c : cases) {
        // Large enough for every size in the table.
        RECT buffer {};
        EXPECT_EQ(DwmGetWindowAttribute(c.window, c.attribute, &buffer, c.size), c.expected) << c.name;
    }

    const DWORD dark = TRUE;
    EXPECT_EQ(DwmSetWindowAttribute(top, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark)), S_OK);
    // Reads back what the layer stored, since the set call reports just success.
    EXPECT_EQ(Win32Compat::Testing::GetDwmAttributeSet(top, DWMWA_USE_IMMERSIVE_DARK_MODE), std::optional<DWORD>(TRUE));
    EXPECT_EQ(DwmSetWindowAttribute(top, 999, &dark, sizeof(dark)), E_INVALIDARG);
    // The attribute is known, but two bytes are too few for its value.
    EXPECT_EQ(DwmSetWindowAttribute(top, DWMWA_BORDER_COLOR, &dark, 2), E_INVALIDARG);
}

// The desktop window exists but is absent from EnumWindows, and the registered shell window is
// forgotten once it is destroyed.
TEST_F(WindowStateTest, TheDesktopWindowIsNeverListedAndTheShellWindowGoesWithItsWindow)
{
    HWND shell = Make(WS_POPUP | WS_VISIBLE);
    EXPECT_NE(GetDesktopWindow(), nullptr);
    EXPECT_EQ(GetShellWindow(), nullptr);
    Win32Compat::Testing::SetShellWindow(shell);
    EXPECT_EQ(GetShellWindow(), shell);

    struct Seen {
        bool desktop = false;
    } seen;
    // The callback goes on to the end of the list, so the flag covers all the listed windows.
    EnumWindows(
        [](HWND window, LPARAM state) -> BOOL {
            if (window == GetDesktopWindow())
                reinterpret_cast<Seen*>(state)->desktop = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    EXPECT_FALSE(seen.desktop);
    // Destroys the shell window, after which no stale handle may be returned.
    windows.clear();
    EXPECT_EQ(GetShellWindow(), nullptr);
}

} // namespace

