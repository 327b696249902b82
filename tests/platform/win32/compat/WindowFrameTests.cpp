#include "tests/platform/win32/compat/TestWindows.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/FrameTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using TestWindows::ScopedWindow;
using TestWindows::TestWindowLog;

LPARAM ScreenWords(LONG x, LONG y)
{
    return static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(y)) << 16) | static_cast<WORD>(x));
}

class WindowFrameTest : public ::testing::Test {
protected:
    void SetUp() override { Win32Compat::Testing::ResetState(); }
    void TearDown() override
    {
        windows.clear();
        Win32Compat::Testing::ResetState();
    }

    HWND Make(DWORD style, RECT rect = { 100, 100, 600, 500 }, DWORD exStyle = 0, HWND parent = nullptr)
    {
        TestWindows::ClassAtom();
        HWND window = CreateWindowExW(exStyle, TestWindows::ClassName, u"", style, rect.left, rect.top,
            rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, GetModuleHandleW(nullptr), &log);
        windows.push_back(std::make_unique<ScopedWindow>(window));
        return window;
    }

    static int Metric(HWND window, int index) { return GetSystemMetricsForDpi(index, GetDpiForWindow(window)); }

    // Messages of the move and size loop and of its window placement, in order.
    std::vector<UINT> LoopMessages()
    {
        std::vector<UINT> seen;
        for (UINT message : log.Messages()) {
            if (message == WM_ENTERSIZEMOVE || message == WM_EXITSIZEMOVE || message == WM_MOVING
                || message == WM_SIZING || message == WM_SYSCOMMAND || message == WM_APP + 7)
                seen.push_back(message);
        }
        return seen;
    }

    TestWindowLog log;
    std::vector<std::unique_ptr<ScopedWindow>> windows;
};

TEST_F(WindowFrameTest, DefaultNonClientSizeTakesTheFrameOfStyleMenuAndDpi)
{
    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        bool menu;
    };
    const Case cases[] = {
        { "sizing frame with caption", WS_OVERLAPPEDWINDOW, 0, false },
        { "fixed frame with caption", WS_CAPTION | WS_SYSMENU, 0, false },
        { "tool window caption", WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW, false },
        { "thin border", WS_POPUP | WS_BORDER, 0, false },
        { "no frame", WS_POPUP, 0, false },
        { "caption and menu bar", WS_OVERLAPPEDWINDOW, 0, true },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        HWND window = Make(item.style, { 100, 100, 600, 500 }, item.exStyle);
        if (item.menu) {
            ASSERT_TRUE(SetMenu(window, CreateMenu()));
        }
        const int padding = Metric(window, SM_CXPADDEDBORDER);
        LONG side = 0;
        LONG top = 0;
        if ((item.style & WS_THICKFRAME) != 0) {
            side = Metric(window, SM_CXSIZEFRAME) + padding;
        } else if ((item.style & WS_CAPTION) == WS_CAPTION) {
            side = Metric(window, SM_CXFIXEDFRAME) + padding;
        } else if ((item.style & WS_BORDER) != 0) {
            side = Metric(window, SM_CXBORDER);
        }
        top = side;
        if ((item.style & WS_CAPTION) == WS_CAPTION)
            top += Metric(window, (item.exStyle & WS_EX_TOOLWINDOW) != 0 ? SM_CYSMCAPTION : SM_CYCAPTION);
        if (item.menu)
            top += Metric(window, SM_CYMENU);

        NCCALCSIZE_PARAMS params {};
        params.rgrc[0] = RECT { 100, 100, 600, 500 };
        EXPECT_EQ(DefWindowProcW(window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params)), 0);
        EXPECT_EQ(params.rgrc[0].left, 100 + side);
        EXPECT_EQ(params.rgrc[0].top, 100 + top);
        EXPECT_EQ(params.rgrc[0].right, 600 - side);
        EXPECT_EQ(params.rgrc[0].bottom, 500 - side);

        RECT plain { 100, 100, 600, 500 };
        DefWindowProcW(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&plain));
        EXPECT_EQ(plain.top, 100 + top);
    }
}

