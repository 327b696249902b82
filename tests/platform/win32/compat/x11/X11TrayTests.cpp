#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11StatusNotifierTestSupport.h"
#include "tests/platform/win32/compat/x11/X11TestClient.h"
#include "tests/support/ChildTestProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/X11TestTrayManager.h"

#include "tovalin/win32/Win32TrayIcon.h"
#include "tovalin/platform/win32/compat/ShellNotifyIcon.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11ForeignWindows.h"
#include "tovalin/platform/win32/compat/x11/X11Tray.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

constexpr UINT TrayTestCallback = WM_APP + 301;

struct TrayTestMessage {
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool operator==(const TrayTestMessage&) const = default;
};

// What the tests' window saw, and the icon it adds again on
// "TaskbarCreated" (as the program's tray icon does).
struct TrayTestWindowState {
    std::vector<TrayTestMessage> callbacks;
    int taskbarCreated = 0;
    std::optional<NOTIFYICONDATAW> readd;
};

TrayTestWindowState& TrayTestWindow()
{
    static TrayTestWindowState state;
    return state;
}

LRESULT TrayTestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static const UINT taskbarCreated = RegisterWindowMessageW(u"TaskbarCreated");
    TrayTestWindowState& state = TrayTestWindow();
    if (message == TrayTestCallback) {
        state.callbacks.push_back({ wParam, lParam });
        return 0;
    }
    if (message == taskbarCreated) {
        ++state.taskbarCreated;
        if (state.readd) {
            NOTIFYICONDATAW data = *state.readd;
            Shell_NotifyIconW(NIM_ADD, &data);
            data.uVersion = NOTIFYICON_VERSION_4;
            Shell_NotifyIconW(NIM_SETVERSION, &data);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A 16 × 16 icon: red on the left half, blue on the right.
HICON MakeTrayTestIcon()
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = -16;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pixels[y * 16 + x] = x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
    const std::uint8_t maskBits[32] = {};
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskBits);
    ICONINFO iconInfo { TRUE, 8, 8, mask, color };
    HICON icon = CreateIconIndirect(&iconInfo);
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

class X11TrayTest : public X11BridgeTest {
protected:
    // A session bus of the tests' own, so that no watcher of the machine's
    // session turns the icons into StatusNotifierItems.
    static X11TestSessionBus& Bus() { return X11SharedTestSessionBus(); }

    static void SetUpTestSuite()
    {
        Bus();
        X11BridgeTest::SetUpTestSuite();
    }

    void SetUp() override
    {
        TrayTestWindow() = {};
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &TrayTestProcedure;
        windowClass.lpszClassName = u"X11TrayTestWindow";
        RegisterClassExW(&windowClass);
        m_window = CreateWindowExW(0, u"X11TrayTestWindow", u"tray test", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
            nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        m_icon = MakeTrayTestIcon();
        ASSERT_NE(m_icon, nullptr);
    }

    void TearDown() override
    {
        DestroyWindow(m_window);
        DestroyIcon(m_icon);
        m_manager.reset();
        PumpUntil([] { return Tray().Manager() == XCB_NONE; });
    }

    static Win32Compat::Internal::X11Tray& Tray() { return Win32Compat::Internal::X11Desktop::Instance()->Tray(); }

    // Starts a tray manager and waits until the bridge follows it and the
    // window has heard "TaskbarCreated" for it.
    X11TestTrayManager& StartManager(bool offerArgbVisual = false)
    {
        m_manager.reset();
        const int heard = TrayTestWindow().taskbarCreated;
        m_manager = std::make_unique<X11TestTrayManager>(Server().Connect(), offerArgbVisual);
        const xcb_window_t window = m_manager->Window();
        EXPECT_TRUE(PumpUntil([&] { return Tray().Manager() == window && TrayTestWindow().taskbarCreated > heard; }));
        return *m_manager;
    }

    NOTIFYICONDATAW IconData(UINT id, const char16_t* tip) const
    {
        NOTIFYICONDATAW data {};
        data.cbSize = sizeof(data);
        data.hWnd = m_window;
        data.uID = id;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = TrayTestCallback;
        data.hIcon = m_icon;
        std::u16string text(tip);
        std::memcpy(data.szTip, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        return data;
    }

    // Adds the icon in `version` (0: never set) and waits for it to dock.
    xcb_window_t AddDocked(NOTIFYICONDATAW data, UINT version)
    {
        const std::size_t before = m_manager->Docked().size();
        EXPECT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
        if (version != 0) {
            data.uVersion = version;
            EXPECT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &data));
        }
        if (!PumpUntil([&] { return m_manager->Docked().size() == before + 1; }))
            return XCB_NONE;
        return m_manager->Docked().back();
    }

    HWND m_window = nullptr;
    HICON m_icon = nullptr;
    std::unique_ptr<X11TestTrayManager> m_manager;
};

TEST_F(X11TrayTest, DocksTheIconWithItsPixelsAndToolTipAndUndocksItOnDelete)
{
    struct Case {
        bool offerArgbVisual;
        std::uint32_t red;
        std::uint32_t blue;
    };
    const Case cases[] = {
        { false, 0xFF0000u, 0x0000FFu },
        { true, 0xFFFF0000u, 0xFF0000FFu },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.offerArgbVisual ? "32-bit visual" : "root visual");
        X11TestTrayManager& manager = StartManager(test.offerArgbVisual);
        if (test.offerArgbVisual && !manager.ArgbVisualOffered())
            continue;
        NOTIFYICONDATAW data = IconData(1, u"Scrivlet \u00e9t\u00e9");
        const xcb_window_t docked = AddDocked(data, NOTIFYICON_VERSION_4);
        ASSERT_NE(docked, static_cast<xcb_window_t>(XCB_NONE));
        EXPECT_EQ(manager.Depth(docked), test.offerArgbVisual ? 32 : 24);
        // 16 pixels drawn onto the tray's 24: each half keeps its colour.
        EXPECT_TRUE(PumpUntil([&] {
            return manager.Pixel(docked, 3, 12) == test.red && manager.Pixel(docked, 20, 12) == test.blue;
        })) << std::hex << manager.Pixel(docked, 3, 12).value_or(0) << " " << manager.Pixel(docked, 20, 12).value_or(0);
        // The tool tip is the window's name, under both names trays read.
        EXPECT_EQ(manager.Name(docked), "Scrivlet \xc3\xa9t\xc3\xa9");
        EXPECT_EQ(manager.Name(docked, "WM_NAME"), "Scrivlet \xc3\xa9t\xc3\xa9");

        data = IconData(1, u"Saved");
        data.uFlags = NIF_TIP;
        ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
        EXPECT_TRUE(PumpUntil([&] { return manager.Name(docked) == "Saved"; }));
        EXPECT_EQ(manager.Name(docked, "WM_NAME"), "Saved");
        EXPECT_EQ(manager.Docked(), std::vector<xcb_window_t> { docked });

        ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
        EXPECT_TRUE(PumpUntil([&] { return manager.Docked().empty(); }));
    }
}

