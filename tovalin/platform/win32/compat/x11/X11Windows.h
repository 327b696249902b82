#pragma once

// Top-level windows of the layer as X windows: hints, owner, type, click-through, and the window manager's configure,
// map, focus and close events turned into the layer's messages.
//
// A window gets its X window when first shown and keeps it (unmapped while hidden) until it is destroyed; message-only
// windows, children and windows never shown stay in process. The X window covers the client area only: nothing
// draws the non-client frame of the window rectangle (the layer draws none, and the framework's own frames lie inside
// the client area), so frame margins would show as empty bands. The window manager is asked for no decorations; the
// layer's window rectangle stays as Windows gives it, around the X window by its frame margins.
//
// Every X window selects the key, button, motion, crossing, exposure, structure, focus and property events, so the
// keyboard and pointer areas find their events on it without changing its event mask.
//
// A layered window takes the pointer over its whole rectangle, as Windows hit-tests one that is not click-through
// (WS_EX_LAYERED with WS_EX_TRANSPARENT), whatever its pixels. X clips a window's input to its bounding shape, and
// while no compositing manager shows alpha a layered window is shaped to its visible pixels: then it gets an
// InputOnly window of its own over its whole area, kept directly above it (or above the window manager's frame
// holding it), whose pointer events are the window's (and its keys, where the focus follows the pointer), mapped
// only while the window shows and is not click-through. Otherwise the window's own input shape applies: empty when
// click-through, else the whole window.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Win32Compat::Internal {

class X11Desktop;

class X11Windows {
public:
    explicit X11Windows(X11Desktop& desktop);
    ~X11Windows();
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's.
    bool HandleEvent(const xcb_generic_event_t* event);

    // A layer window's X window, while it has one (from its first showing
    // until it is destroyed). A window that gains or loses WS_EX_LAYERED gets
    // a new X window of the other depth: look the record up for each use.
    struct Record {
        HWND window = nullptr;
        xcb_window_t xWindow = XCB_NONE;
        xcb_visualid_t visual = 0;
        // 24, or 32 for a window with per-pixel alpha (WS_EX_LAYERED).
        std::uint8_t depth = 24;
        bool layered = false;
        // A layered window's InputOnly window, once it first needed one.
        xcb_window_t inputWindow = XCB_NONE;
        // The client area in window coordinates: the part of the window's
        // pixels the X window shows, its top-left at the X window's origin.
        RECT shown {};
    };
    std::optional<Record> Find(HWND window) const;
    // The layer window behind one of this client's X windows (its input
    // window included); null for any other.
    HWND WindowOf(xcb_window_t xWindow) const;

    // Makes the window's X window match the layer's window (DesktopBridge::WindowChanged).
    void Changed(HWND window);

    // The layer is about to make one of this client's windows the foreground
    // (SetForegroundWindow), shown or not yet: focus changes the server made
    // before, which the event thread may read only after the layer's
    // foreground has moved, no longer take it back.
    void NoteActivation();
    // The layer made the window the foreground window (SetForegroundWindow).
    // No window manager focuses an override-redirect window, and without a
    // window manager (`managed` false) nobody focuses any: this client gives
    // such a window the X input focus itself, at once or as soon as it is
    // mapped, and remembers where the focus was. True when the window is
    // this client's to focus; false for a window the window manager activates.
    bool TakeFocus(HWND window, bool managed);
    // The layer activated a window this client does not focus itself
    // (another client's, or a managed one of its own): a focus this client
    // took goes back where it was before.
    void ReturnFocus();
    // Whether a window manager runs: the root names a check window that names
    // itself (EWMH _NET_SUPPORTING_WM_CHECK). Two round trips.
    bool WindowManagerRunning();

    // Whether the program activated a window (TakeFocus) after the server
    // made the event of this full sequence number.
    bool ActivatedSince(std::uint32_t sequence) const;

    // The window the X focus came to whose thread has not yet made it the
    // foreground window; null when none. Event thread: keys that follow the
    // focus are that window's (X11Keyboard).
    HWND Activating() const;

    // A compositing manager came or went (X11Presenter, on the event thread):
    // input windows are mapped exactly while layered windows are shaped.
    void FollowCompositor();

    // What a window's styles and class ask of the window manager. Menus, tool
    // tips, caption-less popups outside the taskbar and the windows such a
    // window owns are override-redirect: the window manager neither frames
    // nor places them. One is raised as it maps when it has an owner.
    struct Hints {
        bool overrideRedirect = false;
        // _NET_WM_WINDOW_TYPE_<type>
        const char* type = "NORMAL";
        bool above = false;
        bool skipTaskbar = false;
        bool maximized = false;
        bool takesFocus = true;
        bool clickThrough = false;
    };
    // What a window's owner means for its hints.
    struct OwnerHints {
        bool owned = false;
        // An owner up the chain is topmost: on Windows so is the window then.
        bool topmost = false;
        // The owner's X window is override-redirect.
        bool unmanaged = false;
    };
    static Hints HintsFor(DWORD style, DWORD exStyle, const OwnerHints& owner, std::u16string_view className);

