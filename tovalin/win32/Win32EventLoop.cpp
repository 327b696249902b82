#include "tovalin/win32/Win32EventLoop.h"

#include "tovalin/win32/Win32EventLoopWakeState.h"
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/win32/Win32PumpFrame.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <stdexcept>

namespace Tovalin::Platform::Win32 {
namespace {

// Messages dispatched per round before idle work and keepRunning get a turn.
constexpr int MessagesPerRound = 128;
constexpr DWORD EventLoopWakeMask = QS_ALLINPUT | QS_TOUCH | QS_POINTER;

// Counts this loop among the running ones for as long as it runs, also when
// an exception leaves it.
class RunningLoopScope {
public:
    explicit RunningLoopScope(Win32EventLoopWakeState& wakeState)
        : m_wakeState(wakeState)
    {
        m_wakeState.ownerThread.store(GetCurrentThreadId());
        m_wakeState.loopDepth.fetch_add(1);
    }

    ~RunningLoopScope()
    {
        if (m_wakeState.loopDepth.fetch_sub(1) > 1)
            return;
        m_wakeState.loopDepth.store(0);
        m_wakeState.ownerThread.store(0);
    }

    RunningLoopScope(const RunningLoopScope&) = delete;
    RunningLoopScope& operator=(const RunningLoopScope&) = delete;

private:
    Win32EventLoopWakeState& m_wakeState;
};

} // namespace

Win32EventLoop::Win32EventLoop(
    Win32EventLoopWakeState& wakeState, std::function<bool()> keepRunning, std::function<void()> pump)
    : m_wakeState(wakeState)
    , m_keepRunning(std::move(keepRunning))
    , m_pump(std::move(pump))
{
}

int Win32EventLoop::Run()
{
    const Win32PumpFrame frame(m_pump);
    // Makes sure the thread has a message queue before anyone is told to post to it.
    MSG message {};
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    const RunningLoopScope running(m_wakeState);

    RunRounds();

    // Work queued by the last messages still runs before the loop returns.
    RunPump();
    RethrowPendingException();
    return 0;
}

void Win32EventLoop::RunRounds()
{
    for (;;) {
        if (ShouldStop())
            return;
        RunPump();
        RethrowPendingException();
        if (ShouldStop())
            return;

        MSG message {};
        const NextMessage next = TakeNextMessage(message);
        if (next == NextMessage::Quit)
            return;
        if (next == NextMessage::Retry)
            continue;
        DispatchOne(message);
        if (!DispatchBurst())
            return;
    }
}

bool Win32EventLoop::DispatchBurst()
{
    for (int dispatched = 1; dispatched < MessagesPerRound; ++dispatched) {
        if (ShouldStop())
            return true;
        MSG message {};
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            return true;
        if (message.message == WM_QUIT)
            return false;
        DispatchOne(message);
    }
    return true;
}

bool Win32EventLoop::ShouldStop() const
{
    return m_keepRunning && !m_keepRunning();
}

void Win32EventLoop::RunPump() const
{
    if (m_pump)
        m_pump();
}

Win32EventLoop::NextMessage Win32EventLoop::TakeNextMessage(MSG& message)
{
    if (m_wakeState.wakeHandle != nullptr)
        return WaitForMessageOrWakeHandle(message);
    // 0 is WM_QUIT and -1 a failure; either way there is nothing more to run.
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    return result == 0 || result == -1 ? NextMessage::Quit : NextMessage::Dispatch;
}

Win32EventLoop::NextMessage Win32EventLoop::WaitForMessageOrWakeHandle(MSG& message)
{
    const HANDLE wakeHandle = m_wakeState.wakeHandle;
    const DWORD result = MsgWaitForMultipleObjectsEx(1, &wakeHandle, INFINITE, EventLoopWakeMask, MWMO_INPUTAVAILABLE);
    if (result == WAIT_OBJECT_0) {
        RunActivationHandler();
        RethrowPendingException();
        return NextMessage::Retry;
    }
    if (result == WAIT_FAILED)
        throw std::runtime_error("The Win32 application event loop wait failed.");
    if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        return NextMessage::Retry;
    return message.message == WM_QUIT ? NextMessage::Quit : NextMessage::Dispatch;
}

void Win32EventLoop::RunActivationHandler() const
{
    // A copy, so that the handler may replace or remove itself while it runs.
    const std::function<void()> handler = m_wakeState.activationHandler;
    if (handler)
        handler();
}

void Win32EventLoop::DispatchOne(const MSG& message)
{
    TranslateMessage(&message);
    DispatchMessageW(&message);
    // An exception a window procedure parked continues here, right after
    // the message that raised it.
    RethrowPendingException();
}

} // namespace Tovalin::Platform::Win32
