#include "tests/platform/win32/compat/x11/X11ForeignWindowsTestSupport.h"
#include "tests/platform/win32/compat/x11/X11KeyboardTestSupport.h"

#include "tovalin/platform/win32/compat/WinUserHotKeys.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11ForeignWindowText.h"
#include "tovalin/platform/win32/compat/x11/X11ForeignWindows.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <unistd.h>
#include <vector>

namespace Tovalin::Testing {
namespace {

namespace Internal = Win32Compat::Internal;

class X11ForeignWindowsTest : public X11BridgeTest {
protected:
    static void SetUpTestSuite()
    {
        X11BridgeTest::SetUpTestSuite();
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = u"X11ForeignWindowsTest";
        RegisterClassW(&windowClass);
    }

    void SetUp() override { m_client = std::make_unique<X11ForeignClient>(); }

    void TearDown() override
    {
        for (HWND window : m_own)
            DestroyWindow(window);
        // The client's windows go with it; the layer must drop them before
        // the next test counts windows.
        m_client.reset();
        EXPECT_TRUE(PumpUntil([&] {
            return std::none_of(m_created.begin(), m_created.end(),
                [](xcb_window_t window) { return LayerWindowOf(window) != nullptr; });
        }));
    }

    X11ForeignClient& Client() { return *m_client; }

    xcb_window_t Create(const X11ForeignClient::WindowTraits& traits)
    {
        const xcb_window_t window = m_client->CreateWindow(traits);
        m_created.push_back(window);
        return window;
    }

    // A shown window of this process, with its X window.
    std::pair<HWND, xcb_window_t> ShowOwn(RECT rect)
    {
        const HWND window = CreateWindowExW(0, u"X11ForeignWindowsTest", u"Own", WS_OVERLAPPEDWINDOW, rect.left,
            rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
        m_own.push_back(window);
        ShowWindow(window, SW_SHOWNORMAL);
        m_client->Sync();
        return { window, X11TestClient::XWindowOf(window) };
    }

    static HWND LayerWindowOf(xcb_window_t window)
    {
        return Internal::X11Desktop::Instance()->ForeignWindows().WindowOf(window);
    }

    // Waits until every window has a layer window; those, in the same order.
    std::vector<HWND> AwaitLayerWindows(const std::vector<xcb_window_t>& windows)
    {
        std::vector<HWND> found;
        EXPECT_TRUE(PumpUntil([&] {
            found.clear();
            for (xcb_window_t window : windows) {
                if (HWND layerWindow = LayerWindowOf(window))
                    found.push_back(layerWindow);
            }
            return found.size() == windows.size();
        }));
        return found;
    }

    // These windows as EnumWindows gives them, top first.
    static std::vector<HWND> EnumeratedAmong(const std::vector<HWND>& windows)
    {
        struct Walk {
            const std::vector<HWND>* among;
            std::vector<HWND> found;
        } walk { &windows, {} };
        EnumWindows(
            [](HWND window, LPARAM lParam) {
                auto* state = reinterpret_cast<Walk*>(lParam);
                if (std::find(state->among->begin(), state->among->end(), window) != state->among->end())
                    state->found.push_back(window);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&walk));
        return walk.found;
    }

    static std::u16string TitleOf(HWND window)
    {
        char16_t text[512] {};
        const int length = GetWindowTextW(window, text, 512);
        return std::u16string(text, static_cast<std::size_t>(std::max(length, 0)));
    }

    static std::u16string ClassOf(HWND window)
    {
        char16_t name[64] {};
        const int length = GetClassNameW(window, name, 64);
        return std::u16string(name, static_cast<std::size_t>(std::max(length, 0)));
    }

    static DWORD ProcessOf(HWND window)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        return process;
    }

private:
    std::unique_ptr<X11ForeignClient> m_client;
    std::vector<xcb_window_t> m_created;
    std::vector<HWND> m_own;
};

TEST_F(X11ForeignWindowsTest, ListsOtherClientsWindowsInTheWindowManagersStackingWithTheirState)
{
    struct Case {
        X11ForeignClient::WindowTraits traits;
        std::u16string title;
        std::u16string className;
        RECT rect;
    };
    const std::vector<Case> cases {
        { { 10, 20, 300, 200, "Editor — notes.txt", "Gedit", 4242 }, u"Editor — notes.txt", u"Gedit",
            { 10, 20, 310, 220 } },
        { { 400, 50, 120, 80, "Terminal", "XTerm", 4343 }, u"Terminal", u"XTerm", { 400, 50, 520, 130 } },
        { { 700, 300, 640, 480, "Browser", "Firefox", 4444 }, u"Browser", u"Firefox", { 700, 300, 1340, 780 } },
    };
    std::vector<xcb_window_t> windows;
    for (const Case& entry : cases)
        windows.push_back(Create(entry.traits));
    Client().SetStacking(windows);
    const std::vector<HWND> layer = AwaitLayerWindows(windows);
    ASSERT_EQ(layer.size(), cases.size());

    EXPECT_TRUE(PumpUntil([&] { return EnumeratedAmong(layer) == std::vector<HWND> { layer[2], layer[1], layer[0] }; }));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        const HWND window = layer[index];
        EXPECT_EQ(TitleOf(window), cases[index].title);
        EXPECT_EQ(GetWindowTextLengthW(window), static_cast<int>(cases[index].title.size()));
        EXPECT_EQ(ClassOf(window), cases[index].className);
        EXPECT_EQ(ProcessOf(window), *cases[index].traits.pid);
        EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId());
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_FALSE(IsIconic(window));
        RECT rect {};
        ASSERT_TRUE(GetWindowRect(window, &rect));
        EXPECT_EQ(rect.left, cases[index].rect.left);
        EXPECT_EQ(rect.top, cases[index].rect.top);
        EXPECT_EQ(rect.right, cases[index].rect.right);
        EXPECT_EQ(rect.bottom, cases[index].rect.bottom);
        // No thread of this process runs it: nothing can be sent to it or destroy it.
        EXPECT_EQ(SendMessageW(window, WM_NULL, 0, 0), 0);
        EXPECT_FALSE(PostMessageW(window, WM_NULL, 0, 0));
        EXPECT_FALSE(DestroyWindow(window));
    }
    EXPECT_EQ(WindowFromPoint(POINT { 450, 60 }), layer[1]);
    EXPECT_EQ(GetWindow(layer[2], GW_HWNDNEXT), layer[1]);

