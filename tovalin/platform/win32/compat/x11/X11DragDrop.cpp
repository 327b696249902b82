/*
 * Carries drags between the layer's OLE drag-and-drop and other X11 programs over the XDND
 * protocol, in both directions. For a drag coming in, client messages update one shared Incoming
 * record, a detached thread reads its data from the source, and PumpLocked hands positions and the
 * drop to the layer one at a time, each answer going back as a status or finished message. For a
 * drag going out, the DragSource calls drive one Outgoing record, while OnStatus and OnFinished
 * store the target's answers and wake the dragging thread to collect them. One mutex guards both
 * records. The atoms must be in place before any event is handled or window marked.
 */
#include "tovalin/platform/win32/compat/x11/X11DragDrop.h"

#include "tovalin/platform/win32/compat/ClipboardInternal.h"
#include "tovalin/platform/win32/compat/Ole2.h"
#include "tovalin/platform/win32/compat/OleDragDropInternal.h"
#include "tovalin/platform/win32/compat/WinUser.h"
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

// Window nesting looked through for another program's drop target.
constexpr int DragDropMaxDepth = 16;

// xcb hands each reply over as a malloc'd block that the caller must free; a null reply is fine
// here, since unique_ptr runs no deleter for it.
template <typename Reply>
using DragDropReply = std::unique_ptr<Reply, decltype(&std::free)>;

} // namespace

// A drag from another program over one of the layer's windows. The fetcher and the answer
// callbacks share ownership, so the record outlives its replacement in m_incoming. What OnEnter
// fills in is fixed once published and is read without the mutex; everything that changes
// afterwards is guarded by it.
struct X11DragDrop::Incoming {
    std::uint64_t drag = 0;
    xcb_window_t source = XCB_NONE;
    xcb_window_t target = XCB_NONE;
    HWND window = nullptr;
    std::uint32_t version = 0;
    bool typeList = false;
    std::vector<xcb_atom_t> types;
    // Set by Fetch: the effects the source lists beside the one it asks for.
    std::uint32_t listed = 0;
    // Set by Fetch: the formats with their bytes.
    std::shared_ptr<const std::vector<DesktopBridge::DesktopClipboardFormat>> data;
    // The latest position not yet handed on.
    bool positionPending = false;
    POINT point {};
    // The action asked for with the latest position. OnDrop stores none of its own, so a drop uses
    // this one and the last point.
    xcb_atom_t action = XCB_NONE;
    // A step is with the layer and not answered yet.
    bool inFlight = false;
    // A drop can arrive while the data is still being read or a step is unanswered; it waits here
    // until PumpLocked can hand it on.
    bool dropPending = false;
    // Set when the source leaves, another drag replaces this one or the drop is handed on. From
    // then on PumpLocked does nothing and Fetch stops before its next format.
    bool ended = false;
};

// The one drag this process offers to other programs, kept from SourceBegin until SourceEnd. A
// target whose window is XCB_NONE means the pointer is over no program that takes it.
struct X11DragDrop::Outgoing {
    std::uint32_t thread = 0;
    std::uint32_t allowed = 0;
    std::vector<xcb_atom_t> types;
    xcb_window_t source = XCB_NONE;
    TargetWindow target;
    // The target's last answer to a position.
    bool accepted = false;
    // DROPEFFECT bits of the last answer, 0 while the target refuses or has not answered.
    std::uint32_t effect = 0;
    // A position is out and not answered: the next waits (the protocol's
    // flow control), only the latest is kept.
    bool awaitingStatus = false;
    // On the steady clock, so that a change of the system time cannot stretch or cut short the
    // wait for an answer.
    std::chrono::steady_clock::time_point positionSent;
    bool positionPending = false;
    POINT point {};
    xcb_atom_t action = XCB_NONE;
    bool dropSent = false;
    std::chrono::steady_clock::time_point dropSentAt;
    // Empty while the target is still working on the drop; 0 once it refused the drop or was given
    // up on.
    std::optional<std::uint32_t> finished;
};

X11DragDrop::X11DragDrop(X11Desktop& desktop)
    : m_desktop(&desktop)
    , m_connection(desktop.Connection())
{
}