TEST_F(X11TrayTest, AHiddenIconLeavesTheTrayUntilShownAgain)
{
    X11TestTrayManager& manager = StartManager();
    NOTIFYICONDATAW data = IconData(1, u"hidden");
    ASSERT_NE(AddDocked(data, NOTIFYICON_VERSION_4), static_cast<xcb_window_t>(XCB_NONE));
    data.uFlags = NIF_STATE;
    data.dwState = NIS_HIDDEN;
    data.dwStateMask = NIS_HIDDEN;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    EXPECT_TRUE(PumpUntil([&] { return manager.Docked().empty(); }));
    data.dwState = 0;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    EXPECT_TRUE(PumpUntil([&] { return manager.Docked().size() == 1; }));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
}

TEST_F(X11TrayTest, ClicksBecomeTheCallbackMessagesOfTheIconsVersion)
{
    constexpr UINT Id = 7;
    struct Case {
        const char* name;
        UINT version;
        std::uint8_t button;
        int clicks;
        std::vector<UINT> events;
    };
    const Case cases[] = {
        { "left, version 4", NOTIFYICON_VERSION_4, 1, 1, { WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT } },
        { "right, version 4", NOTIFYICON_VERSION_4, 3, 1, { WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU } },
        { "double, version 4", NOTIFYICON_VERSION_4, 1, 2,
            { WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP, NIN_SELECT } },
        { "left, first version", 0, 1, 1, { WM_LBUTTONDOWN, WM_LBUTTONUP } },
        { "right, first version", 0, 3, 1, { WM_RBUTTONDOWN, WM_RBUTTONUP } },
        { "double, first version", 0, 1, 2, { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP } },
        { "right, version 3", NOTIFYICON_VERSION, 3, 1, { WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU } },
    };
    X11TestTrayManager& manager = StartManager();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        TrayTestWindow().callbacks.clear();
        NOTIFYICONDATAW data = IconData(Id, u"click");
        ASSERT_NE(AddDocked(data, test.version), static_cast<xcb_window_t>(XCB_NONE));
        const auto [x, y] = manager.SlotCentre(0);
        manager.Click(test.button, x, y, test.clicks);

        std::vector<TrayTestMessage> expected;
        for (UINT event : test.events) {
            if (test.version == NOTIFYICON_VERSION_4)
                expected.push_back({ static_cast<WPARAM>(static_cast<DWORD>(x) | (static_cast<DWORD>(y) << 16)),
                    static_cast<LPARAM>(event | (Id << 16)) });
            else
                expected.push_back({ Id, static_cast<LPARAM>(event) });
        }
        EXPECT_TRUE(PumpUntil([&] { return TrayTestWindow().callbacks.size() >= expected.size(); }));
        PumpUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(TrayTestWindow().callbacks, expected);

        ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
        EXPECT_TRUE(PumpUntil([&] { return manager.Docked().empty(); }));
    }
}

