#include "tovalin/platform/win32/compat/x11/X11ForeignWindows.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11ForeignWindowText.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <unordered_set>
#include <utility>

namespace Win32Compat::Internal {

namespace {

// Bounds on what other clients and the window manager state: the windows
// listed (the topmost are kept), the atoms of a window's state, and how far
// a frame may reach beyond its client.
constexpr uint32_t ForeignMaxListedWindows = 4096;
constexpr uint32_t ForeignMaxStateAtoms = 64;
constexpr uint32_t ForeignMaxFrameExtent = 1024;

// Another client's windows belong to no process or thread of this one: ids
// no Linux process or thread has (both stay below 2^22) stand for them.
constexpr DWORD ForeignProcessIdBase = 0x40000000;
constexpr DWORD ForeignThreadIdBase = 0x80000000;

struct ForeignFreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename Reply>
using ForeignReply = std::unique_ptr<Reply, ForeignFreeDeleter>;

// A reply, with any error freed rather than left for the event thread. The
// error is taken by reference: read only once the reply call, an argument
// beside it, has filled it in.
template <typename Reply>
ForeignReply<Reply> ForeignTakeReply(Reply* reply, xcb_generic_error_t* const& error)
{
    std::free(error);
    return ForeignReply<Reply>(reply);
}

ForeignReply<xcb_get_property_reply_t> ForeignProperty(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, &error);
    return ForeignTakeReply(reply, error);
}

// The 32-bit items of a property of this type, or none when the property
// is missing or of another type or format.
std::optional<std::vector<uint32_t>> ForeignItems(const xcb_get_property_reply_t* reply, xcb_atom_t type)
{
    if (reply == nullptr || reply->type != type || reply->format != 32)
        return std::nullopt;
    const auto count = static_cast<std::size_t>(std::max(xcb_get_property_value_length(reply), 0) / 4);
    std::vector<uint32_t> items(count);
    if (count != 0)
        std::memcpy(items.data(), xcb_get_property_value(reply), count * sizeof(uint32_t));
    return items;
}

std::string_view ForeignBytes(const xcb_get_property_reply_t* reply)
{
    if (reply == nullptr || reply->format != 8)
        return {};
    const int length = xcb_get_property_value_length(reply);
    return std::string_view(static_cast<const char*>(xcb_get_property_value(reply)),
        static_cast<std::size_t>(std::max(length, 0)));
}

xcb_get_property_cookie_t ForeignAskProperty(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, uint32_t longLength)
{
    return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longLength);
}

struct ForeignQuery {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t netWmName;
    xcb_get_property_cookie_t wmName;
    xcb_get_property_cookie_t wmClass;
    xcb_get_property_cookie_t pid;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t frameExtents;
};

} // namespace

X11ForeignWindows::X11ForeignWindows(X11Desktop& desktop)
    : m_desktop(desktop)
    , m_connection(desktop.Connection())
    , m_root(desktop.Root())
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_resourceBase = setup->resource_id_base;
    m_resourceMask = setup->resource_id_mask;
}

X11ForeignWindows::~X11ForeignWindows() = default;

void X11ForeignWindows::Start()
{
    m_atoms.clientListStacking = m_desktop.Atom("_NET_CLIENT_LIST_STACKING");
    m_atoms.activeWindow = m_desktop.Atom("_NET_ACTIVE_WINDOW");
    m_atoms.netWmName = m_desktop.Atom("_NET_WM_NAME");
    m_atoms.utf8String = m_desktop.Atom("UTF8_STRING");
    m_atoms.netWmPid = m_desktop.Atom("_NET_WM_PID");
    m_atoms.netWmState = m_desktop.Atom("_NET_WM_STATE");
    m_atoms.netWmStateHidden = m_desktop.Atom("_NET_WM_STATE_HIDDEN");
    m_atoms.netFrameExtents = m_desktop.Atom("_NET_FRAME_EXTENTS");
    Rescan();
    ReadActiveWindow();
}

