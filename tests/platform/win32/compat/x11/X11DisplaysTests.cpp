/*
 * Exercises how the compat layer turns the X server's root window properties and RandR monitors
 * into Win32 monitors, work areas, DPI values and window messages. The fixture's own X connection
 * writes to the root, the layer picks the change up on its side, and the test thread pumps
 * messages until the monitor functions or a window's message log show the result. Because changes
 * arrive asynchronously, a test waits for a state that the previous step could not already have
 * satisfied. The root window is shared between tests, so the fixture puts the desktop back both
 * before and after each one and waits until its announcement is over. The closing test needs no
 * server and feeds resource strings straight to the Xft.dpi parser.
 */
#include "tests/platform/win32/compat/TestWindows.h"
#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11KeyboardTestSupport.h"
#include "tests/platform/win32/compat/x11/X11RandrSetMonitor.h"

#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/SystemParameters.h"
#include "tovalin/platform/win32/compat/WinUserHotKeys.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11Displays.h"
#include "tovalin/platform/win32/compat/x11/X11XftDpi.h"

#include <sys/uio.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

// A copy of what the Win32 functions reported for one monitor at one moment; it does not follow
// later changes. The dpi field holds the horizontal value.
struct X11ListedMonitor {
    HMONITOR handle = nullptr;
    RECT monitor {};
    RECT work {};
    bool primary = false;
    std::u16string name;
    UINT dpi = 0;
};

// Collects the handles first and queries them afterwards. The result keeps the enumeration order,
// and tests rely on the primary monitor being at index 0.
std::vector<X11ListedMonitor> X11ListMonitors()
{
    std::vector<HMONITOR> handles;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM list) {
            // The callback must convert to a plain function pointer, so it can't capture; the
            // vector's address travels through the LPARAM instead.
            reinterpret_cast<std::vector<HMONITOR>*>(list)->push_back(monitor);
            // Returning FALSE would end the enumeration after the first monitor.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&handles));
    std::vector<X11ListedMonitor> monitors;
    for (HMONITOR handle : handles) {
        MONITORINFOEXW info {};
        // The size tells GetMonitorInfoW that this is the extended structure, so it has to be set
        // before the call for szDevice to be filled.
        info.cbSize = sizeof(info);
        // A handle that can't be queried is left out, so the list may be shorter than the
        // enumeration. Callers that poll for a size then simply try again.
        if (!GetMonitorInfoW(handle, &info))
            continue;
        // If the DPI query fails these stay 0, which no test expects, so a failure can't pass for
        // 96.
        UINT dpiX = 0;
        UINT dpiY = 0;
        GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpiX, &dpiY);
        monitors.push_back(
            { handle, info.rcMonitor, info.rcWork, (info.dwFlags & MONITORINFOF_PRIMARY) != 0, info.szDevice, dpiX });
    }
    return monitors;
}

// Edges must match exactly; there is no tolerance for rounding.
bool X11SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives left, top, right, bottom for failure messages, so the last two numbers are edges and not a
// width and height.
std::string X11RectText(const RECT& rect)
{
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + ","
        + std::to_string(rect.bottom);
}

// Right and bottom are exclusive, so the last point inside is (1919, 1079).
constexpr RECT x11WholeScreen { 0, 0, 1920, 1080 };

// A second client of the test server writing the root's properties, as a
// desktop or a hostile program would.
class X11DisplaysTest : public X11BridgeTest {
protected:
    // The connection and root come first because RestoreDesktop writes through them. A failed
    // assertion here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        client = Server().Connect();
        root = xcb_setup_roots_iterator(xcb_get_setup(client)).data->root;
        // Awareness is the process's once; each test declares its own.
        Win32Compat::Internal::ResetDpiAwareness();
        // Per-monitor awareness is what lets windows receive WM_DPICHANGED and read the real DPI,
        // which the tests below compare.
        ASSERT_TRUE(SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
        // Whatever an earlier test of any suite left on the root.
        ASSERT_TRUE(RestoreDesktop()) << "the desktop's monitors come back";
    }

    // Restoring needs the connection, so it comes before the disconnect. It is an EXPECT so that
    // the awareness reset and the disconnect still happen when the desktop doesn't come back.
    void TearDown() override
    {
        EXPECT_TRUE(RestoreDesktop()) << "the desktop's monitors come back";
        Win32Compat::Internal::ResetDpiAwareness();
        xcb_disconnect(client);
    }