X11DragDrop::~X11DragDrop() = default;

// Looks up the atoms that the handlers compare message types with and that MarkAware writes, so it
// has to run before either.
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
    m_aware = m_desktop->Atom("XdndAware");
    m_proxy = m_desktop->Atom("XdndProxy");
    m_actionList = m_desktop->Atom("XdndActionList");
}

// Other programs look for this property to find a drop target and learn its version, just as
// AwareVersion does with their windows.
void X11DragDrop::MarkAware(xcb_window_t window)
{
    const std::uint32_t version = Version;
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_aware, XCB_ATOM_ATOM, 32, 1, &version);
}

bool X11DragDrop::HandleEvent(const xcb_generic_event_t* event)
{
    // The top bit of response_type marks an event sent by a client, which XDND messages are.
    // Without the mask such a message would read 33 + 128 = 161 and never match
    // XCB_CLIENT_MESSAGE, which is 33.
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
    else if (message.type == m_status)
        OnStatus(message);
    else if (message.type == m_finished)
        OnFinished(message);
    else
        return false;
    // The message counts as handled even when its handler ignored it, for instance because it
    // named a drag that is over.
    return true;
}

// The second word holds the version in its top byte and the type-list flag in bit 0: 0x05000001 is
// version 5 with more types in XdndTypeList. The last three words hold up to three types directly,
// with XCB_NONE for unused ones.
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
        // A new enter replaces a drag that never sent its leave; marking the old one ended stops
        // its fetch and its further steps.
        previous = std::exchange(m_incoming, incoming);
        if (previous)
            previous->ended = true;
        // Only the call that turns the flag from false to true starts a thread. FetchLatest clears
        // it under the same mutex, so a drag published just before is still seen by the running
        // thread and one published just after starts a new one.
        startFetcher = !std::exchange(m_fetching, true);
    }
    // The layer is told after the mutex is released, so this call cannot hold up or deadlock with
    // a thread that needs it.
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
    // Looks at m_incoming afresh each time, so when a fetch is cut short because its drag ended,
    // the drag that replaced it is read next. Drags that came and went in between are skipped.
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

// Turns the offered types into the layer's formats and reads the bytes of each, waiting on the
// source as it goes. A format that cannot be read is left out. Even an empty result sets data,
// which is what lets the waiting positions and the drop go ahead.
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
            // The length is in bytes, which is what TargetNames is given: three atoms make 12. The
            // clamp keeps a negative length from becoming a huge unsigned one.
            const auto length = static_cast<std::size_t>(std::max(xcb_get_property_value_length(reply.get()), 0));
            types = clipboard.TargetNames(
                std::span(static_cast<const std::uint8_t*>(xcb_get_property_value(reply.get())), length));
        }
    } else {
        types = clipboard.TargetNames(std::span(
            reinterpret_cast<const std::uint8_t*>(incoming->types.data()), incoming->types.size() * sizeof(xcb_atom_t)));
    }
    // Only the source's list is read here, once and off the event thread. The action asked for can
    // change with every position, so PumpLocked adds it to each step.
    const std::uint32_t listed = AllowedOfSource(incoming->source, XCB_NONE);
    auto formats = std::make_shared<std::vector<DesktopBridge::DesktopClipboardFormat>>();
    for (X11SelectionFormats::Offer& offer : X11SelectionFormats::OffersOf(types, &IsRegisteredClipboardFormatName)) {
        {
            // Looked at before every format, so a drag that has ended costs at most the read
            // already under way.
            std::lock_guard lock(m_mutex);
            if (incoming->ended)
                return;
        }
        std::optional<std::vector<std::uint8_t>> bytes
            = clipboard.ReadSelection(m_selection, offer.target, XCB_CURRENT_TIME);
        if (bytes)
            formats->push_back({ offer.format.predefined, std::move(offer.format.name), std::move(*bytes) });
    }
    // The data is published and the pump run under one lock, so a position or drop that came
    // during the read is handed on now and none slips between the two.
    std::lock_guard lock(m_mutex);
    incoming->listed = listed;
    incoming->data = std::move(formats);
    PumpLocked(incoming);
}