bool X11ForeignWindows::IsOwn(xcb_window_t xWindow) const
{
    return (xWindow & ~m_resourceMask) == m_resourceBase;
}

HWND X11ForeignWindows::WindowOf(xcb_window_t xWindow) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& [window, tracked] : m_xWindows) {
        if (tracked == xWindow)
            return window;
    }
    return nullptr;
}

void X11ForeignWindows::NoteTime(const xcb_generic_event_t* event)
{
    // The time of the latest user input or property change stands for "now"
    // in activation requests, as the window manager's focus-stealing rules want.
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    switch (event->response_type & 0x7F) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        time = reinterpret_cast<const xcb_key_press_event_t*>(event)->time;
        if (time != XCB_CURRENT_TIME)
            m_lastInputTime.store(time, std::memory_order_relaxed);
        break;
    case XCB_MOTION_NOTIFY:
        time = reinterpret_cast<const xcb_motion_notify_event_t*>(event)->time;
        break;
    case XCB_PROPERTY_NOTIFY:
        time = reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
        break;
    default:
        return;
    }
    if (time != XCB_CURRENT_TIME)
        m_lastTime.store(time, std::memory_order_relaxed);
}

bool X11ForeignWindows::HandleEvent(const xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7F) {
    case XCB_PROPERTY_NOTIFY:
        return HandlePropertyNotify(*reinterpret_cast<const xcb_property_notify_event_t*>(event), event->full_sequence);
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configure = *reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (configure.event == configure.window && m_tracked.contains(configure.window))
            Refresh(configure.window);
        else if (!m_stackingFromWindowManager && configure.event == m_root && !IsOwn(configure.window))
            m_rescanPending = true;
        return false;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        // Map and unmap share their layout up to the window.
        const auto& map = *reinterpret_cast<const xcb_map_notify_event_t*>(event);
        if (m_stackingFromWindowManager && map.event == map.window && m_tracked.contains(map.window))
            Refresh(map.window);
        else if (!m_stackingFromWindowManager && map.event == m_root && !IsOwn(map.window))
            m_rescanPending = true;
        return false;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto& reparent = *reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (!m_stackingFromWindowManager && reparent.event == m_root && !IsOwn(reparent.window))
            m_rescanPending = true;
        return false;
    }
    case XCB_DESTROY_NOTIFY: {
        // Others may follow the same window (a tray manager's), so the event
        // is left for them too.
        const auto& destroy = *reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (m_tracked.contains(destroy.window))
            Untrack(destroy.window);
        return false;
    }
    default:
        return false;
    }
}

bool X11ForeignWindows::HandlePropertyNotify(const xcb_property_notify_event_t& event, std::uint32_t sequence)
{
    if (event.window == m_root) {
        if (event.atom == m_atoms.clientListStacking) {
            m_rescanPending = true;
            return true;
        }
        if (event.atom == m_atoms.activeWindow) {
            ReadActiveWindow(sequence);
            return true;
        }
        return false;
    }
    if (!m_tracked.contains(event.window) || !IsWatchedAtom(event.atom))
        return false;
    Refresh(event.window);
    return true;
}

bool X11ForeignWindows::IsWatchedAtom(xcb_atom_t atom) const
{
    return atom == m_atoms.netWmName || atom == XCB_ATOM_WM_NAME || atom == XCB_ATOM_WM_CLASS
        || atom == m_atoms.netWmPid || atom == m_atoms.netWmState || atom == m_atoms.netFrameExtents;
}

void X11ForeignWindows::Settle()
{
    if (std::exchange(m_rescanPending, false))
        Rescan();
}

