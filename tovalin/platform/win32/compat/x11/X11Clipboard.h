#pragma once

// The layer's clipboard on the desktop's CLIPBOARD selection. While the
// program's data is on the clipboard, a window of this area owns the
// selection and answers other programs' requests on the event thread, large
// data in INCR chunks. While another program owns it, reads convert its
// targets on the calling thread (the clipboard's worker), each step within a
// deadline, so a silent owner costs a read its deadline and nothing more.
// Owner changes seen through XFixes reach the layer as clipboard changes; at
// exit, data still on the clipboard goes to a clipboard manager when one runs.

#include "tovalin/platform/win32/compat/x11/X11SelectionFormats.h"

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace Win32Compat::Internal {

class X11Desktop;

class X11Clipboard {
public:
    using LayerFormat = X11SelectionFormats::LayerFormat;

    struct Item {
        LayerFormat format;
        std::vector<std::uint8_t> bytes;
    };

    // A peer that sends nothing for this long has given up the transfer.
    static constexpr std::chrono::milliseconds ReadDeadline { 2000 };
    // However a peer trickles its data, a read ends by then.
    static constexpr std::chrono::milliseconds TransferLimit { 60000 };
    // The most a read takes from a peer, whatever it states.
    static constexpr std::size_t MaxTransferBytes = 256u << 20;

    explicit X11Clipboard(X11Desktop& desktop);
    ~X11Clipboard();
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's.
    bool HandleEvent(const xcb_generic_event_t* event);

    // The program's new content: owned and served from now on; empty gives
    // the selection up if this process holds it.
    void Own(std::vector<Item> content);
    // The formats the current owner's targets read as; none when it does not
    // answer in time. `registered` tells the program's own format names.
    std::optional<std::vector<LayerFormat>> ReadFormats(const std::function<bool(std::u16string_view)>& registered);
    // One of the formats the last ReadFormats gave, as the layer's block. A
    // `textLimit` other than 0 reads text only that far (and a character
    // more), then leaves the rest with its owner and says so in `cut`.
    std::optional<std::vector<std::uint8_t>> ReadFormat(const LayerFormat& format, std::size_t textLimit, bool& cut);

    // Another selection's value in a target as the layer's block, read as
    // ReadFormat reads (drag and drop's XdndSelection); none on refusal,
    // silence or excess.
    std::optional<std::vector<std::uint8_t>> ReadSelection(
        xcb_atom_t selection, const std::string& target, xcb_timestamp_t time);
    // The names of the atoms of a peer's ATOM list, at most a fixed number.
    std::vector<std::string> TargetNames(std::span<const std::uint8_t> atoms);

    // Hands the data on the clipboard to a running clipboard manager and
    // waits for it to take it (or to stop asking within the deadline).
    void HandToManager();

    // A drag of the program: its data on XdndSelection, owned by Window()
    // and served as the clipboard's is, until DisownDrag. The atoms of the
    // targets offered, the preferred first.
    std::vector<xcb_atom_t> OwnDrag(std::vector<Item> content);
    void DisownDrag();
    xcb_window_t Window() const { return m_window; }
    // When a peer's request or INCR step was last answered.
    std::chrono::steady_clock::time_point LastServed();

private:
    struct Content;
    struct Outgoing;
    struct Reply {
        xcb_atom_t type = XCB_NONE;
        std::uint8_t format = 0;
        std::vector<std::uint8_t> bytes;
        // The value went on past the read's limit: bytes are its beginning.
        bool cut = false;
    };
    // How a read treats a value above its limit: refused whole, or cut.
    struct ReadLimit {
        std::size_t bytes = MaxTransferBytes;
        bool keepBeginning = false;
    };

    std::shared_ptr<Content> BuildContent(std::vector<Item> content);
    void Serve(const xcb_selection_request_event_t& request);
    bool ServeTarget(const xcb_selection_request_event_t& request, xcb_atom_t property);
    // ICCCM's MULTIPLE: each pair of the requestor's list served as a
    // request of its own.
    bool ServeMultiple(const xcb_selection_request_event_t& request, xcb_atom_t property);
    void SendChunk(Outgoing& transfer);
    bool ContinueOutgoing(const xcb_property_notify_event_t& notify);
    void DropStaleOutgoing();
    void OwnerChanged();
    xcb_window_t CurrentOwner(xcb_atom_t selection);

    // Converts the selection and waits for the whole value on the calling
    // thread, following INCR; none on refusal, silence or excess.
    std::optional<Reply> Convert(xcb_atom_t selection, xcb_atom_t target, xcb_timestamp_t time, ReadLimit limit);
    std::optional<Reply> TakeProperty(ReadLimit limit);
    // An INCR transfer left before its end: its owner may still write the
    // next chunk to the property, so later reads use a fresh one.
    void AbandonTransferProperty();
    bool WaitFor(const std::function<bool()>& ready, std::chrono::steady_clock::time_point limit);
    std::string AtomName(xcb_atom_t atom);

    X11Desktop* m_desktop;
    xcb_connection_t* m_connection;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_clipboard = XCB_NONE;
    xcb_atom_t m_targets = XCB_NONE;
    xcb_atom_t m_timestamp = XCB_NONE;
    xcb_atom_t m_incr = XCB_NONE;
    // Written by the read that abandons a transfer, read by the event thread.
    std::atomic<xcb_atom_t> m_property = XCB_NONE;
    unsigned m_abandonedTransfers = 0;
    xcb_atom_t m_manager = XCB_NONE;
    xcb_atom_t m_saveTargets = XCB_NONE;
    xcb_atom_t m_dragSelection = XCB_NONE;
    xcb_atom_t m_multiple = XCB_NONE;
    xcb_atom_t m_atomPair = XCB_NONE;
    std::uint8_t m_xfixesEvent = 0;
    std::size_t m_chunkBytes = 0;

    // Serves one read (or hand-over) at a time: they share the property.
    std::mutex m_readMutex;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The program's content while it owns the selection.
    std::shared_ptr<const Content> m_content;
    bool m_owned = false;
    // Counts the program's copies: an owner change seen before the latest
    // copy is not the latest word.
    std::uint64_t m_ownGeneration = 0;
    xcb_timestamp_t m_ownedSince = XCB_CURRENT_TIME;
    // The program's drag while it runs.
    std::shared_ptr<const Content> m_dragContent;
    // The read in progress: its SelectionNotify and the new values of the property since.
    bool m_awaiting = false;
    bool m_notified = false;
    xcb_atom_t m_notifiedProperty = XCB_NONE;
    unsigned m_newValues = 0;
    // Served requests while handing over, so a busy manager is waited for.
    std::chrono::steady_clock::time_point m_lastServed;
    // Targets of the owner's last TARGETS answer, by the format each reads as.
    std::vector<std::pair<LayerFormat, std::string>> m_offers;
    std::mutex m_atomNamesMutex;
    std::unordered_map<xcb_atom_t, std::string> m_atomNames;

    // Event thread only: INCR transfers to peers.
    std::vector<std::unique_ptr<Outgoing>> m_outgoing;
};

} // namespace Win32Compat::Internal
