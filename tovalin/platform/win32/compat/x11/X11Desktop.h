#pragma once

// The connection to the X server that stands in for the Windows desktop, and
// the areas that map the layer onto it. One connection serves every thread:
// xcb is thread-safe, and a checked request hands its error to its caller.
// A thread of its own waits for events and offers each to the areas in turn;
// what an area only needs to read again (a root property another client
// rewrites) it reads once the burst of events is over, at most once a frame.
// The desktop, once connected, lives to the end of the process.

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace Win32Compat::Internal {

class X11Windows;
class X11ForeignWindows;
class X11Presenter;
class X11ScreenCapture;
class X11Keyboard;
class X11HotKeys;
class X11Pointer;
class X11Displays;
class X11Tray;
class X11Launcher;
class X11InputMethod;
class X11Clipboard;
class X11Accessibility;
class X11DragDrop;

class X11Desktop {
public:
    // The connected desktop, connecting on the first call; null on the
    // virtual desktop (TOVALIN_COMPAT_DESKTOP=virtual, no DISPLAY, or a
    // server that cannot be reached).
    static X11Desktop* Instance();

    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    xcb_connection_t* Connection() const { return m_connection; }
    const xcb_screen_t& Screen() const { return *m_screen; }
    xcb_window_t Root() const { return m_screen->root; }
    int ScreenNumber() const { return m_screenNumber; }

    // An interned atom, asked of the server once per name.
    xcb_atom_t Atom(std::string_view name);
    // A window of this client that owns nothing visible, for selections and
    // client messages that need a window of their own.
    xcb_window_t UtilityWindow() const { return m_utilityWindow; }
    // Makes sure requests reach the server without waiting for a reply.
    void Flush() const;
    // Whether the event thread has seen the connection fail.
    bool Lost() const { return m_lost.load(std::memory_order_acquire); }

    X11Windows& Windows() const { return *m_windows; }
    X11ForeignWindows& ForeignWindows() const { return *m_foreignWindows; }
    X11Presenter& Presenter() const { return *m_presenter; }
    X11ScreenCapture& Capture() const { return *m_capture; }
    X11Keyboard& Keyboard() const { return *m_keyboard; }
    X11HotKeys& HotKeys() const { return *m_hotKeys; }
    X11Pointer& Pointer() const { return *m_pointer; }
    X11Displays& Displays() const { return *m_displays; }
    X11Tray& Tray() const { return *m_tray; }
    X11Launcher& Launcher() const { return *m_launcher; }
    X11InputMethod& InputMethod() const { return *m_inputMethod; }
    X11Clipboard& Clipboard() const { return *m_clipboard; }
    X11DragDrop& DragDrop() const { return *m_dragDrop; }

private:
    X11Desktop(xcb_connection_t* connection, int screenNumber, xcb_screen_t* screen);

    static X11Desktop* Connect();
    void StartAreas();
    void EventLoop();
    void Dispatch(const xcb_generic_event_t* event);
    // Offers an event to the areas in turn; true when one took it.
    bool Offer(const xcb_generic_event_t* event);
    // How long until the areas' pending reads are due: none when nothing
    // waits, zero when they are due now.
    std::optional<std::chrono::milliseconds> SettleDelay() const;
    void Settle();

    xcb_connection_t* m_connection = nullptr;
    int m_screenNumber = 0;
    xcb_screen_t* m_screen = nullptr;
    xcb_window_t m_utilityWindow = XCB_NONE;
    std::atomic<bool> m_lost { false };

    std::mutex m_atomMutex;
    std::unordered_map<std::string, xcb_atom_t> m_atoms;

    std::unique_ptr<X11Windows> m_windows;
    std::unique_ptr<X11ForeignWindows> m_foreignWindows;
    std::unique_ptr<X11Presenter> m_presenter;
    std::unique_ptr<X11ScreenCapture> m_capture;
    std::unique_ptr<X11Keyboard> m_keyboard;
    std::unique_ptr<X11HotKeys> m_hotKeys;
    std::unique_ptr<X11Pointer> m_pointer;
    std::unique_ptr<X11Displays> m_displays;
    std::unique_ptr<X11Tray> m_tray;
    std::unique_ptr<X11Launcher> m_launcher;
    std::unique_ptr<X11InputMethod> m_inputMethod;
    std::unique_ptr<X11Clipboard> m_clipboard;
    std::unique_ptr<X11Accessibility> m_accessibility;
    std::unique_ptr<X11DragDrop> m_dragDrop;

    std::thread m_eventThread;
    // Event thread only.
    std::chrono::steady_clock::time_point m_lastSettle;
};

} // namespace Win32Compat::Internal