void X11ForeignWindows::Rescan()
{
    const std::vector<xcb_window_t> stacking = Stacking();
    std::unordered_set<xcb_window_t> listed;
    std::vector<xcb_window_t> fresh;
    for (xcb_window_t xWindow : stacking) {
        if (IsOwn(xWindow))
            continue;
        listed.insert(xWindow);
        if (!m_tracked.contains(xWindow))
            fresh.push_back(xWindow);
    }
    std::vector<xcb_window_t> gone;
    for (const auto& [xWindow, tracked] : m_tracked) {
        if (!listed.contains(xWindow))
            gone.push_back(xWindow);
    }
    for (xcb_window_t xWindow : gone)
        Untrack(xWindow);
    Track(fresh);
    Restack(stacking);
    if (m_activePending)
        ApplyActiveWindow();
}

std::vector<xcb_window_t> X11ForeignWindows::Stacking()
{
    std::optional<std::vector<xcb_window_t>> listed = ClientListStacking();
    m_stackingFromWindowManager = listed.has_value();
    std::vector<xcb_window_t> windows = listed ? std::move(*listed) : MappedRootChildren();
    // A window listed twice keeps its first place.
    std::unordered_set<xcb_window_t> seen;
    std::erase_if(windows, [&](xcb_window_t xWindow) {
        return xWindow == XCB_NONE || xWindow == m_root || !seen.insert(xWindow).second;
    });
    return windows;
}

std::optional<std::vector<xcb_window_t>> X11ForeignWindows::ClientListStacking()
{
    auto reply = ForeignProperty(m_connection,
        ForeignAskProperty(m_connection, m_root, m_atoms.clientListStacking, ForeignMaxListedWindows));
    std::optional<std::vector<uint32_t>> items = ForeignItems(reply.get(), XCB_ATOM_WINDOW);
    if (!items)
        return std::nullopt;
    if (reply->bytes_after != 0) {
        // Longer than the bound: the list runs bottom to top, so the
        // topmost windows are read from its end.
        const uint32_t total = static_cast<uint32_t>(items->size()) + reply->bytes_after / 4;
        reply = ForeignProperty(m_connection,
            xcb_get_property(m_connection, 0, m_root, m_atoms.clientListStacking, XCB_ATOM_WINDOW,
                total - ForeignMaxListedWindows, ForeignMaxListedWindows));
        items = ForeignItems(reply.get(), XCB_ATOM_WINDOW);
        if (!items)
            return std::nullopt;
    }
    return std::vector<xcb_window_t>(items->begin(), items->end());
}

std::vector<xcb_window_t> X11ForeignWindows::MappedRootChildren()
{
    xcb_generic_error_t* error = nullptr;
    auto tree = ForeignTakeReply(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), &error), error);
    if (!tree)
        return {};
    const int count = xcb_query_tree_children_length(tree.get());
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // Bottom first; the topmost are kept.
    const int first = std::max(0, count - static_cast<int>(ForeignMaxListedWindows));
    std::vector<xcb_window_t> candidates(children + first, children + count);
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(candidates.size());
    for (xcb_window_t child : candidates)
        cookies.push_back(xcb_get_window_attributes(m_connection, child));
    std::vector<xcb_window_t> mapped;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        auto attributes = ForeignTakeReply(
            xcb_get_window_attributes_reply(m_connection, cookies[index], &error), error);
        if (!attributes || attributes->override_redirect != 0 || attributes->map_state == XCB_MAP_STATE_UNMAPPED)
            continue;
        mapped.push_back(candidates[index]);
    }
    return mapped;
}

