#pragma once

// Notification icons docked by the system tray protocol and XEmbed, or
// offered as StatusNotifierItems while a watcher runs on the session bus
// (an icon stays with the way it was first shown). The tray
// manager is followed as it comes and goes: a new one makes the shell start
// its notification area afresh, so programs add their icons again
// ("TaskbarCreated"); icons a former tray held and not added again stay off
// the new tray, and icons no tray has held yet are docked in it.

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/x11/X11StatusNotifierItems.h"
#include "tovalin/platform/win32/compat/x11/X11XEmbedIcon.h"

#include <xcb/xcb.h>

#include <memory>
#include <mutex>
#include <vector>

namespace Win32Compat::Internal {

class X11Desktop;

class X11Tray {
public:
    explicit X11Tray(X11Desktop& desktop);
    ~X11Tray();
    X11Tray(const X11Tray&) = delete;
    X11Tray& operator=(const X11Tray&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's.
    bool HandleEvent(const xcb_generic_event_t* event);

    // The shell's icon (window, id) was added, changed or dropped: docks,
    // updates or removes its window to match. Called with no lock held.
    void IconChanged(HWND window, UINT id);

    // The tray manager followed now; none without one.
    xcb_window_t Manager() const;
    X11StatusNotifierItems& StatusNotifierItems() { return m_statusNotifierItems; }

private:
    struct TrayIcon {
        HWND window = nullptr;
        UINT id = 0;
        HICON icon = nullptr;
        // None for an icon offered as a StatusNotifierItem.
        std::unique_ptr<X11XEmbedIcon> embed;
        // The tray manager the window was last asked to dock in.
        xcb_window_t askedManager = XCB_NONE;
    };

    struct TrayPress {
        xcb_window_t window = XCB_NONE;
        xcb_timestamp_t time = 0;
        int x = 0;
        int y = 0;
    };

    xcb_window_t FollowManager();
    X11TrayVisual ManagerVisual(xcb_window_t manager);
    void ManagerAppeared(xcb_window_t manager);
    void ManagerLost();
    void ReleaseVisualLocked();
    void DockLocked(TrayIcon& icon);
    bool HandleButton(const xcb_button_press_event_t& event, bool press);
    TrayIcon* FindLocked(xcb_window_t window);
    TrayIcon* FindLocked(HWND window, UINT id);

    X11Desktop& m_desktop;
    X11StatusNotifierItems m_statusNotifierItems;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_atom_t m_managerAtom = XCB_ATOM_NONE;

    // Serialises IconChanged, which reads the shell and the icon's pixels
    // with m_mutex released; the event thread never takes it.
    std::mutex m_updateMutex;
    mutable std::mutex m_mutex;
    xcb_window_t m_manager = XCB_NONE;
    X11TrayVisual m_visual;
    std::vector<TrayIcon> m_icons;
    TrayPress m_lastLeftPress;
};

} // namespace Win32Compat::Internal
