#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11KeyboardTestSupport.h"
#include "tests/platform/win32/compat/x11/X11TestClient.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tovalin/platform/win32/compat/GdiTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11ForeignWindows.h"
#include "tovalin/platform/win32/compat/x11/X11Presenter.h"
#include "tovalin/platform/win32/compat/x11/X11WindowIcons.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

std::atomic<int> x11WindowsCloseCount { 0 };
std::atomic<int> x11WindowsPressCount { 0 };
std::atomic<int> x11WindowsKeyCount { 0 };
std::atomic<HWND> x11WindowsKeyWindow { nullptr };
std::atomic<int> x11WindowsHotKeyCount { 0 };
std::vector<RECT> x11WindowsPositions;
// Activation, focus and key messages in the order the windows got them.
std::vector<UINT> x11WindowsInputOrder;

LRESULT X11WindowsKeyHook(int code, WPARAM message, LPARAM lParam)
{
    if (code == HC_ACTION)
        ++x11WindowsKeyCount;
    return CallNextHookEx(nullptr, code, message, lParam);
}

LRESULT X11WindowsTestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CLOSE) {
        ++x11WindowsCloseCount;
        return 0;
    }
    if (message == WM_LBUTTONDOWN)
        ++x11WindowsPressCount;
    if (message == WM_KEYDOWN)
        x11WindowsKeyWindow = window;
    if ((message == WM_ACTIVATE && (wParam & 0xFFFF) != WA_INACTIVE) || message == WM_KEYDOWN || message == WM_KEYUP)
        x11WindowsInputOrder.push_back(message);
    if (message == WM_HOTKEY)
        ++x11WindowsHotKeyCount;
    if (message == WM_WINDOWPOSCHANGED) {
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        x11WindowsPositions.push_back(
            RECT { position->x, position->y, position->x + position->cx, position->y + position->cy });
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class X11WindowsTest : public X11BridgeTest {
protected:
    static void SetUpTestSuite()
    {
        X11BridgeTest::SetUpTestSuite();
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &X11WindowsTestProcedure;
        windowClass.lpszClassName = u"X11WindowsTest";
        RegisterClassW(&windowClass);
    }

    void TearDown() override
    {
        for (HWND window : m_windows) {
            if (IsWindow(window))
                DestroyWindow(window);
        }
        x11WindowsPositions.clear();
        x11WindowsCloseCount = 0;
        x11WindowsPressCount = 0;
    }

    // Where the client area is on the screen: what the X window covers.
    static RECT ClientOnScreen(HWND window)
    {
        RECT client {};
        GetClientRect(window, &client);
        POINT origin {};
        ClientToScreen(window, &origin);
        return RECT { origin.x, origin.y, origin.x + client.right, origin.y + client.bottom };
    }

    HWND Make(DWORD style, DWORD exStyle = 0, HWND owner = nullptr, RECT rect = { 100, 120, 500, 420 })
    {
        HWND window = CreateWindowExW(exStyle, u"X11WindowsTest", u"Réunion ✓", style, rect.left, rect.top,
            rect.right - rect.left, rect.bottom - rect.top, owner, nullptr, nullptr, nullptr);
        m_windows.push_back(window);
        return window;
    }

    // Another client's window at (1000, 500), 400 by 300, that hears its key presses.
    xcb_window_t ShowOtherClientsWindow()
    {
        xcb_connection_t* connection = m_client.Connection();
        const xcb_window_t other = xcb_generate_id(connection);
        const std::uint32_t values[] = { XCB_EVENT_MASK_KEY_PRESS };
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, other, m_client.Root(), 1000, 500, 400, 300, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection, other);
        m_client.Sync();
        return other;
    }

    // openbox on the test's server, with its settings in `home`.
    std::unique_ptr<ProgramProcess> StartOpenbox(const TemporaryDirectory& home)
    {
        return std::make_unique<ProgramProcess>("/usr/bin/openbox", std::vector<std::string> { "--sm-disable" },
            std::vector<std::pair<std::string, std::string>> {
                { "DISPLAY", Server().Display() }, { "HOME", home.Path().string() } });
    }

    // What a window manager that ended leaves on the root, and the focus it
    // held, are no later test's: the layer would take its stale client list
    // for the desktop's windows.
    void ClearWindowManagerTraces()
    {
        xcb_connection_t* connection = m_client.Connection();
        for (const char* left : { "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK" })
            xcb_delete_property(connection, m_client.Root(), m_client.Atom(left));
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        m_client.Sync();
    }

    // Ends openbox and clears what it left behind.
    void StopOpenbox(ProgramProcess& openbox)
    {
        openbox.Signal(SIGTERM);
        EXPECT_TRUE(openbox.Wait(X11TestPatience).has_value());
        ClearWindowManagerTraces();
    }

    // Whether the window manager lists the window among those it manages.
    bool Managed(xcb_window_t window)
    {
        const auto listed = m_client.ReadProperty(m_client.Root(), "_NET_CLIENT_LIST_STACKING");
        const std::vector<std::uint32_t> windows = listed ? listed->Values() : std::vector<std::uint32_t> {};
        return std::find(windows.begin(), windows.end(), window) != windows.end();
    }

    // Escape typed now reaches the other client's window and no window of the program.
    void ExpectEscapeReachesOnly(xcb_window_t other)
    {
        m_client.Drain();
        x11WindowsKeyWindow = nullptr;
        m_client.FakeKey(X11Keycode::Escape, true);
        m_client.FakeKey(X11Keycode::Escape, false);
        EXPECT_TRUE(m_client.WaitForEventOn<xcb_key_press_event_t>(XCB_KEY_PRESS, other));
        EXPECT_EQ(x11WindowsKeyWindow.load(), nullptr);
    }

    // The user puts the window in front, as a pager would ask the window manager.
    void ActivateAsAPager(xcb_window_t window)
    {
        xcb_client_message_event_t activate {};
        activate.response_type = XCB_CLIENT_MESSAGE;
        activate.format = 32;
        activate.window = window;
        activate.type = m_client.Atom("_NET_ACTIVE_WINDOW");
        activate.data.data32[0] = 2;
        xcb_send_event(m_client.Connection(), 0, m_client.Root(),
            XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
            reinterpret_cast<const char*>(&activate));
        m_client.Sync();
    }

    // Whether `upper` is the root's child directly above `lower`.
    bool DirectlyAbove(xcb_window_t upper, xcb_window_t lower) const
    {
        m_client.Sync();
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(
                m_client.Connection(), xcb_query_tree(m_client.Connection(), m_client.Root()), nullptr),
            &std::free);
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        for (int i = 1; i < count; ++i) {
            if (children[i] == upper)
                return children[i - 1] == lower;
        }
        return false;
    }

    // The root's child holding `window`: the window itself, or a window manager's frame.
    xcb_window_t TopLevelOf(xcb_window_t window) const
    {
        for (int depth = 0; depth < 8; ++depth) {
            std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
                xcb_query_tree_reply(m_client.Connection(), xcb_query_tree(m_client.Connection(), window), nullptr),
                &std::free);
            if (!tree || tree->parent == m_client.Root() || tree->parent == XCB_NONE)
                break;
            window = tree->parent;
        }
        return window;
    }

    // Whether the server stacks `upper` (or the frame holding it) above `lower` (or its frame).
    bool StackedAbove(xcb_window_t upper, xcb_window_t lower) const
    {
        m_client.Sync();
        const xcb_window_t upperTop = TopLevelOf(upper);
        const xcb_window_t lowerTop = TopLevelOf(lower);
        std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(
                m_client.Connection(), xcb_query_tree(m_client.Connection(), m_client.Root()), nullptr),
            &std::free);
        if (!tree)
            return false;
        // Bottom first.
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const xcb_window_t* end = children + xcb_query_tree_children_length(tree.get());
        const xcb_window_t* upperAt = std::find(children, end, upperTop);
        const xcb_window_t* lowerAt = std::find(children, end, lowerTop);
        return upperAt != end && lowerAt != end && upperAt > lowerAt;
    }

    X11TestClient m_client;
    std::vector<HWND> m_windows;
};

TEST_F(X11WindowsTest, ShownWindowBecomesAnXWindowWithItsNameClassAndProcess)
{
    ASSERT_TRUE(m_client.Connected());
    HWND window = Make(WS_OVERLAPPEDWINDOW);
    EXPECT_EQ(X11TestClient::XWindowOf(window), static_cast<xcb_window_t>(XCB_NONE)) << "never shown";

    ShowWindow(window, SW_SHOWNORMAL);
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    ASSERT_NE(xWindow, static_cast<xcb_window_t>(XCB_NONE));
    EXPECT_EQ(Win32Compat::Internal::X11Desktop::Instance()->Windows().WindowOf(xWindow), window);
    m_client.Sync();
    const auto attributes = m_client.Inspect(xWindow);
    EXPECT_TRUE(attributes.viewable);
    EXPECT_FALSE(attributes.overrideRedirect);
    // The client area, inside the window rectangle that the layer keeps.
    const RECT client = ClientOnScreen(window);
    EXPECT_EQ(attributes.x, client.left);
    EXPECT_EQ(attributes.y, client.top);
    EXPECT_EQ(attributes.width, client.right - client.left);
    EXPECT_EQ(attributes.height, client.bottom - client.top);
    RECT rect {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.bottom, 420);

    EXPECT_EQ(m_client.ReadProperty(xWindow, "_NET_WM_NAME")->Text(), "Réunion ✓");
    const std::string wmClass = m_client.ReadProperty(xWindow, "WM_CLASS")->Text();
    EXPECT_EQ(wmClass.substr(0, wmClass.find('\0')), "X11WindowsTest");
    EXPECT_EQ(m_client.ReadProperty(xWindow, "_NET_WM_PID")->Values(),
        std::vector<std::uint32_t> { static_cast<std::uint32_t>(getpid()) });
    const auto protocols = m_client.AtomNames(xWindow, "WM_PROTOCOLS");
    EXPECT_NE(std::find(protocols.begin(), protocols.end(), "WM_DELETE_WINDOW"), protocols.end());

    SetWindowTextW(window, u"Second");
    m_client.Sync();
    EXPECT_EQ(m_client.ReadProperty(xWindow, "_NET_WM_NAME")->Text(), "Second");

    ShowWindow(window, SW_HIDE);
    m_client.Sync();
    EXPECT_FALSE(m_client.Inspect(xWindow).mapped);
    EXPECT_EQ(X11TestClient::XWindowOf(window), xWindow) << "kept while hidden";

    DestroyWindow(window);
    m_client.Sync();
    EXPECT_EQ(X11TestClient::XWindowOf(window), static_cast<xcb_window_t>(XCB_NONE));
    EXPECT_FALSE(m_client.Inspect(xWindow).exists);
}