    // The window manager restacks: the newest order wins.
    Client().SetStacking({ windows[1], windows[2], windows[0] });
    EXPECT_TRUE(PumpUntil([&] { return EnumeratedAmong(layer) == std::vector<HWND> { layer[0], layer[2], layer[1] }; }));
}

TEST_F(X11ForeignWindowsTest, AFloodOfLongClientListsIsReadOnceAFrameAndHoldsUpNoHotKey)
{
    using namespace std::chrono_literals;
    X11KeyboardClient keyboard(Server());
    constexpr int hotKeyId = 32;
    ASSERT_TRUE(RegisterHotKey(nullptr, hotKeyId, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'K'));

    // Another client writes client lists of 200,000 windows that do not
    // exist, each a little different, as fast as it can.
    constexpr std::size_t listed = 200000;
    std::atomic<bool> stop = false;
    std::atomic<int> written = 0;
    const xcb_atom_t stacking = Client().Atom("_NET_CLIENT_LIST_STACKING");
    const xcb_window_t root = Client().Root();
    std::thread flood([&] {
        xcb_connection_t* writer = Server().Connect();
        std::vector<xcb_window_t> windows(listed);
        for (int round = 0; !stop.load() && round < 2000; ++round) {
            for (std::size_t index = 0; index < listed; ++index)
                windows[index] = static_cast<xcb_window_t>(0x0E000000u + (index + static_cast<std::size_t>(round)) % listed);
            xcb_change_property(writer, XCB_PROP_MODE_REPLACE, root, stacking, XCB_ATOM_WINDOW, 32,
                static_cast<uint32_t>(listed), windows.data());
            // Kept a few writes ahead of the server, not megabytes.
            if (round % 4 == 3)
                std::free(xcb_get_input_focus_reply(writer, xcb_get_input_focus(writer), nullptr));
            ++written;
        }
        xcb_delete_property(writer, root, stacking);
        std::free(xcb_get_input_focus_reply(writer, xcb_get_input_focus(writer), nullptr));
        xcb_disconnect(writer);
    });
    const auto stopFlood = [&] {
        stop = true;
        flood.join();
    };
    if (!PumpUntil([&] { return written.load() >= 40; }, 60s)) {
        stopFlood();
        FAIL() << "the flood did not start";
    }

    // A hot key pressed during the flood is answered at once.
    const auto pressed = std::chrono::steady_clock::now();
    keyboard.Chord({ X11Keycode::ControlLeft, X11Keycode::AltLeft }, X11Keycode::KeyK);
    std::optional<std::chrono::steady_clock::time_point> answered;
    while (!answered && std::chrono::steady_clock::now() < pressed + 10s) {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_HOTKEY && message.hwnd == nullptr && message.wParam == hotKeyId)
                answered = std::chrono::steady_clock::now();
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(1ms);
    }
    const bool flooding = !stop.load() && written.load() < 2000;
    stopFlood();
    UnregisterHotKey(nullptr, hotKeyId);
    ASSERT_TRUE(answered.has_value()) << "the hot key was not answered within 10 s";
    const auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(*answered - pressed);
    std::printf("hot key answered after %lld ms during a flood of %zu-window client lists\n",
        static_cast<long long>(latency.count()), listed);
    EXPECT_TRUE(flooding) << "the flood ended before the hot key was answered";
    // The aim is far below this; a loaded machine may take long for one frame.
    EXPECT_LT(latency, 1s);
}

