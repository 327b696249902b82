/*
 * Drives mouse, pen and touch input through the compat layer and checks which window hears what,
 * in which order and in which coordinates; it also loads cursor files. A test injects input
 * stamped by a clock it sets itself, Pump dispatches it on the test's thread, and each window's
 * TestWindowLog records the messages that the test then queries. MakeWindow empties the log once
 * the window is shown, so counts start at zero. Logs are locals of the tests, so a window has to
 * be destroyed or cut off from its log before that log is reused or gone. Mouse messages for the
 * client area carry the screen position minus the window's origin, so (50, 60) over a window at
 * (10, 20) becomes (40, 40).
 */
#include "tests/platform/win32/compat/TestWindows.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/PointerTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using TestWindows::LoggedMessage;
using TestWindows::TestWindowLog;

// The test's own copies of the Win32 values for WM_NCHITTEST, HTCAPTION, WM_NCMOUSEMOVE,
// WM_NCLBUTTONDOWN and WM_NCLBUTTONDBLCLK. They have to match what the layer sends.
constexpr UINT PointerTestNcHitTest = 0x0084;
constexpr LRESULT PointerTestHtCaption = 2;
constexpr UINT PointerTestNcMouseMove = 0x00A0;
constexpr UINT PointerTestNcLButtonDown = 0x00A1;
constexpr UINT PointerTestNcLButtonDblClk = 0x00A3;

LPARAM PointerTestPoint(int x, int y)
{
    // Packs x into the low word and y into the high word. The cast through WORD keeps the sign
    // bits of a negative x out of y: (-550, 40) gives 0x0028FDDA. Going through DWORD leaves the
    // upper half of a 64-bit LPARAM zero.
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(x)) | (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}

// The logging window procedure under a class that asks for double clicks.
ATOM DoubleClickClassAtom()
{
    // The static runs the registration once per process, on the first call, because a second
    // registration of the same class name would fail.
    static const ATOM atom = [] {
        WNDCLASSEXW description {};
        description.cbSize = sizeof(description);
        description.style = 0x0008; // CS_DBLCLKS
        description.lpfnWndProc = &TestWindows::LoggingWindowProcedure;
        description.cbWndExtra = 16;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = u"Tovalin.Tests.DoubleClickWindow";
        return RegisterClassExW(&description);
    }();
    return atom;
}

class PointerInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Win32Compat::Testing::ResetState();
        // A known starting time. The tests that set the clock use 1000 or later, so time does not
        // run backwards.
        Win32Compat::Testing::SetInputClock(1000);
    }
    void TearDown() override
    {
        // The logs were the test body's: the windows stop writing to them first.
        for (HWND window : windows) {
            // A test may destroy a window and leave it in the list, as the capture test does with
            // its first one.
            if (!IsWindow(window))
                continue;
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
        Win32Compat::Testing::ResetState();
    }

    // A shown window at screen (x, y), 300 x 200; its client area is the whole window.
    // Without a handler of the test's own, the whole window is client area.
    HWND MakeWindow(TestWindowLog& log, int x, int y, bool doubleClicks = false)
    {
        // Changes the caller's log: a handler of the test's own has to be set before this call.
        // The value 1 is HTCLIENT.
        if (!log.handler) {
            log.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (message == PointerTestNcHitTest)
                    return 1;
                return std::nullopt;
            };
        }
        HWND window = nullptr;
        if (doubleClicks) {
            DoubleClickClassAtom();
            // The log's address travels as the creation parameter, so the log must stay alive
            // while the window can still write to it.
            window = CreateWindowExW(0, u"Tovalin.Tests.DoubleClickWindow", u"", WS_POPUP, x, y, 300, 200, nullptr,
                nullptr, GetModuleHandleW(nullptr), &log);
        } else {
            window = TestWindows::CreateLoggingWindow(log, nullptr, u"", WS_POPUP);
        }
        EXPECT_NE(window, nullptr);
        // CreateLoggingWindow is given no position, so both branches get place, size and
        // visibility here. SWP_NOACTIVATE leaves activation to the tests that examine it.
        SetWindowPos(window, nullptr, x, y, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        windows.push_back(window);
        // Delivers what showing the window queued, so that clearing the log below removes those
        // messages too.
        Pump();
        std::lock_guard lock(log.mutex);
        log.messages.clear();
        return window;
    }

    static void Pump()
    {
        MSG message {};
        // There is no limit here. The loop ends because the handlers leave WM_PAINT to the default
        // processing, which validates the window.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    static void Click(LONG x, LONG y, DWORD time)
    {
        // The clock is set before injecting because input is stamped with it, and double clicks
        // are judged by that stamp.
        Win32Compat::Testing::SetInputClock(time);
        Win32Compat::Testing::InjectMouseMove(x, y);
        Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
        Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
        Pump();
    }

    // Windows that TearDown has to detach and destroy. A test that destroys its own inside a loop
    // clears the list as well.
    std::vector<HWND> windows;
};

TEST_F(PointerInputTest, InputGoesToTheWindowUnderTheCursorAsItsHitTestSays)
{
    struct Case {
        const char* name;
        LRESULT hitTest;
        UINT expectedMove;
        WPARAM expectedMoveWParam;
        LPARAM expectedMoveLParam;
        UINT expectedPress;
    };
    // A client move carries client coordinates and, with no button held, a wParam of 0. A caption
    // move carries the hit-test code in wParam and stays in screen coordinates, hence (50, 60)
    // rather than (40, 40).
    const Case cases[] = {
        { "client area", 1, WM_MOUSEMOVE, 0, PointerTestPoint(40, 40), WM_LBUTTONDOWN },
        { "caption", PointerTestHtCaption, PointerTestNcMouseMove, static_cast<WPARAM>(PointerTestHtCaption),
            PointerTestPoint(50, 60), PointerTestNcLButtonDown },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindowLog log;
        log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == PointerTestNcHitTest)
                return c.hitTest;
            return std::nullopt;
        };
        HWND window = MakeWindow(log, 10, 20);
        TestWindowLog other;
        // Spans x from 600 to 900, clear of the first window's 10 to 310.
        MakeWindow(other, 600, 20);

        Win32Compat::Testing::InjectMouseMove(50, 60);
        Pump();
        const std::vector<LoggedMessage> moves = log.Between(c.expectedMove, c.expectedMove);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].window, window);
        EXPECT_EQ(moves[0].wParam, c.expectedMoveWParam);
        EXPECT_EQ(moves[0].lParam, c.expectedMoveLParam);
        const std::vector<UINT> order = log.Messages();
        ASSERT_GE(order.size(), 3u);
        // The hit test comes first because its answer decides which kind of mouse message follows;
        // the cursor is settled next, before the move itself is delivered.
        EXPECT_EQ(order[0], PointerTestNcHitTest);
        EXPECT_EQ(order[1], static_cast<UINT>(WM_SETCURSOR));
        EXPECT_TRUE(other.Messages().empty()) << "the window beside the cursor hears nothing";

        Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
        Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
        Pump();
        EXPECT_EQ(log.Between(c.expectedPress, c.expectedPress).size(), 1u);
        EXPECT_EQ(log.Between(WM_MOUSEACTIVATE, WM_MOUSEACTIVATE).size(), 1u) << "the inactive window is asked";
        EXPECT_EQ(GetForegroundWindow(), window);
        // Both logs end with this pass of the loop, so their windows must go now. Emptying the
        // list keeps TearDown from looking at stale handles.
        for (HWND made : windows)
            DestroyWindow(made);
        windows.clear();
        Win32Compat::Testing::ResetState();
    }
}

