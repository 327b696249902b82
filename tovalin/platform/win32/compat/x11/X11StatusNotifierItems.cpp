#include "tovalin/platform/win32/compat/x11/X11StatusNotifierItems.h"

#include "tovalin/platform/win32/compat/ShellNotifyIconInternal.h"
#include "tovalin/platform/win32/compat/WinUserHooks.h"
#include "tovalin/platform/win32/compat/x11/X11BusWorker.h"

#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace Win32Compat::Internal {

namespace {

constexpr char SniWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char SniItemInterface[] = "org.kde.StatusNotifierItem";
constexpr char SniBusName[] = "org.freedesktop.DBus";
constexpr std::uint64_t SniCallTimeoutMicroseconds = 2'000'000;
// How long the first caller waits for the bus and the watcher's presence.
constexpr auto SniStartWait = std::chrono::seconds(3);
constexpr std::int32_t SniLargestCoordinate = 32767;

// Pixels straight (not premultiplied) ARGB, each a big-endian 32-bit value.
std::vector<std::uint8_t> SniArgbBigEndian(const X11TrayIconImage& picture)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(picture.pixels.size() * 4);
    for (std::uint32_t pixel : picture.pixels) {
        const std::uint32_t alpha = pixel >> 24;
        auto straight = [alpha](std::uint32_t channel) {
            return alpha == 0 ? 0u : std::min(255u, (channel * 255u + alpha / 2) / alpha);
        };
        bytes.push_back(static_cast<std::uint8_t>(alpha));
        bytes.push_back(static_cast<std::uint8_t>(straight((pixel >> 16) & 0xFF)));
        bytes.push_back(static_cast<std::uint8_t>(straight((pixel >> 8) & 0xFF)));
        bytes.push_back(static_cast<std::uint8_t>(straight(pixel & 0xFF)));
    }
    return bytes;
}

int SniAppendPixmaps(sd_bus_message* reply, const X11TrayIconImage& picture)
{
    int result = sd_bus_message_open_container(reply, 'a', "(iiay)");
    if (result < 0)
        return result;
    if (!picture.Empty()) {
        const std::vector<std::uint8_t> bytes = SniArgbBigEndian(picture);
        if ((result = sd_bus_message_open_container(reply, 'r', "iiay")) < 0
            || (result = sd_bus_message_append(reply, "ii", picture.width, picture.height)) < 0
            || (result = sd_bus_message_append_array(reply, 'y', bytes.data(), bytes.size())) < 0
            || (result = sd_bus_message_close_container(reply)) < 0)
            return result;
    }
    return sd_bus_message_close_container(reply);
}

std::int32_t SniCoordinate(std::int32_t value)
{
    return std::clamp(value, -SniLargestCoordinate, SniLargestCoordinate);
}

} // namespace

X11StatusNotifierItems::X11StatusNotifierItems() = default;

X11StatusNotifierItems::~X11StatusNotifierItems()
{
    X11BusWorkerStop(m_stop, m_wakeFd, m_worker);
}

bool X11StatusNotifierItems::WatcherPresent(bool waitForAnswer)
{
    std::thread ended;
    {
        std::unique_lock lock(m_startMutex);
        if (!m_startTried) {
            m_startTried = true;
            m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (m_wakeFd < 0)
                return false;
            m_worker = std::thread([this] { Run(); });
        }
        if (waitForAnswer)
            m_started.wait_for(lock, SniStartWait, [this] { return m_answered; });
        // Without a session bus the worker ends at once: join it now, since
        // the tray may live until the process exits. Joined with the lock
        // released: a worker whose bus closed takes it on its way out.
        if (m_answered && !m_serving.load() && m_worker.joinable())
            ended = std::move(m_worker);
    }
    if (ended.joinable())
        ended.join();
    return m_watcherPresent.load();
}

void X11StatusNotifierItems::Answered()
{
    {
        std::lock_guard lock(m_startMutex);
        m_answered = true;
    }
    m_started.notify_all();
}

std::string X11StatusNotifierItems::PathOf(HWND window, UINT id) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& item : m_items)
        if (item->window == window && item->id == id)
            return item->path;
    return {};
}