    // The server's own desktop: one monitor at 96 DPI, its work area the whole
    // screen. The layer's monitors change before their announcement reaches the
    // windows, so the announcement must be over too: it would reach the next
    // test's windows.
    bool RestoreDesktop()
    {
        // Deleting a property that isn't set does nothing in X, so this works from whatever state
        // a test left behind.
        DeleteProperty("_NET_WORKAREA");
        DeleteProperty("RESOURCE_MANAGER");
        DeleteProperty("_NET_CURRENT_DESKTOP");
        // Monitors and announcement are checked in the same poll: a matching monitor list alone
        // may still have messages on the way to windows.
        return PumpUntil([] {
            const auto monitors = X11ListMonitors();
            return monitors.size() == 1 && X11SameRect(monitors[0].work, x11WholeScreen) && monitors[0].dpi == 96
                && Win32Compat::Internal::X11Desktop::Instance()->Displays().Announced();
        });
    }

    // A blocking round trip that creates the atom if the server doesn't know the name yet. Yields
    // XCB_ATOM_NONE when no reply comes.
    xcb_atom_t Atom(std::string_view name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            client, xcb_intern_atom(client, 0, static_cast<uint16_t>(name.size()), name.data()), nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        // Replies are allocated by xcb and belong to the caller; free accepts the null of a failed
        // request.
        std::free(reply);
        return atom;
    }

    // The count is in units of the format, not bytes: four CARDINALs at format 32 are count 4 and
    // 16 bytes. The format and type are parameters so that tests can write malformed properties.
    void SetProperty(std::string_view name, xcb_atom_t type, uint8_t format, uint32_t count, const void* data)
    {
        xcb_change_property(client, XCB_PROP_MODE_REPLACE, root, Atom(name), type, format, count, data);
        // xcb buffers requests; without the flush the server might not see the change while the
        // test waits for it.
        xcb_flush(client);
    }

    // Takes x, y, width and height for each desktop in turn, not edges: { 0, 32, 1920, 1000 } is
    // the rectangle from top 32 to bottom 1032.
    void SetWorkArea(std::vector<uint32_t> values)
    {
        SetProperty("_NET_WORKAREA", XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(values.size()), values.data());
    }

    // The text goes out at its exact length, without a terminating NUL.
    void SetResources(std::string_view text)
    {
        SetProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, 8, static_cast<uint32_t>(text.size()), text.data());
    }

    void DeleteProperty(std::string_view name)
    {
        xcb_delete_property(client, root, Atom(name));
        xcb_flush(client);
    }

    // Returns the cookie so that the caller can ask whether the server accepted the monitor.
    xcb_void_cookie_t SetMonitor(const xcb_randr_monitor_info_t& monitor)
    {
        return X11RandrSetMonitor(client, root, monitor);
    }

    // Empty unless exactly one monitor is listed, so a poll during a change reads as "not yet"
    // instead of indexing into an empty list.
    static std::optional<RECT> OnlyWorkArea()
    {
        const auto monitors = X11ListMonitors();
        return monitors.size() == 1 ? std::optional(monitors[0].work) : std::nullopt;
    }

    // Opened in SetUp and closed in TearDown; the helpers above are usable only in between.
    xcb_connection_t* client = nullptr;
    xcb_window_t root = XCB_NONE;
};

