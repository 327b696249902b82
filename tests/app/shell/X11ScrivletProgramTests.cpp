// Scrivlet on an X server, as scripts/run starts it with DISPLAY set: its
// toolbar is a real X window another client sees; the window manager's close
// request hides it (or ends the program without a tray icon), and a signal
// ends the program cleanly.

#include "tests/platform/win32/compat/x11/X11StatusNotifierTestSupport.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/TemporaryDirectory.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Tovalin::Testing::ProgramProcess;
using Tovalin::Testing::ProgramUserFolders;
using Tovalin::Testing::TemporaryDirectory;
using Tovalin::Testing::XvfbServer;

constexpr auto X11ProgramTimeout = std::chrono::seconds(30);

struct X11ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using X11Connection = std::unique_ptr<xcb_connection_t, X11ConnectionDeleter>;

template<typename Reply>
using X11Reply = std::unique_ptr<Reply, decltype(&std::free)>;

xcb_atom_t X11InternAtom(xcb_connection_t* connection, const char* name)
{
    X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr), &std::free);
    return reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// A window's title as another client reads it: _NET_WM_NAME, else WM_NAME.
std::string X11WindowTitle(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_atom_t names[] = { X11InternAtom(connection, "_NET_WM_NAME"), XCB_ATOM_WM_NAME };
    for (xcb_atom_t name : names) {
        X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr), &std::free);
        if (reply == nullptr || reply->format != 8)
            continue;
        const int length = xcb_get_property_value_length(reply.get());
        if (length > 0)
            return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
    }
    return {};
}

// The smallest mapped top-level window titled `title`, as the root's
// children list it (no window manager reparents on this server): the
// toolbar, beside the canvases that cover whole displays.
xcb_window_t X11FindMappedWindow(xcb_connection_t* connection, const std::string& title)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr),
        &std::free);
    if (tree == nullptr)
        return XCB_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    xcb_window_t found = XCB_NONE;
    std::uint64_t foundArea = 0;
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        X11Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(connection,
            xcb_get_window_attributes(connection, children[index]), nullptr), &std::free);
        if (attributes == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        if (X11WindowTitle(connection, children[index]) != title)
            continue;
        X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection,
            xcb_get_geometry(connection, children[index]), nullptr), &std::free);
        if (geometry == nullptr)
            continue;
        const std::uint64_t area = std::uint64_t { geometry->width } * geometry->height;
        if (found == XCB_NONE || area < foundArea) {
            found = children[index];
            foundArea = area;
        }
    }
    return found;
}

struct X11WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where the mapped top-level windows titled `title` lie, in the root's stacking order.
std::vector<X11WindowGeometry> X11MappedGeometries(xcb_connection_t* connection, const std::string& title)
{
    std::vector<X11WindowGeometry> found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    X11Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr),
        &std::free);
    if (tree == nullptr)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int index = 0; index < xcb_query_tree_children_length(tree.get()); ++index) {
        X11Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(connection,
            xcb_get_window_attributes(connection, children[index]), nullptr), &std::free);
        if (attributes == nullptr || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || X11WindowTitle(connection, children[index]) != title)
            continue;
        X11Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(connection,
            xcb_get_geometry(connection, children[index]), nullptr), &std::free);
        if (geometry != nullptr)
            found.push_back({ geometry->x, geometry->y, geometry->width, geometry->height });
    }
    return found;
}

bool X11IsViewable(xcb_connection_t* connection, xcb_window_t window)
{
    X11Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(connection,
        xcb_get_window_attributes(connection, window), nullptr), &std::free);
    return attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// What a window manager sends when the user closes a window.
void X11SendDeleteWindow(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = X11InternAtom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = X11InternAtom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

// A line of /proc/<pid>/status in kB ("VmHWM", "VmRSS"); 0 when unreadable.
long X11ProcessStatusKilobytes(pid_t pid, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return 0;
}

// Starts the peak (VmHWM) of the process's resident memory again from what it holds now.
void X11ResetPeakMemory(pid_t pid)
{
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

bool X11BusNameHasOwner(const Tovalin::Testing::X11TestSessionBus& bus, const char* name)
{
    sd_bus* client = bus.Connect();
    int has = 0;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", nullptr, &reply, "s", name)
        >= 0)
        sd_bus_message_read(reply, "b", &has);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(client);
    return has != 0;
}

void X11SetResources(xcb_connection_t* connection, const std::string& resources)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, X11InternAtom(connection, "RESOURCE_MANAGER"),
        XCB_ATOM_STRING, 8, static_cast<uint32_t>(resources.size()), resources.data());
    xcb_flush(connection);
}

