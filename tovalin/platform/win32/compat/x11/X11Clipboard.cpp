#include "tovalin/platform/win32/compat/x11/X11Clipboard.h"

#include "tovalin/platform/win32/compat/ClipboardInternal.h"
#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/WinClipboard.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"

#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Win32Compat::Internal {
namespace {

using ClipboardSteadyClock = std::chrono::steady_clock;

// The largest piece of a property read at once, in 32-bit units.
constexpr std::uint32_t ClipboardPieceWords = 1u << 18;
// Data above this goes in INCR chunks of this size (or less, where the
// server's requests are smaller).
constexpr std::size_t ClipboardChunkBytes = 1u << 20;
// A peer that stops taking an INCR transfer for this long is forgotten.
constexpr std::chrono::seconds ClipboardOutgoingIdle { 10 };
// The most targets of one owner that are looked at.
constexpr std::size_t ClipboardMaxTargets = 512;
// The most target and property pairs of one MULTIPLE request that are served.
constexpr std::uint32_t ClipboardMaxMultiplePairs = 256;
// How long the program waits at exit for a clipboard manager.
constexpr std::chrono::seconds ClipboardHandOverLimit { 10 };

template <typename Reply>
using ClipboardReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

} // namespace

struct X11Clipboard::Content {
    using Rendition = std::shared_ptr<const std::vector<std::uint8_t>>;
    struct Offer {
        xcb_atom_t atom;
        std::string target;
        std::size_t item;
        // What a peer receives for the target, made on the first request
        // and kept while the content is owned: every later request and every
        // INCR chunk is served from it. Event thread only.
        mutable Rendition rendition;
        mutable bool rendered = false;
    };
    std::vector<Item> items;
    std::vector<Offer> offers;
};

struct X11Clipboard::Outgoing {
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    xcb_atom_t type = XCB_NONE;
    Content::Rendition data;
    std::size_t sent = 0;
    ClipboardSteadyClock::time_point lastActive;
};

X11Clipboard::X11Clipboard(X11Desktop& desktop)
    : m_desktop(&desktop)
    , m_connection(desktop.Connection())
{
}

X11Clipboard::~X11Clipboard() = default;

void X11Clipboard::Start()
{
    m_window = xcb_generate_id(m_connection);
    const uint32_t values[] = { 1 /* override-redirect */, XCB_EVENT_MASK_PROPERTY_CHANGE };
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_desktop->Root(), -1, -1, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    m_clipboard = m_desktop->Atom("CLIPBOARD");
    m_targets = m_desktop->Atom("TARGETS");
    m_timestamp = m_desktop->Atom("TIMESTAMP");
    m_incr = m_desktop->Atom("INCR");
    m_property = m_desktop->Atom("TOVALIN_SELECTION");
    m_manager = m_desktop->Atom("CLIPBOARD_MANAGER");
    m_saveTargets = m_desktop->Atom("SAVE_TARGETS");
    m_dragSelection = m_desktop->Atom("XdndSelection");
    m_multiple = m_desktop->Atom("MULTIPLE");
    m_atomPair = m_desktop->Atom("ATOM_PAIR");
    const std::size_t requestBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(m_connection)) * 4;
    m_chunkBytes = std::clamp<std::size_t>(requestBytes > 1024 ? requestBytes - 1024 : 0, 4096, ClipboardChunkBytes);

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    if (xfixes != nullptr && xfixes->present != 0) {
        std::free(xcb_xfixes_query_version_reply(m_connection, xcb_xfixes_query_version(m_connection, 5, 0), nullptr));
        m_xfixesEvent = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        xcb_xfixes_select_selection_input(m_connection, m_window, m_clipboard,
            XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    }
    // Another program's data on the clipboard before this one started is
    // there to paste.
    if (CurrentOwner(m_clipboard) != XCB_NONE)
        DesktopClipboardChanged(true);
}