std::vector<std::optional<ForeignWindowTable::ForeignWindowState>> X11ForeignWindows::Observe(
    const std::vector<xcb_window_t>& windows)
{
    // Every question first, then every answer: one round trip for them all.
    std::vector<ForeignQuery> queries;
    queries.reserve(windows.size());
    const auto titleLength = static_cast<uint32_t>(X11ForeignWindowText::MaxTitleBytes / 4);
    const auto classLength = static_cast<uint32_t>(X11ForeignWindowText::MaxClassPropertyBytes / 4);
    for (xcb_window_t xWindow : windows) {
        queries.push_back(ForeignQuery {
            xcb_get_window_attributes(m_connection, xWindow),
            xcb_get_geometry(m_connection, xWindow),
            xcb_translate_coordinates(m_connection, xWindow, m_root, 0, 0),
            ForeignAskProperty(m_connection, xWindow, m_atoms.netWmName, titleLength),
            ForeignAskProperty(m_connection, xWindow, XCB_ATOM_WM_NAME, titleLength),
            ForeignAskProperty(m_connection, xWindow, XCB_ATOM_WM_CLASS, classLength),
            ForeignAskProperty(m_connection, xWindow, m_atoms.netWmPid, 1),
            ForeignAskProperty(m_connection, xWindow, m_atoms.netWmState, ForeignMaxStateAtoms),
            ForeignAskProperty(m_connection, xWindow, m_atoms.netFrameExtents, 4),
        });
    }
    std::vector<std::optional<ForeignWindowTable::ForeignWindowState>> observed;
    observed.reserve(windows.size());
    for (std::size_t index = 0; index < windows.size(); ++index) {
        const ForeignQuery& query = queries[index];
        xcb_generic_error_t* error = nullptr;
        auto attributes
            = ForeignTakeReply(xcb_get_window_attributes_reply(m_connection, query.attributes, &error), error);
        auto geometry = ForeignTakeReply(xcb_get_geometry_reply(m_connection, query.geometry, &error), error);
        auto origin = ForeignTakeReply(xcb_translate_coordinates_reply(m_connection, query.origin, &error), error);
        auto netWmName = ForeignProperty(m_connection, query.netWmName);
        auto wmName = ForeignProperty(m_connection, query.wmName);
        auto wmClass = ForeignProperty(m_connection, query.wmClass);
        auto pid = ForeignProperty(m_connection, query.pid);
        auto state = ForeignProperty(m_connection, query.state);
        auto frameExtents = ForeignProperty(m_connection, query.frameExtents);
        if (!attributes || !geometry || !origin) {
            // Gone before it could be read.
            observed.emplace_back();
            continue;
        }

        ForeignWindowTable::ForeignWindowState seen;
        std::optional<std::u16string> title;
        if (netWmName && netWmName->type == m_atoms.utf8String)
            title = X11ForeignWindowText::FromUtf8(ForeignBytes(netWmName.get()), netWmName->bytes_after != 0);
        if (!title && wmName && wmName->type == m_atoms.utf8String)
            title = X11ForeignWindowText::FromUtf8(ForeignBytes(wmName.get()), wmName->bytes_after != 0);
        if (!title && wmName && wmName->type == XCB_ATOM_STRING)
            title = X11ForeignWindowText::FromLatin1(ForeignBytes(wmName.get()));
        seen.title = title.value_or(std::u16string());
        if (wmClass && wmClass->type == XCB_ATOM_STRING)
            seen.className = X11ForeignWindowText::ClassName(ForeignBytes(wmClass.get()));

        const uint32_t client = (windows[index] & ~m_resourceMask) >> std::countr_zero(~m_resourceMask | 1u << 31);
        seen.threadId = ForeignThreadIdBase | (client & 0x3FFFFFFF);
        seen.processId = ForeignProcessIdBase | (client & 0x3FFFFFFF);
        // A pid of 0 is none, and a client claiming this process's pid is not
        // this process: its windows would pass for ours.
        if (auto items = ForeignItems(pid.get(), XCB_ATOM_CARDINAL); items && items->size() == 1
            && (*items)[0] != 0 && (*items)[0] != static_cast<uint32_t>(getpid()))
            seen.processId = (*items)[0];

        bool hidden = false;
        if (auto atoms = ForeignItems(state.get(), XCB_ATOM_ATOM))
            hidden = std::find(atoms->begin(), atoms->end(), m_atoms.netWmStateHidden) != atoms->end();
        seen.minimized = hidden;
        seen.visible = hidden || attributes->map_state == XCB_MAP_STATE_VIEWABLE;

        uint32_t extents[4] { 0, 0, 0, 0 }; // left, right, top, bottom
        if (auto items = ForeignItems(frameExtents.get(), XCB_ATOM_CARDINAL); items && items->size() == 4
            && std::all_of(items->begin(), items->end(), [](uint32_t extent) { return extent <= ForeignMaxFrameExtent; }))
            std::copy(items->begin(), items->end(), extents);
        const LONG border = geometry->border_width;
        const LONG left = origin->dst_x - border - static_cast<LONG>(extents[0]);
        const LONG top = origin->dst_y - border - static_cast<LONG>(extents[2]);
        seen.rect = RECT { left, top, origin->dst_x + geometry->width + border + static_cast<LONG>(extents[1]),
            origin->dst_y + geometry->height + border + static_cast<LONG>(extents[3]) };
        observed.emplace_back(std::move(seen));
    }
    return observed;
}

