#include "tovalin/platform/win32/compat/x11/X11DragDrop.h"

#include "tovalin/platform/win32/compat/ClipboardInternal.h"
#include "tovalin/platform/win32/compat/Ole2.h"
#include "tovalin/platform/win32/compat/OleDragDropInternal.h"
#include "tovalin/platform/win32/compat/x11/X11Clipboard.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11SelectionFormats.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <thread>
#include <utility>

namespace Win32Compat::Internal {
namespace {

// Key-state bits the source's requested action stands for, so that a
// target's choice among the allowed effects follows it.
constexpr DWORD DragDropLeftButton = 0x0001;
constexpr DWORD DragDropShift = 0x0004;
constexpr DWORD DragDropControl = 0x0008;

} // namespace

struct X11DragDrop::Incoming {
    std::uint64_t drag = 0;
    xcb_window_t source = XCB_NONE;
    xcb_window_t target = XCB_NONE;
    HWND window = nullptr;
    std::uint32_t version = 0;
    bool typeList = false;
    std::vector<xcb_atom_t> types;
    // Set by Fetch: the formats with their bytes.
    std::shared_ptr<const std::vector<DesktopBridge::DesktopClipboardFormat>> data;
    // The latest position not yet handed on.
    bool positionPending = false;
    POINT point {};
    xcb_atom_t action = XCB_NONE;
    // A step is with the layer and not answered yet.
    bool inFlight = false;
    bool dropPending = false;
    bool ended = false;
};

X11DragDrop::X11DragDrop(X11Desktop& desktop)
    : m_desktop(&desktop)
    , m_connection(desktop.Connection())
{
}

X11DragDrop::~X11DragDrop() = default;

void X11DragDrop::Start()
{
    m_enter = m_desktop->Atom("XdndEnter");
    m_position = m_desktop->Atom("XdndPosition");
    m_status = m_desktop->Atom("XdndStatus");
    m_leave = m_desktop->Atom("XdndLeave");
    m_drop = m_desktop->Atom("XdndDrop");
    m_finished = m_desktop->Atom("XdndFinished");
    m_selection = m_desktop->Atom("XdndSelection");
    m_typeList = m_desktop->Atom("XdndTypeList");
    m_copy = m_desktop->Atom("XdndActionCopy");
    m_move = m_desktop->Atom("XdndActionMove");
    m_link = m_desktop->Atom("XdndActionLink");
}

void X11DragDrop::MarkAware(xcb_window_t window)
{
    const std::uint32_t version = Version;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_desktop->Atom("XdndAware"), XCB_ATOM_ATOM,
        32, 1, &version);
}

bool X11DragDrop::HandleEvent(const xcb_generic_event_t* event)
{
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto& message = *reinterpret_cast<const xcb_client_message_event_t*>(event);
    if (message.format != 32)
        return false;
    if (message.type == m_enter)
        OnEnter(message);
    else if (message.type == m_position)
        OnPosition(message);
    else if (message.type == m_leave)
        OnLeave(message);
    else if (message.type == m_drop)
        OnDrop(message);
    else
        return false;
    return true;
}

void X11DragDrop::OnEnter(const xcb_client_message_event_t& message)
{
    const std::uint32_t* data = message.data.data32;
    const std::uint32_t version = data[1] >> 24;
    const HWND window = m_desktop->Windows().WindowOf(message.window);
    if (window == nullptr || version < OldestVersion)
        return;
    auto incoming = std::make_shared<Incoming>();
    incoming->source = data[0];
    incoming->target = message.window;
    incoming->window = window;
    incoming->version = std::min(version, Version);
    incoming->typeList = (data[1] & 1) != 0;
    for (int index = 2; index < 5; ++index) {
        if (data[index] != XCB_NONE)
            incoming->types.push_back(data[index]);
    }
    std::shared_ptr<Incoming> previous;
    bool startFetcher = false;
    {
        std::lock_guard lock(m_mutex);
        incoming->drag = ++m_lastDrag;
        previous = std::exchange(m_incoming, incoming);
        if (previous)
            previous->ended = true;
        startFetcher = !std::exchange(m_fetching, true);
    }
    if (previous)
        DesktopDragLeave(previous->drag, previous->window);
    // The types and data are read off the event thread (the source answers
    // through events this thread must keep taking), by one thread however
    // many drags a source starts: it reads the latest until none waits.
    if (startFetcher)
        std::thread([this] { FetchLatest(); }).detach();
}

void X11DragDrop::FetchLatest()
{
    for (;;) {
        std::shared_ptr<Incoming> incoming;
        {
            std::lock_guard lock(m_mutex);
            if (!m_incoming || m_incoming->data || m_incoming->ended) {
                m_fetching = false;
                return;
            }
            incoming = m_incoming;
        }
        Fetch(incoming);
    }
}

void X11DragDrop::Fetch(const std::shared_ptr<Incoming>& incoming)
{
    X11Clipboard& clipboard = m_desktop->Clipboard();
    std::vector<std::string> types;
    if (incoming->typeList) {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection,
                xcb_get_property(m_connection, 0, incoming->source, m_typeList, XCB_ATOM_ATOM, 0, MaxTypes),
                nullptr),
            &std::free);
        if (reply && reply->format == 32) {
            const auto length = static_cast<std::size_t>(std::max(xcb_get_property_value_length(reply.get()), 0));
            types = clipboard.TargetNames(
                std::span(static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get())), length));
        }
    } else {
        types = clipboard.TargetNames(std::span(
            reinterpret_cast<const std::uint8_t*>(incoming->types.data()), incoming->types.size() * sizeof(xcb_atom_t)));
    }
    auto formats = std::make_shared<std::vector<DesktopBridge::DesktopClipboardFormat>>();
    for (X11SelectionFormats::Offer& offer : X11SelectionFormats::OffersOf(types, &IsRegisteredClipboardFormatName)) {
        {
            std::lock_guard lock(m_mutex);
            if (incoming->ended)
                return;
        }
        std::optional<std::vector<std::uint8_t>> bytes
            = clipboard.ReadSelection(m_selection, offer.target, XCB_CURRENT_TIME);
        if (bytes)
            formats->push_back({ offer.format.predefined, std::move(offer.format.name), std::move(*bytes) });
    }
    std::lock_guard lock(m_mutex);
    incoming->data = std::move(formats);
    PumpLocked(incoming);
}