const X11StatusNotifierItems::Item* X11StatusNotifierItems::FindLocked(const char* path) const
{
    if (path == nullptr)
        return nullptr;
    for (const auto& item : m_items)
        if (item->path == path)
            return item.get();
    return nullptr;
}

void X11StatusNotifierItems::Update(HWND window, UINT id, const std::string& toolTip, X11TrayIconImage picture, bool newPicture)
{
    std::string path;
    bool added = false;
    {
        std::lock_guard lock(m_mutex);
        Item* item = nullptr;
        for (const auto& existing : m_items)
            if (existing->window == window && existing->id == id)
                item = existing.get();
        if (item == nullptr) {
            auto created = std::make_unique<Item>();
            created->window = window;
            created->id = id;
            created->path = "/org/tovalin/StatusNotifierItem/" + std::to_string(m_nextItem++);
            item = created.get();
            m_items.push_back(std::move(created));
            added = true;
        }
        item->title = toolTip;
        if (newPicture)
            item->picture = std::move(picture);
        path = item->path;
    }
    Post([this, path, added] {
        bool exported = false;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& item : m_items) {
                if (item->path != path)
                    continue;
                if (added)
                    ExportItem(*item);
                exported = item->slot != nullptr;
            }
        }
        // An item removed before its turn came is neither registered nor announced.
        if (!exported)
            return;
        if (added) {
            RegisterItem(path);
            return;
        }
        sd_bus_emit_signal(m_bus, path.c_str(), SniItemInterface, "NewIcon", "");
        sd_bus_emit_signal(m_bus, path.c_str(), SniItemInterface, "NewTitle", "");
        sd_bus_emit_signal(m_bus, path.c_str(), SniItemInterface, "NewToolTip", "");
    });
}

void X11StatusNotifierItems::Remove(HWND window, UINT id)
{
    sd_bus_slot* slot = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto found = std::find_if(m_items.begin(), m_items.end(),
            [&](const auto& item) { return item->window == window && item->id == id; });
        if (found == m_items.end())
            return;
        slot = (*found)->slot;
        m_items.erase(found);
    }
    // Dropping the object takes it off the bus; watchers see its methods go
    // and drop it when its connection closes or they ask it again.
    Post([slot] { sd_bus_slot_unref(slot); });
}

void X11StatusNotifierItems::ExportItem(Item& item)
{
    if (item.slot == nullptr)
        sd_bus_add_object_vtable(m_bus, &item.slot, item.path.c_str(), SniItemInterface, ItemTable(), this);
}

void X11StatusNotifierItems::RegisterItem(const std::string& path)
{
    // Registered by path: the watcher takes this connection as the service.
    sd_bus_call_method_async(m_bus, nullptr, SniWatcherName, "/StatusNotifierWatcher", SniWatcherName,
        "RegisterStatusNotifierItem", nullptr, nullptr, "s", path.c_str());
}

void X11StatusNotifierItems::WatcherChanged(bool present)
{
    m_watcherPresent.store(present);
    if (!present)
        return;
    std::vector<std::string> paths;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& item : m_items)
            if (item->slot != nullptr)
                paths.push_back(item->path);
    }
    for (const std::string& path : paths)
        RegisterItem(path);
}

void X11StatusNotifierItems::Post(std::function<void()> work)
{
    if (!m_serving.load())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_posted.push_back(std::move(work));
    }
    X11BusWorkerWake(m_wakeFd);
}

void X11StatusNotifierItems::RunPosted()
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