// Overwrites the position before it, so while a step is unanswered only the newest point and
// action are kept. Messages that do not match the current source and target are dropped.
void X11DragDrop::OnPosition(const xcb_client_message_event_t& message)
{
    const std::uint32_t* data = message.data.data32;
    std::lock_guard lock(m_mutex);
    if (!m_incoming || m_incoming->source != data[0] || m_incoming->target != message.window || m_incoming->ended)
        return;
    m_incoming->positionPending = true;
    // x is in the high half and y in the low half, both signed: 0x0064FFF6 is x 100, y -10.
    // Without the 16-bit casts, points left of or above the origin would come out as large
    // positive numbers.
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
        // Taking the record out under the mutex makes the leave count once. After a drop was
        // handed on, m_incoming is already empty and a late leave finds nothing to end.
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

// Hands the layer the next step once the data is there and the previous step is answered; the
// caller holds m_mutex. The pointer is taken by value because callers pass m_incoming itself,
// which is reset below while incoming is still needed.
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
    const xcb_atom_t action = incoming->action;
    // With copy (1) asked for and move (2) listed, allowed becomes 3. A source without a list
    // allows just the action it asks for.
    const std::uint32_t asked = EffectOfAction(action);
    // The target may choose among every action the source lists; the keys
    // stand for the one it asks for.
    step.allowed = asked | incoming->listed;
    // The keys follow OLE's convention: 0x0001 alone for a copy, 0x0005 with Shift for a move,
    // 0x000D with Shift and Control for a link.
    step.keyState = DragDropLeftButton;
    if (asked == DROPEFFECT_MOVE)
        step.keyState |= DragDropShift;
    else if (asked == DROPEFFECT_LINK)
        step.keyState |= DragDropShift | DragDropControl;
    step.data = incoming->data;
    incoming->positionPending = false;
    incoming->inFlight = true;
    // A drop goes ahead of a waiting position, whose point and action the step already carries.
    // The drag is ended and taken out of m_incoming first, so later messages from the source
    // cannot touch it.
    if (incoming->dropPending) {
        incoming->ended = true;
        if (m_incoming == incoming)
            m_incoming.reset();
        const bool posted = DesktopDrop(std::move(step), [this, incoming, action](DWORD effect) {
            SendFinished(*incoming, effect, action);
        });
        // No callback will answer a step that was not taken, so the source gets its refusal here;
        // otherwise it would wait for XdndFinished.
        if (!posted)
            SendFinished(*incoming, DROPEFFECT_NONE, action);
        return;
    }
    // The callback sends the status before Answered lets the next step go, which keeps answers in
    // the order of the positions. Answered takes m_mutex, held here, so the callback must not run
    // inside this call.
    const bool posted = DesktopDragOver(std::move(step), [this, incoming, action](DWORD effect) {
        SendStatus(*incoming, effect, action);
        Answered(incoming);
    });
    // Clearing inFlight keeps later positions flowing, and the refusal is still sent because a
    // source holds back its next position until it gets a status.
    if (!posted) {
        incoming->inFlight = false;
        SendStatus(*incoming, DROPEFFECT_NONE, action);
    }
}

// Runs on whichever thread answers the step, and hands on at once a position or drop that came in
// meanwhile.
void X11DragDrop::Answered(const std::shared_ptr<Incoming>& incoming)
{
    std::lock_guard lock(m_mutex);
    incoming->inFlight = false;
    PumpLocked(incoming);
}

// Unknown actions and XCB_NONE also give a copy, so callers for which those must not count compare
// with the three known atoms first.
std::uint32_t X11DragDrop::EffectOfAction(xcb_atom_t action) const
{
    if (action == m_move)
        return DROPEFFECT_MOVE;
    if (action == m_link)
        return DROPEFFECT_LINK;
    // Copy, and what a target cannot offer (ask, private): a copy.
    return DROPEFFECT_COPY;
}

