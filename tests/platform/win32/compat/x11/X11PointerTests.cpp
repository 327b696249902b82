#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11KeyboardTestSupport.h"
#include "tests/platform/win32/compat/x11/X11PointerTestSupport.h"
#include "tests/platform/win32/compat/x11/X11TestClient.h"

#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11Pointer.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

// VK_LBUTTON, which the layer declares for none of its callers.
constexpr int X11PointerLeftButtonKey = 0x01;

struct X11PointerMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

std::vector<X11PointerMessage> x11PointerMessages;

bool X11PointerIsRecorded(UINT message)
{
    return (message >= WM_MOUSEMOVE && message <= WM_MOUSEHWHEEL) || message == WM_MOUSELEAVE
        || (message >= WM_POINTERUPDATE && message <= WM_POINTERUP) || message == WM_KEYDOWN || message == WM_KEYUP;
}

LRESULT X11PointerTestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (X11PointerIsRecorded(message))
        x11PointerMessages.push_back({ message, wParam, lParam });
    return DefWindowProcW(window, message, wParam, lParam);
}

struct X11PointerHookEvent {
    WPARAM message = 0;
    POINT point {};
    DWORD mouseData = 0;
};
std::vector<X11PointerHookEvent> x11PointerHookEvents;

LRESULT X11PointerTestHook(int code, WPARAM message, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const auto* record = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        x11PointerHookEvents.push_back({ message, record->pt, record->mouseData });
    }
    return CallNextHookEx(nullptr, code, message, lParam);
}

// A mouse hook that takes its time over every press.
LRESULT X11PointerSlowHook(int code, WPARAM message, LPARAM lParam)
{
    if (code == HC_ACTION && message == WM_LBUTTONDOWN)
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return CallNextHookEx(nullptr, code, message, lParam);
}

short X11PointerX(LPARAM lParam)
{
    return static_cast<short>(lParam & 0xFFFF);
}

short X11PointerY(LPARAM lParam)
{
    return static_cast<short>((lParam >> 16) & 0xFFFF);
}

class X11PointerTest : public X11BridgeTest {
protected:
    static constexpr RECT WindowRect { 200, 150, 600, 450 };

    static void SetUpTestSuite()
    {
        X11BridgeTest::SetUpTestSuite();
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &X11PointerTestProcedure;
        windowClass.lpszClassName = u"X11PointerTest";
        RegisterClassW(&windowClass);
        windowClass.style = CS_DBLCLKS;
        windowClass.lpszClassName = u"X11PointerTestDoubleClicks";
        RegisterClassW(&windowClass);
    }

    void SetUp() override { ASSERT_TRUE(m_client.Connected()); }

    void TearDown() override
    {
        if (m_hook != nullptr)
            UnhookWindowsHookEx(m_hook);
        for (HWND window : m_windows) {
            if (IsWindow(window))
                DestroyWindow(window);
        }
        // The next test starts with the pointer over no window of ours.
        m_client.FakeMotion(1900, 1060);
        PumpUntil([] { return false; }, std::chrono::milliseconds(50));
        x11PointerMessages.clear();
        x11PointerHookEvents.clear();
    }

