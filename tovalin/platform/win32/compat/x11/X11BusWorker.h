#pragma once

// The chores every bus worker thread shares: each serves its connection in a
// poll loop that an event descriptor wakes when there is work or an end.

#include <systemd/sd-bus.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <thread>

namespace Win32Compat::Internal {

// Wakes a worker out of its poll.
inline void X11BusWorkerWake(int wakeFd)
{
    if (wakeFd < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeFd, &one, sizeof(one));
}

// Ends a worker: tells it to stop, wakes it, waits for it and closes its
// event descriptor.
inline void X11BusWorkerStop(std::atomic<bool>& stop, int wakeFd, std::thread& worker)
{
    stop.store(true);
    X11BusWorkerWake(wakeFd);
    if (worker.joinable())
        worker.join();
    if (wakeFd >= 0)
        close(wakeFd);
}

// How long a worker may sleep in poll before the bus wants it again: -1 when
// the bus sets no time, and a minute at most.
inline int X11BusWorkerWaitMs(sd_bus* bus)
{
    std::uint64_t until = UINT64_MAX;
    sd_bus_get_timeout(bus, &until);
    if (until == UINT64_MAX)
        return -1;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUs
        = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    return until <= nowUs ? 0 : static_cast<int>(std::min<std::uint64_t>((until - nowUs + 999) / 1000, 60'000));
}

} // namespace Win32Compat::Internal