bool X11Clipboard::HandleEvent(const xcb_generic_event_t* event)
{
    const std::uint8_t type = event->response_type & 0x7F;
    switch (type) {
    case XCB_SELECTION_REQUEST: {
        const auto& request = *reinterpret_cast<const xcb_selection_request_event_t*>(event);
        if (request.owner != m_window)
            return false;
        Serve(request);
        return true;
    }
    case XCB_SELECTION_CLEAR: {
        const auto& clear = *reinterpret_cast<const xcb_selection_clear_event_t*>(event);
        if (clear.owner != m_window)
            return false;
        if (clear.selection != m_clipboard)
            return clear.selection == m_dragSelection;
        // XFixes reports the new owner too; without it, this is the only word.
        if (m_xfixesEvent == 0)
            OwnerChanged();
        return true;
    }
    case XCB_SELECTION_NOTIFY: {
        const auto& notify = *reinterpret_cast<const xcb_selection_notify_event_t*>(event);
        if (notify.requestor != m_window)
            return false;
        std::lock_guard lock(m_mutex);
        if (m_awaiting) {
            m_notified = true;
            m_notifiedProperty = notify.property;
            // Values written before the answer were the answer's own.
            m_newValues = 0;
            m_changed.notify_all();
        }
        return true;
    }
    case XCB_PROPERTY_NOTIFY: {
        const auto& notify = *reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify.window == m_window) {
            if (notify.atom == m_property && notify.state == XCB_PROPERTY_NEW_VALUE) {
                std::lock_guard lock(m_mutex);
                ++m_newValues;
                m_changed.notify_all();
            }
            return true;
        }
        return ContinueOutgoing(notify);
    }
    default:
        break;
    }
    if (m_xfixesEvent != 0 && type == m_xfixesEvent) {
        const auto& notify = *reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
        if (notify.window != m_window || notify.selection != m_clipboard)
            return false;
        if (notify.owner == m_window) {
            std::lock_guard lock(m_mutex);
            m_ownedSince = notify.selection_timestamp;
            return true;
        }
        OwnerChanged();
        return true;
    }
    return false;
}

std::shared_ptr<X11Clipboard::Content> X11Clipboard::BuildContent(std::vector<Item> content)
{
    auto built = std::make_shared<Content>();
    for (std::size_t index = 0; index < content.size(); ++index) {
        for (std::string& target : X11SelectionFormats::TargetsOf(content[index].format)) {
            // The first format offering a target answers it.
            const bool offered = std::any_of(built->offers.begin(), built->offers.end(),
                [&target](const Content::Offer& offer) { return offer.target == target; });
            const xcb_atom_t atom = offered ? XCB_NONE : m_desktop->Atom(target);
            if (atom != XCB_NONE)
                built->offers.push_back({ atom, std::move(target), index, nullptr, false });
        }
    }
    built->items = std::move(content);
    return built;
}

void X11Clipboard::Own(std::vector<Item> content)
{
    std::shared_ptr<Content> built = BuildContent(std::move(content));
    const bool offering = !built->offers.empty();
    {
        std::lock_guard lock(m_mutex);
        ++m_ownGeneration;
        m_owned = offering;
        m_ownedSince = XCB_CURRENT_TIME;
        if (offering)
            m_content = std::move(built);
        else
            m_content.reset();
    }
    // Emptied by the program, the desktop's clipboard is emptied too, as
    // EmptyClipboard empties it whoever put the data there.
    xcb_set_selection_owner(m_connection, offering ? m_window : XCB_NONE, m_clipboard, XCB_CURRENT_TIME);
    m_desktop->Flush();
    if (offering) {
        static std::once_flag handOverAtExit;
        std::call_once(handOverAtExit, [] {
            std::atexit([] {
                if (X11Desktop* desktop = X11Desktop::Instance(); desktop != nullptr && !desktop->Lost())
                    desktop->Clipboard().HandToManager();
            });
        });
    }
}

xcb_window_t X11Clipboard::CurrentOwner(xcb_atom_t selection)
{
    ClipboardReplyPointer<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr),
        &std::free);
    return reply ? reply->owner : static_cast<xcb_window_t>(XCB_NONE);
}

void X11Clipboard::OwnerChanged()
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        generation = m_ownGeneration;
    }
    // The server's word now, not the event's: an event can be older than
    // the program's latest copy.
    const xcb_window_t owner = CurrentOwner(m_clipboard);
    std::lock_guard lock(m_mutex);
    if (generation != m_ownGeneration || owner == m_window)
        return;
    m_owned = false;
    m_content.reset();
    DesktopClipboardChanged(owner != XCB_NONE);
}

