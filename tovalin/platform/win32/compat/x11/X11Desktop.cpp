#include "tovalin/platform/win32/compat/x11/X11Desktop.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/x11/X11Accessibility.h"
#include "tovalin/platform/win32/compat/x11/X11Clipboard.h"
#include "tovalin/platform/win32/compat/x11/X11DragDrop.h"
#include "tovalin/platform/win32/compat/x11/X11Displays.h"
#include "tovalin/platform/win32/compat/x11/X11ForeignWindows.h"
#include "tovalin/platform/win32/compat/x11/X11HotKeys.h"
#include "tovalin/platform/win32/compat/x11/X11InputMethod.h"
#include "tovalin/platform/win32/compat/x11/X11Keyboard.h"
#include "tovalin/platform/win32/compat/x11/X11Launcher.h"
#include "tovalin/platform/win32/compat/x11/X11Pointer.h"
#include "tovalin/platform/win32/compat/x11/X11Presenter.h"
#include "tovalin/platform/win32/compat/x11/X11ScreenCapture.h"
#include "tovalin/platform/win32/compat/x11/X11Tray.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"

#include <poll.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Win32Compat::Internal {

namespace {

// Reads that a burst of events asks for wait at least this long after the
// last ones: a frame, so a client rewriting a property as fast as it can
// costs one read a frame, whatever its rate.
constexpr std::chrono::milliseconds X11DesktopSettleInterval(16);

bool VirtualDesktopForced()
{
    const char* desktop = std::getenv("TOVALIN_COMPAT_DESKTOP");
    return desktop != nullptr && std::strcmp(desktop, "virtual") == 0;
}

xcb_screen_t* ScreenOf(xcb_connection_t* connection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
        if (index == screenNumber)
            return screens.data;
    }
    return nullptr;
}

} // namespace

X11Desktop* X11Desktop::Instance()
{
    // Never destroyed: windows, grabs and the event thread belong to the
    // process's whole life, and the server drops them when it ends.
    static X11Desktop* const desktop = Connect();
    return desktop;
}

X11Desktop* X11Desktop::Connect()
{
    const char* display = std::getenv("DISPLAY");
    if (VirtualDesktopForced() || display == nullptr || display[0] == '\0')
        return nullptr;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display, &screenNumber);
    xcb_screen_t* screen = nullptr;
    if (xcb_connection_has_error(connection) == 0)
        screen = ScreenOf(connection, screenNumber);
    if (screen == nullptr) {
        std::fprintf(stderr, "tovalin: cannot reach the X server at DISPLAY=%s; using the virtual desktop\n", display);
        xcb_disconnect(connection);
        return nullptr;
    }
    auto* desktop = new X11Desktop(connection, screenNumber, screen);
    desktop->StartAreas();
    return desktop;
}

X11Desktop::X11Desktop(xcb_connection_t* connection, int screenNumber, xcb_screen_t* screen)
    : m_connection(connection)
    , m_screenNumber(screenNumber)
    , m_screen(screen)
{
    m_utilityWindow = xcb_generate_id(m_connection);
    const uint32_t values[] = { 1 /* override-redirect */, XCB_EVENT_MASK_PROPERTY_CHANGE };
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_utilityWindow, Root(), -1, -1, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);

    // Root events several areas follow (work area, resources, active window,
    // other clients' windows); extension events each area selects itself.
    const uint32_t rootEvents[]
        = { XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
    xcb_change_window_attributes(m_connection, Root(), XCB_CW_EVENT_MASK, rootEvents);

    m_windows = std::make_unique<X11Windows>(*this);
    m_foreignWindows = std::make_unique<X11ForeignWindows>(*this);
    m_presenter = std::make_unique<X11Presenter>(*this);
    m_capture = std::make_unique<X11ScreenCapture>(*this);
    m_keyboard = std::make_unique<X11Keyboard>(*this);
    m_hotKeys = std::make_unique<X11HotKeys>(*this);
    m_pointer = std::make_unique<X11Pointer>(*this);
    m_displays = std::make_unique<X11Displays>(*this);
    m_tray = std::make_unique<X11Tray>(*this);
    m_launcher = std::make_unique<X11Launcher>(*this);
    m_inputMethod = std::make_unique<X11InputMethod>(*this);
    m_clipboard = std::make_unique<X11Clipboard>(*this);
    m_accessibility = std::make_unique<X11Accessibility>();
    m_dragDrop = std::make_unique<X11DragDrop>(*this);
}