// As on Windows: the window beneath, of the same thread, is asked next, and
// the first that does not answer HTTRANSPARENT gets the input.
TEST_F(PointerInputTest, AWindowThatAnswersTransparentHandsTheInputToTheWindowBeneath)
{
    TestWindowLog beneath;
    HWND below = MakeWindow(beneath, 10, 20);
    TestWindowLog glass;
    // Set before MakeWindow, which would otherwise install its own handler answering for the
    // client area.
    glass.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == PointerTestNcHitTest)
            return -1; // HTTRANSPARENT
        return std::nullopt;
    };
    MakeWindow(glass, 10, 20);
    Click(50, 60, 2000);
    EXPECT_FALSE(glass.Between(PointerTestNcHitTest, PointerTestNcHitTest).empty());
    for (UINT message : { static_cast<UINT>(WM_SETCURSOR), static_cast<UINT>(WM_MOUSEACTIVATE),
             static_cast<UINT>(WM_MOUSEMOVE), static_cast<UINT>(WM_LBUTTONDOWN), static_cast<UINT>(WM_LBUTTONUP) })
        EXPECT_TRUE(glass.Between(message, message).empty()) << "the transparent window is only asked: " << message;
    const std::vector<LoggedMessage> presses = beneath.Between(WM_LBUTTONDOWN, WM_LBUTTONDOWN);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].window, below);
    EXPECT_EQ(presses[0].lParam, PointerTestPoint(40, 40));
    EXPECT_EQ(beneath.Between(WM_MOUSEMOVE, WM_MOUSEMOVE).size(), 1u);

    // A window of another thread beneath gets nothing: input passes only
    // among the windows of one thread.
    TestWindowLog theirs;
    // Doubles as the ready signal: it is stored after the window is shown, and a thread id is not
    // 0. Once it is nonzero the window exists and the thread can be told to quit.
    std::atomic<DWORD> theirThread { 0 };
    std::thread other([&] {
        HWND window = TestWindows::CreateLoggingWindow(theirs, nullptr, u"", WS_POPUP);
        SetWindowPos(window, nullptr, 600, 20, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        theirThread = GetCurrentThreadId();
        MSG message {};
        // GetMessageW returns 0 for WM_QUIT and -1 on failure, and either ends the loop.
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        // A window can be destroyed only by the thread that created it, so this cannot move to the
        // test's thread.
        DestroyWindow(window);
    });
    while (theirThread == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TestWindowLog upperGlass;
    upperGlass.handler = glass.handler;
    MakeWindow(upperGlass, 600, 20);
    {
        // The other thread may be writing to this log at the same moment, so the lock is required
        // here.
        std::lock_guard lock(theirs.mutex);
        theirs.messages.clear();
    }
    Click(650, 60, 4000);
    // A message that must not arrive gives nothing to wait for, so the other thread gets a fixed
    // time in which a wrong one would show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // While the other thread runs, the checks are EXPECT and not ASSERT. An ASSERT would return
    // early and destroy a joinable std::thread, which terminates the program.
    EXPECT_FALSE(upperGlass.Between(PointerTestNcHitTest, PointerTestNcHitTest).empty());
    for (UINT message : { PointerTestNcHitTest, static_cast<UINT>(WM_MOUSEMOVE), static_cast<UINT>(WM_LBUTTONDOWN) })
        EXPECT_TRUE(theirs.Between(message, message).empty()) << "another thread's window hears nothing: " << message;
    PostThreadMessageW(theirThread, WM_QUIT, 0, 0);
    // The thread uses the log by reference, so it must have finished before the locals of this
    // test go away.
    other.join();
}

TEST_F(PointerInputTest, AClickThatActivationEatsReachesNoButtonMessage)
{
    // Delivery and activation are independent: the four answers cover each combination of the two.
    struct Case {
        LRESULT answer;
        bool delivered;
        bool activated;
    };
    const Case cases[] = {
        { MA_ACTIVATE, true, true },
        { MA_ACTIVATEANDEAT, false, true },
        { MA_NOACTIVATE, true, false },
        { MA_NOACTIVATEANDEAT, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TestWindowLog log;
        log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_MOUSEACTIVATE)
                return c.answer;
            if (message == PointerTestNcHitTest)
                return 1;
            return std::nullopt;
        };
        HWND window = MakeWindow(log, 10, 20);
        Click(50, 60, 1000);
        EXPECT_EQ(log.Between(WM_LBUTTONDOWN, WM_LBUTTONDOWN).size(), c.delivered ? 1u : 0u);
        // Compares two truth values, so a window that became active despite a no-activate answer
        // fails just like one that did not become active when it should.
        EXPECT_EQ(GetForegroundWindow() == window, c.activated);
        DestroyWindow(window);
        windows.clear();
        Win32Compat::Testing::ResetState();
    }
}