TEST_F(X11ForeignWindowsTest, FollowsTitleStateFrameAndPlaceChanges)
{
    const xcb_window_t window = Create({ 100, 100, 200, 100, "Before", "Viewer", 5151 });
    Client().SetStacking({ window });
    const HWND layer = AwaitLayerWindows({ window }).front();

    Client().SetBytes(window, "_NET_WM_NAME", Client().Atom("UTF8_STRING"), "After ✓");
    EXPECT_TRUE(PumpUntil([&] { return TitleOf(layer) == u"After ✓"; }));

    Client().SetCardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM, { Client().Atom("_NET_WM_STATE_HIDDEN") });
    EXPECT_TRUE(PumpUntil([&] { return IsIconic(layer) != FALSE; }));
    Client().SetCardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM, {});
    EXPECT_TRUE(PumpUntil([&] { return IsIconic(layer) == FALSE; }));

    // left, right, top, bottom
    Client().SetCardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, { 4, 6, 30, 8 });
    const uint32_t place[] = { 300, 200 };
    xcb_configure_window(Client().Connection(), window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    Client().Sync();
    RECT rect {};
    EXPECT_TRUE(PumpUntil([&] {
        GetWindowRect(layer, &rect);
        return rect.left == 296 && rect.top == 170 && rect.right == 506 && rect.bottom == 308;
    })) << rect.left << "," << rect.top << "," << rect.right << "," << rect.bottom;
}

TEST_F(X11ForeignWindowsTest, DestroyedWindowVanishesWithADestroyEventForItsWatchers)
{
    const xcb_window_t kept = Create({ 0, 0, 50, 50, "Kept", "Kept", 6161 });
    const xcb_window_t doomed = Create({ 60, 0, 50, 50, "Doomed", "Doomed", 6262 });
    Client().SetStacking({ kept, doomed });
    const std::vector<HWND> layer = AwaitLayerWindows({ kept, doomed });

    // Watched as an activation target watches its window: by its process and thread.
    static HWND destroyedSeen = nullptr;
    destroyedSeen = nullptr;
    DWORD process = 0;
    const DWORD thread = GetWindowThreadProcessId(layer[1], &process);
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_DESTROY, EVENT_OBJECT_DESTROY, nullptr,
        [](HWINEVENTHOOK, DWORD, HWND window, LONG objectId, LONG childId, DWORD, DWORD) {
            if (objectId == OBJID_WINDOW && childId == CHILDID_SELF)
                destroyedSeen = window;
        },
        process, thread, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);

    Client().Destroy(doomed);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(layer[1]) && destroyedSeen == layer[1]; }));
    EXPECT_EQ(EnumeratedAmong(layer), std::vector<HWND> { layer[0] });
    UnhookWinEvent(hook);

    // Gone from the window manager's list while it still exists: gone here too.
    Client().SetStacking({});
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(layer[0]); }));
}