TEST_F(X11DisplaysTest, MonitorsAreTheServersScreen)
{
    const auto monitors = X11ListMonitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].name, u"\\\\.\\DISPLAY1");
    EXPECT_TRUE(X11SameRect(monitors[0].monitor, x11WholeScreen)) << X11RectText(monitors[0].monitor);
    EXPECT_TRUE(X11SameRect(monitors[0].work, x11WholeScreen)) << X11RectText(monitors[0].work);
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(monitors[0].dpi, 96u);
    // The last pixel of the screen belongs to the monitor, while a point outside with
    // DEFAULTTONULL gives no monitor at all.
    EXPECT_EQ(MonitorFromPoint(POINT { 1919, 1079 }, MONITOR_DEFAULTTONULL), monitors[0].handle);
    EXPECT_EQ(MonitorFromPoint(POINT { 5000, 10 }, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
}

TEST_F(X11DisplaysTest, WorkAreaFromAnotherClientIsAnnouncedAndIntersectedWithTheMonitor)
{
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
    // WM_SETTINGCHANGE is also sent for DPI changes, so the announcements are told apart by
    // wParam.
    const auto workAreaChanges = [&] {
        int count = 0;
        for (const auto& message : log.Between(WM_SETTINGCHANGE, WM_SETTINGCHANGE))
            count += message.wParam == SPI_SETWORKAREA ? 1 : 0;
        return count;
    };

    // Height 1000 starting at 32 gives the bottom edge 1032 checked below, which lies within the
    // 1080 lines of the monitor and so isn't clipped.
    SetWorkArea({ 0, 32, 1920, 1000 });
    ASSERT_TRUE(PumpUntil([&] { return workAreaChanges() == 1; }));
    const auto work = OnlyWorkArea();
    ASSERT_TRUE(work);
    EXPECT_TRUE(X11SameRect(*work, RECT { 0, 32, 1920, 1032 })) << X11RectText(*work);
    EXPECT_TRUE(log.Between(WM_DISPLAYCHANGE, WM_DISPLAYCHANGE).empty()) << "the monitors themselves stayed";

    // Each hostile or odd value counts as no work area: the whole monitor.
    struct Case {
        const char* name;
        std::function<void()> write;
        RECT expected;
    };
    const uint32_t shortArea[] = { 0, 40 };
    // Eight 16-bit values take 16 bytes, as many as four 32-bit ones, so the byte length alone
    // can't reveal the wrong format.
    const uint16_t narrowArea[] = { 0, 40, 1920, 1000, 0, 0, 0, 0 };
    // The numbers would make a valid work area; only the property's type is wrong.
    const uint32_t atomArea[] = { 0, 40, 1920, 1000 };
    // The width 0xFFFFFFFF is beyond the largest LONG, so it also tests the edge arithmetic, and
    // an origin of 3000 leaves nothing in common with the 1920 by 1080 screen. In the last case
    // _NET_CURRENT_DESKTOP is unset, and the first four values are the ones expected to apply.
    const Case cases[] = {
        { "beyond the screen", [&] { SetWorkArea({ 0, 0, 0xFFFFFFFF, 0xFFFFFFFF }); }, x11WholeScreen },
        { "off the screen", [&] { SetWorkArea({ 3000, 3000, 100, 100 }); }, x11WholeScreen },
        { "too short", [&] { SetProperty("_NET_WORKAREA", XCB_ATOM_CARDINAL, 32, 2, shortArea); }, x11WholeScreen },
        { "16-bit", [&] { SetProperty("_NET_WORKAREA", XCB_ATOM_CARDINAL, 16, 8, narrowArea); }, x11WholeScreen },
        { "not CARDINAL", [&] { SetProperty("_NET_WORKAREA", XCB_ATOM_ATOM, 32, 4, atomArea); }, x11WholeScreen },
        { "a later desktop's area after the first", [&] { SetWorkArea({ 0, 0, 1900, 1000, 0, 0, 10, 10 }); },
            RECT { 0, 0, 1900, 1000 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Most cases expect the whole screen, which would already be true before the value was
        // read. Going first to the area from 100 to 300 makes the step back to the whole screen
        // visible.
        SetWorkArea({ 100, 100, 200, 200 });
        ASSERT_TRUE(PumpUntil([&] {
            const auto area = OnlyWorkArea();
            return area && X11SameRect(*area, RECT { 100, 100, 300, 300 });
        }));
        c.write();
        EXPECT_TRUE(PumpUntil([&] {
            const auto area = OnlyWorkArea();
            return area && X11SameRect(*area, c.expected);
        })) << X11RectText(OnlyWorkArea().value_or(RECT {}));
    }
}

TEST_F(X11DisplaysTest, XftDpiSetsEveryMonitorsDpiAndTellsTheWindows)
{
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
    ASSERT_EQ(GetDpiForWindow(window.Get()), 96u);

    SetResources("Xcursor.size:\t24\nXft.dpi:\t144\nXft.antialias:\t1\n");
    // The wait is for WM_SETTINGCHANGE, yet exactly one WM_DPICHANGED is required right after it,
    // so this also depends on the DPI message reaching the window no later than the setting
    // change.
    ASSERT_TRUE(PumpUntil([&] { return !log.Between(WM_SETTINGCHANGE, WM_SETTINGCHANGE).empty(); }));
    const auto monitors = X11ListMonitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].dpi, 144u);
    EXPECT_EQ(GetDpiForWindow(window.Get()), 144u);
    const auto dpiChanges = log.Between(WM_DPICHANGED, WM_DPICHANGED);
    ASSERT_EQ(dpiChanges.size(), 1u);
    // wParam carries the horizontal DPI in its low word and the vertical in its high word: 144 +
    // 144 * 65536 = 9437328.
    EXPECT_EQ(dpiChanges[0].wParam, static_cast<WPARAM>(144 | (144 << 16)));
    EXPECT_TRUE(log.Between(WM_DISPLAYCHANGE, WM_DISPLAYCHANGE).empty());

    // A resource string that names no usable DPI puts the default back.
    SetResources("Xft.dpi: -144\n");
    // The log is cumulative: one message for 96 to 144 above and one for 144 back to 96.
    EXPECT_TRUE(PumpUntil([&] { return log.Between(WM_DPICHANGED, WM_DPICHANGED).size() == 2; }));
    EXPECT_EQ(X11ListMonitors().at(0).dpi, 96u);
    EXPECT_EQ(GetDpiForWindow(window.Get()), 96u);

    // Only the first 64 KiB are read: an entry cut there ("Xft.dpi: 48" of
    // "Xft.dpi: 480") does not count, and the one before it stands.
    std::string longResources = "Xft.dpi: 120\n";
    while (longResources.size() < 64 * 1024 - 12)
        longResources += "Xft.rgba: rgb\n";
    // Cuts the filler to exactly 65524 bytes. The newline appended next is at offset 65524 and the
    // entry starts at 65525, so the 11 characters "Xft.dpi: 48" end precisely at the 65536 limit.
    // Since 48 is itself an accepted DPI, taking the cut entry would show as 48 and not as a
    // refusal.
    longResources.resize(64 * 1024 - 12, '!');
    longResources += "\nXft.dpi: 480\n" + std::string(100 * 1024, '!');
    SetResources(longResources);
    // The third message is the step from 96 to 120, the value of the entry at the start of the
    // text.
    EXPECT_TRUE(PumpUntil([&] { return log.Between(WM_DPICHANGED, WM_DPICHANGED).size() == 3; }));
    EXPECT_EQ(X11ListMonitors().at(0).dpi, 120u);
}

TEST_F(X11DisplaysTest, AnXftDpiThatIsNoDpiCountsAsNoneAndChangesNothing)
{
    struct Case {
        const char* name;
        std::string resources;
        uint8_t format;
    };
    std::string large;
    // Over 8 MiB of unrelated entries push a perfectly valid 480 far past what is read, so any DPI
    // other than 96 would mean the read went too far.
    while (large.size() < 8 * 1024 * 1024)
        large += "Xcursor.size:\t24\n";
    large += "Xft.dpi:\t480\n";
    // The 32-bit case has 15 characters, of which three whole units carry 12: "Xft.dpi:" with its
    // tab and 480. The entry arrives complete and is refused for the property's format alone.
    const Case cases[] = {
        { "not a number", "Xft.dpi:\tnan\n", 8 },
        { "negative", "Xft.dpi:\t-96\n", 8 },
        { "exponent past any DPI", "Xft.dpi:\t1e308\n", 8 },
        { "past every integer type", "Xft.dpi:\t99999999999999999999999\n", 8 },
        { "infinite", "Xft.dpi:\tinf\n", 8 },
        { "its entry past the read", large, 8 },
        { "32-bit units", "Xft.dpi:\t480\n\n\n", 32 },
    };
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
    LONG workBottom = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Converts bytes to units of the format: at 8 the count is the length, at 32 it is 15 * 8
        // / 32 = 3, with the remainder dropped.
        SetProperty("RESOURCE_MANAGER", XCB_ATOM_STRING, c.format, static_cast<uint32_t>(c.resources.size() * 8 / c.format),
            c.resources.data());
        // A change of the work area after it shows that the layer has read the resources.
        ++workBottom;
        // Each case uses a new bottom edge, starting at 1001, so the wait can't be satisfied by
        // the area the previous case left.
        SetWorkArea({ 0, 0, 1920, static_cast<uint32_t>(workBottom) });
        ASSERT_TRUE(PumpUntil([&] {
            const auto area = OnlyWorkArea();
            return area && area->bottom == workBottom;
        }));
        EXPECT_EQ(X11ListMonitors().at(0).dpi, 96u);
        EXPECT_EQ(GetDpiForWindow(window.Get()), 96u);
    }
    // The checks in the loop see only the state at the end of each case; the log also covers a DPI
    // that changed and went back in between.
    EXPECT_TRUE(log.Between(WM_DPICHANGED, WM_DPICHANGED).empty());
    for (const auto& change : log.Between(WM_SETTINGCHANGE, WM_SETTINGCHANGE))
        EXPECT_EQ(change.wParam, static_cast<WPARAM>(SPI_SETWORKAREA)) << "a DPI change was announced";
}