// Joins the effects in the source's XdndActionList with that of the given action, if it is a known
// one. It waits for the server's reply; a missing or malformed list leaves just the action's own
// effect.
std::uint32_t X11DragDrop::AllowedOfSource(xcb_window_t source, xcb_atom_t action)
{
    std::uint32_t allowed = 0;
    if (action == m_copy || action == m_move || action == m_link)
        allowed = EffectOfAction(action);
    DragDropReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, source, m_actionList, XCB_ATOM_ATOM, 0, MaxActions), nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return allowed;
    // From bytes to atoms: a reply of 8 bytes holds 2.
    const auto length = static_cast<std::size_t>(std::max(xcb_get_property_value_length(reply.get()), 0)) / 4;
    const auto* actions = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // Only the three actions OLE knows; ask and private ones mean nothing here.
    for (std::size_t index = 0; index < std::min<std::size_t>(length, MaxActions); ++index) {
        if (actions[index] == m_copy || actions[index] == m_move || actions[index] == m_link)
            allowed |= EffectOfAction(actions[index]);
    }
    return allowed;
}

// Picks one action from a set of effects, preferring the one asked for. For copy and move together
// (3), asking for move gives move and asking for nothing gives copy; an effect of 0 gives
// XCB_NONE, which the senders treat as a refusal.
xcb_atom_t X11DragDrop::ActionOfEffect(std::uint32_t effect, xcb_atom_t asked) const
{
    if (asked != XCB_NONE && (asked == m_copy || asked == m_move || asked == m_link)
        && (effect & EffectOfAction(asked)) != 0)
        return asked;
    if ((effect & DROPEFFECT_COPY) != 0)
        return m_copy;
    if ((effect & DROPEFFECT_MOVE) != 0)
        return m_move;
    if ((effect & DROPEFFECT_LINK) != 0)
        return m_link;
    return XCB_NONE;
}

void X11DragDrop::SendStatus(const Incoming& incoming, std::uint32_t effect, xcb_atom_t asked)
{
    const xcb_atom_t action = ActionOfEffect(effect, asked);
    // Positions are wanted everywhere: the target under the pointer can
    // change anywhere in the window.
    const std::uint32_t data[5] = { incoming.target, (action != XCB_NONE ? 1u : 0u) | 2u, 0, 0, action };
    SendToSource(incoming, m_status, data);
}

// Tells the source that the drop is over and it may let go of the data. A refusal carries 0 and no
// action.
void X11DragDrop::SendFinished(const Incoming& incoming, std::uint32_t effect, xcb_atom_t asked)
{
    const xcb_atom_t action = ActionOfEffect(effect, asked);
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
    // xcb_send_event reads a full 32 bytes, hence the zeroed buffer. With an empty event mask the
    // server delivers to the client that created the window.
    std::memcpy(event, &message, sizeof(message));
    xcb_send_event(m_connection, 0, incoming.source, XCB_EVENT_MASK_NO_EVENT, event);
    m_desktop->Flush();
}


// Takes ownership of the drag selection and publishes the types and actions on the source window,
// all before SourceMove can announce the drag to a target that reads them. False means nothing can
// be offered, and no drag is left behind.
bool X11DragDrop::SourceBegin(std::vector<X11SelectionFormats::LayerFormat> formats,
    std::vector<std::vector<std::uint8_t>> blocks, std::uint32_t allowed, std::uint32_t thread)
{
    if ((allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) == 0)
        return false;
    X11Clipboard& clipboard = m_desktop->Clipboard();
    std::vector<X11Clipboard::Item> items;
    // Formats and blocks are paired by index; whatever one list has beyond the other is dropped.
    for (std::size_t index = 0; index < formats.size() && index < blocks.size(); ++index)
        items.push_back({ std::move(formats[index]), std::move(blocks[index]) });
    auto outgoing = std::make_unique<Outgoing>();
    outgoing->types = clipboard.OwnDrag(std::move(items));
    if (outgoing->types.empty()) {
        clipboard.DisownDrag();
        return false;
    }
    outgoing->thread = thread;
    outgoing->allowed = allowed;
    outgoing->source = clipboard.Window();
    std::vector<xcb_atom_t> actions;
    // With allowed 3 the list holds copy and move. It is what AllowedOfSource reads on the
    // receiving side.
    for (const xcb_atom_t action : { m_copy, m_move, m_link }) {
        if ((allowed & EffectOfAction(action)) != 0)
            actions.push_back(action);
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, outgoing->source, m_typeList, XCB_ATOM_ATOM, 32,
        static_cast<std::uint32_t>(outgoing->types.size()), outgoing->types.data());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, outgoing->source, m_actionList, XCB_ATOM_ATOM, 32,
        static_cast<std::uint32_t>(actions.size()), actions.data());
    m_desktop->Flush();
    // The record becomes visible to the event handlers only when complete, so the mutex is needed
    // just for this step.
    std::lock_guard lock(m_mutex);
    m_outgoing = std::move(outgoing);
    return true;
}

