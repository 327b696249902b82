#include "tovalin/platform/win32/compat/x11/X11Tray.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/ShellNotifyIconInternal.h"
#include "tovalin/platform/win32/compat/StringConversion.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"
#include "tovalin/platform/win32/compat/SystemParameters.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserHooks.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11Notifications.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace Win32Compat::Internal {

namespace {

constexpr std::uint8_t TrayLeftButton = 1;
constexpr std::uint8_t TrayRightButton = 3;
// A manager may go between asking who owns the selection and watching the
// owner; asked again a few times, then taken as absent.
constexpr int TrayManagerAttempts = 3;

std::string TrayToolTipUtf8(const std::u16string& text)
{
    if (text.empty())
        return {};
    const int wide = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

bool TrayIconShows(const std::optional<Testing::NotifyIconRecord>& record)
{
    return record && (record->state & NIS_HIDDEN) == 0;
}

// A visual of depth 32 and TrueColor among the screen's, else depth 0.
std::uint8_t TrayArgbVisualDepth(const xcb_screen_t& screen, xcb_visualid_t visual)
{
    for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id != visual)
                continue;
            const bool argb = depths.data->depth == 32 && visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
            return argb ? 32 : 0;
        }
    }
    return 0;
}

} // namespace

X11Tray::X11Tray(X11Desktop& desktop)
    : m_desktop(desktop)
{
}

X11Tray::~X11Tray() = default;

void X11Tray::Start()
{
    m_selection = m_desktop.Atom("_NET_SYSTEM_TRAY_S" + std::to_string(m_desktop.ScreenNumber()));
    m_managerAtom = m_desktop.Atom("MANAGER");
    const xcb_window_t manager = FollowManager();
    const X11TrayVisual visual = manager != XCB_NONE ? ManagerVisual(manager) : X11TrayVisual {};
    std::lock_guard lock(m_mutex);
    m_manager = manager;
    m_visual = visual;
    for (TrayIcon& icon : m_icons)
        DockLocked(icon);
}

xcb_window_t X11Tray::Manager() const
{
    std::lock_guard lock(m_mutex);
    return m_manager;
}

xcb_window_t X11Tray::FollowManager()
{
    xcb_connection_t* connection = m_desktop.Connection();
    for (int attempt = 0; attempt < TrayManagerAttempts; ++attempt) {
        xcb_get_selection_owner_reply_t* reply
            = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection), nullptr);
        const xcb_window_t owner = reply != nullptr ? reply->owner : static_cast<xcb_window_t>(XCB_NONE);
        std::free(reply);
        if (owner == XCB_NONE)
            return XCB_NONE;
        // Watched for its DestroyNotify; an owner already gone refuses. The
        // connection is every area's: events another area selected on the
        // window are kept.
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, owner), nullptr);
        const std::uint32_t selected = attributes != nullptr ? attributes->your_event_mask : 0;
        std::free(attributes);
        const std::uint32_t events[] = { selected | XCB_EVENT_MASK_STRUCTURE_NOTIFY };
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_change_window_attributes_checked(connection, owner, XCB_CW_EVENT_MASK, events));
        if (error == nullptr)
            return owner;
        std::free(error);
    }
    return XCB_NONE;
}

X11TrayVisual X11Tray::ManagerVisual(xcb_window_t manager)
{
    xcb_connection_t* connection = m_desktop.Connection();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
        xcb_get_property(connection, 0, manager, m_desktop.Atom("_NET_SYSTEM_TRAY_VISUAL"), XCB_ATOM_VISUALID, 0, 1),
        nullptr);
    X11TrayVisual visual;
    if (reply != nullptr && reply->type == XCB_ATOM_VISUALID && reply->format == 32
        && xcb_get_property_value_length(reply) >= 4) {
        const auto id = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        if (TrayArgbVisualDepth(m_desktop.Screen(), id) == 32) {
            visual.visual = id;
            visual.depth = 32;
            visual.colormap = xcb_generate_id(connection);
            xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, visual.colormap, m_desktop.Root(), id);
        }
    }
    std::free(reply);
    return visual;
}

void X11Tray::ReleaseVisualLocked()
{
    if (m_visual.colormap != XCB_NONE)
        xcb_free_colormap(m_desktop.Connection(), m_visual.colormap);
    m_visual = {};
}

void X11Tray::DockLocked(TrayIcon& icon)
{
    if (icon.embed == nullptr || m_manager == XCB_NONE || icon.askedManager == m_manager)
        return;
    icon.embed->RequestDock(m_manager);
    icon.askedManager = m_manager;
}