void X11Desktop::StartAreas()
{
    // The areas start on the event thread, and the first caller waits for
    // them: what they read of the server (displays, keymap, tray manager) is
    // there before the layer asks for it.
    std::mutex startMutex;
    std::condition_variable startedCondition;
    bool started = false;
    m_eventThread = std::thread([&] {
        m_windows->Start();
        m_foreignWindows->Start();
        m_presenter->Start();
        m_capture->Start();
        m_keyboard->Start();
        m_hotKeys->Start();
        m_pointer->Start();
        m_displays->Start();
        m_tray->Start();
        m_launcher->Start();
        m_inputMethod->Start();
        m_clipboard->Start();
        m_accessibility->Start();
        m_dragDrop->Start();
        Flush();
        {
            // Notified under the lock: the waiter's stack holds the condition
            // and goes as soon as it sees `started`.
            std::lock_guard lock(startMutex);
            started = true;
            startedCondition.notify_all();
        }
        EventLoop();
    });
    m_eventThread.detach();
    std::unique_lock lock(startMutex);
    startedCondition.wait(lock, [&] { return started; });
}

xcb_atom_t X11Desktop::Atom(std::string_view name)
{
    std::string key(name);
    {
        std::lock_guard lock(m_atomMutex);
        if (auto found = m_atoms.find(key); found != m_atoms.end())
            return found->second;
    }
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(key.size()), key.data()), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    if (atom != XCB_ATOM_NONE) {
        std::lock_guard lock(m_atomMutex);
        m_atoms.emplace(std::move(key), atom);
    }
    return atom;
}

void X11Desktop::Flush() const
{
    xcb_flush(m_connection);
}

void X11Desktop::EventLoop()
{
    for (;;) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (event == nullptr) {
            if (xcb_connection_has_error(m_connection) != 0)
                break;
            m_inputMethod->RetryIfDue();
            m_presenter->DiscardIfDue();
            std::optional<std::chrono::milliseconds> delay = SettleDelay();
            // An input method connection to start over wakes the loop too,
            // a frame at most apart (see below), and so do shared pages due back.
            const auto wakeWithin = [&delay](std::optional<std::chrono::milliseconds> due) {
                if (due && (!delay || *due < *delay))
                    delay = std::max(std::min(*due, X11DesktopSettleInterval), std::chrono::milliseconds(1));
            };
            wakeWithin(m_inputMethod->RetryDelay());
            wakeWithin(m_presenter->DiscardDelay());
            if (!delay) {
                event = xcb_wait_for_event(m_connection);
                if (event == nullptr)
                    break;
            } else if (delay->count() == 0) {
                Settle();
                continue;
            } else {
                // Another thread waiting for a reply may queue our events
                // without the socket waking us: the wait is never longer
                // than the frame the pending reads are due in.
                pollfd socket { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
                poll(&socket, 1, static_cast<int>(delay->count()));
                continue;
            }
        }
        Dispatch(event);
        std::free(event);
        // A burst that never lets up is still read once a frame.
        if (const auto delay = SettleDelay(); delay && delay->count() == 0)
            Settle();
    }
    m_lost.store(true, std::memory_order_release);
    std::fprintf(stderr, "tovalin: the connection to the X server was lost\n");
}

std::optional<std::chrono::milliseconds> X11Desktop::SettleDelay() const
{
    if (!m_displays->SettlePending() && !m_foreignWindows->SettlePending())
        return std::nullopt;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - m_lastSettle);
    return std::max(X11DesktopSettleInterval - elapsed, std::chrono::milliseconds(0));
}

void X11Desktop::Settle()
{
    m_displays->Settle();
    m_foreignWindows->Settle();
    // Counted from the end: however long the reads took, a frame of events
    // (a hot key among them) passes before the next.
    m_lastSettle = std::chrono::steady_clock::now();
}

void X11Desktop::Dispatch(const xcb_generic_event_t* event)
{
    Offer(event);
    // A focus change has reached the layer's windows by now: the input
    // method server follows the window that types.
    m_inputMethod->AfterEvent();
}

bool X11Desktop::Offer(const xcb_generic_event_t* event)
{
    // Every input's time counts, a hot key's too: activation requests made
    // for it must not look older than the user's last click elsewhere.
    m_foreignWindows->NoteTime(event);
    // Hot keys see key presses before ordinary keyboard input: a grabbed
    // combination goes no further. The clipboard claims only its own
    // selection events and the property changes of its transfers, which no
    // other area follows. The input method server sees a text window's other
    // keys before the keyboard does.
    return m_hotKeys->HandleEvent(event) || m_clipboard->HandleEvent(event) || m_dragDrop->HandleEvent(event)
        || m_inputMethod->HandleEvent(event) || m_windows->HandleEvent(event)
        || m_foreignWindows->HandleEvent(event) || m_presenter->HandleEvent(event)
        || m_capture->HandleEvent(event) || m_keyboard->HandleEvent(event) || m_pointer->HandleEvent(event)
        || m_displays->HandleEvent(event) || m_tray->HandleEvent(event) || m_launcher->HandleEvent(event);
}

bool DesktopBridge::Connected()
{
    return X11Desktop::Instance() != nullptr;
}

} // namespace Win32Compat::Internal