// The version to speak with a window, at most our own. Empty when the property is missing or
// malformed, or the version is too old to deal with.
std::optional<std::uint32_t> X11DragDrop::AwareVersion(xcb_window_t window)
{
    DragDropReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_aware, XCB_ATOM_ATOM, 0, 1), nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    std::uint32_t version = 0;
    std::memcpy(&version, xcb_get_property_value(reply.get()), sizeof(version));
    if (version < OldestVersion)
        return std::nullopt;
    return std::min(version, Version);
}

// Walks down from the root through the child under the point, one level each turn, and stops at
// the first window that takes drags. Every level costs round trips to the server.
X11DragDrop::TargetWindow X11DragDrop::TargetAt(POINT point)
{
    const xcb_window_t root = m_desktop->Root();
    xcb_window_t window = root;
    for (int depth = 0; depth < DragDropMaxDepth; ++depth) {
        // The point stays in root coordinates at every level, since the request translates from
        // the root and reports which child of window contains it.
        DragDropReply<xcb_translate_coordinates_reply_t> reply(
            xcb_translate_coordinates_reply(m_connection,
                xcb_translate_coordinates(m_connection, root, window, static_cast<std::int16_t>(point.x),
                    static_cast<std::int16_t>(point.y)),
                nullptr),
            &std::free);
        if (!reply || reply->child == XCB_NONE)
            return {};
        window = reply->child;
        // The layer's own windows take the drag in the process.
        if (m_desktop->Windows().WindowOf(window) != nullptr)
            return {};
        // A proxy counts only when it names itself too, so a stale one is passed over.
        xcb_window_t proxy = window;
        DragDropReply<xcb_get_property_reply_t> named(
            xcb_get_property_reply(m_connection,
                xcb_get_property(m_connection, 0, window, m_proxy, XCB_ATOM_WINDOW, 0, 1), nullptr),
            &std::free);
        if (named && named->format == 32 && xcb_get_property_value_length(named.get()) >= 4) {
            xcb_window_t candidate = XCB_NONE;
            std::memcpy(&candidate, xcb_get_property_value(named.get()), sizeof(candidate));
            DragDropReply<xcb_get_property_reply_t> own(
                xcb_get_property_reply(m_connection,
                    xcb_get_property(m_connection, 0, candidate, m_proxy, XCB_ATOM_WINDOW, 0, 1), nullptr),
                &std::free);
            xcb_window_t echoed = XCB_NONE;
            if (own && own->format == 32 && xcb_get_property_value_length(own.get()) >= 4)
                std::memcpy(&echoed, xcb_get_property_value(own.get()), sizeof(echoed));
            if (candidate != XCB_NONE && echoed == candidate)
                proxy = candidate;
        }
        // The outermost aware window wins and deeper ones are not asked. Messages name window but
        // are delivered to proxy, so both are kept.
        if (const std::optional<std::uint32_t> version = AwareVersion(proxy))
            return TargetWindow { window, proxy, *version };
    }
    return {};
}

void X11DragDrop::SendToTarget(const TargetWindow& target, xcb_atom_t type, const std::uint32_t (&data)[5])
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // The message names the real target even when it is delivered to the proxy, which can then
    // tell which window is meant.
    message.window = target.window;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof(data));
    char event[32] {};
    std::memcpy(event, &message, sizeof(message));
    xcb_send_event(m_connection, 0, target.proxy, XCB_EVENT_MASK_NO_EVENT, event);
    m_desktop->Flush();
}

