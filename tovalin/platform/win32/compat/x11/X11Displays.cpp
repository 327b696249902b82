#include "tovalin/platform/win32/compat/x11/X11Displays.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/DisplayConfiguration.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11XftDpi.h"

#include <xcb/randr.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace Win32Compat::Internal {

namespace {

// More monitors than any desktop has; a reply that states more is cut here.
constexpr std::size_t maximumX11Monitors = 64;
// The resource string is read up to this many bytes (in 32-bit units).
constexpr uint32_t maximumResourceWords = 16 * 1024;
// _NET_CURRENT_DESKTOP beyond this is not believed.
constexpr uint32_t maximumX11Desktops = 1024;
// The least time between two announcements of new displays: a frame.
constexpr std::chrono::milliseconds X11DisplaysAnnouncementInterval(16);
// How long a new DPI must hold before the windows hear of it: each DPI
// change lays out and draws every window again at the new scale, which a
// client flipping Xft.dpi would otherwise have them do without end.
constexpr std::chrono::milliseconds X11DisplaysDpiSettleInterval(250);

template <typename Reply>
using X11DisplaysReply = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
X11DisplaysReply<Reply> X11DisplaysOwn(Reply* reply)
{
    return X11DisplaysReply<Reply>(reply, &std::free);
}

// Whether the reply's own stated length covers `bytes` from its start: the
// counts inside a reply are the peer's word, and xcb's accessors trust them.
bool X11DisplaysReplyHolds(uint32_t replyLength, std::size_t bytes)
{
    // Every reply is 32 bytes and then `length` 4-byte units.
    constexpr std::size_t replyHeaderBytes = 32;
    return bytes <= replyHeaderBytes + std::size_t(replyLength) * 4;
}

// A property's value, when it has the type and format asked for and lies
// within the reply.
std::optional<std::string_view> X11DisplaysPropertyValue(const xcb_get_property_reply_t* reply, xcb_atom_t type,
    uint8_t format)
{
    if (reply == nullptr || reply->type != type || reply->format != format)
        return std::nullopt;
    const std::size_t bytes = std::size_t(reply->value_len) * (format / 8);
    if (!X11DisplaysReplyHolds(reply->length, sizeof(xcb_get_property_reply_t) + bytes))
        return std::nullopt;
    return std::string_view(static_cast<const char*>(xcb_get_property_value(reply)), bytes);
}

std::vector<uint32_t> X11DisplaysCardinals(std::string_view value)
{
    std::vector<uint32_t> numbers(value.size() / 4);
    std::copy_n(value.data(), numbers.size() * 4, reinterpret_cast<char*>(numbers.data()));
    return numbers;
}

RECT X11DisplaysRect(int x, int y, int width, int height)
{
    return RECT { x, y, x + width, y + height };
}

bool X11DisplaysSameDpis(const std::vector<Testing::SimulatedDisplay>& a, const std::vector<Testing::SimulatedDisplay>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const auto& one, const auto& other) { return one.dpiX == other.dpiX && one.dpiY == other.dpiY; });
}

bool X11DisplaysSame(const Testing::SimulatedDisplay& a, const Testing::SimulatedDisplay& b)
{
    const auto sameRect = [](const RECT& r, const RECT& s) {
        return r.left == s.left && r.top == s.top && r.right == s.right && r.bottom == s.bottom;
    };
    return a.deviceName == b.deviceName && sameRect(a.monitorRect, b.monitorRect) && sameRect(a.workRect, b.workRect)
        && a.dpiX == b.dpiX && a.dpiY == b.dpiY && a.primary == b.primary;
}

} // namespace

X11Displays::X11Displays(X11Desktop& desktop)
    : m_desktop(desktop)
    , m_connection(desktop.Connection())
{
}

X11Displays::~X11Displays()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_announceWanted.notify_all();
    if (m_announcer.joinable())
        m_announcer.join();
}