void X11Clipboard::Serve(const xcb_selection_request_event_t& request)
{
    DropStaleOutgoing();
    // Obsolete requestors name no property: the target stands for it.
    const xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    const bool served
        = (request.selection == m_clipboard || request.selection == m_dragSelection) && ServeTarget(request, property);
    xcb_selection_notify_event_t notify {};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = served ? property : static_cast<xcb_atom_t>(XCB_NONE);
    char event[32] {};
    std::memcpy(event, &notify, sizeof(notify));
    xcb_send_event(m_connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
    m_desktop->Flush();
    std::lock_guard lock(m_mutex);
    m_lastServed = ClipboardSteadyClock::now();
    m_changed.notify_all();
}

bool X11Clipboard::ServeTarget(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    std::shared_ptr<const Content> content;
    xcb_timestamp_t since = XCB_CURRENT_TIME;
    {
        std::lock_guard lock(m_mutex);
        if (request.selection == m_dragSelection) {
            content = m_dragContent;
        } else if (m_owned) {
            content = m_content;
            since = m_ownedSince;
        }
    }
    if (!content)
        return false;
    if (request.target == m_targets) {
        std::vector<xcb_atom_t> atoms { m_targets, m_timestamp, m_multiple };
        for (const Content::Offer& offer : content->offers)
            atoms.push_back(offer.atom);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
            static_cast<std::uint32_t>(atoms.size()), atoms.data());
        return true;
    }
    if (request.target == m_multiple)
        return ServeMultiple(request, property);
    if (request.target == m_timestamp) {
        xcb_change_property(
            m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &since);
        return true;
    }
    const auto offer = std::find_if(content->offers.begin(), content->offers.end(),
        [&request](const Content::Offer& candidate) { return candidate.atom == request.target; });
    if (offer == content->offers.end())
        return false;
    if (!offer->rendered) {
        const Item& item = content->items[offer->item];
        std::optional<std::vector<std::uint8_t>> exported
            = X11SelectionFormats::Export(offer->target, item.format, item.bytes);
        if (exported)
            offer->rendition = std::make_shared<const std::vector<std::uint8_t>>(std::move(*exported));
        offer->rendered = true;
    }
    const Content::Rendition data = offer->rendition;
    if (!data)
        return false;
    if (data->size() <= m_chunkBytes) {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
            static_cast<std::uint32_t>(data->size()), data->data());
        return true;
    }
    // Too large for one request: INCR, a chunk each time the requestor
    // deletes the property. Its other event selections on that window stay.
    ClipboardReplyPointer<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, request.requestor), nullptr),
        &std::free);
    if (!attributes)
        return false;
    const std::uint32_t mask[] = { attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE };
    xcb_change_window_attributes(m_connection, request.requestor, XCB_CW_EVENT_MASK, mask);
    const std::uint32_t size = static_cast<std::uint32_t>(std::min<std::size_t>(data->size(), UINT32_MAX));
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, m_incr, 32, 1, &size);
    auto transfer = std::make_unique<Outgoing>();
    transfer->requestor = request.requestor;
    transfer->property = property;
    transfer->type = request.target;
    transfer->data = data;
    transfer->lastActive = ClipboardSteadyClock::now();
    // A new request on the same property replaces an unfinished one.
    std::erase_if(m_outgoing, [&transfer](const std::unique_ptr<Outgoing>& other) {
        return other->requestor == transfer->requestor && other->property == transfer->property;
    });
    m_outgoing.push_back(std::move(transfer));
    return true;
}

bool X11Clipboard::ServeMultiple(const xcb_selection_request_event_t& request, xcb_atom_t property)
{
    // The requestor names its pairs of target and property in the property
    // it gave; an obsolete request without one has none to name.
    if (request.property == XCB_NONE)
        return false;
    ClipboardReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, request.requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                ClipboardMaxMultiplePairs * 2),
            nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto words = static_cast<std::size_t>(std::max(xcb_get_property_value_length(reply.get()), 0)) / 4;
    std::vector<xcb_atom_t> pairs(words - words % 2);
    if (pairs.empty())
        return false;
    std::memcpy(pairs.data(), xcb_get_property_value(reply.get()), pairs.size() * sizeof(xcb_atom_t));
    for (std::size_t index = 0; index < pairs.size(); index += 2) {
        xcb_selection_request_event_t single = request;
        single.target = pairs[index];
        single.property = pairs[index + 1];
        // A pair that is not converted says so with its property set to None.
        const bool served = single.target != m_multiple && single.property != XCB_NONE
            && ServeTarget(single, single.property);
        if (!served)
            pairs[index + 1] = XCB_NONE;
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, m_atomPair, 32,
        static_cast<std::uint32_t>(pairs.size()), pairs.data());
    return true;
}

