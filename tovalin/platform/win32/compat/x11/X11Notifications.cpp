#include "tovalin/platform/win32/compat/x11/X11Notifications.h"

#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/ShellNotifyIcon.h"
#include "tovalin/platform/win32/compat/ShellNotifyIconInternal.h"
#include "tovalin/platform/win32/compat/x11/X11BusWorker.h"

#include <systemd/sd-bus.h>

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace Win32Compat::Internal {

namespace {

constexpr char NotificationsName[] = "org.freedesktop.Notifications";
constexpr char NotificationsPath[] = "/org/freedesktop/Notifications";
// A server started by the bus on the first call needs a moment to come up.
constexpr std::uint64_t NotificationCallTimeoutMicroseconds = 5'000'000;
constexpr auto NotificationStartWait = std::chrono::seconds(3);
// Balloons sent and not yet answered; more are refused as a shell refuses.
constexpr int NotificationsWaitingLimit = 16;
// The notification's reasons for closing (NotificationClosed).
constexpr std::uint32_t ClosedByCall = 3;

std::string NotificationText(const std::u16string& text)
{
    return Detail::Utf16ToUtf8Lossy(text);
}

// Servers that take markup in the body read '&', '<' and '>' as markup.
std::string EscapedNotificationBody(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

const char* NotificationStockIcon(DWORD infoFlags)
{
    switch (infoFlags & NIIF_ICON_MASK) {
    case NIIF_INFO:
        return "dialog-information";
    case NIIF_WARNING:
        return "dialog-warning";
    case NIIF_ERROR:
        return "dialog-error";
    default:
        return "";
    }
}

// 0 low, 1 normal, 2 critical.
std::uint8_t NotificationUrgency(DWORD infoFlags)
{
    if ((infoFlags & NIIF_ICON_MASK) == NIIF_ERROR)
        return 2;
    if ((infoFlags & NIIF_RESPECT_QUIET_TIME) != 0)
        return 0;
    return 1;
}

// Straight (not premultiplied) R,G,B,A bytes, rows top down.
std::vector<std::uint8_t> NotificationRgba(const X11TrayIconImage& picture)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(picture.pixels.size() * 4);
    for (std::uint32_t pixel : picture.pixels) {
        const std::uint32_t alpha = pixel >> 24;
        auto straight = [alpha](std::uint32_t channel) {
            return alpha == 0 ? 0u : std::min(255u, (channel * 255u + alpha / 2) / alpha);
        };
        bytes.push_back(static_cast<std::uint8_t>(straight((pixel >> 16) & 0xFF)));
        bytes.push_back(static_cast<std::uint8_t>(straight((pixel >> 8) & 0xFF)));
        bytes.push_back(static_cast<std::uint8_t>(straight(pixel & 0xFF)));
        bytes.push_back(static_cast<std::uint8_t>(alpha));
    }
    return bytes;
}

int AppendNotificationImage(sd_bus_message* message, const X11TrayIconImage& picture)
{
    const std::vector<std::uint8_t> bytes = NotificationRgba(picture);
    int result = 0;
    if ((result = sd_bus_message_open_container(message, 'e', "sv")) < 0
        || (result = sd_bus_message_append(message, "s", "image-data")) < 0
        || (result = sd_bus_message_open_container(message, 'v', "(iiibiiay)")) < 0
        || (result = sd_bus_message_open_container(message, 'r', "iiibiiay")) < 0
        || (result = sd_bus_message_append(message, "iiibii", picture.width, picture.height, picture.width * 4, 1, 8, 4)) < 0
        || (result = sd_bus_message_append_array(message, 'y', bytes.data(), bytes.size())) < 0
        || (result = sd_bus_message_close_container(message)) < 0
        || (result = sd_bus_message_close_container(message)) < 0)
        return result;
    return sd_bus_message_close_container(message);
}

std::string NotificationApplicationName()
{
    const char* name = program_invocation_short_name;
    return name != nullptr && name[0] != '\0' ? name : "Tovalin";
}

} // namespace

// One balloon on its way to the server, held by the calls that carry it.
struct X11Notifications::Pending {
    explicit Pending(std::atomic<int>& waiting) : waiting(waiting) { waiting.fetch_add(1); }
    ~Pending() { waiting.fetch_sub(1); }
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    std::atomic<int>& waiting;
    HWND window = nullptr;
    UINT id = 0;
    std::uint64_t serial = 0;
    std::string title;
    std::string body;
    DWORD infoFlags = 0;
    X11TrayIconImage picture;
    // Only the worker touches it.
    bool answered = false;
};

X11Notifications& X11Notifications::Instance()
{
    // Never destroyed: its worker serves the bus until the process ends.
    static auto* const instance = new X11Notifications();
    return *instance;
}

void X11Notifications::Start()
{
    std::unique_lock lock(m_startMutex);
    if (!m_startTried) {
        m_startTried = true;
        m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0)
            return;
        m_worker = std::thread([this] { Run(); });
    }
    m_started.wait_for(lock, NotificationStartWait, [this] { return m_startDone; });
    // Without a session bus the worker ends at once.
    if (m_startDone && !m_serving.load() && m_worker.joinable())
        m_worker.join();
}

