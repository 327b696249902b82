/*
 * Gives event loop tests a message-only window that reports probe messages to a callback, and a
 * timer thread that ends a stuck loop. A posted probe message waits in the creating thread's queue
 * until a loop dispatches it or TakeQueued removes it; dispatch goes through the static procedure
 * to the object whose pointer the window carries. The watchdog shares two flags with its thread
 * under one mutex and joins that thread on destruction.
 */
#include "tests/win32/Win32EventLoopTestSupport.h"

#include "tovalin/win32/Win32PendingException.h"

#include <stdexcept>

namespace Tovalin::Testing {
namespace {

ATOM RegisterEventLoopProbeClass(WNDPROC procedure)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = u"Tovalin.Tests.EventLoopProbe";
    return RegisterClassW(&windowClass);
}

} // namespace

EventLoopProbeWindow::EventLoopProbeWindow(std::function<void(UINT message)> onMessage)
    : m_onMessage(std::move(onMessage))
{
    // The static local registers the class on first use only; later probes reuse its atom.
    static const ATOM windowClass = RegisterEventLoopProbeClass(&EventLoopProbeWindow::Procedure);
    m_window = CreateWindowExW(0, MAKEINTATOM(windowClass), u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
        GetModuleHandleW(nullptr), this);
    if (m_window == nullptr)
        throw std::runtime_error("The event loop probe window could not be created.");
}

EventLoopProbeWindow::~EventLoopProbeWindow()
{
    DestroyWindow(m_window);
}

void EventLoopProbeWindow::Post(UINT message) const
{
    PostMessageW(m_window, message, 0, 0);
}

std::vector<UINT> EventLoopProbeWindow::TakeQueued() const
{
    std::vector<UINT> queued;
    MSG message {};
    while (PeekMessageW(&message, m_window, FirstProbeMessage, 0xBFFF, PM_REMOVE))
        queued.push_back(message.message);
    return queued;
}

LRESULT EventLoopProbeWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Messages that arrive before WM_NCCREATE find a null pointer and take the default path
        // below.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
        return TRUE;
    }
    auto* probe = reinterpret_cast<EventLoopProbeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (probe == nullptr || message < FirstProbeMessage)
        return DefWindowProcW(window, message, wParam, lParam);
    try {
        probe->m_onMessage(message);
    } catch (...) {
        Platform::Win32::StorePendingException(std::current_exception());
    }
    return 0;
}

EventLoopWatchdog::EventLoopWatchdog(std::chrono::milliseconds timeout)
{
    // Read outside the lambda, where it would name the timer thread instead; the watchdog must
    // therefore be built on the loop's thread.
    const DWORD loopThread = GetCurrentThreadId();
    m_thread = std::thread([this, timeout, loopThread] {
        std::unique_lock lock(m_mutex);
        if (m_finished.wait_for(lock, timeout, [this] { return m_done; }))
            return;
        m_fired = true;
        PostThreadMessageW(loopThread, WM_QUIT, 0, 0);
    });
}

EventLoopWatchdog::~EventLoopWatchdog()
{
    {
        // Setting the flag under the mutex keeps the timer thread from missing it between its
        // check and its sleep.
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_finished.notify_one();
    m_thread.join();
}

bool EventLoopWatchdog::Fired() const
{
    const std::lock_guard lock(m_mutex);
    return m_fired;
}

} // namespace Tovalin::Testing