TEST_F(WindowFrameTest, DefaultNonClientSizeOfAMinimizedWindowLeavesNoClientArea)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_MINIMIZE);
    RECT rect { 10, 20, 170, 50 };
    DefWindowProcW(window, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rect));
    EXPECT_EQ(rect.right, rect.left);
    EXPECT_EQ(rect.bottom, rect.top);
}

TEST_F(WindowFrameTest, DefaultHitTestNamesEachPartOfTheSystemFrame)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT outer {};
    RECT client {};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    ASSERT_TRUE(GetClientRect(window, &client));
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    ASSERT_GT(client.top, outer.top) << "the window's client area comes from WM_NCCALCSIZE";
    const LONG frame = Metric(window, SM_CXSIZEFRAME) + Metric(window, SM_CXPADDEDBORDER);
    const LONG button = Metric(window, SM_CXSIZE);
    const LONG captionY = outer.top + frame + 2;
    const LONG middleX = (outer.left + outer.right) / 2;
    const LONG middleY = (outer.top + outer.bottom) / 2;

    struct Case {
        const char* name;
        POINT point;
        LRESULT expected;
    };
    const Case cases[] = {
        { "client", { middleX, middleY }, HTCLIENT },
        { "caption", { middleX, captionY }, HTCAPTION },
        { "close button", { outer.right - frame - 2, captionY }, HTCLOSE },
        { "maximize button", { outer.right - frame - button - 2, captionY }, HTMAXBUTTON },
        { "minimize button", { outer.right - frame - 2 * button - 2, captionY }, HTMINBUTTON },
        { "window menu icon", { outer.left + frame + 2, captionY }, HTSYSMENU },
        { "left edge", { outer.left, middleY }, HTLEFT },
        { "right edge", { outer.right - 1, middleY }, HTRIGHT },
        { "top edge", { middleX, outer.top }, HTTOP },
        { "bottom edge", { middleX, outer.bottom - 1 }, HTBOTTOM },
        { "top-left corner", { outer.left, outer.top }, HTTOPLEFT },
        { "top-right corner", { outer.right - 1, outer.top }, HTTOPRIGHT },
        { "bottom-left corner", { outer.left, outer.bottom - 1 }, HTBOTTOMLEFT },
        { "bottom-right corner", { outer.right - 1, outer.bottom - 1 }, HTBOTTOMRIGHT },
        { "outside", { outer.right + 5, middleY }, HTNOWHERE },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(DefWindowProcW(window, WM_NCHITTEST, 0, ScreenWords(item.point.x, item.point.y)), item.expected);
    }
}

TEST_F(WindowFrameTest, DefaultHitTestOfFramesWithoutSizingOrButtons)
{
    struct Case {
        const char* name;
        DWORD style;
        LRESULT atLeftEdge;
        LRESULT atRightOfCaption;
    };
    const Case cases[] = {
        { "fixed frame: border, close only", WS_CAPTION | WS_SYSMENU, HTBORDER, HTCLOSE },
        { "caption without window menu", WS_CAPTION, HTBORDER, HTCAPTION },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        HWND window = Make(item.style | WS_VISIBLE);
        RECT outer {};
        GetWindowRect(window, &outer);
        const LONG frame = Metric(window, SM_CXFIXEDFRAME) + Metric(window, SM_CXPADDEDBORDER);
        const LONG captionY = outer.top + frame + 2;
        EXPECT_EQ(DefWindowProcW(window, WM_NCHITTEST, 0, ScreenWords(outer.left, (outer.top + outer.bottom) / 2)),
            item.atLeftEdge);
        EXPECT_EQ(DefWindowProcW(window, WM_NCHITTEST, 0, ScreenWords(outer.right - frame - 2, captionY)),
            item.atRightOfCaption);
        EXPECT_EQ(DefWindowProcW(window, WM_NCHITTEST, 0,
                      ScreenWords(outer.right - frame - Metric(window, SM_CXSIZE) - 2, captionY)),
            HTCAPTION)
            << "no minimize or maximize button without their styles";
    }
}