// A cloaked window shows nothing and takes no click: the server must not
// show it either, or a click there would fall between the two.
TEST_F(X11WindowsTest, ACloakedWindowIsMappedOnlyWhileUncloaked)
{
    ASSERT_TRUE(m_client.Connected());
    HWND window = Make(WS_POPUP);
    const auto setCloak = [&](BOOL cloak) {
        ASSERT_EQ(DwmSetWindowAttribute(window, DWMWA_CLOAK, &cloak, sizeof(cloak)), S_OK);
        m_client.Sync();
    };
    const auto viewable = [&] {
        const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
        return xWindow != XCB_NONE && m_client.Inspect(xWindow).viewable;
    };
    setCloak(TRUE);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    m_client.Sync();
    EXPECT_FALSE(viewable()) << "shown while cloaked";
    setCloak(FALSE);
    EXPECT_TRUE(viewable()) << "uncloaked";
    setCloak(TRUE);
    EXPECT_FALSE(viewable()) << "cloaked again";
    setCloak(FALSE);
    EXPECT_TRUE(viewable()) << "uncloaked again";
    ShowWindow(window, SW_HIDE);
    setCloak(TRUE);
    setCloak(FALSE);
    EXPECT_FALSE(viewable()) << "hidden, whatever its cloak";
}

TEST_F(X11WindowsTest, LongTitlesAreCutAtACharacter)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const std::u16string title(100000, u'✓');
    SetWindowTextW(window, title.c_str());
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    m_client.Sync();
    const std::string written = m_client.ReadProperty(xWindow, "_NET_WM_NAME")->Text();
    EXPECT_EQ(written.size(), 16383u) << "16 KiB, less the character that did not fit";
    EXPECT_EQ(written.substr(written.size() - 3), "✓");
    EXPECT_FALSE(Win32Compat::Internal::X11Desktop::Instance()->Lost());
}

TEST_F(X11WindowsTest, MessageOnlyAndChildWindowsStayInProcess)
{
    HWND messageOnly = CreateWindowExW(
        0, u"X11WindowsTest", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    m_windows.push_back(messageOnly);
    ShowWindow(messageOnly, SW_SHOW);
    HWND parent = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, parent, RECT { 0, 0, 50, 50 });
    EXPECT_EQ(X11TestClient::XWindowOf(messageOnly), static_cast<xcb_window_t>(XCB_NONE));
    EXPECT_EQ(X11TestClient::XWindowOf(child), static_cast<xcb_window_t>(XCB_NONE));
    EXPECT_NE(X11TestClient::XWindowOf(parent), static_cast<xcb_window_t>(XCB_NONE));
}

TEST_F(X11WindowsTest, StylesBecomeTheWindowManagersHints)
{
    struct Case {
        const char* name;
        DWORD style;
        DWORD exStyle;
        bool owned;
        bool overrideRedirect;
        const char* type;
        bool above;
        bool skipTaskbar;
        std::uint8_t depth;
    };
    const Case cases[] = {
        { "overlapped", WS_OVERLAPPEDWINDOW, 0, false, false, "_NET_WM_WINDOW_TYPE_NORMAL", false, false, 24 },
        { "caption-less popup", WS_POPUP, 0, false, true, "_NET_WM_WINDOW_TYPE_NORMAL", false, false, 24 },
        { "popup in the taskbar", WS_POPUP, WS_EX_APPWINDOW, false, false, "_NET_WM_WINDOW_TYPE_NORMAL", false,
            false, 24 },
        { "popup with caption", WS_POPUP | WS_CAPTION, 0, false, false, "_NET_WM_WINDOW_TYPE_NORMAL", false, false,
            24 },
        { "tool window", WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW, false, false, "_NET_WM_WINDOW_TYPE_UTILITY", false,
            true, 24 },
        { "dialog frame", WS_OVERLAPPEDWINDOW, WS_EX_DLGMODALFRAME, false, false, "_NET_WM_WINDOW_TYPE_DIALOG", false,
            false, 24 },
        { "topmost", WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST, false, false, "_NET_WM_WINDOW_TYPE_NORMAL", true, false,
            24 },
        { "owned", WS_OVERLAPPEDWINDOW, 0, true, false, "_NET_WM_WINDOW_TYPE_NORMAL", false, true, 24 },
        { "owned, in the taskbar", WS_OVERLAPPEDWINDOW, WS_EX_APPWINDOW, true, false, "_NET_WM_WINDOW_TYPE_NORMAL",
            false, false, 24 },
        { "layered", WS_OVERLAPPEDWINDOW, WS_EX_LAYERED, false, false, "_NET_WM_WINDOW_TYPE_NORMAL", false, false,
            32 },
    };
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const xcb_window_t ownerX = X11TestClient::XWindowOf(owner);
    ASSERT_NE(ownerX, static_cast<xcb_window_t>(XCB_NONE));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        HWND window = Make(row.style, row.exStyle, row.owned ? owner : nullptr);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
        ASSERT_NE(xWindow, static_cast<xcb_window_t>(XCB_NONE));
        m_client.Sync();
        const auto attributes = m_client.Inspect(xWindow);
        EXPECT_TRUE(attributes.viewable);
        EXPECT_EQ(attributes.overrideRedirect, row.overrideRedirect);
        EXPECT_EQ(attributes.depth, row.depth);
        const auto record = Win32Compat::Internal::X11Desktop::Instance()->Windows().Find(window);
        EXPECT_EQ(record->depth, row.depth);
        EXPECT_EQ(record->visual, attributes.visual);
        EXPECT_EQ(m_client.AtomNames(xWindow, "_NET_WM_WINDOW_TYPE"), std::vector<std::string> { row.type });
        const auto states = m_client.AtomNames(xWindow, "_NET_WM_STATE");
        const auto has = [&](const char* state) {
            return std::find(states.begin(), states.end(), state) != states.end();
        };
        EXPECT_EQ(has("_NET_WM_STATE_ABOVE"), row.above);
        EXPECT_EQ(has("_NET_WM_STATE_SKIP_TASKBAR"), row.skipTaskbar);
        const auto transientFor = m_client.ReadProperty(xWindow, "WM_TRANSIENT_FOR");
        if (row.owned) {
            ASSERT_TRUE(transientFor.has_value());
            EXPECT_EQ(transientFor->Values(), std::vector<std::uint32_t> { ownerX });
        } else {
            EXPECT_FALSE(transientFor.has_value());
        }
        DestroyWindow(window);
    }
}

TEST_F(X11WindowsTest, MenusAndToolTipsAreOverrideRedirectWithTheirTypes)
{
    struct Case {
        const char16_t* className;
        const char* type;
    };
    const Case cases[] = {
        { u"#32768", "_NET_WM_WINDOW_TYPE_POPUP_MENU" },
        { u"tooltips_class32", "_NET_WM_WINDOW_TYPE_TOOLTIP" },
    };
    for (const Case& row : cases) {
        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.lpszClassName = row.className;
        RegisterClassW(&windowClass);
        // Even with a caption: these never go through the window manager.
        HWND window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_APPWINDOW, row.className, u"", WS_POPUP | WS_CAPTION,
            10, 10, 50, 20, nullptr, nullptr, nullptr, nullptr);
        m_windows.push_back(window);
        ShowWindow(window, SW_SHOWNOACTIVATE);
        const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
        m_client.Sync();
        EXPECT_TRUE(m_client.Inspect(xWindow).overrideRedirect);
        EXPECT_EQ(m_client.AtomNames(xWindow, "_NET_WM_WINDOW_TYPE"), std::vector<std::string> { row.type });
        DestroyWindow(window);
        UnregisterClassW(row.className, nullptr);
    }
}