TEST_F(X11ForeignWindowsTest, ActiveWindowOfTheWindowManagerIsTheForeground)
{
    const xcb_window_t first = Create({ 0, 0, 50, 50, "First", "First", 7171 });
    const xcb_window_t second = Create({ 60, 0, 50, 50, "Second", "Second", 7272 });
    Client().SetStacking({ first, second });
    const std::vector<HWND> layer = AwaitLayerWindows({ first, second });

    static std::vector<HWND> foregroundEvents;
    foregroundEvents.clear();
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
        [](HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) { foregroundEvents.push_back(window); }, 0, 0,
        WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);

    Client().SetActive(second);
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == layer[1] && !foregroundEvents.empty(); }));
    Client().SetActive(first);
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == layer[0] && foregroundEvents.size() == 2; }));
    EXPECT_EQ(foregroundEvents, (std::vector<HWND> { layer[1], layer[0] }));

    // No active window: the other client's window no longer holds the foreground.
    Client().SetActive(XCB_NONE);
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == nullptr; }));
    UnhookWinEvent(hook);
}

TEST_F(X11ForeignWindowsTest, SetForegroundWindowAsksTheWindowManagerOnlyByTheForegroundRules)
{
    const xcb_window_t window = Create({ 0, 0, 50, 50, "Target", "Target", 8181 });
    const xcb_window_t holder = Create({ 60, 0, 50, 50, "Holder", "Holder", 8282 });
    Client().SetStacking({ window, holder });
    const std::vector<HWND> layer = AwaitLayerWindows({ window, holder });

    // Another client holds the foreground: the layer refuses, and asks nothing.
    Client().SetActive(holder);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == layer[1]; }));
    Client().Drain();
    EXPECT_FALSE(SetForegroundWindow(layer[0]));
    EXPECT_FALSE(Client().WaitForActivationRequest(std::chrono::milliseconds(200)).has_value());

    // Nobody holds it: the request goes to the window manager for the user.
    Client().SetActive(XCB_NONE);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == nullptr; }));
    Client().Drain();
    EXPECT_TRUE(SetForegroundWindow(layer[0]));
    const std::optional<xcb_client_message_event_t> request = Client().WaitForActivationRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->window, window);
    EXPECT_EQ(request->format, 32);
    EXPECT_EQ(request->data.data32[0], 2u);
    EXPECT_EQ(GetForegroundWindow(), layer[0]);

}

TEST_F(X11ForeignWindowsTest, OwnWindowsKeepTheirOrderWhileOtherClientsWindowsFallInBetween)
{
    const auto [below, belowX] = ShowOwn({ 0, 0, 100, 100 });
    const auto [above, aboveX] = ShowOwn({ 0, 0, 100, 100 });
    ASSERT_NE(belowX, static_cast<xcb_window_t>(XCB_NONE));
    const xcb_window_t first = Create({ 0, 0, 50, 50, "First", "First", 1111 });
    const xcb_window_t second = Create({ 0, 0, 50, 50, "Second", "Second", 1212 });
    struct Case {
        std::vector<xcb_window_t> stacking;
        // Top first: 0 below, 1 above, 2 first, 3 second.
        std::vector<int> expected;
    };
    const std::vector<Case> cases {
        { { first, belowX, second, aboveX }, { 1, 3, 0, 2 } },
        { { belowX, aboveX, second, first }, { 2, 3, 1, 0 } },
        { { second, first, belowX, aboveX }, { 1, 0, 2, 3 } },
        // The desktop's order of this process's windows is not the layer's:
        // the layer keeps its own, and the others go above their neighbour below.
        { { aboveX, first, belowX, second }, { 2, 1, 3, 0 } },
    };
    const std::vector<HWND> foreign = AwaitLayerWindows({ first, second });
    const std::vector<HWND> all { below, above, foreign[0], foreign[1] };
    for (const Case& entry : cases) {
        Client().SetStacking(entry.stacking);
        std::vector<HWND> expected;
        for (int index : entry.expected)
            expected.push_back(all[static_cast<std::size_t>(index)]);
        EXPECT_TRUE(PumpUntil([&] { return EnumeratedAmong(all) == expected; }))
            << "case " << (&entry - cases.data());
    }
}