void X11ForeignWindows::Track(const std::vector<xcb_window_t>& windows)
{
    if (windows.empty())
        return;
    // Events first, so that no change falls between reading and watching.
    // The connection is every area's: the events another area selected on
    // the window (a tray manager's destruction) are kept.
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(windows.size());
    for (xcb_window_t xWindow : windows)
        cookies.push_back(xcb_get_window_attributes(m_connection, xWindow));
    const uint32_t watched = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (std::size_t index = 0; index < windows.size(); ++index) {
        xcb_generic_error_t* error = nullptr;
        auto attributes
            = ForeignTakeReply(xcb_get_window_attributes_reply(m_connection, cookies[index], &error), error);
        if (!attributes || (attributes->your_event_mask & watched) == watched)
            continue;
        const uint32_t events[] = { attributes->your_event_mask | watched };
        xcb_change_window_attributes(m_connection, windows[index], XCB_CW_EVENT_MASK, events);
    }
    const auto observed = Observe(windows);
    for (std::size_t index = 0; index < windows.size(); ++index) {
        if (!observed[index])
            continue;
        const HWND window = ForeignWindowTable::Add(*observed[index]);
        m_tracked.emplace(windows[index], Tracked { window, *observed[index] });
        std::lock_guard lock(m_mutex);
        m_xWindows.emplace(window, windows[index]);
    }
}

void X11ForeignWindows::Refresh(xcb_window_t xWindow)
{
    auto found = m_tracked.find(xWindow);
    if (found == m_tracked.end())
        return;
    const auto observed = Observe({ xWindow });
    if (!observed.front()) {
        Untrack(xWindow);
        return;
    }
    const ForeignWindowTable::ForeignWindowState& seen = *observed.front();
    Tracked& tracked = found->second;
    const bool changed = seen.title != tracked.state.title || seen.className != tracked.state.className
        || seen.processId != tracked.state.processId || std::memcmp(&seen.rect, &tracked.state.rect, sizeof(RECT)) != 0
        || seen.visible != tracked.state.visible || seen.minimized != tracked.state.minimized;
    if (!changed)
        return;
    tracked.state = seen;
    ForeignWindowTable::Update(tracked.window, seen);
}

void X11ForeignWindows::Untrack(xcb_window_t xWindow)
{
    auto found = m_tracked.find(xWindow);
    if (found == m_tracked.end())
        return;
    const HWND window = found->second.window;
    m_tracked.erase(found);
    {
        std::lock_guard lock(m_mutex);
        m_xWindows.erase(window);
    }
    // Its events stay selected: another area may want them too, and those
    // of a window no longer tracked are passed over.
    ForeignWindowTable::Remove(window);
}

void X11ForeignWindows::Restack(const std::vector<xcb_window_t>& bottomFirst)
{
    std::vector<HWND> order;
    order.reserve(bottomFirst.size());
    for (xcb_window_t xWindow : bottomFirst) {
        HWND window = nullptr;
        if (IsOwn(xWindow)) {
            window = m_desktop.Windows().WindowOf(xWindow);
        } else if (auto found = m_tracked.find(xWindow); found != m_tracked.end()) {
            window = found->second.window;
        }
        if (window != nullptr)
            order.push_back(window);
    }
    ForeignWindowTable::Restack(order);
}

