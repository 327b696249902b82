#pragma once

#include "app/shell/InkApplication.h"

#include <chrono>
#include <thread>

namespace Scrivlet::Testing {

// Runs the UI thread's queue until the background settings save has completed
// there; false when it did not within five seconds.
inline bool WaitForSettingsSave(InkApplication& application)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (application.IsSettingsSavePending()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        application.Dispatcher().ProcessQueue();
    }
    return true;
}

} // namespace Scrivlet::Testing