TEST_F(X11DisplaysTest, ADpiThatKeepsFlippingReachesTheWindowsOnlyOnceItHolds)
{
    using namespace std::chrono_literals;
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));

    // Another client flips Xft.dpi between 480 and 96 every few milliseconds, and ends at 96.
    std::atomic<bool> flooded = false;
    // Writes over a connection of its own, while the test thread keeps pumping so that the window
    // could receive every flip.
    std::thread flood([&] {
        xcb_connection_t* writer = Server().Connect();
        const xcb_atom_t resourceManager = Atom("RESOURCE_MANAGER");
        const auto floodEnd = std::chrono::steady_clock::now() + 1500ms;
        // Even steps write 480 and odd ones 96. The second condition keeps the loop going while an
        // odd step is due: if time runs out at step 151, that step still writes 96 and the loop
        // ends at 152.
        for (int change = 0; std::chrono::steady_clock::now() < floodEnd || change % 2 == 1; ++change) {
            const std::string resources = change % 2 == 0 ? "Xft.dpi:\t480\n" : "Xft.dpi:\t96\n";
            xcb_change_property(writer, XCB_PROP_MODE_REPLACE, root, resourceManager, XCB_ATOM_STRING, 8,
                static_cast<uint32_t>(resources.size()), resources.data());
            // The reply comes after the server has handled the change before it, so this both
            // flushes the write and keeps the flips from piling up in the connection.
            std::free(xcb_get_input_focus_reply(writer, xcb_get_input_focus(writer), nullptr));
            std::this_thread::sleep_for(10ms);
        }
        xcb_disconnect(writer);
        flooded = true;
    });
    const bool floodEnded = PumpUntil([&] { return flooded.load(); }, 60s);
    // Joined before the assertion, because leaving the test with a joinable thread would terminate
    // the process.
    flood.join();
    ASSERT_TRUE(floodEnded);
    // The predicate never holds, so this pumps for the full second and lets a delayed announcement
    // arrive before the messages are counted.
    PumpUntil([] { return false; }, 1s);
    // Every window laid out and drawn again at each flip is what the flood would cost;
    // a pause of the flood on a loaded machine may let one DPI through, and back.
    EXPECT_LE(log.Between(WM_DPICHANGED, WM_DPICHANGED).size(), 2u);
    EXPECT_EQ(GetDpiForWindow(window.Get()), 96u);

    // A DPI that holds is heard.
    SetResources("Xft.dpi:\t144\n");
    EXPECT_TRUE(PumpUntil([&] { return GetDpiForWindow(window.Get()) == 144; }));
    const auto dpiChanges = log.Between(WM_DPICHANGED, WM_DPICHANGED);
    ASSERT_FALSE(dpiChanges.empty());
    // The newest message is compared and not the count, since the flood may have left up to two
    // earlier ones in the log.
    EXPECT_EQ(dpiChanges.back().wParam, static_cast<WPARAM>(144 | (144 << 16)));
}