// Nothing here waits for the bus: a bus that takes the connection and never
// answers must not hold up the tray, which then keeps the tray protocol.
bool X11StatusNotifierItems::Connect()
{
    if (sd_bus_open_user(&m_bus) < 0) {
        m_bus = nullptr;
        return false;
    }
    sd_bus_set_method_call_timeout(m_bus, SniCallTimeoutMicroseconds);
    const std::string rule = std::string("type='signal',sender='") + SniBusName
        + "',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='"
        + SniWatcherName + "'";
    if (sd_bus_add_match_async(m_bus, &m_ownerMatch, rule.c_str(), &OnNameOwnerChanged, nullptr, this) < 0
        || sd_bus_call_method_async(m_bus, nullptr, SniBusName, "/org/freedesktop/DBus", SniBusName, "NameHasOwner",
               &OnNameHasOwner, this, "s", SniWatcherName)
            < 0) {
        m_ownerMatch = sd_bus_slot_unref(m_ownerMatch);
        m_bus = sd_bus_flush_close_unref(m_bus);
        return false;
    }
    return true;
}

void X11StatusNotifierItems::Run()
{
    const bool connected = Connect();
    m_serving.store(connected);
    if (!connected) {
        Answered();
        return;
    }
    while (!m_stop.load()) {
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
        // Closed also by a failed subscription to the watcher's comings and goings.
        if (sd_bus_is_open(m_bus) <= 0)
            break;
    }
    m_serving.store(false);
    m_watcherPresent.store(false);
    {
        std::lock_guard lock(m_mutex);
        for (const auto& item : m_items)
            item->slot = sd_bus_slot_unref(item->slot);
        m_posted.clear();
    }
    m_ownerMatch = sd_bus_slot_unref(m_ownerMatch);
    m_bus = sd_bus_flush_close_unref(m_bus);
    // A bus gone before it answered has no watcher.
    Answered();
}

// The bus's answer, or the error of a bus that gave none in time.
int X11StatusNotifierItems::OnNameHasOwner(sd_bus_message* reply, void* self, sd_bus_error*)
{
    auto& items = *static_cast<X11StatusNotifierItems*>(self);
    int present = 0;
    if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "b", &present) < 0)
        present = 0;
    items.WatcherChanged(present != 0);
    items.Answered();
    return 0;
}

int X11StatusNotifierItems::OnNameOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*)
{
    const char* sender = sd_bus_message_get_sender(message);
    if (sender == nullptr || std::strcmp(sender, SniBusName) != 0)
        return 0;
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0 || std::strcmp(name, SniWatcherName) != 0)
        return 0;
    static_cast<X11StatusNotifierItems*>(self)->WatcherChanged(newOwner[0] != '\0');
    return 0;
}

int X11StatusNotifierItems::OnProperty(sd_bus*, const char* path, const char*, const char* property,
    sd_bus_message* reply, void* self, sd_bus_error*)
{
    auto& items = *static_cast<X11StatusNotifierItems*>(self);
    std::string title;
    X11TrayIconImage picture;
    UINT id = 0;
    {
        std::lock_guard lock(items.m_mutex);
        const Item* item = items.FindLocked(path);
        if (item == nullptr)
            return -ENOENT;
        title = item->title;
        id = item->id;
        if (std::strcmp(property, "IconPixmap") == 0)
            picture = item->picture;
    }
    if (std::strcmp(property, "Category") == 0)
        return sd_bus_message_append(reply, "s", "ApplicationStatus");
    if (std::strcmp(property, "Id") == 0)
        return sd_bus_message_append(reply, "s", ("tovalin-" + std::to_string(id)).c_str());
    if (std::strcmp(property, "Title") == 0)
        return sd_bus_message_append(reply, "s", title.c_str());
    if (std::strcmp(property, "Status") == 0)
        return sd_bus_message_append(reply, "s", "Active");
    if (std::strcmp(property, "WindowId") == 0)
        return sd_bus_message_append(reply, "i", 0);
    if (std::strcmp(property, "IconName") == 0)
        return sd_bus_message_append(reply, "s", "");
    if (std::strcmp(property, "ItemIsMenu") == 0)
        return sd_bus_message_append(reply, "b", 0);
    if (std::strcmp(property, "IconPixmap") == 0)
        return SniAppendPixmaps(reply, picture);
    if (std::strcmp(property, "ToolTip") == 0) {
        int result = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
        if (result < 0 || (result = sd_bus_message_append(reply, "s", "")) < 0
            || (result = SniAppendPixmaps(reply, X11TrayIconImage {})) < 0
            || (result = sd_bus_message_append(reply, "ss", title.c_str(), "")) < 0)
            return result;
        return sd_bus_message_close_container(reply);
    }
    return -ENOENT;
}