void X11DragDrop::OnPosition(const xcb_client_message_event_t& message)
{
    const std::uint32_t* data = message.data.data32;
    std::lock_guard lock(m_mutex);
    if (!m_incoming || m_incoming->source != data[0] || m_incoming->target != message.window || m_incoming->ended)
        return;
    m_incoming->positionPending = true;
    m_incoming->point = POINT { static_cast<std::int16_t>(data[2] >> 16), static_cast<std::int16_t>(data[2] & 0xFFFF) };
    m_incoming->action = data[4];
    PumpLocked(m_incoming);
}

void X11DragDrop::OnLeave(const xcb_client_message_event_t& message)
{
    std::shared_ptr<Incoming> incoming;
    {
        std::lock_guard lock(m_mutex);
        if (!m_incoming || m_incoming->source != message.data.data32[0] || m_incoming->target != message.window)
            return;
        incoming = std::exchange(m_incoming, nullptr);
        incoming->ended = true;
    }
    DesktopDragLeave(incoming->drag, incoming->window);
}

void X11DragDrop::OnDrop(const xcb_client_message_event_t& message)
{
    std::lock_guard lock(m_mutex);
    if (!m_incoming || m_incoming->source != message.data.data32[0] || m_incoming->target != message.window
        || m_incoming->ended)
        return;
    m_incoming->dropPending = true;
    PumpLocked(m_incoming);
}

void X11DragDrop::PumpLocked(std::shared_ptr<Incoming> incoming)
{
    if (incoming->ended || incoming->inFlight || !incoming->data)
        return;
    if (!incoming->dropPending && !incoming->positionPending)
        return;
    DesktopDragStep step;
    step.drag = incoming->drag;
    step.window = incoming->window;
    step.point = incoming->point;
    step.allowed = EffectOfAction(incoming->action);
    step.keyState = DragDropLeftButton;
    if (step.allowed == DROPEFFECT_MOVE)
        step.keyState |= DragDropShift;
    else if (step.allowed == DROPEFFECT_LINK)
        step.keyState |= DragDropShift | DragDropControl;
    step.data = incoming->data;
    incoming->positionPending = false;
    incoming->inFlight = true;
    if (incoming->dropPending) {
        incoming->ended = true;
        if (m_incoming == incoming)
            m_incoming.reset();
        const bool posted = DesktopDrop(std::move(step), [this, incoming](DWORD effect) {
            SendFinished(*incoming, effect);
        });
        if (!posted)
            SendFinished(*incoming, DROPEFFECT_NONE);
        return;
    }
    const bool posted = DesktopDragOver(std::move(step), [this, incoming](DWORD effect) {
        SendStatus(*incoming, effect);
        Answered(incoming);
    });
    if (!posted) {
        incoming->inFlight = false;
        SendStatus(*incoming, DROPEFFECT_NONE);
    }
}

void X11DragDrop::Answered(const std::shared_ptr<Incoming>& incoming)
{
    std::lock_guard lock(m_mutex);
    incoming->inFlight = false;
    PumpLocked(incoming);
}

std::uint32_t X11DragDrop::EffectOfAction(xcb_atom_t action) const
{
    if (action == m_move)
        return DROPEFFECT_MOVE;
    if (action == m_link)
        return DROPEFFECT_LINK;
    // Copy, and what a target cannot offer (ask, private): a copy.
    return DROPEFFECT_COPY;
}

xcb_atom_t X11DragDrop::ActionOfEffect(std::uint32_t effect) const
{
    if ((effect & DROPEFFECT_COPY) != 0)
        return m_copy;
    if ((effect & DROPEFFECT_MOVE) != 0)
        return m_move;
    if ((effect & DROPEFFECT_LINK) != 0)
        return m_link;
    return XCB_NONE;
}

void X11DragDrop::SendStatus(const Incoming& incoming, std::uint32_t effect)
{
    const xcb_atom_t action = ActionOfEffect(effect);
    // Positions are wanted everywhere: the target under the pointer can
    // change anywhere in the window.
    const std::uint32_t data[5] = { incoming.target, (action != XCB_NONE ? 1u : 0u) | 2u, 0, 0, action };
    SendToSource(incoming, m_status, data);
}

void X11DragDrop::SendFinished(const Incoming& incoming, std::uint32_t effect)
{
    const xcb_atom_t action = ActionOfEffect(effect);
    const std::uint32_t data[5] = { incoming.target, action != XCB_NONE ? 1u : 0u, action, 0, 0 };
    SendToSource(incoming, m_finished, data);
}

void X11DragDrop::SendToSource(const Incoming& incoming, xcb_atom_t type, const std::uint32_t (&data)[5])
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = incoming.source;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof(data));
    char event[32] {};
    std::memcpy(event, &message, sizeof(message));
    xcb_send_event(m_connection, 0, incoming.source, XCB_EVENT_MASK_NO_EVENT, event);
    m_desktop->Flush();
}

} // namespace Win32Compat::Internal