TEST_F(X11DisplaysTest, AWindowThreadThatDoesNotLookDoesNotHoldUpTheDesktopsChanges)
{
    // One promise hands the window over once it exists, the other keeps its thread from handling
    // messages until the test allows it.
    std::promise<HWND> made;
    std::promise<void> release;
    TestWindows::TestWindowLog log;
    std::thread busy([&] {
        HWND window = TestWindows::CreateLoggingWindow(log);
        made.set_value(window);
        // The thread owns a window but blocks here without pumping, so whatever is sent to the
        // window stays undelivered.
        release.get_future().wait();
        PumpUntil([&] { return !log.Between(WM_DPICHANGED, WM_DPICHANGED).empty(); });
        // A window can be destroyed only by the thread that created it, so this happens here and
        // not in the test body.
        DestroyWindow(window);
    });
    // The window must exist before the DPI changes, or it would not be among those owed the
    // message.
    made.get_future().get();
    TestWindows::TestWindowLog lookingLog;
    TestWindows::ScopedWindow looking(TestWindows::CreateLoggingWindow(lookingLog));
    // Looks at the newest WM_DPICHANGED only, so waiting for 192 isn't satisfied by the earlier
    // 144.
    const auto lookingHeard = [&](UINT dpi) {
        const auto dpiChanges = lookingLog.Between(WM_DPICHANGED, WM_DPICHANGED);
        return !dpiChanges.empty() && dpiChanges.back().wParam == static_cast<WPARAM>(dpi | (dpi << 16));
    };

    // The window is owed WM_DPICHANGED, and the next change is read all the same.
    SetResources("Xft.dpi: 144\n");
    // Reads the bridge's own displays instead of the layer's monitors, which shows that the
    // server's change was read even if its announcement is still pending.
    const auto bridgeDisplays = [] { return Win32Compat::Internal::DesktopBridge::Displays().value(); };
    EXPECT_TRUE(PumpUntil([&] { return bridgeDisplays().front().dpiX == 144; }));
    SetWorkArea({ 0, 0, 1920, 1000 });
    EXPECT_TRUE(PumpUntil([&] { return bridgeDisplays().front().workRect.bottom == 1000; }));
    // Nor are later announcements held up: a window that looks hears each.
    EXPECT_TRUE(PumpUntil([&] { return lookingHeard(144); }));
    SetResources("Xft.dpi: 192\n");
    EXPECT_TRUE(PumpUntil([&] { return lookingHeard(192); })) << "the second change was never announced";

    // Must come before the join: the thread waits for it, so the other order would deadlock. After
    // the join the log is no longer being written by that thread.
    release.set_value();
    busy.join();
    EXPECT_FALSE(log.Between(WM_DPICHANGED, WM_DPICHANGED).empty()) << "the window hears once it looks";
}