TEST_F(X11WindowsTest, TopmostAndOwnerChangesReachTheXWindow)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND window = Make(WS_OVERLAPPEDWINDOW);
    // Before the first showing: the window manager reads the state at map.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    m_client.Sync();
    const auto states = m_client.AtomNames(xWindow, "_NET_WM_STATE");
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE"), states.end());
    ASSERT_TRUE(m_client.ReadProperty(xWindow, "WM_TRANSIENT_FOR").has_value());
    EXPECT_EQ(m_client.ReadProperty(xWindow, "WM_TRANSIENT_FOR")->Values(),
        std::vector<std::uint32_t> { X11TestClient::XWindowOf(owner) });

    SetWindowLongPtrW(window, GWLP_HWNDPARENT, 0);
    m_client.Sync();
    EXPECT_FALSE(m_client.ReadProperty(xWindow, "WM_TRANSIENT_FOR").has_value());

    // Once mapped, the state is the window manager's: asked of it on the root.
    m_client.SelectEvents(m_client.Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const auto request = m_client.WaitForEvent(XCB_CLIENT_MESSAGE, [&](const xcb_generic_event_t& event) {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        return message.window == xWindow && message.type == m_client.Atom("_NET_WM_STATE")
            && message.data.data32[1] == m_client.Atom("_NET_WM_STATE_ABOVE");
    });
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(reinterpret_cast<const xcb_client_message_event_t*>(request.get())->data.data32[0], 0u) << "remove";

    ShowWindow(window, SW_SHOWMAXIMIZED);
    const auto maximize = m_client.WaitForEvent(XCB_CLIENT_MESSAGE, [&](const xcb_generic_event_t& event) {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        return message.window == xWindow && message.type == m_client.Atom("_NET_WM_STATE")
            && message.data.data32[1] == m_client.Atom("_NET_WM_STATE_MAXIMIZED_VERT");
    });
    m_client.SelectEvents(m_client.Root(), 0);
    ASSERT_NE(maximize, nullptr);
    EXPECT_EQ(reinterpret_cast<const xcb_client_message_event_t*>(maximize.get())->data.data32[0], 1u) << "add";
}

TEST_F(X11WindowsTest, OwnerShownAfterItsWindowBecomesItsTransientFor)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW);
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, owner);
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    m_client.Sync();
    EXPECT_FALSE(m_client.ReadProperty(xWindow, "WM_TRANSIENT_FOR").has_value());
    ShowWindow(owner, SW_SHOWNOACTIVATE);
    m_client.Sync();
    const auto transientFor = m_client.ReadProperty(xWindow, "WM_TRANSIENT_FOR");
    ASSERT_TRUE(transientFor.has_value());
    EXPECT_EQ(transientFor->Values(), std::vector<std::uint32_t> { X11TestClient::XWindowOf(owner) });
}

// On Windows an owned window stays above its owner, and one owned by a topmost window is topmost too.
TEST_F(X11WindowsTest, AWindowOwnedByATopmostWindowIsAboveForTheWindowManager)
{
    HWND owner = Make(WS_OVERLAPPEDWINDOW, WS_EX_TOPMOST);
    HWND window = Make(WS_OVERLAPPEDWINDOW, 0, owner);
    ShowWindow(owner, SW_SHOWNOACTIVATE);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    m_client.Sync();
    const auto states = m_client.AtomNames(X11TestClient::XWindowOf(window), "_NET_WM_STATE");
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE"), states.end());
}

// A bar (a topmost caption-less popup, override-redirect on X) over a full-screen topmost overlay asks a
// question in a captioned dialog it owns. A window manager stacks every window it manages below the
// override-redirect ones; the dialog must still open above its owner and the overlay, as on Windows, where the
// user can read and click it. Read from the server's stacking, without a window manager and under openbox.
TEST_F(X11WindowsTest, AWindowOwnedByATopmostBarOpensAboveItAndTheOverlay)
{
    const bool haveOpenbox = access("/usr/bin/openbox", X_OK) == 0;
    for (const bool windowManager : { false, true }) {
        SCOPED_TRACE(windowManager ? "under openbox" : "without a window manager");
        if (windowManager && !haveOpenbox) {
            std::printf("openbox is not installed: the window-manager case is left out\n");
            continue;
        }
        TemporaryDirectory home;
        std::unique_ptr<ProgramProcess> openbox;
        if (windowManager) {
            openbox = StartOpenbox(home);
            ASSERT_TRUE(PumpUntil([&] { return m_client.ReadProperty(m_client.Root(), "_NET_SUPPORTING_WM_CHECK").has_value(); }))
                << "openbox did not start";
        }
        constexpr DWORD overlayStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
        HWND overlay = Make(WS_POPUP, overlayStyle, nullptr, { 0, 0, 1920, 1080 });
        HWND bar = Make(WS_POPUP, overlayStyle, nullptr, { 634, 976, 1286, 1018 });
        ShowWindow(overlay, SW_SHOWNOACTIVATE);
        ShowWindow(bar, SW_SHOWNOACTIVATE);
        const xcb_window_t overlayX = X11TestClient::XWindowOf(overlay);
        const xcb_window_t barX = X11TestClient::XWindowOf(bar);
        HWND dialog = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, bar, { 750, 900, 1170, 1040 });
        // Made and shown once before the bar was shown again, as a second question is.
        for (int showing = 0; showing < 2; ++showing) {
            ShowWindow(dialog, SW_SHOW);
            const xcb_window_t dialogX = X11TestClient::XWindowOf(dialog);
            ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(dialogX).viewable; })) << "showing " << showing;
            // A window manager may restack what it adopts a little later.
            PumpUntil([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_TRUE(StackedAbove(dialogX, barX)) << "showing " << showing << ": the dialog is below its owner";
            EXPECT_TRUE(StackedAbove(dialogX, overlayX)) << "showing " << showing << ": the dialog is below the overlay";
            ShowWindow(dialog, SW_HIDE);
            ShowWindow(bar, SW_HIDE);
            ShowWindow(overlay, SW_HIDE);
            ShowWindow(overlay, SW_SHOWNOACTIVATE);
            ShowWindow(bar, SW_SHOWNOACTIVATE);
            SetWindowPos(bar, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        for (HWND window : { dialog, bar, overlay })
            DestroyWindow(window);
        if (openbox)
            StopOpenbox(*openbox);
        m_client.Sync();
    }
}

// A dialog shown activated over an unmanaged bar (a question the toolbar asks) is this client's to focus, on a
// bare server and under a window manager alike: it takes the server's focus with its map, so the keys are its
// own and not handed on by the window that kept the focus.
TEST_F(X11WindowsTest, ADialogShownActivatedOverAnUnmanagedBarTakesTheKeyboardFocus)
{
    const bool haveOpenbox = access("/usr/bin/openbox", X_OK) == 0;
    for (const bool windowManager : { false, true }) {
        SCOPED_TRACE(windowManager ? "under openbox" : "without a window manager");
        if (windowManager && !haveOpenbox) {
            std::printf("openbox is not installed: the window-manager case is left out\n");
            continue;
        }
        TemporaryDirectory home;
        std::unique_ptr<ProgramProcess> openbox;
        if (windowManager) {
            openbox = StartOpenbox(home);
            ASSERT_TRUE(PumpUntil([&] { return m_client.ReadProperty(m_client.Root(), "_NET_SUPPORTING_WM_CHECK").has_value(); }))
                << "openbox did not start";
        }
        HWND bar = Make(WS_POPUP, WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, nullptr, { 634, 976, 1286, 1018 });
        ShowWindow(bar, SW_SHOWNOACTIVATE);
        const xcb_window_t barX = X11TestClient::XWindowOf(bar);
        ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(barX).viewable; }));
        HWND dialog = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME, bar, { 750, 500, 1170, 640 });
        ShowWindow(dialog, SW_SHOW);
        const xcb_window_t dialogX = X11TestClient::XWindowOf(dialog);
        ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(dialogX).viewable; }));
        EXPECT_EQ(GetForegroundWindow(), dialog);
        EXPECT_TRUE(PumpUntil([&] { return m_client.InputFocus() == dialogX; })) << "the dialog does not hold the focus";
        m_client.Drain();
        x11WindowsKeyWindow = nullptr;
        m_client.FakeKey(X11Keycode::Escape, true);
        m_client.FakeKey(X11Keycode::Escape, false);
        EXPECT_TRUE(PumpUntil([&] { return x11WindowsKeyWindow == dialog; }));
        DestroyWindow(dialog);
        DestroyWindow(bar);
        if (openbox)
            StopOpenbox(*openbox);
        else
            ClearWindowManagerTraces();
    }
}

TEST_F(X11WindowsTest, DeleteWindowProtocolClosesTheWindow)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    m_client.SendProtocol(xWindow, "WM_DELETE_WINDOW");
    EXPECT_TRUE(PumpUntil([] { return x11WindowsCloseCount == 1; }));
    EXPECT_TRUE(IsWindow(window)) << "the window procedure decides";
}

