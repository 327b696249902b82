/*
 * Listens through a hidden window for the end of the session and for locking and unlocking, and
 * passes them on as signals. The constructor registers the class, creates the window, stores the
 * state's address in it and then asks for session notifications; the window procedure finds the
 * signals through that address. Exceptions caught on the way go to StorePendingException, so that
 * they do not unwind into Windows.
 */
#include "tovalin/win32/Win32SessionManager.h"

#include "tovalin/win32/Win32Error.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/Signal.h"

#include <atomic>
#include <exception>
#include <stdexcept>
#include <string>

namespace Tovalin::Platform::Win32 {

// The window keeps a raw pointer to this state, so it lives on the heap at a fixed address and
// must outlast the window.
struct Win32SessionManager::WindowState {
    HWND window = nullptr;
    // False when Windows refused the session notifications; there is then nothing to unregister,
    // and GetAvailability returns 3.
    bool registered = false;
    Signal<SessionEndingEventArgs&> sessionEnding;
    Signal<> sessionLocked;
    Signal<> sessionUnlocked;
};

namespace {

constexpr const WCHAR* SessionManagerClassName = u"Tovalin.Win32.SessionManager";
constexpr const WCHAR* SessionManagerWindowTitle = u"Tovalin Session Manager";

// Nonzero once the class is registered; later managers in the process then reuse the class.
std::atomic<ATOM> g_sessionManagerClassAtom { 0 };

// A throwing handler must neither keep the later ones from running nor
// decide Windows' answer (a failure would otherwise block log-off): its
// exception goes to the event loop instead.
Subscription ConnectGuardedSessionEndingHandler(
    Signal<SessionEndingEventArgs&>& signal, std::function<void(SessionEndingEventArgs&)> handler)
{
    // An empty handler is not connected, as calling it would throw on each signal.
    if (!handler)
        return {};
    return signal.Connect([handler = std::move(handler)](SessionEndingEventArgs& args) {
        try {
            handler(args);
        } catch (...) {
            StorePendingException(std::current_exception());
        }
    });
}

LRESULT AnswerQueryEndSession(Win32SessionManager::WindowState& state, LPARAM lParam)
{
    SessionEndingEventArgs args;
    // lParam is a set of bits, so log-off is tested with a mask: 1 stands for log-off, 2 for
    // anything else.
    args.Reason = (lParam & ENDSESSION_LOGOFF) != 0 ? 1 : 2;
    args.CanCancel = true;
    args.Cancel = false;
    try {
        // The handlers share one args object, so a later one sees, and can change, the Cancel an
        // earlier one set. Its final value decides: FALSE to Windows objects to the end of the
        // session.
        state.sessionEnding.Emit(args);
    } catch (...) {
        StorePendingException(std::current_exception());
    }
    return args.Cancel ? FALSE : TRUE;
}

LRESULT SessionManagerWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    // Messages sent while CreateWindowExW is still running arrive before the pointer is stored and
    // take the default path.
    auto* state = reinterpret_cast<Win32SessionManager::WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state == nullptr)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_QUERYENDSESSION:
        return AnswerQueryEndSession(*state, lParam);
    case WM_WTSSESSION_CHANGE:
        // The procedure is noexcept, so an exception leaving it would end the process.
        try {
            if (wParam == WTS_SESSION_LOCK)
                state->sessionLocked.Emit();
            else if (wParam == WTS_SESSION_UNLOCK)
                state->sessionUnlocked.Emit();
        } catch (...) {
            StorePendingException(std::current_exception());
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void RegisterSessionManagerClass()
{
    // Registering the same class name twice fails, so a second manager must stop here.
    if (g_sessionManagerClassAtom.load() != 0)
        return;
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.lpfnWndProc = &SessionManagerWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = SessionManagerClassName;
    const ATOM atom = RegisterClassExW(&windowClass);
    if (atom == 0) {
        throw Win32Error("Failed to register Tovalin session manager window class.");
    }
    g_sessionManagerClassAtom.store(atom);
}

} // namespace

Win32SessionManager::Win32SessionManager()
    : m_state(std::make_unique<WindowState>())
{
    RegisterSessionManagerClass();
    // A hidden top-level window, not a message-only one: Windows asks only
    // top-level windows whether the session may end.
    m_state->window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, SessionManagerClassName,
        SessionManagerWindowTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (m_state->window == nullptr)
        throw std::runtime_error("Failed to create Tovalin session manager message window.");
    // Stored before the registration below, so the state can be found when the first notification
    // arrives. A refused registration does not throw; it only lowers the reported availability.
    SetWindowLongPtrW(m_state->window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(m_state.get()));
    m_state->registered = WTSRegisterSessionNotification(m_state->window, NOTIFY_FOR_THIS_SESSION) != FALSE;
}

Win32SessionManager::~Win32SessionManager()
{
    // Unregistering needs the window to exist still. DestroyWindow then sends its last messages to
    // the procedure, which reads the state, so the window goes before the signals are emptied and
    // the state is freed.
    if (m_state->registered)
        WTSUnRegisterSessionNotification(m_state->window);
    DestroyWindow(m_state->window);
    m_state->sessionEnding.DisconnectAll();
    m_state->sessionLocked.DisconnectAll();
    m_state->sessionUnlocked.DisconnectAll();
}

std::int32_t Win32SessionManager::GetAvailability()
{
    return m_state->window != nullptr && m_state->registered ? 0 : 3;
}

Subscription Win32SessionManager::ConnectSessionEnding(std::function<void(SessionEndingEventArgs&)> handler)
{
    return ConnectGuardedSessionEndingHandler(m_state->sessionEnding, std::move(handler));
}

Subscription Win32SessionManager::ConnectSessionLocked(std::function<void()> handler)
{
    return m_state->sessionLocked.Connect(std::move(handler));
}

Subscription Win32SessionManager::ConnectSessionUnlocked(std::function<void()> handler)
{
    return m_state->sessionUnlocked.Connect(std::move(handler));
}

} // namespace Tovalin::Platform::Win32