    // What the bridge reads of a layer window (X11Windows.cpp).
    struct Snapshot;

private:
    struct Tracked {
        Record record;
        xcb_colormap_t colormap = XCB_NONE;
        xcb_window_t parent = XCB_NONE;
        // The root's child holding the window when a window manager framed
        // it; none while the window is the root's child itself.
        xcb_window_t frame = XCB_NONE;
        bool inputMapped = false;
        // Shown by the layer (normal or iconic), and whether it is iconic.
        bool mapped = false;
        bool iconic = false;
        // The X map state once this client's requests are carried out, and
        // how many Map/UnmapNotify of its own requests are still to come.
        bool xMapped = false;
        int pendingMaps = 0;
        int pendingUnmaps = 0;
        bool overrideRedirect = false;
        // It held the X focus when it was hidden: shown again, it takes it back at once.
        bool refocusOnMap = false;
        bool clickThrough = false;
        BYTE opacity = 255;
        bool hintsWritten = false;
        // The hints as last written or asked for.
        Hints states;
        DWORD style = 0;
        DWORD exStyle = 0;
        HWND owner = nullptr;
        xcb_window_t ownerX = XCB_NONE;
        std::u16string title;
        bool titleWritten = false;
        bool fixedSize = false;
        std::uint32_t hintedWidth = 0;
        std::uint32_t hintedHeight = 0;
        HICON bigIcon = nullptr;
        HICON smallIcon = nullptr;
        bool iconsWritten = false;
        // The rectangle X has (the client area on the screen), as far as this
        // client knows, and the ones asked for whose ConfigureNotify has not
        // come back yet.
        RECT xRect {};
        // How far the window rectangle reaches beyond the client area on each
        // side, to place the window where the window manager put the X window.
        RECT margins {};
        std::deque<RECT> pendingRects;
    };

    OwnerHints OwnerHintsLocked(const Snapshot& snapshot) const;
    void CreateLocked(HWND window, Tracked& tracked, const Snapshot& snapshot);
    void DestroyLocked(HWND window);
    void WriteHintsLocked(Tracked& tracked, const Snapshot& snapshot, const Hints& hints);
    void WriteTitleLocked(Tracked& tracked, const Snapshot& snapshot);
    void WriteIconsLocked(Tracked& tracked, const Snapshot& snapshot, const std::vector<std::uint32_t>& data);
    void ShowLocked(Tracked& tracked, bool visible, bool minimized, bool activated);
    void MapLocked(Tracked& tracked);
    void UnmapLocked(Tracked& tracked);
    void PlaceLocked(Tracked& tracked, const RECT& rect);
    void WriteOpacityLocked(Tracked& tracked, BYTE opacity);
    void SetClickThroughLocked(Tracked& tracked, bool clickThrough);
    void WriteSizeHintsLocked(Tracked& tracked, const Snapshot& snapshot);
    void SetStateLocked(Tracked& tracked, const char* state, bool on);
    void UpdateInputWindowLocked(Tracked& tracked);
    bool OursToFocusLocked(const Tracked& tracked) const;
    void FocusLocked(xcb_window_t xWindow);
    void ReturnFocusLocked();
    bool HoldsFocusLocked(xcb_window_t focus) const;
    // The server's input focus now (a round trip); none when it gave no answer.
    std::optional<xcb_get_input_focus_reply_t> InputFocusLocked() const;
    void PlaceInputWindowLocked(const Tracked& tracked);
    void StackInputWindowLocked(const Tracked& tracked);
    void RaiseLocked(const Tracked& tracked);
    HWND ShownWindowOf(xcb_window_t xWindow) const;
    void OnReparent(const xcb_reparent_notify_event_t& event);
    void OnRootRestack(xcb_window_t window, xcb_window_t below);
    void Forget(HWND window);
    static void OnWindowDestroyed(HWND window, DWORD threadId);

    void OnConfigure(const xcb_configure_notify_event_t& event);
    void OnMapChange(xcb_window_t xWindow, bool mapped);
    // `sequence`: the event's full sequence number (xcb_generic_event_t).
    void OnFocus(const xcb_focus_in_event_t& event, bool in, std::uint32_t sequence);
    void OnClientMessage(const xcb_client_message_event_t& event);

    // Set on the event thread when the focus comes to a window, cleared by
    // the activation on the window's thread (or when the focus leaves it
    // first, which drops that activation); shared with the queued
    // activation, which may outlive this.
    struct PendingActivation {
        std::mutex mutex;
        HWND window = nullptr;
        std::uint64_t serial = 0;
        // The sequence number of a request sent as the program last
        // activated a window: focus events the server made before it saw
        // that request are older than the activation.
        std::optional<std::uint32_t> activatedAt;
        bool Older(std::uint32_t sequence) const;
    };
    // True when the window's activation was still to come.
    bool EndActivation(HWND window);
    // The program activated a window: the X focus changes made until now
    // are past, and an activation still to come for one of them is dropped.
    void NoteProgramActivationLocked();

    X11Desktop& m_desktop;
    std::shared_ptr<PendingActivation> m_activation = std::make_shared<PendingActivation>();
    bool m_shape = false;
    xcb_visualid_t m_argbVisual = 0;

    // Held by Changed from reading the layer's window to applying it, so
    // that of two threads the one that read the older state cannot apply it
    // last. Taken before the layer's locks, GDI's and m_mutex.
    std::mutex m_changeMutex;
    mutable std::mutex m_mutex;
    std::unordered_map<HWND, Tracked> m_windows;
    std::unordered_map<xcb_window_t, HWND> m_byXWindow;
    std::unordered_map<xcb_window_t, HWND> m_byInputWindow;
    // A window made the foreground window before it was mapped: focused
    // once mapped, if still in front and this client's to focus then.
    HWND m_focusWanted = nullptr;
    // Whether a window manager ran at the last activation.
    bool m_managed = true;
    // Where the X focus was (window, or PointerRoot or None) before this
    // client gave it to a window of its own.
    std::optional<xcb_window_t> m_focusBefore;
    std::uint8_t m_focusBeforeRevert = XCB_INPUT_FOCUS_POINTER_ROOT;
};

} // namespace Win32Compat::Internal