    // A shown popup (no frame: its client area is the window) of ours as an X window.
    HWND Show(const char16_t* className = u"X11PointerTest", RECT rect = WindowRect)
    {
        HWND window = CreateWindowExW(0, className, u"", WS_POPUP, rect.left, rect.top, rect.right - rect.left,
            rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
        m_windows.push_back(window);
        ShowWindow(window, SW_SHOWNORMAL);
        EXPECT_NE(X11TestClient::XWindowOf(window), static_cast<xcb_window_t>(XCB_NONE));
        m_client.Sync();
        return window;
    }

    void InstallHook()
    {
        m_hook = SetWindowsHookExW(WH_MOUSE_LL, &X11PointerTestHook, GetModuleHandleW(nullptr), 0);
        ASSERT_NE(m_hook, nullptr);
        // The raw events are selected before the input the test makes.
        m_client.Sync();
    }

    static bool Received(UINT message)
    {
        return std::any_of(x11PointerMessages.begin(), x11PointerMessages.end(),
            [&](const X11PointerMessage& entry) { return entry.message == message; });
    }

    static const X11PointerMessage* Last(UINT message)
    {
        const auto found = std::find_if(x11PointerMessages.rbegin(), x11PointerMessages.rend(),
            [&](const X11PointerMessage& entry) { return entry.message == message; });
        return found == x11PointerMessages.rend() ? nullptr : &*found;
    }

    static bool HookSaw(WPARAM message, POINT point)
    {
        return std::any_of(x11PointerHookEvents.begin(), x11PointerHookEvents.end(), [&](const X11PointerHookEvent& e) {
            return e.message == message && e.point.x == point.x && e.point.y == point.y;
        });
    }

    X11TestClient m_client;
    std::vector<HWND> m_windows;
    HHOOK m_hook = nullptr;
};

TEST_F(X11PointerTest, MotionReachesTheWindowAtItsClientPoint)
{
    Show();
    m_client.FakeMotion(250, 180);
    // Showing the window may first bring a move at the pointer's last known
    // place, when the previous test's move away has not arrived yet on a
    // loaded machine; the motion made here must still arrive at its point.
    ASSERT_TRUE(PumpUntil([] {
        const X11PointerMessage* move = Last(WM_MOUSEMOVE);
        return move != nullptr && X11PointerX(move->lParam) == 50 && X11PointerY(move->lParam) == 30;
    }));
    POINT cursor {};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 250);
    EXPECT_EQ(cursor.y, 180);
}

TEST_F(X11PointerTest, WindowShownUnderTheRestingPointerGetsAMove)
{
    // The first window goes while the pointer rests on it, and the next one
    // appears at the same place: the pointer enters it without moving.
    HWND first = Show();
    m_client.FakeMotion(300, 300);
    ASSERT_TRUE(PumpUntil([] { return Received(WM_MOUSEMOVE); }));
    DestroyWindow(first);
    m_client.Sync();
    x11PointerMessages.clear();
    Show();
    ASSERT_TRUE(PumpUntil([] { return Received(WM_MOUSEMOVE); }));
    EXPECT_EQ(X11PointerX(Last(WM_MOUSEMOVE)->lParam), 100);
    EXPECT_EQ(X11PointerY(Last(WM_MOUSEMOVE)->lParam), 150);
}