TEST_F(WindowFrameTest, CaptionPressRunsTheMoveLoopWhichPumpsPostedMessagesAndTimers)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT before {};
    GetWindowRect(window, &before);
    const POINT grab { before.left + 150, before.top + 10 };
    // The drag arrives through the queue while the loop runs, mixed with a
    // posted message and a timer that must still be dispatched.
    PostMessageW(window, WM_APP + 7, 0, 0);
    ASSERT_NE(SetTimer(window, 42, USER_TIMER_MINIMUM, nullptr), 0u);
    PostMessageW(window, WM_NCMOUSEMOVE, HTCAPTION, ScreenWords(grab.x + 30, grab.y + 5));
    bool sawTimer = false;
    log.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_TIMER && wParam == 42) {
            sawTimer = true;
            KillTimer(window, 42);
            PostMessageW(window, WM_NCMOUSEMOVE, HTCAPTION, ScreenWords(grab.x + 70, grab.y + 40));
            PostMessageW(window, WM_NCLBUTTONUP, HTCAPTION, ScreenWords(grab.x + 70, grab.y + 40));
        }
        if (message == WM_ENTERSIZEMOVE) {
            EXPECT_TRUE(Win32Compat::Testing::IsInSizeMoveLoop(window));
        }
        return std::nullopt;
    };

    EXPECT_EQ(SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, ScreenWords(grab.x, grab.y)), 0);

    EXPECT_TRUE(sawTimer);
    EXPECT_FALSE(Win32Compat::Testing::IsInSizeMoveLoop(window));
    const std::vector<UINT> expected { WM_SYSCOMMAND, WM_ENTERSIZEMOVE, WM_APP + 7, WM_MOVING, WM_MOVING,
        WM_MOVING, WM_EXITSIZEMOVE };
    EXPECT_EQ(LoopMessages(), expected);
    const auto command = log.Between(WM_SYSCOMMAND, WM_SYSCOMMAND);
    ASSERT_EQ(command.size(), 1u);
    EXPECT_EQ(command[0].wParam, SC_MOVE | HTCAPTION);
    RECT after {};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, before.left + 70);
    EXPECT_EQ(after.top, before.top + 40);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
}

// A program's drag handle starts the loop without a point while the button is
// held; the pointer may already have moved on, and the window must still
// follow it from where the button went down.
TEST_F(WindowFrameTest, AMoveStartedWithoutAPointFollowsFromWhereTheButtonWentDown)
{
    HWND window = Make(WS_POPUP | WS_VISIBLE);
    RECT before {};
    GetWindowRect(window, &before);
    const POINT press { before.left + 50, before.top + 20 };
    ASSERT_TRUE(Win32Compat::Testing::InjectMouseMove(press.x, press.y));
    ASSERT_TRUE(Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN));
    ASSERT_TRUE(Win32Compat::Testing::InjectMouseMove(press.x + 5, press.y + 3));
    std::thread user([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Win32Compat::Testing::IsInSizeMoveLoop(window) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Win32Compat::Testing::InjectMouseMove(press.x + 40, press.y + 30);
        Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
    });
    bool started = false;
    log.handler = [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_LBUTTONDOWN && !started) {
            started = true;
            SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
            return 0;
        }
        return std::nullopt;
    };
    MSG message {};
    while (!started && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    user.join();
    EXPECT_TRUE(started);
    RECT after {};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, before.left + 40);
    EXPECT_EQ(after.top, before.top + 30);
}