// Another program has the keyboard when the user clicks the program's icon
// in the panel: the menu the program then shows takes the keys from it, as
// the owner of a clicked icon may on Windows.
TEST_F(X11TrayTest, TheMenuOfAClickedIconTakesTheKeysFromAnotherProgram)
{
    struct Case {
        const char* name;
        std::uint8_t button;
    };
    const Case cases[] = { { "right click", 3 }, { "left click", 1 } };
    X11TestTrayManager& manager = StartManager();
    NOTIFYICONDATAW data = IconData(8, u"menu");
    ASSERT_NE(AddDocked(data, NOTIFYICON_VERSION_4), static_cast<xcb_window_t>(XCB_NONE));
    // The other program's window, made active as a window manager makes it.
    X11TestClient client;
    xcb_connection_t* connection = client.Connection();
    const xcb_window_t other = xcb_generate_id(connection);
    const std::uint32_t values[] = { XCB_EVENT_MASK_KEY_PRESS };
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, other, client.Root(), 200, 200, 300, 200, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection, other);
    client.Sync();
    auto& foreign = Win32Compat::Internal::X11Desktop::Instance()->ForeignWindows();
    HWND otherWindow = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (otherWindow = foreign.WindowOf(other)) != nullptr; }));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, client.Root(), client.Atom("_NET_ACTIVE_WINDOW"),
            XCB_ATOM_WINDOW, 32, 1, &other);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, other, XCB_CURRENT_TIME);
        client.Sync();
        ASSERT_TRUE(PumpUntil([&] { return client.InputFocus() == other && GetForegroundWindow() == otherWindow; }));

        TrayTestWindow().callbacks.clear();
        const auto [x, y] = manager.SlotCentre(0);
        manager.Click(row.button, x, y);
        ASSERT_TRUE(PumpUntil([&] { return !TrayTestWindow().callbacks.empty(); }));
        // The menu, as the framework's tray menu window is made, then shown and activated in one.
        HWND menu = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"X11TrayTestWindow", u"menu", WS_POPUP, 1600, 900,
            200, 120, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(menu, nullptr);
        ShowWindow(menu, SW_SHOW);
        EXPECT_EQ(GetForegroundWindow(), menu);
        const xcb_window_t menuX = X11TestClient::XWindowOf(menu);
        EXPECT_TRUE(PumpUntil([&] { return client.InputFocus() == menuX; }))
            << "the keys stay with " << client.InputFocus();

        DestroyWindow(menu);
    }
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    xcb_delete_property(connection, client.Root(), client.Atom("_NET_ACTIVE_WINDOW"));
    xcb_destroy_window(connection, other);
    client.Sync();
    EXPECT_TRUE(PumpUntil([&] { return foreign.WindowOf(other) == nullptr; }));
}