// Packs the word that OnEnter unpacks: four types at version 5 give 0x05000001. The first three
// types are sent directly in either case, and unused places stay XCB_NONE.
void X11DragDrop::SendEnterLocked(const Outgoing& outgoing)
{
    // More than three types: the target reads them from XdndTypeList.
    std::uint32_t data[5] = { outgoing.source,
        (outgoing.target.version << 24) | (outgoing.types.size() > 3 ? 1u : 0u), XCB_NONE, XCB_NONE, XCB_NONE };
    for (std::size_t index = 0; index < outgoing.types.size() && index < 3; ++index)
        data[2 + index] = outgoing.types[index];
    SendToTarget(outgoing.target, m_enter, data);
}

// Both coordinates are masked to 16 bits before they are joined, so the sign bits of a negative y
// cannot spill into x: 100, -10 becomes 0x0064FFF6.
void X11DragDrop::SendPositionLocked(Outgoing& outgoing)
{
    const std::uint32_t data[5] = { outgoing.source, 0,
        (static_cast<std::uint32_t>(outgoing.point.x & 0xFFFF) << 16)
            | static_cast<std::uint32_t>(outgoing.point.y & 0xFFFF),
        XCB_CURRENT_TIME, outgoing.action };
    SendToTarget(outgoing.target, m_position, data);
    outgoing.awaitingStatus = true;
    outgoing.positionPending = false;
    outgoing.positionSent = std::chrono::steady_clock::now();
}

// True while the point is over another program's window that takes drags. The effect handed back
// is the last answer known, possibly to an earlier position, because the answer to this one
// arrives later in OnStatus. On false, effect is left untouched.
bool X11DragDrop::SourceMove(POINT point, std::uint32_t wanted, std::uint32_t* effect)
{
    // Found before taking the mutex, as the server round trips would otherwise hold up the event
    // thread's handlers.
    const TargetWindow target = TargetAt(point);
    std::lock_guard lock(m_mutex);
    if (!m_outgoing || m_outgoing->dropSent)
        return false;
    Outgoing& outgoing = *m_outgoing;
    // The old target gets its leave before the new one its enter. Clearing awaitingStatus matters:
    // the old target's answer no longer counts, and waiting for it would hold back the first
    // position to the new target.
    if (target.window != outgoing.target.window || target.proxy != outgoing.target.proxy) {
        if (outgoing.target.window != XCB_NONE) {
            const std::uint32_t data[5] = { outgoing.source, 0, 0, 0, 0 };
            SendToTarget(outgoing.target, m_leave, data);
        }
        outgoing.target = target;
        outgoing.accepted = false;
        outgoing.effect = 0;
        outgoing.awaitingStatus = false;
        outgoing.positionPending = false;
        if (target.window != XCB_NONE)
            SendEnterLocked(outgoing);
    }
    if (outgoing.target.window == XCB_NONE)
        return false;
    outgoing.point = point;
    // A wish outside the allowed effects falls back to an allowed one: move (2) wanted with only
    // copy (1) allowed leaves 0, hence no action, and the second call picks copy.
    outgoing.action = ActionOfEffect(wanted & outgoing.allowed);
    if (outgoing.action == XCB_NONE)
        outgoing.action = ActionOfEffect(outgoing.allowed);
    // A target that let a position go unanswered that long gets the next anyway.
    if (outgoing.awaitingStatus && std::chrono::steady_clock::now() - outgoing.positionSent < AnswerDeadline)
        outgoing.positionPending = true;
    else
        SendPositionLocked(outgoing);
    if (effect != nullptr)
        *effect = outgoing.effect;
    return true;
}

std::uint32_t X11DragDrop::SourceEffect()
{
    std::lock_guard lock(m_mutex);
    return m_outgoing && m_outgoing->target.window != XCB_NONE ? m_outgoing->effect : 0;
}

// Forgetting the target makes the next SourceMove send a fresh enter, even to the same window.
// After a drop the target is kept, since OnFinished checks the sender against it.
void X11DragDrop::SourceLeave()
{
    std::lock_guard lock(m_mutex);
    if (!m_outgoing || m_outgoing->target.window == XCB_NONE || m_outgoing->dropSent)
        return;
    const std::uint32_t data[5] = { m_outgoing->source, 0, 0, 0, 0 };
    SendToTarget(m_outgoing->target, m_leave, data);
    m_outgoing->target = {};
    m_outgoing->accepted = false;
    m_outgoing->effect = 0;
}

