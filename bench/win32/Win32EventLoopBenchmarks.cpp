#include "tovalin/win32/Win32PlatformBackend.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <thread>

namespace Tovalin {
namespace {

// Requests numbered by the waking thread and answered by the woken one: the
// wake-up is measured until the woken thread has run code in answer. Between
// requests the waking thread pauses, untimed, so that the woken thread is
// asleep again: a thread still busy with the previous request (the event
// loop calls idle once more at the top of its next round) would answer the
// next one without being woken at all.
struct WakeRequests {
    std::atomic<std::uint64_t> requested { 0 };
    std::atomic<std::uint64_t> served { 0 };
    std::atomic<bool> stop { false };

    void Serve() { served.store(requested.load(std::memory_order_acquire), std::memory_order_release); }

    template <typename Wake>
    void Measure(benchmark::State& state, Wake&& wake)
    {
        for (auto _ : state) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            const auto start = std::chrono::steady_clock::now();
            const std::uint64_t request = requested.fetch_add(1, std::memory_order_acq_rel) + 1;
            wake();
            while (served.load(std::memory_order_acquire) < request)
                __builtin_ia32_pause();
            state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
};

// WakeEventLoop from this thread until the idle callback runs on the loop's
// thread, which otherwise sleeps in GetMessageW.
void BM_Win32WakeEventLoopUntilIdleRuns(benchmark::State& state)
{
    WakeRequests requests;
    std::promise<Platform::Win32::Win32PlatformBackend*> started;
    std::thread loopThread([&] {
        // The backend belongs to the thread that runs its loop.
        Platform::Win32::Win32PlatformBackend backend;
        started.set_value(&backend);
        backend.RunEventLoop([&] { return !requests.stop.load(); }, [&] { requests.Serve(); });
    });
    Platform::Win32::Win32PlatformBackend* backend = started.get_future().get();

    requests.Measure(state, [backend] { backend->WakeEventLoop(); });

    requests.stop = true;
    backend->WakeEventLoop();
    loopThread.join();
}
BENCHMARK(BM_Win32WakeEventLoopUntilIdleRuns)->UseManualTime();

// The floor for the same round trip: an eventfd write waking a poll() on
// another thread.
void BM_EventfdWriteUntilPollingThreadRuns(benchmark::State& state)
{
    WakeRequests requests;
    const int descriptor = eventfd(0, EFD_CLOEXEC);
    if (descriptor < 0) {
        state.SkipWithError("eventfd failed");
        return;
    }
    std::thread pollingThread([&] {
        pollfd entry { descriptor, POLLIN, 0 };
        while (!requests.stop.load()) {
            if (poll(&entry, 1, -1) <= 0)
                continue;
            std::uint64_t count = 0;
            if (read(descriptor, &count, sizeof count) == sizeof count)
                requests.Serve();
        }
    });
    const auto wake = [descriptor] {
        const std::uint64_t one = 1;
        benchmark::DoNotOptimize(write(descriptor, &one, sizeof one));
    };

    requests.Measure(state, wake);

    requests.stop = true;
    wake();
    pollingThread.join();
    close(descriptor);
}
BENCHMARK(BM_EventfdWriteUntilPollingThreadRuns)->UseManualTime();

} // namespace
} // namespace Tovalin