TEST_F(X11TrayTest, ANewTrayManagerGetsTheIconsTheProgramAddsAgain)
{
    StartManager();
    NOTIFYICONDATAW kept = IconData(1, u"kept");
    NOTIFYICONDATAW dropped = IconData(2, u"dropped");
    const xcb_window_t first = AddDocked(kept, NOTIFYICON_VERSION_4);
    ASSERT_NE(first, static_cast<xcb_window_t>(XCB_NONE));
    ASSERT_NE(AddDocked(dropped, NOTIFYICON_VERSION_4), static_cast<xcb_window_t>(XCB_NONE));
    TrayTestWindow().readd = kept;

    // The tray quits: its save set hands the icons back to the root, where
    // they must not show.
    m_manager.reset();
    ASSERT_TRUE(PumpUntil([] { return Tray().Manager() == XCB_NONE; }));
    xcb_connection_t* observer = Server().Connect();
    EXPECT_TRUE(PumpUntil([&] {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(observer, xcb_get_window_attributes(observer, first), nullptr);
        const bool hidden = reply == nullptr || reply->map_state != XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return hidden;
    }));
    xcb_disconnect(observer);
    const int heard = TrayTestWindow().taskbarCreated;
    PumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(TrayTestWindow().taskbarCreated, heard);

    // A new tray: the program hears "TaskbarCreated" and adds its icon again;
    // the icon it does not add stays away.
    X11TestTrayManager& second = StartManager();
    EXPECT_EQ(TrayTestWindow().taskbarCreated, heard + 1);
    EXPECT_TRUE(PumpUntil([&] { return second.Docked().size() == 1; }));
    PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(second.Docked().size(), 1u);
    EXPECT_EQ(second.Name(second.Docked().front()), "kept");

    const auto [x, y] = second.SlotCentre(0);
    TrayTestWindow().callbacks.clear();
    second.Click(1, x, y);
    EXPECT_TRUE(PumpUntil([] { return TrayTestWindow().callbacks.size() == 3; })) << TrayTestWindow().callbacks.size();
    TrayTestWindow().readd.reset();
    Shell_NotifyIconW(NIM_DELETE, &kept);
}

TEST_F(X11TrayTest, ATrayAnnouncingItselfAgainKeepsItsIcons)
{
    X11TestTrayManager& manager = StartManager();
    NOTIFYICONDATAW data = IconData(1, u"kept");
    const xcb_window_t docked = AddDocked(data, NOTIFYICON_VERSION_4);
    ASSERT_NE(docked, static_cast<xcb_window_t>(XCB_NONE));
    const int heard = TrayTestWindow().taskbarCreated;
    TrayTestWindow().callbacks.clear();

    // The click reaches the bridge after the announcement: once it comes
    // back, the announcement was heard.
    manager.Announce();
    const auto [x, y] = manager.SlotCentre(0);
    manager.Click(1, x, y);
    EXPECT_TRUE(PumpUntil([] { return TrayTestWindow().callbacks.size() == 3; })) << "the icon still takes clicks";
    EXPECT_EQ(manager.Docked(), std::vector<xcb_window_t> { docked });
    EXPECT_TRUE(manager.Viewable(docked));
    EXPECT_EQ(TrayTestWindow().taskbarCreated, heard) << "the same tray is no new notification area";
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
}

// An icon added while no tray was known (none yet, or one starting that the
// bridge has not heard of) is the first tray's, without being added again.
TEST_F(X11TrayTest, AnIconAddedBeforeAnyTrayDocksInTheFirstOne)
{
    for (const bool offerArgbVisual : { false, true }) {
        SCOPED_TRACE(offerArgbVisual ? "32-bit visual" : "root visual");
        NOTIFYICONDATAW data = IconData(4, u"early");
        ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
        X11TestTrayManager& manager = StartManager(offerArgbVisual);
        ASSERT_TRUE(PumpUntil([&] { return manager.Docked().size() == 1; })) << "docked without being added again";
        const xcb_window_t docked = manager.Docked().front();
        EXPECT_EQ(manager.Name(docked), "early");
        EXPECT_EQ(manager.Depth(docked), manager.ArgbVisualOffered() ? 32 : 24);
        EXPECT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data)) << "the shell still holds it";
        ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
        EXPECT_TRUE(PumpUntil([&] { return manager.Docked().empty(); }));
        m_manager.reset();
        ASSERT_TRUE(PumpUntil([] { return Tray().Manager() == XCB_NONE; }));
    }
}