TEST_F(PointerInputTest, CaptureTakesAllMouseInputAndEachLossIsAnnounced)
{
    TestWindowLog firstLog;
    TestWindowLog secondLog;
    HWND first = MakeWindow(firstLog, 10, 20);
    HWND second = MakeWindow(secondLog, 600, 20);

    EXPECT_EQ(SetCapture(first), nullptr);
    EXPECT_EQ(GetCapture(), first);
    // SetCapture returns the previous holder. The loser is told through WM_CAPTURECHANGED, whose
    // lParam names the new holder.
    EXPECT_EQ(SetCapture(second), first);
    const std::vector<LoggedMessage> changed = firstLog.Between(WM_CAPTURECHANGED, WM_CAPTURECHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].lParam, reinterpret_cast<LPARAM>(second));

    // Over the first window, yet the capture window hears it, in its own client coordinates.
    Win32Compat::Testing::InjectMouseMove(50, 60);
    Pump();
    EXPECT_TRUE(firstLog.Between(WM_MOUSEMOVE, WM_MOUSEMOVE).empty());
    const std::vector<LoggedMessage> moves = secondLog.Between(WM_MOUSEMOVE, WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    // The capture window starts at x 600, so the position becomes (-550, 40). A negative
    // coordinate is correct here and survives as a signed 16-bit word.
    EXPECT_EQ(moves[0].lParam, PointerTestPoint(50 - 600, 60 - 20));
    EXPECT_TRUE(secondLog.Between(PointerTestNcHitTest, PointerTestNcHitTest).empty()) << "captured input is client input";

    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    const std::vector<LoggedMessage> released = secondLog.Between(WM_CAPTURECHANGED, WM_CAPTURECHANGED);
    ASSERT_EQ(released.size(), 1u);
    // A plain release has no new holder, so lParam is 0.
    EXPECT_EQ(released[0].lParam, 0);

    SetCapture(first);
    DestroyWindow(first);
    EXPECT_EQ(GetCapture(), nullptr) << "a destroyed window holds no capture";
    EXPECT_EQ(SetCapture(reinterpret_cast<HWND>(0x4321)), nullptr);
    // Null is also the normal result when nobody held the capture, so the error code is what shows
    // the refusal.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(PointerInputTest, QuickNearPressesOfOneButtonMakeDoubleClicksWhereTheClassAsks)
{
    struct Press {
        LONG x;
        LONG y;
        DWORD time;
    };
    struct Case {
        const char* name;
        bool classDoubleClicks;
        std::vector<Press> presses;
        // The button-down messages in order, one for each press. The time limit is inclusive: 500
        // ms after the first press still counts, 501 does not. A distance of 1 pixel lies within
        // the 4 x 4 rectangle, while 53 - 50 = 3 exceeds its half width of 2. A double click uses
        // up both presses, so the third quick press starts afresh as a plain one.
        std::vector<UINT> expected;
    };
    // Double-click time 500 ms, rectangle 4 x 4 pixels around the first press.
    const Case cases[] = {
        { "three quick presses", true, { { 50, 60, 1000 }, { 51, 61, 1200 }, { 51, 61, 1300 } },
            { WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN } },
        { "too slow", true, { { 50, 60, 1000 }, { 50, 60, 1501 } }, { WM_LBUTTONDOWN, WM_LBUTTONDOWN } },
        { "just in time", true, { { 50, 60, 1000 }, { 50, 60, 1500 } }, { WM_LBUTTONDOWN, WM_LBUTTONDBLCLK } },
        { "too far", true, { { 50, 60, 1000 }, { 53, 60, 1100 } }, { WM_LBUTTONDOWN, WM_LBUTTONDOWN } },
        { "class without CS_DBLCLKS", false, { { 50, 60, 1000 }, { 50, 60, 1100 } },
            { WM_LBUTTONDOWN, WM_LBUTTONDOWN } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on each pass, because the previous one ended with ResetState.
        Win32Compat::Testing::SetDoubleClickTime(500);
        TestWindowLog log;
        HWND window = MakeWindow(log, 10, 20, c.classDoubleClicks);
        // A press on an inactive window first asks about activation; bringing the window to the
        // foreground keeps that out of this test.
        SetForegroundWindow(window);
        for (const Press& press : c.presses)
            Click(press.x, press.y, press.time);
        std::vector<UINT> presses;
        // WM_LBUTTONUP lies between the two ends of this range, so releases are filtered out
        // below.
        for (const LoggedMessage& logged : log.Between(WM_LBUTTONDOWN, WM_LBUTTONDBLCLK)) {
            if (logged.message != WM_LBUTTONUP)
                presses.push_back(logged.message);
        }
        EXPECT_EQ(presses, c.expected);
        DestroyWindow(window);
        windows.clear();
        Win32Compat::Testing::ResetState();
        // Puts the clock back to where SetUp starts it, since the next case begins at 1000 again.
        Win32Compat::Testing::SetInputClock(1000);
    }
}

TEST_F(PointerInputTest, FramesGetDoubleClicksWithoutTheClassStyle)
{
    TestWindowLog log;
    log.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == PointerTestNcHitTest)
            return PointerTestHtCaption;
        return std::nullopt;
    };
    HWND window = MakeWindow(log, 10, 20);
    // The window comes from the class without CS_DBLCLKS. The two clicks hit the same spot 100 ms
    // apart, well inside the usual double-click time, so the second must arrive as a caption
    // double click.
    SetForegroundWindow(window);
    Click(50, 60, 1000);
    Click(50, 60, 1100);
    EXPECT_EQ(log.Between(PointerTestNcLButtonDown, PointerTestNcLButtonDown).size(), 1u);
    EXPECT_EQ(log.Between(PointerTestNcLButtonDblClk, PointerTestNcLButtonDblClk).size(), 1u);
}

