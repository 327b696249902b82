#pragma once

// RandR monitors, work areas and DPI as the layer's display configuration,
// kept current as the server's change.

#include "tovalin/platform/win32/compat/ConfigurationTesting.h"

#include <xcb/xcb.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Win32Compat::Internal {

class X11Desktop;

class X11Displays {
public:
    explicit X11Displays(X11Desktop& desktop);
    ~X11Displays();
    X11Displays(const X11Displays&) = delete;
    X11Displays& operator=(const X11Displays&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's. A
    // change only marks what to read again.
    bool HandleEvent(const xcb_generic_event_t* event);
    // Whether a change waits to be read (event thread).
    bool SettlePending() const { return m_stale != 0; }
    // Reads what changed since the last call, and when the displays differ
    // from the last ones, the layer takes them and announces the change from
    // the announcer thread (event thread).
    void Settle();

    // The monitors as last read, primary first, named "\\.\DISPLAY1"….
    std::vector<Testing::SimulatedDisplay> Current() const;
    // Whether no change waits for the layer or is being announced to its
    // windows (any thread).
    bool Announced() const;

private:
    // What another client changed, to be read again.
    enum Stale : unsigned { StaleMonitors = 1, StaleWorkArea = 2, StaleDpi = 4 };

    void AnnounceLoop();
    void ReadStale();
    std::vector<Testing::SimulatedDisplay> Compose() const;
    std::vector<Testing::SimulatedDisplay> ReadMonitors();
    std::vector<Testing::SimulatedDisplay> ReadRandrMonitors();
    std::vector<Testing::SimulatedDisplay> ReadRandrCrtcs();
    std::optional<RECT> ReadWorkArea();
    UINT ReadDpi();

    X11Desktop& m_desktop;
    xcb_connection_t* m_connection = nullptr;
    uint8_t m_randrFirstEvent = 0;
    bool m_randr = false;
    bool m_randrMonitors = false;
    xcb_atom_t m_resourceManager = XCB_ATOM_NONE;
    xcb_atom_t m_workArea = XCB_ATOM_NONE;
    xcb_atom_t m_currentDesktop = XCB_ATOM_NONE;

    // Event thread only: the parts as last read, and which to read again.
    unsigned m_stale = 0;
    std::vector<Testing::SimulatedDisplay> m_lastMonitors;
    std::optional<RECT> m_lastWorkArea;
    UINT m_lastDpi = 96;

    mutable std::mutex m_mutex;
    std::vector<Testing::SimulatedDisplay> m_displays;
    // The announcer sends the layer's messages so that the event thread never
    // waits for a window procedure; only the newest monitors wait for it, and
    // a frame passes between announcements, so that a flood of changes
    // leaves the windows' threads time for everything else.
    std::condition_variable m_announceWanted;
    std::optional<std::vector<Testing::SimulatedDisplay>> m_unannounced;
    // What the layer last took, whose DPIs a new reading is held against.
    std::vector<Testing::SimulatedDisplay> m_announced;
    bool m_stopping = false;
    bool m_announcing = false;
    std::thread m_announcer;
};

} // namespace Win32Compat::Internal