// The program's own tray icon, not the test's window: it hears
// "TaskbarCreated" and adds itself again, however one tray follows another.
TEST_F(X11TrayTest, TheProgramsTrayIconDocksInEachNewTray)
{
    struct Case {
        const char* name;
        bool oldExitsFirst;
    };
    const Case cases[] = {
        { "the old tray exits, then a new one starts", true },
        { "a new tray takes over from one still running", false },
    };
    StartManager();
    TrayIconOptions options;
    options.ToolTip = "Scrivlet";
    options.Visible = true;
    std::unique_ptr<Platform::Win32::Win32TrayIcon> icon = Platform::Win32::Win32TrayIcon::Create(options);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return m_manager->Docked().size() == 1; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<X11TestTrayManager> previous = std::move(m_manager);
        if (c.oldExitsFirst)
            previous.reset();
        m_manager = std::make_unique<X11TestTrayManager>(Server().Connect());
        const xcb_window_t next = m_manager->Window();
        EXPECT_TRUE(PumpUntil([&] { return Tray().Manager() == next; }));
        previous.reset();
        ASSERT_TRUE(PumpUntil([&] { return m_manager->Docked().size() == 1; })) << "docked in the new tray";
        EXPECT_EQ(m_manager->Name(m_manager->Docked().front()), "Scrivlet");
    }
    icon.reset();
    EXPECT_TRUE(PumpUntil([&] { return m_manager->Docked().empty(); }));
}

// The root's property the program's child sets as it starts adding its icon.
constexpr std::string_view TrayTestAddingProperty = "_TOVALIN_TEST_TRAY_ADDING";