// True means the drop is on its way and SourceFinished is to be polled. False means the drag ended
// without a taker and there is nothing to wait for.
bool X11DragDrop::SourceDrop()
{
    std::lock_guard lock(m_mutex);
    if (!m_outgoing || m_outgoing->target.window == XCB_NONE || m_outgoing->dropSent)
        return false;
    Outgoing& outgoing = *m_outgoing;
    if (!outgoing.accepted) {
        // A target that refused (or never answered) is left, as the protocol asks.
        const std::uint32_t data[5] = { outgoing.source, 0, 0, 0, 0 };
        SendToTarget(outgoing.target, m_leave, data);
        outgoing.target = {};
        outgoing.effect = 0;
        return false;
    }
    const std::uint32_t data[5] = { outgoing.source, 0, XCB_CURRENT_TIME, 0, 0 };
    SendToTarget(outgoing.target, m_drop, data);
    // From here on SourceMove, SourceLeave and OnStatus leave the record alone, so the target and
    // its last effect stay as they were for OnFinished.
    outgoing.dropSent = true;
    outgoing.dropSentAt = std::chrono::steady_clock::now();
    return true;
}

// Polled by the dragging side: empty means keep waiting, a value is the final effect. Without a
// drop under way it gives 0 at once, so the caller never waits for an answer that cannot come.
std::optional<std::uint32_t> X11DragDrop::SourceFinished()
{
    const auto served = m_desktop->Clipboard().LastServed();
    std::lock_guard lock(m_mutex);
    if (!m_outgoing || !m_outgoing->dropSent)
        return 0;
    Outgoing& outgoing = *m_outgoing;
    if (outgoing.finished)
        return outgoing.finished;
    // The target reading the data is alive; one that neither reads nor
    // finishes has given up the drop.
    const auto now = std::chrono::steady_clock::now();
    const auto alive = std::max(outgoing.dropSentAt, served);
    // Each read of the data renews AnswerDeadline, but DropLimit counts from the drop itself and
    // ends even a target that keeps reading. The 0 is stored, so a finished message arriving later
    // is ignored.
    if (now - alive >= AnswerDeadline || now - outgoing.dropSentAt >= DropLimit || m_desktop->Lost())
        outgoing.finished = 0;
    return outgoing.finished;
}

// Gives up the selection after the mutex is released, and only if a drag existed, so a second call
// does nothing.
void X11DragDrop::SourceEnd()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_outgoing)
            return;
        m_outgoing.reset();
    }
    m_desktop->Clipboard().DisownDrag();
}

// WM_NULL asks for nothing; it only makes a thread waiting for messages return and look at the new
// answer.
void X11DragDrop::WakeSourceThread(std::uint32_t thread)
{
    if (thread != 0)
        PostThreadMessageW(thread, WM_NULL, 0, 0);
}

void X11DragDrop::OnStatus(const xcb_client_message_event_t& message)
{
    const std::uint32_t* data = message.data.data32;
    std::uint32_t thread = 0;
    {
        std::lock_guard lock(m_mutex);
        // Answers from a target already left, or sent after the drop, are ignored, so they cannot
        // overwrite the current target's state.
        if (!m_outgoing || m_outgoing->dropSent || m_outgoing->target.window == XCB_NONE
            || data[0] != m_outgoing->target.window || message.window != m_outgoing->source)
            return;
        Outgoing& outgoing = *m_outgoing;
        outgoing.awaitingStatus = false;
        outgoing.accepted = (data[1] & 1) != 0;
        outgoing.effect = 0;
        if (outgoing.accepted) {
            // The action the target names, when it is one the drag allows;
            // else (none before version 2, ask, private) the one asked for.
            const xcb_atom_t action = outgoing.target.version >= 2 ? data[4] : XCB_NONE;
            const bool known = action == m_copy || action == m_move || action == m_link;
            // With copy and move allowed (3) and move asked for, a target naming link (4) gives 4
            // & 3 = 0, so the effect falls back to move.
            outgoing.effect = known && (EffectOfAction(action) & outgoing.allowed) != 0
                ? EffectOfAction(action)
                : EffectOfAction(outgoing.action) & outgoing.allowed;
        }
        // This answer frees the way for the newest position held back by SourceMove. Sending it
        // sets awaitingStatus again.
        if (outgoing.positionPending)
            SendPositionLocked(outgoing);
        thread = outgoing.thread;
    }
    WakeSourceThread(thread);
}