TEST_F(X11WindowsTest, MovesOfTheWindowManagerBecomeThePlacementWithoutEcho)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    x11WindowsPositions.clear();

    // The layer moves it: X follows with the client area, and the answer is
    // no news for the layer.
    SetWindowPos(window, nullptr, 200, 210, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    m_client.Sync();
    const RECT client = ClientOnScreen(window);
    ASSERT_GT(client.left, 200) << "a frame of its own";
    auto attributes = m_client.Inspect(xWindow);
    EXPECT_EQ(attributes.x, client.left);
    EXPECT_EQ(attributes.y, client.top);
    EXPECT_EQ(attributes.width, client.right - client.left);
    EXPECT_EQ(attributes.height, client.bottom - client.top);
    const RECT margins { client.left - 200, client.top - 210, 500 - client.right, 410 - client.bottom };
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(x11WindowsPositions.size(), 1u) << "its own ConfigureNotify came back as a move";

    // Another client (as a window manager would) moves and sizes it: the
    // client area lands there, the frame around it.
    const std::uint32_t values[] = { 40, 50, 640, 480 };
    xcb_configure_window(m_client.Connection(), xWindow,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    m_client.Sync();
    ASSERT_TRUE(PumpUntil([&] {
        const RECT moved = ClientOnScreen(window);
        return moved.left == 40 && moved.top == 50 && moved.right == 680 && moved.bottom == 530;
    }));
    ASSERT_FALSE(x11WindowsPositions.empty());
    const RECT last = x11WindowsPositions.back();
    EXPECT_EQ(last.left, 40 - margins.left);
    EXPECT_EQ(last.top, 50 - margins.top);
    EXPECT_EQ(last.right, 680 + margins.right);
    EXPECT_EQ(last.bottom, 530 + margins.bottom);
    // Nothing went back to X: a request there would come back as one more move.
    const std::size_t count = x11WindowsPositions.size();
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(x11WindowsPositions.size(), count);
    attributes = m_client.Inspect(xWindow);
    EXPECT_EQ(attributes.x, 40);
    EXPECT_EQ(attributes.width, 640);
}

TEST_F(X11WindowsTest, BusyWindowThreadDoesNotHoldUpTheDesktopsEvents)
{
    // A window of a thread that is not looking at its queue (say, waiting for
    // the X server) is moved by the window manager.
    std::promise<HWND> made;
    std::promise<void> release;
    std::atomic<bool> moved { false };
    std::thread busy([&] {
        HWND window = CreateWindowExW(0, u"X11WindowsTest", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 100, 100,
            nullptr, nullptr, nullptr, nullptr);
        made.set_value(window);
        release.get_future().wait();
        const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
        while (!moved && std::chrono::steady_clock::now() < deadline) {
            MSG message {};
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            moved = ClientOnScreen(window).left == 70;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        DestroyWindow(window);
    });
    const HWND busyWindow = made.get_future().get();
    const std::uint32_t position[] = { 70, 80 };
    xcb_configure_window(m_client.Connection(), X11TestClient::XWindowOf(busyWindow),
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    m_client.Sync();

    // Meanwhile the window manager's close of another window still arrives.
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    m_client.SendProtocol(X11TestClient::XWindowOf(window), "WM_DELETE_WINDOW");
    // The busy thread is released only afterwards: a close held up behind it
    // would not come however long this waits.
    EXPECT_TRUE(PumpUntil([] { return x11WindowsCloseCount == 1; }));

    release.set_value();
    busy.join();
    EXPECT_TRUE(moved) << "the move reaches the window once its thread looks";
}

TEST_F(X11WindowsTest, ChangesMadeOnSeveralThreadsLeaveTheXWindowWhereTheWindowIsNow)
{
    HWND window = Make(WS_POPUP | WS_VISIBLE, 0, nullptr, RECT { 100, 150, 300, 250 });
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    ASSERT_NE(xWindow, static_cast<xcb_window_t>(XCB_NONE));
    // Other threads keep bringing the X window up to date while this one
    // moves the window; once all have ended, the X window must be where the
    // window is, not where one of them read it to be.
    int stale = 0;
    for (int round = 0; round < 200 && stale == 0; ++round) {
        std::atomic<bool> stop { false };
        std::atomic<int> calls { 0 };
        std::vector<std::thread> others;
        for (int index = 0; index < 3; ++index) {
            others.emplace_back([&] {
                while (!stop.load()) {
                    Win32Compat::Internal::DesktopBridge::WindowChanged(window);
                    ++calls;
                }
            });
        }
        while (calls.load() < 30)
            std::this_thread::yield();
        const int x = 100 + (round % 2) * 400;
        SetWindowPos(window, nullptr, x, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        stop = true;
        for (std::thread& other : others)
            other.join();
        X11TestClient::RoundTrip(Win32Compat::Internal::X11Desktop::Instance()->Connection());
        stale += m_client.Inspect(xWindow).x != x ? 1 : 0;
    }
    EXPECT_EQ(stale, 0) << "the X window was left at an older place";
}

TEST_F(X11WindowsTest, IconifyAndRestoreByTheWindowManagerReachTheLayer)
{
    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    xcb_unmap_window(m_client.Connection(), xWindow);
    m_client.Sync();
    EXPECT_TRUE(PumpUntil([&] { return IsIconic(window) != FALSE; }));
    EXPECT_TRUE(IsWindowVisible(window));
    xcb_map_window(m_client.Connection(), xWindow);
    m_client.Sync();
    // Restored to its place.
    EXPECT_TRUE(PumpUntil([&] {
        RECT rect {};
        GetWindowRect(window, &rect);
        return IsIconic(window) == FALSE && rect.left == 100 && rect.top == 120;
    }));

    const LONG clientLeft = ClientOnScreen(window).left;

    // The layer's own minimize asks the window manager (ICCCM WM_CHANGE_STATE).
    m_client.SelectEvents(m_client.Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
    ShowWindow(window, SW_MINIMIZE);
    const auto request = m_client.WaitForEvent(XCB_CLIENT_MESSAGE, [&](const xcb_generic_event_t& event) {
        const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
        return message.window == xWindow && message.type == m_client.Atom("WM_CHANGE_STATE");
    });
    m_client.SelectEvents(m_client.Root(), 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(reinterpret_cast<const xcb_client_message_event_t*>(request.get())->data.data32[0], 3u) << "Iconic";
    EXPECT_EQ(m_client.Inspect(xWindow).x, clientLeft) << "not moved off screen on X";
}

TEST_F(X11WindowsTest, XFocusActivatesTheWindow)
{
    HWND first = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HWND second = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, nullptr, RECT { 600, 100, 900, 400 });
    for (HWND window : { first, second }) {
        xcb_set_input_focus(
            m_client.Connection(), XCB_INPUT_FOCUS_PARENT, X11TestClient::XWindowOf(window), XCB_CURRENT_TIME);
        m_client.Sync();
        EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window && GetActiveWindow() == window; }));
    }
    // WM_TAKE_FOCUS: the window takes the focus itself, and with it activation.
    m_client.SendProtocol(X11TestClient::XWindowOf(first), "WM_TAKE_FOCUS");
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == first; }));
    EXPECT_EQ(m_client.InputFocus(), X11TestClient::XWindowOf(first));
    // Focus to another application: the layer has no foreground window.
    const xcb_window_t other = m_client.CreateWindow(1000, 100, 50, 50, 0);
    xcb_set_input_focus(m_client.Connection(), XCB_INPUT_FOCUS_PARENT, other, XCB_CURRENT_TIME);
    m_client.Sync();
    EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == nullptr; }));
}

TEST_F(X11WindowsTest, IconsWithoutAlphaTakeTheirTransparencyFromTheMask)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = -2;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const std::uint32_t pixels[4] = { 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0x00FFFFFFu };
    std::memcpy(bits, pixels, sizeof(pixels));
    // Rows of two bytes: the first pixel of the first row and the second of
    // the second row are see-through.
    const std::uint8_t mask[4] = { 0x80, 0, 0x40, 0 };
    HBITMAP maskBitmap = CreateBitmap(2, 2, 1, 1, mask);
    ICONINFO iconInfo { TRUE, 1, 1, maskBitmap, color };
    HICON icon = CreateIconIndirect(&iconInfo);
    DeleteObject(maskBitmap);
    DeleteObject(color);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(Win32Compat::Internal::X11WindowIconData({ icon }),
        (std::vector<std::uint32_t> { 2, 2, 0x000000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x00FFFFFFu }));
    EXPECT_TRUE(Win32Compat::Internal::X11WindowIconData({ nullptr }).empty());
    DestroyIcon(icon);
}