// The program's tray icon, with the session bus its parent names (none when
// that is empty), until it is ended. Its click handler counts in the tool tip
// the tray shows; a creation that took as long as a bus call may wait says so
// there instead of "Scrivlet".
TEST(X11TrayProgramChild, ShowsTheProgramsIconUntilEnded)
{
    if (ChildTestRole() != "x11-tray-program")
        GTEST_SKIP() << "Runs only as the child of the tray tests with the program's icon.";
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"); bus != nullptr && bus[0] == '\0')
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(Win32Compat::Internal::DesktopBridge::Connected());
    TrayIconOptions options;
    options.ToolTip = "Scrivlet";
    options.Visible = true;
    {
        X11TestClient signal;
        const std::uint32_t adding = 1;
        xcb_change_property(signal.Connection(), XCB_PROP_MODE_REPLACE, signal.Root(),
            signal.Atom(TrayTestAddingProperty), XCB_ATOM_CARDINAL, 32, 1, &adding);
    }
    const auto started = std::chrono::steady_clock::now();
    std::unique_ptr<Platform::Win32::Win32TrayIcon> icon = Platform::Win32::Win32TrayIcon::Create(options);
    ASSERT_NE(icon, nullptr);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (took >= std::chrono::seconds(2))
        icon->SetToolTip("created in " + std::to_string(took.count()) + " ms");
    int clicks = 0;
    icon->SetClickHandler([&] { icon->SetToolTip("clicked " + std::to_string(++clicks)); });
    const auto deadline = std::chrono::steady_clock::now() + 4 * X11TestPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A tray that already owns the selection and has announced itself before the
// program starts, then a tray that replaces it: each is asked to dock a
// window that carries _XEMBED_INFO, and a click on the docked icon reaches
// the program's click handler; a session bus that is missing or never
// answers holds none of it back.
TEST_F(X11TrayTest, TheProgramsIconDocksInTheTrayThereAndTheNextWhateverTheSessionBus)
{
    if (ChildTestRole())
        GTEST_SKIP();
    X11SilentSessionBus silent;
    struct Case {
        const char* name;
        std::string bus;
    };
    const Case cases[] = {
        { "no session bus", "" },
        { "a session bus that never answers", silent.Address() },
    };
    // The name the docked icon shows; empty while none or several are docked.
    const auto shownName = [](const X11TestTrayManager& tray) {
        const std::vector<xcb_window_t> docked = tray.Docked();
        return docked.size() == 1 ? tray.Name(docked.front()) : std::string();
    };
    const auto dockedAndClicked = [&](X11TestTrayManager& tray, const std::string& before, const std::string& after) {
        ASSERT_TRUE(PumpUntil([&] { return !tray.Requests().empty() && shownName(tray) == before; }))
            << "docked: " << tray.Docked().size() << ", shown as \"" << shownName(tray) << "\"";
        for (const X11TestTrayManager::DockRequest& request : tray.Requests())
            EXPECT_TRUE(request.xembedInfo) << "asked to dock a window without _XEMBED_INFO";
        const auto [x, y] = tray.SlotCentre(0);
        tray.Click(1, x, y);
        EXPECT_TRUE(PumpUntil([&] { return shownName(tray) == after; }))
            << "the click did not reach the program: " << shownName(tray);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11TestTrayManager& first = StartManager();
        TemporaryDirectory runtime;
        ChildTestProcess program("X11TrayProgramChild.ShowsTheProgramsIconUntilEnded", "x11-tray-program",
            { { "DBUS_SESSION_BUS_ADDRESS", c.bus }, { "XDG_RUNTIME_DIR", runtime.Path().string() } });
        {
            SCOPED_TRACE("the tray already there");
            dockedAndClicked(first, "Scrivlet", "clicked 1");
        }
        // The tray dies (its connection closes) and another announces itself.
        m_manager.reset();
        m_manager = std::make_unique<X11TestTrayManager>(Server().Connect());
        {
            SCOPED_TRACE("the tray that replaced it");
            dockedAndClicked(*m_manager, "clicked 1", "clicked 2");
        }
        program.Kill();
    }
}

// A tray that starts while the program is still adding its icon (waiting
// for a session bus that never answers, with no tray to dock in) gets that
// icon as one no tray has held: asked once, for a window that stays.
TEST_F(X11TrayTest, ATrayStartingWhileTheIconIsAddedIsAskedToDockItOnce)
{
    if (ChildTestRole())
        GTEST_SKIP();
    X11SilentSessionBus silent;
    X11TestClient observer;
    xcb_delete_property(observer.Connection(), observer.Root(), observer.Atom(TrayTestAddingProperty));
    observer.Sync();
    TemporaryDirectory runtime;
    ChildTestProcess program("X11TrayProgramChild.ShowsTheProgramsIconUntilEnded", "x11-tray-program",
        { { "DBUS_SESSION_BUS_ADDRESS", silent.Address() }, { "XDG_RUNTIME_DIR", runtime.Path().string() } });
    ASSERT_TRUE(PumpUntil([&] { return observer.ReadProperty(observer.Root(), TrayTestAddingProperty).has_value(); }));
    X11TestTrayManager& tray = StartManager();

    // Its adding waited for the bus, so its name says how long that took.
    ASSERT_TRUE(PumpUntil([&] { return tray.Docked().size() == 1; })) << "docked: " << tray.Docked().size();
    // The program hears "TaskbarCreated" too, and adds its icon again: the
    // shell still holds it, so that asks for nothing more.
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    const std::vector<X11TestTrayManager::DockRequest> requests = tray.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests.front().xembedInfo);
    EXPECT_EQ(tray.Docked(), std::vector<xcb_window_t> { requests.front().window });
    program.Kill();
    xcb_delete_property(observer.Connection(), observer.Root(), observer.Atom(TrayTestAddingProperty));
}

class X11StatusNotifierItemsTest : public X11TrayTest {
protected:
    void TearDown() override
    {
        m_watcher.reset();
        EXPECT_TRUE(PumpUntil([] { return !Tray().StatusNotifierItems().WatcherPresent(); }));
        X11TrayTest::TearDown();
    }

    X11TestStatusNotifierWatcher& StartWatcher()
    {
        m_watcher.reset();
        m_watcher = std::make_unique<X11TestStatusNotifierWatcher>(Bus());
        EXPECT_TRUE(PumpUntil([] { return Tray().StatusNotifierItems().WatcherPresent(); }));
        return *m_watcher;
    }

    std::unique_ptr<X11TestStatusNotifierWatcher> m_watcher;
};