int X11StatusNotifierItems::Act(sd_bus_message* message, SniAction action)
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (sd_bus_message_read(message, "ii", &x, &y) < 0)
        return sd_bus_reply_method_errorf(message, SD_BUS_ERROR_INVALID_ARGS, "Expected two integers.");
    HWND window = nullptr;
    UINT id = 0;
    {
        std::lock_guard lock(m_mutex);
        const Item* item = FindLocked(sd_bus_message_get_path(message));
        if (item == nullptr)
            return sd_bus_reply_method_errorf(message, SD_BUS_ERROR_UNKNOWN_OBJECT, "No such item.");
        window = item->window;
        id = item->id;
    }
    const std::optional<Testing::NotifyIconRecord> record = FindShellNotifyIcon(window, id);
    if (record) {
        // What Windows' shell sends for the matching click in the icon's version.
        const bool modern = record->version >= NOTIFYICON_VERSION;
        const bool version4 = record->version >= NOTIFYICON_VERSION_4;
        std::vector<UINT> events;
        switch (action) {
        case SniAction::Activate:
            events = { WM_LBUTTONDOWN, WM_LBUTTONUP };
            if (version4)
                events.push_back(NIN_SELECT);
            break;
        case SniAction::SecondaryActivate:
            events = { WM_MBUTTONDOWN, WM_MBUTTONUP };
            break;
        case SniAction::ContextMenu:
            events = { WM_RBUTTONDOWN, WM_RBUTTONUP };
            if (modern)
                events.push_back(WM_CONTEXTMENU);
            break;
        }
        PostNotifyIconEvents(window, id, events, POINT { SniCoordinate(x), SniCoordinate(y) });
    }
    return sd_bus_reply_method_return(message, "");
}

int X11StatusNotifierItems::OnActivate(sd_bus_message* message, void* self, sd_bus_error*)
{
    return static_cast<X11StatusNotifierItems*>(self)->Act(message, SniAction::Activate);
}

int X11StatusNotifierItems::OnSecondaryActivate(sd_bus_message* message, void* self, sd_bus_error*)
{
    return static_cast<X11StatusNotifierItems*>(self)->Act(message, SniAction::SecondaryActivate);
}

int X11StatusNotifierItems::OnContextMenu(sd_bus_message* message, void* self, sd_bus_error*)
{
    return static_cast<X11StatusNotifierItems*>(self)->Act(message, SniAction::ContextMenu);
}

int X11StatusNotifierItems::OnScroll(sd_bus_message* message, void*, sd_bus_error*)
{
    return sd_bus_reply_method_return(message, "");
}

const sd_bus_vtable* X11StatusNotifierItems::ItemTable()
{
    // sd-bus keeps the table by address for the bus's life.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("Category", "s", &OnProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Id", "s", &OnProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Title", "s", &OnProperty, 0, 0),
        SD_BUS_PROPERTY("Status", "s", &OnProperty, 0, 0),
        SD_BUS_PROPERTY("WindowId", "i", &OnProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconName", "s", &OnProperty, 0, 0),
        SD_BUS_PROPERTY("IconPixmap", "a(iiay)", &OnProperty, 0, 0),
        SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", &OnProperty, 0, 0),
        SD_BUS_PROPERTY("ItemIsMenu", "b", &OnProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_METHOD("Activate", "ii", "", &OnActivate, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("SecondaryActivate", "ii", "", &OnSecondaryActivate, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("ContextMenu", "ii", "", &OnContextMenu, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Scroll", "is", "", &OnScroll, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_SIGNAL("NewTitle", "", 0),
        SD_BUS_SIGNAL("NewIcon", "", 0),
        SD_BUS_SIGNAL("NewToolTip", "", 0),
        SD_BUS_SIGNAL("NewStatus", "s", 0),
        SD_BUS_VTABLE_END,
    };
    return table;
}

} // namespace Win32Compat::Internal