TEST_F(X11WindowsTest, IconsBecomeNetWmIcon)
{
    const BITMAPINFO info = [] {
        BITMAPINFO header {};
        header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        header.bmiHeader.biWidth = 2;
        header.bmiHeader.biHeight = -2;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = BI_RGB;
        return header;
    }();
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const std::uint32_t pixels[4] = { 0xFF0000FFu, 0x80FFFFFFu, 0x00000000u, 0xFF00FF00u };
    std::memcpy(bits, pixels, sizeof(pixels));
    const std::uint8_t mask[4] = {};
    HBITMAP maskBitmap = CreateBitmap(2, 2, 1, 1, mask);
    ICONINFO iconInfo { TRUE, 1, 1, maskBitmap, color };
    HICON icon = CreateIconIndirect(&iconInfo);
    DeleteObject(maskBitmap);
    DeleteObject(color);
    ASSERT_NE(icon, nullptr);

    HWND window = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    m_client.Sync();
    EXPECT_FALSE(m_client.ReadProperty(xWindow, "_NET_WM_ICON").has_value());
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    m_client.Sync();
    const auto property = m_client.ReadProperty(xWindow, "_NET_WM_ICON");
    ASSERT_TRUE(property.has_value());
    EXPECT_EQ(property->Values(), (std::vector<std::uint32_t> { 2, 2, 0xFF0000FFu, 0x80FFFFFFu, 0, 0xFF00FF00u }));
    SendMessageW(window, WM_SETICON, ICON_BIG, 0);
    m_client.Sync();
    EXPECT_FALSE(m_client.ReadProperty(xWindow, "_NET_WM_ICON").has_value());

    // A window without icons of its own shows its class's.
    WNDCLASSEXW withIcon {};
    withIcon.cbSize = sizeof(withIcon);
    withIcon.lpfnWndProc = &DefWindowProcW;
    withIcon.lpszClassName = u"X11WindowsTestWithIcon";
    withIcon.hIcon = icon;
    ASSERT_NE(RegisterClassExW(&withIcon), 0);
    HWND classIconWindow = CreateWindowExW(0, u"X11WindowsTestWithIcon", u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
        0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    m_client.Sync();
    const auto classIcon = m_client.ReadProperty(X11TestClient::XWindowOf(classIconWindow), "_NET_WM_ICON");
    ASSERT_TRUE(classIcon.has_value());
    EXPECT_EQ(classIcon->Values().size(), 6u);
    DestroyWindow(classIconWindow);
    UnregisterClassW(u"X11WindowsTestWithIcon", nullptr);
    DestroyIcon(icon);
}

TEST_F(X11WindowsTest, LayeredOpacityBecomesTheCompositorsOpacity)
{
    HWND window = Make(WS_POPUP, WS_EX_LAYERED);
    // Transparent until its first frame, as the window backend shows windows.
    SetLayeredWindowAttributes(window, 0, 0, LWA_ALPHA);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    m_client.Sync();
    ASSERT_TRUE(m_client.ReadProperty(xWindow, "_NET_WM_WINDOW_OPACITY").has_value());
    EXPECT_EQ(m_client.ReadProperty(xWindow, "_NET_WM_WINDOW_OPACITY")->Values(), std::vector<std::uint32_t> { 0u });
    SetLayeredWindowAttributes(window, 0, 0x80, LWA_ALPHA);
    m_client.Sync();
    EXPECT_EQ(m_client.ReadProperty(xWindow, "_NET_WM_WINDOW_OPACITY")->Values(),
        std::vector<std::uint32_t> { 0x80808080u });
    SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
    m_client.Sync();
    EXPECT_FALSE(m_client.ReadProperty(xWindow, "_NET_WM_WINDOW_OPACITY").has_value());
}

TEST_F(X11WindowsTest, BecomingLayeredGivesTheWindowAnArgbXWindow)
{
    HWND window = Make(WS_POPUP | WS_VISIBLE);
    const auto before = Win32Compat::Internal::X11Desktop::Instance()->Windows().Find(window);
    ASSERT_TRUE(before.has_value());
    EXPECT_FALSE(before->layered);
    SetWindowLongW(window, GWL_EXSTYLE, WS_EX_LAYERED);
    const auto after = Win32Compat::Internal::X11Desktop::Instance()->Windows().Find(window);
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(after->layered);
    EXPECT_EQ(after->depth, 32);
    EXPECT_NE(after->xWindow, before->xWindow);
    EXPECT_EQ(Win32Compat::Internal::X11Desktop::Instance()->Windows().WindowOf(before->xWindow), nullptr);
    m_client.Sync();
    EXPECT_FALSE(m_client.Inspect(before->xWindow).exists);
    const auto attributes = m_client.Inspect(after->xWindow);
    EXPECT_TRUE(attributes.viewable);
    EXPECT_EQ(attributes.depth, 32);
    EXPECT_EQ(attributes.x, 100);
    EXPECT_EQ(attributes.width, 400);
}

TEST_F(X11WindowsTest, ClickThroughWindowLetsClicksReachTheWindowBelow)
{
    struct Case {
        const char* name;
        DWORD exStyle;
        bool reachesBelow;
    };
    const Case cases[] = {
        { "layered and transparent", WS_EX_LAYERED | WS_EX_TRANSPARENT, true },
        { "layered only", WS_EX_LAYERED, false },
        { "transparent only", WS_EX_TRANSPARENT, false },
    };
    const xcb_window_t below = m_client.CreateWindow(300, 300, 200, 200, XCB_EVENT_MASK_BUTTON_PRESS);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        HWND window = Make(WS_POPUP, row.exStyle, nullptr, RECT { 250, 250, 550, 550 });
        ShowWindow(window, SW_SHOWNOACTIVATE);
        m_client.Drain();
        m_client.FakeClick(400, 400);
        const auto press = m_client.WaitForEventOn<xcb_button_press_event_t>(
            XCB_BUTTON_PRESS, below, std::chrono::milliseconds(row.reachesBelow ? 5000 : 300));
        EXPECT_EQ(press != nullptr, row.reachesBelow);
        if (row.reachesBelow) {
            // Clearing the flag gives the window its input back.
            SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(row.exStyle & ~WS_EX_TRANSPARENT));
            m_client.Drain();
            m_client.FakeClick(400, 400);
            EXPECT_EQ(m_client.WaitForEventOn<xcb_button_press_event_t>(
                          XCB_BUTTON_PRESS, below, std::chrono::milliseconds(300)),
                nullptr);
        }
        DestroyWindow(window);
    }
}

// Windows hit-tests a layered window by its rectangle: it takes the pointer
// where it shows nothing, with or without a compositing manager (without one
// X shows, and would give input to, only its pixels with alpha above 0),
// unless it is click-through or hidden.
TEST_F(X11WindowsTest, LayeredWindowTakesClicksOverItsWholeAreaUnlessItLetsThemPass)
{
    struct Step {
        const char* name;
        bool compositor;
        DWORD exStyle;
        bool shown;
        bool reachesWindow;
    };
    const Step steps[] = {
        { "no compositor", false, WS_EX_LAYERED, true, true },
        { "click-through", false, WS_EX_LAYERED | WS_EX_TRANSPARENT, true, false },
        { "click-through ended", false, WS_EX_LAYERED, true, true },
        { "hidden", false, WS_EX_LAYERED, false, false },
        { "shown again", false, WS_EX_LAYERED, true, true },
        { "compositor started", true, WS_EX_LAYERED, true, true },
        { "click-through under the compositor", true, WS_EX_LAYERED | WS_EX_TRANSPARENT, true, false },
        { "click-through ended under the compositor", true, WS_EX_LAYERED, true, true },
        { "compositor gone", false, WS_EX_LAYERED, true, true },
    };
    // A compositor of an earlier test may still be leaving.
    const auto& presenter = Win32Compat::Internal::X11Desktop::Instance()->Presenter();
    ASSERT_TRUE(PumpUntil([&] { return !presenter.CompositorRunning(); }));
    const xcb_window_t below = m_client.CreateWindow(300, 300, 200, 200, XCB_EVENT_MASK_BUTTON_PRESS);
    HWND window = Make(WS_POPUP, WS_EX_LAYERED, nullptr, RECT { 250, 250, 550, 550 });
    ShowWindow(window, SW_SHOWNOACTIVATE);
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    // Only a corner far from the clicks shows.
    Win32Compat::Testing::PixelImage pixels { 300, 300, std::vector<std::uint8_t>(300 * 300 * 4, 0) };
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            pixels.bgra[(static_cast<std::size_t>(y) * 300 + x) * 4 + 3] = 255;
    ASSERT_TRUE(Win32Compat::Testing::SetWindowPixels(window, pixels));
    ASSERT_TRUE(PumpUntil([&] { return m_client.BoundingShaped(xWindow); }));

    X11TestClient compositor;
    bool compositorRunning = false;
    DWORD exStyle = WS_EX_LAYERED;
    bool shown = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.compositor != compositorRunning) {
            compositorRunning = step.compositor;
            if (compositorRunning)
                compositor.OwnCompositorSelection();
            else
                compositor.DropCompositorSelection();
            // The shape follows the compositor, as the input does.
            ASSERT_TRUE(PumpUntil([&] { return m_client.BoundingShaped(xWindow) != compositorRunning; }));
        }
        if (step.exStyle != exStyle) {
            exStyle = step.exStyle;
            SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(exStyle));
        }
        if (step.shown != shown) {
            shown = step.shown;
            ShowWindow(window, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
        }
        m_client.Drain();
        x11WindowsPressCount = 0;
        m_client.FakeClick(400, 400);
        if (step.reachesWindow) {
            EXPECT_TRUE(PumpUntil([] { return x11WindowsPressCount > 0; }));
            EXPECT_EQ(m_client.WaitForEventOn<xcb_button_press_event_t>(
                          XCB_BUTTON_PRESS, below, std::chrono::milliseconds(300)),
                nullptr);
        } else {
            EXPECT_NE(m_client.WaitForEventOn<xcb_button_press_event_t>(XCB_BUTTON_PRESS, below), nullptr);
            PumpUntil([] { return false; }, std::chrono::milliseconds(100));
            EXPECT_EQ(x11WindowsPressCount, 0);
        }
    }
    // Later tests start with the pointer over none of their windows.
    m_client.FakeMotion(1900, 1060);
}