bool X11Notifications::Show(HWND window, UINT id, const Testing::NotifyBalloonRecord& balloon, HICON picture)
{
    Start();
    if (!m_serving.load() || m_waiting.load() >= NotificationsWaitingLimit)
        return false;
    auto pending = std::make_shared<Pending>(m_waiting);
    pending->window = window;
    pending->id = id;
    pending->serial = balloon.serial;
    pending->title = NotificationText(balloon.title);
    pending->body = NotificationText(balloon.text);
    pending->infoFlags = balloon.infoFlags;
    pending->picture = X11TrayIconImage::FromIcon(picture);
    return Post([this, pending] { AskCapabilities(pending); });
}

int X11Notifications::CallAsync(sd_bus_message* call, sd_bus_message_handler_t handler, const std::shared_ptr<Pending>& pending)
{
    // The slot carries the balloon to the answer; a call that ends without
    // one (the bus closed) leaves the balloon unanswered, and it ends so.
    auto* holder = new std::shared_ptr<Pending>(pending);
    sd_bus_slot* slot = nullptr;
    const int result = sd_bus_call_async(m_bus, &slot, call, handler, holder, NotificationCallTimeoutMicroseconds);
    if (result < 0) {
        delete holder;
        return result;
    }
    sd_bus_slot_set_destroy_callback(slot, [](void* data) {
        auto* held = static_cast<std::shared_ptr<Pending>*>(data);
        if (held->use_count() == 1 && !(*held)->answered)
            Instance().Answered(**held, 0, {});
        delete held;
    });
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
    return result;
}

void X11Notifications::AskCapabilities(const std::shared_ptr<Pending>& pending)
{
    if (m_bus == nullptr) {
        Answered(*pending, 0, {});
        return;
    }
    sd_bus_message* call = nullptr;
    int result = sd_bus_message_new_method_call(
        m_bus, &call, NotificationsName, NotificationsPath, NotificationsName, "GetCapabilities");
    if (result >= 0)
        result = CallAsync(call, &OnCapabilities, pending);
    sd_bus_message_unref(call);
    if (result < 0)
        Notify(pending, false);
}

int X11Notifications::OnCapabilities(sd_bus_message* reply, void* holder, sd_bus_error*)
{
    const std::shared_ptr<Pending> pending = *static_cast<std::shared_ptr<Pending>*>(holder);
    bool markup = false;
    if (sd_bus_message_is_method_error(reply, nullptr) == 0 && sd_bus_message_enter_container(reply, 'a', "s") > 0) {
        const char* capability = nullptr;
        while (sd_bus_message_read(reply, "s", &capability) > 0)
            markup = markup || std::strcmp(capability, "body-markup") == 0;
    }
    Instance().Notify(pending, markup);
    return 0;
}

int X11Notifications::OnNotified(sd_bus_message* reply, void* holder, sd_bus_error*)
{
    const std::shared_ptr<Pending> pending = *static_cast<std::shared_ptr<Pending>*>(holder);
    std::uint32_t serverId = 0;
    std::string server;
    if (sd_bus_message_is_method_error(reply, nullptr) == 0 && sd_bus_message_read(reply, "u", &serverId) >= 0) {
        const char* sender = sd_bus_message_get_sender(reply);
        server = sender != nullptr ? sender : "";
    }
    Instance().Answered(*pending, serverId, server);
    return 0;
}