void X11ForeignWindows::ReadActiveWindow(std::optional<std::uint32_t> sequence)
{
    auto reply = ForeignProperty(m_connection, ForeignAskProperty(m_connection, m_root, m_atoms.activeWindow, 1));
    // Without the property there is no window manager to follow: the layer
    // keeps its foreground, and activation requests are always sent.
    if (!reply || reply->type == XCB_ATOM_NONE) {
        m_active.store(XCB_NONE, std::memory_order_release);
        m_activePending = false;
        return;
    }
    const std::optional<std::vector<uint32_t>> items = ForeignItems(reply.get(), XCB_ATOM_WINDOW);
    if (!items || items->empty())
        return;
    m_active.store(items->front(), std::memory_order_release);
    // Named before the program activated a window (this thread may read it
    // well after, on a loaded machine): the program's choice stands, a menu
    // it opened stays open. A later change is read as usual.
    if (sequence && m_desktop.Windows().ActivatedSince(*sequence)) {
        m_activePending = false;
        return;
    }
    ApplyActiveWindow();
}

void X11ForeignWindows::ApplyActiveWindow()
{
    const xcb_window_t active = m_active.load(std::memory_order_acquire);
    m_activePending = false;
    if (active == XCB_NONE) {
        ForeignWindowTable::SetForeground(nullptr, true);
        return;
    }
    HWND window = nullptr;
    if (IsOwn(active)) {
        window = m_desktop.Windows().WindowOf(active);
    } else if (auto found = m_tracked.find(active); found != m_tracked.end()) {
        window = found->second.window;
    }
    // Named before it is listed: applied once it is.
    if (window == nullptr) {
        m_activePending = true;
        return;
    }
    // The window manager carrying out this process's own request may write
    // it after the user's next input (a hot key) has reached the layer.
    const bool byUser = m_requested.exchange(XCB_NONE) != active;
    ForeignWindowTable::SetForeground(window, byUser);
}

void X11ForeignWindows::NoteActivation(HWND window)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_xWindows.contains(window))
            return;
    }
    m_desktop.Windows().NoteActivation();
}

bool X11ForeignWindows::Activate(HWND window)
{
    xcb_window_t target = XCB_NONE;
    bool foreign = false;
    {
        std::lock_guard lock(m_mutex);
        if (auto found = m_xWindows.find(window); found != m_xWindows.end()) {
            target = found->second;
            foreign = true;
        }
    }
    const bool managed = m_desktop.Windows().WindowManagerRunning();
    if (!foreign) {
        // An override-redirect window, or any while no window manager runs,
        // is this client's to focus.
        if (m_desktop.Windows().TakeFocus(window, managed))
            return true;
        const std::optional<X11Windows::Record> record = m_desktop.Windows().Find(window);
        if (!record)
            return false;
        target = record->xWindow;
    } else {
        m_desktop.Windows().ReturnFocus();
    }
    // The focus given back above, or the request below, has the window
    // manager write this window as active again, maybe after a None of its own.
    m_requested.store(target);
    const xcb_window_t active = m_active.load(std::memory_order_acquire);
    // Already active: asking again would only echo the window manager.
    if (active == target)
        return true;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = m_atoms.activeWindow;
    // Another client's window is activated as a pager would: for the user.
    message.data.data32[0] = foreign ? 2 : 1;
    message.data.data32[1] = m_lastTime.load(std::memory_order_relaxed);
    message.data.data32[2] = IsOwn(active) ? active : XCB_NONE;
    xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&message));
    m_desktop.Flush();
    return true;
}

void DesktopBridge::NoteActivation(HWND window)
{
    if (X11Desktop* desktop = X11Desktop::Instance())
        desktop->ForeignWindows().NoteActivation(window);
}

bool DesktopBridge::ActivateWindow(HWND window)
{
    X11Desktop* desktop = X11Desktop::Instance();
    return desktop != nullptr && desktop->ForeignWindows().Activate(window);
}

} // namespace Win32Compat::Internal