TEST_F(X11StatusNotifierItemsTest, AnIconBecomesAnItemWithItsPixelsTitleAndClicks)
{
    constexpr UINT Id = 3;
    X11TestStatusNotifierWatcher& watcher = StartWatcher();
    NOTIFYICONDATAW data = IconData(Id, u"Scrivlet");
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    data.uVersion = NOTIFYICON_VERSION_4;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_SETVERSION, &data));
    ASSERT_TRUE(PumpUntil([&] { return watcher.Registered().size() == 1; }));
    const auto [service, path] = watcher.Registered().front();
    EXPECT_EQ(path, Tray().StatusNotifierItems().PathOf(m_window, Id));

    X11TestStatusNotifierHost host(Bus(), service, path);
    EXPECT_EQ(host.Text("Title"), "Scrivlet");
    EXPECT_EQ(host.ToolTipTitle(), "Scrivlet");
    EXPECT_EQ(host.Text("Category"), "ApplicationStatus");
    EXPECT_EQ(host.Text("Status"), "Active");
    const auto icon = host.Icon();
    ASSERT_TRUE(icon.has_value());
    ASSERT_EQ(icon->width, 16);
    ASSERT_EQ(icon->height, 16);
    ASSERT_EQ(icon->argb.size(), 16u * 16u * 4u);
    // Big-endian ARGB: the red left half, the blue right half.
    EXPECT_EQ(std::vector<std::uint8_t>(icon->argb.begin(), icon->argb.begin() + 4),
        (std::vector<std::uint8_t> { 0xFF, 0xFF, 0x00, 0x00 }));
    EXPECT_EQ(std::vector<std::uint8_t>(icon->argb.begin() + 60, icon->argb.begin() + 64),
        (std::vector<std::uint8_t> { 0xFF, 0x00, 0x00, 0xFF }));

    struct Case {
        const char* method;
        std::int32_t x;
        std::int32_t y;
        std::vector<UINT> events;
        // The anchor as it reaches wParam: coordinates beyond 16 bits are held at the edge.
        std::int16_t anchorX;
        std::int16_t anchorY;
    };
    const Case cases[] = {
        { "Activate", 10, 20, { WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT }, 10, 20 },
        { "ContextMenu", 300, 5, { WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU }, 300, 5 },
        { "SecondaryActivate", 1, 2, { WM_MBUTTONDOWN, WM_MBUTTONUP }, 1, 2 },
        { "Activate", 100000, -100000, { WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT }, 32767, -32767 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.method);
        TrayTestWindow().callbacks.clear();
        ASSERT_TRUE(host.Call(test.method, test.x, test.y));
        std::vector<TrayTestMessage> expected;
        const auto anchor = static_cast<WPARAM>(static_cast<DWORD>(static_cast<std::uint16_t>(test.anchorX))
            | (static_cast<DWORD>(static_cast<std::uint16_t>(test.anchorY)) << 16));
        for (UINT event : test.events)
            expected.push_back({ anchor, static_cast<LPARAM>(event | (Id << 16)) });
        EXPECT_TRUE(PumpUntil([&] { return TrayTestWindow().callbacks.size() >= expected.size(); }));
        EXPECT_EQ(TrayTestWindow().callbacks, expected);
    }

    data.uFlags = NIF_TIP;
    std::memcpy(data.szTip, u"Saved", sizeof(u"Saved"));
    ASSERT_TRUE(Shell_NotifyIconW(NIM_MODIFY, &data));
    EXPECT_TRUE(PumpUntil([&] { return host.Text("Title") == "Saved"; }));
    EXPECT_EQ(host.ToolTipTitle(), "Saved");

    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    EXPECT_TRUE(PumpUntil([&] { return !host.Text("Title").has_value(); }));
    EXPECT_FALSE(host.Call("Activate", 1, 1));
}

TEST_F(X11StatusNotifierItemsTest, ARestartedWatcherGetsTheItemsAgain)
{
    StartWatcher();
    NOTIFYICONDATAW data = IconData(1, u"again");
    ASSERT_TRUE(Shell_NotifyIconW(NIM_ADD, &data));
    ASSERT_TRUE(PumpUntil([&] { return m_watcher->Registered().size() == 1; }));
    const std::string path = m_watcher->Registered().front().second;

    m_watcher.reset();
    ASSERT_TRUE(PumpUntil([] { return !Tray().StatusNotifierItems().WatcherPresent(); }));
    X11TestStatusNotifierWatcher& second = StartWatcher();
    ASSERT_TRUE(PumpUntil([&] { return second.Registered().size() == 1; }));
    EXPECT_EQ(second.Registered().front().second, path);
    Shell_NotifyIconW(NIM_DELETE, &data);
}

} // namespace
} // namespace Tovalin::Testing