TEST_F(X11DisplaysTest, AFloodOfRootPropertyChangesIsReadOnceAFrameAndHoldsUpNothingElse)
{
    using namespace std::chrono_literals;
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
    X11KeyboardClient keyboard(Server());
    constexpr int hotKeyId = 31;
    // Registered without a window, so WM_HOTKEY is posted to this thread's queue and doesn't
    // appear in the window's log.
    ASSERT_TRUE(RegisterHotKey(nullptr, hotKeyId, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'K'));

    // Another client rewrites the work areas of two desktops, which desktop
    // is current and now and then the DPI, as fast as it can; its last writes
    // name DPI 120 and the first desktop, whose work area ends at 1040. Its
    // resources run to 48 KiB, as a desktop's may, which makes every
    // needless read of them dear.
    constexpr int changes = 100000;
    const xcb_atom_t resourceManager = Atom("RESOURCE_MANAGER");
    const xcb_atom_t workArea = Atom("_NET_WORKAREA");
    const xcb_atom_t currentDesktop = Atom("_NET_CURRENT_DESKTOP");
    std::string otherResources;
    for (int application = 0; otherResources.size() < 48 * 1024; ++application)
        otherResources += "Application" + std::to_string(application) + "*background:\t#202020\n";
    std::atomic<bool> flooded = false;
    const auto floodStart = std::chrono::steady_clock::now();
    std::thread flood([&] {
        xcb_connection_t* writer = Server().Connect();
        const auto writeDpi = [&](int dpi) {
            const std::string resources = otherResources + "Xft.dpi:\t" + std::to_string(dpi) + "\n";
            xcb_change_property(writer, XCB_PROP_MODE_REPLACE, root, resourceManager, XCB_ATOM_STRING, 8,
                static_cast<uint32_t>(resources.size()), resources.data());
        };
        // The second desktop's area is fixed, ending at 850, so which bottom edge applies depends
        // on the current desktop as well as on this property.
        const auto writeWorkArea = [&](uint32_t bottom) {
            const uint32_t areas[] = { 0, 0, 1920, bottom, 0, 50, 1920, 800 };
            xcb_change_property(writer, XCB_PROP_MODE_REPLACE, root, workArea, XCB_ATOM_CARDINAL, 32, 8, areas);
        };
        const auto writeDesktop = [&](uint32_t desktop) {
            xcb_change_property(writer, XCB_PROP_MODE_REPLACE, root, currentDesktop, XCB_ATOM_CARDINAL, 32, 1, &desktop);
        };
        // Every hundredth step writes the DPI, alternating 96 and 144; other even steps write a
        // bottom edge from 902 to 998, and odd steps switch between the desktops. None of them
        // writes 120 or 1040, so the final state can't be mistaken for one in the middle. The
        // three writes after the loop bring the total to the full count.
        for (int change = 0; change < changes - 3; ++change) {
            if (change % 100 == 0)
                writeDpi(change / 100 % 2 == 0 ? 96 : 144);
            else if (change % 2 == 0)
                writeWorkArea(900 + change % 100);
            else
                writeDesktop(change / 2 % 2);
        }
        writeDpi(120);
        writeWorkArea(1040);
        writeDesktop(0);
        // Waits until the server has handled all the writes, so that the flag really means the end
        // of the flood and nothing is still buffered at the disconnect.
        std::free(xcb_get_input_focus_reply(writer, xcb_get_input_focus(writer), nullptr));
        xcb_disconnect(writer);
        flooded = true;
    });
    const bool floodEnded = PumpUntil([&] { return flooded.load(); }, 120s);
    flood.join();
    ASSERT_TRUE(floodEnded);

    // Input that follows the flood is handled at once: nothing the flood
    // asked for stands before it.
    keyboard.Chord({ X11Keycode::ControlLeft, X11Keycode::AltLeft }, X11Keycode::KeyK);
    std::optional<MSG> hotKey;
    const auto hotKeyDeadline = std::chrono::steady_clock::now() + 2s;
    // The queue is drained by hand because the hot key message has no window to log it; it has to
    // be caught between peeking and dispatching.
    while (!hotKey && std::chrono::steady_clock::now() < hotKeyDeadline) {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_HOTKEY && message.hwnd == nullptr)
                hotKey = message;
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(2ms);
    }
    // Released before the result is checked, so the combination doesn't stay registered whatever
    // the outcome.
    EXPECT_TRUE(UnregisterHotKey(nullptr, hotKeyId));
    EXPECT_TRUE(hotKey.has_value()) << "the hot key waited behind the flood";
    EXPECT_EQ(hotKey.value_or(MSG {}).wParam, static_cast<WPARAM>(hotKeyId));

    // The newest state is what the layer and the window end with.
    const auto heardLast = [&] {
        const auto dpiChanges = log.Between(WM_DPICHANGED, WM_DPICHANGED);
        return !dpiChanges.empty() && dpiChanges.back().wParam == static_cast<WPARAM>(120 | (120 << 16));
    };
    // All parts are tested together: any of them may pass through its final value for a moment
    // while another is still old.
    EXPECT_TRUE(PumpUntil([&] {
        const auto monitors = X11ListMonitors();
        return monitors.size() == 1 && monitors[0].dpi == 120 && X11SameRect(monitors[0].work, RECT { 0, 0, 1920, 1040 })
            && heardLast();
    })) << X11RectText(OnlyWorkArea().value_or(RECT {})) << " at " << X11ListMonitors().at(0).dpi;
    const auto settled = std::chrono::steady_clock::now();
    EXPECT_EQ(GetDpiForWindow(window.Get()), 120u);

    // Each announcement is at most a DPI change and two setting changes (work
    // area and DPI), and announcements come at most once a frame, however
    // many changes the flood made.
    const auto frames = std::chrono::duration_cast<std::chrono::milliseconds>(settled - floodStart) / 16ms + 2;
    const std::size_t dpiChanges = log.Between(WM_DPICHANGED, WM_DPICHANGED).size();
    const std::size_t settingChanges = log.Between(WM_SETTINGCHANGE, WM_SETTINGCHANGE).size();
    const std::size_t displayChanges = log.Between(WM_DISPLAYCHANGE, WM_DISPLAYCHANGE).size();
    // The limits grow with the time taken. If 3000 ms passed, 3000 / 16 gives 187 and the margin
    // makes 189 frames, allowing 189 DPI changes and 378 setting changes, far fewer than the
    // writes made.
    EXPECT_LE(dpiChanges, static_cast<std::size_t>(frames)) << "in " << frames << " frames";
    EXPECT_LE(settingChanges, static_cast<std::size_t>(2 * frames)) << "in " << frames << " frames";
    EXPECT_EQ(displayChanges, 0u) << "the monitors themselves stayed";
}