TEST_F(PointerInputTest, TrackMouseEventPostsOneLeaveWhenTheCursorLeavesTheTrackedArea)
{
    TestWindowLog log;
    TestWindowLog otherLog;
    HWND window = MakeWindow(log, 10, 20);
    MakeWindow(otherLog, 600, 20);

    TRACKMOUSEEVENT track { sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0 };
    ASSERT_TRUE(TrackMouseEvent(&track));
    Pump();
    EXPECT_EQ(log.Between(WM_MOUSELEAVE, WM_MOUSELEAVE).size(), 1u) << "the cursor was not over it: at once";

    Win32Compat::Testing::InjectMouseMove(50, 60);
    Pump();
    // The leave reported above ended the first request, so tracking has to be asked for again.
    ASSERT_TRUE(TrackMouseEvent(&track));
    // TME_QUERY requests nothing new; it fills the structure with the tracking now in force.
    TRACKMOUSEEVENT query { sizeof(TRACKMOUSEEVENT), TME_QUERY, nullptr, 0 };
    ASSERT_TRUE(TrackMouseEvent(&query));
    EXPECT_EQ(query.hwndTrack, window);
    EXPECT_EQ(query.dwFlags, TME_LEAVE);
    Win32Compat::Testing::InjectMouseMove(60, 70);
    Pump();
    EXPECT_EQ(log.Between(WM_MOUSELEAVE, WM_MOUSELEAVE).size(), 1u) << "still inside";

    // Two moves outside the window, yet one more leave: the total goes from 1 to 2, because the
    // first leave cancels the request.
    Win32Compat::Testing::InjectMouseMove(650, 60);
    Win32Compat::Testing::InjectMouseMove(660, 60);
    Pump();
    EXPECT_EQ(log.Between(WM_MOUSELEAVE, WM_MOUSELEAVE).size(), 2u) << "one leave, then tracking ends";
    EXPECT_TRUE(otherLog.Between(WM_MOUSELEAVE, WM_MOUSELEAVE).empty());

    struct Case {
        const char* name;
        TRACKMOUSEEVENT request;
        DWORD error;
    };
    const Case failures[] = {
        { "wrong size", { 8, TME_LEAVE, window, 0 }, ERROR_INVALID_PARAMETER },
        { "no such window", { sizeof(TRACKMOUSEEVENT), TME_LEAVE, reinterpret_cast<HWND>(0x4321), 0 },
            ERROR_INVALID_WINDOW_HANDLE },
    };
    for (const Case& failure : failures) {
        SCOPED_TRACE(failure.name);
        // TrackMouseEvent takes a pointer to a modifiable structure, so the constant case is
        // copied.
        TRACKMOUSEEVENT request = failure.request;
        SetLastError(0);
        EXPECT_FALSE(TrackMouseEvent(&request));
        EXPECT_EQ(GetLastError(), failure.error);
    }
}