void X11Notifications::Notify(const std::shared_ptr<Pending>& pending, bool markup)
{
    if (m_bus == nullptr) {
        Answered(*pending, 0, {});
        return;
    }
    sd_bus_message* call = nullptr;
    const std::string application = NotificationApplicationName();
    const std::string body = markup ? EscapedNotificationBody(pending->body) : pending->body;
    // Asked now rather than when the balloon was given: an earlier balloon
    // of the icon may have been answered since.
    const std::uint32_t replaces = ServerIdOf(pending->window, pending->id);
    int result = sd_bus_message_new_method_call(m_bus, &call, NotificationsName, NotificationsPath, NotificationsName, "Notify");
    if (result >= 0)
        result = sd_bus_message_append(call, "susss", application.c_str(), replaces,
            NotificationStockIcon(pending->infoFlags), pending->title.c_str(), body.c_str());
    // The click on the notification itself; servers need not show its label.
    if (result >= 0)
        result = sd_bus_message_append(call, "as", 2, "default", "Open");
    if (result >= 0)
        result = sd_bus_message_open_container(call, 'a', "{sv}");
    if (result >= 0)
        result = sd_bus_message_append(call, "{sv}", "urgency", "y", NotificationUrgency(pending->infoFlags));
    if (result >= 0 && (pending->infoFlags & NIIF_NOSOUND) != 0)
        result = sd_bus_message_append(call, "{sv}", "suppress-sound", "b", 1);
    if (result >= 0 && !pending->picture.Empty())
        result = AppendNotificationImage(call, pending->picture);
    if (result >= 0)
        result = sd_bus_message_close_container(call);
    if (result >= 0)
        result = sd_bus_message_append(call, "i", -1);
    if (result >= 0)
        result = CallAsync(call, &OnNotified, pending);
    sd_bus_message_unref(call);
    if (result < 0)
        Answered(*pending, 0, {});
}

void X11Notifications::Answered(Pending& pending, std::uint32_t serverId, const std::string& server)
{
    pending.answered = true;
    if (serverId == 0 || server.empty()) {
        // Refused, or no answer in time: the balloon ends as one nobody clicked.
        EndShellNotifyBalloon(pending.window, pending.id, NIN_BALLOONTIMEOUT, pending.serial);
        return;
    }
    // The notification is known before its show is announced, so that the
    // server's signals about it and the icon's next change find it.
    std::uint32_t replaced = 0;
    std::string replacedServer;
    bool outdated = false;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_shown.begin(), m_shown.end(),
            [&](const Shown& shown) { return shown.window == pending.window && shown.id == pending.id; });
        if (found == m_shown.end()) {
            m_shown.push_back({ pending.window, pending.id, serverId, server, pending.serial });
        } else if (found->serial > pending.serial) {
            outdated = true;
        } else {
            // A server that did not replace in place leaves the old one open.
            if (found->serverId != serverId || found->server != server) {
                replaced = found->serverId;
                replacedServer = found->server;
            }
            *found = { pending.window, pending.id, serverId, server, pending.serial };
        }
    }
    if (replaced != 0)
        Close(replacedServer, replaced);
    if (!outdated && AnnounceShellNotifyBalloon(pending.window, pending.id, pending.serial))
        return;
    // The balloon went, or a later one took its place, while the server was
    // asked: its notification goes too, unless the icon's change closed it.
    bool ours = outdated;
    {
        std::lock_guard lock(m_mutex);
        const auto found = std::find_if(m_shown.begin(), m_shown.end(), [&](const Shown& shown) {
            return shown.window == pending.window && shown.id == pending.id && shown.serial == pending.serial;
        });
        if (found != m_shown.end()) {
            m_shown.erase(found);
            ours = true;
        }
    }
    if (ours)
        Close(server, serverId);
}

void X11Notifications::Close(const std::string& server, std::uint32_t serverId)
{
    if (m_bus == nullptr)
        return;
    // To the server that gave the id: a server that took the name since may
    // have given the same id to another notification.
    const char* destination = server.empty() ? NotificationsName : server.c_str();
    sd_bus_call_method_async(m_bus, nullptr, destination, NotificationsPath, NotificationsName,
        "CloseNotification", nullptr, nullptr, "u", serverId);
}

void X11Notifications::IconChanged(HWND window, UINT id)
{
    {
        std::lock_guard lock(m_mutex);
        if (std::none_of(m_shown.begin(), m_shown.end(),
                [&](const Shown& shown) { return shown.window == window && shown.id == id; }))
            return;
    }
    const std::optional<Testing::NotifyIconRecord> record = FindShellNotifyIcon(window, id);
    if (record && record->balloon)
        return;
    std::uint32_t serverId = 0;
    std::string server;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_shown.begin(), m_shown.end(),
            [&](const Shown& shown) { return shown.window == window && shown.id == id; });
        if (found == m_shown.end())
            return;
        serverId = found->serverId;
        server = found->server;
        m_shown.erase(found);
    }
    Post([this, server, serverId] { Close(server, serverId); });
}