TEST_F(X11DisplaysTest, AMonitorAddedThroughRandrIsListedAndAnnounced)
{
    TestWindows::TestWindowLog log;
    TestWindows::ScopedWindow window(TestWindows::CreateLoggingWindow(log));
    const xcb_atom_t name = Atom("TOVALIN-TEST-2");
    // Zeroed fields leave the monitor non-primary and without outputs. It covers the upper part of
    // the screen's right half, overlapping the first monitor.
    xcb_randr_monitor_info_t monitor {};
    monitor.name = name;
    monitor.x = 960;
    monitor.y = 0;
    monitor.width = 960;
    monitor.height = 540;
    // Sends the request and waits for the server's verdict; null means it was accepted. An error
    // belongs to the caller, hence the free.
    xcb_generic_error_t* error = xcb_request_check(client, SetMonitor(monitor));
    if (error != nullptr) {
        std::free(error);
        GTEST_SKIP() << "the server does not take RandR monitors";
    }
    ASSERT_TRUE(PumpUntil([&] { return !log.Between(WM_DISPLAYCHANGE, WM_DISPLAYCHANGE).empty(); }));
    const auto monitors = X11ListMonitors();
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_TRUE(X11SameRect(monitors[0].monitor, x11WholeScreen));
    EXPECT_FALSE(monitors[1].primary);
    EXPECT_EQ(monitors[1].name, u"\\\\.\\DISPLAY2");
    EXPECT_TRUE(X11SameRect(monitors[1].monitor, RECT { 960, 0, 1920, 540 })) << X11RectText(monitors[1].monitor);

    // RestoreDesktop deletes properties but no monitors, so this one has to go here; otherwise its
    // wait for a single monitor would not succeed.
    xcb_randr_delete_monitor(client, root, name);
    xcb_flush(client);
    EXPECT_TRUE(PumpUntil([&] { return X11ListMonitors().size() == 1; }));
}