TEST_F(PointerInputTest, PenAndTouchFramesArePostedAndReadBackByTheirKind)
{
    TestWindowLog log;
    HWND window = MakeWindow(log, 10, 20);

    // Neither the target window nor the pointer type is filled in. The layer supplies them, as the
    // values read back below show.
    POINTER_PEN_INFO pen {};
    pen.pointerInfo.pointerId = 7;
    pen.pointerInfo.pointerFlags = POINTER_FLAG_DOWN | POINTER_FLAG_INCONTACT | POINTER_FLAG_PRIMARY;
    pen.pointerInfo.ptPixelLocation = POINT { 50, 60 };
    pen.pointerInfo.dwTime = 4321;
    pen.penMask = PEN_MASK_PRESSURE;
    pen.pressure = 512;
    ASSERT_TRUE(Win32Compat::Testing::InjectPenFrame(pen));
    POINTER_TOUCH_INFO touch {};
    touch.pointerInfo.pointerId = 8;
    touch.pointerInfo.pointerFlags = POINTER_FLAG_UPDATE;
    touch.pointerInfo.ptPixelLocation = POINT { 70, 80 };
    ASSERT_TRUE(Win32Compat::Testing::InjectTouchFrame(touch));
    Pump();

    const std::vector<LoggedMessage> downs = log.Between(WM_POINTERDOWN, WM_POINTERDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(GET_POINTERID_WPARAM(downs[0].wParam), 7);
    // Pointer messages keep screen coordinates, unlike mouse messages for the client area, so the
    // window's origin is not subtracted.
    EXPECT_EQ(downs[0].lParam, PointerTestPoint(50, 60));
    EXPECT_EQ(log.Between(WM_POINTERUPDATE, WM_POINTERUPDATE).size(), 1u);

    POINTER_INPUT_TYPE type = 0;
    // The frame stays readable by its id after its message has been dispatched, until it is
    // forgotten.
    ASSERT_TRUE(GetPointerType(7, &type));
    EXPECT_EQ(type, PT_PEN);
    POINTER_PEN_INFO readPen {};
    ASSERT_TRUE(GetPointerPenInfo(7, &readPen));
    EXPECT_EQ(readPen.pressure, 512u);
    EXPECT_EQ(readPen.pointerInfo.hwndTarget, window);
    EXPECT_EQ(readPen.pointerInfo.dwTime, 4321u);
    POINTER_TOUCH_INFO readTouch {};
    ASSERT_TRUE(GetPointerTouchInfo(8, &readTouch));
    EXPECT_EQ(readTouch.pointerInfo.pointerType, PT_TOUCH);

    struct Case {
        const char* name;
        UINT32 pointerId;
        // Chooses the function to call: true asks for pen data, false for touch data. An existing
        // pointer of the other kind must fail just like an unknown id.
        bool pen;
    };
    const Case failures[] = { { "touch info of a pen", 7, false }, { "pen info of a touch", 8, true },
        { "unknown pointer", 99, true } };
    for (const Case& failure : failures) {
        SCOPED_TRACE(failure.name);
        SetLastError(0);
        POINTER_PEN_INFO penInfo {};
        POINTER_TOUCH_INFO touchInfo {};
        EXPECT_FALSE(failure.pen ? GetPointerPenInfo(failure.pointerId, &penInfo)
                                 : GetPointerTouchInfo(failure.pointerId, &touchInfo));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    Win32Compat::Testing::ForgetPointer(7);
    POINTER_INFO info {};
    EXPECT_FALSE(GetPointerInfo(7, &info));
}

TEST_F(PointerInputTest, DefWindowProcTurnsMousePointerFramesIntoMouseMessages)
{
    TestWindowLog log;
    MakeWindow(log, 10, 20);
    // The handler does not answer WM_POINTERDOWN, so it goes on to the default processing, which
    // must produce the button message.
    POINTER_INFO info {};
    info.pointerId = 1;
    info.pointerFlags = POINTER_FLAG_DOWN | POINTER_FLAG_FIRSTBUTTON | POINTER_FLAG_PRIMARY;
    info.ButtonChangeType = POINTER_CHANGE_FIRSTBUTTON_DOWN;
    info.ptPixelLocation = POINT { 50, 60 };
    ASSERT_TRUE(Win32Compat::Testing::InjectMousePointerFrame(info));
    Pump();

    const std::vector<UINT> order = log.Messages();
    const std::vector<UINT> expected { WM_POINTERDOWN, WM_LBUTTONDOWN };
    // Compares the whole log, so an additional hit test, cursor message or move would fail the
    // test.
    EXPECT_EQ(order, expected);
    const std::vector<LoggedMessage> presses = log.Between(WM_LBUTTONDOWN, WM_LBUTTONDOWN);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].wParam, MK_LBUTTON);
    // The pointer frame's screen position (50, 60) has become the client position (40, 40) on the
    // way to the mouse message.
    EXPECT_EQ(presses[0].lParam, PointerTestPoint(40, 40));
}