bool X11Clipboard::ContinueOutgoing(const xcb_property_notify_event_t& notify)
{
    const auto found = std::find_if(m_outgoing.begin(), m_outgoing.end(), [&notify](const auto& transfer) {
        return transfer->requestor == notify.window && transfer->property == notify.atom;
    });
    if (found == m_outgoing.end())
        return false;
    if (notify.state == XCB_PROPERTY_DELETE) {
        Outgoing& transfer = **found;
        const std::size_t size = std::min(m_chunkBytes, transfer.data->size() - transfer.sent);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
            transfer.type, 8, static_cast<std::uint32_t>(size), transfer.data->data() + transfer.sent);
        m_desktop->Flush();
        transfer.lastActive = ClipboardSteadyClock::now();
        // The empty chunk after the last one ends the transfer.
        if (size == 0)
            m_outgoing.erase(found);
        else
            transfer.sent += size;
        std::lock_guard lock(m_mutex);
        m_lastServed = ClipboardSteadyClock::now();
        m_changed.notify_all();
    }
    return true;
}

void X11Clipboard::DropStaleOutgoing()
{
    const auto now = ClipboardSteadyClock::now();
    std::erase_if(m_outgoing, [now](const std::unique_ptr<Outgoing>& transfer) {
        return now - transfer->lastActive > ClipboardOutgoingIdle;
    });
}

bool X11Clipboard::WaitFor(const std::function<bool()>& ready, ClipboardSteadyClock::time_point limit)
{
    std::unique_lock lock(m_mutex);
    const auto deadline = std::min(limit, ClipboardSteadyClock::now() + ReadDeadline);
    while (!ready()) {
        if (m_desktop->Lost())
            return false;
        // The event thread wakes this wait; the connection's loss cannot, so
        // it is looked at now and then.
        const auto next = std::min(deadline, ClipboardSteadyClock::now() + std::chrono::milliseconds(200));
        if (m_changed.wait_until(lock, next) == std::cv_status::timeout && ClipboardSteadyClock::now() >= deadline)
            return ready();
    }
    return true;
}

std::optional<X11Clipboard::Reply> X11Clipboard::TakeProperty(ReadLimit limit)
{
    Reply reply;
    std::uint32_t offset = 0;
    const xcb_atom_t property = m_property;
    for (;;) {
        ClipboardReplyPointer<xcb_get_property_reply_t> piece(
            xcb_get_property_reply(m_connection,
                xcb_get_property(
                    m_connection, 0, m_window, property, XCB_GET_PROPERTY_TYPE_ANY, offset, ClipboardPieceWords),
                nullptr),
            &std::free);
        if (!piece)
            return std::nullopt;
        auto length = static_cast<std::size_t>(std::max(xcb_get_property_value_length(piece.get()), 0));
        const bool over = reply.bytes.size() + length > limit.bytes;
        if (over && !limit.keepBeginning)
            return std::nullopt;
        if (over)
            length = limit.bytes - reply.bytes.size();
        const auto* value = static_cast<const std::uint8_t*>(xcb_get_property_value(piece.get()));
        reply.bytes.insert(reply.bytes.end(), value, value + length);
        reply.type = piece->type;
        reply.format = piece->format;
        if (over) {
            // The rest is never fetched; deleting the property still ends a
            // plain transfer, as its owner expects.
            reply.cut = true;
            break;
        }
        if (piece->bytes_after == 0 || length == 0)
            break;
        offset += static_cast<std::uint32_t>(length / 4);
    }
    xcb_delete_property(m_connection, m_window, property);
    m_desktop->Flush();
    return reply;
}

void X11Clipboard::AbandonTransferProperty()
{
    const xcb_atom_t fresh = m_desktop->Atom("TOVALIN_SELECTION_" + std::to_string(++m_abandonedTransfers));
    if (fresh != XCB_NONE)
        m_property = fresh;
}