TEST_F(WindowFrameTest, SizingLoopKeepsTheOppositeEdgeAndTheTrackingLimits)
{
    struct Case {
        const char* name;
        LRESULT hit;
        POINT drag;
        RECT expected;
    };
    // The window is 500×400 at (100, 100); the window answers a minimum
    // tracking size of 300×250 and a maximum of 700×600.
    const Case cases[] = {
        { "right edge wider", HTRIGHT, { 50, 0 }, { 100, 100, 650, 500 } },
        { "left edge past the minimum", HTLEFT, { 400, 0 }, { 300, 100, 600, 500 } },
        { "top-left corner", HTTOPLEFT, { -20, -30 }, { 80, 70, 600, 500 } },
        { "bottom edge past the maximum", HTBOTTOM, { 0, 900 }, { 100, 100, 600, 700 } },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        log.messages.clear();
        HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        WPARAM sizingEdge = 0;
        log.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            if (message == WM_GETMINMAXINFO) {
                auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
                limits->ptMinTrackSize = POINT { 300, 250 };
                limits->ptMaxTrackSize = POINT { 700, 600 };
                return 0;
            }
            if (message == WM_SIZING)
                sizingEdge = wParam;
            return std::nullopt;
        };
        const POINT grab { 300, 300 };
        PostMessageW(window, WM_NCMOUSEMOVE, static_cast<WPARAM>(item.hit),
            ScreenWords(grab.x + item.drag.x, grab.y + item.drag.y));
        PostMessageW(window, WM_NCLBUTTONUP, static_cast<WPARAM>(item.hit),
            ScreenWords(grab.x + item.drag.x, grab.y + item.drag.y));
        SendMessageW(window, WM_NCLBUTTONDOWN, static_cast<WPARAM>(item.hit), ScreenWords(grab.x, grab.y));
        RECT after {};
        GetWindowRect(window, &after);
        EXPECT_EQ(after.left, item.expected.left);
        EXPECT_EQ(after.top, item.expected.top);
        EXPECT_EQ(after.right, item.expected.right);
        EXPECT_EQ(after.bottom, item.expected.bottom);
        EXPECT_EQ(sizingEdge, static_cast<WPARAM>(item.hit - HTLEFT) + WMSZ_LEFT);
        log.handler = nullptr;
    }
}

TEST_F(WindowFrameTest, EscapeEndsTheLoopWithTheWindowWhereItStarted)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT before {};
    GetWindowRect(window, &before);
    PostMessageW(window, WM_NCMOUSEMOVE, HTCAPTION, ScreenWords(400, 350));
    PostMessageW(window, WM_KEYDOWN, 0x1B, 0);
    SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, ScreenWords(300, 110));
    RECT after {};
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(LoopMessages().back(), WM_EXITSIZEMOVE);
}

TEST_F(WindowFrameTest, QuitDuringTheLoopEndsItAndStaysForTheThreadsOwnLoop)
{
    TestWindows::OnFreshThread([&] {
        TestWindowLog threadLog;
        HWND window = TestWindows::CreateLoggingWindow(threadLog, nullptr, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        PostQuitMessage(3);
        SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, ScreenWords(50, 30));
        MSG message {};
        EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), 0);
        EXPECT_EQ(message.wParam, 3u);
        DestroyWindow(window);
    });
}