std::uint32_t X11Notifications::ServerIdOf(HWND window, UINT id) const
{
    std::lock_guard lock(m_mutex);
    for (const Shown& shown : m_shown)
        if (shown.window == window && shown.id == id)
            return shown.serverId;
    return 0;
}

void X11Notifications::Ended(const char* sender, std::uint32_t serverId, UINT event)
{
    if (sender == nullptr)
        return;
    HWND window = nullptr;
    UINT id = 0;
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_shown.begin(), m_shown.end(),
            [&](const Shown& shown) { return shown.serverId == serverId && shown.server == sender; });
        if (found == m_shown.end())
            return;
        window = found->window;
        id = found->id;
        serial = found->serial;
        m_shown.erase(found);
    }
    // A later balloon of the icon, still on its way, is not this one.
    if (event != 0)
        EndShellNotifyBalloon(window, id, event, serial);
}

int X11Notifications::OnSignal(sd_bus_message* message, void* self, sd_bus_error*)
{
    auto& notifications = *static_cast<X11Notifications*>(self);
    const char* sender = sd_bus_message_get_sender(message);
    std::uint32_t serverId = 0;
    if (sd_bus_message_is_signal(message, NotificationsName, "ActionInvoked") > 0) {
        const char* action = nullptr;
        if (sd_bus_message_read(message, "us", &serverId, &action) < 0 || std::strcmp(action, "default") != 0)
            return 0;
        notifications.Ended(sender, serverId, NIN_BALLOONUSERCLICK);
    } else if (sd_bus_message_is_signal(message, NotificationsName, "NotificationClosed") > 0) {
        std::uint32_t reason = 0;
        if (sd_bus_message_read(message, "uu", &serverId, &reason) < 0)
            return 0;
        // Closed at the program's own request: the shell has said so already.
        notifications.Ended(sender, serverId, reason == ClosedByCall ? 0 : NIN_BALLOONTIMEOUT);
    }
    return 0;
}

bool X11Notifications::Post(std::function<void()> work)
{
    if (!m_serving.load())
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(work));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof(one));
    return true;
}

void X11Notifications::RunPosted()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t drained = read(m_wakeFd, &count, sizeof(count));
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(m_mutex);
            if (m_posted.empty())
                return;
            work = std::move(m_posted.front());
            m_posted.pop_front();
        }
        work();
    }
}

bool X11Notifications::Connect()
{
    if (sd_bus_open_user(&m_bus) < 0) {
        m_bus = nullptr;
        return false;
    }
    sd_bus_set_method_call_timeout(m_bus, NotificationCallTimeoutMicroseconds);
    const std::string rule = std::string("type='signal',path='") + NotificationsPath + "',interface='" + NotificationsName + "'";
    // Asynchronously: a caller waits for the worker to start, and never on another process.
    if (sd_bus_add_match_async(m_bus, &m_signalMatch, rule.c_str(), &OnSignal, nullptr, this) < 0) {
        m_bus = sd_bus_flush_close_unref(m_bus);
        return false;
    }
    return true;
}

void X11Notifications::Run()
{
    const bool connected = Connect();
    m_serving.store(connected);
    {
        std::lock_guard lock(m_startMutex);
        m_startDone = true;
    }
    m_started.notify_all();
    if (!connected)
        return;
    for (;;) {
        while (sd_bus_process(m_bus, nullptr) > 0) {
        }
        RunPosted();
        sd_bus_flush(m_bus);
        const int waitMs = X11BusWorkerWaitMs(m_bus);
        pollfd descriptors[2] = {
            { sd_bus_get_fd(m_bus), static_cast<short>(sd_bus_get_events(m_bus)), 0 },
            { m_wakeFd, POLLIN, 0 },
        };
        if (poll(descriptors, 2, waitMs) < 0 && errno != EINTR)
            break;
        if ((descriptors[0].revents & (POLLHUP | POLLERR)) != 0 && sd_bus_is_open(m_bus) <= 0)
            break;
    }
    // The bus went: later balloons are refused, and waiting callers hear so.
    m_serving.store(false);
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_posted);
        m_shown.clear();
    }
    m_signalMatch = sd_bus_slot_unref(m_signalMatch);
    m_bus = sd_bus_flush_close_unref(m_bus);
    for (auto& work : dropped)
        work();
}

bool DesktopBridge::ShowBalloon(HWND window, UINT id, const Testing::NotifyBalloonRecord& balloon, HICON picture)
{
    if (!Connected())
        return false;
    return X11Notifications::Instance().Show(window, id, balloon, picture);
}

} // namespace Win32Compat::Internal
