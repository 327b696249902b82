#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11StatusNotifierTestSupport.h"
#include "tovalin/win32/Win32NotificationManager.h"
#include "tovalin/platform/win32/compat/ShellNotifyIcon.h"
#include "tovalin/platform/win32/compat/ShellTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/platform/win32/compat/x11/X11Notifications.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/Signal.h"

#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tovalin::Testing::X11BridgeTest;
using Tovalin::Testing::X11SharedTestSessionBus;
using Tovalin::Testing::X11TestSessionBus;
using Win32Compat::Internal::X11Notifications;

constexpr UINT NotificationTestCallback = WM_APP + 40;

std::vector<UINT>& BalloonEvents()
{
    static std::vector<UINT> events;
    return events;
}

LRESULT NotificationTestProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == NotificationTestCallback) {
        BalloonEvents().push_back(static_cast<UINT>(lParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A notification server on the tests' bus that records what it is asked
// and sends the signals a server sends when the user acts.
class RecordingNotificationServer {
public:
    struct NotifyCall {
        std::string application;
        std::uint32_t replaces = 0;
        std::string icon;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
        int urgency = -1;
        int imageWidth = 0;
        int imageHeight = 0;
        std::size_t imageBytes = 0;
        std::uint32_t id = 0;
    };

    explicit RecordingNotificationServer(const X11TestSessionBus& bus)
        : m_bus(bus.Connect())
    {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("GetCapabilities", "", "as", &OnCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &OnNotify, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD("CloseNotification", "u", "", &OnClose, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_SIGNAL("NotificationClosed", "uu", 0),
            SD_BUS_SIGNAL("ActionInvoked", "us", 0),
            SD_BUS_VTABLE_END,
        };
        sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", table, this);
        if (sd_bus_request_name(m_bus, "org.freedesktop.Notifications", 0) < 0)
            throw std::runtime_error("the recording server cannot take its name");
        m_thread = std::thread([this] {
            while (!m_stop.load()) {
                while (sd_bus_process(m_bus, nullptr) > 0) {
                }
                std::deque<std::function<void()>> work;
                {
                    std::lock_guard lock(m_mutex);
                    work.swap(m_work);
                }
                for (auto& step : work)
                    step();
                sd_bus_flush(m_bus);
                sd_bus_wait(m_bus, 10'000);
            }
        });
    }

    ~RecordingNotificationServer()
    {
        m_stop.store(true);
        m_thread.join();
        sd_bus_flush_close_unref(m_bus);
    }

    RecordingNotificationServer(const RecordingNotificationServer&) = delete;
    RecordingNotificationServer& operator=(const RecordingNotificationServer&) = delete;

    std::vector<NotifyCall> Notified() const
    {
        std::lock_guard lock(m_mutex);
        return m_notified;
    }

    std::vector<std::uint32_t> Closed() const
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    void EmitClosed(std::uint32_t id, std::uint32_t reason)
    {
        Run([this, id, reason] {
            sd_bus_emit_signal(m_bus, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                "NotificationClosed", "uu", id, reason);
        });
    }

    void EmitAction(std::uint32_t id, const std::string& action)
    {
        Run([this, id, action] {
            sd_bus_emit_signal(m_bus, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                "ActionInvoked", "us", id, action.c_str());
        });
    }

private:
    void Run(std::function<void()> step)
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(step));
    }

    static int OnCapabilities(sd_bus_message* message, void*, sd_bus_error*)
    {
        sd_bus_message* reply = nullptr;
        sd_bus_message_new_method_return(message, &reply);
        sd_bus_message_append(reply, "as", 3, "body", "actions", "body-markup");
        const int result = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return result;
    }

    static int OnNotify(sd_bus_message* message, void* self, sd_bus_error*)
    {
        auto& server = *static_cast<RecordingNotificationServer*>(self);
        NotifyCall call;
        const char* application = nullptr;
        const char* icon = nullptr;
        const char* summary = nullptr;
        const char* body = nullptr;
        if (sd_bus_message_read(message, "susss", &application, &call.replaces, &icon, &summary, &body) < 0)
            return -EINVAL;
        call.application = application;
        call.icon = icon;
        call.summary = summary;
        call.body = body;
        char** actions = nullptr;
        if (sd_bus_message_read_strv(message, &actions) < 0)
            return -EINVAL;
        for (char** action = actions; action != nullptr && *action != nullptr; ++action) {
            call.actions.emplace_back(*action);
            std::free(*action);
        }
        std::free(actions);
        if (sd_bus_message_enter_container(message, 'a', "{sv}") < 0)
            return -EINVAL;
        while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(message, "s", &key);
            if (std::strcmp(key, "urgency") == 0) {
                std::uint8_t urgency = 0;
                sd_bus_message_read(message, "v", "y", &urgency);
                call.urgency = urgency;
            } else if (std::strcmp(key, "image-data") == 0) {
                sd_bus_message_enter_container(message, 'v', "(iiibiiay)");
                sd_bus_message_enter_container(message, 'r', "iiibiiay");
                int rowstride = 0;
                int alpha = 0;
                int bits = 0;
                int channels = 0;
                sd_bus_message_read(message, "iiibii", &call.imageWidth, &call.imageHeight, &rowstride, &alpha, &bits, &channels);
                const void* bytes = nullptr;
                sd_bus_message_read_array(message, 'y', &bytes, &call.imageBytes);
                sd_bus_message_exit_container(message);
                sd_bus_message_exit_container(message);
            } else {
                sd_bus_message_skip(message, "v");
            }
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
        {
            std::lock_guard lock(server.m_mutex);
            call.id = call.replaces != 0 ? call.replaces : server.m_nextId++;
            server.m_notified.push_back(call);
        }
        return sd_bus_reply_method_return(message, "u", call.id);
    }

    static int OnClose(sd_bus_message* message, void* self, sd_bus_error*)
    {
        auto& server = *static_cast<RecordingNotificationServer*>(self);
        std::uint32_t id = 0;
        if (sd_bus_message_read(message, "u", &id) < 0)
            return -EINVAL;
        {
            std::lock_guard lock(server.m_mutex);
            server.m_closed.push_back(id);
        }
        sd_bus_emit_signal(server.m_bus, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "NotificationClosed", "uu", id, 3u);
        return sd_bus_reply_method_return(message, "");
    }

    sd_bus* m_bus;
    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
    std::vector<NotifyCall> m_notified;
    std::vector<std::uint32_t> m_closed;
    std::uint32_t m_nextId = 41;
    std::thread m_thread;
};

// Another client on the bus that sends what only the server may send.
void EmitFromElsewhere(const X11TestSessionBus& bus, std::uint32_t id)
{
    sd_bus* other = bus.Connect();
    sd_bus_emit_signal(other, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked",
        "us", id, "default");
    sd_bus_flush_close_unref(other);
}

bool NameHasOwner(const X11TestSessionBus& bus, const char* name)
{
    sd_bus* client = bus.Connect();
    int owned = 0;
    sd_bus_message* reply = nullptr;
    if (sd_bus_call_method(client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", nullptr, &reply, "s", name)
        >= 0)
        sd_bus_message_read(reply, "b", &owned);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(client);
    return owned != 0;
}

class X11NotificationsTest : public X11BridgeTest {
protected:
    static X11TestSessionBus& Bus() { return X11SharedTestSessionBus(); }

    static void SetUpTestSuite()
    {
        Bus();
        X11BridgeTest::SetUpTestSuite();
    }

    void SetUp() override
    {
        // The server of the test before may still be leaving the bus.
        ASSERT_TRUE(PumpUntil([] { return !NameHasOwner(Bus(), "org.freedesktop.Notifications"); }));
        BalloonEvents().clear();
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &NotificationTestProcedure;
        windowClass.lpszClassName = u"X11NotificationTestWindow";
        RegisterClassExW(&windowClass);
        m_window = CreateWindowExW(0, u"X11NotificationTestWindow", u"notification test", 0, 0, 0, 0, 0, HWND_MESSAGE,
            nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        m_icon = LoadIconW(nullptr, IDI_APPLICATION);
    }

    void TearDown() override
    {
        if (m_window != nullptr)
            DestroyWindow(m_window);
        PumpUntil([] { return true; });
    }

    // Adds a hidden icon as the notification service does; false when refused.
    bool AddIcon(UINT id)
    {
        NOTIFYICONDATAW data = Data(id);
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_STATE;
        data.dwState = NIS_HIDDEN;
        data.dwStateMask = NIS_HIDDEN;
        return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    }

    bool ShowBalloon(UINT id, const char16_t* title, const char16_t* text, DWORD infoFlags)
    {
        NOTIFYICONDATAW data = Data(id);
        data.uFlags = NIF_INFO;
        std::memcpy(data.szInfoTitle, title, (std::char_traits<char16_t>::length(title) + 1) * sizeof(char16_t));
        std::memcpy(data.szInfo, text, (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
        data.dwInfoFlags = infoFlags;
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    }

    bool DeleteIcon(UINT id)
    {
        NOTIFYICONDATAW data = Data(id);
        return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
    }

    NOTIFYICONDATAW Data(UINT id) const
    {
        NOTIFYICONDATAW data {};
        data.cbSize = sizeof(data);
        data.hWnd = m_window;
        data.uID = id;
        data.uCallbackMessage = NotificationTestCallback;
        data.hIcon = m_icon;
        return data;
    }

    bool EventsArrive(std::vector<UINT> expected)
    {
        return PumpUntil([&] { return BalloonEvents() == expected; });
    }

    // The server's id for icon `id`'s notification once the server has
    // answered for it; 0 when it did not in time.
    std::uint32_t ShownId(UINT id)
    {
        PumpUntil([&] { return X11Notifications::Instance().ServerIdOf(m_window, id) != 0; });
        return X11Notifications::Instance().ServerIdOf(m_window, id);
    }

    HWND m_window = nullptr;
    HICON m_icon = nullptr;
};

TEST_F(X11NotificationsTest, ABalloonIsANotifyCallWithItsTextPictureAndUrgency)
{
    RecordingNotificationServer server(Bus());
    struct Case {
        const char* name;
        DWORD infoFlags;
        const char16_t* text;
        const char* icon;
        int urgency;
        const char* body;
    };
    const Case cases[] = {
        { "information", NIIF_INFO, u"Saved to Pictures", "dialog-information", 1, "Saved to Pictures" },
        { "warning", NIIF_WARNING, u"Mosaic failed", "dialog-warning", 1, "Mosaic failed" },
        { "error", NIIF_ERROR, u"Disk full", "dialog-error", 2, "Disk full" },
        { "quiet", NIIF_NONE | NIIF_RESPECT_QUIET_TIME, u"Later", "", 0, "Later" },
        // The server reads markup in the body: the program's text stays text.
        { "markup characters", NIIF_NONE, u"a<b & c>d", "", 1, "a&lt;b &amp; c&gt;d" },
    };
    UINT id = 1;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(AddIcon(id));
        const std::size_t before = server.Notified().size();
        ASSERT_TRUE(ShowBalloon(id, u"Scrivlet", test.text, test.infoFlags));
        // The balloon's show is announced as on Windows, once the server has it.
        ASSERT_TRUE(EventsArrive({ NIN_BALLOONSHOW }));
        const auto notified = server.Notified();
        ASSERT_EQ(notified.size(), before + 1);
        const auto& call = notified.back();
        EXPECT_EQ(call.summary, "Scrivlet");
        EXPECT_EQ(call.body, test.body);
        EXPECT_EQ(call.icon, test.icon);
        EXPECT_EQ(call.urgency, test.urgency);
        EXPECT_EQ(call.replaces, 0u);
        EXPECT_EQ(call.actions, (std::vector<std::string> { "default", "Open" }));
        // The icon's own picture, straight RGBA.
        EXPECT_GT(call.imageWidth, 0);
        EXPECT_EQ(call.imageBytes, static_cast<std::size_t>(call.imageWidth * call.imageHeight * 4));
        EXPECT_EQ(X11Notifications::Instance().ServerIdOf(m_window, id), call.id);
        BalloonEvents().clear();
        ++id;
    }
}

TEST_F(X11NotificationsTest, AClickOrTheEndOfANotificationReachesTheBalloonsWindow)
{
    RecordingNotificationServer server(Bus());
    ASSERT_TRUE(AddIcon(1));
    ASSERT_TRUE(ShowBalloon(1, u"Scrivlet", u"Running", NIIF_INFO));
    ASSERT_TRUE(EventsArrive({ NIN_BALLOONSHOW }));
    const std::uint32_t shown = X11Notifications::Instance().ServerIdOf(m_window, 1);
    ASSERT_NE(shown, 0u);

    struct Case {
        const char* name;
        std::function<void(std::uint32_t)> act;
        std::vector<UINT> events;
    };
    const Case cases[] = {
        { "a click", [&](std::uint32_t id) { server.EmitAction(id, "default"); }, { NIN_BALLOONUSERCLICK } },
        { "expired", [&](std::uint32_t id) { server.EmitClosed(id, 1); }, { NIN_BALLOONTIMEOUT } },
        { "dismissed", [&](std::uint32_t id) { server.EmitClosed(id, 2); }, { NIN_BALLOONTIMEOUT } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        BalloonEvents().clear();
        ASSERT_TRUE(ShowBalloon(1, u"Scrivlet", u"Running", NIIF_INFO));
        ASSERT_TRUE(EventsArrive({ NIN_BALLOONSHOW }));
        const std::uint32_t id = X11Notifications::Instance().ServerIdOf(m_window, 1);
        ASSERT_NE(id, 0u);
        // Only the server that shows the notification speaks for it.
        EmitFromElsewhere(Bus(), id);
        test.act(id);
        std::vector<UINT> expected { NIN_BALLOONSHOW };
        expected.insert(expected.end(), test.events.begin(), test.events.end());
        EXPECT_TRUE(EventsArrive(expected));
        EXPECT_EQ(X11Notifications::Instance().ServerIdOf(m_window, 1), 0u);
        // A second end of the same notification (servers close after a click) is not another event.
        server.EmitClosed(id, 2);
        PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_EQ(BalloonEvents(), expected);
    }
}

TEST_F(X11NotificationsTest, AReplacedOrWithdrawnBalloonClosesItsNotification)
{
    RecordingNotificationServer server(Bus());
    ASSERT_TRUE(AddIcon(1));
    ASSERT_TRUE(ShowBalloon(1, u"Update", u"Version 2 is ready", NIIF_INFO));
    const std::uint32_t first = ShownId(1);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(ShowBalloon(1, u"Update", u"Version 3 is ready", NIIF_INFO));
    ASSERT_TRUE(EventsArrive({ NIN_BALLOONSHOW, NIN_BALLOONSHOW }));
    EXPECT_EQ(server.Notified().back().replaces, first);

    // Empty text takes the balloon away; deleting the icon or destroying its
    // window takes the icon's.
    ASSERT_TRUE(ShowBalloon(1, u"", u"", NIIF_NONE));
    EXPECT_TRUE(PumpUntil([&] { return server.Closed() == std::vector<std::uint32_t> { first }; }));

    ASSERT_TRUE(AddIcon(2));
    ASSERT_TRUE(ShowBalloon(2, u"Mosaic", u"failed", NIIF_WARNING));
    const std::uint32_t second = ShownId(2);
    ASSERT_TRUE(DeleteIcon(2));
    EXPECT_TRUE(PumpUntil([&] { return server.Closed().size() == 2 && server.Closed().back() == second; }));

    ASSERT_TRUE(AddIcon(3));
    ASSERT_TRUE(ShowBalloon(3, u"Scrivlet", u"Running", NIIF_INFO));
    const std::uint32_t third = ShownId(3);
    DestroyWindow(m_window);
    m_window = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return server.Closed().size() == 3 && server.Closed().back() == third; }));
}

// A server that took the name after another left numbers its notifications
// afresh: closing the one the first server showed must not close the second
// server's notification of the same number.
TEST_F(X11NotificationsTest, ANotificationIsClosedAtTheServerThatShowedIt)
{
    auto first = std::make_unique<RecordingNotificationServer>(Bus());
    ASSERT_TRUE(AddIcon(1));
    ASSERT_TRUE(ShowBalloon(1, u"Scrivlet", u"Running", NIIF_INFO));
    const std::uint32_t shownByFirst = ShownId(1);
    ASSERT_NE(shownByFirst, 0u);
    first.reset();
    ASSERT_TRUE(PumpUntil([] { return !NameHasOwner(Bus(), "org.freedesktop.Notifications"); }));

    RecordingNotificationServer second(Bus());
    ASSERT_TRUE(AddIcon(2));
    ASSERT_TRUE(ShowBalloon(2, u"Mosaic", u"failed", NIIF_WARNING));
    ASSERT_EQ(ShownId(2), shownByFirst);
    ASSERT_TRUE(DeleteIcon(1));
    // Shown again after the close went out: the server has heard both by its answer.
    ASSERT_TRUE(ShowBalloon(2, u"Mosaic", u"failed again", NIIF_WARNING));
    ASSERT_TRUE(PumpUntil([&] { return second.Notified().size() == 2; }));
    EXPECT_TRUE(second.Closed().empty());
    PumpUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(X11Notifications::Instance().ServerIdOf(m_window, 2), shownByFirst);
}

// The shell takes the balloon as Windows' does; the server's refusal ends it
// later, as a balloon nobody clicked.
TEST_F(X11NotificationsTest, WithoutAServerTheBalloonIsRecordedAndEndsUnshown)
{
    Win32Compat::Testing::TakeShownBalloons();
    ASSERT_TRUE(AddIcon(1));
    EXPECT_TRUE(ShowBalloon(1, u"Scrivlet", u"Running", NIIF_INFO));
    const auto recorded = Win32Compat::Testing::TakeShownBalloons();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded.front().text, u"Running");
    EXPECT_TRUE(EventsArrive({ NIN_BALLOONTIMEOUT })) << "no show is announced";
    const auto icon = Win32Compat::Testing::FindNotifyIcon(m_window, 1);
    ASSERT_TRUE(icon.has_value());
    EXPECT_FALSE(icon->balloon.has_value());
}

TEST_F(X11NotificationsTest, TheNotificationServiceHearsAClickAsAnActivation)
{
    Tovalin::Dispatcher dispatcher;
    Tovalin::Platform::Win32::Win32NotificationManager manager(dispatcher.GetHandle());
    std::vector<std::string> activated;
    const Tovalin::Subscription subscription = manager.SubscribeActivated(
        [&](const Tovalin::NotificationActivation& activation) { activated.push_back(activation.NotificationId); });
    auto show = [&](const std::string& id) {
        Tovalin::NotificationRequest request;
        request.Id = id;
        request.Title = "Scrivlet";
        request.Body = "Scrivlet is running.";
        std::optional<Tovalin::NotificationShowResult> result;
        Tovalin::AsyncOperation operation
            = manager.Show(request, [&](Tovalin::NotificationShowResult shown) { result = std::move(shown); });
        PumpUntil([&] {
            dispatcher.ProcessQueue();
            return result.has_value();
        });
        return result.value_or(Tovalin::NotificationShowResult { -1, {} });
    };

    // Without a server the balloon is taken and ends unshown, without an activation.
    EXPECT_EQ(show("launch").Status, 0);
    // The unshown balloon ends before a server comes: its calls are still on their way for a moment.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    PumpUntil([&] {
        dispatcher.ProcessQueue();
        return std::chrono::steady_clock::now() > settled;
    });

    RecordingNotificationServer server(Bus());
    EXPECT_EQ(show("launch").Status, 0);
    ASSERT_TRUE(PumpUntil([&] { return server.Notified().size() == 1; }));
    EXPECT_EQ(server.Notified().front().body, "Scrivlet is running.");
    server.EmitAction(server.Notified().front().id, "default");
    EXPECT_TRUE(PumpUntil([&] { return activated == std::vector<std::string> { "launch" }; }));
}

// notification-daemon, the server a desktop runs, shown on the tests' display.
class NotificationDaemon {
public:
    static constexpr const char* Program = "/usr/lib/notification-daemon/notification-daemon";

    NotificationDaemon(const std::string& display, const std::string& busAddress)
    {
        const pid_t parent = getpid();
        m_process = fork();
        if (m_process == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
            }
            execl(Program, Program, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~NotificationDaemon()
    {
        kill(m_process, SIGCONT);
        kill(m_process, SIGTERM);
        waitpid(m_process, nullptr, 0);
    }

    // Stopped, it keeps its name on the bus and answers nothing until it is continued.
    void Stop() { kill(m_process, SIGSTOP); }
    void Continue() { kill(m_process, SIGCONT); }
    NotificationDaemon(const NotificationDaemon&) = delete;
    NotificationDaemon& operator=(const NotificationDaemon&) = delete;

private:
    pid_t m_process = -1;
};

TEST_F(X11NotificationsTest, ABalloonReachesTheDesktopsNotificationServer)
{
    if (access(NotificationDaemon::Program, X_OK) != 0)
        GTEST_SKIP() << "notification-daemon is not installed";
    std::optional<NotificationDaemon> daemon;
    daemon.emplace(Server().Display(), Bus().Address());
    ASSERT_TRUE(PumpUntil([] { return NameHasOwner(Bus(), "org.freedesktop.Notifications"); }));

    // What the server says of the notifications it closes.
    sd_bus* watcher = Bus().Connect();
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> closed;
    struct Watch {
        std::mutex* mutex;
        std::vector<std::pair<std::uint32_t, std::uint32_t>>* closed;
    } watch { &mutex, &closed };
    sd_bus_add_match(watcher, nullptr,
        "type='signal',interface='org.freedesktop.Notifications',member='NotificationClosed'",
        [](sd_bus_message* message, void* data, sd_bus_error*) {
            auto& seen = *static_cast<Watch*>(data);
            std::uint32_t id = 0;
            std::uint32_t reason = 0;
            if (sd_bus_message_read(message, "uu", &id, &reason) >= 0) {
                std::lock_guard lock(*seen.mutex);
                seen.closed->emplace_back(id, reason);
            }
            return 0;
        },
        &watch);

    ASSERT_TRUE(AddIcon(1));
    ASSERT_TRUE(ShowBalloon(1, u"Scrivlet", u"Scrivlet is running.", NIIF_INFO));
    const std::uint32_t id = ShownId(1);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(DeleteIcon(1));
    // The server closed the notification it showed, as asked (reason 3).
    EXPECT_TRUE(PumpUntil([&] {
        while (sd_bus_process(watcher, nullptr) > 0) {
        }
        std::lock_guard lock(mutex);
        return std::find(closed.begin(), closed.end(), std::make_pair(id, 3u)) != closed.end();
    }));
    sd_bus_flush_close_unref(watcher);
    daemon.reset();
    EXPECT_TRUE(PumpUntil([] { return !NameHasOwner(Bus(), "org.freedesktop.Notifications"); }));
}

// The program's thread that shows a balloon never waits for the server: one
// that is slow still shows it once it answers, and balloons one never
// answers for end unshown, at most a bounded number of them waiting.
TEST_F(X11NotificationsTest, AServerThatIsSlowOrNeverAnswersNeverHoldsTheCaller)
{
    if (access(NotificationDaemon::Program, X_OK) != 0)
        GTEST_SKIP() << "notification-daemon is not installed";
    NotificationDaemon daemon(Server().Display(), Bus().Address());
    ASSERT_TRUE(PumpUntil([] { return NameHasOwner(Bus(), "org.freedesktop.Notifications"); }));
    // Time enough for a loaded machine, far below one call's time-out.
    constexpr auto prompt = std::chrono::seconds(2);
    auto showTimed = [&](UINT id) {
        const auto start = std::chrono::steady_clock::now();
        const bool taken = ShowBalloon(id, u"Scrivlet", u"Scrivlet is running.", NIIF_INFO);
        return std::make_pair(taken, std::chrono::steady_clock::now() - start);
    };

    daemon.Stop();
    ASSERT_TRUE(AddIcon(1));
    const auto [slowTaken, slowTook] = showTimed(1);
    EXPECT_TRUE(slowTaken);
    EXPECT_LT(slowTook, prompt);
    PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_TRUE(BalloonEvents().empty());
    daemon.Continue();
    EXPECT_TRUE(EventsArrive({ NIN_BALLOONSHOW }));
    EXPECT_NE(ShownId(1), 0u);

    daemon.Stop();
    BalloonEvents().clear();
    constexpr UINT waiting = 16;
    for (UINT id = 2; id < 2 + waiting; ++id) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(AddIcon(id));
        const auto [taken, took] = showTimed(id);
        EXPECT_TRUE(taken);
        EXPECT_LT(took, prompt);
    }
    ASSERT_TRUE(AddIcon(2 + waiting));
    const auto [refused, refusedTook] = showTimed(2 + waiting);
    EXPECT_FALSE(refused) << "one more than may wait is refused";
    EXPECT_LT(refusedTook, prompt);
    EXPECT_TRUE(PumpUntil([] { return BalloonEvents() == std::vector<UINT>(waiting, NIN_BALLOONTIMEOUT); },
        std::chrono::seconds(60)));
    daemon.Continue();
}

} // namespace
