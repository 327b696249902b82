#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace Tovalin::Testing {

// Runs `work` on the calling thread; it must not block on the FIFO at
// `fifo`. Tells whether it returned in time. When it did not, a watchdog
// opens both ends of the FIFO without blocking, so that a stuck open or read
// comes back and the suite goes on after the failure instead of hanging.
inline bool ReturnsWithoutWaitingOnFifo(const std::filesystem::path& fifo, const std::function<void()>& work)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool released = false;
    int reader = -1;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, std::chrono::seconds(20), [&] { return done; }))
            return;
        released = true;
        // The reader's end stays open until the work is over, so a write
        // after a stuck open lands in the pipe's buffer.
        reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    });
    const auto stopWatchdog = [&] {
        {
            const std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_one();
        watchdog.join();
        if (reader >= 0)
            ::close(reader);
    };
    try {
        work();
    } catch (...) {
        stopWatchdog();
        throw;
    }
    stopWatchdog();
    return !released;
}

} // namespace Tovalin::Testing
