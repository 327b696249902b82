#pragma once

// Drag and drop between programs through XDND (version 5). As a source: a
// drag the program runs offers its formats on XdndSelection (served by the
// clipboard, with its mapping) and speaks to the other program's window under
// the pointer from the drag's thread; the target's answers arrive on the
// event thread, which sends the latest position held back meanwhile and wakes
// the drag's thread. A target that stops answering costs the drop a deadline.
// As a target: the layer's X windows say they take drags (XdndAware); another
// program's drag over one has its offered types read, on a thread of its own,
// as the clipboard reads a selection (same formats, same deadlines), and only
// then reaches the layer, whose window thread runs the OLE drop target and
// answers each XdndPosition with XdndStatus and the drop with XdndFinished. A
// source that stops answering costs its drag the read's deadlines and never
// blocks the event thread or a window's thread.

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/x11/X11SelectionFormats.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Win32Compat::Internal {

class X11Desktop;

class X11DragDrop {
public:
    // The protocol version spoken, and the oldest one taken.
    static constexpr std::uint32_t Version = 5;
    static constexpr std::uint32_t OldestVersion = 3;
    // The most types of a source's type list that are looked at.
    static constexpr std::uint32_t MaxTypes = 512;

    explicit X11DragDrop(X11Desktop& desktop);
    ~X11DragDrop();
    X11DragDrop(const X11DragDrop&) = delete;
    X11DragDrop& operator=(const X11DragDrop&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's.
    bool HandleEvent(const xcb_generic_event_t* event);

    // Marks a top-level X window of the layer as a drop target.
    void MarkAware(xcb_window_t window);

    // A drag of the program (DesktopBridge::DragSource*); the drag's thread.
    bool SourceBegin(std::vector<X11SelectionFormats::LayerFormat> formats,
        std::vector<std::vector<std::uint8_t>> blocks, std::uint32_t allowed, std::uint32_t thread);
    bool SourceMove(POINT point, std::uint32_t wanted, std::uint32_t* effect);
    std::uint32_t SourceEffect();
    void SourceLeave();
    bool SourceDrop();
    std::optional<std::uint32_t> SourceFinished();
    void SourceEnd();

    // A target that does not answer a position or a drop for this long is
    // taken to refuse it; a peer reading the drop's data keeps it alive.
    static constexpr std::chrono::milliseconds AnswerDeadline { 2000 };
    // However a target keeps reading, a drop ends by then.
    static constexpr std::chrono::milliseconds DropLimit { 60000 };
    // The most actions of a source's XdndActionList that are looked at.
    static constexpr std::uint32_t MaxActions = 16;

private:
    struct Incoming;
    struct Outgoing;
    struct TargetWindow {
        xcb_window_t window = XCB_NONE;
        // Where its messages go: the window, or the proxy it names.
        xcb_window_t proxy = XCB_NONE;
        std::uint32_t version = 0;
    };

    void OnStatus(const xcb_client_message_event_t& message);
    void OnFinished(const xcb_client_message_event_t& message);
    // The other program's XDND window under a root point; none over the
    // layer's own windows or where no window takes drags.
    TargetWindow TargetAt(POINT point);
    std::optional<std::uint32_t> AwareVersion(xcb_window_t window);
    void SendEnterLocked(const Outgoing& outgoing);
    void SendPositionLocked(Outgoing& outgoing);
    void SendToTarget(const TargetWindow& target, xcb_atom_t type, const std::uint32_t (&data)[5]);
    void WakeSourceThread(std::uint32_t thread);
    std::uint32_t AllowedOfSource(xcb_window_t source, xcb_atom_t action);

    void OnEnter(const xcb_client_message_event_t& message);
    void OnPosition(const xcb_client_message_event_t& message);
    void OnLeave(const xcb_client_message_event_t& message);
    void OnDrop(const xcb_client_message_event_t& message);
    // Reads the types and data of the latest drag, and of the next while
    // another came meanwhile (the fetching thread).
    void FetchLatest();
    void Fetch(const std::shared_ptr<Incoming>& incoming);
    // Hands the drag's next step to the layer once its data is read and the
    // previous step is answered.
    void PumpLocked(std::shared_ptr<Incoming> incoming);
    void Answered(const std::shared_ptr<Incoming>& incoming);
    void SendStatus(const Incoming& incoming, std::uint32_t effect, xcb_atom_t asked);
    void SendFinished(const Incoming& incoming, std::uint32_t effect, xcb_atom_t asked);
    void SendToSource(const Incoming& incoming, xcb_atom_t type, const std::uint32_t (&data)[5]);
    std::uint32_t EffectOfAction(xcb_atom_t action) const;
    // The action an accepted effect stands for: the one asked for when it
    // is among them, else copy, move, link in that order.
    xcb_atom_t ActionOfEffect(std::uint32_t effect, xcb_atom_t asked = XCB_NONE) const;

    X11Desktop* m_desktop;
    xcb_connection_t* m_connection;
    xcb_atom_t m_enter = XCB_NONE;
    xcb_atom_t m_position = XCB_NONE;
    xcb_atom_t m_status = XCB_NONE;
    xcb_atom_t m_leave = XCB_NONE;
    xcb_atom_t m_drop = XCB_NONE;
    xcb_atom_t m_finished = XCB_NONE;
    xcb_atom_t m_selection = XCB_NONE;
    xcb_atom_t m_typeList = XCB_NONE;
    xcb_atom_t m_copy = XCB_NONE;
    xcb_atom_t m_move = XCB_NONE;
    xcb_atom_t m_link = XCB_NONE;
    xcb_atom_t m_aware = XCB_NONE;
    xcb_atom_t m_proxy = XCB_NONE;
    xcb_atom_t m_actionList = XCB_NONE;

    std::mutex m_mutex;
    // The drag over one of the layer's windows, if any.
    std::shared_ptr<Incoming> m_incoming;
    std::uint64_t m_lastDrag = 0;
    // The fetching thread runs.
    bool m_fetching = false;
    // The program's own drag, while it runs.
    std::unique_ptr<Outgoing> m_outgoing;
};

} // namespace Win32Compat::Internal