TEST_F(WindowFrameTest, SystemCommandsChangeStateAndCloseThroughWmClose)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(window));
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(window));
    SendMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(window));
    SendMessageW(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(window));

    // A window that answers WM_CLOSE itself stays.
    log.handler = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CLOSE)
            return 0;
        return std::nullopt;
    };
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(log.Between(WM_CLOSE, WM_CLOSE).size(), 1u);
    log.handler = nullptr;
    SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowFrameTest, CaptionButtonActsOnlyWhenReleasedOverItself)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT outer {};
    GetWindowRect(window, &outer);
    const LONG frame = Metric(window, SM_CXSIZEFRAME) + Metric(window, SM_CXPADDEDBORDER);
    const POINT close { outer.right - frame - 2, outer.top + frame + 2 };
    ASSERT_EQ(DefWindowProcW(window, WM_NCHITTEST, 0, ScreenWords(close.x, close.y)), HTCLOSE);

    // Released elsewhere: nothing.
    PostMessageW(window, WM_NCLBUTTONUP, HTCAPTION, ScreenWords(close.x - 200, close.y));
    SendMessageW(window, WM_NCLBUTTONDOWN, HTCLOSE, ScreenWords(close.x, close.y));
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(log.Between(WM_SYSCOMMAND, WM_SYSCOMMAND).empty());

    PostMessageW(window, WM_NCLBUTTONUP, HTCLOSE, ScreenWords(close.x, close.y));
    SendMessageW(window, WM_NCLBUTTONDOWN, HTCLOSE, ScreenWords(close.x, close.y));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowFrameTest, MenuBarsBelongToTopLevelWindowsAndGoWithThem)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW);
    HWND child = Make(WS_CHILD | WS_VISIBLE, { 0, 0, 50, 50 }, 0, window);
    HMENU menu = CreateMenu();
    ASSERT_NE(menu, nullptr);

    SetLastError(0);
    EXPECT_FALSE(SetMenu(child, menu));
    EXPECT_EQ(GetLastError(), ERROR_CHILD_WINDOW_NOMENU);
    EXPECT_FALSE(SetMenu(window, reinterpret_cast<HMENU>(0x1234)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_FALSE(SetMenu(reinterpret_cast<HWND>(0x7), menu));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

    RECT clientBefore {};
    GetClientRect(window, &clientBefore);
    ASSERT_TRUE(SetMenu(window, menu));
    EXPECT_EQ(GetMenu(window), menu);
    EXPECT_TRUE(DrawMenuBar(window));
    RECT clientAfter {};
    GetClientRect(window, &clientAfter);
    EXPECT_EQ(clientAfter.bottom, clientBefore.bottom - Metric(window, SM_CYMENU)) << "the bar takes its height";

    // Taking the menu away does not destroy it.
    ASSERT_TRUE(SetMenu(window, nullptr));
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_TRUE(IsMenu(menu));
    ASSERT_TRUE(SetMenu(window, menu));
    DestroyWindow(window);
    EXPECT_FALSE(IsMenu(menu));
}

TEST_F(WindowFrameTest, WindowMenuIsMadeOnceAndRevertedOnRequest)
{
    HWND plain = Make(WS_POPUP);
    EXPECT_EQ(GetSystemMenu(plain, FALSE), nullptr);

    HWND window = Make(WS_OVERLAPPEDWINDOW);
    HMENU menu = GetSystemMenu(window, FALSE);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSystemMenu(window, FALSE), menu);
    std::vector<UINT> ids;
    for (int index = 0; index < GetMenuItemCount(menu); ++index)
        ids.push_back(GetMenuItemID(menu, index));
    for (WPARAM command : { SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE })
        EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<UINT>(command)), ids.end()) << command;

    EXPECT_EQ(GetSystemMenu(window, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(menu));
    HMENU again = GetSystemMenu(window, FALSE);
    ASSERT_NE(again, nullptr);
    DestroyWindow(window);
    EXPECT_FALSE(IsMenu(again));
}