TEST_F(X11ForeignWindowsTest, OwnWindowsAreActivatedThroughTheWindowManager)
{
    const auto [first, firstX] = ShowOwn({ 0, 0, 100, 100 });
    const auto [second, secondX] = ShowOwn({ 200, 0, 300, 100 });
    ASSERT_NE(firstX, static_cast<xcb_window_t>(XCB_NONE));
    Client().SetStacking({ firstX, secondX });
    Client().SetActive(firstX);
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == first; }));

    // Active already: nothing to ask, and no echo of the window manager's own change.
    Client().Drain();
    EXPECT_TRUE(SetForegroundWindow(first));
    EXPECT_FALSE(Client().WaitForActivationRequest(std::chrono::milliseconds(200)).has_value());

    EXPECT_TRUE(SetForegroundWindow(second));
    const std::optional<xcb_client_message_event_t> request = Client().WaitForActivationRequest();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->window, secondX);
    EXPECT_EQ(request->data.data32[0], 1u);
    EXPECT_EQ(request->data.data32[2], firstX);

    // Once the active window is unknown, no request is held back as an echo.
    Client().SetActive(secondX);
    Client().DeleteActive();
    PumpUntil([] { return false; }, std::chrono::milliseconds(250));
    Client().Drain();
    EXPECT_TRUE(SetForegroundWindow(second));
    EXPECT_TRUE(Client().WaitForActivationRequest().has_value());
}

TEST_F(X11ForeignWindowsTest, WithoutAClientListMappedManagedRootChildrenAreListed)
{
    const xcb_window_t shown = Create({ 0, 0, 50, 50, "Shown", "Shown", 9191 });
    const xcb_window_t unmapped = Create({ 0, 0, 50, 50, "Unmapped", "Unmapped", 9292, false });
    const xcb_window_t popup = Create({ 0, 0, 50, 50, "Popup", "Popup", 9393, true, true });
    const HWND layer = AwaitLayerWindows({ shown }).front();
    EXPECT_EQ(TitleOf(layer), u"Shown");
    EXPECT_EQ(LayerWindowOf(unmapped), nullptr);
    EXPECT_EQ(LayerWindowOf(popup), nullptr);

    xcb_map_window(Client().Connection(), unmapped);
    Client().Sync();
    AwaitLayerWindows({ unmapped });
    xcb_unmap_window(Client().Connection(), shown);
    Client().Sync();
    EXPECT_TRUE(PumpUntil([&] { return LayerWindowOf(shown) == nullptr && !IsWindow(layer); }));
}

TEST_F(X11ForeignWindowsTest, WatchingAWindowKeepsTheEventsOtherAreasSelectedOnIt)
{
    // The layer's one connection serves every area: another area (the tray,
    // following a tray manager) may have selected events on the same window.
    xcb_connection_t* layer = Internal::X11Desktop::Instance()->Connection();
    const auto eventMaskOf = [&](xcb_window_t window) {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(layer, xcb_get_window_attributes(layer, window), nullptr);
        const uint32_t mask = reply != nullptr ? reply->your_event_mask : 0;
        std::free(reply);
        return mask;
    };
    const xcb_window_t window = Create({ 0, 0, 50, 50, "Panel", "Panel", 3131, false });
    const uint32_t other[] = { XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE };
    xcb_change_window_attributes(layer, window, XCB_CW_EVENT_MASK, other);
    Client().Sync();

    xcb_map_window(Client().Connection(), window);
    Client().Sync();
    AwaitLayerWindows({ window });
    EXPECT_EQ(eventMaskOf(window),
        uint32_t { XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_PROPERTY_CHANGE });

    xcb_unmap_window(Client().Connection(), window);
    Client().Sync();
    EXPECT_TRUE(PumpUntil([&] { return LayerWindowOf(window) == nullptr; }));
    EXPECT_NE(eventMaskOf(window) & XCB_EVENT_MASK_EXPOSURE, 0u);
}