void X11Displays::Start()
{
    m_resourceManager = m_desktop.Atom("RESOURCE_MANAGER");
    m_workArea = m_desktop.Atom("_NET_WORKAREA");
    m_currentDesktop = m_desktop.Atom("_NET_CURRENT_DESKTOP");

    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(m_connection, &xcb_randr_id);
    if (extension != nullptr && extension->present) {
        auto version = X11DisplaysOwn(
            xcb_randr_query_version_reply(m_connection, xcb_randr_query_version(m_connection, 1, 5), nullptr));
        if (version && (version->major_version > 1 || version->minor_version >= 2)) {
            m_randr = true;
            m_randrMonitors = version->major_version > 1 || version->minor_version >= 5;
            m_randrFirstEvent = extension->first_event;
            xcb_randr_select_input(m_connection, m_desktop.Root(),
                XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE
                    | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        }
    }
    // The layer takes these when it first asks; nothing is announced yet.
    m_stale = StaleMonitors | StaleWorkArea | StaleDpi;
    ReadStale();
    auto displays = Compose();
    std::lock_guard lock(m_mutex);
    m_displays = std::move(displays);
    m_announced = m_displays;
}

bool X11Displays::HandleEvent(const xcb_generic_event_t* event)
{
    const uint8_t type = event->response_type & 0x7F;
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window != m_desktop.Root())
            return false;
        if (property->atom == m_resourceManager) {
            m_stale |= StaleDpi;
            return true;
        }
        if (property->atom == m_workArea) {
            m_stale |= StaleWorkArea;
            return true;
        }
        // Other areas may follow the current desktop too.
        if (property->atom == m_currentDesktop)
            m_stale |= StaleWorkArea;
        return false;
    }
    // Screen changes matter to other areas as well, so they are never kept.
    const bool randrChange = m_randr
        && (type == m_randrFirstEvent + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == m_randrFirstEvent + XCB_RANDR_NOTIFY);
    const bool rootConfigured = type == XCB_CONFIGURE_NOTIFY
        && reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == m_desktop.Root();
    if (randrChange || rootConfigured)
        m_stale |= StaleMonitors;
    return false;
}

std::vector<Testing::SimulatedDisplay> X11Displays::Current() const
{
    std::lock_guard lock(m_mutex);
    return m_displays;
}

bool X11Displays::Announced() const
{
    std::lock_guard lock(m_mutex);
    return !m_unannounced && !m_announcing;
}

void X11Displays::Settle()
{
    if (m_stale == 0)
        return;
    ReadStale();
    auto displays = Compose();
    {
        std::lock_guard lock(m_mutex);
        if (std::equal(displays.begin(), displays.end(), m_displays.begin(), m_displays.end(), X11DisplaysSame))
            return;
        m_displays = displays;
        m_unannounced = std::move(displays);
        if (!m_announcer.joinable())
            m_announcer = std::thread([this] { AnnounceLoop(); });
    }
    m_announceWanted.notify_one();
}

void X11Displays::AnnounceLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_announceWanted.wait(lock, [this] { return m_stopping || m_unannounced; });
        if (m_stopping)
            return;
        auto displays = std::move(*m_unannounced);
        m_unannounced.reset();
        // A newer reading that comes while a new DPI holds replaces it and
        // starts the wait again.
        while (!X11DisplaysSameDpis(displays, m_announced)) {
            const auto settled = std::chrono::steady_clock::now() + X11DisplaysDpiSettleInterval;
            if (!m_announceWanted.wait_until(lock, settled, [this] { return m_stopping || m_unannounced; }))
                break;
            if (m_stopping)
                return;
            displays = std::move(*m_unannounced);
            m_unannounced.reset();
        }
        m_announced = displays;
        m_announcing = true;
        lock.unlock();
        ApplyDesktopDisplays(std::move(displays));
        lock.lock();
        m_announcing = false;
        const auto nextAnnouncement = std::chrono::steady_clock::now() + X11DisplaysAnnouncementInterval;
        m_announceWanted.wait_until(lock, nextAnnouncement, [this] { return m_stopping; });
    }
}

void X11Displays::ReadStale()
{
    // Each part is read as it is now, however often it changed meanwhile.
    const unsigned stale = std::exchange(m_stale, 0u);
    if ((stale & StaleMonitors) != 0)
        m_lastMonitors = ReadMonitors();
    if ((stale & StaleWorkArea) != 0)
        m_lastWorkArea = ReadWorkArea();
    if ((stale & StaleDpi) != 0)
        m_lastDpi = ReadDpi();
}