// Calls the parser directly, so it needs neither the fixture nor a server connection.
TEST(X11XftDpiTest, ReadsTheLastXftDpiEntryAndRefusesWhatIsNotADpi)
{
    struct Case {
        const char* name;
        std::string resources;
        std::optional<unsigned> dpi;
    };
    // Accepted values run from 48 to 480 after rounding to the nearest whole number. The last
    // entry decides even when it is broken: 144 followed by "big" gives nothing, not 144. A final
    // line without a newline counts, so the parser itself can't tell a cut entry from a whole one.
    // The NUL case passes its length, 13, because the string would otherwise end at the NUL, and
    // splits the literal so that the 6 isn't taken into the escape.
    const Case cases[] = {
        { "tab", "Xft.dpi:\t120\n", 120 },
        { "spaces, no newline", "  Xft.dpi :   144  ", 144 },
        { "among others", "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 192 },
        { "carriage returns", "Xft.dpi:\t120\r\n", 120 },
        { "decimals round", "Xft.dpi: 119.5\n", 120 },
        { "decimals round down", "Xft.dpi: 96.49999\n", 96 },
        { "trailing point", "Xft.dpi: 96.\n", 96 },
        { "the last entry wins", "Xft.dpi: 96\nXft.dpi: 144\n", 144 },
        { "a broken last entry leaves the default", "Xft.dpi: 144\nXft.dpi: big\n", std::nullopt },
        { "missing", "Xcursor.size: 24\n", std::nullopt },
        { "empty", "", std::nullopt },
        { "empty value", "Xft.dpi:\n", std::nullopt },
        { "other name", "Xft.dpix: 144\nXXft.dpi: 144\n", std::nullopt },
        { "comment", "! Xft.dpi: 144\n", std::nullopt },
        { "negative", "Xft.dpi: -96\n", std::nullopt },
        { "plus sign", "Xft.dpi: +96\n", std::nullopt },
        { "zero", "Xft.dpi: 0\n", std::nullopt },
        { "too small", "Xft.dpi: 47\n", std::nullopt },
        { "smallest", "Xft.dpi: 48\n", 48 },
        { "largest", "Xft.dpi: 480\n", 480 },
        { "too large", "Xft.dpi: 481\n", std::nullopt },
        { "huge", "Xft.dpi: 99999999999999999999999999999999\n", std::nullopt },
        { "exponent", "Xft.dpi: 1e2\n", std::nullopt },
        { "hex", "Xft.dpi: 0x60\n", std::nullopt },
        { "garbage after", "Xft.dpi: 96px\n", std::nullopt },
        { "two numbers", "Xft.dpi: 96 144\n", std::nullopt },
        { "NUL inside", std::string("Xft.dpi: 9\0" "6\n", 13), std::nullopt },
        { "not a number", "Xft.dpi: \xff\xfe\n", std::nullopt },
        { "long line", "Xft.dpi: " + std::string(100000, '9') + "\n", std::nullopt },
        { "many lines", std::string(100000, '\n') + "Xft.dpi: 144", 144 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Win32Compat::Internal::XftDpiFromResources(c.resources), c.dpi);
    }
}

} // namespace
} // namespace Tovalin::Testing