// Stores the result once: a repeated message, or one after SourceFinished gave up, changes
// nothing. The dragging thread is woken after the mutex is released.
void X11DragDrop::OnFinished(const xcb_client_message_event_t& message)
{
    const std::uint32_t* data = message.data.data32;
    std::uint32_t thread = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_outgoing || !m_outgoing->dropSent || m_outgoing->finished || data[0] != m_outgoing->target.window
            || message.window != m_outgoing->source)
            return;
        Outgoing& outgoing = *m_outgoing;
        std::uint32_t effect = outgoing.effect;
        // Version 5 says whether the drop was taken and how; older targets
        // did what they last said.
        if (outgoing.target.version >= 5) {
            const xcb_atom_t action = data[2];
            const bool known = action == m_copy || action == m_move || action == m_link;
            // A cleared bit 0 means the drop was not carried out, whatever was promised before.
            // When it is set but the action is unknown or not allowed, the effect of the last
            // status stands.
            if ((data[1] & 1) == 0)
                effect = 0;
            else if (known && (EffectOfAction(action) & outgoing.allowed) != 0)
                effect = EffectOfAction(action);
        }
        outgoing.finished = effect;
        thread = outgoing.thread;
    }
    WakeSourceThread(thread);
}

bool DesktopBridge::DragSourceBegin(std::vector<DesktopClipboardFormat> formats, DWORD allowed, DWORD thread)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return false;
    std::vector<X11SelectionFormats::LayerFormat> layerFormats;
    std::vector<std::vector<std::uint8_t>> blocks;
    // The name is tested before it is moved from, because braced initialisers are evaluated left
    // to right; a named format gets id 0.
    for (DesktopClipboardFormat& format : formats) {
        // Registered formats go by name: ids are this process's own.
        layerFormats.push_back({ format.name.empty() ? format.format : 0, std::move(format.name) });
        blocks.push_back(std::move(format.bytes));
    }
    return desktop->DragDrop().SourceBegin(std::move(layerFormats), std::move(blocks), allowed, thread);
}

bool DesktopBridge::DragSourceMove(POINT point, DWORD wanted, DWORD* effect)
{
    X11Desktop* desktop = X11Desktop::Instance();
    // SourceMove writes nothing when it returns false, so starting from 0 gives the caller no
    // effect when the drag is over no target.
    std::uint32_t accepted = 0;
    const bool over = desktop != nullptr && desktop->DragDrop().SourceMove(point, wanted, &accepted);
    if (effect != nullptr)
        *effect = accepted;
    return over;
}

DWORD DesktopBridge::DragSourceEffect()
{
    X11Desktop* desktop = X11Desktop::Instance();
    return desktop != nullptr ? desktop->DragDrop().SourceEffect() : 0;
}

void DesktopBridge::DragSourceLeave()
{
    if (X11Desktop* desktop = X11Desktop::Instance())
        desktop->DragDrop().SourceLeave();
}

bool DesktopBridge::DragSourceDrop()
{
    X11Desktop* desktop = X11Desktop::Instance();
    return desktop != nullptr && desktop->DragDrop().SourceDrop();
}

// Without a desktop the drop counts as finished with no effect; an empty result would keep the
// caller waiting.
std::optional<DWORD> DesktopBridge::DragSourceFinished()
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return DWORD { 0 };
    return desktop->DragDrop().SourceFinished();
}

void DesktopBridge::DragSourceEnd()
{
    if (X11Desktop* desktop = X11Desktop::Instance())
        desktop->DragDrop().SourceEnd();
}

} // namespace Win32Compat::Internal