TEST_F(X11WindowsTest, LayeredWindowsInputWindowCoversItDirectlyAboveIt)
{
    HWND window = Make(WS_POPUP, WS_EX_LAYERED);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    auto& windows = Win32Compat::Internal::X11Desktop::Instance()->Windows();
    const auto record = windows.Find(window);
    ASSERT_TRUE(record.has_value());
    const xcb_window_t xWindow = record->xWindow;
    const xcb_window_t input = record->inputWindow;
    ASSERT_NE(input, static_cast<xcb_window_t>(XCB_NONE));
    EXPECT_EQ(windows.WindowOf(input), window) << "its pointer events are the window's";
    const auto covers = [&](xcb_window_t below) {
        m_client.Sync();
        const auto shown = m_client.Inspect(xWindow);
        const auto taking = m_client.Inspect(input);
        return taking.viewable && taking.x == shown.x && taking.y == shown.y && taking.width == shown.width
            && taking.height == shown.height && DirectlyAbove(input, below);
    };
    EXPECT_TRUE(covers(xWindow));

    const xcb_window_t other = m_client.CreateWindow(0, 0, 50, 50, 0);
    const auto stack = [&](xcb_window_t moved, xcb_window_t sibling) {
        const std::uint32_t values[] = { sibling, XCB_STACK_MODE_ABOVE };
        xcb_configure_window(m_client.Connection(), moved,
            sibling == XCB_NONE ? XCB_CONFIG_WINDOW_STACK_MODE
                                : XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
            sibling == XCB_NONE ? values + 1 : values);
        m_client.Sync();
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "another window stacked between them", [&] { stack(other, xWindow); } },
        { "the window raised to the top", [&] { stack(xWindow, XCB_NONE); } },
        { "moved and sized by the layer",
            [&] { SetWindowPos(window, nullptr, 300, 200, 250, 150, SWP_NOZORDER | SWP_NOACTIVATE); } },
        { "moved and sized by another client",
            [&] {
                const std::uint32_t values[] = { 40, 50, 640, 480 };
                xcb_configure_window(m_client.Connection(), xWindow,
                    XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                    values);
                m_client.Sync();
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        EXPECT_TRUE(PumpUntil([&] { return covers(xWindow); }));
    }

    // A window manager frames it: the frame is what stacks among the root's windows.
    const auto place = m_client.Inspect(xWindow);
    const xcb_window_t frame = m_client.CreateWindow(place.x, place.y, place.width, place.height, 0);
    xcb_reparent_window(m_client.Connection(), xWindow, frame, 0, 0);
    m_client.Sync();
    EXPECT_TRUE(PumpUntil([&] { return covers(frame); }));
    stack(other, frame);
    EXPECT_TRUE(PumpUntil([&] { return covers(frame); }));
    xcb_reparent_window(m_client.Connection(), xWindow, m_client.Root(), place.x, place.y);
    m_client.Sync();
    EXPECT_TRUE(PumpUntil([&] { return covers(xWindow); }));

    ShowWindow(window, SW_HIDE);
    m_client.Sync();
    EXPECT_FALSE(m_client.Inspect(input).mapped);
    // No longer layered, the window shows and takes input as a whole: its input window goes.
    SetWindowLongW(window, GWL_EXSTYLE, 0);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    m_client.Sync();
    EXPECT_FALSE(m_client.Inspect(input).exists);
    EXPECT_EQ(windows.WindowOf(input), nullptr);
    EXPECT_EQ(windows.Find(window)->inputWindow, static_cast<xcb_window_t>(XCB_NONE));
    SetWindowLongW(window, GWL_EXSTYLE, WS_EX_LAYERED);
    const xcb_window_t next = windows.Find(window)->inputWindow;
    ASSERT_NE(next, static_cast<xcb_window_t>(XCB_NONE));
    DestroyWindow(window);
    m_client.Sync();
    EXPECT_FALSE(m_client.Inspect(next).exists);
}

// Where nobody gives out the focus, keys go to the window under the pointer:
// over a layered window, also where it shows nothing, they are the layer's.
TEST_F(X11WindowsTest, KeysUnderThePointerOverALayeredWindowReachTheLayer)
{
    const auto& presenter = Win32Compat::Internal::X11Desktop::Instance()->Presenter();
    ASSERT_TRUE(PumpUntil([&] { return !presenter.CompositorRunning(); }));
    HWND window = Make(WS_POPUP, WS_EX_LAYERED, nullptr, RECT { 250, 250, 550, 550 });
    ShowWindow(window, SW_SHOWNOACTIVATE);
    const Win32Compat::Testing::PixelImage nothing { 300, 300, std::vector<std::uint8_t>(300 * 300 * 4, 0) };
    ASSERT_TRUE(Win32Compat::Testing::SetWindowPixels(window, nothing));
    ASSERT_TRUE(PumpUntil([&] { return m_client.BoundingShaped(X11TestClient::XWindowOf(window)); }));
    xcb_set_input_focus(
        m_client.Connection(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &X11WindowsKeyHook, GetModuleHandleW(nullptr), 0);
    ASSERT_NE(hook, nullptr);
    x11WindowsKeyCount = 0;
    m_client.FakeMotion(400, 400);
    m_client.FakeKey(X11Keycode::Escape, true);
    m_client.FakeKey(X11Keycode::Escape, false);
    EXPECT_TRUE(PumpUntil([] { return x11WindowsKeyCount == 2; }));
    UnhookWindowsHookEx(hook);
    m_client.FakeMotion(1900, 1060);
}

// Without a window manager, hiding the focused window reverts the server's
// focus to the root: shown again while nobody else took the focus, the window
// takes it back with its map, so keys typed at once reach it (a capture hides
// the program's windows for a moment). Focus another client took meanwhile stays.
TEST_F(X11WindowsTest, AFocusedWindowHiddenAndShownAgainTakesBackTheFocusNobodyTook)
{
    for (const bool otherTakesFocus : { false, true }) {
        SCOPED_TRACE(otherTakesFocus ? "another client took the focus" : "nobody took the focus");
        HWND window = Make(WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, nullptr, RECT { 100, 100, 500, 400 });
        const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
        ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(xWindow).viewable; }));
        ASSERT_TRUE(SetForegroundWindow(window));
        ASSERT_TRUE(PumpUntil([&] { return m_client.InputFocus() == xWindow; }));

        ShowWindow(window, SW_HIDE);
        ASSERT_TRUE(PumpUntil([&] { return !m_client.Inspect(xWindow).viewable; }));
        const xcb_window_t other = m_client.CreateWindow(1000, 100, 50, 50, 0);
        if (otherTakesFocus) {
            xcb_set_input_focus(m_client.Connection(), XCB_INPUT_FOCUS_PARENT, other, XCB_CURRENT_TIME);
            m_client.Sync();
        }
        ShowWindow(window, SW_SHOWNOACTIVATE);
        ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(xWindow).viewable; }));
        if (otherTakesFocus) {
            PumpUntil([] { return false; }, std::chrono::milliseconds(200));
            EXPECT_EQ(m_client.InputFocus(), other);
        } else {
            EXPECT_EQ(m_client.InputFocus(), xWindow) << "the focus is not back with the map";
            // The server's focus activates it in the layer too, once its thread looks.
            EXPECT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window; }));
            m_client.Drain();
            x11WindowsKeyWindow = nullptr;
            m_client.FakeKey(X11Keycode::Escape, true);
            m_client.FakeKey(X11Keycode::Escape, false);
            EXPECT_TRUE(PumpUntil([&] { return x11WindowsKeyWindow == window; }));
        }
        DestroyWindow(window);
        xcb_destroy_window(m_client.Connection(), other);
        xcb_set_input_focus(m_client.Connection(), XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        m_client.Sync();
    }
}

// The focus the program gave a window reaches the layer through the window's
// thread; hidden by that thread before it looked (a capture hides the
// program's windows right after a press activated one), the window stays
// inactive instead of becoming the active window while hidden.
TEST_F(X11WindowsTest, AWindowHiddenBeforeItsThreadHeardOfItsFocusStaysInactive)
{
    HWND window = Make(WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, nullptr, RECT { 100, 100, 500, 400 });
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(xWindow).viewable; }));
    ASSERT_TRUE(SetForegroundWindow(window));
    // No message taken until the window is hidden: its thread has not seen the focus arrive.
    const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
    while (m_client.InputFocus() != xWindow && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(m_client.InputFocus(), xWindow);
    ShowWindow(window, SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] { return !m_client.Inspect(xWindow).viewable; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_NE(GetActiveWindow(), window);
    EXPECT_NE(GetForegroundWindow(), window);
}

// A window the program activates, not shown yet (as a menu is until its
// first frame), stays active when the focus the server gave the window
// before reaches that window's thread only afterwards.
TEST_F(X11WindowsTest, AFocusHeardBeforeTheProgramActivatedAnotherWindowDoesNotTakeItBack)
{
    HWND first = Make(WS_POPUP, WS_EX_TOOLWINDOW, nullptr, RECT { 100, 100, 500, 400 });
    HWND second = Make(WS_POPUP, WS_EX_TOOLWINDOW, nullptr, RECT { 600, 100, 900, 400 });
    ShowWindow(first, SW_SHOWNOACTIVATE);
    const xcb_window_t xFirst = X11TestClient::XWindowOf(first);
    ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(xFirst).viewable; }));
    ASSERT_NE(m_client.InputFocus(), xFirst);
    ASSERT_TRUE(SetForegroundWindow(first));
    // No message taken: the first window's activation waits in this thread's queue.
    const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
    while (m_client.InputFocus() != xFirst && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(m_client.InputFocus(), xFirst);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_TRUE(SetForegroundWindow(second));
    // Its thread takes its messages before the window shows.
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(GetForegroundWindow(), second);
    ShowWindow(second, SW_SHOWNA);
    const xcb_window_t xSecond = X11TestClient::XWindowOf(second);
    EXPECT_TRUE(PumpUntil([&] { return m_client.InputFocus() == xSecond; }));
    EXPECT_EQ(GetForegroundWindow(), second);
    EXPECT_EQ(GetActiveWindow(), second);
}