TEST_F(PointerInputTest, TheMessageClockAndPositionAreThoseOfTheLastMessageTaken)
{
    TestWindowLog log;
    MakeWindow(log, 10, 20);
    Win32Compat::Testing::SetInputClock(7777);
    Win32Compat::Testing::InjectMouseMove(50, 60);
    MSG message {};
    // Taken from the queue but not dispatched: removal alone must update GetMessageTime and
    // GetMessagePos. The filter passes over anything else that is queued.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(message.time, 7777u);
    EXPECT_EQ(message.pt.x, 50);
    EXPECT_EQ(message.pt.y, 60);
    EXPECT_EQ(GetMessageTime(), 7777);
    // The position is in screen coordinates, whatever window the message is for.
    EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(PointerTestPoint(50, 60)));
}

} // namespace

namespace {

// A .cur file of one 2 x 2 32-bit image with its hot spot at (1, 1), cut to `keep` bytes.
std::vector<std::uint8_t> PointerTestCursorFile(std::size_t keep = SIZE_MAX)
{
    std::vector<std::uint8_t> bytes;
    // Numbers are written low byte first, as the file format demands, whatever the byte order of
    // the machine.
    const auto word = [&](std::uint32_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    };
    const auto dword = [&](std::uint32_t value) {
        word(value & 0xFFFF);
        word(value >> 16);
    };
    // The six-byte file header: a reserved 0, type 2 for cursors and one image.
    word(0);
    word(2);
    word(1);
    bytes.insert(bytes.end(), { 2, 2, 0, 0 });
    // In a cursor's directory entry these two words hold the hot spot, where an icon's has planes
    // and bit count.
    word(1);
    word(1);
    // The image takes 64 bytes: a 40-byte header, four pixels of 4 bytes, and two mask rows. It
    // starts at offset 22, after the 6-byte file header and one 16-byte entry.
    dword(40 + 16 + 8);
    dword(22);
    dword(40);
    dword(2);
    // The height counts the colour rows and the mask rows together, so an image 2 pixels high says
    // 4.
    dword(4);
    word(1);
    word(32);
    // The six remaining fields of the bitmap header, 24 bytes, which bring it to its full 40.
    for (int i = 0; i < 6; ++i)
        dword(0);
    for (int pixel = 0; pixel < 4; ++pixel)
        dword(0xFF112233);
    // A mask row needs 2 bits but is padded to 4 bytes. All zero bits leave each pixel opaque.
    for (int row = 0; row < 2; ++row)
        dword(0);
    // The complete file has 22 + 64 = 86 bytes. Taking the smaller size keeps the default from
    // padding it.
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

std::u16string PointerTestWriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const std::string path = ::testing::TempDir() + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // Widens the path one char at a time, which is correct for ASCII paths. Callers can pass the
    // result straight to LoadImageW.
    return std::u16string(path.begin(), path.end());
}

TEST(CursorFiles, LoadImageReadsACursorFileAndRefusesDamagedOnes)
{
    const std::u16string good = PointerTestWriteFile("tovalin-good.cur", PointerTestCursorFile());
    HANDLE loaded = LoadImageW(nullptr, good.c_str(), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_LOADFROMFILE);
    ASSERT_NE(loaded, nullptr);
    ICONINFO info {};
    ASSERT_TRUE(GetIconInfo(static_cast<HCURSOR>(loaded), &info));
    EXPECT_FALSE(info.fIcon);
    EXPECT_EQ(info.xHotspot, 1u);
    EXPECT_EQ(info.yHotspot, 1u);
    // GetIconInfo creates both bitmaps for the caller, who has to delete them apart from the
    // cursor itself.
    DeleteObject(info.hbmMask);
    DeleteObject(info.hbmColor);
    DestroyCursor(static_cast<HCURSOR>(loaded));

    struct Case {
        const char* name;
        std::u16string path;
        DWORD error;
    };
    // The pixels occupy bytes 62 to 78, so a cut at 70 leaves two of the four. A cut at 10 ends
    // inside the directory entry, which spans bytes 6 to 22.
    const Case failures[] = {
        { "missing file", u"/nonexistent/tovalin.cur", ERROR_FILE_NOT_FOUND },
        { "cut inside the pixels", PointerTestWriteFile("tovalin-cut.cur", PointerTestCursorFile(70)),
            ERROR_INVALID_DATA },
        { "cut inside the directory", PointerTestWriteFile("tovalin-short.cur", PointerTestCursorFile(10)),
            ERROR_INVALID_DATA },
    };
    for (const Case& failure : failures) {
        SCOPED_TRACE(failure.name);
        SetLastError(0);
        EXPECT_EQ(LoadImageW(nullptr, failure.path.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE), nullptr);
        EXPECT_EQ(GetLastError(), failure.error);
    }
    // With LR_SHARED a system cursor comes back as the same shared handle that LoadCursorW
    // returns, so it is not destroyed here.
    EXPECT_EQ(LoadImageW(nullptr, IDC_HAND, IMAGE_CURSOR, 0, 0, LR_SHARED), LoadCursorW(nullptr, IDC_HAND));
}

} // namespace