TEST_F(X11PointerTest, ButtonsAndWheelsBecomeTheirMessages)
{
    struct Case {
        std::uint8_t button;
        UINT down;
        UINT up;
        // The high word of wParam: the X button, or the wheel delta.
        short highWord;
    };
    const Case cases[] = {
        { 1, WM_LBUTTONDOWN, WM_LBUTTONUP, 0 },
        { 2, WM_MBUTTONDOWN, WM_MBUTTONUP, 0 },
        { 3, WM_RBUTTONDOWN, WM_RBUTTONUP, 0 },
        { 8, WM_XBUTTONDOWN, WM_XBUTTONUP, static_cast<short>(XBUTTON1) },
        { 9, WM_XBUTTONDOWN, WM_XBUTTONUP, static_cast<short>(XBUTTON2) },
        { 4, WM_MOUSEWHEEL, 0, 120 },
        { 5, WM_MOUSEWHEEL, 0, -120 },
        { 6, WM_MOUSEHWHEEL, 0, -120 },
        { 7, WM_MOUSEHWHEEL, 0, 120 },
    };
    Show();
    m_client.FakeMotion(300, 200);
    ASSERT_TRUE(PumpUntil([] { return Received(WM_MOUSEMOVE); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << int(c.button));
        x11PointerMessages.clear();
        m_client.FakeButton(c.button, true);
        m_client.FakeButton(c.button, false);
        const UINT last = c.up != 0 ? c.up : c.down;
        ASSERT_TRUE(PumpUntil([&] { return Received(last); }));
        const X11PointerMessage* down = Last(c.down);
        ASSERT_NE(down, nullptr);
        EXPECT_EQ(static_cast<short>((down->wParam >> 16) & 0xFFFF), c.highWord);
        // Wheels carry the screen point, buttons the client point.
        const bool wheel = c.up == 0;
        EXPECT_EQ(X11PointerX(down->lParam), wheel ? 300 : 100);
        EXPECT_EQ(X11PointerY(down->lParam), wheel ? 200 : 50);
        EXPECT_EQ(std::count_if(x11PointerMessages.begin(), x11PointerMessages.end(),
                      [&](const X11PointerMessage& entry) { return entry.message == c.down; }),
            1);
    }
}

TEST_F(X11PointerTest, QuickSecondClickIsADoubleClickOnlyWhereTheClassAsksForIt)
{
    struct Case {
        const char16_t* className;
        UINT second;
    };
    const Case cases[] = {
        { u"X11PointerTestDoubleClicks", WM_LBUTTONDBLCLK },
        { u"X11PointerTest", WM_LBUTTONDOWN },
    };
    for (const Case& c : cases) {
        HWND window = Show(c.className);
        x11PointerMessages.clear();
        m_client.FakeClick(260, 170);
        m_client.FakeClick(260, 170);
        ASSERT_TRUE(PumpUntil([] {
            return std::count_if(x11PointerMessages.begin(), x11PointerMessages.end(),
                       [](const X11PointerMessage& entry) { return entry.message == WM_LBUTTONUP; })
                == 2;
        }));
        std::vector<UINT> presses;
        for (const X11PointerMessage& entry : x11PointerMessages) {
            if (entry.message == WM_LBUTTONDOWN || entry.message == WM_LBUTTONDBLCLK)
                presses.push_back(entry.message);
        }
        EXPECT_EQ(presses, (std::vector<UINT> { WM_LBUTTONDOWN, c.second }));
        DestroyWindow(window);
        // The next window's first click starts anew.
        m_client.FakeMotion(1900, 1060);
        PumpUntil([] { return false; }, std::chrono::milliseconds(600));
    }
}

TEST_F(X11PointerTest, LeavingTheWindowEndsLeaveTracking)
{
    HWND window = Show();
    m_client.FakeMotion(400, 300);
    ASSERT_TRUE(PumpUntil([] { return Received(WM_MOUSEMOVE); }));
    TRACKMOUSEEVENT track { sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0 };
    ASSERT_TRUE(TrackMouseEvent(&track));
    ASSERT_FALSE(Received(WM_MOUSELEAVE));
    m_client.FakeMotion(1000, 800);
    EXPECT_TRUE(PumpUntil([] { return Received(WM_MOUSELEAVE); }));
}

TEST_F(X11PointerTest, HooksSeeThePointerOverOtherWindowsOnceAndOursOnce)
{
    Show();
    InstallHook();
    const xcb_window_t other = m_client.CreateWindow(800, 500, 300, 200, 0);
    ASSERT_NE(other, static_cast<xcb_window_t>(XCB_NONE));

    // Over another client's window and over the bare desktop: only the hooks see it.
    // The server tells no position with a raw event: the bridge asks for it,
    // so the test lets each step be seen before the pointer moves on.
    m_client.FakeMotion(900, 600);
    EXPECT_TRUE(PumpUntil([] { return HookSaw(WM_MOUSEMOVE, POINT { 900, 600 }); }));
    m_client.FakeButton(1, true);
    m_client.FakeButton(1, false);
    EXPECT_TRUE(PumpUntil([] { return HookSaw(WM_LBUTTONUP, POINT { 900, 600 }); }));
    EXPECT_TRUE(HookSaw(WM_LBUTTONDOWN, POINT { 900, 600 }));
    m_client.FakeMotion(1500, 900);
    EXPECT_TRUE(PumpUntil([] { return HookSaw(WM_MOUSEMOVE, POINT { 1500, 900 }); }));
    EXPECT_FALSE(Received(WM_LBUTTONDOWN));

    // Over our window the hooks see each event once, and the window gets it.
    x11PointerHookEvents.clear();
    m_client.FakeMotion(300, 300);
    ASSERT_TRUE(PumpUntil([] { return Received(WM_MOUSEMOVE); }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(std::count_if(x11PointerHookEvents.begin(), x11PointerHookEvents.end(),
                  [](const X11PointerHookEvent& e) { return e.message == WM_MOUSEMOVE; }),
        1);
}

// Keys and buttons reach the window in the order the user made them, even
// while a low-level mouse hook (another thread's) holds the buttons up: a
// key let go right after a button is no key held at that button.
TEST_F(X11PointerTest, KeysKeepTheirPlaceAmongButtonsWhileAHookHoldsTheButtonsUp)
{
    HWND window = Show();
    ASSERT_TRUE(SetForegroundWindow(window));
    ASSERT_TRUE(PumpUntil([&] {
        return GetForegroundWindow() == window && m_client.InputFocus() == X11TestClient::XWindowOf(window);
    }));
    std::atomic<bool> hooked { false };
    std::atomic<bool> done { false };
    std::thread hookThread([&] {
        HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, &X11PointerSlowHook, GetModuleHandleW(nullptr), 0);
        hooked = hook != nullptr;
        MSG message {};
        while (!done) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        UnhookWindowsHookEx(hook);
    });
    ASSERT_TRUE(PumpUntil([&] { return hooked.load(); }));
    m_client.FakeMotion(300, 300);
    ASSERT_TRUE(PumpUntil([] { return Received(WM_MOUSEMOVE); }));

    x11PointerMessages.clear();
    m_client.FakeButton(1, true);
    m_client.FakeKey(X11Keycode::Escape, true);
    m_client.FakeKey(X11Keycode::Escape, false);
    m_client.FakeButton(1, false);
    const bool all = PumpUntil([] { return Received(WM_KEYUP) && Received(WM_LBUTTONUP); });
    done = true;
    hookThread.join();
    ASSERT_TRUE(all);
    std::vector<UINT> order;
    for (const X11PointerMessage& entry : x11PointerMessages) {
        if (entry.message == WM_LBUTTONDOWN || entry.message == WM_LBUTTONUP || entry.message == WM_KEYDOWN
            || entry.message == WM_KEYUP)
            order.push_back(entry.message);
    }
    EXPECT_EQ(order, (std::vector<UINT> { WM_LBUTTONDOWN, WM_KEYDOWN, WM_KEYUP, WM_LBUTTONUP }));
}

// The server reports raw buttons as the device numbers them; a left-handed
// mapping must reach the hooks as it reaches windows, and a change of the
// mapping is followed.
TEST_F(X11PointerTest, HooksSeeRawButtonsThroughThePointerMapping)
{
    xcb_connection_t* connection = m_client.Connection();
    std::unique_ptr<xcb_get_pointer_mapping_reply_t, decltype(&std::free)> current(
        xcb_get_pointer_mapping_reply(connection, xcb_get_pointer_mapping(connection), nullptr), &std::free);
    ASSERT_NE(current, nullptr);
    const std::uint8_t* map = xcb_get_pointer_mapping_map(current.get());
    const std::vector<std::uint8_t> original(map, map + xcb_get_pointer_mapping_map_length(current.get()));
    ASSERT_GE(original.size(), 3u);
    const auto setMapping = [connection](const std::vector<std::uint8_t>& mapping) {
        std::unique_ptr<xcb_set_pointer_mapping_reply_t, decltype(&std::free)> reply(
            xcb_set_pointer_mapping_reply(connection,
                xcb_set_pointer_mapping(connection, static_cast<std::uint8_t>(mapping.size()), mapping.data()),
                nullptr),
            &std::free);
        return reply != nullptr && reply->status == XCB_MAPPING_STATUS_SUCCESS;
    };
    struct MappingRestore {
        std::function<void()> restore;
        ~MappingRestore() { restore(); }
    } restoreMapping { [&] { setMapping(original); } };

    InstallHook();
    m_client.FakeMotion(900, 600);
    ASSERT_TRUE(PumpUntil([] { return HookSaw(WM_MOUSEMOVE, POINT { 900, 600 }); }));

    struct Case {
        const char* name;
        bool leftHanded;
        WPARAM down;
        WPARAM up;
    };
    const Case cases[] = {
        { "left-handed", true, WM_RBUTTONDOWN, WM_RBUTTONUP },
        { "back to right-handed", false, WM_LBUTTONDOWN, WM_LBUTTONUP },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> mapping = original;
        if (c.leftHanded)
            std::swap(mapping[0], mapping[2]);
        ASSERT_TRUE(setMapping(mapping));
        x11PointerHookEvents.clear();
        m_client.FakeButton(1, true);
        m_client.FakeButton(1, false);
        const WPARAM up = c.up;
        EXPECT_TRUE(PumpUntil([up] { return HookSaw(up, POINT { 900, 600 }); }));
        EXPECT_TRUE(HookSaw(c.down, POINT { 900, 600 }));
        EXPECT_EQ(std::count_if(x11PointerHookEvents.begin(), x11PointerHookEvents.end(),
                      [](const X11PointerHookEvent& e) { return e.message != WM_MOUSEMOVE; }),
            2);
    }
}

TEST_F(X11PointerTest, DragOutOfOurWindowStaysWithItAndHooksSeeItOnce)
{
    HWND window = Show();
    InstallHook();
    m_client.FakeMotion(300, 300);
    ASSERT_TRUE(PumpUntil([] { return Received(WM_MOUSEMOVE); }));
    TRACKMOUSEEVENT track { sizeof(TRACKMOUSEEVENT), TME_LEAVE, window, 0 };
    ASSERT_TRUE(TrackMouseEvent(&track));

    // While the button is down the server keeps sending our window the
    // pointer's events; the raw ones must not reach the hooks a second time.
    m_client.FakeButton(1, true);
    m_client.FakeMotion(1500, 900);
    ASSERT_TRUE(PumpUntil([] { return HookSaw(WM_MOUSEMOVE, POINT { 1500, 900 }); }));
    m_client.FakeButton(1, false);
    ASSERT_TRUE(PumpUntil([] { return HookSaw(WM_LBUTTONUP, POINT { 1500, 900 }); }));
    EXPECT_TRUE(PumpUntil([] { return Received(WM_MOUSELEAVE); }));
    EXPECT_EQ(std::count_if(x11PointerHookEvents.begin(), x11PointerHookEvents.end(),
                  [](const X11PointerHookEvent& e) { return e.message == WM_MOUSEMOVE && e.point.x == 1500; }),
        1);
    EXPECT_EQ(std::count_if(x11PointerHookEvents.begin(), x11PointerHookEvents.end(),
                  [](const X11PointerHookEvent& e) { return e.message == WM_LBUTTONUP; }),
        1);
    // Without SetCapture the release goes to the window under the pointer,
    // none of ours, as on Windows.
    EXPECT_FALSE(Received(WM_LBUTTONUP));
}

// Hiding the window a button was pressed on ends the pointer's grab (the
// program hides its windows for a capture): a release while it is away goes
// to whatever is under the pointer. Once the window is back and the server has
// the button up, the window holding the capture gets the release and the
// button is up; a button still held when the window is back stays down until
// it is let go, wherever that is.
TEST_F(X11PointerTest, AButtonLetGoWhileItsWindowIsHiddenIsUpOnceTheWindowIsBack)
{
    struct Case {
        const char* name;
        bool releasedWhileHidden;
        // Where the pointer is let go.
        POINT releaseAt;
    };
    const Case cases[] = {
        { "let go while hidden over the window's place", true, { 300, 300 } },
        { "let go while hidden elsewhere", true, { 1500, 900 } },
        { "let go over the window once it is back", false, { 300, 300 } },
        { "let go elsewhere once the window is back", false, { 1500, 900 } },
    };
    const auto ups = [] {
        return std::count_if(x11PointerMessages.begin(), x11PointerMessages.end(),
            [](const X11PointerMessage& entry) { return entry.message == WM_LBUTTONUP; });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = Show();
        const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
        m_client.FakeMotion(300, 300);
        ASSERT_TRUE(PumpUntil([] { return Received(WM_MOUSEMOVE); }));
        m_client.FakeButton(1, true);
        ASSERT_TRUE(PumpUntil([] { return Received(WM_LBUTTONDOWN); }));
        SetCapture(window);
        ShowWindow(window, SW_HIDE);
        ASSERT_TRUE(PumpUntil([&] { return !m_client.Inspect(xWindow).viewable; }));
        m_client.FakeMotion(c.releaseAt.x, c.releaseAt.y);
        if (c.releasedWhileHidden)
            m_client.FakeButton(1, false);
        m_client.Sync();
        ShowWindow(window, SW_SHOWNOACTIVATE);
        ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(xWindow).viewable; }));
        if (!c.releasedWhileHidden) {
            // The drag goes on.
            PumpUntil([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_EQ(ups(), 0);
            EXPECT_NE(GetKeyState(X11PointerLeftButtonKey) & 0x8000, 0);
            m_client.FakeButton(1, false);
            // Elsewhere the release reaches no window of ours: the pointer coming back tells.
            m_client.FakeMotion(310, 310);
        }
        EXPECT_TRUE(PumpUntil([&] { return ups() > 0; })) << "the release was lost";
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(ups(), 1);
        // A release the window never saw ends where the window last saw the pointer: a stroke must not
        // reach to wherever the pointer went meanwhile.
        const auto up = std::find_if(x11PointerMessages.begin(), x11PointerMessages.end(),
            [](const X11PointerMessage& entry) { return entry.message == WM_LBUTTONUP; });
        if (up != x11PointerMessages.end()) {
            EXPECT_EQ(X11PointerX(up->lParam), 300 - WindowRect.left);
            EXPECT_EQ(X11PointerY(up->lParam), 300 - WindowRect.top);
        }
        EXPECT_EQ(GetKeyState(X11PointerLeftButtonKey) & 0x8000, 0);
        EXPECT_EQ(GetAsyncKeyState(X11PointerLeftButtonKey) & 0x8000, 0);
        ReleaseCapture();
        DestroyWindow(window);
        m_client.FakeMotion(1900, 1060);
        PumpUntil([] { return false; }, std::chrono::milliseconds(50));
        x11PointerMessages.clear();
    }
}

TEST_F(X11PointerTest, RawEventsAreSelectedOnlyWhileAMouseHookIsInstalled)
{
    InstallHook();
    m_client.FakeMotion(1200, 700);
    ASSERT_TRUE(PumpUntil([] { return HookSaw(WM_MOUSEMOVE, POINT { 1200, 700 }); }));
    UnhookWindowsHookEx(m_hook);
    m_hook = nullptr;
    m_client.Sync();

    // Selected or not, the layer's own connection tells: ask the server for
    // this client's selection on the root.
    auto* desktop = Win32Compat::Internal::X11Desktop::Instance();
    xcb_connection_t* connection = desktop->Connection();
    std::unique_ptr<xcb_input_xi_get_selected_events_reply_t, decltype(&std::free)> reply(
        xcb_input_xi_get_selected_events_reply(
            connection, xcb_input_xi_get_selected_events(connection, desktop->Root()), nullptr),
        &std::free);
    ASSERT_NE(reply, nullptr);
    std::uint32_t rawBits = 0;
    for (auto masks = xcb_input_xi_get_selected_events_masks_iterator(reply.get()); masks.rem > 0;
         xcb_input_event_mask_next(&masks)) {
        if (masks.data->mask_len > 0)
            rawBits |= *xcb_input_event_mask_mask(masks.data) & XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    }
    EXPECT_EQ(rawBits, 0u);
}

TEST_F(X11PointerTest, GetCursorPosFollowsThePointerAnywhere)
{
    struct Case {
        int x;
        int y;
    };
    for (const Case c : { Case { 321, 654 }, Case { 0, 0 }, Case { 1919, 1079 } }) {
        m_client.FakeMotion(c.x, c.y);
        POINT cursor {};
        ASSERT_TRUE(GetCursorPos(&cursor));
        EXPECT_EQ(cursor.x, c.x);
        EXPECT_EQ(cursor.y, c.y);
    }
}

TEST_F(X11PointerTest, SendInputMovesTheDesktopsPointerAndClicksWhereItWent)
{
    Show();
    // Absolute coordinates of the primary monitor, 0..65535.
    const auto absolute = [](int x, int y) {
        INPUT input {};
        input.type = INPUT_MOUSE;
        input.mi.dx = static_cast<LONG>((x * 65536 + 65535) / 1920);
        input.mi.dy = static_cast<LONG>((y * 65536 + 65535) / 1080);
        input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        return input;
    };
    // Two moves in a row: the server's report of the first must not pull
    // the cursor back once the second is made.
    INPUT moves[] = { absolute(230, 170), absolute(260, 195) };
    ASSERT_EQ(SendInput(2, moves, sizeof(INPUT)), 2u);
    POINT cursor {};
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 260);
    EXPECT_EQ(cursor.y, 195);
    xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(
        m_client.Connection(), xcb_query_pointer(m_client.Connection(), m_client.Root()), nullptr);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->root_x, 260);
    EXPECT_EQ(pointer->root_y, 195);
    std::free(pointer);

    INPUT click[2] {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, click, sizeof(INPUT)), 2u);
    ASSERT_TRUE(PumpUntil([] { return Received(WM_LBUTTONUP); }));
    m_client.Sync();
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    const X11PointerMessage* down = Last(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(X11PointerX(down->lParam), 60);
    EXPECT_EQ(X11PointerY(down->lParam), 45);
    const X11PointerMessage* move = Last(WM_MOUSEMOVE);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(X11PointerX(move->lParam), 60);
    EXPECT_EQ(X11PointerY(move->lParam), 45);
    ASSERT_TRUE(GetCursorPos(&cursor));
    EXPECT_EQ(cursor.x, 260);
    EXPECT_EQ(cursor.y, 195);
}