std::optional<X11Clipboard::Reply> X11Clipboard::Convert(
    xcb_atom_t selection, xcb_atom_t target, xcb_timestamp_t time, ReadLimit limit)
{
    {
        std::lock_guard lock(m_mutex);
        m_awaiting = true;
        m_notified = false;
        m_newValues = 0;
    }
    struct Done {
        X11Clipboard* clipboard;
        ~Done()
        {
            std::lock_guard lock(clipboard->m_mutex);
            clipboard->m_awaiting = false;
        }
    } done { this };
    const auto deadline = ClipboardSteadyClock::now() + TransferLimit;
    const xcb_atom_t property = m_property;
    xcb_delete_property(m_connection, m_window, property);
    xcb_convert_selection(m_connection, m_window, selection, target, property, time);
    m_desktop->Flush();
    if (!WaitFor([this] { return m_notified; }, deadline))
        return std::nullopt;
    {
        std::lock_guard lock(m_mutex);
        if (m_notifiedProperty == XCB_NONE)
            return std::nullopt;
    }
    std::optional<Reply> reply = TakeProperty(limit);
    if (!reply || reply->type != m_incr)
        return reply;
    // INCR: each new value of the property is the next chunk, an empty one
    // the end. The size the owner states is not trusted for anything. A
    // transfer left before its end (silence, excess, or past a limit that
    // keeps the beginning) leaves the owner's further chunks unasked.
    Reply whole;
    for (;;) {
        if (!WaitFor([this] { return m_newValues > 0; }, deadline)) {
            AbandonTransferProperty();
            return std::nullopt;
        }
        {
            std::lock_guard lock(m_mutex);
            --m_newValues;
        }
        std::optional<Reply> chunk = TakeProperty({ limit.bytes - whole.bytes.size(), limit.keepBeginning });
        if (!chunk) {
            AbandonTransferProperty();
            return std::nullopt;
        }
        if (chunk->bytes.empty() && !chunk->cut)
            return whole;
        whole.type = chunk->type;
        whole.format = chunk->format;
        whole.bytes.insert(whole.bytes.end(), chunk->bytes.begin(), chunk->bytes.end());
        if (chunk->cut) {
            whole.cut = true;
            AbandonTransferProperty();
            return whole;
        }
    }
}

std::string X11Clipboard::AtomName(xcb_atom_t atom)
{
    std::lock_guard lock(m_atomNamesMutex);
    if (const auto found = m_atomNames.find(atom); found != m_atomNames.end())
        return found->second;
    ClipboardReplyPointer<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr), &std::free);
    if (!reply)
        return {};
    std::string name(xcb_get_atom_name_name(reply.get()),
        static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
    m_atomNames.emplace(atom, name);
    return name;
}

std::optional<std::vector<X11Clipboard::LayerFormat>> X11Clipboard::ReadFormats(
    const std::function<bool(std::u16string_view)>& registered)
{
    std::lock_guard read(m_readMutex);
    m_offers.clear();
    const xcb_window_t owner = CurrentOwner(m_clipboard);
    if (owner == XCB_NONE || owner == m_window)
        return std::nullopt;
    const std::optional<Reply> reply = Convert(m_clipboard, m_targets, XCB_CURRENT_TIME, ReadLimit {});
    if (!reply || reply->format != 32)
        return std::nullopt;
    std::vector<LayerFormat> formats;
    for (X11SelectionFormats::Offer& offer : X11SelectionFormats::OffersOf(TargetNames(reply->bytes), registered)) {
        formats.push_back(offer.format);
        m_offers.emplace_back(std::move(offer.format), std::move(offer.target));
    }
    return formats;
}

std::vector<std::string> X11Clipboard::TargetNames(std::span<const std::uint8_t> atoms)
{
    const std::size_t count = std::min(atoms.size() / 4, ClipboardMaxTargets);
    std::vector<std::string> names;
    for (std::size_t index = 0; index < count; ++index) {
        xcb_atom_t atom = XCB_NONE;
        std::memcpy(&atom, atoms.data() + index * 4, sizeof(atom));
        if (atom != XCB_NONE)
            names.push_back(AtomName(atom));
    }
    return names;
}

std::optional<std::vector<std::uint8_t>> X11Clipboard::ReadSelection(
    xcb_atom_t selection, const std::string& target, xcb_timestamp_t time)
{
    std::lock_guard read(m_readMutex);
    const xcb_atom_t atom = m_desktop->Atom(target);
    if (atom == XCB_NONE)
        return std::nullopt;
    const std::optional<Reply> reply = Convert(selection, atom, time, ReadLimit {});
    if (!reply)
        return std::nullopt;
    return X11SelectionFormats::Import(target, reply->bytes);
}