void X11Tray::ManagerAppeared(xcb_window_t announced)
{
    {
        // The tray followed already, announcing itself after it was found
        // owning the selection: it holds what it was asked to dock.
        std::lock_guard lock(m_mutex);
        if (announced != XCB_NONE && announced == m_manager) {
            for (TrayIcon& icon : m_icons)
                DockLocked(icon);
            m_desktop.Flush();
            return;
        }
    }
    const xcb_window_t manager = FollowManager();
    if (manager == XCB_NONE || manager != announced)
        return;
    const X11TrayVisual visual = ManagerVisual(manager);
    // The icons a former tray held go with it, and the shell asks for them
    // again; those no tray has held yet are this one's. Only the held ones
    // are dropped, and before this tray is followed: an icon added or changed
    // meanwhile is neither dropped after being asked to dock here nor lost.
    std::vector<std::pair<HWND, UINT>> held;
    {
        std::lock_guard lock(m_mutex);
        for (const TrayIcon& icon : m_icons)
            if (icon.askedManager != XCB_NONE)
                held.emplace_back(icon.window, icon.id);
    }
    DropNotifyIcons(held);
    {
        std::lock_guard lock(m_mutex);
        // A window made for another visual is made again for this tray's.
        const bool sameVisual = visual.visual == m_visual.visual && visual.depth == m_visual.depth;
        if (!sameVisual) {
            for (TrayIcon& icon : m_icons) {
                if (icon.embed == nullptr)
                    continue;
                auto remade = std::make_unique<X11XEmbedIcon>(m_desktop, visual);
                remade->SetToolTip(icon.embed->ToolTip());
                remade->SetImage(icon.embed->Image());
                icon.embed = std::move(remade);
                icon.askedManager = XCB_NONE;
            }
        }
        ReleaseVisualLocked();
        m_manager = manager;
        m_visual = visual;
        m_lastLeftPress = {};
        for (TrayIcon& icon : m_icons)
            DockLocked(icon);
    }
    m_desktop.Flush();
    AnnounceNotifyArea();
}

void X11Tray::ManagerLost()
{
    {
        std::lock_guard lock(m_mutex);
        m_manager = XCB_NONE;
        for (TrayIcon& icon : m_icons)
            if (icon.embed != nullptr)
                icon.embed->Withdraw();
    }
    m_desktop.Flush();
}

X11Tray::TrayIcon* X11Tray::FindLocked(xcb_window_t window)
{
    for (TrayIcon& icon : m_icons)
        if (icon.embed != nullptr && icon.embed->Window() == window)
            return &icon;
    return nullptr;
}

X11Tray::TrayIcon* X11Tray::FindLocked(HWND window, UINT id)
{
    for (TrayIcon& icon : m_icons)
        if (icon.window == window && icon.id == id)
            return &icon;
    return nullptr;
}

void X11Tray::IconChanged(HWND window, UINT id)
{
    std::lock_guard update(m_updateMutex);
    const std::optional<Testing::NotifyIconRecord> record = FindShellNotifyIcon(window, id);
    if (!TrayIconShows(record)) {
        {
            std::lock_guard lock(m_mutex);
            std::erase_if(m_icons, [&](const TrayIcon& icon) { return icon.window == window && icon.id == id; });
        }
        m_statusNotifierItems.Remove(window, id);
        m_desktop.Flush();
        return;
    }
    std::optional<bool> asItem;
    bool trayThere = false;
    {
        std::lock_guard lock(m_mutex);
        if (const TrayIcon* icon = FindLocked(window, id))
            asItem = icon->embed == nullptr;
        trayThere = m_manager != XCB_NONE;
    }
    // With a tray to dock in, a session bus slow to answer (or one that
    // takes the connection and never answers) does not hold the icon back:
    // the caller would wait on it, and the icon be docked seconds late.
    if (!asItem)
        asItem = m_statusNotifierItems.WatcherPresent(!trayThere);
    // The pixels are copied now, whether or not they changed: the program may
    // destroy its icon once the shell has it, and a new tray may have taken
    // the entry away meanwhile.
    X11TrayIconImage picture = X11TrayIconImage::FromIcon(record->icon);
    const std::string toolTip = TrayToolTipUtf8(record->tip);
    bool newPicture = true;
    {
        std::lock_guard lock(m_mutex);
        TrayIcon* icon = FindLocked(window, id);
        if (icon == nullptr) {
            TrayIcon added;
            added.window = window;
            added.id = id;
            if (!*asItem)
                added.embed = std::make_unique<X11XEmbedIcon>(m_desktop, m_visual);
            m_icons.push_back(std::move(added));
            icon = &m_icons.back();
        } else {
            newPicture = icon->icon != record->icon;
        }
        icon->icon = record->icon;
        if (icon->embed != nullptr) {
            icon->embed->SetToolTip(toolTip);
            if (newPicture)
                icon->embed->SetImage(std::move(picture));
            DockLocked(*icon);
        }
    }
    if (*asItem)
        m_statusNotifierItems.Update(window, id, toolTip, std::move(picture), newPicture);
    m_desktop.Flush();
}