std::vector<Testing::SimulatedDisplay> X11Displays::ReadMonitors()
{
    std::vector<Testing::SimulatedDisplay> displays;
    if (m_randrMonitors)
        displays = ReadRandrMonitors();
    if (displays.empty() && m_randr)
        displays = ReadRandrCrtcs();
    if (displays.empty()) {
        const xcb_screen_t& screen = m_desktop.Screen();
        Testing::SimulatedDisplay whole;
        whole.monitorRect = X11DisplaysRect(0, 0, screen.width_in_pixels, screen.height_in_pixels);
        displays.push_back(whole);
    }
    // Windows always has one primary monitor, at the origin, and lists it
    // first. X may flag none: the one at the origin stands in, else the first.
    const auto flagged = std::find_if(displays.begin(), displays.end(), [](const auto& display) { return display.primary; });
    const auto atOrigin = std::find_if(displays.begin(), displays.end(),
        [](const auto& display) { return display.monitorRect.left == 0 && display.monitorRect.top == 0; });
    const auto primary = flagged != displays.end() ? flagged : atOrigin != displays.end() ? atOrigin : displays.begin();
    std::rotate(displays.begin(), primary, primary + 1);
    for (std::size_t index = 0; index < displays.size(); ++index)
        displays[index].primary = index == 0;
    return displays;
}

std::vector<Testing::SimulatedDisplay> X11Displays::Compose() const
{
    std::vector<Testing::SimulatedDisplay> displays = m_lastMonitors;
    for (std::size_t index = 0; index < displays.size(); ++index) {
        Testing::SimulatedDisplay& display = displays[index];
        const std::string name = "\\\\.\\DISPLAY" + std::to_string(index + 1);
        display.deviceName.assign(name.begin(), name.end());
        display.dpiX = display.dpiY = m_lastDpi;
        // The work area spans the whole desktop; each monitor keeps its part.
        display.workRect = display.monitorRect;
        if (m_lastWorkArea) {
            const RECT& monitor = display.monitorRect;
            const RECT& workArea = *m_lastWorkArea;
            const RECT part { std::max(monitor.left, workArea.left), std::max(monitor.top, workArea.top),
                std::min(monitor.right, workArea.right), std::min(monitor.bottom, workArea.bottom) };
            if (part.left < part.right && part.top < part.bottom)
                display.workRect = part;
        }
    }
    return displays;
}

std::vector<Testing::SimulatedDisplay> X11Displays::ReadRandrMonitors()
{
    std::vector<Testing::SimulatedDisplay> displays;
    auto reply = X11DisplaysOwn(xcb_randr_get_monitors_reply(
        m_connection, xcb_randr_get_monitors(m_connection, m_desktop.Root(), 1), nullptr));
    if (!reply)
        return displays;
    // Walked by hand: each entry's output count is checked against the
    // reply's length before it is stepped over.
    const auto* bytes = reinterpret_cast<const uint8_t*>(reply.get());
    std::size_t offset = sizeof(xcb_randr_get_monitors_reply_t);
    for (uint32_t index = 0; index < reply->nMonitors && displays.size() < maximumX11Monitors; ++index) {
        if (!X11DisplaysReplyHolds(reply->length, offset + sizeof(xcb_randr_monitor_info_t)))
            break;
        xcb_randr_monitor_info_t monitor;
        std::copy_n(bytes + offset, sizeof monitor, reinterpret_cast<uint8_t*>(&monitor));
        offset += sizeof monitor + std::size_t(monitor.nOutput) * sizeof(xcb_randr_output_t);
        if (monitor.width == 0 || monitor.height == 0)
            continue;
        Testing::SimulatedDisplay display;
        display.monitorRect = X11DisplaysRect(monitor.x, monitor.y, monitor.width, monitor.height);
        display.primary = monitor.primary != 0;
        displays.push_back(display);
    }
    return displays;
}