namespace {

TEST_F(PointerInputTest, HoverIsReportedOnceAfterTheCursorRestsForTheHoverTime)
{
    TestWindowLog log;
    HWND window = MakeWindow(log, 10, 20);
    Win32Compat::Testing::InjectMouseMove(50, 60);
    Pump();
    // Hover needs the cursor inside the window first, hence the move above. The last field is the
    // hover time, 10 ms.
    TRACKMOUSEEVENT track { sizeof(TRACKMOUSEEVENT), TME_HOVER, window, 10 };
    ASSERT_TRUE(TrackMouseEvent(&track));
    // The test does not move the input clock, so it lets real time pass: up to 200 rounds of 5 ms,
    // about a second, ending as soon as the hover is logged.
    for (int round = 0; round < 200 && log.Between(WM_MOUSEHOVER, WM_MOUSEHOVER).empty(); ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Pump();
    }
    const std::vector<LoggedMessage> hovers = log.Between(WM_MOUSEHOVER, WM_MOUSEHOVER);
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(hovers[0].lParam, PointerTestPoint(40, 40));
    // Three times the hover time, long enough for a second report if the request were still
    // active.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Pump();
    EXPECT_EQ(log.Between(WM_MOUSEHOVER, WM_MOUSEHOVER).size(), 1u) << "hover is reported once";
    TRACKMOUSEEVENT query { sizeof(TRACKMOUSEEVENT), TME_QUERY, nullptr, 0 };
    ASSERT_TRUE(TrackMouseEvent(&query));
    // No flags left means that the hover report itself ended the tracking.
    EXPECT_EQ(query.dwFlags, 0u);
}

} // namespace