class X11ScrivletProgramTest : public ::testing::Test {
protected:
    std::vector<std::pair<std::string, std::string>> Environment() const
    {
        std::vector<std::pair<std::string, std::string>> environment = ProgramUserFolders(m_folder.Path());
        environment.push_back({ "DISPLAY", m_server.Display() });
        environment.push_back({ "TOVALIN_COMPAT_DESKTOP", "" });
        // No session bus unless a test brings one: the machine's own would
        // show the program's notifications on the user's desktop.
        environment.push_back({ "DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (m_folder.Path() / "no-bus").string() });
        return environment;
    }

    // Polls the server until the program's window shows, or the program ends.
    xcb_window_t WaitForWindow(xcb_connection_t* connection, ProgramProcess& program) const
    {
        const auto deadline = std::chrono::steady_clock::now() + X11ProgramTimeout;
        while (std::chrono::steady_clock::now() < deadline && !program.HasEnded()) {
            if (const xcb_window_t window = X11FindMappedWindow(connection, "Scrivlet"); window != XCB_NONE)
                return window;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return XCB_NONE;
    }

    XvfbServer m_server { 1920, 1080 };
    TemporaryDirectory m_folder;
};

TEST_F(X11ScrivletProgramTest, ShowsItsWindowOnTheServerAndEndsWhenAskedToClose)
{
    enum class Request { TerminationSignal, DeleteWindow };
    struct Case {
        const char* name;
        Request request;
    };
    const Case cases[] = {
        { "SIGTERM", Request::TerminationSignal },
        { "WM_DELETE_WINDOW", Request::DeleteWindow },
    };
    X11Connection observer(m_server.Connect());
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        ProgramProcess program(SCRIVLET_PROGRAM_PATH, {}, Environment());
        const xcb_window_t window = WaitForWindow(observer.get(), program);
        ASSERT_NE(window, static_cast<xcb_window_t>(XCB_NONE))
            << "no mapped X window titled Scrivlet; the program ended with "
            << program.Wait(std::chrono::seconds(1)).value_or(-1);

        if (row.request == Request::DeleteWindow) {
            // With a tray icon to bring it back the toolbar only hides; without one the program ends.
            X11SendDeleteWindow(observer.get(), window);
            const auto deadline = std::chrono::steady_clock::now() + X11ProgramTimeout;
            while (!program.HasEnded() && X11IsViewable(observer.get(), window)
                && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_TRUE(program.HasEnded() || !X11IsViewable(observer.get(), window));
        }
        if (!program.HasEnded())
            program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(X11ProgramTimeout), 0);
        xcb_flush(observer.get());
        EXPECT_EQ(X11FindMappedWindow(observer.get(), "Scrivlet"), static_cast<xcb_window_t>(XCB_NONE));
    }
}

// The canvas is a frameless window over the whole screen and the toolbar shows its bar and nothing more:
// no frame the X server does not draw may become part of either.
TEST_F(X11ScrivletProgramTest, TheCanvasCoversExactlyTheScreenAndTheToolbarIsItsBar)
{
    X11Connection observer(m_server.Connect());
    ProgramProcess program(SCRIVLET_PROGRAM_PATH, {}, Environment());
    std::vector<X11WindowGeometry> windows;
    const auto deadline = std::chrono::steady_clock::now() + X11ProgramTimeout;
    while (std::chrono::steady_clock::now() < deadline && !program.HasEnded()) {
        windows = X11MappedGeometries(observer.get(), "Scrivlet");
        if (windows.size() >= 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(windows.size(), 2u) << "the canvas and the toolbar, mapped";
    const auto canvas = std::find_if(windows.begin(), windows.end(),
        [](const X11WindowGeometry& window) { return window.x == 0 && window.y == 0 && window.width >= 1920; });
    ASSERT_NE(canvas, windows.end());
    EXPECT_EQ(canvas->width, 1920);
    EXPECT_EQ(canvas->height, 1080);
    const X11WindowGeometry& toolbar = canvas == windows.begin() ? windows.back() : windows.front();
    // Its row of buttons: 18 shown buttons of 32 (the update badge hides without an update), four
    // separators of 1 with 2 on either side, 2 between neighbours, the padding of 6 and 4 and a border of 1.
    EXPECT_EQ(toolbar.width, 18 * 32 + 4 * (1 + 2 + 2) + 21 * 2 + 2 * 6 + 2 * 1);
    EXPECT_EQ(toolbar.height, 32 + 2 * 4 + 2 * 1);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(X11ProgramTimeout), 0);
}

TEST_F(X11ScrivletProgramTest, ADpiChangeKeepsEveryWindowOnTheDisplayAndMemoryFlat)
{
    X11Connection observer(m_server.Connect());
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    // AddressSanitizer keeps freed blocks in a quarantine, which counts as resident: it gets a size
    // of its own, and the bound that allowance above what the program itself holds.
    long sanitizerAllowance = 0;
#if defined(__SANITIZE_ADDRESS__)
    constexpr long quarantineMegabytes = 32;
    const char* options = std::getenv("ASAN_OPTIONS");
    environment.push_back({ "ASAN_OPTIONS",
        (options != nullptr ? std::string(options) + ":" : std::string()) + "quarantine_size_mb=" + std::to_string(quarantineMegabytes) });
    sanitizerAllowance = quarantineMegabytes * 1024;
#endif
    ProgramProcess program(SCRIVLET_PROGRAM_PATH, {}, environment);
    std::vector<X11WindowGeometry> windows;
    const auto settled = [&](int toolbarHeight) {
        const auto deadline = std::chrono::steady_clock::now() + X11ProgramTimeout;
        while (std::chrono::steady_clock::now() < deadline && !program.HasEnded()) {
            windows = X11MappedGeometries(observer.get(), "Scrivlet");
            if (windows.size() == 2
                && std::any_of(windows.begin(), windows.end(), [&](const auto& w) { return w.height == toolbarHeight; }))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    // The toolbar's height at 96 DPI and five times that at 480.
    constexpr int toolbarHeight = 32 + 2 * 4 + 2 * 1;
    ASSERT_TRUE(settled(toolbarHeight)) << "the canvas and the toolbar, mapped";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = X11ProcessStatusKilobytes(program.Pid(), "VmRSS");
    X11ResetPeakMemory(program.Pid());

    // Another client watches every window of the program while the DPI changes.
    std::atomic<bool> watching = true;
    std::vector<std::string> strayed;
    std::thread watcher([&] {
        X11Connection connection(m_server.Connect());
        while (watching.load()) {
            for (const X11WindowGeometry& w : X11MappedGeometries(connection.get(), "Scrivlet")) {
                // The canvas covers exactly the display. The toolbar lies on it; one wider than
                // the display (its buttons at 480 DPI) starts at its left edge.
                const bool canvas = w.height >= 540;
                if ((canvas && (w.x != 0 || w.y != 0 || w.width != 1920 || w.height != 1080))
                    || w.x < 0 || w.y < 0 || (w.x + w.width > 1920 && w.x != 0) || w.y + w.height > 1080)
                    strayed.push_back(std::to_string(w.width) + "x" + std::to_string(w.height) + " at ("
                        + std::to_string(w.x) + ", " + std::to_string(w.y) + ")");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    X11SetResources(observer.get(), "Xft.dpi: 480\n");
    const bool scaled = settled(5 * toolbarHeight);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long oneChange = X11ProcessStatusKilobytes(program.Pid(), "VmHWM");

    // A flood of resource strings, each a little different, ending at 96 DPI again.
    X11ResetPeakMemory(program.Pid());
    const unsigned dpis[] = { 96, 120, 144, 192, 240, 288, 480 };
    for (int change = 0; change < 2000; ++change)
        X11SetResources(observer.get(),
            "Xft.dpi: " + std::to_string(dpis[change % std::size(dpis)]) + "\n! " + std::to_string(change) + "\n");
    X11SetResources(observer.get(), "Xft.dpi: 96\n");
    std::free(xcb_get_input_focus_reply(observer.get(), xcb_get_input_focus(observer.get()), nullptr));
    const bool back = settled(toolbarHeight);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long flood = X11ProcessStatusKilobytes(program.Pid(), "VmHWM");
    watching = false;
    watcher.join();

    std::printf("resident memory: %ld MB before, peak %ld MB after one change to 480 DPI, peak %ld MB in a flood\n",
        before / 1024, oneChange / 1024, flood / 1024);
    EXPECT_TRUE(scaled) << "the toolbar did not scale to 480 DPI";
    EXPECT_TRUE(back) << "the toolbar did not come back to 96 DPI";
    EXPECT_TRUE(strayed.empty()) << strayed.size() << " sightings of a window off its display, the first "
                                 << (strayed.empty() ? std::string() : strayed.front());
    // A screenful of pixels is 8 MB; a canvas five times the screen was 200 MB.
    EXPECT_LT(oneChange - before, 100 * 1024 + sanitizerAllowance) << "kB";
    EXPECT_LT(flood - before, 100 * 1024 + sanitizerAllowance) << "kB";

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(X11ProgramTimeout), 0);
}

// Another program cycles the resource string through values that are no DPI
// the layer takes, a plain 480, a string of 8 MB and one of the wrong format,
// as fast as the server takes them; meanwhile Alt+4 shows and hides the toolbar.
TEST_F(X11ScrivletProgramTest, AFloodOfOddDpiValuesKeepsMemoryFlatAndTheToolbarShortcutQuick)
{
    using namespace std::chrono_literals;
    X11Connection observer(m_server.Connect());
    ProgramProcess program(SCRIVLET_PROGRAM_PATH, {}, Environment());
    const auto deadline = std::chrono::steady_clock::now() + X11ProgramTimeout;
    while (X11MappedGeometries(observer.get(), "Scrivlet").size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // The smaller of the canvas and the toolbar.
    const xcb_window_t toolbar = X11FindMappedWindow(observer.get(), "Scrivlet");
    ASSERT_NE(toolbar, static_cast<xcb_window_t>(XCB_NONE));
    std::this_thread::sleep_for(1s);
    const long before = X11ProcessStatusKilobytes(program.Pid(), "VmRSS");
    X11ResetPeakMemory(program.Pid());

    std::atomic<bool> flooding = true;
    std::thread flood([&] {
        X11Connection writer(m_server.Connect());
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(writer.get())).data->root;
        const xcb_atom_t resourceManager = X11InternAtom(writer.get(), "RESOURCE_MANAGER");
        std::vector<std::string> strings;
        for (const char* value : { "nan", "-96", "1e308", "99999999999999999999999", "480" })
            strings.push_back(std::string("Xft.dpi:\t") + value + "\n");
        std::string large;
        while (large.size() < 8 * 1024 * 1024)
            large += "Xft.dpi:\t480\n";
        strings.push_back(std::move(large));
        const uint32_t words[] = { 0x2e746658, 0x3a697064, 0x30383420, 0x0000000a };
        for (std::size_t step = 0; flooding.load(); ++step) {
            const std::size_t kind = step % (strings.size() + 1);
            if (kind < strings.size())
                xcb_change_property(writer.get(), XCB_PROP_MODE_REPLACE, root, resourceManager, XCB_ATOM_STRING, 8,
                    static_cast<uint32_t>(strings[kind].size()), strings[kind].data());
            else
                xcb_change_property(writer.get(), XCB_PROP_MODE_REPLACE, root, resourceManager, XCB_ATOM_STRING, 32,
                    static_cast<uint32_t>(std::size(words)), words);
            // One round trip a write: the flood goes as fast as the server takes it, no faster.
            std::free(xcb_get_input_focus_reply(writer.get(), xcb_get_input_focus(writer.get()), nullptr));
        }
    });

    // Alt+4 as the keyboard gives it, and the time until the toolbar's window shows or hides.
    constexpr xcb_keycode_t altKey = 64;
    constexpr xcb_keycode_t digit4Key = 13;
    std::vector<std::chrono::milliseconds> latencies;
    bool shown = true;
    const auto floodEnd = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < floodEnd && !program.HasEnded()) {
        std::this_thread::sleep_for(300ms);
        xcb_test_fake_input(observer.get(), XCB_KEY_PRESS, altKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_test_fake_input(observer.get(), XCB_KEY_PRESS, digit4Key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_test_fake_input(observer.get(), XCB_KEY_RELEASE, digit4Key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_test_fake_input(observer.get(), XCB_KEY_RELEASE, altKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_flush(observer.get());
        const auto pressed = std::chrono::steady_clock::now();
        shown = !shown;
        while (X11IsViewable(observer.get(), toolbar) != shown && std::chrono::steady_clock::now() - pressed < 5s)
            std::this_thread::sleep_for(1ms);
        latencies.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed));
    }
    flooding = false;
    flood.join();
    const long peak = X11ProcessStatusKilobytes(program.Pid(), "VmHWM");

    ASSERT_FALSE(latencies.empty()) << "the program ended during the flood";
    const auto slowest = *std::max_element(latencies.begin(), latencies.end());
    std::printf("resident memory: %ld MB before, peak %ld MB in a flood of odd DPIs; Alt+4 slowest %lld ms of %zu\n",
        before / 1024, peak / 1024, static_cast<long long>(slowest.count()), latencies.size());
    long sanitizerAllowance = 0;
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's shadow and quarantine count as resident beside what the program holds.
    sanitizerAllowance = 64 * 1024;
#endif
    EXPECT_LT(peak - before, 100 * 1024 + sanitizerAllowance) << "kB";
    // Loose for a loaded machine: a flood that reaches the windows takes seconds.
    std::chrono::milliseconds bound = 1s;
#if defined(__SANITIZE_THREAD__)
    // The thread checks slow each of the flood's reads several times over; the plain build keeps the bound.
    bound = 2s;
#endif
    EXPECT_LT(slowest, bound);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(X11ProgramTimeout), 0);
}

// "Show a notification when Scrivlet starts" is on by default: the notice
// reaches the desktop's notification server on the session bus.
TEST_F(X11ScrivletProgramTest, TheReadyNotificationReachesTheDesktopsNotificationServer)
{
    const std::string daemonProgram = "/usr/lib/notification-daemon/notification-daemon";
    if (access(daemonProgram.c_str(), X_OK) != 0 || access("/usr/bin/dbus-monitor", X_OK) != 0)
        GTEST_SKIP() << "notification-daemon or dbus-monitor is not installed";
    Tovalin::Testing::X11TestSessionBus bus;
    const std::vector<std::pair<std::string, std::string>> busEnvironment {
        { "DISPLAY", m_server.Display() }, { "DBUS_SESSION_BUS_ADDRESS", bus.Address() }, { "NO_AT_BRIDGE", "1" }
    };
    ProgramProcess daemon(daemonProgram, {}, busEnvironment);
    auto owned = [&] { return X11BusNameHasOwner(bus, "org.freedesktop.Notifications"); };
    auto deadline = std::chrono::steady_clock::now() + X11ProgramTimeout;
    while (!owned() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(owned()) << "notification-daemon did not take its name";

    // What is said to the server, as a monitor of the bus sees it.
    const std::filesystem::path log = m_folder.Path() / "monitor.log";
    ProgramProcess monitor("/bin/sh",
        { "-c",
            "exec dbus-monitor --address \"$DBUS_SESSION_BUS_ADDRESS\" "
            "\"type='method_call',interface='org.freedesktop.Notifications',member='Notify'\" > '"
                + log.string() + "' 2>&1" },
        busEnvironment);
    auto logged = [&] {
        std::ifstream file(log);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    };
    deadline = std::chrono::steady_clock::now() + X11ProgramTimeout;
    while (logged().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    std::vector<std::pair<std::string, std::string>> environment = Environment();
    for (auto& [name, value] : environment)
        if (name == "DBUS_SESSION_BUS_ADDRESS")
            value = bus.Address();
    ProgramProcess program(SCRIVLET_PROGRAM_PATH, {}, environment);
    deadline = std::chrono::steady_clock::now() + X11ProgramTimeout;
    while (logged().find("Scrivlet is running.") == std::string::npos && std::chrono::steady_clock::now() < deadline
        && !program.HasEnded())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string said = logged();
    EXPECT_NE(said.find("member=Notify"), std::string::npos) << said;
    EXPECT_NE(said.find("string \"Scrivlet\""), std::string::npos) << said;
    EXPECT_NE(said.find("string \"Scrivlet is running."), std::string::npos) << said;
    EXPECT_NE(said.find("string \"image-data\""), std::string::npos) << "the program's icon goes with it";
    EXPECT_TRUE(owned()) << "the server is still there to show it";

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(X11ProgramTimeout), 0);
}

// A notification server that holds its name but does not answer (here one
// stopped) must not hold the program: its hot keys act as soon as the
// toolbar shows, while the ready notification waits for the server.
TEST_F(X11ScrivletProgramTest, HotKeysActAtOnceWhileTheNotificationServerDoesNotAnswer)
{
    using namespace std::chrono_literals;
    const std::string daemonProgram = "/usr/lib/notification-daemon/notification-daemon";
    if (access(daemonProgram.c_str(), X_OK) != 0)
        GTEST_SKIP() << "notification-daemon is not installed";
    Tovalin::Testing::X11TestSessionBus bus;
    ProgramProcess daemon(daemonProgram, {},
        { { "DISPLAY", m_server.Display() }, { "DBUS_SESSION_BUS_ADDRESS", bus.Address() }, { "NO_AT_BRIDGE", "1" } });
    auto deadline = std::chrono::steady_clock::now() + X11ProgramTimeout;
    while (!X11BusNameHasOwner(bus, "org.freedesktop.Notifications") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(X11BusNameHasOwner(bus, "org.freedesktop.Notifications")) << "notification-daemon did not take its name";
    daemon.Signal(SIGSTOP);

    std::vector<std::pair<std::string, std::string>> environment = Environment();
    for (auto& [name, value] : environment)
        if (name == "DBUS_SESSION_BUS_ADDRESS")
            value = bus.Address();
    environment.push_back({ "NO_AT_BRIDGE", "1" });
    X11Connection observer(m_server.Connect());
    ProgramProcess program(SCRIVLET_PROGRAM_PATH, {}, environment);
    deadline = std::chrono::steady_clock::now() + X11ProgramTimeout;
    while (X11MappedGeometries(observer.get(), "Scrivlet").size() < 2 && std::chrono::steady_clock::now() < deadline
        && !program.HasEnded())
        std::this_thread::sleep_for(5ms);
    const auto mapped = std::chrono::steady_clock::now();
    const xcb_window_t toolbar = X11FindMappedWindow(observer.get(), "Scrivlet");
    ASSERT_NE(toolbar, static_cast<xcb_window_t>(XCB_NONE));

    // Alt+4 hides the toolbar once the hot keys are in place; pressed again
    // while it has not acted yet, since a press before that is lost.
    constexpr xcb_keycode_t altKey = 64;
    constexpr xcb_keycode_t digit4Key = 13;
    while (X11IsViewable(observer.get(), toolbar) && std::chrono::steady_clock::now() - mapped < 20s) {
        xcb_test_fake_input(observer.get(), XCB_KEY_PRESS, altKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_test_fake_input(observer.get(), XCB_KEY_PRESS, digit4Key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_test_fake_input(observer.get(), XCB_KEY_RELEASE, digit4Key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_test_fake_input(observer.get(), XCB_KEY_RELEASE, altKey, XCB_CURRENT_TIME, XCB_NONE, 0, 0, XCB_NONE);
        xcb_flush(observer.get());
        const auto pressed = std::chrono::steady_clock::now();
        while (X11IsViewable(observer.get(), toolbar) && std::chrono::steady_clock::now() - pressed < 300ms)
            std::this_thread::sleep_for(1ms);
    }
    const auto acted = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mapped);
    std::printf("Alt+4 acted %lld ms after the toolbar showed, the notification server stopped\n",
        static_cast<long long>(acted.count()));
    EXPECT_FALSE(X11IsViewable(observer.get(), toolbar)) << "Alt+4 never hid the toolbar";
    // Loose for a loaded machine; one unanswered call to the server is 5 s.
    EXPECT_LT(acted, 2s);

    daemon.Signal(SIGCONT);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(X11ProgramTimeout), 0);
}

} // namespace
