#pragma once

#include <functional>

struct MSG;

namespace Tovalin::Platform::Win32 {

struct Win32EventLoopWakeState;

// One run of the UI thread's message loop. It blocks in GetMessageW, or in
// MsgWaitForMultipleObjectsEx while the wake state has a wake handle, with no
// time-out of its own. Each round calls the pump (idle work) and asks
// keepRunning, then dispatches up to 128 messages, asking keepRunning before
// each, so that bursts of input cannot starve posted work. An exception
// stored by a window procedure leaves the loop right after the message that
// raised it.
class Win32EventLoop {
public:
    Win32EventLoop(Win32EventLoopWakeState& wakeState, std::function<bool()> keepRunning, std::function<void()> pump);

    Win32EventLoop(const Win32EventLoop&) = delete;
    Win32EventLoop& operator=(const Win32EventLoop&) = delete;

    // Runs until keepRunning answers false or WM_QUIT arrives; returns 0.
    int Run();

private:
    enum class NextMessage { Dispatch, Retry, Quit };

    void RunRounds();
    // False when WM_QUIT ended the burst.
    bool DispatchBurst();
    bool ShouldStop() const;
    void RunPump() const;
    NextMessage TakeNextMessage(MSG& message);
    NextMessage WaitForMessageOrWakeHandle(MSG& message);
    void RunActivationHandler() const;
    static void DispatchOne(const MSG& message);

    Win32EventLoopWakeState& m_wakeState;
    const std::function<bool()> m_keepRunning;
    const std::function<void()> m_pump;
};

} // namespace Tovalin::Platform::Win32