std::optional<std::vector<std::uint8_t>> X11Clipboard::ReadFormat(
    const LayerFormat& format, std::size_t textLimit, bool& cut)
{
    cut = false;
    std::lock_guard read(m_readMutex);
    const auto offered = std::find_if(
        m_offers.begin(), m_offers.end(), [&format](const auto& offer) { return offer.first == format; });
    if (offered == m_offers.end())
        return std::nullopt;
    const xcb_atom_t target = m_desktop->Atom(offered->second);
    if (target == XCB_NONE)
        return std::nullopt;
    // Text under a limit is read that far and a character more (at most
    // four bytes), kept cut after a whole character; everything else whole
    // or not at all.
    const bool limited = textLimit != 0 && format.name.empty() && format.predefined == CF_UNICODETEXT;
    std::optional<Reply> reply = Convert(m_clipboard, target, XCB_CURRENT_TIME,
        limited ? ReadLimit { std::min(textLimit, MaxTransferBytes) + 4, true } : ReadLimit {});
    if (!reply)
        return std::nullopt;
    if (reply->cut)
        reply->bytes.resize(X11SelectionFormats::WholeTextPrefix(offered->second, reply->bytes));
    cut = reply->cut;
    return X11SelectionFormats::Import(offered->second, reply->bytes);
}

void X11Clipboard::HandToManager()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_owned)
            return;
    }
    std::lock_guard read(m_readMutex);
    if (CurrentOwner(m_manager) == XCB_NONE || CurrentOwner(m_clipboard) != m_window)
        return;
    const auto start = ClipboardSteadyClock::now();
    std::unique_lock lock(m_mutex);
    m_awaiting = true;
    m_notified = false;
    m_lastServed = start;
    lock.unlock();
    // No target list: the manager takes every target TARGETS names.
    xcb_convert_selection(m_connection, m_window, m_manager, m_saveTargets, XCB_NONE, XCB_CURRENT_TIME);
    m_desktop->Flush();
    lock.lock();
    // The manager is waited for while it keeps asking for data.
    while (!m_notified && !m_desktop->Lost()) {
        const auto now = ClipboardSteadyClock::now();
        if (now - start >= ClipboardHandOverLimit || now - m_lastServed >= ReadDeadline)
            break;
        m_changed.wait_for(lock, std::chrono::milliseconds(100));
    }
    m_awaiting = false;
}

std::vector<xcb_atom_t> X11Clipboard::OwnDrag(std::vector<Item> content)
{
    std::shared_ptr<Content> built = BuildContent(std::move(content));
    std::vector<xcb_atom_t> atoms;
    for (const Content::Offer& offer : built->offers)
        atoms.push_back(offer.atom);
    {
        std::lock_guard lock(m_mutex);
        m_dragContent = std::move(built);
    }
    xcb_set_selection_owner(m_connection, m_window, m_dragSelection, XCB_CURRENT_TIME);
    m_desktop->Flush();
    return atoms;
}

void X11Clipboard::DisownDrag()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_dragContent)
            return;
        m_dragContent.reset();
    }
    if (CurrentOwner(m_dragSelection) == m_window)
        xcb_set_selection_owner(m_connection, XCB_NONE, m_dragSelection, XCB_CURRENT_TIME);
    m_desktop->Flush();
}

std::chrono::steady_clock::time_point X11Clipboard::LastServed()
{
    std::lock_guard lock(m_mutex);
    return m_lastServed;
}

void DesktopBridge::ClipboardWritten(std::vector<DesktopClipboardFormat> formats)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return;
    std::vector<X11Clipboard::Item> items;
    items.reserve(formats.size());
    for (DesktopClipboardFormat& format : formats) {
        // Registered formats go by name: ids are this process's own.
        items.push_back({ X11SelectionFormats::LayerFormat { format.name.empty() ? format.format : 0, format.name },
            std::move(format.bytes) });
    }
    desktop->Clipboard().Own(std::move(items));
}

std::optional<std::vector<DesktopBridge::DesktopClipboardFormat>> DesktopBridge::DesktopClipboardFormats(
    const std::function<bool(std::u16string_view)>& registered)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return std::nullopt;
    std::optional<std::vector<X11SelectionFormats::LayerFormat>> read = desktop->Clipboard().ReadFormats(registered);
    if (!read)
        return std::nullopt;
    std::vector<DesktopClipboardFormat> formats;
    for (X11SelectionFormats::LayerFormat& format : *read)
        formats.push_back({ format.predefined, std::move(format.name), {} });
    return formats;
}

std::optional<DesktopBridge::DesktopClipboardRead> DesktopBridge::ReadDesktopClipboard(
    UINT format, const std::u16string& name, std::size_t textLimit)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr)
        return std::nullopt;
    bool cut = false;
    std::optional<std::vector<std::uint8_t>> bytes = desktop->Clipboard().ReadFormat(
        X11SelectionFormats::LayerFormat { name.empty() ? format : 0, name }, textLimit, cut);
    if (!bytes)
        return std::nullopt;
    return DesktopClipboardRead { std::move(*bytes), cut };
}

} // namespace Win32Compat::Internal