std::vector<Testing::SimulatedDisplay> X11Displays::ReadRandrCrtcs()
{
    std::vector<Testing::SimulatedDisplay> displays;
    auto resources = X11DisplaysOwn(xcb_randr_get_screen_resources_current_reply(
        m_connection, xcb_randr_get_screen_resources_current(m_connection, m_desktop.Root()), nullptr));
    if (!resources)
        return displays;
    const std::size_t crtcCount = std::min<std::size_t>(resources->num_crtcs, maximumX11Monitors);
    if (!X11DisplaysReplyHolds(resources->length,
            sizeof(xcb_randr_get_screen_resources_current_reply_t) + crtcCount * sizeof(xcb_randr_crtc_t)))
        return displays;
    const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());

    auto primary = X11DisplaysOwn(xcb_randr_get_output_primary_reply(
        m_connection, xcb_randr_get_output_primary(m_connection, m_desktop.Root()), nullptr));
    const xcb_randr_output_t primaryOutput = primary ? primary->output : XCB_NONE;

    std::vector<xcb_randr_get_crtc_info_cookie_t> cookies;
    for (std::size_t index = 0; index < crtcCount; ++index)
        cookies.push_back(xcb_randr_get_crtc_info(m_connection, crtcs[index], resources->config_timestamp));
    for (const auto& cookie : cookies) {
        auto crtc = X11DisplaysOwn(xcb_randr_get_crtc_info_reply(m_connection, cookie, nullptr));
        if (!crtc || crtc->mode == XCB_NONE || crtc->width == 0 || crtc->height == 0)
            continue;
        Testing::SimulatedDisplay display;
        display.monitorRect = X11DisplaysRect(crtc->x, crtc->y, crtc->width, crtc->height);
        if (primaryOutput != XCB_NONE
            && X11DisplaysReplyHolds(crtc->length,
                sizeof(xcb_randr_get_crtc_info_reply_t) + std::size_t(crtc->num_outputs) * sizeof(xcb_randr_output_t))) {
            const xcb_randr_output_t* outputs = xcb_randr_get_crtc_info_outputs(crtc.get());
            display.primary = std::find(outputs, outputs + crtc->num_outputs, primaryOutput) != outputs + crtc->num_outputs;
        }
        displays.push_back(display);
    }
    return displays;
}

std::optional<RECT> X11Displays::ReadWorkArea()
{
    if (m_workArea == XCB_ATOM_NONE)
        return std::nullopt;
    uint32_t desktop = 0;
    if (m_currentDesktop != XCB_ATOM_NONE) {
        auto current = X11DisplaysOwn(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_desktop.Root(), m_currentDesktop, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        const auto value = X11DisplaysPropertyValue(current.get(), XCB_ATOM_CARDINAL, 32);
        if (value && value->size() == 4 && X11DisplaysCardinals(*value)[0] < maximumX11Desktops)
            desktop = X11DisplaysCardinals(*value)[0];
    }
    // Four cardinals a desktop: x, y, width, height.
    auto reply = X11DisplaysOwn(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, m_desktop.Root(), m_workArea, XCB_ATOM_CARDINAL, desktop * 4, 4), nullptr));
    const auto value = X11DisplaysPropertyValue(reply.get(), XCB_ATOM_CARDINAL, 32);
    if (!value || value->size() != 16)
        return std::nullopt;
    // X coordinates and sizes fit 16 bits; larger values only stretch the
    // area past the screen, which the intersection with a monitor undoes.
    const auto clamp = [](uint32_t number) { return static_cast<LONG>(std::min<uint32_t>(number, 0xFFFF)); };
    const std::vector<uint32_t> area = X11DisplaysCardinals(*value);
    return X11DisplaysRect(clamp(area[0]), clamp(area[1]), clamp(area[2]), clamp(area[3]));
}

UINT X11Displays::ReadDpi()
{
    if (m_resourceManager == XCB_ATOM_NONE)
        return USER_DEFAULT_SCREEN_DPI;
    auto reply = X11DisplaysOwn(xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, m_desktop.Root(), m_resourceManager, XCB_ATOM_STRING, 0, maximumResourceWords),
        nullptr));
    auto value = X11DisplaysPropertyValue(reply.get(), XCB_ATOM_STRING, 8);
    if (!value)
        return USER_DEFAULT_SCREEN_DPI;
    // A string longer than the read ends in a cut line, whose value could
    // read as another number ("Xft.dpi: 19" of "Xft.dpi: 192"): it is left out.
    if (reply->bytes_after > 0)
        value = value->substr(0, value->rfind('\n') + 1);
    return XftDpiFromResources(*value).value_or(USER_DEFAULT_SCREEN_DPI);
}

std::optional<std::vector<Testing::SimulatedDisplay>> DesktopBridge::Displays()
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return std::nullopt;
    return desktop->Displays().Current();
}

} // namespace Win32Compat::Internal
