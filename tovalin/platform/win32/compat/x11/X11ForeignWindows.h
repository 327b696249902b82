#pragma once

// Other clients' top-level windows as windows of another process, their
// stacking and the active window as the window manager reports them, and
// activation asked of the window manager.

#include "tovalin/platform/win32/compat/ForeignWindowTable.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Win32Compat::Internal {

class X11Desktop;

class X11ForeignWindows {
public:
    explicit X11ForeignWindows(X11Desktop& desktop);
    ~X11ForeignWindows();
    X11ForeignWindows(const X11ForeignWindows&) = delete;
    X11ForeignWindows& operator=(const X11ForeignWindows&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's. A
    // change of the stacking only marks it to be read again.
    bool HandleEvent(const xcb_generic_event_t* event);
    // Called on the event thread for every event before any area handles it:
    // the time of the latest user input stands for "now" in activation requests.
    void NoteTime(const xcb_generic_event_t* event);
    // Whether the stacking waits to be read again (event thread).
    bool SettlePending() const { return m_rescanPending; }
    // Reads the stacking once however often it changed since the last call
    // (event thread): a flood of long client lists costs one read a frame.
    void Settle();

    // The layer window standing for another client's X window; null for any other.
    HWND WindowOf(xcb_window_t xWindow) const;
    // The time of the latest key or button the user gave, any thread; 0 (CurrentTime) before any.
    xcb_timestamp_t LastInputTime() const { return m_lastInputTime.load(std::memory_order_relaxed); }
    // The layer is about to activate a window: one of this process's (not
    // another client's) is noted with X11Windows::NoteActivation.
    void NoteActivation(HWND window);
    // Asks the window manager to activate a layer window: another client's,
    // or one of ours with an X window. False when it has no X window.
    bool Activate(HWND window);

private:
    struct Tracked {
        HWND window = nullptr;
        ForeignWindowTable::ForeignWindowState state;
    };

    bool IsOwn(xcb_window_t xWindow) const;
    // `sequence`: the event's full sequence number (xcb_generic_event_t).
    bool HandlePropertyNotify(const xcb_property_notify_event_t& event, std::uint32_t sequence);
    bool IsWatchedAtom(xcb_atom_t atom) const;

    void Rescan();
    std::vector<xcb_window_t> Stacking();
    std::optional<std::vector<xcb_window_t>> ClientListStacking();
    std::vector<xcb_window_t> MappedRootChildren();
    std::vector<std::optional<ForeignWindowTable::ForeignWindowState>> Observe(
        const std::vector<xcb_window_t>& windows);
    void Track(const std::vector<xcb_window_t>& windows);
    void Refresh(xcb_window_t xWindow);
    void Untrack(xcb_window_t xWindow);
    void Restack(const std::vector<xcb_window_t>& bottomFirst);
    // `sequence`: that of the change read, when a change prompted the read.
    void ReadActiveWindow(std::optional<std::uint32_t> sequence = std::nullopt);
    void ApplyActiveWindow();

    X11Desktop& m_desktop;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    uint32_t m_resourceBase = 0;
    uint32_t m_resourceMask = 0;

    struct Atoms {
        xcb_atom_t clientListStacking = XCB_NONE;
        xcb_atom_t activeWindow = XCB_NONE;
        xcb_atom_t netWmName = XCB_NONE;
        xcb_atom_t utf8String = XCB_NONE;
        xcb_atom_t netWmPid = XCB_NONE;
        xcb_atom_t netWmState = XCB_NONE;
        xcb_atom_t netWmStateHidden = XCB_NONE;
        xcb_atom_t netFrameExtents = XCB_NONE;
    } m_atoms;

    // Event thread only.
    std::unordered_map<xcb_window_t, Tracked> m_tracked;
    bool m_stackingFromWindowManager = false;
    bool m_activePending = false;
    bool m_rescanPending = false;

    // Read by Activate on the layer's threads.
    mutable std::mutex m_mutex;
    std::unordered_map<HWND, xcb_window_t> m_xWindows;
    std::atomic<xcb_window_t> m_active { XCB_NONE };
    // The window this process last activated, until the window manager next
    // names an active window: naming it is no input of the user's.
    std::atomic<xcb_window_t> m_requested { XCB_NONE };
    std::atomic<xcb_timestamp_t> m_lastTime { XCB_CURRENT_TIME };
    std::atomic<xcb_timestamp_t> m_lastInputTime { XCB_CURRENT_TIME };
};

} // namespace Win32Compat::Internal
