#pragma once

#include "tovalin/runtime/Dispatcher.h"

#include <chrono>
#include <functional>
#include <thread>

namespace Tovalin::Testing {

// Runs dispatcher passes until the condition holds; the timeout only guards
// against a hang, so it is generous.
inline bool PumpUntil(Dispatcher& dispatcher, const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        dispatcher.ProcessQueue();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Waits (without pumping) until the condition holds.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace Tovalin::Testing