TEST_F(X11PointerTest, TouchOnOurWindowBecomesPointerFramesTheWindowReadsBack)
{
    // Xvfb has no touch device: the events are built as the server would
    // send them and handed to the area as its event thread does.
    HWND window = Show();
    auto* desktop = Win32Compat::Internal::X11Desktop::Instance();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(desktop->Connection(), &xcb_input_id);
    ASSERT_TRUE(extension != nullptr && extension->present != 0);
    X11DeviceEventFields fields;
    fields.extension = extension->major_opcode;
    fields.window = X11TestClient::XWindowOf(window);
    fields.detail = 4242;
    fields.sourceId = 77;

    struct Step {
        std::uint16_t type;
        POINT at;
        UINT message;
    };
    const Step steps[] = {
        { XCB_INPUT_TOUCH_BEGIN, { 300, 200 }, WM_POINTERDOWN },
        { XCB_INPUT_TOUCH_UPDATE, { 320, 260 }, WM_POINTERUPDATE },
        // A touch stays with the window it began on, also outside it.
        { XCB_INPUT_TOUCH_UPDATE, { 900, 900 }, WM_POINTERUPDATE },
        { XCB_INPUT_TOUCH_END, { 900, 900 }, WM_POINTERUP },
    };
    for (const Step& step : steps) {
        x11PointerMessages.clear();
        fields.type = step.type;
        fields.root = step.at;
        ASSERT_TRUE(desktop->Pointer().HandleEvent(BuildX11DeviceEvent(fields).Get()));
        ASSERT_TRUE(PumpUntil([&] { return Received(step.message); }));
        const X11PointerMessage* message = Last(step.message);
        EXPECT_EQ(X11PointerX(message->lParam), step.at.x);
        EXPECT_EQ(X11PointerY(message->lParam), step.at.y);
        POINTER_TOUCH_INFO touch {};
        ASSERT_TRUE(GetPointerTouchInfo(GET_POINTERID_WPARAM(message->wParam), &touch));
        EXPECT_EQ(touch.pointerInfo.pointerType, PT_TOUCH);
        EXPECT_EQ(touch.pointerInfo.hwndTarget, window);
        EXPECT_EQ(touch.pointerInfo.ptPixelLocation.x, step.at.x);
        EXPECT_NE(touch.pointerInfo.pointerFlags & POINTER_FLAG_PRIMARY, 0u);
    }

    // Events on a window that is not ours are left to the other areas.
    fields.type = XCB_INPUT_TOUCH_BEGIN;
    fields.window = m_client.Root();
    EXPECT_FALSE(desktop->Pointer().HandleEvent(BuildX11DeviceEvent(fields).Get()));
}

} // namespace
} // namespace Tovalin::Testing