TEST_F(X11ForeignWindowsTest, HostilePropertiesAreBoundedOrRefused)
{
    // Mapped and listed only once every hostile property is in place, as an
    // application sets them up before showing its window: the window's first
    // reading is of them, not of properties still to come.
    const xcb_window_t window = Create({ 0, 0, 50, 50, "", "", std::nullopt, false });
    X11ForeignClient& client = Client();
    const xcb_atom_t utf8 = client.Atom("UTF8_STRING");
    // Invalid UTF-8 in _NET_WM_NAME: the plain WM_NAME is read instead.
    client.SetBytes(window, "_NET_WM_NAME", utf8, "bad \xC0\xAF title");
    client.SetBytes(window, "WM_NAME", XCB_ATOM_STRING, "caf\xE9");
    // A class without its terminators, and a pid of the wrong type.
    client.SetBytes(window, "WM_CLASS", XCB_ATOM_STRING, "only-instance");
    client.SetBytes(window, "_NET_WM_PID", XCB_ATOM_STRING, "1234");
    // A frame claimed larger than any frame is.
    client.SetCardinals(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, { 1u << 30, 0, 0, 0 });
    // A list far longer than any desktop has, mostly windows that do not exist;
    // the window itself at the top.
    std::vector<xcb_window_t> huge(200000, 0x0FFFFFF0);
    for (std::size_t index = 0; index < huge.size(); ++index)
        huge[index] = static_cast<xcb_window_t>(0x0F000000 + index);
    huge.push_back(window);
    xcb_map_window(client.Connection(), window);
    client.SetStacking(huge);

    const HWND layer = AwaitLayerWindows({ window }).front();
    EXPECT_EQ(TitleOf(layer), u"café");
    EXPECT_EQ(ClassOf(layer), u"only-instance");
    EXPECT_GE(ProcessOf(layer), 0x40000000u);
    RECT rect {};
    GetWindowRect(layer, &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 50);

    // A list of the wrong format is no list: the mapped root children stand in.
    client.SetBytes(client.Root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, "abcd");
    PumpUntil([] { return false; }, std::chrono::milliseconds(250));
    EXPECT_EQ(LayerWindowOf(window), layer);

    // A claim of this process's pid does not make the window this process's.
    client.SetCardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, { static_cast<uint32_t>(getpid()) });
    // A title far longer than any title is cut, at a whole character.
    std::string longTitle;
    while (longTitle.size() < 100000)
        longTitle += "é";
    longTitle = "x" + longTitle;
    client.SetBytes(window, "_NET_WM_NAME", utf8, longTitle);
    EXPECT_TRUE(PumpUntil([&] { return GetWindowTextLengthW(layer) > 100; }));
    EXPECT_NE(ProcessOf(layer), GetCurrentProcessId());
    const std::u16string title = TitleOf(layer);
    EXPECT_EQ(GetWindowTextLengthW(layer), 1 + (Internal::X11ForeignWindowText::MaxTitleBytes - 2) / 2);
    EXPECT_EQ(title.substr(0, 3), u"xéé");
}

TEST(X11ForeignWindowTextTest, ReadsTextAsWhatItClaimsWithinItsBounds)
{
    namespace Text = Internal::X11ForeignWindowText;
    struct Case {
        std::string bytes;
        bool cut;
        std::optional<std::u16string> expected;
    };
    const std::vector<Case> cases {
        { "plain", false, u"plain" },
        { "up to\0the nul", false, u"up to" },
        { "", false, u"" },
        { "overlong \xC0\xAF", false, std::nullopt },
        { "surrogate \xED\xA0\x80", false, std::nullopt },
        { "beyond \xF4\x90\x80\x80", false, std::nullopt },
        // A character the server's reply cut in two is dropped; uncut, it is invalid.
        { "cut \xE2\x9C", true, u"cut " },
        { "cut \xE2\x9C", false, std::nullopt },
        { "whole \xE2\x9C\x93", true, u"whole ✓" },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.bytes);
        EXPECT_EQ(Text::FromUtf8(entry.bytes, entry.cut), entry.expected);
    }
    EXPECT_EQ(Text::FromLatin1("na\xEFve"), u"naïve");
    EXPECT_EQ(Text::ClassName(std::string("xterm\0XTerm\0", 12)), u"XTerm");
    EXPECT_EQ(Text::ClassName(std::string("xterm\0\0", 7)), u"xterm");
    EXPECT_EQ(Text::ClassName(std::string(2000, 'c')).size(), Text::MaxClassNameUnits);
}

} // namespace
} // namespace Tovalin::Testing