// On a loaded machine the event thread may read focus changes the server
// made before the program activated its menu (not shown yet) only after that
// activation: the menu stays active, and takes the focus once it shows.
TEST_F(X11WindowsTest, FocusChangesReadOnlyAfterTheProgramActivatedAMenuLeaveItActive)
{
    struct Case {
        const char* name;
        // The focus went on from the toolbar to another client's window.
        bool thenElsewhere;
        // A window manager named the toolbar the active window (EWMH).
        bool namedActive;
    };
    const Case cases[] = {
        { "the focus came to a toolbar", false, false },
        { "the focus came to a toolbar and went on to another client", true, false },
        { "the window manager named the toolbar active", false, true },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        HWND earlier = Make(WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, nullptr, RECT { 100, 100, 300, 300 });
        HWND toolbar = Make(WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, nullptr, RECT { 400, 100, 600, 300 });
        HWND menu = Make(WS_POPUP, WS_EX_TOOLWINDOW, nullptr, RECT { 700, 100, 900, 300 });
        const xcb_window_t xEarlier = X11TestClient::XWindowOf(earlier);
        const xcb_window_t xToolbar = X11TestClient::XWindowOf(toolbar);
        const xcb_window_t other = m_client.CreateWindow(1000, 100, 50, 50, 0);
        ASSERT_TRUE(PumpUntil([&] {
            return m_client.Inspect(xEarlier).viewable && m_client.Inspect(xToolbar).viewable;
        }));
        ASSERT_TRUE(SetForegroundWindow(earlier));
        ASSERT_TRUE(PumpUntil([&] { return m_client.InputFocus() == xEarlier && GetForegroundWindow() == earlier; }));

        // The focus moves while this client holds the server: the event
        // thread stops at the focus leaving the earlier window (it asks the
        // server where the focus went) and reads the rest only once the
        // program has made the menu the foreground window.
        xcb_connection_t* connection = m_client.Connection();
        const xcb_atom_t activeWindow = m_client.Atom("_NET_ACTIVE_WINDOW");
        xcb_grab_server(connection);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xToolbar, XCB_CURRENT_TIME);
        if (row.thenElsewhere)
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, other, XCB_CURRENT_TIME);
        if (row.namedActive)
            xcb_change_property(
                connection, XCB_PROP_MODE_REPLACE, m_client.Root(), activeWindow, XCB_ATOM_WINDOW, 32, 1, &xToolbar);
        // This client's round trip alone: the program's waits for the grab's end.
        X11TestClient::RoundTrip(connection);
        std::thread release([&] {
            const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
            while (GetForegroundWindow() != menu && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            xcb_ungrab_server(connection);
            xcb_flush(connection);
        });
        const BOOL activated = SetForegroundWindow(menu);
        release.join();
        ASSERT_TRUE(activated);
        // A move made after it reaches this thread (the windows') behind
        // whatever those focus changes sent here.
        const std::uint32_t position[] = { 150, 100 };
        xcb_configure_window(connection, xEarlier, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
        m_client.Sync();
        ASSERT_TRUE(PumpUntil([&] { return ClientOnScreen(earlier).left == 150; }));
        EXPECT_EQ(GetForegroundWindow(), menu);

        ShowWindow(menu, SW_SHOWNA);
        const xcb_window_t xMenu = X11TestClient::XWindowOf(menu);
        EXPECT_TRUE(PumpUntil([&] { return m_client.InputFocus() == xMenu; }));
        PumpUntil([&] { return GetForegroundWindow() != menu; }, std::chrono::milliseconds(300));
        EXPECT_EQ(GetForegroundWindow(), menu);
        EXPECT_EQ(GetActiveWindow(), menu);

        for (HWND window : { earlier, toolbar, menu })
            DestroyWindow(window);
        xcb_destroy_window(connection, other);
        xcb_delete_property(connection, m_client.Root(), activeWindow);
        m_client.Sync();
    }
}

// The focus given back with the map reaches the layer through the window's
// thread: keys typed at once, before that thread has looked at its messages,
// still reach the window, after its activation.
TEST_F(X11WindowsTest, KeysTypedAsTheFocusComesBackFollowTheActivationToTheWindow)
{
    HWND window = Make(WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, nullptr, RECT { 100, 100, 500, 400 });
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(xWindow).viewable; }));
    ASSERT_TRUE(SetForegroundWindow(window));
    ASSERT_TRUE(PumpUntil([&] { return m_client.InputFocus() == xWindow; }));
    ShowWindow(window, SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] { return !m_client.Inspect(xWindow).viewable && GetForegroundWindow() != window; }));

    ShowWindow(window, SW_SHOWNOACTIVATE);
    // From here this thread, the window's, takes no message until the keys went through the bridge.
    const auto waitWithoutMessages = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + X11TestPatience;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    };
    ASSERT_TRUE(waitWithoutMessages([&] { return m_client.InputFocus() == xWindow; }));
    x11WindowsInputOrder.clear();
    m_client.FakeKey(X11Keycode::Escape, true);
    ASSERT_TRUE(waitWithoutMessages([] { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }));
    m_client.FakeKey(X11Keycode::Escape, false);
    ASSERT_TRUE(waitWithoutMessages([] { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) == 0; }));

    EXPECT_TRUE(PumpUntil([] {
        return std::find(x11WindowsInputOrder.begin(), x11WindowsInputOrder.end(), WM_KEYUP) != x11WindowsInputOrder.end();
    })) << "the keys were lost";
    EXPECT_EQ(x11WindowsInputOrder, (std::vector<UINT> { WM_ACTIVATE, WM_KEYDOWN, WM_KEYUP }));
    EXPECT_EQ(GetForegroundWindow(), window);
}

// A key down as the window is hidden (the program hides its windows for a
// capture) and let go while it is away reaches no window of the program: once
// the window is back in front, its thread's key state has it up again.
TEST_F(X11WindowsTest, AKeyLetGoWhileTheWindowIsHiddenIsUpWhenItIsBack)
{
    HWND window = Make(WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW, nullptr, RECT { 100, 100, 500, 400 });
    const xcb_window_t xWindow = X11TestClient::XWindowOf(window);
    ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(xWindow).viewable; }));
    ASSERT_TRUE(SetForegroundWindow(window));
    ASSERT_TRUE(PumpUntil([&] { return m_client.InputFocus() == xWindow; }));
    x11WindowsInputOrder.clear();
    m_client.FakeKey(X11Keycode::ShiftLeft, true);
    ASSERT_TRUE(PumpUntil([] { return !x11WindowsInputOrder.empty(); }));
    ASSERT_NE(GetKeyState(VK_SHIFT) & 0x8000, 0);

    ShowWindow(window, SW_HIDE);
    ASSERT_TRUE(PumpUntil([&] { return !m_client.Inspect(xWindow).viewable; }));
    m_client.FakeKey(X11Keycode::ShiftLeft, false);
    ASSERT_TRUE(PumpUntil([] { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) == 0; }));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == window; }));
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_EQ(GetKeyState(VK_LSHIFT) & 0x8000, 0);
}

// A caption-less tool window outside the taskbar is override-redirect, which
// no window manager focuses: activated by the program, it takes the keys all
// the same, and the window in front before takes them again once the program
// activates it in turn. Without a window manager and under openbox.
TEST_F(X11WindowsTest, ActivatedWindowsTakeTheKeysFromAnotherProgramAndGiveThemBack)
{
    const bool haveOpenbox = access("/usr/bin/openbox", X_OK) == 0;
    for (const bool windowManager : { false, true }) {
        SCOPED_TRACE(windowManager ? "under openbox" : "without a window manager");
        if (windowManager && !haveOpenbox) {
            std::printf("openbox is not installed: the window-manager case is left out\n");
            continue;
        }
        // Another client's window, shown before the window manager starts,
        // which adopts it as it finds it.
        xcb_connection_t* connection = m_client.Connection();
        const xcb_window_t other = ShowOtherClientsWindow();
        TemporaryDirectory home;
        std::unique_ptr<ProgramProcess> openbox;
        if (windowManager) {
            openbox = StartOpenbox(home);
            ASSERT_TRUE(PumpUntil([&] { return Managed(other); })) << "openbox did not manage the other client's window";
        } else {
            xcb_set_input_focus(
                connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        }
        auto& foreign = Win32Compat::Internal::X11Desktop::Instance()->ForeignWindows();
        HWND otherWindow = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (otherWindow = foreign.WindowOf(other)) != nullptr; }));
        if (windowManager) {
            ActivateAsAPager(other);
            ASSERT_TRUE(PumpUntil([&] { return m_client.InputFocus() == other && GetForegroundWindow() == otherWindow; }));
        }
        // A window of the program that the window manager manages, when one runs.
        HWND managed = Make(WS_OVERLAPPEDWINDOW, 0, nullptr, { 100, 500, 400, 700 });
        ShowWindow(managed, SW_SHOWNOACTIVATE);
        const xcb_window_t managedX = X11TestClient::XWindowOf(managed);
        ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(managedX).viewable; }));
        if (windowManager) {
            // The user clicks into the other window: the window manager's focus now carries that time.
            m_client.FakeClick(1200, 650);
            ASSERT_TRUE(PumpUntil([&] { return m_client.InputFocus() == other && GetForegroundWindow() == otherWindow; }));
        }
        const xcb_window_t before = m_client.InputFocus();
        // The program's hot key: the program received the user's last input,
        // and may take the foreground from the other program.
        ASSERT_TRUE(RegisterHotKey(managed, 5, MOD_CONTROL | MOD_ALT, 'K'));
        const auto pressHotKey = [&] {
            const int pressed = x11WindowsHotKeyCount;
            m_client.FakeKey(X11Keycode::ControlLeft, true);
            m_client.FakeKey(X11Keycode::AltLeft, true);
            m_client.FakeKey(X11Keycode::KeyK, true);
            m_client.FakeKey(X11Keycode::KeyK, false);
            m_client.FakeKey(X11Keycode::AltLeft, false);
            m_client.FakeKey(X11Keycode::ControlLeft, false);
            return PumpUntil([&] { return x11WindowsHotKeyCount > pressed; });
        };

        HWND toolbar = Make(WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, nullptr, { 300, 300, 700, 360 });
        ShowWindow(toolbar, SW_SHOWNOACTIVATE);
        const xcb_window_t toolbarX = X11TestClient::XWindowOf(toolbar);
        ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(toolbarX).viewable; }));
        EXPECT_TRUE(m_client.Inspect(toolbarX).overrideRedirect);
        // Never activated on its own.
        m_client.SendProtocol(toolbarX, "WM_TAKE_FOCUS");
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(m_client.InputFocus(), before);

        // The pointer rests over the other window, whose keys they are not.
        m_client.FakeMotion(1200, 650);
        ASSERT_TRUE(pressHotKey());
        ASSERT_TRUE(SetForegroundWindow(toolbar));
        EXPECT_TRUE(PumpUntil([&] { return m_client.InputFocus() == toolbarX; }));
        x11WindowsKeyWindow = nullptr;
        m_client.Drain();
        m_client.FakeKey(X11Keycode::Escape, true);
        m_client.FakeKey(X11Keycode::Escape, false);
        EXPECT_TRUE(PumpUntil([&] { return x11WindowsKeyWindow == toolbar; }));

        // Back to the window in front before: its keys again.
        ASSERT_TRUE(SetForegroundWindow(otherWindow));
        EXPECT_TRUE(PumpUntil([&] { return m_client.InputFocus() == before; }));
        ExpectEscapeReachesOnly(other);

        // A managed window: the window manager activates it for the hot key's
        // time, which is newer than the user's click; without a window manager
        // the program gives it the focus itself.
        ASSERT_TRUE(pressHotKey());
        ASSERT_TRUE(SetForegroundWindow(managed));
        EXPECT_TRUE(PumpUntil([&] { return m_client.InputFocus() == managedX; }));
        m_client.Drain();
        x11WindowsKeyWindow = nullptr;
        m_client.FakeKey(X11Keycode::Escape, true);
        m_client.FakeKey(X11Keycode::Escape, false);
        EXPECT_TRUE(PumpUntil([&] { return x11WindowsKeyWindow == managed; }));

        EXPECT_TRUE(UnregisterHotKey(managed, 5));
        DestroyWindow(managed);
        DestroyWindow(toolbar);
        xcb_destroy_window(connection, other);
        if (openbox)
            StopOpenbox(*openbox);
        else
            ClearWindowManagerTraces();
        EXPECT_TRUE(PumpUntil([&] { return foreign.WindowOf(other) == nullptr; }));
    }
    m_client.FakeMotion(1900, 1060);
}