TEST_F(WindowFrameTest, StyleChangesAreAnnouncedAndMayBeAlteredBeforeTheyApply)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW);
    struct Seen {
        UINT message;
        int index;
        STYLESTRUCT change;
    };
    std::vector<Seen> seen;
    log.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_STYLECHANGING && message != WM_STYLECHANGED)
            return std::nullopt;
        auto* change = reinterpret_cast<STYLESTRUCT*>(lParam);
        seen.push_back(Seen { message, static_cast<int>(wParam), *change });
        // The window refuses to lose its caption.
        if (message == WM_STYLECHANGING && static_cast<int>(wParam) == GWL_STYLE)
            change->styleNew |= WS_CAPTION;
        return 0;
    };
    const DWORD requested = WS_POPUP | WS_THICKFRAME;
    EXPECT_EQ(static_cast<DWORD>(SetWindowLongPtrW(window, GWL_STYLE, requested)), WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), requested | WS_CAPTION);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, WM_STYLECHANGING);
    EXPECT_EQ(seen[0].index, GWL_STYLE);
    EXPECT_EQ(seen[0].change.styleOld, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(seen[0].change.styleNew, requested);
    EXPECT_EQ(seen[1].message, WM_STYLECHANGED);
    EXPECT_EQ(seen[1].change.styleOld, WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(seen[1].change.styleNew, requested | WS_CAPTION);

    seen.clear();
    EXPECT_EQ(SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(WS_EX_TOOLWINDOW)), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].index, GWL_EXSTYLE);
    EXPECT_EQ(seen[1].change.styleNew, WS_EX_TOOLWINDOW);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), WS_EX_TOOLWINDOW);
}

TEST_F(WindowFrameTest, WindowIconsAreKeptAndTheReplacedOneAnswered)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW);
    const auto big = reinterpret_cast<HICON>(0x5001);
    const auto small = reinterpret_cast<HICON>(0x5002);
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
    EXPECT_EQ(SendMessageW(window, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
}

TEST_F(WindowFrameTest, DwmFrameCallsAreRecordedAndBackdropsCanBeMissing)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW);
    EXPECT_FALSE(Win32Compat::Testing::GetExtendedFrameMargins(window));
    const MARGINS margins { 1, 2, 3, 4 };
    EXPECT_EQ(DwmExtendFrameIntoClientArea(window, &margins), S_OK);
    const auto recorded = Win32Compat::Testing::GetExtendedFrameMargins(window);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->cyTopHeight, 3);
    EXPECT_EQ(DwmExtendFrameIntoClientArea(reinterpret_cast<HWND>(0x9), &margins), E_HANDLE);
    EXPECT_EQ(DwmExtendFrameIntoClientArea(window, nullptr), E_INVALIDARG);

    HRGN empty = CreateRectRgn(0, 0, -1, -1);
    const DWM_BLURBEHIND blur { DWM_BB_ENABLE | DWM_BB_BLURREGION, TRUE, empty, FALSE };
    EXPECT_EQ(DwmEnableBlurBehindWindow(window, &blur), S_OK);
    EXPECT_TRUE(DeleteObject(empty));
    EXPECT_FALSE(DeleteObject(empty)) << "a region is deleted once";
    const auto blurRecord = Win32Compat::Testing::GetBlurBehind(window);
    ASSERT_TRUE(blurRecord);
    EXPECT_TRUE(blurRecord->enabled);
    EXPECT_TRUE(blurRecord->emptyRegion);
    const DWM_BLURBEHIND deleted { DWM_BB_BLURREGION, FALSE, empty, FALSE };
    EXPECT_EQ(DwmEnableBlurBehindWindow(window, &deleted), E_INVALIDARG);

    const DWORD mica = DWMSBT_MAINWINDOW;
    EXPECT_EQ(DwmSetWindowAttribute(window, DWMWA_SYSTEMBACKDROP_TYPE, &mica, sizeof(mica)), S_OK);
    Win32Compat::Testing::SetSystemBackdropsAvailable(false);
    EXPECT_EQ(DwmSetWindowAttribute(window, DWMWA_SYSTEMBACKDROP_TYPE, &mica, sizeof(mica)), E_INVALIDARG);

    LRESULT result = 7;
    EXPECT_FALSE(DwmDefWindowProc(window, WM_NCHITTEST, 0, 0, &result));
    EXPECT_EQ(result, 0);
}

} // namespace