bool X11Tray::HandleButton(const xcb_button_press_event_t& event, bool press)
{
    const UINT doubleClickTime = press ? GetDoubleClickTime() : 0;
    const int doubleClickWidth = press ? GetSystemMetrics(SM_CXDOUBLECLK) : 0;
    const int doubleClickHeight = press ? GetSystemMetrics(SM_CYDOUBLECLK) : 0;
    HWND window = nullptr;
    UINT id = 0;
    bool doubleClick = false;
    {
        std::lock_guard lock(m_mutex);
        const TrayIcon* icon = FindLocked(event.event);
        if (icon == nullptr)
            return false;
        window = icon->window;
        id = icon->id;
        if (press && event.detail == TrayLeftButton) {
            const TrayPress& last = m_lastLeftPress;
            doubleClick = last.window == event.event && event.time - last.time <= doubleClickTime
                && std::abs(event.root_x - last.x) <= doubleClickWidth / 2
                && std::abs(event.root_y - last.y) <= doubleClickHeight / 2;
            // A third press starts a new pair.
            m_lastLeftPress = doubleClick ? TrayPress {} : TrayPress { event.event, event.time, event.root_x, event.root_y };
        }
    }
    const std::optional<Testing::NotifyIconRecord> record = FindShellNotifyIcon(window, id);
    if (!record)
        return true;
    // The messages Windows' shell sends for each version of the icon.
    const bool modern = record->version >= NOTIFYICON_VERSION;
    const bool version4 = record->version >= NOTIFYICON_VERSION_4;
    std::vector<UINT> events;
    if (event.detail == TrayLeftButton) {
        if (press)
            events = { doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN };
        else if (version4)
            events = { WM_LBUTTONUP, NIN_SELECT };
        else
            events = { WM_LBUTTONUP };
    } else if (event.detail == TrayRightButton) {
        if (press)
            events = { WM_RBUTTONDOWN };
        else if (modern)
            events = { WM_RBUTTONUP, WM_CONTEXTMENU };
        else
            events = { WM_RBUTTONUP };
    }
    if (!events.empty())
        PostNotifyIconEvents(window, id, events, POINT { event.root_x, event.root_y });
    return true;
}

bool X11Tray::HandleEvent(const xcb_generic_event_t* event)
{
    switch (event->response_type & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
        const auto& message = *reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (message.window == m_desktop.Root() && message.type == m_managerAtom && message.format == 32
            && message.data.data32[1] == m_selection) {
            ManagerAppeared(message.data.data32[2]);
            return true;
        }
        // XEmbed's messages to an icon need no answer.
        std::lock_guard lock(m_mutex);
        return FindLocked(message.window) != nullptr;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto& destroyed = *reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (destroyed.window != Manager())
            return false;
        ManagerLost();
        return true;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto& reparented = *reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        std::lock_guard lock(m_mutex);
        TrayIcon* icon = FindLocked(reparented.window);
        if (icon == nullptr)
            return false;
        // Handed back to the root by a departing tray's save set.
        if (reparented.parent == m_desktop.Root()) {
            icon->embed->Withdraw();
            m_desktop.Flush();
        }
        return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto& configured = *reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        std::lock_guard lock(m_mutex);
        TrayIcon* icon = FindLocked(configured.window);
        if (icon == nullptr)
            return false;
        icon->embed->Resize(configured.width, configured.height);
        m_desktop.Flush();
        return true;
    }
    case XCB_EXPOSE: {
        const auto& exposed = *reinterpret_cast<const xcb_expose_event_t*>(event);
        std::lock_guard lock(m_mutex);
        TrayIcon* icon = FindLocked(exposed.window);
        if (icon == nullptr)
            return false;
        if (exposed.count == 0) {
            icon->embed->Draw();
            m_desktop.Flush();
        }
        return true;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
        const auto& mapped = *reinterpret_cast<const xcb_map_notify_event_t*>(event);
        std::lock_guard lock(m_mutex);
        return FindLocked(mapped.window) != nullptr;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
        return HandleButton(*reinterpret_cast<const xcb_button_press_event_t*>(event),
            (event->response_type & 0x7F) == XCB_BUTTON_PRESS);
    default:
        return false;
    }
}

void DesktopBridge::NotifyIconChanged(HWND window, UINT id)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return;
    desktop->Tray().IconChanged(window, id);
    X11Notifications::Instance().IconChanged(window, id);
}

} // namespace Win32Compat::Internal