// A window activated while it is still cloaked (a framework window waits for
// its first frame) is mapped afterwards: the window manager, which cannot
// activate a window it does not manage yet, must still be asked once it
// does, or the keys stay with the window the user clicked before. The
// window may be shown without activation first and activated right after, as
// the framework shows a window the user asked for: it still maps with the
// time of the user's input, never with the 0 that tells "do not focus".
TEST_F(X11WindowsTest, AWindowActivatedBeforeItIsMappedTakesTheKeysUnderAWindowManager)
{
    if (access("/usr/bin/openbox", X_OK) != 0) {
        std::printf("openbox is not installed: the test is left out\n");
        return;
    }
    struct Case {
        const char* name;
        int show;
    };
    const Case cases[] = { { "shown active", SW_SHOW }, { "shown, then activated", SW_SHOWNOACTIVATE } };
    const xcb_window_t other = ShowOtherClientsWindow();
    TemporaryDirectory home;
    std::unique_ptr<ProgramProcess> openbox = StartOpenbox(home);
    ASSERT_TRUE(PumpUntil([&] { return Managed(other); })) << "openbox did not manage the other client's window";
    auto& foreign = Win32Compat::Internal::X11Desktop::Instance()->ForeignWindows();
    HWND otherWindow = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (otherWindow = foreign.WindowOf(other)) != nullptr; }));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ActivateAsAPager(other);
        ASSERT_TRUE(PumpUntil([&] { return m_client.InputFocus() == other && GetForegroundWindow() == otherWindow; }));
        // The user clicks into the other window: the window manager's focus now carries that time.
        m_client.FakeClick(1200, 650);
        ASSERT_TRUE(PumpUntil([&] { return m_client.InputFocus() == other && GetForegroundWindow() == otherWindow; }));

        HWND window = Make(WS_OVERLAPPEDWINDOW, 0, nullptr, { 100, 500, 400, 700 });
        // The program's hot key: its time is newer than the click.
        ASSERT_TRUE(RegisterHotKey(window, 6, MOD_CONTROL | MOD_ALT, 'K'));
        const int pressed = x11WindowsHotKeyCount;
        m_client.FakeKey(X11Keycode::ControlLeft, true);
        m_client.FakeKey(X11Keycode::AltLeft, true);
        m_client.FakeKey(X11Keycode::KeyK, true);
        m_client.FakeKey(X11Keycode::KeyK, false);
        m_client.FakeKey(X11Keycode::AltLeft, false);
        m_client.FakeKey(X11Keycode::ControlLeft, false);
        ASSERT_TRUE(PumpUntil([&] { return x11WindowsHotKeyCount > pressed; }));

        // A menu of the program's own has the keys, as a tray menu has while the user picks from it.
        HWND menu = Make(WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, { 300, 300, 500, 400 });
        ShowWindow(menu, SW_SHOW);
        const xcb_window_t menuX = X11TestClient::XWindowOf(menu);
        ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(menuX).viewable; }));
        ASSERT_TRUE(SetForegroundWindow(menu));
        ASSERT_TRUE(PumpUntil([&] { return m_client.InputFocus() == menuX; }));

        // The entry picked opens the window, which shows once it has drawn, and the menu closes.
        BOOL cloak = TRUE;
        ASSERT_EQ(DwmSetWindowAttribute(window, DWMWA_CLOAK, &cloak, sizeof(cloak)), S_OK);
        ShowWindow(window, row.show);
        ASSERT_TRUE(SetForegroundWindow(window));
        ShowWindow(menu, SW_HIDE);
        m_client.Sync();
        const xcb_window_t windowX = X11TestClient::XWindowOf(window);
        EXPECT_FALSE(windowX != XCB_NONE && m_client.Inspect(windowX).viewable) << "shown while cloaked";
        // Long enough for the window manager to have turned down the early request.
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        cloak = FALSE;
        ASSERT_EQ(DwmSetWindowAttribute(window, DWMWA_CLOAK, &cloak, sizeof(cloak)), S_OK);
        EXPECT_TRUE(PumpUntil([&] { return m_client.InputFocus() == X11TestClient::XWindowOf(window); }))
            << "the keys stay with " << m_client.InputFocus();
        const std::optional<X11TestClient::Property> userTime = m_client.ReadProperty(X11TestClient::XWindowOf(window), "_NET_WM_USER_TIME");
        EXPECT_TRUE(!userTime || userTime->Values().empty() || userTime->Values().front() != 0)
            << "mapped with a user time of 0";
        m_client.Drain();
        x11WindowsKeyWindow = nullptr;
        m_client.FakeKey(X11Keycode::Escape, true);
        m_client.FakeKey(X11Keycode::Escape, false);
        EXPECT_TRUE(PumpUntil([&] { return x11WindowsKeyWindow == window; }));

        EXPECT_TRUE(UnregisterHotKey(window, 6));
        DestroyWindow(window);
        DestroyWindow(menu);
    }
    xcb_destroy_window(m_client.Connection(), other);
    StopOpenbox(*openbox);
}

// A window the program shows without activating it leaves the keys where
// they are: under openbox the window manager would otherwise focus it as it
// maps, and typing meant for the other program's window would reach it.
TEST_F(X11WindowsTest, AWindowShownWithoutActivationLeavesTheKeysWithAnotherProgram)
{
    if (access("/usr/bin/openbox", X_OK) != 0) {
        std::printf("openbox is not installed: the test is left out\n");
        return;
    }
    const xcb_window_t other = ShowOtherClientsWindow();
    TemporaryDirectory home;
    std::unique_ptr<ProgramProcess> openbox = StartOpenbox(home);
    ASSERT_TRUE(PumpUntil([&] { return Managed(other); })) << "openbox did not manage the other client's window";
    auto& foreign = Win32Compat::Internal::X11Desktop::Instance()->ForeignWindows();
    HWND otherWindow = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (otherWindow = foreign.WindowOf(other)) != nullptr; }));
    ActivateAsAPager(other);
    ASSERT_TRUE(PumpUntil([&] { return m_client.InputFocus() == other && GetForegroundWindow() == otherWindow; }));

    HWND shown = Make(WS_OVERLAPPEDWINDOW, 0, nullptr, { 100, 500, 400, 700 });
    ShowWindow(shown, SW_SHOWNOACTIVATE);
    const xcb_window_t shownX = X11TestClient::XWindowOf(shown);
    ASSERT_TRUE(PumpUntil([&] { return m_client.Inspect(shownX).viewable && Managed(shownX); }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(m_client.InputFocus(), other);
    EXPECT_EQ(GetForegroundWindow(), otherWindow);
    ExpectEscapeReachesOnly(other);

    DestroyWindow(shown);
    xcb_destroy_window(m_client.Connection(), other);
    StopOpenbox(*openbox);
    EXPECT_TRUE(PumpUntil([&] { return foreign.WindowOf(other) == nullptr; }));
}

} // namespace
} // namespace Tovalin::Testing
